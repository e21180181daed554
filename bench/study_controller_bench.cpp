// Ten studies of one chart on 120,000 bars, calculated in background workers through the chart's
// result cache and the shared queue (two at a time) each time a new history arrives.
#include "kelvaro_workspace/core/native_chart/studies/native_study_controller.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_engine.h"
#include "testing/run_task.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using namespace dez;
using namespace dez::chart;

// The history is built on the first call and shared afterwards. The fixed seed gives the same bars
// in every run of one build, so timings stay comparable.
const std::vector<Bar> &bars()
{
    static const std::vector<Bar> history = [] {
        std::mt19937_64 random(5);
        std::normal_distribution<double> step(0, 0.4);
        std::uniform_real_distribution<double> wick(0, 0.6);
        std::uniform_real_distribution<double> lots(0, 300);
        std::vector<Bar> out;
        double price = 1.1;
        for (std::size_t i = 0; i < NativeStudyEngine::kMaximumBars; ++i) {
            const double open = price;
            // The floor of 0.5 keeps the walk positive, however many downward steps follow one
            // another.
            const double close = std::max(0.5, open + step(random) * 0.001);
            // Wicks are never negative, so high is at least the larger of open and close, and low
            // at most the smaller. Bars are 60 seconds apart to match the chart's M1: bar 2 is at
            // 1.7e9 + 120.
            out.push_back(Bar{1.7e9 + 60.0 * double(i), open, std::max(open, close) + wick(random) * 0.001,
                              std::min(open, close) - wick(random) * 0.001, close, lots(random)});
            price = close;
        }
        return out;
    }();
    return history;
}

std::vector<NativeStudyConfiguration> tenStudies()
{
    const QStringList names = {u"Moving Average"_qs, u"Moving Average Exponential"_qs, u"Moving Average Weighted"_qs,
                               u"Bollinger Bands"_qs, u"MACD"_qs, u"Relative Strength Index"_qs,
                               u"Average True Range"_qs, u"Standard Deviation"_qs, u"Commodity Channel Index"_qs,
                               u"Momentum"_qs};
    std::vector<NativeStudyConfiguration> out;
    for (int i = 0; i < names.size(); ++i)
        out.emplace_back(QStringLiteral("study-%1").arg(i), names[i]);
    return out;
}

bool allSettled(const NativeChartStudyController &controller)
{
    const auto entries = controller.entries();
    // An empty list counts as settled, because none_of is true when there is nothing to test.
    return std::none_of(entries.begin(), entries.end(), [](const NativeStudyInstance &e) { return e.loading; });
}

void tenStudiesOnANewHistory(benchmark::State &state)
{
    const NativeChartIdentity chart(u"o1"_qs, u"a1"_qs, u"EURUSD"_qs, u"M1"_qs, u"g1"_qs);
    NativeChartStudyController controller(chart, [] {});
    controller.setData(bars(), u"r0"_qs);
    // Each add finishes before the next starts and before the timed loop, so first-time setup is
    // not measured.
    for (const auto &study : tenStudies())
        dez::testing::runTask(controller.add(study), 600000);
    int revision = 0;
    for (auto _ : state) {
        // The bars are the same every time, so only the revision text (r1, r2, ...) marks a new
        // history. The wait below counts on setData having marked the studies as loading before it
        // returns.
        controller.setData(bars(), QStringLiteral("r%1").arg(++revision));
        dez::testing::spinUntil([&] { return allSettled(controller); }, 600000);
    }
    // The 10 must match the length of tenStudies(). With 120,000 bars, one pass counts 1,200,000
    // items.
    state.SetItemsProcessed(state.iterations() * 10 * qint64(bars().size()));
}

} // namespace

// The calculation runs on worker threads, which the main thread's CPU time leaves out, so wall
// time is the measure.
BENCHMARK(tenStudiesOnANewHistory)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // the workers report back on the event loop
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
