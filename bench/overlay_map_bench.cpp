// The overlay-map chart at its limits: 4000 label overlays crowded over the newest bars, each of
// which may try 11 vertical offsets against the boxes already taken (through a grid). Measures the
// placement afresh and as kept between paints, one whole paint, and the interactive chart's
// company layer as its view paints it: a full paint and a repaint of the same chart (a clock tick,
// a crosshair move), beside the baseline of the previous implementation, which placed every label
// on every paint.
// The overlays are read into plain values once, with their answer (timed apart); placement and
// the company layer's paints read no JSON.
// The crosshair moving over the interactive chart with the company layer, as its view paints it:
// the kept picture, the legend and the crosshair over it.
// Budgets: a full paint at most 16 ms, a repaint of the same chart at most 1 ms of label work, a
// crosshair move at most 1 ms.
#include "bench/bench_bars.h"
#include "bench/bench_crosshair.h"
#include "bench/bench_quickest.h"
#include "kelvaro_workspace/core/native_chart/company/native_company_chart_data.h"
#include "kelvaro_workspace/core/native_chart/company/native_company_overlays.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/chart_annotations.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/native_chart_painter.h"

#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {
constexpr double kFullPaintBudgetMs = 16;
constexpr double kKeptBudgetMs = 1;
constexpr double kCrosshairBudgetMs = 1;
double g_crosshairMs = std::numeric_limits<double>::infinity();
double g_fullPaintMs = std::numeric_limits<double>::infinity();
double g_repaintMs = std::numeric_limits<double>::infinity();
double g_keptLabelsMs = std::numeric_limits<double>::infinity();
double g_afreshMs = std::numeric_limits<double>::infinity();
double g_newWordsMs = std::numeric_limits<double>::infinity();
double g_readLabelsMs = std::numeric_limits<double>::infinity();
double g_readAnswerMs = std::numeric_limits<double>::infinity();


constexpr int kBars = 5000;
constexpr int kLabels = 4000;
const QSizeF kCanvas(1200, 640);

const QList<dez::Bar> &bars()
{
    static const QList<dez::Bar> list = benchBars(kBars);
    return list;
}

// round > 0 gives every label words of its own round, never laid out before.
QList<QJsonObject> makeOverlays(int round)
{
    QList<QJsonObject> out;
    const QStringList types{QStringLiteral("text"), QStringLiteral("arrow_up"), QStringLiteral("arrow_down")};
    for (int i = 0; i < kLabels; ++i) {
        const int bar = kBars - 1 - (i * 37) % 110;
        const double price = bars()[bar].close + ((i * 13) % 21 - 10) * 0.2;
        const bool accelerator = i % 50 == 0;
        const QString type = accelerator ? QStringLiteral("arrow_up") : types[i % types.size()];
        const QString key = accelerator ? QStringLiteral("velmoraBullAx:") + QString::number(i)
                                        : (i % 3 == 0 ? QStringLiteral("levels:") : QStringLiteral("swing:"))
                                              + QString::number(i);
        out.append(QJsonObject{
            {QStringLiteral("key"), key},
            {QStringLiteral("type"), type},
            {QStringLiteral("points"), QJsonArray{QJsonObject{{QStringLiteral("time"), bars()[bar].time},
                                                              {QStringLiteral("price"), price}}}},
            {QStringLiteral("text"), accelerator ? QStringLiteral("BuAx+\nD:+1.2K\nR:2.5x D:1.1x")
                                                 : QStringLiteral("Level ") + QString::number(i)
                                                       + (round > 0 ? QStringLiteral(" r") + QString::number(round)
                                                                    : QString())},
            {QStringLiteral("properties"), QJsonObject{{QStringLiteral("color"), QStringLiteral("#14856c")}}}});
    }
    return out;
}

const QList<QJsonObject> &overlays()
{
    static const QList<QJsonObject> list = makeOverlays(0);
    return list;
}

const QList<dez::ChartOverlay> &typed()
{
    static const QList<dez::ChartOverlay> list = dez::readChartOverlays(overlays());
    return list;
}

dez::ChartGeometry geometry() { return dez::ChartGeometry(bars(), kCanvas, 120, 0); }

// What the labels' arrival costs: 4,000 overlay maps read into plain values.
void readLabels(benchmark::State &state)
{
    for (auto _ : state)
        timeQuickest(g_readLabelsMs, [&] { benchmark::DoNotOptimize(dez::readChartOverlays(overlays())); });
}
BENCHMARK(readLabels)->Unit(benchmark::kMillisecond);

