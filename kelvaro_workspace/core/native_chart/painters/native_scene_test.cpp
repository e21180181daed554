/*
 * Checks what the price-pane painter shows, mostly by recording its paint calls and comparing
 * their texts, shapes, pens and brushes with expected values. Bars follow a fixed pattern, and a
 * fixture supplies the camera, clock and pointer that the scene reads through pointers, so a test
 * can move the clock or the pointer after building the scene, while the fixture must outlive it.
 * The other inputs are edited before construction, because the scene keeps its own copy. Grids,
 * legend, badges and the clock key are read straight from the scene, the primitive tests call the
 * free paint function without one, and the last two tests paint into an image, where getting
 * through or the error thrown is what counts.
 */
#include "kelvaro_workspace/core/native_chart/painters/native_scene.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/company/native_company_chart_data.h"
#include "kelvaro_workspace/core/native_chart/model/chart_time.h"
#include "kelvaro_workspace/core/native_chart/view/native_chart_appearance_painter.h"
#include "testing/failure_sentence.h"
#include "testing/recording_painter.h"
#include "testing/test_main.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>
#include <QtTest>

using namespace dez;
using dez::testing::RecordedPaint;
using dez::testing::RecordingPaintDevice;

namespace {

// A whole multiple of 300 (5666667 times), so bars at the default step open on five-minute
// boundaries and match the M5 timeframe the fixture sets.
constexpr double kStart = 1700000100;

// Bars oldest first, `step` seconds apart, with values that depend on the index alone: two calls
// with the same arguments give equal bars in separate lists, which the repaint test relies on.
QList<Bar> sceneBars(int count, double step = 300, double start = kStart)
{
    QList<Bar> bars;
    for (int i = 0; i < count; ++i) {
        // Opens cycle through 2300 to 2306, so with seven bars or more the lows reach 2298 and the
        // highs 2309, and levels such as 2302 lie within the traded range. Bar 39 has 39 % 7 = 4:
        // it opens at 2304 and, being odd, closes at 2305.5.
        const double open = 2300 + (i % 7);
        bars.append(Bar{start + step * i, open, open + 3, open - 2, open + ((i % 2) ? 1.5 : -1.0), 10});
    }
    return bars;
}

// Settings in UTC, so that axis texts do not depend on the machine's time zone. The edit runs
// after the zone is set and may replace it.
NativeChartAppearance look(const std::function<void(NativeChartAppearance::Settings &)> &edit = {})
{
    NativeChartAppearance::Settings s;
    s.timezone = QStringLiteral("Etc/UTC");
    // Calling an empty std::function throws, and the default argument is an empty one.
    if (edit)
        edit(s);
    return NativeChartAppearance(s);
}

// A chart showing every one of its bars: the window [0, bar count) fills the plot.
struct SceneFixture {
    NativeView camera;
    // One hour after the first bar opens. Tests that count down to the second set their own time
    // instead.
    QDateTime clock = QDateTime::fromSecsSinceEpoch(qint64(kStart) + 3600, Qt::UTC);
    std::optional<QPointF> hover;

    // The second argument never falls below 10, so the legend tests with one or two bars pass 10
    // there and the larger fixtures pass their bar count.
    explicit SceneFixture(int barCount) { camera.update(barCount, std::max(barCount, 10), 0, false); }

