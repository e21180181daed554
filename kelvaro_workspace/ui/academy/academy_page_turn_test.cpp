/*
 * Checks the fold geometry and the painting of a page turn against values worked out by hand for a
 * 400 by 600 page. The geometry tests build folds from a pointer position or call the static
 * helpers directly, and compare areas, bounds and lengths. The painting tests go through one
 * helper that renders a painter into an image, then sample single pixels away from edges and
 * shading. Plain one-colour pictures stand for the pages, so a sampled colour tells which layer is
 * on top there.
 */
#include "kelvaro_workspace/ui/academy/academy_page_turn.h"

#include "testing/test_main.h"

#include <QPainter>
#include <QtTest>

using namespace dez;

namespace {
const QSizeF kPage(400, 600);

// Compares each axis separately, so `within` bounds a square around `b`, not a distance.
bool near(QPointF a, QPointF b, double within = 1e-6)
{
    return std::abs(a.x() - b.x()) <= within && std::abs(a.y() - b.y()) <= within;
}

QImage painted(const PageTurnPainter &painter, QSizeF size = kPage)
{
    // The page starts at the image's origin; the extra 20 px on the right and bottom leave room
    // for what is painted outside it, such as the stacked sheets.
    QImage image(int(size.width()) + 20, int(size.height()) + 20, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels. The fill makes any non-zero alpha proof that
    // something was painted there.
    image.fill(Qt::transparent);
    QPainter canvas(&image);
    painter.paint(canvas, size);
    return image;
}

// Each call makes a new image object, which the repaint test relies on. Being one colour, the
// picture can be scaled to any page size without changing the sampled values.
PagePicture picture(QColor colour)
{
    auto image = std::make_shared<QImage>(40, 60, QImage::Format_ARGB32);
    image->fill(colour);
    return image;
}
} // namespace

// Qt Test runs the private slots as tests, except those ending in `_data`, which supply the rows
// for the slot of the same name.
class AcademyPageTurnTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void folds_data()
    {
        QTest::addColumn<bool>("top");
        QTest::addColumn<QPointF>("pointer");
        QTest::addColumn<double>("share");
        QTest::addColumn<bool>("restingEmpty");
        // The pointer is about 0.36 px from the corner (0.3 across, 0.2 up), which must count as
        // no fold at all.
        QTest::newRow("within half a pixel of the corner") << false << QPointF(399.7, 599.8) << 0.0 << false;
        QTest::newRow("onto the spine's far side") << false << QPointF(-400, 600) << 1.0 << true;
        // Moving the corner from x = 400 to x = 0 puts the crease midway, at x = 200, so half the
        // page lifts.
        QTest::newRow("to the spine") << false << QPointF(0, 600) << 0.5 << false;
        QTest::newRow("top corner to the spine") << true << QPointF(0, 0) << 0.5 << false;
    }
    void folds()
    {
        QFETCH(bool, top);
        QFETCH(QPointF, pointer);
        QFETCH(double, share);
        QFETCH(bool, restingEmpty);
        const PageFold fold(kPage, top, pointer);
        // An absolute tolerance, because QCOMPARE on doubles is relative and against 0.0 would
        // accept nothing but exact zero.
        QVERIFY(qAbs(fold.share() - share) < 1e-9);
        QCOMPARE(fold.resting.isEmpty(), restingEmpty);
        QCOMPARE(fold.flat(), share == 0.0);
        if (fold.flat()) {
            QCOMPARE(fold.reach(), 0.0);
            QCOMPARE(fold.grip, fold.corner);
            return;
        }
        // The flap is the lifted part mirrored: the corner lands on the grip.
        QCOMPARE(fold.flap.size(), fold.lifted.size());
        // Any vertex may match, so the test doesn't depend on the order in which the flap's points
        // are listed.
        bool gripOnFlap = false;
        for (const QPointF &p : fold.flap)
            gripOnFlap = gripOnFlap || near(p, fold.grip);
        QVERIFY(gripOnFlap);
        // Mirroring the lifted strip from 200 to 400 across the crease at x = 200 lands it on 0 to
        // 200.
        if (share == 0.5) {
            for (const QPointF &p : fold.flap)
                QVERIFY(p.x() >= -1e-9 && p.x() <= 200 + 1e-9);
        }
    }