void placeLabelsAfresh(benchmark::State &state)
{
    const dez::ChartGeometry g = geometry();
    for (auto _ : state)
        timeQuickest(g_afreshMs, [&] { benchmark::DoNotOptimize(dez::chartAnnotations(g, typed(), true)); });
}
BENCHMARK(placeLabelsAfresh)->Unit(benchmark::kMillisecond);

// A repaint of the same chart (the crosshair moving) finds the labels placed.
void placeLabelsKept(benchmark::State &state)
{
    dez::ChartAnnotationCache cache;
    for (auto _ : state) {
        const dez::ChartGeometry g = geometry();
        timeQuickest(g_keptLabelsMs, [&] { benchmark::DoNotOptimize(cache.annotations(g, typed(), true).size()); });
    }
    state.counters["placements"] = cache.placements();
}
BENCHMARK(placeLabelsKept)->Unit(benchmark::kMicrosecond);

void paintOverlayMap(benchmark::State &state)
{
    QJsonArray list;
    for (const QJsonObject &o : overlays())
        list.append(o);
    const QJsonObject chart{{QStringLiteral("overlays"), list}};
    QImage image(kCanvas.toSize(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const dez::NativeChartPainter painter(geometry(), chart, {}, {}, QPointF(300, 200), true);
        QPainter canvas(&image);
        painter.paint(canvas, kCanvas);
    }
}
BENCHMARK(paintOverlayMap)->Unit(benchmark::kMillisecond);

// The same paint while the screen keeps the labels of the chart's revision.
void paintOverlayMapKeepingLabels(benchmark::State &state)
{
    QJsonArray list;
    for (const QJsonObject &o : overlays())
        list.append(o);
    const QJsonObject chart{{QStringLiteral("overlays"), list}};
    QImage image(kCanvas.toSize(), QImage::Format_ARGB32_Premultiplied);
    dez::ChartAnnotationCache cache;
    dez::NativeChartPainterOptions options;
    options.labelCache = &cache;
    for (auto _ : state) {
        const dez::NativeChartPainter painter(geometry(), chart, {}, {}, QPointF(300, 200), true, QString(), options);
        QPainter canvas(&image);
        painter.paint(canvas, kCanvas);
    }
}
BENCHMARK(paintOverlayMapKeepingLabels)->Unit(benchmark::kMillisecond);

// The company layer of the interactive chart over the same bars, as its view maps them.
dez::NativeCompanyGeometry companyGeometry()
{
    const auto g = std::make_shared<const dez::ChartGeometry>(geometry());
    return dez::NativeCompanyGeometry(
        bars(), g->start(), [g](double time) { return g->x(time); }, [g](double price) { return g->y(price); },
        g->visibleCount(), g->height(), g->max(), g->min(), g->width());
}

// A chart answer as the frame parser makes it (each read is a new answer).
dez::NativeCompanyChartData readCompanyData(const QList<QJsonObject> &from, bool timed = false)
{
    QJsonArray list;
    for (const QJsonObject &o : from)
        list.append(o);
    const QJsonObject answer{{QStringLiteral("overlays"), list}};
    dez::NativeCompanyChartData data;
    if (timed)
        timeQuickest(g_readAnswerMs, [&] { data = dez::NativeCompanyChartData::read(answer, bars()); });
    else
        data = dez::NativeCompanyChartData::read(answer, bars());
    return data;
}

void paintCompany(const dez::NativeCompanyChartData &data, const dez::NativeCompanyGeometry &g, QImage &image,
                  dez::ChartAnnotationCache *labels)
{
    QPainter canvas(&image);
    QList<QRectF> placed;
    dez::paintNativeCompanyData(canvas, data, g, true, std::nullopt, placed, true, dez::NativeCompanyVisibility(), labels,
                                dez::NativeViewLayoutKey{});
}

// The previous implementation: every paint placed every label.
void paintCompanyPlacingEveryTime(benchmark::State &state)
{
    QImage image(kCanvas.toSize(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        const dez::NativeCompanyChartData data = readCompanyData(overlays());
        state.ResumeTiming();
        paintCompany(data, companyGeometry(), image, nullptr);
    }
}
BENCHMARK(paintCompanyPlacingEveryTime)->Unit(benchmark::kMillisecond);

// The first paint of a new answer whose labels carry the words of the last one, as a live chart's
// answers mostly do.
void paintCompanyNewChart(benchmark::State &state)
{
    QImage image(kCanvas.toSize(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const dez::NativeCompanyChartData data = readCompanyData(overlays(), true);
        dez::ChartAnnotationCache labels;
        timeQuickest(g_fullPaintMs, [&] { paintCompany(data, companyGeometry(), image, &labels); });
    }
}
// Each round reads a new answer first: enough rounds that the quickest paint is not one slowed by the machine.
BENCHMARK(paintCompanyNewChart)->Unit(benchmark::kMillisecond)->MinTime(5);

// The same with every label's words new.
void paintCompanyNewWords(benchmark::State &state)
{
    QImage image(kCanvas.toSize(), QImage::Format_ARGB32_Premultiplied);
    int round = 0;
    for (auto _ : state) {
        const dez::NativeCompanyChartData data = readCompanyData(makeOverlays(++round));
        dez::ChartAnnotationCache labels;
        timeQuickest(g_newWordsMs, [&] { paintCompany(data, companyGeometry(), image, &labels); });
    }
}
BENCHMARK(paintCompanyNewWords)->Unit(benchmark::kMillisecond);

void repaintCompanyChart(benchmark::State &state)
{
    QImage image(kCanvas.toSize(), QImage::Format_ARGB32_Premultiplied);
    const dez::NativeCompanyChartData data = readCompanyData(overlays());
    dez::ChartAnnotationCache labels;
    paintCompany(data, companyGeometry(), image, &labels);
    for (auto _ : state)
        timeQuickest(g_repaintMs, [&] { paintCompany(data, companyGeometry(), image, &labels); });
    state.counters["placements"] = labels.placements();
}
BENCHMARK(repaintCompanyChart)->Unit(benchmark::kMillisecond);

// The interactive chart's price pane with the company answer, as the chart view builds it.
struct CompanyChart {
    dez::NativeView camera;
    QDateTime clock = QDateTime::fromSecsSinceEpoch(qint64(bars().last().time) + 30, Qt::UTC);
    std::optional<QPointF> hover;
    std::shared_ptr<const dez::NativeCompanyChartData> data =
        std::make_shared<const dez::NativeCompanyChartData>(readCompanyData(overlays()));
    dez::ChartAnnotationCache labels;

    CompanyChart() { camera.update(kBars, 120, 0, true); }

    dez::NativeScene scene()
    {
        dez::NativeSceneInputs in;
        in.bars = bars();
        in.camera = &camera;
        in.size = kCanvas;
        in.dark = true;
        in.companyData = data;
        in.appearance = dez::NativeChartAppearance().forRendering(true);
        in.clock = &clock;
        in.hover = &hover;
        in.timeframe = QStringLiteral("M1");
        in.instrument = QStringLiteral("XAU_USD");
        in.labels = &labels;
        return dez::NativeScene(std::move(in));
    }
};

void moveCrosshairOverCompanyChart(benchmark::State &state)
{
    CompanyChart chart;
    const dez::NativeScene scene = chart.scene();
    const dez::NativeCrosshair crosshair(&chart.hover, true, scene.inputs().appearance, bars(), &chart.camera, 2);
    timeCrosshairMoves(state, g_crosshairMs, scene, chart.hover, crosshair, kCanvas.toSize());
}
BENCHMARK(moveCrosshairOverCompanyChart)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    runOffscreenBenchmarks(argc, argv);
    std::printf("overlay map at the limits, quickest of the runs: labels placed afresh %.1f ms (their maps read once "
                "before, %.1f ms), kept %.3f ms (budget %.0f ms); company layer full paint %.1f ms (budget %.0f ms; %.1f "
                "ms when every label's words are new), repaint of the same chart %.1f ms; the answer's reader %.1f ms, "
                "with its arrival; crosshair move over the chart %.2f ms (budget %.0f ms)\n",
                g_afreshMs, g_readLabelsMs, g_keptLabelsMs, kKeptBudgetMs, g_fullPaintMs, kFullPaintBudgetMs, g_newWordsMs,
                g_repaintMs, g_readAnswerMs, g_crosshairMs, kCrosshairBudgetMs);
    return g_keptLabelsMs > kKeptBudgetMs || g_fullPaintMs > kFullPaintBudgetMs || g_crosshairMs > kCrosshairBudgetMs
        ? 1
        : 0;
}