    NativeSceneInputs inputs(QList<Bar> bars, NativeChartAppearance appearance = look(), QSizeF size = {900, 500})
    {
        NativeSceneInputs in;
        in.bars = std::move(bars);
        // The scene receives the addresses of the fixture's camera, clock and hover point, not
        // copies. A later change to any of them is seen at the scene's next read, and a fixture
        // that is gone leaves these pointers dangling.
        in.camera = &camera;
        in.size = size;
        in.appearance = std::move(appearance);
        in.clock = &clock;
        in.hover = &hover;
        in.timeframe = QStringLiteral("M5");
        in.instrument = QStringLiteral("XAU_USD");
        return in;
    }
};

// Paints all layers of the scene once on a recording device and returns the calls in the order
// they were made.
QList<RecordedPaint> record(const NativeScene &scene, QSize size = QSize(900, 500))
{
    RecordingPaintDevice device(size);
    {
        // The painter lives in its own block so that painting has ended before the calls are read.
        QPainter p(&device);
        scene.paint(p, QSizeF(size));
    }
    return device.calls();
}

// Keeps paint order and duplicates: a text painted twice appears twice.
QStringList textsOf(const QList<RecordedPaint> &calls)
{
    QStringList out;
    for (const RecordedPaint &call : calls) {
        if (call.kind == RecordedPaint::Text)
            out.append(call.text);
    }
    return out;
}

// For labels whose tail a test does not fix, such as what follows the price in a practice line.
bool anyTextStarting(const QList<RecordedPaint> &calls, const QString &prefix)
{
    for (const QString &text : textsOf(calls)) {
        if (text.startsWith(prefix))
            return true;
    }
    return false;
}

// A drawing of kind "text" with one anchor. Its wording is distinctive, so finding it among the
// recorded texts means the drawing was painted and not some axis label.
NativeDrawing textDrawing(const QString &id, NativeAnchor at, bool showLabels = true, bool locked = false)
{
    NativeDrawing::Fields f;
    f.text = QStringLiteral("Hello zone");
    f.showLabels = showLabels;
    f.locked = locked;
    return NativeDrawing(id, QStringLiteral("text"), {at}, f);
}

} // namespace

