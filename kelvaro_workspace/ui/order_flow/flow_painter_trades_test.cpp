/*
 * Paints whole frames through FlowPainter::paint and checks what the trades leave on them.
 * TradeFrame builds a chart of one bar with a simple scale, and each test adjusts its inputs
 * before painting. Most tests paint onto a recording device and look up ellipses, texts and paths
 * by place, since there the painter draws plain shapes. The pixel tests paint onto an image
 * instead, where sprites are used, and compare places within it or the image with one played from
 * recorded shapes.
 */
#include "kelvaro_workspace/ui/order_flow/flow_painter.h"

#include "testing/recording_painter.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

using namespace dez::flow;
using namespace dez::testing;

namespace {
// Appended one by one: a braced list of a single array would copy that array instead.
QJsonArray bubblesOf(std::initializer_list<QJsonValue> list)
{
    QJsonArray bubbles;
    for (const QJsonValue &bubble : list)
        bubbles.append(bubble);
    return bubbles;
}

// One bar at 10 s of a chart of one-second bars, 1 000 px of plot, one tick a pixel; the bar's
// bubbles are [offset ms, price ticks, quantity units, side] with side 1 for buying.
struct TradeFrame {
    // The painter's inputs point at this member, so it has to live as long as they are used.
    FlowSeries series;
    FlowPainterInputs in;
    TradeFrame(const QJsonArray &bubbles, double barWidth = 40, const QString &mode = QStringLiteral("heatmap"))
    {
        // Rows group 10 ticks, which makes them 10 px high at the scale set below; the dense view
        // depends on that.
        series.applyV2(QJsonObject{{QStringLiteral("timeframe"), 1000},
                                   {QStringLiteral("group"), 10},
                                   {QStringLiteral("at"), 10000},
                                   {QStringLiteral("from"), 0},
                                   {QStringLiteral("bars"), QJsonArray{QJsonObject{{QStringLiteral("at"), 10000},
                                                                                   {QStringLiteral("open"), 200},
                                                                                   {QStringLiteral("high"), 210},
                                                                                   {QStringLiteral("low"), 190},
                                                                                   {QStringLiteral("close"), 205},
                                                                                   {QStringLiteral("bubbles"), bubbles}}}}},
                       true);
        FlowLayout::Inputs li;
        li.right = 12000;
        li.barWidth = barWidth;
        li.size = QSizeF(1064, 500);
        in.settings.timezone = QStringLiteral("UTC");
        in.settings.mode = mode;
        in.settings.strongLevels = false;
        in.settings.bubbleFilter = QStringLiteral("all");
        in.layout = FlowLayout::compute(li, series, in.settings);
        // Replaces the computed price range, so that one tick is one pixel and price 0 lies on the
        // plot's bottom edge.
        in.layout.low = 0;
        in.layout.high = in.layout.plot.height();
        // With these steps 5000 units are written as 5.00 and a price of 200 ticks as 2.00.
        in.snapshot = QJsonObject{{QStringLiteral("instrument"), QJsonObject{{QStringLiteral("tickSize"), 0.01},
                                                                           {QStringLiteral("quantityStep"), 0.001}}}};
        in.mode = mode;
        in.series = &series;
        // No bubble counts as large until a test sets a threshold.
        in.largeBubble = std::numeric_limits<double>::infinity();
    }
    // A copied frame's inputs would still point at the series of the first one.
    TradeFrame(const TradeFrame &) = delete;
    // The centre of a bubble of the bar: half a slot of 125 ms after its time, in the middle of its row.
    QPointF centre(qint64 offset, double price) const
    {
        const FlowViewport &v = in.layout.viewport;
        // Holds for the price range set by the constructor. With 40 px bars the half slot is 2.5
        // px.
        return QPointF(v.x(10000 + offset) + 62.5 / 1000 * v.barWidth, in.layout.plot.bottom() - (price + 0.5));
    }
    // The frame on a raster image of the device pixel ratio, drawn directly, or drawn as shapes
    // (recorded as a picture first) and then played onto the image.
    QImage pixels(double ratio, bool asShapes)
    {
        QImage image(QSize(1064, 500) * ratio, QImage::Format_ARGB32_Premultiplied);
        // Set before the painter opens, so that it works in the same 1064 × 500 logical pixels at
        // either ratio.
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::black);
        QPainter canvas(&image);
        if (!asShapes) {
            FlowPainter(in).paint(canvas, QSizeF(1064, 500));
            return image;
        }
        QPicture shapes;
        {
            // The inner block ends this painter before the picture is played, as a picture is
            // complete only then.
            QPainter recorder(&shapes);
            FlowPainter(in).paint(recorder, QSizeF(1064, 500));
        }
        canvas.drawPicture(0, 0, shapes);
        return image;
    }
    std::unique_ptr<RecordingPaintDevice> paint()
    {
        // On the heap, so the device keeps its address when it is handed out while the painter is
        // still open on it.
        auto device = std::make_unique<RecordingPaintDevice>(QSize(1064, 500));
        QPainter canvas(device.get());
        FlowPainter(in).paint(canvas, QSizeF(1064, 500));
        return device;
    }
};

