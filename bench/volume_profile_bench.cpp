// The volume profile at its bounds: 120,000 one-minute bars spread over 500 rows, as the profile
// controller asks for it in its worker, and the same bars over 24 rows as a drawing does.
#include "kelvaro_workspace/core/native_chart/studies/native_volume_profile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using dez::Bar;
using dez::chart::NativeVolumeKind;
using dez::chart::NativeVolumeProfile;

// A random walk from a fixed seed, built once and shared by both row counts, so their times
// compare the same bars.
const std::vector<Bar> &bars()
{
    static const std::vector<Bar> history = [] {
        std::mt19937_64 random(11);
        std::normal_distribution<double> step(0, 0.4);
        std::uniform_real_distribution<double> wick(0, 0.6);
        std::uniform_real_distribution<double> ticks(0, 300);
        std::vector<Bar> out;
        out.reserve(NativeVolumeProfile::kMostBars);
        double price = 2315.45;
        for (int i = 0; i < NativeVolumeProfile::kMostBars; ++i) {
            const double open = price;
            // The floor of 1.0 keeps prices positive: a wick is under 0.6, so even a bar at the
            // floor has its low above 0.4.
            const double close = std::max(1.0, open + step(random));
            // Braces evaluate their items left to right, which fixes the order of the three draws;
            // in a parenthesised call that order would be unspecified.
            out.push_back(Bar{1.7e9 + 60.0 * i, open, std::max(open, close) + wick(random),
                              std::min(open, close) - wick(random), close, ticks(random)});
            price = close;
        }
        return out;
    }();
    return history;
}

void profile(benchmark::State &state)
{
    const std::vector<Bar> &all = bars();
    // Times are whole seconds, so the conversion drops nothing and the range runs from the first
    // bar to the last.
    const auto start = qint64(all.front().time);
    const auto end = qint64(all.back().time);
    for (auto _ : state) {
        const NativeVolumeProfile p =
            NativeVolumeProfile::calculate(all, start, end, int(state.range(0)), 0.7, NativeVolumeKind::tick);
        benchmark::DoNotOptimize(p.pointOfControl);
    }
    // Counts bars, not calls, so the report also gives bars per second.
    state.SetItemsProcessed(state.iterations() * qint64(all.size()));
}

} // namespace

BENCHMARK(profile)->Arg(500)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
