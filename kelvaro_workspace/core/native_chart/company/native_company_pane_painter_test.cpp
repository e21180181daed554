/*
 * Checks the pane painter without comparing pixels: each test builds a small pane and a frame,
 * paints them on a recording device and examines the calls that come back by kind, colour and
 * position. The helpers fix one layout, 400 by 200 with a 64 px axis, so expected positions can be
 * worked out by hand from the scale formula. Tests that need another layout or fewer labels change
 * the frame before painting.
 */
#include "kelvaro_workspace/core/native_chart/company/native_company_pane_painter.h"

#include "testing/recording_painter.h"
#include "testing/test_main.h"

#include <QGuiApplication>
#include <QPainter>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace dez;
using dez::testing::RecordedPaint;
using dez::testing::recordedOfKind;
using dez::testing::recordedTexts;
using dez::testing::RecordingPaintDevice;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const QSizeF kSize(400, 200); // values from y = 20 to y = 188: h = 168
const QColor kInk(230, 230, 230);

NativeCompanyPlot plot(const QString &id, QList<double> values, NativeCompanyPlotStyle style = NativeCompanyPlotStyle::line,
                       QColor colour = QColor(0x36, 0xdc, 0xc0))
{
    NativeCompanyPlot p;
    p.id = id;
    p.style = style;
    p.color = colour;
    p.values = std::move(values);
    return p;
}

NativeCompanyPane pane(QList<NativeCompanyPlot> plots)
{
    NativeCompanyPane p;
    p.id = QStringLiteral("osc");
    p.name = QStringLiteral("Oscillator");
    p.plots = std::move(plots);
    return p;
}

// A frame made by hand, without a chart geometry: 336 px of plot and 64 px of axis fill the width
// of 400, with the axis on the right. Every bar is in view and x is the middle of a bar, so with 4
// bars the spacing is 84 and bar 0 stands at 42. Scale values stay on by default, so line plots
// get badges.
NativeCompanyPaneFrame frame(int bars, bool titles = false)
{
    NativeCompanyPaneFrame f;
    f.background = QColor(15, 15, 15);
    f.ink = kInk;
    f.start = 0;
    f.end = bars;
    f.axisWidth = 64;
    f.axisX = 336;
    f.plotWidth = 336;
    f.spacing = 336.0 / bars;
    f.textSize = 12;
    f.showTitles = titles;
    // Keeps its own copy of the spacing: changing f.spacing later does not move the bars.
    f.xIndex = [spacing = f.spacing](double i) { return (i + 0.5) * spacing; };
    return f;
}

QList<RecordedPaint> paint(const NativeCompanyPane &p, const NativeCompanyPaneFrame &f, QSizeF size = kSize)
{
    // The device has whole-pixel sizes, while the painter gets the size as passed.
    RecordingPaintDevice device(size.toSize());
    {
        // The inner block ends the painter before the calls are read.
        QPainter canvas(&device);
        paintNativeCompanyPane(canvas, size, p, f);
    }
    return device.calls();
}

// Stroked paths (lines of plots), filled paths (areas, fills) by the colour they carry.
QList<RecordedPaint> strokes(const QList<RecordedPaint> &calls)
{
    QList<RecordedPaint> out;
    for (const RecordedPaint &c : recordedOfKind(calls, RecordedPaint::Path)) {
        // A plot's line is a path with a pen and no brush. Band lines, the zero line and the top
        // hairline are recorded as lines, so they do not show up here.
        if (c.pen.style() != Qt::NoPen && c.brush.style() == Qt::NoBrush)
            out.append(c);
    }
    return out;
}

QList<RecordedPaint> filledPaths(const QList<RecordedPaint> &calls)
{
    QList<RecordedPaint> out;
    for (const RecordedPaint &c : recordedOfKind(calls, RecordedPaint::Path)) {
        // Looks at the brush alone, so badge boxes can be among the results; tests that count
        // fills switch the badges off.
        if (c.brush.style() != Qt::NoBrush)
            out.append(c);
    }
    return out;
}

// Each separate shape in a path begins with a move, so counting moves counts the runs of an area
// or the pieces of a fill.
int subpaths(const QPainterPath &path)
{
    int n = 0;
    for (int i = 0; i < path.elementCount(); ++i)
        n += path.elementAt(i).isMoveTo() ? 1 : 0;
    return n;
}

