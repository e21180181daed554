/*
 * Builds small order-flow series from JSON, paints them with FlowPainter and checks what came out.
 * bar and seriesOf make the data; Frame lays it out, fills the painter's inputs and paints on a
 * device that records texts, lines and rectangles. Tests may change a frame's layout, walls or
 * look after it is built, since Frame creates its painter only when paint is called. Two tests
 * paint on real images, and the last one hands the frame's layout and series to
 * FlowCrosshairPainter.
 */
#include "kelvaro_workspace/ui/order_flow/flow_painter.h"

#include "kelvaro_workspace/core/order_flow/flow_formats.h"
#include "kelvaro_workspace/ui/order_flow/flow_crosshair_painter.h"
#include "testing/recording_painter.h"
#include "testing/test_main.h"

#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QPixmap>
#include <QtTest>

#include <memory>

using namespace dez::flow;
using namespace dez::testing;

namespace {
// Prices are whole ticks and quantities whole steps, so 1010 reads as 10.10 and 2500 as 2.50; the
// labels expected below rest on that.
const QJsonObject kInstrument{{QStringLiteral("tickSize"), QStringLiteral("0.01")},
                              {QStringLiteral("quantityStep"), QStringLiteral("0.001")}};

// The entries of more go in last, so they replace a default with the same key. The default buy and
// sell add up to 2000 steps, a volume of 2.00.
QJsonObject bar(qint64 at, double open, double high, double low, double close, const QJsonObject &more = {})
{
    QJsonObject b{{QStringLiteral("at"), at},   {QStringLiteral("open"), open},   {QStringLiteral("high"), high},
                  {QStringLiteral("low"), low}, {QStringLiteral("close"), close}, {QStringLiteral("buy"), 1500},
                  {QStringLiteral("sell"), 500}};
    for (auto it = more.begin(); it != more.end(); ++it)
        b.insert(it.key(), it.value());
    return b;
}

// The series time is taken from the last element in array order, or is 0 for an empty array.
FlowSeries seriesOf(qint64 timeframe, const QJsonArray &bars)
{
    FlowSeries series;
    series.applyV2(QJsonObject{{QStringLiteral("timeframe"), timeframe},
                               {QStringLiteral("group"), 10},
                               {QStringLiteral("at"), bars.isEmpty() ? 0 : bars.last().toObject().value(u"at").toInteger()},
                               {QStringLiteral("from"), 0},
                               {QStringLiteral("bars"), bars}},
                   true);
    return series;
}

// A chart of 1 064 x 500 over a series: plot 1 000 x 424, footer 58 px at wide bars.
struct Frame {
    // in.series points at this member, so a Frame must stay where it was built: a copy would still
    // point at the first one's series.
    FlowSeries series;
    FlowPainterInputs in;
    Frame(const FlowSeries &s, double barWidth, qint64 right, const QString &mode = QStringLiteral("footprint"))
        : series(s)
    {
        FlowLayout::Inputs li;
        // The 96 px footprint frames get rows mode; the 10 px one and the heat maps do not.
        li.rowsMode = mode != u"heatmap" && barWidth >= 14;
        li.right = right;
        li.barWidth = barWidth;
        li.size = QSizeF(1064, 500);
        in.settings.timezone = QStringLiteral("UTC");
        in.settings.mode = mode;
        in.layout = FlowLayout::compute(li, series, in.settings);
        in.snapshot = QJsonObject{{QStringLiteral("instrument"), kInstrument}};
        in.mode = mode;
        in.series = &series;
    }
    // What one paint drew, kept in the device.
    std::unique_ptr<RecordingPaintDevice> paint()
    {
        // The painter ends as this function returns, before the caller reads the recording, while
        // the device lives on through the returned pointer.
        auto device = std::make_unique<RecordingPaintDevice>(QSize(1064, 500));
        QPainter canvas(device.get());
        FlowPainter(in).paint(canvas, QSizeF(1064, 500));
        return device;
    }
};
} // namespace

