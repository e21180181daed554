// The compact terminal's chart at the frame parser's limits: 15,000 overlays of which a fifth are
// labels that must keep apart (placed through a grid of the boxes taken). Measures the first paint
// of a frame and a crosshair move over the picture the view keeps, beside the baseline of the
// previous implementation, which painted everything and placed every label on every paint; and
// the label placement afresh and as kept.
// The frame's overlays are read into plain values when it arrives, on a worker (timed apart); the
// paints read no JSON.
// Budgets: a full paint at most 16 ms, a crosshair move at most 1 ms.
#include "bench/bench_bars.h"
#include "bench/bench_quickest.h"
#include "kelvaro_dez_next/terminal/chart_annotations.h"
#include "kelvaro_dez_next/terminal/chart_painter.h"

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
constexpr double kCrosshairBudgetMs = 1;
double g_fullPaintMs = std::numeric_limits<double>::infinity();
double g_crosshairMs = std::numeric_limits<double>::infinity();
double g_previousMs = std::numeric_limits<double>::infinity();
double g_newWordsMs = std::numeric_limits<double>::infinity();
double g_readMs = std::numeric_limits<double>::infinity();

constexpr int kBars = 5000;
constexpr int kOverlays = 15000;
const QSizeF kCanvas(1200, 640);

const QList<dez::terminal::Bar> &bars()
{
    static const QList<dez::terminal::Bar> list = [] {
        QList<dez::terminal::Bar> b;
        for (const dez::Bar &bar : benchBars(kBars))
            b.append(dez::terminal::Bar{bar.time, bar.open, bar.high, bar.low, bar.close});
        return b;
    }();
    return list;
}

QJsonObject point(int bar, double price)
{
    return QJsonObject{{QStringLiteral("time"), bars()[bar].time}, {QStringLiteral("price"), price}};
}

// Lines, zones, polylines, icons and labels spread over the newest bars, where the view looks;
// round > 0 gives every label words of its own round, never laid out before.
QList<QJsonObject> makeOverlays(int round)
{
    QList<QJsonObject> out;
    const QStringList types{QStringLiteral("trend_line"), QStringLiteral("rectangle"), QStringLiteral("polyline"),
                            QStringLiteral("icon"), QStringLiteral("text")};
    for (int i = 0; i < kOverlays; ++i) {
        const int bar = kBars - 1 - (i * 37) % 180;
        const double price = bars()[bar].close + ((i * 13) % 21 - 10) * 0.2;
        const QString type = types[i % types.size()];
        const QString key = (i % 3 == 0 ? QStringLiteral("levels:") : QStringLiteral("swing:")) + QString::number(i);
        out.append(QJsonObject{
            {QStringLiteral("key"), key},
            {QStringLiteral("type"), type},
            {QStringLiteral("points"), QJsonArray{point(bar, price), point(std::min(bar + 5, kBars - 1), price + 0.5)}},
            {QStringLiteral("text"), QString(QStringLiteral("Level ") + QString::number(i)
                                             + (round > 0 ? QStringLiteral(" r") + QString::number(round) : QString()))},
            {QStringLiteral("properties"), QJsonObject{{QStringLiteral("color"), QStringLiteral("#37bda0")},
                                                       {QStringLiteral("linecolor"), QStringLiteral("#ed7c86")}}}});
    }
    return out;
}

const QList<QJsonObject> &overlays()
{
    static const QList<QJsonObject> list = makeOverlays(0);
    return list;
}

dez::terminal::ChartGeometry geometry() { return dez::terminal::ChartGeometry(bars(), kCanvas, 120, 0); }

QJsonObject chart(const QList<QJsonObject> &from = overlays())
{
    QJsonArray list;
    for (const QJsonObject &o : from)
        list.append(o);
    return QJsonObject{{QStringLiteral("overlays"), list}, {QStringLiteral("receivedAt"), 1}};
}

// The overlays as the frame reader reads them when the frame arrives (the compact chart outlines none).
const QList<dez::ChartOverlay> &typed()
{
    static const QList<dez::ChartOverlay> list = dez::readChartOverlays(overlays(), false);
    return list;
}

const QJsonObject kStudies{{QStringLiteral("kelvaro"), QJsonObject{{QStringLiteral("ema"), true}}},
                           {QStringLiteral("kelvaroEnabled"), true}};


