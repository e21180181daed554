/*
 * Paints the loading skeleton in a themed host window and reads single pixels of the grabbed image
 * to check where its bars lie and how light they are against the card. The geometry test runs both
 * forms at two widths, the light theme test expects the contrast the other way round, and the last
 * test asks the accessibility layer for a name and a child count. In the pixel tests the host has
 * its theme before the skeleton is made, and is exposed before its pixels are read.
 */
#include "kelvaro_workspace/ui/kit/read_view_skeleton.h"

#include "testing/test_main.h"

#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QAccessible>
#include <QApplication>
#include <QtTest>

using namespace dez;

class ReadViewSkeletonTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void barsFollowTheWidthAndSquaresKeepTheirSize_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("width");
        QTest::newRow("full, wide") << false << 600;
        QTest::newRow("full, narrow") << false << 240;
        QTest::newRow("compact, wide") << true << 600;
        QTest::newRow("compact, narrow") << true << 240;
    }
    void barsFollowTheWidthAndSquaresKeepTheirSize()
    {
        QFETCH(bool, compact);
        QFETCH(int, width);
        QWidget host;
        installDezTheme(&host, dezTheme(true));
        auto *skeleton = new ReadViewSkeleton(compact, &host);
        skeleton->setFixedWidth(width);
        skeleton->adjustSize();
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QImage image = skeleton->grab().toImage();
        // The square bar keeps its size whatever the width.
        const int square = compact ? 24 : 32;
        auto *bones = skeleton->findChild<QWidget *>(QStringLiteral("read-view-skeleton-bars"));
        // The grab is in the skeleton's coordinates while the bar positions are relative to the
        // bars widget, so each sample is shifted by this origin.
        const QPoint origin = bones->mapTo(skeleton, QPoint(0, 0));
        const int firstSquareTop = compact ? 0 : 82;
        const QColor background = image.pixelColor(origin + QPoint(square + 4, firstSquareTop + 1));
        const QColor bar = image.pixelColor(origin + QPoint(square / 2, firstSquareTop + square / 2));
        QVERIFY2(bar.lightness() > background.lightness(), "light bars on a dark card");
        QCOMPARE(image.pixelColor(origin + QPoint(square + 2, firstSquareTop + square / 2)), background);
        // The proportional bar ends at its share of the width.
        const double share = compact ? 0.55 : 0.38;
        const int y = compact ? 12 : 6;
        const int startX = compact ? 36 : 0;
        // With compact bars 400 wide the end is 36 + int(0.55 * 400) = 256, so the samples fall at
        // 252 inside the bar and 259 outside it.
        const int endX = startX + int(share * bones->width());
        QVERIFY(image.pixelColor(origin + QPoint(endX - 4, y)).lightness() > background.lightness());
        QCOMPARE(image.pixelColor(origin + QPoint(endX + 3, y)), background);
        QCOMPARE(skeleton->height() > (compact ? 24 : 214), true);
    }

    void lightThemeGivesDarkBars()
    {
        QWidget host;
        installDezTheme(&host, dezTheme(false));
        auto *skeleton = new ReadViewSkeleton(true, &host);
        skeleton->setFixedWidth(400);
        skeleton->adjustSize();
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        auto *bones = skeleton->findChild<QWidget *>(QStringLiteral("read-view-skeleton-bars"));
        const QPoint origin = bones->mapTo(skeleton, QPoint(0, 0));
        const QImage image = skeleton->grab().toImage();
        // x = 12 is the middle of the 24 wide square; x = 30 lies in the gap before the next bar
        // at 36.
        QVERIFY(image.pixelColor(origin + QPoint(12, 12)).lightness()
                < image.pixelColor(origin + QPoint(30, 12)).lightness());
    }

    void announcedOnceForTheWhole()
    {
        ReadViewSkeleton skeleton(false);
        skeleton.show();
        QAccessibleInterface *region = QAccessible::queryAccessibleInterface(&skeleton);
        QVERIFY(region);
        QCOMPARE(region->text(QAccessible::Name), QStringLiteral("Loading account information"));
        // The bars are a child widget, yet must not appear as an accessible child, or a reader
        // would meet more than the one name.
        QCOMPARE(region->childCount(), 0);
    }
};

DEZ_TEST_MAIN(ReadViewSkeletonTest)
#include "read_view_skeleton_test.moc"