// QtTest runs each private slot as a test, but a slot ending in _data fills the table for the slot
// it is named after, which then runs once per row.
class FlowPainterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emptySeriesWaitsForTrades()
    {
        Frame frame(seriesOf(1000, {}), 96, 10000);
        const auto device = frame.paint();
        QCOMPARE(device->texts(), QStringList{QStringLiteral("Waiting for recorded trades")});
        QVERIFY(device->calls(RecordedPaint::Line).isEmpty());
    }

    void priceGridStep_data()
    {
        QTest::addColumn<double>("high");
        QTest::newRow("40 ticks") << 1040.0;
        QTest::newRow("37 ticks") << 1037.0;
    }
    // The bounds are set by hand, and labels must come every five ticks. 10.40 is the top edge in
    // the first case and out of range in the second; 10.02 would betray a finer step.
    void priceGridStep()
    {
        QFETCH(double, high);
        Frame frame(seriesOf(1000, {bar(0, 1010, 1020, 1000, 1015)}), 96, 5000);
        frame.in.layout.low = 1000;
        frame.in.layout.high = high;
        const QStringList texts = frame.paint()->texts();
        for (const char *label : {"10.00", "10.05", "10.10", "10.15", "10.20", "10.25", "10.30", "10.35"})
            QVERIFY2(texts.contains(QString::fromLatin1(label)), label);
        QCOMPARE(texts.contains(QStringLiteral("10.40")), high >= 1040);
        QVERIFY(!texts.contains(QStringLiteral("10.02")));
    }

    // Where the reals are farther apart than the grid's step, the grid still ends, on the image too.
    void priceGridEndsWhereStepsVanish_data()
    {
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        // At this size doubles lie 2 apart, so 1e16 + 1 rounds back to 1e16 and a loop adding one
        // tick would stand still.
        QTest::newRow("4 ticks at 1e16") << 1e16 << 1e16 + 4;
        // Doubles lie 0.5 apart just below 2^52 and 1 apart from there on, so a quarter tick added
        // to 2^52 is lost.
        QTest::newRow("a quarter tick at 2^52") << 4503599627370495.0 << 4503599627370497.0;
        QTest::newRow("a hair at 1e300") << 1e300 << 1.0000000000001e300;
    }
    void priceGridEndsWhereStepsVanish()
    {
        QFETCH(double, low);
        QFETCH(double, high);
        Frame frame(seriesOf(1000, {bar(0, 1010, 1020, 1000, 1015)}), 96, 5000);
        frame.in.layout.low = low;
        frame.in.layout.high = high;
        // The paint has to return at all before the count is checked; the image run after it
        // passes simply by finishing.
        QVERIFY(frame.paint()->calls(RecordedPaint::Line).size() < 200);
        QImage image(1064, 500, QImage::Format_ARGB32_Premultiplied);
        QPainter canvas(&image);
        FlowPainter(frame.in).paint(canvas, QSizeF(1064, 500));
    }

    void timeStepFollowsTheBarWidth_data()
    {
        QTest::addColumn<qint64>("timeframe");
        QTest::addColumn<QString>("label");
        // At 10 px a bar the 1000 px plot spans 500 s with 5 s bars and 100 s with 1 s bars. The
        // wide span is labelled in minutes, 120000 ms as 00:02, the narrow one down to seconds,
        // 130000 ms as 00:02:10.
        QTest::newRow("5 s bars: minutes") << qint64(5000) << "00:02";
        QTest::newRow("1 s bars: seconds") << qint64(1000) << "00:02:10";
    }
    void timeStepFollowsTheBarWidth()
    {
        QFETCH(qint64, timeframe);
        QFETCH(QString, label);
        Frame frame(seriesOf(timeframe, {bar(130000, 1010, 1020, 1000, 1015)}), 10, 180000);
        QVERIFY(frame.paint()->texts().contains(label));
    }

    void missingDataIsShaded_data()
    {
        QTest::addColumn<int>("slots");
        QTest::addColumn<bool>("named");
        QTest::newRow("100 px") << 5 << false;
        QTest::newRow("121 px") << 6 << true; // 6 slots of 20.2 px
    }
    // The gap lies between two priced bars: five slots of 20 px make 100 px and stay unnamed, six
    // of 20.2 px make 121.2 px and carry the text.
    void missingDataIsShaded()
    {
        QFETCH(int, slots);
        QFETCH(bool, named);
        QJsonArray bars{bar(0, 1010, 1020, 1000, 1015)};
        for (int i = 1; i <= slots; ++i)
            bars.append(QJsonObject{{QStringLiteral("at"), i * 1000}, {QStringLiteral("kind"), QStringLiteral("unavailable")}});
        bars.append(bar((slots + 1) * 1000, 1010, 1020, 1000, 1015));
        const double width = slots == 5 ? 20.0 : 20.2;
        Frame frame(seriesOf(1000, bars), width, 20000);
        QCOMPARE(frame.paint()->texts().contains(QStringLiteral("No recorded data")), named);
    }

    void barsAndGridOnAnImageMatchTheirShapes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<double>("barWidth");
        QTest::addColumn<double>("ratio");
        QTest::newRow("hairline wicks") << "heatmap" << 2.0 << 1.0;
        QTest::newRow("hairline wicks, two device pixels a pixel") << "heatmap" << 2.0 << 2.0;
        QTest::newRow("heat-map candles") << "heatmap" << 20.0 << 1.0;
        QTest::newRow("heat-map candles, two device pixels a pixel") << "heatmap" << 20.0 << 2.0;
        QTest::newRow("footprint candles") << "footprint" << 30.3 << 1.0;
        QTest::newRow("footprint candles, two device pixels a pixel") << "footprint" << 30.3 << 2.0;
        QTest::newRow("heat-map candles, one and a half device pixels a pixel") << "heatmap" << 20.0 << 1.5;
    }
    // Paints one frame on an image and on a pixmap and compares the plot pixel by pixel. The ratio
    // scales the device pixels, not the 1064 x 500 logical size handed to the painter.
    void barsAndGridOnAnImageMatchTheirShapes()
    {
        QFETCH(QString, mode);
        QFETCH(double, barWidth);
        QFETCH(double, ratio);
        // Candles tall and flat beside five missing slots, over the grid; the plot holds no text.
        QJsonArray bars{bar(0, 1010, 1020, 1000, 1015), bar(6000, 1015, 1016, 990, 1001), bar(7000, 1001, 1001, 1001, 1001),
                        bar(9000, 1003, 1040, 995, 1030)};
        for (int i = 1; i <= 5; ++i)
            bars.append(QJsonObject{{QStringLiteral("at"), i * 1000}, {QStringLiteral("kind"), QStringLiteral("unavailable")}});
        // The right end is the number of whole bars that fit in 1000 px, one second each, so the
        // view starts near time 0: 30.3 px gives 33 bars, hence 33000.
        Frame frame(seriesOf(1000, bars), barWidth, qint64(std::floor(1000 / barWidth)) * 1000);
        // The range takes in the lowest low, 990, and the highest high, 1040. Its 60.5 ticks over
        // 424 px make a tick about 7.01 px, so ticks do not step by whole pixels.
        frame.in.layout.low = 985;
        frame.in.layout.high = 1045.5;
        // The same raster engine paints a pixmap, whose pixels the painter does not write itself.
        const auto onImage = [&](bool pixmap) {
            if (pixmap) {
                QPixmap picture(QSize(1064, 500) * ratio);
                picture.setDevicePixelRatio(ratio);
                picture.fill(Qt::black);
                {
                    QPainter canvas(&picture);
                    FlowPainter(frame.in).paint(canvas, QSizeF(1064, 500));
                }
                return picture.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            }
            QImage image(QSize(1064, 500) * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            // A new image's pixels are uninitialised, so both runs start from the same black.
            image.fill(Qt::black);
            QPainter canvas(&image);
            FlowPainter(frame.in).paint(canvas, QSizeF(1064, 500));
            return image;
        };
        const QImage drawn = onImage(false);
        const QImage shapes = onImage(true);
        // The plot is scaled to device pixels and widened to whole ones. QRect's right and bottom
        // name the last pixel inside, hence the <= in both loops.
        const QRect plot = QRectF(frame.in.layout.plot.topLeft() * ratio, frame.in.layout.plot.size() * ratio).toAlignedRect();
        for (int y = plot.top(); y <= plot.bottom(); ++y) {
            for (int x = plot.left(); x <= plot.right(); ++x) {
                const QRgb a = drawn.pixel(x, y);
                const QRgb b = shapes.pixel(x, y);
                const int gap = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
                // A shape cut by the plot's edge may round its last row one step apart.
                if (gap > 1)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 differs by %3").arg(x).arg(y).arg(gap)));
            }
        }
    }

    void tagsKeepThirteenPixelsApart_data()
    {
        QTest::addColumn<double>("apart");
        QTest::addColumn<int>("tags");
        QTest::newRow("12 px") << 12.0 << 1;
        QTest::newRow("13 px") << 13.0 << 2;
    }
    // Walls at 200 and 212 sit 12 px apart and leave one tag, while 200 and 213 get two. Adding
    // the two bools counts the tags drawn.
    void tagsKeepThirteenPixelsApart()
    {
        QFETCH(double, apart);
        QFETCH(int, tags);
        Frame frame(seriesOf(1000, {bar(0, 1010, 1020, 1000, 1015)}), 96, 5000);
        frame.in.layout.low = 0;
        frame.in.layout.high = 424; // one tick a pixel
        frame.in.walls = {FlowWall{0, 0, 200, 5, true, 0}, FlowWall{0, 0, qint64(200 + apart), 5, false, 0}};
        const QStringList texts = frame.paint()->texts();
        QCOMPARE(int(texts.contains(QStringLiteral("2.00"))) + int(texts.contains(flowPrice(200 + apart, std::nullopt))),
                 tags);
        QVERIFY(texts.contains(QStringLiteral("2.00"))); // the first added wins
    }

    // The close of 1015 is far above the range of 0 to 424, yet its label must be drawn. The wall
    // at 405 lies at 19 px, 10 px below the last price held at 9 px, so its tag must give way.
    void lastPriceHidesNearTagsAndStaysInTheColumn()
    {
        Frame frame(seriesOf(1000, {bar(0, 1000, 1020, 1000, 1015)}), 96, 5000);
        frame.in.layout.low = 0;
        frame.in.layout.high = 424;
        // A wall 10 px from the clamped last price is hidden; the close lies above the plot.
        frame.in.walls = {FlowWall{0, 0, 405, 5, true, 0}};
        const auto device = frame.paint();
        QVERIFY(device->texts().contains(QStringLiteral("10.15")));
        QVERIFY(!device->texts().contains(QStringLiteral("4.05")));
        // No dashed last-price line: nothing is drawn across the plot at the clamped height.
        for (const RecordedPaint &line : device->calls(RecordedPaint::Line))
            QVERIFY(!(line.line.y1() == 9 && line.line.y2() == 9 && line.line.length() <= 2.01));
    }

    void heatMapBarsAreCandles_data()
    {
        QTest::addColumn<double>("barWidth");
        QTest::addColumn<double>("body");
        QTest::newRow("2 px") << 2.0 << 1.5;
        QTest::newRow("20 px") << 20.0 << 11.0;
    }
    // One recorded rectangle of the expected body width is enough, wherever it lies.
    void heatMapBarsAreCandles()
    {
        QFETCH(double, barWidth);
        QFETCH(double, body);
        Frame frame(seriesOf(1000, {bar(4000, 1000, 1020, 990, 1010)}), barWidth, 5000, QStringLiteral("heatmap"));
        const auto device = frame.paint();
        bool found = false;
        for (const RecordedPaint &rect : device->calls(RecordedPaint::Rect))
            found = found || std::abs(rect.rect.width() - body) < 1e-6;
        QVERIFY(found);
    }

    void footprintCellsShowBidAndAsk()
    {
        // Each row starts with its price, then two quantities in steps: 4 reads 0.004, 2500 reads
        // 2.50 and 1250 reads 1.25, so a small amount keeps more decimals.
        const QJsonArray rows{QJsonArray{1000, 4, 0, 0}, QJsonArray{1010, 2500, 1250, 0}};
        Frame frame(seriesOf(1000, {bar(4000, 1000, 1015, 1000, 1010, {{QStringLiteral("rows"), rows}})}), 96, 6000);
        const QStringList texts = frame.paint()->texts();
        QVERIFY(texts.contains(QStringLiteral("0.004")));
        QVERIFY(texts.contains(QStringLiteral("2.50")));
        QVERIFY(texts.contains(QStringLiteral("1.25")));
    }

    void repaintFollowsRevisionAndLook()
    {
        Frame frame(seriesOf(1000, {bar(0, 1010, 1020, 1000, 1015)}), 96, 5000);
        const FlowPainter before(frame.in);
        QVERIFY(!FlowPainter(frame.in).shouldRepaint(before));
        frame.in.look += 1;
        QVERIFY(FlowPainter(frame.in).shouldRepaint(before));
        // The look goes back so that the NaN alone decides. NaN is unequal to itself, so two
        // painters built from the same inputs still ask for a repaint.
        frame.in.look -= 1;
        frame.in.refPrice = qQNaN();
        QVERIFY(FlowPainter(frame.in).shouldRepaint(FlowPainter(frame.in)));
    }

    void crosshairReadoutAndLines()
    {
        const QJsonArray bubbles{QJsonArray{40, 265040, 1250, 1}};
        Frame frame(seriesOf(5000, {bar(10000, 265000, 265100, 264900, 265050),
                                    QJsonObject{{QStringLiteral("at"), 15000}, {QStringLiteral("kind"), QStringLiteral("unavailable")}}}),
                    96, 30000, QStringLiteral("heatmap"));
        FlowCrosshairPainter::Inputs in;
        in.snapshot = frame.in.snapshot;
        in.layout = frame.in.layout;
        in.mode = QStringLiteral("heatmap");
        in.series = &frame.series;
        in.settings = frame.in.settings;
        // The cursor stands on the unavailable slot, so the readout ends after name, time and
        // message, with no prices.
        in.cursor = 15000.0;
        const auto items = FlowCrosshairPainter(in).readout();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items.at(0).first, QStringLiteral("Gold · 5s"));
        QCOMPARE(items.at(1).first, QStringLiteral("1 Jan 00:00:15"));
        QCOMPARE(items.at(2).first, QStringLiteral("No recorded data"));
        // Without a cursor the readout passes over the unavailable slot at 15000 and shows the bar
        // at 10000, whose open of 265000 ticks reads 2650.00.
        in.cursor.reset();
        const auto newest = FlowCrosshairPainter(in).readout();
        QCOMPARE(newest.at(2).first, QStringLiteral("O 2650.00"));
        QCOMPARE(newest.at(6).first, QStringLiteral("Vol 2.00"));

        // A cursor left of the view draws the readout but no time label.
        in.cursor = double(in.layout.viewport.leftAt() - 1);
        RecordingPaintDevice device(QSize(1064, 500));
        {
            QPainter canvas(&device);
            FlowCrosshairPainter(in).paint(canvas);
        }
        QVERIFY(device.texts().contains(QStringLiteral("Gold · 5s")));
        QVERIFY(!device.texts().contains(QStringLiteral("00:00:15")));
    }
};

// FlowPainterTest has Q_OBJECT inside a .cpp file, so the moc output is included after the class;
// without it the meta-object code would be missing at link time.
DEZ_TEST_MAIN(FlowPainterTest)
#include "flow_painter_test.moc"