// The previous implementation: every paint draws everything and places every label.
void paintEverythingEveryTime(benchmark::State &state)
{
    const QJsonObject data = chart();
    QImage image(kCanvas.toSize(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        timeQuickest(g_previousMs, [&] {
            const dez::terminal::NativeChartPainter painter(geometry(), data, kStudies, QPointF(300, 200), 3, {});
            QPainter canvas(&image);
            painter.paint(canvas, kCanvas);
        });
    }
}
BENCHMARK(paintEverythingEveryTime)->Unit(benchmark::kMillisecond);

// What the frame's arrival costs its worker: 15,000 overlay maps read into plain values.
void readFrameOverlays(benchmark::State &state)
{
    for (auto _ : state)
        timeQuickest(g_readMs, [&] { benchmark::DoNotOptimize(dez::readChartOverlays(overlays(), false)); });
}
BENCHMARK(readFrameOverlays)->Unit(benchmark::kMillisecond);

// A new frame's first paint through the view's cache: everything drawn, every label placed.
void paintNewFrame(benchmark::State &state)
{
    const QJsonObject data = chart();
    QImage image(kCanvas.toSize(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        dez::terminal::ChartPaintCache cache;
        timeQuickest(g_fullPaintMs, [&] {
            const dez::terminal::NativeChartPainter painter(geometry(), data, typed(), kStudies, QPointF(300, 200), 3, {});
            QPainter canvas(&image);
            cache.paint(canvas, painter, kCanvas);
        });
    }
}
// Enough rounds that the quickest paint is not one slowed by the machine.
BENCHMARK(paintNewFrame)->Unit(benchmark::kMillisecond)->MinTime(5);

// The same with every label's words new.
void paintNewWords(benchmark::State &state)
{
    QImage image(kCanvas.toSize(), QImage::Format_ARGB32_Premultiplied);
    int round = 0;
    for (auto _ : state) {
        const QList<QJsonObject> fresh = makeOverlays(++round);
        const QJsonObject data = chart(fresh);
        const QList<dez::ChartOverlay> read = dez::readChartOverlays(fresh, false);
        dez::terminal::ChartPaintCache cache;
        timeQuickest(g_newWordsMs, [&] {
            const dez::terminal::NativeChartPainter painter(geometry(), data, read, kStudies, QPointF(300, 200), 3, {});
            QPainter canvas(&image);
            cache.paint(canvas, painter, kCanvas);
        });
    }
}
BENCHMARK(paintNewWords)->Unit(benchmark::kMillisecond);

// The pointer moves over the same frame: a new painter with a new crosshair, as the view makes it.
void moveCrosshair(benchmark::State &state)
{
    const QJsonObject data = chart();
    QImage image(kCanvas.toSize(), QImage::Format_ARGB32_Premultiplied);
    dez::terminal::ChartPaintCache cache;
    {
        QPainter canvas(&image);
        cache.paint(canvas, dez::terminal::NativeChartPainter(geometry(), data, typed(), kStudies, QPointF(300, 200), 3, {}),
                    kCanvas);
    }
    int step = 0;
    for (auto _ : state) {
        const QPointF at(100 + step % 900, 100 + step % 400);
        ++step;
        timeQuickest(g_crosshairMs, [&] {
            const dez::terminal::NativeChartPainter painter(geometry(), data, typed(), kStudies, at, 3, {});
            QPainter canvas(&image);
            cache.paint(canvas, painter, kCanvas);
        });
    }
    state.counters["pictures"] = cache.pictures();
}
BENCHMARK(moveCrosshair)->Unit(benchmark::kMicrosecond);

void placeLabels(benchmark::State &state)
{
    const dez::terminal::ChartGeometry g = geometry();
    for (auto _ : state)
        benchmark::DoNotOptimize(dez::terminal::chartAnnotations(g, typed()));
}
BENCHMARK(placeLabels)->Unit(benchmark::kMillisecond);

void placeLabelsKept(benchmark::State &state)
{
    dez::ChartAnnotationCache cache;
    for (auto _ : state)
        benchmark::DoNotOptimize(dez::terminal::chartAnnotations(geometry(), typed(), cache).size());
    state.counters["placements"] = cache.placements();
}
BENCHMARK(placeLabelsKept)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    runOffscreenBenchmarks(argc, argv);
    std::printf("compact chart at the limits, quickest of the runs: full paint %.1f ms (budget %.0f ms; %.1f ms when "
                "every label's words are new), crosshair move %.2f ms (budget %.0f ms); reading the frame's overlays "
                "when it arrives %.1f ms, on a worker; the previous implementation read and painted everything in "
                "%.1f ms every time\n",
                g_fullPaintMs, kFullPaintBudgetMs, g_newWordsMs, g_crosshairMs, kCrosshairBudgetMs, g_readMs, g_previousMs);
    return g_fullPaintMs > kFullPaintBudgetMs || g_crosshairMs > kCrosshairBudgetMs ? 1 : 0;
}
