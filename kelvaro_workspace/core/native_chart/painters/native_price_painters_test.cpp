/*
 * Checks what the price painters draw by running them against a recording device and inspecting
 * the recorded calls instead of pixels. The helpers fix a simple geometry, bars 20 px apart and 1
 * px per price, so that expected rectangles and lines can be worked out by hand. Each draw helper
 * opens a painter on a fresh device, runs one painter function and hands back the recorded calls.
 * The slots then pick calls by kind and compare position, colour or count, mostly from data tables
 * whose rows name the case.
 */
#include "kelvaro_workspace/core/native_chart/painters/native_price_painters.h"

#include "kelvaro_workspace/core/native_chart/model/chart_appearance.h"
#include "kelvaro_workspace/core/native_chart/view/native_chart_appearance_painter.h"
#include "testing/recording_painter.h"
#include "testing/test_main.h"

#include <QPainter>
#include <QtTest>

#include <cmath>

using namespace dez;
using dez::testing::RecordedPaint;
using dez::testing::RecordingPaintDevice;
using dez::testing::recordedOfKind;

namespace {

// Bar i is centred at 10 + 20 i; a price p sits at y = 200 - p (or 200 + p on an inverted scale).
const NativeIndexToX slotX = [](int i) { return 10.0 + 20.0 * i; };
const NativePriceToY priceY = [](double p) { return 200.0 - p; };
// A higher price gets a larger y here, so a high of 60 is drawn below a low of 40.
const NativePriceToY invertedY = [](double p) { return p; };
// Must equal the step between slots in slotX; the expected body and column widths are fractions of
// it.
constexpr double kSpacing = 20;

// Body and wick colours all differ, and wicks are not matched to the body, so a recorded colour
// shows which setting it came from.
NativeChartAppearance appearance(int version = 2, bool byPreviousClose = false)
{
    NativeChartAppearance::Settings s;
    s.appearanceVersion = version;
    s.colorByPreviousClose = byPreviousClose;
    s.bullColor = QStringLiteral("#00ff00");
    s.bearColor = QStringLiteral("#ff0000");
    s.bullWickColor = QStringLiteral("#008800");
    s.bearWickColor = QStringLiteral("#880000");
    s.showBorders = true;
    s.matchWicks = false;
    return NativeChartAppearance(s);
}

QList<RecordedPaint> drawCandles(const std::vector<Bar> &bars, const NativeChartAppearance &look,
                                 const QHash<int, QColor> &company = {}, const NativePriceToY &y = priceY,
                                 double spacing = kSpacing)
{
    RecordingPaintDevice device(QSize(400, 400));
    {
        // The inner block ends the painter before the device's calls are read.
        QPainter p(&device);
        // The end index comes before the start index in this signature. Both are plain ints, so
        // swapping them would compile.
        paintNativeCandles(p, bars, look, company, int(bars.size()), 0, spacing, slotX, y);
    }
    return device.calls();
}

// The body fill of the last candle drawn.
RecordedPaint lastBody(const QList<RecordedPaint> &calls)
{
    // Walks backwards and passes over rectangles drawn without a brush, such as an outline, to
    // reach the latest filled one. With no filled rectangle the result is a default record, whose
    // colour and size then fail the comparisons.
    for (auto it = calls.crbegin(); it != calls.crend(); ++it) {
        if (it->kind == RecordedPaint::Rect && it->brush.style() != Qt::NoBrush)
            return *it;
    }
    return {};
}

// The two colours differ so that a histogram test can tell negative columns from the others; full
// opacity keeps the recorded colours equal to these values.
NativePlotAppearance plotLook(NativePlotType type, bool dashed = false, bool byChange = false)
{
    NativePlotAppearance::Fields f;
    f.type = type;
    f.dashed = dashed;
    f.colorByChange = byChange;
    f.color = QStringLiteral("#2962ff");
    f.negativeColor = QStringLiteral("#ff1744");
    f.width = 2;
    f.opacity = 1;
    return NativePlotAppearance(f);
}

QList<RecordedPaint> drawPlot(const std::vector<double> &values, const NativePlotAppearance &look, int start = 0)
{
    RecordingPaintDevice device(QSize(400, 400));
    {
        QPainter p(&device);
        // Offset 0 ties value k to bar k, and the histogram base is the y of price 0, which is 200
        // here.
        paintNativePlot(p, values, int(values.size()), 0, start, look, kSpacing, priceY(0), slotX, priceY);
    }
    return device.calls();
}

int subpaths(const QPainterPath &path)
{
    // One painter path can hold several separate pieces, and each begins with a move-to element,
    // so counting those counts line stretches or dashes.
    int n = 0;
    for (int i = 0; i < path.elementCount(); ++i)
        n += path.elementAt(i).isMoveTo();
    return n;
}

// Rows of one price each from 100; the time x is 10 px a minute from t = 0.
chart::NativeVolumeProfile profileOf(const QList<QPair<double, double>> &upDown, qint64 start = 0, qint64 end = 3000)
{
    chart::NativeVolumeProfile p;
    // Row i covers prices 100 + i to 101 + i, so row 0 lies at y 99 to 100 and row 2 at y 97 to
    // 98.
    for (int i = 0; i < upDown.size(); ++i)
        p.rows.append({100.0 + i, 101.0 + i, upDown[i].first, upDown[i].second});
    p.kind = chart::NativeVolumeKind::tick;
    p.start = start;
    p.end = end;
    return p;
}
// 60 seconds make 10 px, so the default end of 3000 seconds lies at x 500.
const NativeTimeToX timeX = [](double t) { return t / 6.0; };

// With a width fraction of 0.5 the largest row takes half of the profile's time span, which the
// expected widths below build on.
NativeProfileAppearance profileLook(NativeProfilePlacement placement = NativeProfilePlacement::right,
                                    NativeProfileDisplay display = NativeProfileDisplay::upDown)
{
    NativeProfileAppearance::Fields f;
    f.placement = placement;
    f.display = display;
    f.widthFraction = 0.5;
    return NativeProfileAppearance(f);
}

} // namespace

