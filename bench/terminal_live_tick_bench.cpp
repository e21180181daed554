// A live price tick on the workspace terminal's chart after older pages brought it to 30,000
// candles. The tick path gives the chart its bars with the live candle applied to the parsed
// history the page keeps; the baseline is what a whole-page redraw did on every tick: the study
// visibility pass over the snapshot and the candle parsing of all 30,000 candles.
// Budget: a tick at most 1 ms on the user-interface thread (an input event's budget).
#include "bench/bench_bars.h"
#include "bench/bench_quickest.h"
#include "kelvaro_workspace/core/chart_data/chart_history.h"
#include "kelvaro_workspace/core/chart_data/chart_live_price.h"
#include "kelvaro_workspace/core/chart_data/chart_study_visibility.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <limits>

namespace {
constexpr int kCandles = 30000;
constexpr double kStep = 300; // M5
constexpr double kTickBudgetMs = 1;
double g_tickMs = std::numeric_limits<double>::infinity();
double g_redrawMs = std::numeric_limits<double>::infinity();

const QList<dez::Bar> &history()
{
    static const QList<dez::Bar> bars = benchBars(kCandles, kStep);
    return bars;
}

const QJsonObject &snapshot()
{
    static const QJsonObject chart = [] {
        QJsonArray candles;
        for (const dez::Bar &bar : history())
            candles.append(bar.json());
        return QJsonObject{{QStringLiteral("timeframe"), QStringLiteral("M5")}, {QStringLiteral("candles"), candles}};
    }();
    return chart;
}

dez::ChartPriceTick tick(int n)
{
    const dez::Bar &last = history().last();
    return dez::ChartPriceTick{QStringLiteral("XAU_USD"), last.close + (n % 7) * 0.1, last.close + (n % 7) * 0.1 + 0.3,
                               last.time + 1 + n * 0.001};
}
} // namespace

static void BM_TickOnTheChartLayer(benchmark::State &state)
{
    dez::ChartLivePrice live;
    const QList<dez::Bar> &bars = history();
    int n = 0;
    for (auto _ : state) {
        timeQuickest(g_tickMs, [&] {
            live.add(tick(++n));
            benchmark::DoNotOptimize(live.bars(bars, QStringLiteral("M5"), bars.last().time));
        });
    }
}
BENCHMARK(BM_TickOnTheChartLayer);

static void BM_TickAsAWholePageRedraw(benchmark::State &state)
{
    dez::ChartLivePrice live;
    const QJsonObject prefs{{QStringLiteral("kelvaroEnabled"), true}};
    int n = 0;
    for (auto _ : state) {
        timeQuickest(g_redrawMs, [&] {
            live.add(tick(++n));
            const QJsonObject data = dez::chartStudyVisibility(snapshot(), QJsonObject(), prefs);
            const QList<dez::Bar> bars = dez::chartBars(data);
            benchmark::DoNotOptimize(live.bars(bars, QStringLiteral("M5"), bars.last().time));
        });
    }
}
BENCHMARK(BM_TickAsAWholePageRedraw);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("live tick on %d candles: chart layer %.3f ms, whole-page redraw (baseline) %.3f ms, budget %.1f ms\n",
                kCandles, g_tickMs, g_redrawMs, kTickBudgetMs);
    return g_tickMs <= kTickBudgetMs ? 0 : 1;
}
