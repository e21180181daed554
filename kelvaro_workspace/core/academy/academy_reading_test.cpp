/*
 * Checks the page-turn functions with plain numbers, without a window or an event loop. The tables
 * cover both sides of each limit, and the drag test chains academyDragPoint into academyTurnsOn,
 * so a change to the scale of either one shows up there.
 */
#include "kelvaro_workspace/core/academy/academy_reading.h"

#include "testing/test_main.h"

#include <QtTest>

using namespace dez;

using Pages = QList<qint64>;

class AcademyReadingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keepsPicturesAroundThePage_data()
    {
        QTest::addColumn<qint64>("page");
        QTest::addColumn<qint64>("pages");
        QTest::addColumn<qint64>("turnPage"); // 0 for no turn
        QTest::addColumn<Pages>("wanted");
        QTest::newRow("first page") << qint64(1) << qint64(10) << qint64(0) << Pages{1, 2, 3};
        QTest::newRow("last page") << qint64(10) << qint64(10) << qint64(0) << Pages{9, 10};
        // Going back from 5, the turning sheet is page 4. Pages 4 and 5 are already wanted, so the
        // turn adds no duplicate and leaves the order alone.
        QTest::newRow("backward drag from 5") << qint64(5) << qint64(10) << qint64(4) << Pages{4, 5, 6, 7};
        QTest::newRow("forward turn from 5") << qint64(5) << qint64(10) << qint64(5) << Pages{4, 5, 6, 7};
        QTest::newRow("one page") << qint64(1) << qint64(1) << qint64(0) << Pages{1};
        QTest::newRow("page 9 of 12") << qint64(9) << qint64(12) << qint64(0) << Pages{8, 9, 10, 11};
    }
    void keepsPicturesAroundThePage()
    {
        QFETCH(qint64, page);
        QFETCH(qint64, pages);
        QFETCH(qint64, turnPage);
        QFETCH(Pages, wanted);
        QCOMPARE(academyWantedPages(page, pages, turnPage ? std::optional<qint64>(turnPage) : std::nullopt), wanted);
    }

    void decidesAReleasedDrag_data()
    {
        QTest::addColumn<double>("velocity");
        QTest::addColumn<double>("moved"); // page widths
        QTest::addColumn<bool>("forwardDrag");
        QTest::addColumn<bool>("turnsOn");
        QTest::newRow("forward 0.30 slow falls back") << 0.0 << 0.30 << true << false;
        QTest::newRow("forward 0.33 slow turns") << 0.0 << 0.33 << true << true;
        QTest::newRow("forward short fling left turns") << -300.0 << 0.05 << true << true;
        QTest::newRow("forward fling right falls back") << 300.0 << 0.5 << true << false;
        // The speed has to exceed 260, so at exactly 260 the distance decides, and 0.1 is too
        // short.
        QTest::newRow("forward 260 px/s is no fling") << -260.0 << 0.1 << true << false;
        // The point moves from -1 to -0.4, which is progress 0.70. That is above 0.68, so the
        // sheet goes back over.
        QTest::newRow("backward 0.30 slow turns back over") << 0.0 << 0.30 << false << true;
        // Here x is -0.34 and progress 0.67, just under the limit.
        QTest::newRow("backward 0.33 slow lies flat") << 0.0 << 0.33 << false << false;
        // For a backward drag, false is the successful outcome: the previous page comes to lie
        // flat.
        QTest::newRow("backward fling right lands the page") << 400.0 << 0.05 << false << false;
    }
    void decidesAReleasedDrag()
    {
        QFETCH(double, velocity);
        QFETCH(double, moved);
        QFETCH(bool, forwardDrag);
        QFETCH(bool, turnsOn);
        // A forward drag starts at x = 1 and moves left; a backward one starts at -1 and moves right.
        const QSizeF page(800, 450);
        // Only the sign differs between directions. A slow forward drag of 0.30 is -240 px, giving
        // x = 0.4 and progress 0.30.
        const QPointF point = academyDragPoint(forwardDrag, false, QPointF((forwardDrag ? -1 : 1) * moved * 800, 0), page);
        QCOMPARE(academyTurnsOn(velocity, point.x(), forwardDrag), turnsOn);
    }

    void dragsFollowTheFingerDamped()
    {
        const QSizeF page(800, 400);
        // x is 1 - 400 * 2 / 800 = 0, and y is 1 + 100 * 0.8 / 400 = 1.2. The next two checks run
        // into the clamps.
        QCOMPARE(academyDragPoint(true, false, QPointF(-400, 100), page), QPointF(0, 1.2));
        QCOMPARE(academyDragPoint(true, true, QPointF(-2000, -2000), page), QPointF(-1, -0.35));
        QCOMPARE(academyDragPoint(false, false, QPointF(4000, 2000), page), QPointF(1, 1.35));
    }

    void timesAndSwingsATurn()
    {
        QCOMPARE(academyTurnMs(1, -1), 500);
        QCOMPARE(academyTurnMs(0.5, 1), 253);
        QCOMPARE(academyTurnPoint(QPointF(1, 1), QPointF(-1, 1), 0.16, false, 0), QPointF(1, 1));
        QCOMPARE(academyTurnPoint(QPointF(1, 1), QPointF(-1, 1), 0.16, false, 1), QPointF(-1, 1));
        const QPointF middle = academyTurnPoint(QPointF(1, 1), QPointF(-1, 1), 0.16, false, 0.5);
        QVERIFY(qAbs(middle.x()) < 1e-9);
        // At mid-turn the sine is 1, so the bottom corner rises by the full lift: 1 - 0.16 = 0.84.
        // The tolerance absorbs floating-point error.
        QVERIFY(qAbs(middle.y() - 0.84) < 1e-9);
        QVERIFY(qAbs(academyTurnPoint(QPointF(1, 0), QPointF(-1, 0), 0.16, true, 0.5).y() - 0.16) < 1e-9);
    }

    void keepsTheZoomedPageOverItsPlace()
    {
        const QSizeF page(400, 300);
        // At zoom 2 the page overhangs by 200 and 150 on each side; at zoom 1 there is no room to
        // pan.
        QCOMPARE(academyHeldPan(QPointF(500, -500), page, 2), QPointF(200, -150));
        QCOMPARE(academyHeldPan(QPointF(30, 20), page, 1), QPointF(0, 0));
        QCOMPARE(academyHeldPan(QPointF(30, 20), page, 4), QPointF(30, 20));
    }

    void stacksSheetsForThePagesLeft()
    {
        const QList<QPair<qint64, int>> rows{{0, 0}, {1, 1}, {3, 1}, {4, 2}, {11, 2}, {12, 3}, {150, 3}};
        for (const auto &row : rows)
            QCOMPARE(academySheetDepth(row.first), row.second);
    }

    void fitsThePageToItsArea()
    {
        // The width decides here, as 1296 / (16 / 9) = 729 fits into 812. In the next check the
        // height of 400 decides.
        QCOMPARE(academyPageSize(QSizeF(1296, 812), 16.0 / 9), QSizeF(1296, 729));
        QCOMPARE(academyPageSize(QSizeF(1296, 400), 16.0 / 9), QSizeF(400 * 16.0 / 9, 400));
        // A squeezed area still gives a page of at least 40 pixels.
        QCOMPARE(academyPageSize(QSizeF(-10, 0), 1), QSizeF(40, 40));
    }
};

// These functions need no application object.
DEZ_TEST_APPLESS_MAIN(AcademyReadingTest)
#include "academy_reading_test.moc"
