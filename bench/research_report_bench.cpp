// A research report of 50 MB kept on the device and read back: the encoding, the file and the
// decoding run in a worker, so the calling thread only waits. The figure is the longest the calling
// thread was held while a 1 ms timer stands for the screens, beside a bare parse of the same bytes
// on the calling thread (what a read without the worker would hold it for).
#include "kelvaro_workspace/core/store/research_cache.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>

#include <QCoroFuture>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <limits>

namespace {

constexpr double kHoldBudgetMs = 8; // half a 60 Hz frame
constexpr qint64 kReportBytes = 50'000'000;

// The quickest of the runs: a loaded machine adds its own pauses to any single one.
double g_writeHoldMs = std::numeric_limits<double>::infinity();
double g_readHoldMs = std::numeric_limits<double>::infinity();
double g_bareParseMs = std::numeric_limits<double>::infinity();
double g_idleHoldMs = 0;
double g_workerParseHoldMs = std::numeric_limits<double>::infinity();

QJsonObject trade(int i)
{
    return QJsonObject{
        {QStringLiteral("time"), 1700000000 + i * 300},
        {QStringLiteral("bull"), i % 2 == 0},
        {QStringLiteral("signal"), QStringLiteral("Bullish order block")},
        {QStringLiteral("entry"), 2345.125 + i % 97},
        {QStringLiteral("entryFill"), 2345.145 + i % 97},
        {QStringLiteral("stop"), 2340.5},
        {QStringLiteral("target"), 2360.75},
        {QStringLiteral("riskCash"), 100.0},
        {QStringLiteral("units"), 21.62},
        {QStringLiteral("outcome"), QStringLiteral("Target")},
        {QStringLiteral("exitTime"), 1700003000 + i * 300},
        {QStringLiteral("exitFill"), 2360.75},
        {QStringLiteral("pnl"), 197.0 - i % 300},
        {QStringLiteral("r"), 1.97},
        {QStringLiteral("ruleTrace"), QJsonArray{QJsonObject{{QStringLiteral("stage"), QStringLiteral("entry")},
                                                             {QStringLiteral("time"), 1700000000 + i * 300},
                                                             {QStringLiteral("passed"), true}}}},
    };
}

// A result whose compact text is about 50 MB.
const QJsonObject &largeResult()
{
    static const QJsonObject result = [] {
        QJsonArray trades;
        QJsonArray equity;
        qint64 size = 0;
        for (int i = 0; size < kReportBytes; ++i) {
            const QJsonObject t = trade(i);
            size += QJsonDocument(t).toJson(QJsonDocument::Compact).size() + 60;
            trades.append(t);
            equity.append(QJsonObject{{QStringLiteral("time"), 1700003000 + i * 300}, {QStringLiteral("value"), 10000.0 + i}});
        }
        return QJsonObject{{QStringLiteral("report"), QJsonObject{{QStringLiteral("trades"), trades}, {QStringLiteral("equity"), equity}}},
                           {QStringLiteral("count"), 250000},
                           {QStringLiteral("warmup"), 500}};
    }();
    return result;
}

// The longest gap between two ticks of a 1 ms timer while the task runs.
template<typename Task>
double longestHold(Task task)
{
    QElapsedTimer sinceTick;
    double longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    sinceTick.start();
    ticker.start();
    dez::testing::runTask(std::move(task), 600000);
    ticker.stop();
    return std::max(longest, sinceTick.nsecsElapsed() / 1e6);
}

QCoro::Task<> restoreOnce(dez::ResearchCache *cache, QString owner, std::optional<QJsonObject> *record)
{
    auto reading = cache->read(std::move(owner), QStringLiteral("XAU_USD"), QStringLiteral("M1"));
    *record = co_await std::move(reading);
}

void keepAndRestore(benchmark::State &state)
{
    dez::testing::TempFolders folders;
    dez::ResearchCache cache;
    const QJsonObject &result = largeResult();
    const QString owner = QStringLiteral("m1");
    for (auto _ : state) {
        g_writeHoldMs = std::min(g_writeHoldMs, longestHold(cache.write(owner, QStringLiteral("XAU_USD"), QStringLiteral("M1"),
                                                                         QJsonObject(), result)));
        // The record is let go after the measure: freeing it is its holder's work, not the cache's.
        std::optional<QJsonObject> record;
        g_readHoldMs = std::min(g_readHoldMs, longestHold(restoreOnce(&cache, owner, &record)));
        benchmark::DoNotOptimize(record->size());
    }
}
BENCHMARK(keepAndRestore)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same wait on a worker that only sleeps: how late the timer ticks on this machine anyway.
QCoro::Task<> idleWorker()
{
    auto sleeping = QtConcurrent::run([] { QThread::msleep(3000); });
    co_await sleeping;
}

void idleWait(benchmark::State &state)
{
    for (auto _ : state)
        g_idleHoldMs = std::max(g_idleHoldMs, longestHold(idleWorker()));
}
BENCHMARK(idleWait)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A bare parse of the same bytes in a worker: what the worker's own work costs the calling thread.
QCoro::Task<> parseInWorker(QByteArray bytes)
{
    auto parsing = QtConcurrent::run([bytes] { return QJsonDocument::fromJson(bytes).object().size(); });
    benchmark::DoNotOptimize(co_await parsing);
}

void workerParse(benchmark::State &state)
{
    const QByteArray bytes = QJsonDocument(largeResult()).toJson(QJsonDocument::Compact);
    for (auto _ : state)
        g_workerParseHoldMs = std::min(g_workerParseHoldMs, longestHold(parseInWorker(bytes)));
}
BENCHMARK(workerParse)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void bareParse(benchmark::State &state)
{
    const QByteArray bytes = QJsonDocument(largeResult()).toJson(QJsonDocument::Compact);
    state.counters["bytes"] = double(bytes.size());
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const QJsonDocument document = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(document.object().size());
        g_bareParseMs = std::min(g_bareParseMs, clock.nsecsElapsed() / 1e6);
    }
}
BENCHMARK(bareParse)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("a 50 MB research report, quickest of the runs: the calling thread held at most %.2f ms while keeping it and %.2f ms while "
                "restoring it (budget %.0f ms); a bare parse of the same bytes on the calling thread takes %.2f ms, and "
                "a wait on a sleeping worker holds it %.2f ms, on a worker parsing those bytes %.2f ms\n",
                g_writeHoldMs, g_readHoldMs, kHoldBudgetMs, g_bareParseMs, g_idleHoldMs, g_workerParseHoldMs);
    return g_writeHoldMs > kHoldBudgetMs || g_readHoldMs > kHoldBudgetMs ? 1 : 0;
}