// The macro specialises a Qt template and so has to stand outside namespace dez; the data tables
// below carry these types in their columns.
Q_DECLARE_METATYPE(std::vector<dez::Bar>)
Q_DECLARE_METATYPE(std::vector<double>)
Q_DECLARE_METATYPE(dez::NativeProfilePlacement)
Q_DECLARE_METATYPE(dez::NativeProfileDisplay)

class NativePricePaintersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void candlesTakeTheirDirectionAndColour_data()
    {
        QTest::addColumn<std::vector<Bar>>("bars");
        QTest::addColumn<bool>("byPreviousClose");
        QTest::addColumn<bool>("company");
        QTest::addColumn<QColor>("body");
        QTest::addColumn<double>("bodyHeight");
        // Open and close are both 50, so the body would have no height; 1 px keeps it visible.
        QTest::newRow("a doji is up, 1 px high") << std::vector<Bar>{{0, 50, 60, 40, 50, 1}} << false << false
                                                 << QColor(0, 255, 0) << 1.0;
        // Colouring by previous close has nothing to compare with at bar 0, so the close of 45 is
        // held against the open of 50 and the bar is down.
        QTest::newRow("the first bar against its own open") << std::vector<Bar>{{0, 50, 60, 40, 45, 1}} << true << false
                                                            << QColor(255, 0, 0) << 5.0;
        // The last bar falls from 50 to 45, but 45 is above the previous close of 42, so it is up.
        // Its height still comes from open and close: 5 px.
        QTest::newRow("down on its open, up on the previous close")
            << std::vector<Bar>{{0, 40, 45, 30, 42, 1}, {60, 50, 60, 40, 45, 1}} << true << false << QColor(0, 255, 0) << 5.0;
        QTest::newRow("a company colour") << std::vector<Bar>{{0, 50, 60, 40, 55, 1}} << false << true
                                          << QColor(0, 0, 255) << 5.0;
    }
    void candlesTakeTheirDirectionAndColour()
    {
        QFETCH(std::vector<Bar>, bars);
        QFETCH(bool, byPreviousClose);
        QFETCH(bool, company);
        QFETCH(QColor, body);
        QFETCH(double, bodyHeight);
        // Company colours are keyed by bar index, so the blue goes to the last bar, the one
        // lastBody finds.
        const int last = int(bars.size()) - 1;
        const QHash<int, QColor> colors = company ? QHash<int, QColor>{{last, QColor(0, 0, 255)}} : QHash<int, QColor>{};
        const auto calls = drawCandles(bars, appearance(2, byPreviousClose), colors);
        const RecordedPaint fill = lastBody(calls);
        QCOMPARE(fill.brush.color(), body);
        QCOMPARE(fill.rect.height(), bodyHeight);
        QCOMPARE(fill.rect.width(), 0.6 * kSpacing);
        if (company) { // wicks and border take it too, whatever matchWicks says
            for (const auto &line : recordedOfKind(calls, RecordedPaint::Line))
                QCOMPARE(line.pen.color(), body);
            // The border is the last call recorded for a candle, drawn over body and wicks.
            QCOMPARE(calls.last().pen.color(), body);
        }
    }

    void wicksStopAtTheBodyFromVersionTwo_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("inverted");
        QTest::addColumn<QList<QLineF>>("wicks");
        // open 50, close 55, high 60, low 40 at x 10
        QTest::newRow("version 1: one line through the body") << 1 << false << QList<QLineF>{QLineF(10, 140, 10, 160)};
        QTest::newRow("version 2: two pieces") << 2 << false
                                              << QList<QLineF>{QLineF(10, 140, 10, 145), QLineF(10, 150, 10, 160)};
        // On this scale y equals the price: the upper wick runs from 60 to 55 and the lower from
        // 50 to 40. The pieces still start at the high, whichever way the scale points.
        QTest::newRow("an inverted scale") << 2 << true << QList<QLineF>{QLineF(10, 60, 10, 55), QLineF(10, 50, 10, 40)};
    }
    void wicksStopAtTheBodyFromVersionTwo()
    {
        QFETCH(int, version);
        QFETCH(bool, inverted);
        QFETCH(QList<QLineF>, wicks);
        const auto calls = drawCandles({{0, 50, 60, 40, 55, 1}}, appearance(version), {}, inverted ? invertedY : priceY);
        QList<QLineF> lines;
        for (const auto &c : recordedOfKind(calls, RecordedPaint::Line))
            lines.append(c.line);
        // Compares order and direction as well: the piece at the high comes first, and a line with
        // its end points swapped would not match.
        QCOMPARE(lines, wicks);
        // The bar closes up at 55 from 50, so its wicks take the bull wick colour and not the
        // brighter body colour.
        QCOMPARE(recordedOfKind(calls, RecordedPaint::Line).first().pen.color(), QColor(0, 0x88, 0));
    }

    // A spacing of zero or NaN draws nothing at all, and a bar with a NaN open leaves neither body
    // nor wick behind.
    void noSpacingNoCandlesAndBadBarsAreSkipped()
    {
        QVERIFY(drawCandles({{0, 50, 60, 40, 55, 1}}, appearance(), {}, priceY, 0).isEmpty());
        QVERIFY(drawCandles({{0, 50, 60, 40, 55, 1}}, appearance(), {}, priceY, qQNaN()).isEmpty());
        QVERIFY(drawCandles({{0, qQNaN(), 60, 40, 55, 1}}, appearance()).isEmpty());
    }

    void plotLinesBreakAtGaps_data()
    {
        QTest::addColumn<bool>("dashed");
        QTest::addColumn<int>("pieces");
        QTest::newRow("solid: two stretches") << false << 2;
        // 40 px then 20 px: 5 dashes (0, 9, 18, 27, 36) and a fresh start gives 3 (0, 9, 18)
        QTest::newRow("dashed: the pattern restarts") << true << 8;
    }
    void plotLinesBreakAtGaps()
    {
        QFETCH(bool, dashed);
        QFETCH(int, pieces);
        // Bars 0 to 2 lie at x 10, 30 and 50, and bars 4 and 5 at 90 and 110. The NaN at bar 3
        // parts them into stretches of 40 px and 20 px.
        const auto calls = drawPlot({10, 10, 10, qQNaN(), 20, 20}, plotLook(NativePlotType::line, dashed));
        const auto paths = recordedOfKind(calls, RecordedPaint::Path);
        // Both stretches go into a single path and are stroked in one call; the gap shows only as
        // a further move-to inside it.
        QCOMPARE(paths.size(), qsizetype(1));
        QCOMPARE(subpaths(paths.first().path), pieces);
        QCOMPARE(paths.first().pen.widthF(), 2.0);
        if (dashed) {
            const QPainterPath &path = paths.first().path;
            // The last dash starts 18 px into the second stretch, at x 108, and may not run past
            // the last value at x 110.
            QCOMPARE(path.elementAt(path.elementCount() - 1).x, 110.0); // cut at the stretch's end
        }
    }

    void histogramColumns_data()
    {
        QTest::addColumn<std::vector<double>>("values");
        QTest::addColumn<bool>("byChange");
        QTest::addColumn<int>("start");
        QTest::addColumn<QList<bool>>("negative");
        QTest::newRow("below zero") << std::vector<double>{5, -5} << false << 0 << QList<bool>{false, true};
        // The first value has none before it and keeps the normal colour; 3 after 5 is a fall, so
        // it is negative although it lies above zero.
        QTest::newRow("by change, the first is never negative") << std::vector<double>{5, 3} << true << 0
                                                                << QList<bool>{false, true};
        // Drawing starts at bar 1, yet 3 is compared with the 5 scrolled out of view. Looking only
        // at drawn values would leave the first column positive and change its colour while
        // scrolling.
        QTest::newRow("by change, scrolled: compared with the value before") << std::vector<double>{5, 3, 2} << true << 1
                                                                            << QList<bool>{true, true};
    }
    void histogramColumns()
    {
        QFETCH(std::vector<double>, values);
        QFETCH(bool, byChange);
        QFETCH(int, start);
        QFETCH(QList<bool>, negative);
        const auto rects = recordedOfKind(drawPlot(values, plotLook(NativePlotType::histogram, false, byChange), start), RecordedPaint::Rect);
        QCOMPARE(rects.size(), negative.size());
        for (qsizetype i = 0; i < rects.size(); ++i)
            QCOMPARE(rects[i].brush.color(), negative[i] ? QColor(0xff, 0x17, 0x44) : QColor(0x29, 0x62, 0xff));
    }

    void aHistogramAtZeroIsHalfAPixelHigh()
    {
        const auto rects = recordedOfKind(drawPlot({0}, plotLook(NativePlotType::histogram)), RecordedPaint::Rect);
        QCOMPARE(rects.size(), qsizetype(1));
        // Value and base both lie at y 200, so the least height of 0.5 px applies. The width is
        // 0.64 of the 20 px spacing, 12.8 px, centred on x 10.
        QCOMPARE(rects.first().rect, QRectF(10 - 6.4, 200, 12.8, 0.5));
        // QColor stores alpha as an integer, so 0.5 does not come back exactly and a small
        // tolerance is needed.
        QVERIFY(std::abs(nativePlotColor(u"#102030", 0.5).alphaF() - 0.5) < 0.001);
        QCOMPARE(nativePlotColor(u"#102030", 0.5).red(), 0x10);
    }

    void profileRowsFollowTheirVolume_data()
    {
        QTest::addColumn<NativeProfilePlacement>("placement");
        QTest::addColumn<NativeProfileDisplay>("display");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<QList<QRectF>>("rects");
        // span 0 … 500 px, half of it for the largest row; rows at y 99 … 100 and 98 … 99 (the empty one skipped)
        QTest::newRow("right") << NativeProfilePlacement::right << NativeProfileDisplay::upDown << qint64(3000)
                               << QList<QRectF>{QRectF(250, 99, 250, 1), QRectF(375, 97, 125, 1)};
        QTest::newRow("left") << NativeProfilePlacement::left << NativeProfileDisplay::upDown << qint64(3000)
                              << QList<QRectF>{QRectF(0, 99, 250, 1), QRectF(0, 97, 125, 1)};
        // Start and end both map to x 0, so the span becomes one 20 px slot around it, from -10 to
        // 10. Half of that gives the largest row 10 px and the other 5 px.
        QTest::newRow("equal times span one slot") << NativeProfilePlacement::left << NativeProfileDisplay::total << qint64(0)
                                                   << QList<QRectF>{QRectF(-10, 99, 10, 1), QRectF(-10, 97, 5, 1)};
    }
    void profileRowsFollowTheirVolume()
    {
        QFETCH(NativeProfilePlacement, placement);
        QFETCH(NativeProfileDisplay, display);
        QFETCH(qint64, end);
        QFETCH(QList<QRectF>, rects);
        // The rows total 8, 0 and 4. The largest takes 250 px of the 500 px span, the last half as
        // much, 125 px, and the empty one yields no rectangle.
        const auto profile = profileOf({{6, 2}, {0, 0}, {1, 3}}, 0, end);
        const auto geometry = nativeProfileGeometry(profileLook(placement, display), profile, timeX, priceY, kSpacing, 400);
        QList<QRectF> got;
        for (const auto &g : geometry)
            got.append(g.rect);
        QCOMPARE(got, rects);
        // 6 of the 8 units in the first row went up.
        QCOMPARE(geometry.first().upShare, 0.75);
        // The row index refers to the profile's own rows, so it stays 2 although only two
        // rectangles came back.
        QCOMPARE(geometry.last().rowIndex, 2);
    }

    void aBalancedProfileShowsNoDelta()
    {
        // Up and down volumes are equal in both rows, so each delta is 0 and no bar has a width;
        // the up/down display of the same rows does show.
        const auto profile = profileOf({{2, 2}, {3, 3}});
        QVERIFY(nativeProfileGeometry(profileLook(NativeProfilePlacement::right, NativeProfileDisplay::delta), profile, timeX,
                                      priceY, kSpacing, 400)
                    .isEmpty());
        QVERIFY(!nativeProfileGeometry(profileLook(), profile, timeX, priceY, kSpacing, 400).isEmpty());
        // The profile starts at 18000 seconds, which is x 3000, far beyond the plot width of 400.
        QVERIFY(nativeProfileGeometry(profileLook(), profileOf({{1, 1}}, 3000 * 6, 3000 * 7), timeX, priceY, kSpacing, 400)
                    .isEmpty()); // wholly right of the plot
    }

    void levelLabelsKeepApart_data()
    {
        QTest::addColumn<double>("rowHeight"); // price height of a row; y runs 1 px per price
        QTest::addColumn<qint64>("end");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("far apart") << 20.0 << qint64(3000) << QStringList{QStringLiteral("POC"), QStringLiteral("VAH"), QStringLiteral("VAL")};
        // Three rows of 5 px are 15 px high together, so the later labels fall too close to the
        // first and are left out.
        QTest::newRow("within 15 px: only the first") << 5.0 << qint64(3000) << QStringList{QStringLiteral("POC")};
        // 420 seconds at 10 px a minute make a line of 70 px.
        QTest::newRow("a line of 70 px has none") << 20.0 << qint64(420) << QStringList{};
    }
    void levelLabelsKeepApart()
    {
        QFETCH(double, rowHeight);
        QFETCH(qint64, end);
        QFETCH(QStringList, labels);
        chart::NativeVolumeProfile profile;
        for (int i = 0; i < 3; ++i)
            profile.rows.append({100 + rowHeight * i, 100 + rowHeight * (i + 1), 1.0 + i, 1});
        // The levels are set by hand: the point of control is row 1 although row 2 has more
        // volume. The test is about labels, not about how levels are found.
        profile.pointOfControl = 1;
        profile.valueAreaLow = 0;
        profile.valueAreaHigh = 2;
        profile.start = 0;
        profile.end = end;
        RecordingPaintDevice device(QSize(400, 400));
        {
            QPainter p(&device);
            paintNativeProfile(profileLook(), p, true, true, profile, timeX, kSpacing, 400, 400, priceY);
        }
        // The list also fixes the drawing order: the point of control comes first and so keeps its
        // label when space is short.
        QCOMPARE(device.texts(), labels);
        const auto lines = recordedOfKind(device.calls(), RecordedPaint::Line);
        QCOMPARE(lines.size(), qsizetype(3)); // the lines are drawn whatever their labels do
        QCOMPARE(lines.first().pen.color(), QColor(0xF2, 0xC4, 0x6D));
        if (!labels.isEmpty())
            QVERIFY(device.text(QStringLiteral("POC"))->font.weight() == QFont::Bold);
    }
};

// The class uses Q_OBJECT inside a .cpp, so its generated .moc has to be included here, after the
// full class definition.
DEZ_TEST_MAIN(NativePricePaintersTest)
#include "native_price_painters_test.moc"