QList<double> rising(int count, double from = 0)
{
    QList<double> values;
    for (int i = 0; i < count; ++i)
        values.append(from + i);
    return values;
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name ending in _data adds.
class NativeCompanyPanePainterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void withoutValuesInViewOnlyTheFrameAndTitleShow()
    {
        // The only finite value is at bar 2, outside a view of two bars. The plot has to be a
        // line: an area or histogram would bring zero into the scale and the band would then be
        // drawn.
        NativeCompanyPane p = pane({plot("a", {kNaN, kNaN, 4})});
        NativeCompanyPaneFrame f = frame(2, true);
        NativeCompanyBand band;
        band.color = Qt::red;
        band.value = 1;
        p.bands = {band};
        const QList<RecordedPaint> calls = paint(p, f);
        QCOMPARE(recordedTexts(calls), QStringList{QStringLiteral("Oscillator")});
        QCOMPARE(recordedOfKind(calls, RecordedPaint::Rect).size(), 1); // the background
        const QList<RecordedPaint> lines = recordedOfKind(calls, RecordedPaint::Line);
        QCOMPARE(lines.size(), 1);                           // the top hairline
        QCOMPARE(lines[0].line, QLineF(0, 0, 400, 0));
        QVERIFY(recordedOfKind(calls, RecordedPaint::Path).isEmpty());
    }

    void ticksFollowANiceStepOfAQuarterOfTheScale_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QStringList>("ticks");
        // Padding of 0.5 makes this -0.5 to 10.5; a quarter of that is 2.75, rounded up to a step
        // of 5.
        QTest::newRow("0 to 10") << QList<double>{0, 4, 10, 7} << QStringList{"0", "5", "10"};
        // A tenth of the row above, with a step of 0.5. Steps below 1 print one decimal.
        QTest::newRow("0 to 1") << QList<double>{0, 0.4, 1, 0.7} << QStringList{"0.0", "0.5", "1.0"};
    }
    void ticksFollowANiceStepOfAQuarterOfTheScale()
    {
        QFETCH(QList<double>, values);
        QFETCH(QStringList, ticks);
        // Histograms get no badges, so all recorded texts are ticks.
        const auto calls = paint(pane({plot("h", values, NativeCompanyPlotStyle::histogram)}), frame(4));
        QCOMPARE(recordedTexts(calls), ticks);
        // Ticks stand 6 px into the price axis.
        QCOMPARE(recordedOfKind(calls, RecordedPaint::Text).first().baseline.x(), 342.0);
    }

    // Far from zero a tick step can be too fine to move a tick: the paint used to spin there for
    // ever. Where the padding itself vanishes there is no scale to draw on.
    void aScaleFarFromZeroStillEnds_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<int>("lines");
        // Doubles near 1e18 are 128 apart, so the padding of 12.8 is lost, but the values
        // themselves still differ by 256 and leave a usable scale.
        QTest::newRow("1e18 and 256 more") << QList<double>{1e18, 1e18 + 256, 1e18} << 1;
        // Doubles near 1e17 are 16 apart, so 0.01 of padding changes nothing, top equals bottom
        // and the paint ends before any line.
        QTest::newRow("flat at 1e17") << QList<double>{1e17, 1e17, 1e17} << 0;
    }
    void aScaleFarFromZeroStillEnds()
    {
        QFETCH(QList<double>, values);
        QFETCH(int, lines);
        const auto calls = paint(pane({plot("a", values)}), frame(3));
        QCOMPARE(strokes(calls).size(), lines);
    }

    void aFlatLineSitsAtMidHeightWithItsLastValueOnTheAxis()
    {
        const auto calls = paint(pane({plot("a", {5, 5, 5, 5})}), frame(4));
        const QList<RecordedPaint> lines = strokes(calls);
        QCOMPARE(lines.size(), 1);
        // The scale is 4.99 to 5.01, so 5 lies halfway down: 20 + 168 / 2.
        QCOMPARE(lines[0].rect.top(), 104.0);
        QCOMPARE(lines[0].rect.bottom(), 104.0);
        QVERIFY(recordedTexts(calls).contains(QStringLiteral("5.00")));
    }

    void aBadgeTakesThePlaceOfTheTickBesideIt_data()
    {
        QTest::addColumn<double>("last");
        QTest::addColumn<bool>("badge");
        // Both the badge and the tick for 10 would stand at y 27.6, so the tick gives way. The
        // tick 5 is at 104, far from the badge, and stays.
        QTest::newRow("a value at the last bar") << 10.0 << true;
        // Bar 3 holds 6, yet no badge falls back to it, and so the tick 10 is free to show.
        QTest::newRow("no value at the last bar") << kNaN << false;
    }
    void aBadgeTakesThePlaceOfTheTickBesideIt()
    {
        QFETCH(double, last);
        QFETCH(bool, badge);
        const auto calls = paint(pane({plot("a", {10, 0, 3, 6, last})}), frame(5));
        const QStringList shown = recordedTexts(calls);
        QCOMPARE(shown.contains(QStringLiteral("10.00")), badge);
        QCOMPARE(shown.contains(QStringLiteral("10")), !badge);
        QVERIFY(shown.contains(QStringLiteral("5")));
    }

    void bandsShadeInPairsAndAllGetDashedLines()
    {
        NativeCompanyPane p = pane({plot("a", {-1, 1, 0})});
        // The first two bands form the pair; 0.5 is left without a partner and gets only its line.
        for (const double v : {0.8, -0.8, 0.5}) {
            NativeCompanyBand band;
            band.color = QColor(255, 0, 0, 200);
            band.value = v;
            p.bands.append(band);
        }
        const auto calls = paint(p, frame(3));
        QList<RecordedPaint> shades;
        for (const RecordedPaint &c : recordedOfKind(calls, RecordedPaint::Rect)) {
            // Red marks the band shades: the background and the plot's badge have other colours.
            if (c.brush.color().red() == 255)
                shades.append(c);
        }
        QCOMPARE(shades.size(), 1);
        QCOMPARE(shades[0].brush.color().alpha(), 70); // 0.35 of 200
        QCOMPARE(shades[0].rect.width(), 336.0);
        // A set of heights, so three entries mean lines at three different band values.
        QSet<double> dashed;
        for (const RecordedPaint &c : recordedOfKind(calls, RecordedPaint::Line)) {
            if (c.pen.color().red() == 255)
                dashed.insert(c.line.y1());
        }
        QCOMPARE(dashed.size(), 3);
    }

    void theZeroLineShowsOnlyWhenTheScaleCrossesZero_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<bool>("zero");
        // Padding of 0.1 brings the foot of the scale to 0.9, still above zero.
        QTest::newRow("above zero") << QList<double>{1, 2, 3} << false;
        QTest::newRow("across zero") << QList<double>{-1, 2, 3} << true;
        // Padding of 0.15 puts the foot at -0.15, so zero lies inside the scale although no value
        // is below it.
        QTest::newRow("ending at zero, padded below") << QList<double>{0, 2, 3} << true;
    }
    void theZeroLineShowsOnlyWhenTheScaleCrossesZero()
    {
        QFETCH(QList<double>, values);
        QFETCH(bool, zero);
        bool found = false;
        // The zero line is known by its width of 0.6 and by spanning the plot's 336 px; the top
        // hairline spans all 400.
        for (const RecordedPaint &c : recordedOfKind(paint(pane({plot("a", values)}), frame(3)), RecordedPaint::Line))
            found = found || (qFuzzyCompare(c.pen.widthF(), 0.6) && c.line.dx() == 336);
        QCOMPARE(found, zero);
    }

    void aMissingValueSplitsLinesAndAreas()
    {
        const auto lineCalls = paint(pane({plot("a", {1, 2, kNaN, 3, 4})}), frame(5));
        // Bars 0 to 1 and 3 to 4 are stroked apart; nothing bridges bar 2.
        QCOMPARE(strokes(lineCalls).size(), 2);
        const auto areaCalls = paint(pane({plot("a", {1, 2, kNaN, 3, 4}, NativeCompanyPlotStyle::area)}), frame(5));
        const QList<RecordedPaint> areas = filledPaths(areaCalls);
        // The area, in contrast, stays one path, with one subpath for each run.
        QCOMPARE(areas.size(), 1);
        QCOMPARE(subpaths(areas[0].path), 2);
        // Each shape closes down on the zero line.
        const double y0 = 20 + (4 + 0.2) / (4.4) * 168;
        QCOMPARE(areas[0].rect.bottom(), y0);
    }

    void eachLineSegmentTakesTheColourOfItsRightBar()
    {
        NativeCompanyPlot p = plot("a", rising(10));
        p.colors = {QColor(0, 0, 255), QColor(255, 0, 0)};
        p.colorIndexes = QList<qint16>(10, 0);
        // The palette changes at bar 7, so the segment from bar 6 to bar 7 is already red and the
        // two strokes meet at bar 6, whose middle is 6.5 spacings from the left.
        for (int i = 7; i < 10; ++i)
            p.colorIndexes[i] = 1;
        const QList<RecordedPaint> lines = strokes(paint(pane({p}), frame(10)));
        QCOMPARE(lines.size(), 2);
        const double spacing = 33.6;
        QCOMPARE(lines[0].pen.color(), QColor(0, 0, 255));
        QCOMPARE(lines[0].rect.right(), 6.5 * spacing);
        QCOMPARE(lines[1].pen.color(), QColor(255, 0, 0));
        QCOMPARE(lines[1].rect.left(), 6.5 * spacing);
    }

    void fillsFollowThePaletteIndexOfTheirFromPlot_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("even index") << 2 << QColor(0, 255, 0, 140); // 0.55 of the palette colour
        QTest::newRow("odd index") << 3 << QColor(0, 0, 255, 56);   // 0.22
        QTest::newRow("no index") << -1 << QColor(9, 9, 9, 99);     // the fill's own colour
    }
    void fillsFollowThePaletteIndexOfTheirFromPlot()
    {
        QFETCH(int, index);
        QFETCH(QColor, colour);
        NativeCompanyPlot a = plot("a", {1, 2, 3});
        // The tested indexes 2 and 3 have colours of their own, and both are opaque, so the
        // expected alphas are 0.55 and 0.22 of 255: 140 and 56.
        a.colors = {Qt::black, Qt::black, QColor(0, 255, 0), QColor(0, 0, 255)};
        a.colorIndexes = QList<qint16>(3, qint16(index));
        // The second plot is drawn as circles, which are recorded as ellipses and so add nothing
        // to the filled paths.
        NativeCompanyPane p = pane({a, plot("b", {0, 0, 0}, NativeCompanyPlotStyle::circles)});
        p.fills = {NativeCompanyFill{QColor(9, 9, 9, 99), 0, 1}};
        NativeCompanyPaneFrame f = frame(3);
        f.showScaleValues = false; // no badge boxes among the fills
        const QList<RecordedPaint> filled = filledPaths(paint(p, f));
        QCOMPARE(filled.size(), 1);
        QCOMPARE(filled[0].brush.color().rgba(), colour.rgba());
        QCOMPARE(subpaths(filled[0].path), 2); // two segments of one colour in one path
    }

    void theToSideOfAFillIsDrawnFaded()
    {
        // The from plot has no values, so neither its line nor any fill is drawn, and the one
        // stroke left is the to plot. It fades even though its fill is empty.
        NativeCompanyPane p = pane({plot("a", {kNaN, kNaN, kNaN}), plot("b", {1, 2, 3}, NativeCompanyPlotStyle::line,
                                                                          QColor(200, 100, 0))});
        p.fills = {NativeCompanyFill{Qt::gray, 0, 1}};
        NativeCompanyPaneFrame f = frame(3);
        f.showScaleValues = false;
        const auto calls = paint(p, f);
        QVERIFY(filledPaths(calls).isEmpty());
        const QList<RecordedPaint> lines = strokes(calls);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].pen.color().alpha(), 89); // 0.35 of opaque
    }

    void circlesGrowWithTheBarSpacingUpToTheirWidth_data()
    {
        QTest::addColumn<int>("bars");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("radius");
        // The spacing allows 0.45 + 1.5 = 1.95, which the lower limit raises to 2.
        QTest::newRow("1 px a bar") << 336 << 6.0 << 2.0;
        // Here the spacing allows 9.06, so the width of 6 is the limit.
        QTest::newRow("16.8 px a bar, width 6") << 20 << 6.0 << 6.0;
        // The width of 1 would be the limit, but the radius does not go below 2.
        QTest::newRow("16.8 px a bar, width 1") << 20 << 1.0 << 2.0;
    }
    void circlesGrowWithTheBarSpacingUpToTheirWidth()
    {
        QFETCH(int, bars);
        QFETCH(double, width);
        QFETCH(double, radius);
        NativeCompanyPlot c = plot("c", QList<double>(bars, 1), NativeCompanyPlotStyle::circles);
        c.width = width;
        const QList<RecordedPaint> dots = recordedOfKind(paint(pane({c}), frame(bars)), RecordedPaint::Ellipse);
        QCOMPARE(dots.size(), bars);
        QCOMPARE(dots[0].rect.width(), 2 * radius);
    }

    void withTheScaleOnTheLeftTheTicksStandInTheLeftAxis()
    {
        NativeCompanyPaneFrame f = frame(4);
        // With the axis on the left, axisX cancels the shift by plotLeft: labels start at 64 - 64
        // + 6 = 6 on the device.
        f.axisX = -64;
        f.plotLeft = 64;
        const auto calls = paint(pane({plot("h", {0, 4, 10, 7}, NativeCompanyPlotStyle::histogram)}), f);
        QCOMPARE(recordedOfKind(calls, RecordedPaint::Text).first().baseline.x(), 6.0);
        // The first column is centred at half a bar right of the plot's left edge.
        const QList<RecordedPaint> rects = recordedOfKind(calls, RecordedPaint::Rect);
        // Rectangle 0 is the background and 1 the column of bar 0. Its value is 0, but the extra
        // half pixel still gives it a height. Its centre is 64 + 42 = 106.
        QCOMPARE(rects[1].rect.center().x(), 64 + 0.5 * 84);
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included here.
DEZ_TEST_MAIN(NativeCompanyPanePainterTest)
#include "native_company_pane_painter_test.moc"
