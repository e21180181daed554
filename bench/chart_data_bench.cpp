// Chart history: merging a history page into a long history, and the on-disk archive writing and
// reading a long history page by page. Both must grow linearly with the number of bars.
#include "kelvaro_workspace/core/chart_data/chart_history.h"
#include "kelvaro_workspace/core/chart_data/chart_history_archive.h"
#include "kelvaro_workspace/core/base/json_readers.h"

#include "testing/run_task.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {
constexpr double kStart = 1700000000;
constexpr double kStep = 60;

QJsonObject candles(int first, int count)
{
    QJsonArray list;
    QJsonArray rsi;
    for (int i = first; i < first + count; ++i) {
        const double open = 2300 + 20 * std::sin(i * 0.01);
        const double close = open + std::sin(i * 0.7);
        list.append(dez::Bar{kStart + i * kStep, open, std::max(open, close) + 0.4, std::min(open, close) - 0.4,
                             close, double(100 + i % 50)}
                        .json());
        rsi.append(50 + 20 * std::sin(i * 0.05));
    }
    return QJsonObject{{QStringLiteral("timeframe"), QStringLiteral("M1")},
                       {QStringLiteral("candles"), list},
                       {QStringLiteral("rsi"), rsi}};
}
} // namespace

// A 5,000-bar page just older than a history of n bars, merged in front of it.
static void BM_MergeOlderPage(benchmark::State &state)
{
    const int n = int(state.range(0));
    const QJsonObject history = candles(5000, n);
    const QJsonObject page = candles(0, 5000);
    for (auto _ : state) {
        const QJsonObject merged = dez::mergeChartHistory(page, history, true);
        benchmark::DoNotOptimize(merged.size());
    }
    state.SetComplexityN(n + 5000);
}
BENCHMARK(BM_MergeOlderPage)->Arg(30000)->Arg(60000)->Arg(120000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// A fresh 5,000-bar answer overlapping the newest end of a history of n bars.
static void BM_MergeFreshAnswer(benchmark::State &state)
{
    const int n = int(state.range(0));
    const QJsonObject history = candles(0, n);
    const QJsonObject fresh = candles(n - 2500, 5000);
    for (auto _ : state) {
        const QJsonObject merged = dez::mergeChartHistory(history, fresh);
        benchmark::DoNotOptimize(merged.size());
    }
    state.SetComplexityN(n + 5000);
}
BENCHMARK(BM_MergeFreshAnswer)->Arg(30000)->Arg(60000)->Arg(120000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// n bars written as pages of 10,000 (newest first, as the history fills backwards) and read back.
static void BM_ArchiveWriteAndRead(benchmark::State &state)
{
    const int n = int(state.range(0));
    constexpr int page = dez::ChartArchive::kMostCandlesPerPage;
    QList<QJsonObject> pages;
    for (int first = n - page; first >= 0; first -= page)
        pages.append(candles(first, page));
    for (auto _ : state) {
        QTemporaryDir root;
        const QString dir = root.path() + QStringLiteral("/chart");
        auto archive = dez::testing::runTask(dez::ChartArchive::acquire(dir), 600000);
        for (const QJsonObject &p : pages)
            dez::testing::runTask(archive->add(p), 600000);
        qsizetype read = 0;
        for (int first = 0; first < n; first += page) {
            const auto stored = dez::testing::runTask(archive->at(kStart + first * kStep), 600000);
            read += stored ? stored->value(u"candles").toArray().size() : 0;
        }
        if (read != n)
            state.SkipWithError("the archive did not give back every bar");
        dez::ChartArchive::forget(dir);
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_ArchiveWriteAndRead)
    ->Arg(30000)
    ->Arg(60000)
    ->Arg(120000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // the archive's writes and background work report on the event loop
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
