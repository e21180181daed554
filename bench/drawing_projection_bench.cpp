// Projecting 1000 mixed drawings for one paint: lines, shapes, notes, ranges, curves, channels,
// pitchforks, Gann boxes, position plans and long freehand strokes (the strokes kept per layout).
#include "kelvaro_workspace/core/native_chart/drawings/drawing_projection.h"

#include "bench/drawing_bench_chart.h"

namespace {
// Projects a fixed set of 1000 drawings, twelve tools in turn, into one viewport on each
// iteration, and adds up the primitives so that the work has a used result.
const QStringList kTools{QStringLiteral("trend_line"), QStringLiteral("rectangle"),      QStringLiteral("note"),
                         QStringLiteral("price_range"), QStringLiteral("curve"),         QStringLiteral("parallel_channel"),
                         QStringLiteral("pitchfork"),  QStringLiteral("gannbox_square"), QStringLiteral("long_position"),
                         QStringLiteral("ellipse"),    QStringLiteral("brush"),          QStringLiteral("cyclic_lines")};

const QList<dez::NativeDrawing> &drawings()
{
    static const QList<dez::NativeDrawing> list =
        dez::bench::drawingBenchSet(kTools, [](const QString &tool, double t, double p) -> QList<dez::NativeAnchor> {
            // Brush is index 10 of 12, so drawings 10, 22 and so on to 994 are strokes: 83 of them
            // with 500 points each.
            if (tool == u"brush")
                return dez::bench::drawingBenchStroke(t, p);
            // The other tools all get the same three points, whatever their kind.
            return {{t, p}, {t + 80, p - 40}, {t + 60, p + 90}};
        });
    return list;
}

void projectThousandDrawings(benchmark::State &state)
{
    // One viewport with one layoutKey serves all iterations, so strokes kept for that layout can
    // be reused from one pass to the next.
    const dez::NativeDrawingViewport v = dez::bench::drawingBenchViewport();
    for (auto _ : state) {
        qsizetype primitives = 0;
        for (const dez::NativeDrawing &d : drawings())
            primitives += dez::projectNativeDrawing(d, v).size();
        benchmark::DoNotOptimize(primitives);
    }
}
BENCHMARK(projectThousandDrawings)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return dez::bench::runDrawingBenchmarks(argc, argv); }