    void holdsTheCornerWithinReach()
    {
        const QPointF corner(400, 600);
        const QPointF far = PageFold::hold(kPage, corner, QPointF(900, 600));
        QVERIFY(near(far, QPointF(400, 600)));
        const QPointF above = PageFold::hold(kPage, corner, QPointF(0, -900));
        // For the bottom corner, the level spine point is (0, 600) and the spine's other end is
        // (0, 0). The pointer lies 1500 px from the first, far beyond the 400 allowed; the
        // diagonal limit is about 721.1.
        QVERIFY(std::hypot(above.x(), above.y() - 600) <= 400 + 1e-9);
        QVERIFY(std::hypot(above.x(), above.y()) <= std::hypot(400, 600) + 0.5);
    }

    void dropsSliversAtCorners()
    {
        // The fold line runs through the page's bottom-left and top-right corners.
        const QList<QPointF> page{{0, 0}, {400, 0}, {400, 600}, {0, 600}};
        // The normal is at right angles to that diagonal: (-400, 600) · (600, 400) = 0. It points
        // to the bottom-right corner, so sign 1 keeps that triangle, half of 240000.
        const QPointF n = QPointF(600, 400) / std::hypot(600, 400);
        QCOMPARE(polygonArea(PageFold::cut(page, QPointF(400, 0), n, 1)), 120000.0);
        // A line along the right edge leaves nothing on its outer side, not a zero-area sliver.
        QVERIFY(PageFold::cut(page, QPointF(400, 0), QPointF(1, 0), 1).isEmpty());
        QCOMPARE(polygonArea(PageFold::cut(page, QPointF(400, 0), QPointF(1, 0), -1)), 240000.0);
        QCOMPARE(polygonArea({}), 0.0);
        QCOMPARE(polygonArea(page), 240000.0);
        // The same rectangle listed in the opposite direction must not give a negative area.
        QCOMPARE(polygonArea({{0, 600}, {400, 600}, {400, 0}, {0, 0}}), 240000.0);
    }

    void shadowLengthOnNarrowPages_data()
    {
        QTest::addColumn<double>("reach");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("shadow");
        QTest::newRow("short reach") << 2.0 << 400.0 << 8.0;
        // The one row strictly between the bounds: 22 lies between the lower bound of 8 and this
        // width's upper bound of 64.
        QTest::newRow("middle") << 40.0 << 400.0 << 22.0;
        QTest::newRow("long reach") << 300.0 << 400.0 << 64.0;
        // Below 50 px the upper bound is under the lower one: the shadow stays within it.
        QTest::newRow("40 px page") << 2.0 << 40.0 << 6.4;
        QTest::newRow("40 px page, long reach") << 100.0 << 40.0 << 6.4;
    }
    void shadowLengthOnNarrowPages()
    {
        QFETCH(double, reach);
        QFETCH(double, width);
        QFETCH(double, shadow);
        QCOMPARE(PageTurnPainter::shadowLength(reach, width), shadow);
    }

