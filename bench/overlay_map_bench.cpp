// The overlay-map chart at its limits: 4000 label overlays crowded over the newest bars, each of
// which may try 11 vertical offsets against the boxes already taken. Measures the placement
// afresh, the placement kept per chart revision, and one whole paint.
#include "bench/bench_bars.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/chart_annotations.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/native_chart_painter.h"

#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {
constexpr int kBars = 5000;
constexpr int kLabels = 4000;
const QSizeF kCanvas(1200, 640);

const QList<dez::Bar> &bars()
{
    static const QList<dez::Bar> list = benchBars(kBars);
    return list;
}

const QList<QJsonObject> &overlays()
{
    static const QList<QJsonObject> list = [] {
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
                                                     : QStringLiteral("Level ") + QString::number(i)},
                {QStringLiteral("properties"), QJsonObject{{QStringLiteral("color"), QStringLiteral("#14856c")}}}});
        }
        return out;
    }();
    return list;
}

dez::ChartGeometry geometry() { return dez::ChartGeometry(bars(), kCanvas, 120, 0); }

void placeLabelsAfresh(benchmark::State &state)
{
    const dez::ChartGeometry g = geometry();
    for (auto _ : state)
        benchmark::DoNotOptimize(dez::chartAnnotations(g, overlays(), true));
}
BENCHMARK(placeLabelsAfresh)->Unit(benchmark::kMillisecond);

// A repaint of the same revision (the crosshair moving) finds the labels placed.
void placeLabelsPerRevision(benchmark::State &state)
{
    const dez::ChartGeometry g = geometry();
    dez::ChartAnnotationCache cache;
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.annotations(7, g, overlays(), true).size());
}
BENCHMARK(placeLabelsPerRevision)->Unit(benchmark::kMicrosecond);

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
    options.revision = 1;
    for (auto _ : state) {
        const dez::NativeChartPainter painter(geometry(), chart, {}, {}, QPointF(300, 200), true, QString(), options);
        QPainter canvas(&image);
        painter.paint(canvas, kCanvas);
    }
}
BENCHMARK(paintOverlayMapKeepingLabels)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
