// Time and price to pixel for every bar of a frame through both chart geometries: the painters
// map each bar on every frame, so a frame must map 5,000 bars without allocating.
#include "bench/bench_bars.h"
#include "kelvaro_workspace/core/native_chart/view/chart_geometry.h"
#include "kelvaro_workspace/core/native_chart/view/native_view_geometry.h"

#include <QGuiApplication>
#include <QList>

#include <benchmark/benchmark.h>

namespace {
constexpr int kBars = 5000;

const QList<dez::Bar> &bars()
{
    static const QList<dez::Bar> list = benchBars(kBars, 300, 2000, 1, 1);
    return list;
}

template <typename Geometry>
void mapEveryBar(benchmark::State &state, const Geometry &geometry)
{
    for (auto _ : state) {
        double sum = 0;
        for (const auto &b : bars())
            sum += geometry.x(b.time) + geometry.y(b.high) + geometry.y(b.low);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBars);
}

void overlayMapGeometry(benchmark::State &state)
{
    const dez::ChartGeometry geometry(bars(), QSizeF(1600, 900), kBars, 0);
    mapEveryBar(state, geometry);
}
BENCHMARK(overlayMapGeometry);

void paneGeometry(benchmark::State &state)
{
    dez::NativeView view;
    view.update(kBars, kBars, 0, false);
    const dez::NativeViewGeometry geometry(bars(), view, QSizeF(1600, 900), dez::NativeChartAppearance());
    mapEveryBar(state, geometry);
}
BENCHMARK(paneGeometry);

} // namespace

int main(int argc, char **argv)
{
    // The pane measures its axis texts, which needs the font system.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