    void stacksSheetsBelowThePage_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("sheets");
        // Five pages deep still draws three sheets, so the stack is capped.
        QTest::newRow("five") << 5 << 3;
        QTest::newRow("two") << 2 << 2;
        QTest::newRow("negative") << -1 << 0;
    }
    void stacksSheetsBelowThePage()
    {
        QFETCH(int, depth);
        QFETCH(int, sheets);
        const PageTurnPainter painter(nullptr, nullptr, std::nullopt, Qt::white, depth, QColor(0, 0, 0));
        const QImage image = painted(painter);
        // Below the page's bottom edge, each sheet adds 2.5 px of paper or edge.
        int covered = 0;
        for (int y = 601; y < 615; ++y)
            covered += qAlpha(image.pixel(200, y)) > 0 ? 1 : 0;
        // Three sheets take 7.5 px, rounded up to 8 rows; the one-row tolerance allows for partly
        // covered rows at the edges.
        QVERIFY2(qAbs(covered - int(std::ceil(2.5 * sheets))) <= 1, qPrintable(QString::number(covered)));
    }

    void paintsTheTurn()
    {
        const PagePicture face = picture(QColor(255, 0, 0));
        const PagePicture under = picture(QColor(0, 0, 255));
        // Flat: only the face shows.
        const QImage flat = painted(PageTurnPainter(face, under, PageFold(kPage, false, QPointF(400, 600)), Qt::white, 0,
                                                    QColor(0, 0, 0, 36)));
        QCOMPARE(QColor(flat.pixel(300, 300)).red(), 255);
        // Half turned: the right half shows the page beneath, the left half the flap's back.
        const QImage half = painted(PageTurnPainter(face, under, PageFold(kPage, false, QPointF(0, 600)), Qt::white, 0,
                                                    QColor(0, 0, 0, 36)));
        // At x = 350 the sample is 150 px past the crease at 200, beyond the longest shadow of 64
        // px for this width.
        QVERIFY(QColor(half.pixel(350, 300)).blue() > 150);
        QVERIFY(QColor(half.pixel(350, 300)).red() < 60);
        const QColor back(half.pixel(100, 300));
        // The face is pure red, so a high green value shows the pale back rather than the face
        // itself.
        QVERIFY2(back.red() > 180 && back.green() > 150, qPrintable(back.name()));
        // Fully turned: only the following page shows.
        const QImage over = painted(PageTurnPainter(face, under, PageFold(kPage, false, QPointF(-400, 600)), Qt::white, 0,
                                                    QColor(0, 0, 0, 36)));
        QVERIFY(QColor(over.pixel(200, 300)).blue() > 150);
        QVERIFY(QColor(over.pixel(200, 300)).red() < 60);
    }

    // Without a face picture nothing shows through the flap: its back is the paper's back
    // whatever the colour of the sheet.
    void flapBackWithoutAFace()
    {
        // Black paper makes the check strict: a back tinted by the sheet's colour would come out
        // far darker than the expected near-white.
        const QImage half = painted(PageTurnPainter(nullptr, picture(Qt::blue), PageFold(kPage, false, QPointF(0, 600)),
                                                    QColor(0, 0, 0), 0, QColor(0, 0, 0, 36)));
        // Near the grip the flap's shading has faded out.
        const QColor back(half.pixel(6, 300));
        QVERIFY2(std::abs(back.red() - 0xF3) <= 3 && std::abs(back.green() - 0xF2) <= 3 && std::abs(back.blue() - 0xEE) <= 3,
                 qPrintable(back.name()));
    }

    void repaintsOnNewInputs()
    {
        const PagePicture face = picture(Qt::red);
        const PageTurnPainter a(face, nullptr, PageFold(kPage, false, QPointF(200, 500)), Qt::white, 2, Qt::black);
        // Both folds are built separately from the same pointer, so equal geometry must count as
        // unchanged. The checks after this one each change a single input.
        QVERIFY(!PageTurnPainter(face, nullptr, PageFold(kPage, false, QPointF(200, 500)), Qt::white, 2, Qt::black)
                     .shouldRepaint(a));
        // Another picture object with the same content still repaints.
        QVERIFY(PageTurnPainter(picture(Qt::red), nullptr, a.fold, Qt::white, 2, Qt::black).shouldRepaint(a));
        QVERIFY(PageTurnPainter(face, nullptr, PageFold(kPage, false, QPointF(201, 500)), Qt::white, 2, Qt::black)
                    .shouldRepaint(a));
        QVERIFY(PageTurnPainter(face, nullptr, std::nullopt, Qt::white, 2, Qt::black).shouldRepaint(a));
        QVERIFY(PageTurnPainter(face, nullptr, a.fold, Qt::white, 3, Qt::black).shouldRepaint(a));
    }

    void narrowPageTurns()
    {
        // A page narrower than 50 px still paints its turn.
        const PageTurnPainter painter(picture(Qt::red), picture(Qt::blue), PageFold(QSizeF(40, 60), false, QPointF(10, 50)),
                                      Qt::white, 1, Qt::black);
        QVERIFY(!painted(painter, QSizeF(40, 60)).isNull());
    }
};

// The class is declared in a .cpp file, so its moc output has to be included here; without it the
// code behind Q_OBJECT would be undefined at link time.
DEZ_TEST_MAIN(AcademyPageTurnTest)
#include "academy_page_turn_test.moc"
