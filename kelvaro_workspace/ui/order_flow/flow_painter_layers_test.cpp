/*
 * Builds small charts from JSON bars, paints each onto a recording device and compares fills,
 * strokes and texts with coordinates worked out by hand. layerBar and layerSeries turn literals
 * into a FlowSeries, and LayerFrame lays it out with one tick to a pixel. A test then sets the
 * layer it needs in the frame's inputs and calls paint. Drawings are found by colour and pen
 * width, so two layers that share both would be counted together. Every test builds its own frame,
 * so no state passes between them.
 */
#include "kelvaro_workspace/ui/order_flow/flow_painter.h"

#include "kelvaro_workspace/core/order_flow/flow_formats.h"
#include "testing/recording_painter.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QPainter>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace dez::flow;
using namespace dez::testing;

namespace {
// With this tick size a price of 310 reads as 3.10 in the tags.
const QJsonObject kLayerInstrument{{QStringLiteral("tickSize"), QStringLiteral("0.01")},
                                   {QStringLiteral("quantityStep"), QStringLiteral("0.001")}};

QJsonObject layerBar(qint64 at, double open, double high, double low, double close, const QJsonObject &more = {})
{
    QJsonObject b{{QStringLiteral("at"), at},   {QStringLiteral("open"), open},   {QStringLiteral("high"), high},
                  {QStringLiteral("low"), low}, {QStringLiteral("close"), close}, {QStringLiteral("buy"), 1500},
                  {QStringLiteral("sell"), 500}};
    // Insert replaces a key that is already there, so more can override the default volumes as
    // well as add fields such as rows, poc or vwap.
    for (auto it = more.begin(); it != more.end(); ++it)
        b.insert(it.key(), it.value());
    return b;
}

FlowSeries layerSeries(qint64 timeframe, const QJsonArray &bars, const QJsonObject &more = {})
{
    // The series time is taken from the last bar, so bars have to be passed in ascending time. An
    // empty list gives 0.
    QJsonObject data{{QStringLiteral("timeframe"), timeframe},
                     {QStringLiteral("group"), 10},
                     {QStringLiteral("at"), bars.isEmpty() ? 0 : bars.last().toObject().value(u"at").toInteger()},
                     {QStringLiteral("from"), 0},
                     {QStringLiteral("bars"), bars}};
    // Extra keys go in last and win over the defaults; this is how sessions and heat reach the
    // series.
    for (auto it = more.begin(); it != more.end(); ++it)
        data.insert(it.key(), it.value());
    FlowSeries series;
    series.applyV2(data, true);
    return series;
}

QColor at(quint32 argb, double alpha)
{
    // Whatever alpha argb carries is replaced, so palette colours can be passed as they are.
    QColor c = QColor::fromRgba(argb);
    c.setAlphaF(alpha);
    return c;
}

// A chart of 1 064 x 500 whose plot is 1 000 px wide (424 px high at wide bars, else 452) with one
// tick a pixel.
struct LayerFrame {
    FlowSeries series;
    FlowPainterInputs in;
    // The series is copied and in.series points at that copy, so a temporary may be passed in. A
    // study set later in in.hunt is only pointed at and has to outlive paint.
    LayerFrame(const FlowSeries &s, double barWidth, qint64 right, const QString &mode = QStringLiteral("footprint"))
        : series(s)
    {
        FlowLayout::Inputs li;
        // Price rows need bars of at least 14 px and a mode other than the heat map. At 13.9 px
        // rowsMode is off, which the imbalance test relies on.
        li.rowsMode = mode != u"heatmap" && barWidth >= 14;
        li.right = right;
        li.barWidth = barWidth;
        li.size = QSizeF(1064, 500);
        in.settings.timezone = QStringLiteral("UTC");
        in.settings.mode = mode;
        in.settings.strongLevels = false;
        in.layout = FlowLayout::compute(li, series, in.settings);
        // Set after compute because the range is taken from the plot height that compute found.
        // With low at 0, a price is its own distance in pixels from the plot's bottom.
        in.layout.low = 0;
        in.layout.high = in.layout.plot.height();
        in.snapshot = QJsonObject{{QStringLiteral("instrument"), kLayerInstrument}};
        in.mode = mode;
        in.series = &series;
    }
    double y(double price) const { return in.layout.plot.bottom() - price; }
    std::unique_ptr<RecordingPaintDevice> paint()
    {
        auto device = std::make_unique<RecordingPaintDevice>(QSize(1064, 500));
        QPainter canvas(device.get());
        FlowPainter(in).paint(canvas, QSizeF(1064, 500));
        return device;
    }
};

QList<QRectF> filled(const RecordingPaintDevice &device, const QColor &colour)
{
    // Colours are compared as 8-bit rgba, so an alpha such as 0.07 matches once both sides are
    // rounded alike. Shapes without a brush are skipped, since their brush colour means nothing.
    // The result keeps recorded order, which callers using first and last depend on.
    QList<QRectF> rects;
    for (const RecordedPaint &call : device.calls(RecordedPaint::Rect)) {
        if (call.brush.style() != Qt::NoBrush && call.brush.color().rgba() == colour.rgba())
            rects.append(call.rect);
    }
    return rects;
}

QList<QLineF> stroked(const RecordingPaintDevice &device, const QColor &colour, double width)
{
    // A dashed line can arrive as several segments, so callers count or compare them with that in
    // mind: the first gives the start and the last gives the end.
    QList<QLineF> lines;
    for (const RecordedPaint &call : device.calls(RecordedPaint::Line)) {
        if (call.pen.color().rgba() == colour.rgba() && qFuzzyCompare(call.pen.widthF(), width))
            lines.append(call.line);
    }
    return lines;
}

const RecordedPaint *strokedPath(const RecordingPaintDevice &device, const QColor &colour, double width)
{
    // Gives the first match, or null when there is none, so callers verify the pointer before use.
    // It points at a recorded call, so the device has to be kept in a local while it is read.
    for (const RecordedPaint &call : device.calls()) {
        if (call.kind == RecordedPaint::Path && call.pen.style() != Qt::NoPen &&
            call.pen.color().rgba() == colour.rgba() && qFuzzyCompare(call.pen.widthF(), width))
            return &call;
    }
    return nullptr;
}

int moves(const QPainterPath &path)
{
    // Each moveTo opens a separate piece, so the count tells into how many pieces a line or band
    // is broken.
    int n = 0;
    for (int i = 0; i < path.elementCount(); ++i)
        n += path.elementAt(i).isMoveTo() ? 1 : 0;
    return n;
}

QJsonObject profileSnapshot(int group, const QJsonArray &rows, const QJsonObject &marks)
{
    // Marks seed the profile and the rows are added to them. Leaving out poc, vah or val means
    // that mark does not exist, which is different from a mark at 0.
    QJsonObject profile = marks;
    profile.insert(QStringLiteral("rows"), rows);
    return QJsonObject{{QStringLiteral("instrument"), kLayerInstrument},
                       {QStringLiteral("group"), group},
                       {QStringLiteral("profile"), profile}};
}

const QColor kProfileGrey = QColor::fromRgba(0xFFB9C4D6);
} // namespace

