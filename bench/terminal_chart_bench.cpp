// One paint of the compact terminal's chart at the frame parser's limits: 15,000 overlays of which
// a fifth are labels that must keep apart (each placed label is checked against every earlier one),
// and the label placement alone.
#include "bench/bench_bars.h"
#include "kelvaro_dez_next/terminal/chart_annotations.h"
#include "kelvaro_dez_next/terminal/chart_painter.h"

#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {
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

// Lines, zones, polylines, icons and labels spread over the newest bars, where the view looks.
const QList<QJsonObject> &overlays()
{
    static const QList<QJsonObject> list = [] {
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
                {QStringLiteral("text"), QString(QStringLiteral("Level ") + QString::number(i))},
                {QStringLiteral("properties"), QJsonObject{{QStringLiteral("color"), QStringLiteral("#37bda0")},
                                                           {QStringLiteral("linecolor"), QStringLiteral("#ed7c86")}}}});
        }
        return out;
    }();
    return list;
}

dez::terminal::ChartGeometry geometry() { return dez::terminal::ChartGeometry(bars(), kCanvas, 120, 0); }

void paintFullChart(benchmark::State &state)
{
    QJsonArray list;
    for (const QJsonObject &o : overlays())
        list.append(o);
    const QJsonObject chart{{QStringLiteral("overlays"), list}};
    const QJsonObject studies{{QStringLiteral("kelvaro"), QJsonObject{{QStringLiteral("ema"), true}}},
                              {QStringLiteral("kelvaroEnabled"), true}};
    QImage image(kCanvas.toSize(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const dez::terminal::NativeChartPainter painter(geometry(), chart, studies, QPointF(300, 200), 3, {});
        QPainter canvas(&image);
        painter.paint(canvas, kCanvas);
    }
}
BENCHMARK(paintFullChart)->Unit(benchmark::kMillisecond);

void placeLabels(benchmark::State &state)
{
    const dez::terminal::ChartGeometry g = geometry();
    for (auto _ : state)
        benchmark::DoNotOptimize(dez::terminal::chartAnnotations(g, overlays()));
}
BENCHMARK(placeLabels)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
