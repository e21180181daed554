// Projecting 1000 mixed drawings for one paint: lines, shapes, notes, ranges, curves, channels,
// pitchforks, Gann boxes, position plans and long freehand strokes (the strokes kept per layout).
#include "kelvaro_workspace/core/native_chart/drawings/drawing_projection.h"

#include "bench/drawing_bench_chart.h"

#include <cmath>

namespace {
const QStringList kTools{QStringLiteral("trend_line"), QStringLiteral("rectangle"),      QStringLiteral("note"),
                         QStringLiteral("price_range"), QStringLiteral("curve"),         QStringLiteral("parallel_channel"),
                         QStringLiteral("pitchfork"),  QStringLiteral("gannbox_square"), QStringLiteral("long_position"),
                         QStringLiteral("ellipse"),    QStringLiteral("brush"),          QStringLiteral("cyclic_lines")};

const QList<dez::NativeDrawing> &drawings()
{
    static const QList<dez::NativeDrawing> list = [] {
        QList<dez::NativeDrawing> out;
        for (int i = 0; i < 1000; ++i) {
            const QString tool = kTools[i % kTools.size()];
            const double t = 100 + (i * 37) % 700;
            const double p = 100 + (i * 13) % 300;
            QList<dez::NativeAnchor> anchors{{t, p}, {t + 80, p - 40}, {t + 60, p + 90}};
            if (tool == u"brush") {
                anchors.clear();
                for (int k = 0; k < 500; ++k)
                    anchors.append({t + k * 0.3, p + 20 * std::sin(k / 15.0)});
            }
            dez::NativeDrawing::Fields fields;
            fields.text = i % 4 == 0 ? QStringLiteral("Level ") + QString::number(i) : QString();
            out.append(dez::NativeDrawing(QStringLiteral("d") + QString::number(i), tool, anchors, fields));
        }
        return out;
    }();
    return list;
}


void projectThousandDrawings(benchmark::State &state)
{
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