// Ellipses around one centre in the order they were recorded: halo, disc and ring for a large
// bubble, disc and ring for a middle one.
QList<RecordedPaint> ellipses(const RecordingPaintDevice &device, const QPointF &centre)
{
    QList<RecordedPaint> found;
    for (const RecordedPaint &call : device.calls(RecordedPaint::Ellipse)) {
        if (QLineF(call.rect.center(), centre).length() < 0.01)
            found.append(call);
    }
    return found;
}

// Finds labels by their arrow, whatever size follows it.
bool startsWith(const RecordingPaintDevice &device, const QString &start)
{
    const QStringList texts = device.texts();
    return std::any_of(texts.cbegin(), texts.cend(), [&](const QString &t) { return t.startsWith(start); });
}

// The largest difference of one channel between two pixels.
int channelGap(QRgb a, QRgb b)
{
    // Alpha is not compared: the images start opaque black and stay opaque under what is painted.
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// How far a pixel lies outside the range of each channel over the 3 × 3 pixels around a place.
int outside(QRgb pixel, const QImage &image, int x, int y)
{
    int gap = 0;
    for (int shift : {16, 8, 0}) {
        const auto channel = [shift](QRgb rgb) { return int((rgb >> shift) & 0xFF); };
        int low = 255;
        int high = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                // At the image's border the neighbours are clamped to the nearest pixel instead of
                // being read outside it.
                const int value = channel(image.pixel(std::clamp(x + dx, 0, image.width() - 1), std::clamp(y + dy, 0, image.height() - 1)));
                low = std::min(low, value);
                high = std::max(high, value);
            }
        }
        // At most one of the two differences is positive, and inside the range neither is, so the
        // gap stays 0. Neighbours from 40 to 90 and a pixel of 97 give 7.
        gap = std::max({gap, low - channel(pixel), channel(pixel) - high});
    }
    return gap;
}

const QColor kBuy = QColor::fromRgba(0xFF26B9A4);
} // namespace

