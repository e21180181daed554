// "Copy CSV" of a report with 10,000 trades. The calling thread only takes the report's trade list;
// the CSV text is built in a worker. The figures are the quickest of the runs, beside a compact
// JSON write of the same trades (the cheapest whole text of them) as the baseline.
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/research/research_trades.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

namespace {

constexpr int kTrades = 10000;
constexpr double kListBudgetMs = 8;    // the calling thread: half a 60 Hz frame
constexpr double kCsvBudgetMs = 100;   // the worker: done well before a member looks for the paste

// Infinity lets the first timed run replace the start value through std::min. A figure whose
// benchmark never ran, for example because a filter left it out, stays infinite and so counts as
// over budget in main.
double g_listMs = std::numeric_limits<double>::infinity();
double g_csvMs = std::numeric_limits<double>::infinity();
double g_jsonMs = std::numeric_limits<double>::infinity();

const QJsonObject &report()
{
    // Built on the first call and kept for the whole process, so the three benchmarks read the
    // same trades.
    static const QJsonObject held = [] {
        QJsonArray trades;
        // The times are int sums: the last exitTime is 1700003000 + 9999 * 300 = 1703002700, which
        // still fits 32 bits, but about 1.5 million trades would overflow. The profit falls from
        // 197 to -102 and repeats every 300 trades, so the text holds gains and losses; gross less
        // costs gives pnl, as in 200 - 3 = 197.
        for (int i = 0; i < kTrades; ++i)
            trades.append(QJsonObject{
                {QStringLiteral("time"), 1700000000 + i * 300}, {QStringLiteral("bull"), i % 2 == 0},
                {QStringLiteral("signal"), QStringLiteral("Bullish order block")}, {QStringLiteral("entry"), 2345.125 + i % 97},
                {QStringLiteral("entryFill"), 2345.145 + i % 97}, {QStringLiteral("stop"), 2340.5}, {QStringLiteral("target"), 2360.75},
                {QStringLiteral("riskCash"), 100.0}, {QStringLiteral("units"), 21.62}, {QStringLiteral("outcome"), QStringLiteral("Target")},
                {QStringLiteral("exitTime"), 1700003000 + i * 300}, {QStringLiteral("exitFill"), 2360.75},
                {QStringLiteral("pnl"), 197.0 - i % 300}, {QStringLiteral("gross"), 200.0 - i % 300}, {QStringLiteral("costs"), 3.0},
                {QStringLiteral("r"), 1.97}, {QStringLiteral("bars"), 12}, {QStringLiteral("buyers"), 61.5},
                {QStringLiteral("sellers"), 38.5}, {QStringLiteral("delta"), 912}, {QStringLiteral("stopSource"), QStringLiteral("Order block edge")},
                {QStringLiteral("ambiguous"), false}, {QStringLiteral("realized"), 197.0}, {QStringLiteral("remainingUnits"), 0},
                {QStringLiteral("activeStop"), 2340.5}, {QStringLiteral("breakevenTime"), 1700001500 + i * 300}});
        return QJsonObject{{QStringLiteral("trades"), trades}};
    }();
    return held;
}

double millisSince(std::chrono::steady_clock::time_point start)
{
    // The double-based duration keeps fractions of a millisecond, which a list time under the 8 ms
    // budget needs.
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void tradeList(benchmark::State &state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The first pass may also build the report inside the timed span; keeping the minimum of
        // five passes drops that cost from g_listMs.
        const QList<QJsonObject> trades = dez::objects(report().value(QStringLiteral("trades")));
        benchmark::DoNotOptimize(trades.size());
        // Read before the list goes out of scope, so freeing it is not part of the figure.
        g_listMs = std::min(g_listMs, millisSince(start));
    }
}
BENCHMARK(tradeList)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void csv(benchmark::State &state)
{
    // Taken before the loop, so g_csvMs covers only the writing of the text.
    const QList<QJsonObject> trades = dez::objects(report().value(QStringLiteral("trades")));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QString text = dez::researchCsv(trades);
        benchmark::DoNotOptimize(text.size());
        g_csvMs = std::min(g_csvMs, millisSince(start));
    }
}
BENCHMARK(csv)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void compactJson(benchmark::State &state)
{
    const QJsonArray trades = report().value(QStringLiteral("trades")).toArray();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Wrapping the array in a document is timed along with the write.
        const QByteArray text = QJsonDocument(trades).toJson(QJsonDocument::Compact);
        benchmark::DoNotOptimize(text.size());
        g_jsonMs = std::min(g_jsonMs, millisSince(start));
    }
}
BENCHMARK(compactJson)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("CSV of %d trades, quickest of the runs: taking the trade list %.2f ms on the calling thread (budget %.0f ms); "
                "the CSV text %.2f ms in the worker (budget %.0f ms); a compact JSON write of the same trades %.2f ms\n",
                kTrades, g_listMs, kListBudgetMs, g_csvMs, kCsvBudgetMs, g_jsonMs);
    // A figure exactly on its budget passes, and one over it makes the exit code 1. The JSON time
    // is only printed for comparison and cannot fail the run.
    return g_listMs > kListBudgetMs || g_csvMs > kCsvBudgetMs ? 1 : 0;
}