// Each slot is a test. Qt Test first runs the slot of the same name ending in _data, where there
// is one, and then the test once for every row it added, so the column names and types must match
// the QFETCH lines.
class NativeSceneTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void thePriceGridTakesAtMostSevenLinesFromTopToBottom_data()
    {
        QTest::addColumn<double>("height");
        QTest::addColumn<int>("labelCount");
        QTest::addColumn<int>("lines");
        QTest::newRow("thirteen labels fit") << 1000.0 << 13 << 7;
        QTest::newRow("one label fits") << 60.0 << 1 << 1;
    }
    void thePriceGridTakesAtMostSevenLinesFromTopToBottom()
    {
        QFETCH(double, height);
        QFETCH(int, labelCount);
        QFETCH(int, lines);
        SceneFixture f(40);
        const NativeScene scene(f.inputs(sceneBars(40), look(), QSizeF(900, height)));
        // Makes sure the row meets the case it names: with 13 labels available the cap of seven
        // takes effect, and with one label the single-line case does.
        QCOMPARE(scene.geometry().metrics().priceLabelCount, labelCount);
        const QList<NativeSceneGridLine> grid = scene.priceGrid();
        QCOMPARE(grid.size(), qsizetype(lines));
        const double h = scene.geometry().plotHeight();
        if (lines == 1) {
            // With one line there is no top and bottom to spread between, so it stands in the
            // middle.
            QCOMPARE(grid.first().at, h / 2);
        } else {
            // QCOMPARE compares doubles with a relative tolerance, which shrinks to nothing at
            // zero: the first line has to be at exactly 0.
            QCOMPARE(grid.first().at, 0.0);
            QCOMPARE(grid.last().at, h);
        }
        // A label is the price at its own line, read back from y through the geometry. The 3 is
        // the default precision of the inputs.
        QCOMPARE(grid.first().text, scene.geometry().formatPrice(3, scene.geometry().price(grid.first().at)));
    }

    // Grid lines and axis texts are separate: switching the horizontal lines off must not take the
    // price scale with them.
    void aVerticalGridDrawsNoHorizontalLinesButEveryPriceLabel()
    {
        SceneFixture f(40);
        // Pure red and pure green tell the two directions apart by pen colour alone, and solid
        // styles let the count look only at recorded line calls.
        const NativeScene scene(f.inputs(sceneBars(40), look([](NativeChartAppearance::Settings &s) {
            s.grid = QStringLiteral("vertical");
            s.horizontalGridColor = QStringLiteral("#ff0000");
            s.verticalGridColor = QStringLiteral("#00ff00");
            s.horizontalGridStyle = QStringLiteral("solid");
            s.verticalGridStyle = QStringLiteral("solid");
        })));
        const QList<RecordedPaint> calls = record(scene);
        int red = 0, green = 0;
        for (const RecordedPaint &call : calls) {
            if (call.kind != RecordedPaint::Line)
                continue;
            // rgb() drops the alpha, so a grid line painted with some transparency is still
            // counted.
            red += call.pen.color().rgb() == QColor(Qt::red).rgb();
            green += call.pen.color().rgb() == QColor(Qt::green).rgb();
        }
        QCOMPARE(red, 0);
        // One vertical line for each time label, the ones at the edges included.
        QCOMPARE(green, scene.geometry().metrics().timeLabelCount);
        for (const NativeSceneGridLine &line : scene.priceGrid())
            QVERIFY2(textsOf(calls).contains(line.text), qPrintable(line.text));
    }

    void theTimeAxisShowsDatesFromOneDayOn_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("span");
        QTest::addColumn<QString>("pattern");
        // The two rows either side of the switch differ by one minute: 86340 seconds still gives
        // hours and minutes, 86400 gives dates.
        QTest::newRow("23 h 59 min") << kStart << 86340.0 << QStringLiteral("\\d\\d:\\d\\d");
        QTest::newRow("24 h") << kStart << 86400.0 << QStringLiteral("\\d\\d-\\d\\d");
        // 30 December 2023 to 2 January 2024: the legacy dates carry the year.
        QTest::newRow("over new year") << 1703894400.0 << 3 * 86400.0 << QStringLiteral("\\d\\d-\\d\\d-\\d\\d");
    }
    void theTimeAxisShowsDatesFromOneDayOn()
    {
        QFETCH(double, start);
        QFETCH(double, span);
        QFETCH(QString, pattern);
        SceneFixture f(10);
        // Ten bars have nine gaps, so a step of span / 9 puts the last opening exactly `span`
        // seconds after the first. For 86400 the step is 9600.
        const NativeScene scene(f.inputs(sceneBars(10, span / 9, start), NativeChartAppearance::legacy()));
        const QList<NativeSceneGridLine> grid = scene.timeGrid();
        QCOMPARE(grid.size(), qsizetype(scene.geometry().metrics().timeLabelCount));
        QCOMPARE(grid.first().at, 0.0);
        QCOMPARE(grid.last().at, scene.geometry().plotWidth());
        // The pattern has to match the whole label; otherwise the short date pattern would also
        // accept a date with the year.
        const QRegularExpression whole(QRegularExpression::anchoredPattern(pattern));
        for (const NativeSceneGridLine &line : grid)
            QVERIFY2(whole.match(line.text).hasMatch(), qPrintable(line.text));
    }

    // The x in each point is only a placeholder, since the bar spacing is known only once the
    // scene exists. The test multiplies `slots` by it: 2.99 spacings fall in the third slot, bar
    // 2, while -3 and 14 are held to the first and last bars, 0 and 9. Without a pointer the
    // newest bar is shown.
    void theLegendFollowsTheBarUnderThePointer_data()
    {
        QTest::addColumn<std::optional<QPointF>>("hover");
        QTest::addColumn<double>("slots"); // the pointer's x in bar spacings
        QTest::addColumn<int>("bar");
        QTest::newRow("no crosshair") << std::optional<QPointF>() << 0.0 << 9;
        QTest::newRow("first slot") << std::optional<QPointF>(QPointF(0, 10)) << 0.5 << 0;
        QTest::newRow("end of third slot") << std::optional<QPointF>(QPointF(0, 10)) << 2.99 << 2;
        QTest::newRow("left of the oldest") << std::optional<QPointF>(QPointF(0, 10)) << -3.0 << 0;
        QTest::newRow("right of the newest") << std::optional<QPointF>(QPointF(0, 10)) << 14.0 << 9;
    }
    void theLegendFollowsTheBarUnderThePointer()
    {
        QFETCH(std::optional<QPointF>, hover);
        QFETCH(double, slots);
        QFETCH(int, bar);
        SceneFixture f(10);
        const NativeScene scene(f.inputs(sceneBars(10)));
        // Set after the scene was built: the legend has to read the pointer when asked, not when
        // constructed.
        if (hover)
            f.hover = QPointF(slots * scene.geometry().barSpacing(), hover->y());
        QCOMPARE(scene.legend()->barIndex, bar);
    }

    // The change is measured from the previous close, or from the bar's own open when there is no
    // previous bar. In the last row that is 8 - 10 = -2, and -2 / 10 gives -20.00%. A previous
    // close of 0 allows no percentage, so only the difference of +2.000 remains.
    void theLegendShowsValuesAndChange_data()
    {
        QTest::addColumn<QList<Bar>>("bars");
        QTest::addColumn<QString>("legend");
        const QList<Bar> flat{Bar{kStart, 10, 11, 9, 10, 1234}};
        QTest::newRow("first bar against its own open")
            << flat << QStringLiteral("XAU_USD \u00b7 O 10.000  H 11.000  L 9.000  C 10.000 \u00b7 +0.000 (0.00%) \u00b7 Vol 1234");
        const QList<Bar> fromZero{Bar{kStart, 0, 1, 0, 0, 1}, Bar{kStart + 300, 0, 3, 0, 2, 5}};
        QTest::newRow("previous close of 0")
            << fromZero << QStringLiteral("XAU_USD \u00b7 O 0.000  H 3.000  L 0.000  C 2.000 \u00b7 +2.000 \u00b7 Vol 5");
        const QList<Bar> falling{Bar{kStart, 10, 11, 9, 10, 1}, Bar{kStart + 300, 10, 10, 7, 8, 2}};
        QTest::newRow("a fall")
            << falling << QStringLiteral("XAU_USD \u00b7 O 10.000  H 10.000  L 7.000  C 8.000 \u00b7 -2.000 (-20.00%) \u00b7 Vol 2");
    }
    void theLegendShowsValuesAndChange()
    {
        QFETCH(QList<Bar>, bars);
        QFETCH(QString, legend);
        SceneFixture f(int(bars.size()));
        const NativeScene scene(f.inputs(bars, look([](NativeChartAppearance::Settings &s) {
            s.showVolume = true;
            s.showInstrumentLogo = true;
        })));
        QCOMPARE(scene.legend()->text, legend);
        QVERIFY(scene.legend()->logo);
        // The logo carries the instrument's first letter.
        const QList<RecordedPaint> calls = record(scene);
        QVERIFY(textsOf(calls).contains(QStringLiteral("X")));
        // This loop checks nothing if the legend is never painted; the last check of the test
        // rules that out.
        for (const RecordedPaint &call : calls) {
            if (call.kind == RecordedPaint::Text && call.text == legend) {
                QCOMPARE(call.font.family(), QStringLiteral("Roboto"));
                QCOMPARE(call.font.pixelSize(), 12);
            }
        }
        QVERIFY(textsOf(calls).contains(legend));
    }

    // A level is dropped when its y lies outside the plot, but the edge itself counts as inside.
    void practiceLinesOffThePlotAreLeftOut()
    {
        SceneFixture f(40);
        NativeSceneInputs in = f.inputs(sceneBars(40));
        // A scene without the position, built only to read the price at the bottom edge, which
        // depends on the bars and the camera.
        const NativeScene probe(in);
        NativeReplayPosition position;
        position.quantity = 1;
        position.entry = 2303;
        position.stop = 1e6;                       // far above the plot
        position.target = probe.geometry().low(); // exactly on the bottom edge
        in.replayPosition = position;
        const NativeScene scene(in);
        // Confirms that adding the position did not move the scale; otherwise the target would no
        // longer lie on the edge.
        QCOMPARE(scene.geometry().y(*position.target), scene.geometry().plotHeight());
        const QList<RecordedPaint> calls = record(scene);
        QVERIFY(anyTextStarting(calls, QStringLiteral("Practice entry 2303.000")));
        QVERIFY(!anyTextStarting(calls, QStringLiteral("Practice SL")));
        QVERIFY(anyTextStarting(calls, QStringLiteral("Practice TP")));
    }

    // Plan levels keep two decimals although the pane's precision is 3. The ratio is reward over
    // risk: (2307 - 2302) / (2302 - 2299.5) = 5 / 2.5 = 2.00.
    void aPositionPlanShowsItsLevelsWithTwoDecimals()
    {
        SceneFixture f(40);
        NativeSceneInputs in = f.inputs(sceneBars(40));
        in.positionPlan = NativePositionPlan(NativePlanSide::Long, 2302, 2299.5, 2307);
        const QList<RecordedPaint> calls = record(NativeScene(in));
        const QStringList texts = textsOf(calls);
        QVERIFY(texts.contains(QStringLiteral("SL 2299.50")));
        QVERIFY(texts.contains(QStringLiteral("TP 2307.00")));
        QVERIFY(texts.contains(QStringLiteral("Entry 2302.00 \u00b7 R:R 2.00")));
        // The scene painted above had its own copy of the inputs, so the switch needs a new scene
        // to take effect.
        in.showLabels = false;
        QVERIFY(!anyTextStarting(record(NativeScene(in)), QStringLiteral("SL ")));
    }

    void drawingTextsFollowTheirLabelSwitch()
    {
        SceneFixture f(40);
        NativeSceneInputs in = f.inputs(sceneBars(40));
        const NativeAnchor at{kStart + 300 * 20, 2302};
        in.drawings = {textDrawing(QStringLiteral("a"), at, false)};
        QVERIFY(!textsOf(record(NativeScene(in))).contains(QStringLiteral("Hello zone")));
        in.drawings = {textDrawing(QStringLiteral("a"), at, true)};
        QVERIFY(textsOf(record(NativeScene(in))).contains(QStringLiteral("Hello zone")));
    }

    // A lock takes away the text box and its resize handle but keeps the anchor handles. A hidden
    // drawing shows nothing, even while it is selected.
    void theSelectedDrawingShowsHandlesAndItsTextBoxUnlessLocked_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("handles");
        QTest::addColumn<bool>("textBox");
        QTest::newRow("selected") << true << false << true << true;
        QTest::newRow("locked") << true << true << true << false;
        QTest::newRow("hidden") << false << false << false << false;
    }
    void theSelectedDrawingShowsHandlesAndItsTextBoxUnlessLocked()
    {
        QFETCH(bool, visible);
        QFETCH(bool, locked);
        QFETCH(bool, handles);
        QFETCH(bool, textBox);
        SceneFixture f(40);
        NativeSceneInputs in = f.inputs(sceneBars(40));
        NativeDrawing drawing = textDrawing(QStringLiteral("a"), {kStart + 300 * 20, 2302}, true, locked);
        NativeDrawing::Changes change;
        change.visible = visible;
        in.drawings = {drawing.copyWith(change)};
        in.selectedDrawingId = QStringLiteral("a");
        const QList<RecordedPaint> calls = record(NativeScene(in));
        // The shapes are told apart by their look: a handle is a circle 12 wide, the text box an
        // unfilled rectangle with a faint pen, the resize handle a 10 by 10 square. Changing one
        // of these sizes in the painter means changing it here too.
        bool ellipse = false, box = false, resize = false;
        for (const RecordedPaint &call : calls) {
            ellipse = ellipse || (call.kind == RecordedPaint::Ellipse && qFuzzyCompare(call.rect.width(), 12.0));
            if (call.kind == RecordedPaint::Rect && call.brush.style() == Qt::NoBrush && call.pen.color().alphaF() < 0.5)
                box = true;
            if (call.kind == RecordedPaint::Rect && qFuzzyCompare(call.rect.width(), 10.0) && qFuzzyCompare(call.rect.height(), 10.0))
                resize = true;
        }
        QCOMPARE(ellipse, handles);
        QCOMPARE(box, textBox);
        QCOMPARE(resize, textBox);
        // The text depends on visibility alone: the locked drawing still shows it.
        QCOMPARE(textsOf(calls).contains(QStringLiteral("Hello zone")), visible);
    }

    // A stroke in the canvas's own colour would vanish, so it is replaced by a dark one on white
    // and a light one on black. A fill may match the canvas and stays as given, and a tone brings
    // its own colour.
    void anExplicitStrokeColourStandsOutFromTheCanvas_data()
    {
        QTest::addColumn<QString>("canvas");
        QTest::addColumn<bool>("stroke");
        QTest::addColumn<std::optional<QString>>("tone");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("light canvas") << QStringLiteral("#ffffff") << true << std::optional<QString>() << QColor(0x11, 0x18, 0x20);
        QTest::newRow("dark canvas") << QStringLiteral("#000000") << true << std::optional<QString>() << QColor(0xE8, 0xED, 0xF5);
        QTest::newRow("fill only") << QStringLiteral("#ffffff") << false << std::optional<QString>() << QColor(Qt::white);
        QTest::newRow("tone") << QStringLiteral("#ffffff") << true << std::optional<QString>(QStringLiteral("positive")) << QColor(0x08, 0x79, 0x63);
    }
    void anExplicitStrokeColourStandsOutFromTheCanvas()
    {
        QFETCH(QString, canvas);
        QFETCH(bool, stroke);
        QFETCH(std::optional<QString>, tone);
        QFETCH(QColor, expected);
        NativePrimitiveStyle style;
        if (tone)
            style.tone = tone;
        else
            style.color = canvas;
        style.stroke = stroke;
        style.fill = !stroke;
        const NativePrimitive primitive(QStringLiteral("polygon"), {{0, 0}, {40, 0}, {40, 40}}, style);
        const NativeDrawing drawing(QStringLiteral("d"), QStringLiteral("rectangle"), {{0, 0}, {1, 1}});
        RecordingPaintDevice device(QSize(100, 100));
        {
            QPainter p(&device);
            // The dark flag is false in every row, so the light stroke on the black canvas has to
            // follow from the canvas colour and not from the theme.
            paintNativeScenePrimitive(p, primitive, drawing, QColor(0x56, 0x79, 0xEF), nativeChartColor(canvas), false);
        }
        const RecordedPaint &call = device.calls().last();
        // An outline carries its colour in the pen, a fill in the brush.
        const QColor painted = stroke ? call.pen.color() : call.brush.color();
        QCOMPARE(painted.rgb(), expected.rgb());
    }

    // The pieces are cut into the path itself: 2 pixels drawn and 4 skipped, so they start at 0, 6
    // and so on along the line.
    void aDottedPrimitiveIsDrawnInTwoPixelPieces()
    {
        NativePrimitiveStyle style;
        style.lineStyle = QStringLiteral("dotted");
        const NativePrimitive primitive(QStringLiteral("line"), {{0, 5}, {20, 5}}, style);
        const NativeDrawing drawing(QStringLiteral("d"), QStringLiteral("trend_line"), {{0, 0}, {1, 1}});
        // The drawing asks for no dashes, so the dots can come only from the primitive's own line
        // style.
        QVERIFY(!drawing.dashed());
        RecordingPaintDevice device(QSize(100, 100));
        {
            QPainter p(&device);
            paintNativeScenePrimitive(p, primitive, drawing, Qt::blue, Qt::white, false);
        }
        const QPainterPath path = device.calls(RecordedPaint::Path).first().path;
        // Each piece adds a move and a line to the path, so the elements read as start, end,
        // start, end.
        QList<QPointF> points;
        for (int i = 0; i < path.elementCount(); ++i)
            points.append(path.elementAt(i));
        QCOMPARE(points.mid(0, 4), (QList<QPointF>{{0, 5}, {2, 5}, {6, 5}, {8, 5}}));
    }

    void onlyPrimitivesReachingThePlotArePainted_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<bool>("painted");
        QTest::newRow("line right of the plot") << QStringLiteral("line") << QList<QPointF>{{150, 10}, {300, 40}} << false;
        // Both ends lie outside, so testing the end points alone would wrongly drop this line.
        QTest::newRow("line across the plot") << QStringLiteral("line") << QList<QPointF>{{-50, 50}, {150, 50}} << true;
        // One pixel beyond the right edge at 100: the width of the pen has to be counted before a
        // line is left out.
        QTest::newRow("line just outside, its pen inside") << QStringLiteral("line") << QList<QPointF>{{101, 0}, {101, 90}} << true;
        QTest::newRow("text above the plot") << QStringLiteral("text") << QList<QPointF>{{10, -60}, {80, -40}} << false;
        QTest::newRow("text inside") << QStringLiteral("text") << QList<QPointF>{{10, 10}, {80, 30}} << true;
    }
    void onlyPrimitivesReachingThePlotArePainted()
    {
        QFETCH(QString, kind);
        QFETCH(QList<QPointF>, points);
        QFETCH(bool, painted);
        NativePrimitiveStyle style;
        style.text = QStringLiteral("Level");
        const NativeDrawing drawing(QStringLiteral("d"), QStringLiteral("trend_line"), {{0, 0}, {1, 1}});
        RecordingPaintDevice device(QSize(400, 400));
        {
            QPainter p(&device);
            paintNativeScenePrimitive(p, NativePrimitive(kind, points, style), drawing, Qt::blue, Qt::white, false,
                                      QRectF(0, 0, 100, 100));
        }
        // A primitive that is left out must make no paint call at all.
        QCOMPARE(!device.calls().isEmpty(), painted);
    }

    // With the value switched off and no symbol name given, the badge holds just the instrument.
    // It stands at the height of the last close, here 2305.5.
    void theSymbolBadgeHoldsWhatItsSwitchesAsk()
    {
        SceneFixture f(40);
        const NativeScene scene(f.inputs(sceneBars(40), look([](NativeChartAppearance::Settings &s) {
            s.showSymbolName = true;
            s.showSymbolValue = false;
        })));
        const QList<NativeChartAxisBadge> badges = scene.axisBadges();
        QCOMPARE(badges.first().key, QStringLiteral("symbol"));
        QCOMPARE(badges.first().lines, QStringList{QStringLiteral("XAU_USD")});
        QCOMPARE(badges.first().priority, 100);
        QCOMPARE(badges.first().y, scene.geometry().y(sceneBars(40).last().close));
    }

    // The base holds nothing a tick moves: the candle's countdown and the zone's label are the
    // clock layer's; the forecasts and the maker's countdowns the base shows make up its key.
    void theClockLayerHoldsWhatATickMoves()
    {
        SceneFixture f(40);
        const QList<Bar> bars = sceneBars(40);
        const double opened = bars.last().time;
        // One minute into a five-minute candle: 300 - 60 = 240 seconds remain, hence the countdown
        // 04:00 below.
        f.clock = QDateTime::fromSecsSinceEpoch(qint64(opened) + 60, Qt::UTC);
        NativeSceneInputs in = f.inputs(bars, look([](NativeChartAppearance::Settings &s) {
            s.countdown = true;
            s.showSymbolValue = true;
        }));
        in.realtimeAnalysis = true;
        const NativeScene plain(in);
        // Paints one layer of the same scene on a fresh device, so texts from one layer cannot be
        // mistaken for those of another.
        const auto texts = [&plain](NativeScene::Layer layer) {
            RecordingPaintDevice device(QSize(900, 500));
            {
                QPainter p(&device);
                plain.paint(p, QSizeF(900, 500), layer);
            }
            return textsOf(device.calls());
        };
        const QString countdown = QStringLiteral("04:00");
        const QString zone = nativeChartResolveTimeZone(QStringLiteral("Etc/UTC")).offsetLabel(f.clock);
        QVERIFY(texts(NativeScene::Layer::all).contains(countdown));
        QVERIFY(texts(NativeScene::Layer::all).contains(zone));
        QVERIFY(!texts(NativeScene::Layer::base).contains(countdown));
        QVERIFY(!texts(NativeScene::Layer::base).contains(zone));
        QVERIFY(texts(NativeScene::Layer::clock).contains(countdown));
        QVERIFY(texts(NativeScene::Layer::clock).contains(zone));
        const QStringList quiet = plain.clockKey();
        f.clock = f.clock.addSecs(1);
        // The candle's countdown has moved on by a second, yet the key stays the same: with no
        // forecast and no company data, the base shows nothing that reads the clock.
        QCOMPARE(plain.clockKey(), quiet);

        // A forecast whose target lies ahead is pending until the clock passes it.
        const double target = opened + 900;
        in.drawings = {NativeDrawing(QStringLiteral("f"), QStringLiteral("forecast"),
                                     {{bars.at(30).time, 2300}, {target, 2400}})};
        const NativeScene forecast(in);
        const QStringList pending = forecast.clockKey();
        f.clock = f.clock.addSecs(60);
        // The clock is now 121 seconds past the last opening and the target 900 past it, so the
        // outcome has not changed and the base can stay as it is.
        QCOMPARE(forecast.clockKey(), pending);
        f.clock = QDateTime::fromSecsSinceEpoch(qint64(target) + 1, Qt::UTC);
        QVERIFY(forecast.clockKey() != pending);

        // The maker's countdown moves every second.
        f.clock = QDateTime::fromSecsSinceEpoch(qint64(opened) + 60, Qt::UTC);
        // Without the forecast, the key holds the maker's countdown and nothing else.
        in.drawings.clear();
        const QJsonObject answer{
            {"overlays", QJsonArray{QJsonObject{{"key", "toolkit:close"}, {"type", "text"}, {"text", ""},
                                                {"points", QJsonArray{QJsonObject{{"time", opened}, {"price", 2302}}}},
                                                {"properties", QJsonObject{{"countdownAt", opened + 160}}}}}}};
        in.companyData = std::make_shared<const NativeCompanyChartData>(NativeCompanyChartData::read(answer, bars));
        const NativeScene maker(in);
        // The countdown ends 160 seconds after the opening and the clock stands at 60, which
        // leaves 100 seconds, or 00:01:40. Such countdowns are in the key only while real-time
        // analysis is on, as set above.
        QCOMPARE(maker.clockKey(), QStringList{QStringLiteral("00:01:40")});
        f.clock = f.clock.addSecs(1);
        QCOMPARE(maker.clockKey(), QStringList{QStringLiteral("00:01:39")});
    }

    // Studies and the instrument are not compared, so a change to them alone does not repaint.
    // Whoever changes an input that is not compared has to raise the scene revision as well.
    void onlyTheComparedInputsRepaint()
    {
        SceneFixture f(40);
        const NativeSceneInputs in = f.inputs(sceneBars(40));
        const NativeScene old(in);
        NativeSceneInputs studies = in;
        studies.studies.append(chart::NativeStudyInstance{
            chart::NativeStudyConfiguration(QStringLiteral("s1"), QStringLiteral("RSI")), std::nullopt, std::nullopt,
            true, std::nullopt});
        studies.instrument = QStringLiteral("EUR_USD");
        QVERIFY(!NativeScene(studies).shouldRepaint(old));
        NativeSceneInputs selected = in;
        selected.selectedDrawingId = QStringLiteral("a");
        QVERIFY(NativeScene(selected).shouldRepaint(old));
        NativeSceneInputs revised = in;
        ++revised.sceneRevision;
        QVERIFY(NativeScene(revised).shouldRepaint(old));
        NativeSceneInputs newBars = in;
        // Equal values in a newly built list: the repaint expected here comes from the list being
        // another one, not from different contents.
        newBars.bars = sceneBars(40);
        QVERIFY(NativeScene(newBars).shouldRepaint(old));
    }

    // A run through many parts at once, on a full chart and then on an empty one. No pixels are
    // compared; the paint only has to finish without throwing.
    void everyLayerPaintsOverAnEmptyOrAFullChart()
    {
        SceneFixture f(60);
        NativeSceneInputs in = f.inputs(sceneBars(60), look([](NativeChartAppearance::Settings &s) {
            s.sessionBreaks = true;
            s.watermarkTicker = true;
            s.showHighLowLines = true;
            s.showHighLowValues = true;
            s.countdown = true;
            s.showIndicatorScaleNames = true;
        }));
        in.realtimeAnalysis = true;
        in.dark = true;
        in.draftAnchors = {{kStart + 300 * 30, 2301}};
        in.orderBlocks = {NativeOrderBlock(kStart + 300 * 10, kStart + 300 * 20, 2299, 2302, 0.6)};
        in.profile = chart::NativeVolumeProfile::calculate(
            std::span<const Bar>(in.bars.constData(), std::size_t(in.bars.size())), qint64(kStart),
            qint64(kStart + 300 * 59), 24, 0.7, chart::NativeVolumeKind::chart);
        // The second trend line has a single anchor, too few to span a line. One unusable drawing
        // must not stop the rest of the paint.
        in.drawings = {NativeDrawing(QStringLiteral("t"), QStringLiteral("trend_line"),
                                     {{kStart + 300 * 5, 2300}, {kStart + 300 * 50, 2305}}),
                       NativeDrawing(QStringLiteral("nope"), QStringLiteral("trend_line"), {{kStart, 2300}})};
        QImage image(900, 500, QImage::Format_ARGB32_Premultiplied);
        {
            // The block ends this painter before the next one begins, as Qt allows only one active
            // painter on an image.
            QPainter p(&image);
            NativeScene(in).paint(p, QSizeF(900, 500));
        }
        // Only the bars go: the camera still has its window over 60 bars, and the drawings,
        // profile and order block remain. Without bars there is no legend and no badge.
        in.bars.clear();
        {
            QPainter p(&image);
            NativeScene(in).paint(p, QSizeF(900, 500));
        }
        QVERIFY(!NativeScene(in).legend());
        QVERIFY(NativeScene(in).axisBadges().isEmpty());
    }

    // Unlike a faulty drawing, bars that the geometry cannot scale make the whole paint throw.
    void aBarBeyondTheChartRangeFailsThePaintWithItsSentence()
    {
        SceneFixture f(10);
        QList<Bar> bars = sceneBars(10);
        bars[9].high = 2e15;
        // Built outside the check on purpose: the constructor has to accept the bar, because the
        // geometry is worked out only when it is needed.
        const NativeScene scene(f.inputs(bars));
        QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        QCOMPARE(dez::testing::failureSentence<FormatError>([&] { scene.paint(p, QSizeF(300, 200)); }),
                 QStringLiteral("Invalid chart price transform."));
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its moc output is included after it. Without
// that the meta-object through which Qt Test finds the slots would be undefined.
DEZ_TEST_MAIN(NativeSceneTest)
#include "native_scene_test.moc"