// The class is defined in a source file, so the moc output is included at the end of it; without
// that the Q_OBJECT members would be undefined.
class FlowPainterTradesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loneBubbleWithoutThresholdIsAFullMiddleBubble()
    {
        // The only bubble is its own reference, so its share is 1: radius 14, fill 0.16 + 0.28 =
        // 0.44, ring 0.35 + 0.4 = 0.75.
        TradeFrame frame(bubblesOf({QJsonArray{500, 200, 800, 1}}));
        const auto device = frame.paint();
        const QList<RecordedPaint> drawn = ellipses(*device, frame.centre(500, 200));
        QCOMPARE(drawn.size(), 2);
        QCOMPARE(drawn.at(0).rect.width(), 28.0); // the base radius of 40 px bars
        QVERIFY(std::abs(drawn.at(0).brush.color().alphaF() - 0.44) < 0.001);
        QVERIFY(std::abs(drawn.at(1).pen.color().alphaF() - 0.75) < 0.001);
        QCOMPARE(drawn.at(1).pen.widthF(), 0.8);
        QCOMPARE(drawn.at(1).pen.color().rgb(), kBuy.rgb());
    }

    void onlyLargeBubbles_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<double>("barWidth");
        QTest::addColumn<double>("discAlpha");
        QTest::addColumn<bool>("inside");
        QTest::newRow("large filter") << "heatmap" << "large" << 40.0 << 0.92 << true;
        // Bars of 60 px pass the limit of 56, and rows of 10 px pass the font size of 8 plus 1.
        QTest::newRow("dense combined view") << "combined" << "all" << 60.0 << 0.3 << false;
    }
    void onlyLargeBubbles()
    {
        QFETCH(QString, mode);
        QFETCH(QString, filter);
        QFETCH(double, barWidth);
        QFETCH(double, discAlpha);
        QFETCH(bool, inside);
        // The bubble of 900 would otherwise be a middle disc of about 9.4 px, so its absence shows
        // the filter at work. The other is over the threshold of 2000 and must stay.
        TradeFrame frame(bubblesOf({QJsonArray{100, 150, 900, 0}, QJsonArray{500, 250, 5000, 1}}), barWidth, mode);
        frame.in.settings.bubbleFilter = filter;
        frame.in.settings.fontSize = 8; // rows of 10 px take footprint numbers
        frame.in.largeBubble = 2000;
        const auto device = frame.paint();
        QVERIFY(ellipses(*device, frame.centre(100, 150)).isEmpty());
        const QList<RecordedPaint> large = ellipses(*device, frame.centre(500, 250));
        QCOMPARE(large.size(), 3); // halo, disc, ring
        // The disc comes second, after the halo.
        QVERIFY(std::abs(large.at(1).brush.color().alphaF() - discAlpha) < 0.001);
        // The size is written once, either plain inside the disc or with an arrow beside it.
        QCOMPARE(bool(device->text(QStringLiteral("5.00"))), inside);
        QCOMPARE(startsWith(*device, QStringLiteral("↑")), !inside);
    }

    void labelNearTheBookTakesTheLeft()
    {
        // The dense view keeps the size out of the disc, so there is a label to place.
        TradeFrame frame(bubblesOf({QJsonArray{900, 250, 5000, 1}}), 60, QStringLiteral("combined"));
        frame.in.settings.fontSize = 8;
        frame.in.largeBubble = 2000;
        const QPointF c = frame.centre(900, 250);
        // Puts the limit for labels 28 px right of the centre. The disc of 22.1 px and the gap of
        // 4 take 26.1 of them, so the box cannot fit and must change sides.
        frame.in.layout.depthWidth = frame.in.layout.plot.right() - c.x() - 30;
        const auto device = frame.paint();
        std::optional<RecordedPaint> label;
        for (const RecordedPaint &call : device->calls(RecordedPaint::Text)) {
            if (call.text.startsWith(u'↑'))
                label = call;
        }
        QVERIFY(label);
        QVERIFY(label->baseline.x() < c.x());
    }

    void largeTradeUnderABubbleIsLeftOut()
    {
        TradeFrame frame(bubblesOf({QJsonArray{500, 250, 5000, 1}}));
        frame.in.largeBubble = 2000;
        const QPointF bubble = frame.centre(500, 250);
        // The first trade is 2.5 px across and 4.5 px up from the bubble's centre, about 5.1 px
        // away and within the 18 px that hide it. The second is 100 px off and keeps its mark.
        frame.in.largeTrades = {FlowLargeTrade{.id = 1, .at = 10500, .price = 255, .quantity = 5000, .side = QStringLiteral("buy")},
                                FlowLargeTrade{.id = 2, .at = 10500, .price = 150, .quantity = 7000, .side = QStringLiteral("sell")}};
        const auto device = frame.paint();
        const FlowViewport &v = frame.in.layout.viewport;
        QVERIFY(ellipses(*device, QPointF(v.x(10500), frame.in.layout.plot.bottom() - 255)).isEmpty());
        // A mark is two ellipses, a pale disc and its outline, centred on the price itself without
        // half a row.
        QCOMPARE(ellipses(*device, QPointF(v.x(10500), frame.in.layout.plot.bottom() - 150)).size(), 2);
        // Alerts write the quantity with three decimals, unlike the 5.00 of a bubble.
        QVERIFY(device->text(QStringLiteral("↓7.000")));
        QCOMPARE(ellipses(*device, bubble).size(), 3);
    }

    void smallChartsWriteNoSizes()
    {
        TradeFrame frame(bubblesOf({QJsonArray{500, 250, 5000, 1}}));
        frame.in.largeBubble = 2000;
        frame.in.small = true;
        frame.in.largeTrades = {FlowLargeTrade{.id = 2, .at = 10500, .price = 150, .quantity = 7000, .side = QStringLiteral("sell")}};
        const auto device = frame.paint();
        // The discs stay as they are; only the writing goes, both the bubble's and the alert's.
        QCOMPARE(ellipses(*device, frame.centre(500, 250)).size(), 3);
        QVERIFY(!device->text(QStringLiteral("5.00")));
        QVERIFY(!startsWith(*device, QStringLiteral("↓")));
    }

    void overlappingSmallBubblesLayTheirColourOnce()
    {
        // Two faint buying bubbles of 3 px overlapping by half, and a lone one above them, clear of the candle.
        TradeFrame frame(bubblesOf({QJsonArray{500, 300, 100, 1}, QJsonArray{500, 303, 100, 1}, QJsonArray{500, 340, 100, 1},
                                    QJsonArray{100, 100, 2000, 0}}));
        const QImage image = frame.pixels(1, false);
        const QPoint lone = frame.centre(500, 340).toPoint();
        const QPoint overlap = ((frame.centre(500, 300) + frame.centre(500, 303)) / 2).toPoint();
        // Proves that the bubble shows against the background; otherwise two empty places would
        // pass the next check.
        QVERIFY(channelGap(image.pixel(lone), image.pixel(lone + QPoint(0, 30))) > 10);
        // Laid twice, the alpha of 0.24 would cover about 0.42 and the overlap would stand out.
        QVERIFY(channelGap(image.pixel(overlap), image.pixel(lone)) <= 1);
    }

    void spritesDrawWhatTheShapesDraw_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::newRow("one device pixel a pixel") << 1.0;
        QTest::newRow("two device pixels a pixel") << 2.0;
    }
    void spritesDrawWhatTheShapesDraw()
    {
        QFETCH(double, ratio);
        // Small, middle and large bubbles of both sides, overlapping, one large labelled inside and
        // one beside its disc; 4 px bars keep the discs small.
        TradeFrame frame(bubblesOf({QJsonArray{100, 150, 400, 1}, QJsonArray{110, 152, 500, 1}, QJsonArray{120, 151, 450, 0},
                                    QJsonArray{300, 200, 1200, 0}, QJsonArray{320, 205, 1900, 1}, QJsonArray{600, 300, 5000, 1},
                                    QJsonArray{700, 380, 250000, 0}}),
                         4);
        // The reference becomes 2000 and the base radius 7 px. Quantities 400 to 500 give small
        // discs of 3.1 to 3.5 px, 1200 and 1900 middle ones of 5.4 and 6.8. The disc of 5000 has
        // 11 px, too little for its text, while 250000 reaches the cap of 13.3 and holds it.
        frame.in.largeBubble = 2000;
        // These two checks make sure that both label positions are part of the comparison.
        QVERIFY(frame.paint()->text(QStringLiteral("↑5.00")));
        QVERIFY(frame.paint()->text(QStringLiteral("250")));
        const QImage drawn = frame.pixels(ratio, false);
        const QImage shapes = frame.pixels(ratio, true);
        // The bar's column and the labels beside it; the axis texts are no bubbles.
        const FlowViewport &v = frame.in.layout.viewport;
        const QRectF plot = frame.in.layout.plot;
        // In logical pixels and cut to the plot; the loops multiply by the ratio because
        // QImage::pixel counts device pixels.
        const QRect area = QRectF(QPointF(v.x(10000) - 60, plot.top()), QPointF(v.x(11000) + 60, plot.bottom())).toAlignedRect() & plot.toAlignedRect();
        for (int y = int(area.top() * ratio); y < int(area.bottom() * ratio); ++y) {
            for (int x = int(area.left() * ratio); x < int(area.right() * ratio); ++x) {
                // Pictures may sit up to half a device pixel apart: each pixel lies within what
                // the shapes show around it.
                const int gap = outside(drawn.pixel(x, y), shapes, x, y);
                // Leaves room for sprite radii rounded to quarter pixels, which shifts an edge by
                // up to an eighth of a pixel.
                if (gap > 6)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 differs by %3").arg(x).arg(y).arg(gap)));
            }
        }
    }

    void shownTrade_data()
    {
        QTest::addColumn<int>("fromTop"); // ticks under the plot's top edge
        QTest::addColumn<bool>("ringed");
        QTest::addColumn<double>("boxBelow");
        // The label changes sides at 72 px under the top edge, and the ring is left out beyond 20
        // px outside the plot. The rows cover both limits from either side.
        QTest::newRow("in the middle: label above") << 200 << true << -50.0;
        QTest::newRow("near the top: label below") << 30 << true << 32.0;
        QTest::newRow("just above the plot") << -10 << true << 32.0;
        QTest::newRow("too far above the plot") << -30 << false << 0.0;
    }
    void shownTrade()
    {
        QFETCH(int, fromTop);
        QFETCH(bool, ringed);
        QFETCH(double, boxBelow);
        // Braces are needed: with parentheses this would declare a function. Without bubbles the
        // marked trade's ring is the only ellipse expected at its centre.
        TradeFrame frame{QJsonArray()};
        // Rounded because a trade's price is a whole number of ticks, while the plot's height need
        // not be whole.
        const double price = std::round(frame.in.layout.high) - fromTop;
        frame.in.shownTrade = FlowBigTrade{.at = 11500, .price = qint64(price), .quantity = 2500, .buy = true};
        const auto device = frame.paint();
        const FlowViewport &v = frame.in.layout.viewport;
        const QPointF c(v.x(11500) + 62.5 / 1000 * v.barWidth, frame.in.layout.plot.bottom() - (price + 0.5));
        const QList<RecordedPaint> ring = ellipses(*device, c);
        QCOMPARE(ring.size(), ringed ? 1 : 0);
        if (!ringed)
            return;
        QCOMPARE(ring.first().rect.width(), 38.0);
        // 2500 units of 0.001 read 2.50, ticks of 0.01 turn into a price by dividing by 100, and
        // 11500 ms show as 11 whole seconds.
        const QString label = QStringLiteral("Buy ↑ 2.50 XAU  ·  ") + QString::number(price / 100, 'f', 2) +
                              QStringLiteral("  ·  00:00:11");
        const RecordedPaint *text = device->text(label);
        QVERIFY(text);
        // The box stays inside the plot horizontally.
        QVERIFY(text->baseline.x() - 6 <= frame.in.layout.plot.right() - 14);
        std::optional<RecordedPaint> box;
        for (const RecordedPaint &call : device->calls(RecordedPaint::Path)) {
            // The box is both filled and outlined with the same path; the buying-coloured pen
            // picks the outline.
            if (call.pen.style() != Qt::NoPen && call.pen.color() == kBuy && qFuzzyCompare(call.rect.height(), 18.0))
                box = call;
        }
        QVERIFY(box);
        // The offset is measured from the trade's centre to the box's top edge, negative when the
        // box is above.
        QCOMPARE(box->rect.top(), c.y() + boxBelow);
    }
};

DEZ_TEST_MAIN(FlowPainterTradesTest)
#include "flow_painter_trades_test.moc"
