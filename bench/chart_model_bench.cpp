// Price to pixel for every candle of a frame: the painters call this per bar per frame.
#include "kelvaro_workspace/core/chart_data/bar.h"
#include "kelvaro_workspace/core/native_chart/model/camera.h"
#include "kelvaro_workspace/core/native_chart/model/price_transform.h"

#include <QList>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {
// Times the price projection of 5,000 generated bars in three scale modes, and apart from that a
// frame step that builds a transform and zooms a camera. The three mode benchmarks differ only in
// the mode they hand to priceToCoordinate(), so their figures compare directly.
constexpr int kBars = 5000;
constexpr double kPlotHeight = 900;

const QList<dez::Bar> &bars()
{
    static const QList<dez::Bar> list = [] {
        // The fixed seed gives the same bars on every run, so timings are taken over equal data.
        QRandomGenerator random(11);
        QList<dez::Bar> b;
        b.reserve(kBars);
        double close = 2315.45;
        for (int i = 0; i < kBars; ++i) {
            const double open = close;
            // bounded(2000) yields 0 to 1999, so a bar moves by -10.00 to +9.99; a draw of 1500
            // takes 2315.45 to 2320.45.
            close = open + (random.bounded(2000) - 1000) / 100.0;
            // The wicks only add to the body, by 0 to 2.99 on each side, which keeps low <= open,
            // close <= high.
            const double high = std::max(open, close) + random.bounded(300) / 100.0;
            const double low = std::min(open, close) - random.bounded(300) / 100.0;
            b.append(dez::Bar{1.7e9 + i * 300.0, open, high, low, close, 1});
        }
        return b;
    }();
    return list;
}

void priceToCoordinate(benchmark::State &state, dez::NativePriceScaleMode mode)
{
    // The transform needs the full price range first, so this scan runs before the timed loop; it
    // also builds the static bars there.
    double low = bars().first().low;
    double high = bars().first().high;
    for (const auto &b : bars()) {
        low = std::min(low, b.low);
        high = std::max(high, b.high);
    }
    const dez::NativePriceTransform transform(mode, low, high, false, bars().first().close);
    for (auto _ : state) {
        double sum = 0;
        for (const auto &b : bars()) {
            sum += transform.project(b.open) * kPlotHeight + transform.project(b.high) * kPlotHeight
                + transform.project(b.low) * kPlotHeight + transform.project(b.close) * kPlotHeight;
        }
        benchmark::DoNotOptimize(sum);
    }
    // An item is one bar, which stands for four projections.
    state.SetItemsProcessed(state.iterations() * kBars);
}
} // namespace

static void BM_PriceToCoordinateRegular(benchmark::State &state)
{
    priceToCoordinate(state, dez::NativePriceScaleMode::regular);
}
BENCHMARK(BM_PriceToCoordinateRegular)->Unit(benchmark::kMicrosecond);

static void BM_PriceToCoordinateLog(benchmark::State &state)
{
    priceToCoordinate(state, dez::NativePriceScaleMode::log);
}
BENCHMARK(BM_PriceToCoordinateLog)->Unit(benchmark::kMicrosecond);

static void BM_PriceToCoordinatePercentage(benchmark::State &state)
{
    priceToCoordinate(state, dez::NativePriceScaleMode::percentage);
}
BENCHMARK(BM_PriceToCoordinatePercentage)->Unit(benchmark::kMicrosecond);

// A frame builds its transform anew from the visible range, then a wheel gesture zooms.
static void BM_TransformAndZoomPerFrame(benchmark::State &state)
{
    // The camera outlives the iterations, so whatever one zoom leaves in it is there at the next,
    // while the transform is built anew each time.
    dez::NativeChartCamera camera;
    const dez::NativePriceRange range(2200, 2450);
    for (auto _ : state) {
        const dez::NativePriceTransform transform(dez::NativePriceScaleMode::log, range.low(), range.high(), false);
        camera.zoomPrice(range, transform, 1.1, 0.4);
        camera.zoomTime(kBars, 1.1, 0.7);
        benchmark::DoNotOptimize(camera.transform()->domainHigh());
    }
}
BENCHMARK(BM_TransformAndZoomPerFrame);

BENCHMARK_MAIN();
