// Volume drawings over a full 120,000-bar history on the UI thread: a cache miss (the bars checked
// and measured anew, as after every new bar) and a hit (a repaint with the same bars).
#include "kelvaro_workspace/core/native_chart/drawings/volume_projection.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {
// Built on the first call from arithmetic on the index alone, so each run measures the same bars;
// viewport() makes that call before the timed loop starts.
const QList<dez::Bar> &history()
{
    static const QList<dez::Bar> bars = [] {
        QList<dez::Bar> out;
        out.reserve(dez::chart::NativeVolumeProfile::kMostBars);
        for (int i = 0; i < dez::chart::NativeVolumeProfile::kMostBars; ++i) {
            const double mid = 2000 + 50 * std::sin(i / 900.0) + (i % 17) * 0.3;
            // Bar 0 opens at 1999.4 and closes at 2000.6; bar 34 falls by 1.2 instead, since the
            // periods 5 and 7 mix rising and falling bars.
            const double open = mid - 0.6 + (i % 5) * 0.3;
            const double close = mid + 0.6 - (i % 7) * 0.2;
            out.append(dez::Bar{60.0 * i, open, std::max(open, close) + 0.8, std::min(open, close) - 0.8, close,
                                100.0 + i % 50});
        }
        return out;
    }();
    return bars;
}

dez::NativeDrawingViewport viewport(bool cached)
{
    dez::NativeDrawingViewport v;
    v.width = 1136;
    v.height = 612;
    // The last bar, at 7,199,940 seconds, lands at x 1199.99: about 100 bars share a pixel and the
    // history runs a little past the width.
    v.x = [](double t) { return t / 6000; };
    v.y = [](double p) { return (2100 - p) * 3; };
    v.bars = history();
    v.dataKey = QStringLiteral("XAUUSD:1m");
    v.intervalSeconds = 60;
    // project() reuses one viewport for its whole loop, so what the first iteration leaves in this
    // cache is there for the later ones.
    if (cached)
        v.volumeCache = std::make_shared<dez::NativeVolumeDrawingCache>();
    return v;
}

void project(benchmark::State &state, const QString &tool, bool cached)
{
    // The two points fall on bars 10 and 119,000, so a range between them spans nearly the whole
    // history.
    const dez::NativeDrawing drawing(QStringLiteral("v1"), tool, {{600, 2000}, {60.0 * 119000, 2000}});
    const dez::NativeDrawingViewport v = viewport(cached);
    for (auto _ : state)
        benchmark::DoNotOptimize(dez::projectNativeDrawing(drawing, v).size());
}

void vwapMiss(benchmark::State &state) { project(state, QStringLiteral("anchored_vwap"), false); }
void profileMiss(benchmark::State &state) { project(state, QStringLiteral("anchored_volume_profile"), false); }
void fixedRangeMiss(benchmark::State &state) { project(state, QStringLiteral("fixed_range_volume_profile"), false); }
void profileHit(benchmark::State &state) { project(state, QStringLiteral("anchored_volume_profile"), true); }
BENCHMARK(vwapMiss)->Unit(benchmark::kMillisecond);
BENCHMARK(profileMiss)->Unit(benchmark::kMillisecond);
BENCHMARK(fixedRangeMiss)->Unit(benchmark::kMillisecond);
BENCHMARK(profileHit)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
