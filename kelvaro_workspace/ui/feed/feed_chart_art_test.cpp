/*
 * Checks the chart art as a candle list, as painted pixels and as a live widget. An image painted
 * directly serves as the reference that the widget's grabbed picture must equal, and drawn() tells
 * a fresh drawing from a copied one. The widget tests wait until their window is exposed before
 * they look at the clock.
 */
#include "kelvaro_workspace/ui/feed/feed_chart_art.h"

#include "kelvaro_workspace/core/feed/feed_clock.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"

#include "testing/test_main.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

using namespace dez;

namespace {
// Paints with the size as given, but an empty size gets a 10 by 10 image, so there are still
// pixels in which stray drawing would show.
QImage painted(QSize size, double left, double top, double value)
{
    QImage image(size.isEmpty() ? QSize(10, 10) : size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintFeedChartArt(p, size, left, top, value);
    return image;
}

bool blank(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}
} // namespace

class FeedChartArtTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void anEmptyAreaDrawsNothing()
    {
        QVERIFY(blank(painted(QSize(0, 80), 0.3, 0.4, 0)));
        QVERIFY(blank(painted(QSize(120, 0), 0.3, 0.4, 0)));
        QVERIFY(feedArtCandles(QSizeF(0, 80), 0.3, 0.4, 0).isEmpty());
        // The counterpart: without it, a painter that never drew anything would pass the checks
        // above.
        QVERIFY(!blank(painted(QSize(320, 120), 0.3, 0.42, 0)));
    }

    // Qt Test runs the test of the same name once per row. At 3.6 the phase is exactly one slot,
    // so f is back at 0; 7.3 lies just past the second slot.
    void candlesFadeInAndTheNewestStandsAtTheRight_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("left");
        QTest::newRow("still") << 0.0 << 0.3;
        QTest::newRow("moving a while") << 7.3 << 0.1;
        QTest::newRow("one slot on") << 3.6 << 0.34;
    }
    void candlesFadeInAndTheNewestStandsAtTheRight()
    {
        QFETCH(double, value);
        QFETCH(double, left);
        const QSizeF area(600, 140);
        const double l = left * area.width();
        const QList<FeedArtCandle> candles = feedArtCandles(area, left, 0.42, value);
        QVERIFY(!candles.isEmpty());
        QVERIFY(candles.last().newest);
        // The newest x is width - 12 - 18 * f with f from 0 up to 1, here between 570 and 588.
        QVERIFY(candles.last().x >= area.width() - 30 - 1e-9 && candles.last().x <= area.width() - 12 + 1e-9);
        double previous = -1e9;
        for (const FeedArtCandle &candle : candles) {
            QVERIFY(candle.x > previous); // left to right
            previous = candle.x;
            QVERIFY(candle.x >= l - 18);
            if (candle.x < l)
                QCOMPARE(candle.opacity, 0.0);
            QVERIFY(candle.opacity <= 0.68 + 1e-12);
        }
    }

    void aStillChartKeepsOnePicture()
    {
        FeedChartArt art(false, 0.3, 0.42);
        art.resize(360, 110);
        art.show();
        QVERIFY(QTest::qWaitForWindowExposed(&art));
        QVERIFY(!art.clock()->running());
        const QImage first = art.grab().toImage();
        QCoreApplication::sendPostedEvents(); // the updates asked so far are painted now
        QVERIFY(!art.clock()->running());
        QCOMPARE(art.grab().toImage(), first);
        // Images of different formats never compare equal, hence the conversion. The reference has
        // 360 by 110 pixels, so this match needs a device pixel ratio of 1.
        QCOMPARE(first, painted(QSize(360, 110), 0.3, 0.42, 0).convertToFormat(first.format()));
        // Drawn once for its size: the repaints of the card around it copy that picture.
        QCOMPARE(art.drawn(), 1);
        art.resize(300, 110);
        QCOMPARE(art.grab().toImage(), painted(QSize(300, 110), 0.3, 0.42, 0).convertToFormat(first.format()));
        QCOMPARE(art.drawn(), 2);
    }

    void aMovingChartRunsItsClockOnlyWhileMotionIsAllowed()
    {
        FeedChartArt art(true, 0.1, 0.74);
        art.resize(360, 110);
        art.show();
        QVERIFY(QTest::qWaitForWindowExposed(&art));
        QVERIFY(art.clock()->running());
        QTRY_VERIFY(art.clock()->value() > 0);
        // A moving chart draws each frame anew.
        const int drawn = art.drawn();
        // grab() paints synchronously and no event loop runs in between, so just these two paints
        // are added.
        art.grab();
        art.grab();
        QCOMPARE(art.drawn(), drawn + 2);
        art.hide();
        QVERIFY(!art.clock()->running());

        const PlatformAccessibility before = platformAccessibility();
        // Starts from the current settings so that only reduced motion differs, and puts them back
        // at the end for whatever runs next.
        PlatformAccessibility reduced = before;
        reduced.reducedMotion = true;
        setPlatformAccessibility(reduced);
        FeedChartArt calm(true, 0.1, 0.74);
        calm.resize(360, 110);
        calm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&calm));
        QVERIFY(!calm.clock()->running());
        setPlatformAccessibility(before);
    }
};

DEZ_TEST_MAIN(FeedChartArtTest)
#include "feed_chart_art_test.moc"
