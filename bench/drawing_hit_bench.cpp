// One tap on a chart of 1000 visible drawings: the selected drawing's handles, then every body from
// the top down. The tap misses them all, so every drawing is projected and measured, which is the
// most a tap can cost: lines, notes, Fibonacci tools, patterns, forecasts, forks, Gann boxes,
// position plans and freehand strokes.
#include "kelvaro_workspace/core/native_chart/drawings/drawing_edit.h"

#include "bench/drawing_bench_chart.h"

namespace {
const QStringList kTools{
    QStringLiteral("trend_line"),        QStringLiteral("rectangle"),        QStringLiteral("note"),
    QStringLiteral("fib_retracement"),   QStringLiteral("fib_trend_ext"),    QStringLiteral("fib_timezone"),
    QStringLiteral("fib_speed_resist_fan"), QStringLiteral("fib_circles"),   QStringLiteral("fib_spiral"),
    QStringLiteral("xabcd_pattern"),     QStringLiteral("head_and_shoulders"), QStringLiteral("elliott_impulse_wave"),
    QStringLiteral("forecast"),          QStringLiteral("pitchfork"),        QStringLiteral("gannbox_square"),
    QStringLiteral("long_position"),     QStringLiteral("brush")};

const QList<dez::NativeDrawing> &drawings()
{
    static const QList<dez::NativeDrawing> list =
        dez::bench::drawingBenchSet(kTools, [](const QString &tool, double t, double p) -> QList<dez::NativeAnchor> {
            if (tool == u"brush")
                return dez::bench::drawingBenchStroke(t, p);
            if (tool == u"long_position")
                return {{t, p}, {t + 80, p + 40}, {t + 60, p - 90}};
            QList<dez::NativeAnchor> anchors;
            for (int k = 0; k < 7; ++k)
                anchors.append({t + k * 30, p + (k % 2 == 0 ? 40.0 : -40.0) + k * 5});
            const bool pattern =
                tool == u"xabcd_pattern" || tool == u"head_and_shoulders" || tool == u"elliott_impulse_wave";
            return pattern ? anchors : anchors.first(3);
        });
    return list;
}

dez::NativeDrawingViewport viewport()
{
    dez::NativeDrawingViewport v = dez::bench::drawingBenchViewport();
    for (int i = 0; i < 300; ++i)
        v.forecastBars.append({i * 4.0, i * 4.0 + 4, 420.0, 80.0, 250.0});
    v.nowSeconds = 1200;
    return v;
}

void tapThroughThousandDrawings(benchmark::State &state)
{
    const dez::NativeDrawingViewport v = viewport();
    const std::optional<QString> selected = QStringLiteral("d500");
    // far off the plot: nothing lies within reach, not even the spirals' outer turns
    const QPointF tap(-5000, -5000);
    for (auto _ : state) {
        const auto hit = dez::hitNativeDrawings(drawings(), v, tap, selected);
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(tapThroughThousandDrawings)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return dez::bench::runDrawingBenchmarks(argc, argv); }