// Slots with a _data partner run once per row, and the row's name states the rule that its numbers
// probe.
class FlowPainterLayersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void profileBarFollowsTheRowPitch_data()
    {
        QTest::addColumn<double>("high");
        QTest::addColumn<int>("group");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("thickness");
        // Row 100 holds the largest volume, so its bar is the full 96 px.
        QTest::newRow("pitch 10: 6 px, 1.5 px below the row top") << 424.0 << 10 << 424 - 110 + 1.5 << 6.0;
        // Row 100 covers 100 to 103 here, so its top is 424 - 103 = 321 and the bar fills the
        // whole pitch. At pitch 10 the top is 424 - 110 = 314, and the 6 px bar starts at 315.5.
        QTest::newRow("pitch 3: 3 px, no gap") << 424.0 << 3 << 424.0 - 103 << 3.0;
    }
    void profileBarFollowsTheRowPitch()
    {
        QFETCH(double, high);
        QFETCH(int, group);
        QFETCH(double, top);
        QFETCH(double, thickness);
        LayerFrame frame(layerSeries(1000, {layerBar(0, 300, 310, 290, 305)}), 96, 5000);
        frame.in.layout.high = high;
        frame.in.settings.volumeProfile = true;
        // A row is its price followed by two volumes, which are added: row 100 holds 100 and row
        // 500 holds 1800. Were row 500 counted, the visible bar would shrink to about 5 px instead
        // of 96.
        frame.in.snapshot = profileSnapshot(group, {QJsonArray{100, 40, 60}, QJsonArray{500, 900, 900}}, {});
        const auto device = frame.paint();
        const QList<QRectF> bars = filled(*device, at(0xFFB9C4D6, 0.2));
        // The row above the view does not widen the scale of the one in it.
        QCOMPARE(bars.size(), 1);
        QCOMPARE(bars.first().left(), 0.0);
        QCOMPARE(bars.first().width(), 96.0);
        QCOMPARE(bars.first().top(), top);
        QCOMPARE(bars.first().height(), thickness);
    }

    void profileRowsSharingAPixelKeepTheLonger()
    {
        LayerFrame frame(layerSeries(1000, {layerBar(0, 300, 310, 290, 305)}), 96, 5000);
        frame.in.layout.high = 848; // half a pixel a row
        frame.in.settings.volumeProfile = true;
        frame.in.snapshot = profileSnapshot(
            1, {QJsonArray{101, 10, 10}, QJsonArray{100, 5, 5}, QJsonArray{103, 10, 10}, QJsonArray{102, 30, 30}}, {});
        // The volumes are 20, 10, 20 and 60 in the order given. The largest takes 96 px, so 20
        // takes 32 px and the three bars measure 32, 32 and 96.
        const QList<QRectF> bars = filled(*frame.paint(), at(0xFFB9C4D6, 0.2));
        // 101 then 100 share a pixel row and 100 is shorter; 102 after 103 is longer.
        QCOMPARE(bars.size(), 3);
        QCOMPARE(bars.at(0).width(), 32.0);
        QCOMPARE(bars.at(2).width(), 96.0);
    }

    void profileColours_data()
    {
        QTest::addColumn<QJsonObject>("marks");
        QTest::addColumn<QColor>("poc");
        QTest::addColumn<QColor>("inside");
        // The value area runs from 120 to 130, so row 120 gets the stronger grey while the POC at
        // 100 keeps its gold outside it.
        QTest::newRow("POC outside the value area is gold")
            << QJsonObject{{QStringLiteral("poc"), 100}, {QStringLiteral("vah"), 130}, {QStringLiteral("val"), 120}}
            << at(0xFFE8B04A, 0.9) << at(0xFFB9C4D6, 0.42);
        // One edge alone makes no value area: with val missing, row 120 falls back to the faint
        // grey.
        QTest::newRow("no value area: every other row faint")
            << QJsonObject{{QStringLiteral("poc"), 100}, {QStringLiteral("vah"), 130}} << at(0xFFE8B04A, 0.9)
            << at(0xFFB9C4D6, 0.2);
    }
    void profileColours()
    {
        QFETCH(QJsonObject, marks);
        QFETCH(QColor, poc);
        QFETCH(QColor, inside);
        LayerFrame frame(layerSeries(1000, {layerBar(0, 300, 310, 290, 305)}), 96, 5000);
        frame.in.settings.volumeProfile = true;
        frame.in.snapshot = profileSnapshot(10, {QJsonArray{100, 40, 60}, QJsonArray{120, 10, 10}}, marks);
        const auto device = frame.paint();
        // Exactly one of each also shows that the POC row is not painted a second time in grey.
        QCOMPARE(filled(*device, poc).size(), 1);
        QCOMPARE(filled(*device, inside).size(), 1);
    }

    void emptyProfileDrawsNothing()
    {
        LayerFrame frame(layerSeries(1000, {layerBar(0, 300, 310, 290, 305)}), 96, 5000);
        frame.in.settings.volumeProfile = true;
        // The three rows fail in different ways: no volume, outside the view, and too short to
        // hold volumes. The largest visible volume is therefore 0, and scaling by it must not be
        // attempted.
        frame.in.snapshot = profileSnapshot(10, {QJsonArray{100, 0, 0}, QJsonArray{500, 900, 900}, QJsonArray{1}}, {});
        const auto device = frame.paint();
        for (const double alpha : {0.2, 0.42})
            QVERIFY(filled(*device, at(0xFFB9C4D6, alpha)).isEmpty());
    }

    void profileAndSessionTags_data()
    {
        QTest::addColumn<QJsonArray>("sessions");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("absent");
        // The levels of both sessions and of the profile lie at least 20 px apart, the closest
        // being PDC at 320 and VAH at 340. Keep that spacing when adding one, so that tags do not
        // compete for a place.
        const QJsonObject current{{QStringLiteral("open"), 200}, {QStringLiteral("high"), 260}, {QStringLiteral("low"), 140}};
        const QJsonObject prior{{QStringLiteral("high"), 380}, {QStringLiteral("low"), 60}, {QStringLiteral("close"), 320}};
        QTest::newRow("one session") << QJsonArray{current} << QStringList{"Open", "High", "Low"}
                                     << QStringList{"PDH", "PDL", "PDC"};
        // The oldest of the three sessions has a high of 1 and must be passed over; the last is
        // the current one and the one before it the prior day.
        QTest::newRow("two sessions: the prior day from the second-to-last")
            << QJsonArray{QJsonObject{{QStringLiteral("high"), 1}}, prior, current}
            << QStringList{"PDH", "PDL", "PDC", "Open", "High", "Low"} << QStringList{};
    }
    void profileAndSessionTags()
    {
        QFETCH(QJsonArray, sessions);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, absent);
        LayerFrame frame(layerSeries(1000, {layerBar(0, 300, 310, 290, 305)}, {{QStringLiteral("sessions"), sessions}}),
                         96, 5000);
        frame.in.settings.sessionLevels = true;
        frame.in.settings.profileLines = true;
        // A VAL below the view gets no tag.
        frame.in.snapshot = profileSnapshot(
            10, {}, {{QStringLiteral("poc"), 100}, {QStringLiteral("vah"), 340}, {QStringLiteral("val"), -50}});
        const QStringList texts = frame.paint()->texts();
        for (const QString &label : shown + QStringList{"POC", "VAH"})
            QVERIFY2(texts.contains(label), qPrintable(label));
        for (const QString &label : absent + QStringList{"VAL"})
            QVERIFY2(!texts.contains(label), qPrintable(label));
    }

    void vwapRestartsEachUtcDay()
    {
        // One UTC day in milliseconds, used as the midnight between the third and the fourth bar.
        const qint64 day = 86400000;
        const QJsonObject v{{QStringLiteral("vwap"), 300}, {QStringLiteral("vwapSd"), 10}}; // clear of the last price
        // Two bars with a VWAP and one unavailable bar come before midnight, and one bar with a
        // VWAP comes after it.
        QJsonArray bars{layerBar(day - 3000, 200, 210, 190, 205, v), layerBar(day - 2000, 200, 210, 190, 205, v),
                        QJsonObject{{QStringLiteral("at"), day - 1000}, {QStringLiteral("kind"), QStringLiteral("unavailable")}},
                        layerBar(day, 200, 210, 190, 205, v)};
        LayerFrame frame(layerSeries(1000, bars), 96, day + 2000);
        frame.in.settings.vwap = true;
        const auto device = frame.paint();
        const RecordedPaint *line = strokedPath(*device, QColor::fromRgba(FlowPalette::kViolet), 1.5);
        QVERIFY(line);
        // One piece for each day: the line may not run on from the bar at day - 2000 to the bar at
        // day.
        QCOMPARE(moves(line->path), 2);
        // The band of the first day closes at midnight; the second day's single bar has none.
        const QColor bandColour = at(FlowPalette::kViolet, 0.035);
        // Pieces are added up over all matching paths, so it does not matter whether the bands are
        // painted as one path or as several.
        int bands = 0;
        for (const RecordedPaint &call : device->calls(RecordedPaint::Path)) {
            if (call.brush.style() != Qt::NoBrush && call.brush.color().rgba() == bandColour.rgba())
                bands += moves(call.path);
        }
        QCOMPARE(bands, 1);
        QVERIFY(device->texts().contains(QStringLiteral("VWAP")));
    }

    void nakedPocs_data()
    {
        QTest::addColumn<double>("lastLow");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("untested") << 200.0 << true;
        // The POC row spans 100 to 110. A low of 100 reaches it and ends the line, while a low of
        // 200 stays clear.
        QTest::newRow("traded through by the current bar") << 100.0 << false;
    }
    void nakedPocs()
    {
        QFETCH(double, lastLow);
        QFETCH(bool, drawn);
        const QJsonObject poc{{QStringLiteral("poc"), 100}};
        // The first bar sets the POC to be tested. The second trades from 240 to 300 and leaves it
        // alone, so only the last bar's low decides the outcome.
        QJsonArray bars{layerBar(1000, 100, 110, 95, 105, poc), layerBar(2000, 250, 300, 240, 260),
                        layerBar(3000, 250, 260, lastLow, 255, {{QStringLiteral("poc"), 250}})};
        LayerFrame frame(layerSeries(1000, bars), 96, 5000);
        frame.in.settings.nakedPoc = true;
        const auto device = frame.paint();
        const QList<QLineF> lines = stroked(*device, at(FlowPalette::kGold, 0.7), 0.9);
        QCOMPARE(!lines.isEmpty(), drawn);
        for (const QLineF &line : lines) {
            QCOMPARE(line.y1(), frame.y(105)); // the middle of the POC row, never the current bar's
            // The line may start no earlier than the bar after the one that made the POC; the
            // small allowance absorbs floating-point error.
            QVERIFY(line.x1() >= frame.in.layout.viewport.x(2000) - 1e-9);
        }
    }

    void stackedImbalanceZones_data()
    {
        QTest::addColumn<double>("barWidth");
        QTest::addColumn<int>("middleFlag");
        QTest::addColumn<double>("laterLow");
        QTest::addColumn<QList<double>>("heights");
        QTest::newRow("13.9 px: none") << 13.9 << 4 << 150.0 << QList<double>{};
        QTest::newRow("three rows: one zone 100..130") << 14.0 << 4 << 150.0 << QList<double>{30};
        // With a flag of 0 in the middle, rows 100 and 120 stand alone and give two zones of one
        // row, 10 px each.
        QTest::newRow("a gap row splits it") << 14.0 << 0 << 150.0 << QList<double>{10, 10};
        // The zone's lower edge is 100, so a later low of 99 passes through it, while 150 in the
        // other rows leaves it standing.
        QTest::newRow("a later low under it removes it") << 14.0 << 4 << 99.0 << QList<double>{};
    }
    void stackedImbalanceZones()
    {
        QFETCH(double, barWidth);
        QFETCH(int, middleFlag);
        QFETCH(double, laterLow);
        QFETCH(QList<double>, heights);
        const QJsonArray rows{QJsonArray{100, 5, 9, 4}, QJsonArray{110, 5, 9, middleFlag}, QJsonArray{120, 5, 9, 4}};
        // A later high far above the zone does not remove a buy zone.
        QJsonArray bars{layerBar(1000, 100, 130, 100, 125, {{QStringLiteral("rows"), rows}}),
                        layerBar(2000, 160, 400, laterLow, 170)};
        LayerFrame frame(layerSeries(1000, bars), barWidth, 5000);
        frame.in.settings.zones = true;
        QList<double> found;
        // The rectangles are copied out of the recording, so the temporary device does not have to
        // outlive this call.
        for (const QRectF &rect : filled(*frame.paint(), at(0xFF26B9A4, 0.1)))
            found.append(rect.height());
        // Sorting leaves painting order out of the comparison.
        std::sort(found.begin(), found.end());
        QCOMPARE(found, heights);
    }

    void strongLevelLabels()
    {
        LayerFrame frame(layerSeries(1000, {layerBar(1000, 200, 210, 190, 205)}), 96, 5000);
        FlowStrongLevel demand;
        demand.bull = true;
        demand.top = 300;
        demand.bottom = 280;
        // Timeframes are in seconds: 300 reads as M5, 900 as M15 and 3600 as H1, joined in list
        // order.
        demand.confluenceTimeframes = {300, 3600};
        FlowStrongLevel supply = demand;
        supply.bull = false;
        supply.top = 290; // its label would sit 10 px from the first
        supply.confluenceTimeframes = {900};
        FlowStrongLevel high = demand;
        // Only the 4 px from 420 to 424 are in view, so a label placed at the level's top would be
        // lost above the plot.
        high.top = 600; // above the view: labelled at plot top + 22
        high.bottom = 420;
        high.confluenceTimeframes = {900};
        frame.in.strong = {demand, supply, high};
        const auto device = frame.paint();
        QVERIFY(device->text(QStringLiteral("Demand · M5 / H1")));
        QVERIFY(!device->text(QStringLiteral("Supply · M15")));
        const RecordedPaint *top = device->text(QStringLiteral("Demand · M15"));
        QVERIFY(top);
        QVERIFY(top->baseline.y() > 22 && top->baseline.y() < 22 + 14);
        // The supply level loses its label to the demand label 10 px above it but keeps its fill,
        // so all three levels are still counted here.
        QCOMPARE(filled(*device, at(0xFF26B9A4, 0.05)).size(), 2);
        QCOMPARE(filled(*device, at(0xFFEE7286, 0.05)).size(), 1);
    }

    void depthBars_data()
    {
        QTest::addColumn<double>("refPrice"); // NaN: none
        QTest::addColumn<QColor>("lowRow");
        QTest::addColumn<QColor>("highRow");
        // Rows 100..110 (byte 108, 1 XAU) and 110..120 (byte 144, 10 XAU), a wall over 100..110.
        QTest::newRow("price between the rows") << 110.0 << at(0xFF26B9A4, 1) << at(0xFFEE7286, 0.5);
        QTest::newRow("price at a row's middle is the ask side")
            << 105.0 << at(0xFFEE7286, 1) << at(0xFFEE7286, 0.5);
        // NaN only marks the case in this table: the test then leaves refPrice unset.
        QTest::newRow("no price: every bar is an ask") << qQNaN() << at(0xFFEE7286, 1) << at(0xFFEE7286, 0.5);
    }
    void depthBars()
    {
        QFETCH(double, refPrice);
        QFETCH(QColor, lowRow);
        QFETCH(QColor, highRow);
        const QJsonObject heat{{QStringLiteral("span"), 1000}, {QStringLiteral("group"), 10}, {QStringLiteral("columns"), QJsonArray()}};
        LayerFrame frame(layerSeries(1000, {layerBar(1000, 200, 210, 190, 205)}, {{QStringLiteral("heat"), heat}}), 96, 5000);
        frame.in.layout.depthWidth = 85;
        // With a group of 10 the index times 10 is the row's lower price, so entries 10 and 11 are
        // the rows at 100 and 110. The others stay 0 and stand for no size.
        QByteArray levels(12, '\0');
        levels[10] = char(108);
        // Where char is signed this value is stored as a negative number, so it ranks above 108
        // only when the bytes are read as unsigned.
        levels[11] = char(144);
        frame.in.column = FlowHeatColumn{1000, 0, levels};
        if (!std::isnan(refPrice))
            frame.in.refPrice = refPrice;
        // The wall's upper edge, 110, is not part of it.
        frame.in.walls = {FlowWall{100, 110, 100, 1, true, 0}};
        const auto device = frame.paint();
        const QList<QRectF> low = filled(*device, lowRow);
        const QList<QRectF> high = filled(*device, highRow);
        QVERIFY(!low.isEmpty());
        QVERIFY(!high.isEmpty());
        // The larger size takes the full 80 px and lengths follow the square root, so a tenth of
        // the size still gets about 25 px. Measuring the last match keeps earlier fills of the
        // same colour out of the check.
        QCOMPARE(high.last().width(), 80.0);
        QCOMPARE(low.last().width(), std::sqrt(0.1) * 80);
        // Bars grow leftwards from the plot's right edge at 1000.
        QCOMPARE(low.last().right(), 1000.0);
        QVERIFY(device->texts().contains(QStringLiteral("BOOK")));
    }

    void wallLabels_data()
    {
        QTest::addColumn<double>("plotWidth");
        QTest::addColumn<bool>("small");
        QTest::addColumn<double>("size");
        QTest::addColumn<QString>("label");
        QTest::newRow("519 px") << 519.0 << false << 12.34 << "Bid 12.3";
        QTest::newRow("520 px") << 520.0 << false << 12.34 << "Bid wall  12.3 XAU";
        // The small flag outranks the width: at 520 px the label still shrinks to the bare size.
        QTest::newRow("small chart") << 520.0 << true << 12.34 << "12.3";
        QTest::newRow("from 100 XAU no decimals") << 519.0 << false << 150.4 << "Bid 150";
        QTest::newRow("under 10 XAU two") << 519.0 << false << 8.5 << "Bid 8.50";
    }
    void wallLabels()
    {
        QFETCH(double, plotWidth);
        QFETCH(bool, small);
        QFETCH(double, size);
        QFETCH(QString, label);
        LayerFrame frame(layerSeries(1000, {layerBar(1000, 200, 210, 190, 205)}), 96, 5000);
        // Only the width changes. The height stays at 424, so layout.high still fits and one tick
        // remains one pixel.
        frame.in.layout.plot = QRectF(0, 0, plotWidth, 424);
        frame.in.small = small;
        // A second, smaller wall 16 px away draws its line but no label.
        frame.in.walls = {FlowWall{100, 110, 100, size, true, 0}, FlowWall{116, 126, 116, 1, true, 0}};
        const auto device = frame.paint();
        QVERIFY2(device->texts().contains(label), qPrintable(device->texts().join(u'|')));
        // The wall of size 1 would read Bid 1.00 in the short form, but its place is taken by the
        // larger wall's label. Both lines are still counted below.
        QVERIFY(!device->texts().contains(QStringLiteral("Bid 1.00")));
        QCOMPARE(stroked(*device, QColor::fromRgba(0xFF26B9A4), 1.6).size(), 2);
    }

    void wallLineIsAtLeastSixtyPixels()
    {
        LayerFrame frame(layerSeries(1000, {layerBar(1000, 200, 210, 190, 205)}), 96, 5000);
        // The wall began 100 ms before the right edge, which is 9.6 px at 96 px a second. The line
        // is stretched to 60 px and runs from 940 to 1000.
        frame.in.walls = {FlowWall{100, 110, 100, 5, false, 4900}};
        const QList<QLineF> lines = stroked(*frame.paint(), QColor::fromRgba(0xFFEE7286), 1.6);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().x1(), 940.0);
        QCOMPARE(lines.first().x2(), 1000.0);
    }

    void lastingWalls_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("touched");
        QTest::addColumn<double>("length"); // px between x(start) and x(end)
        QTest::addColumn<double>("thickness");
        QTest::addColumn<double>("fade");
        // The fade takes half of a short bar and at most 26 px: 30 px leaves 15 solid, and 100 px
        // leaves 74.
        QTest::newRow("weak withdrawn, 30 px: fades over 15") << 7.0 << false << false << 30.0 << 2.0 << 15.0;
        QTest::newRow("strong withdrawn, 100 px: fades over 26") << 22.0 << false << false << 100.0 << 5.5 << 26.0;
        QTest::newRow("filled: square end") << 22.0 << false << true << 100.0 << 5.5 << 0.0;
    }
    void lastingWalls()
    {
        QFETCH(double, size);
        QFETCH(bool, active);
        QFETCH(bool, touched);
        QFETCH(double, length);
        QFETCH(double, thickness);
        QFETCH(double, fade);
        LayerFrame frame(layerSeries(1000, {layerBar(1000, 200, 210, 190, 205)}), 10, 100000, QStringLiteral("heatmap"));
        // An empty study brings no zones or setups, so the fills counted below come from the wall.
        frame.in.hunt = FlowHuntStudy::empty().get();
        frame.in.lastingThreshold = 10;
        const qint64 start = 50000;
        // At 10 px a second, 30 px is 3000 ms and 100 px is 10000 ms.
        const qint64 end = start + qint64(length / 10 * 1000);
        frame.in.lasting = {FlowLastingWall{200, start, end, size, active, touched}};
        const auto device = frame.paint();
        // With the threshold at 10, strength rises from 0 at size 7 to 1 at size 22, taking the
        // opacity from 0.5 to 0.95.
        const double k = std::clamp((size - 7) / 15, 0.0, 1.0);
        // Only the two ends of the colour ramp are listed. A new row with a size between 7 and 22
        // would need the blended colour worked out here.
        const QColor ramp = k == 0 ? QColor::fromRgba(0xFF4E92E4) : QColor::fromRgba(0xFFDAEEFF);
        const QList<QRectF> bars = filled(*device, at(ramp.rgba(), 0.5 + 0.45 * k));
        QCOMPARE(bars.size(), 1);
        const double x0 = frame.in.layout.viewport.x(start);
        QCOMPARE(bars.first().height(), thickness);
        QCOMPARE(bars.first().width(), length - fade);
        QCOMPARE(bars.first().left(), x0);
        const QList<QRectF> ends = filled(*device, QColor::fromRgba(0xFFEAF4FF));
        QCOMPARE(ends.isEmpty(), !touched);
        // The square end stands 5 px taller than the bar, 10.5 px against 5.5, and is drawn only
        // when the wall was touched.
        if (touched)
            QCOMPARE(ends.first().height(), thickness + 5);
    }

    void stopZones()
    {
        FlowSeries series = layerSeries(1000, {layerBar(1000, 200, 210, 190, 205)});
        FlowHuntStudy hunt;
        // Only the times are set, because the zones take their prices from their own fields.
        for (int i = 0; i < 20; ++i)
            hunt.bars.append(FlowBar{.at = qint64(i) * 1000});
        hunt.nearDepth = 10;
        hunt.farDepth = 20;
        FlowStopZone resting;
        resting.high = true;
        resting.price = 310;
        resting.touches = {2, 6};
        // A single touch at bar 19 starts the zone 8 px before the right edge. Its price tag is
        // expected all the same.
        FlowStopZone late = resting; // starts too close to the right end for a band
        late.high = false;
        late.price = 110;
        late.touches = {19};
        // Both finished zones are copies of the first, so they also start from touches 2 and 6 and
        // differ only in price, state and hunt bar.
        FlowStopZone broken = resting;
        broken.price = 250;
        broken.state = QStringLiteral("broken");
        broken.huntedAt = 10;
        FlowStopZone complete = broken;
        complete.price = 150;
        complete.state = QStringLiteral("complete");
        hunt.above = {resting};
        hunt.below = {late};
        hunt.broken = {broken};
        hunt.completed = {complete};
        LayerFrame frame(series, 40, 19200, QStringLiteral("heatmap"));
        frame.in.hunt = &hunt;
        const auto device = frame.paint();
        // One band, over the high zone: from its level up the far depth.
        const QList<QRectF> bands = filled(*device, at(FlowPalette::kGold, 0.07));
        QCOMPARE(bands.size(), 1);
        // The band covers 310 to 330: for a high zone it rises from the level by farDepth, while
        // nearDepth adds no second band in this colour.
        QCOMPARE(bands.first().bottom(), frame.y(310));
        QCOMPARE(bands.first().height(), 20.0);
        QVERIFY(device->texts().contains(QStringLiteral("3.10")));
        QVERIFY(device->texts().contains(QStringLiteral("1.10"))); // a tag without a band
        // Done zones end in the middle of the hunt bar: grey when broken, gold when complete.
        const double x1 = frame.in.layout.viewport.x(10000) + 20;
        for (const auto &[colour, y] : {std::pair{at(0xFF7D8AA0, 0.5), frame.y(250) + 0.5},
                                        std::pair{at(FlowPalette::kGold, 0.8), frame.y(150) + 0.5}}) {
            const QList<QLineF> dashes = stroked(*device, colour, 1);
            QVERIFY(!dashes.isEmpty());
            // The half pixel puts a 1 px line on the centre of a pixel row.
            QCOMPARE(dashes.first().y1(), y);
            QCOMPARE(dashes.last().x2(), x1);
        }
    }

    void openSetupEndsBeforeTheBook()
    {
        FlowSeries series = layerSeries(1000, {layerBar(1000, 200, 210, 190, 205)});
        FlowHuntStudy hunt;
        for (int i = 0; i < 20; ++i)
            hunt.bars.append(FlowBar{.at = qint64(i) * 1000});
        FlowSetup setup;
        // A sell setup, with its stop of 220 above the entry at 200 and its targets below. It is
        // stored in the list and as the current setup alike.
        setup.enteredAt = 15;
        setup.entry = 200;
        setup.stop = 220;
        setup.targets = {170, 150};
        setup.outcome = QStringLiteral("open");
        hunt.setups = {setup};
        hunt.setup = setup;
        LayerFrame frame(series, 20, 30000, QStringLiteral("heatmap"));
        frame.in.hunt = &hunt;
        frame.in.settings.setups = true;
        frame.in.layout.depthWidth = 85;
        const auto device = frame.paint();
        const QList<QRectF> risk = filled(*device, at(0xFFEE7286, 0.16));
        // One rectangle spans the risk between entry and stop, so its sides give the setup's start
        // and end.
        QCOMPARE(risk.size(), 1);
        const double last = frame.in.layout.viewport.x(19000) + 20 + 96;
        // Bar 19 starts at 780, so 96 px past its end is 896. The book limit is 1000 - 85 - 4 =
        // 911, so the nearer 896 applies; a wider book column would cut the setup shorter.
        QCOMPARE(risk.first().right(), std::min(1000.0 - 85 - 4, last));
        QCOMPARE(risk.first().left(), frame.in.layout.viewport.x(15000));
        QVERIFY(stroked(*device, QColor::fromRgba(0xFF26B9A4), 1).size() > 1); // target 1 and the dashed target 2
    }
};

DEZ_TEST_MAIN(FlowPainterLayersTest)
#include "flow_painter_layers_test.moc"
