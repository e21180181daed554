// A market's kept drawing set may reach 6 MB and is written on every save, pull and write. The
// member feels only what the write holds the UI thread for: the UI thread's own processor time
// per write measures that, beside the whole write and beside the baseline of the previous
// implementation, which encoded, wrote and flushed the same set on the calling thread (all of its
// time held the UI thread). A probe timer on the event loop also gives the longest stall seen,
// which on a machine shared with other work includes the scheduler's own pauses.
// Budget: at most 8 ms of the UI thread per write (half of a 60 Hz frame).
#include "kelvaro_workspace/core/native_chart/drawings/market_drawings_repository.h"

#include "kelvaro_workspace/core/base/file_replace.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawings.h"

#include "testing/run_task.h"
#include "testing/temp_folders.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

constexpr double kBudgetMs = 8.0;
double g_uiThreadMs = 0;

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// About 6 MB once encoded: the drawings and their synced twin.
dez::NativeMarketDrawingsKept largeSet()
{
    dez::NativeMarketDrawingsKept kept;
    QList<QJsonObject> drawings;
    for (int i = 0; i < 4600; ++i)
        drawings.append(dez::NativeDrawing(QStringLiteral("drawing-%1").arg(i), QStringLiteral("trend_line"),
                                           {{1700000000.0 + i * 60, 2300.25 + i * 0.01}, {1700003600.0 + i * 60, 2310.5}})
                            .toJson()
                            .toObject());
    kept.drawings = drawings;
    kept.synced = drawings;
    kept.revision = 42;
    return kept;
}

QCoro::Task<> signalEnd(QCoro::Task<> task, bool *done, QEventLoop *loop)
{
    co_await std::move(task);
    *done = true;
    loop->quit();
}

// Waits for the write in an event loop that sleeps between events, so the UI thread's processor
// time is the write's own.
void waitIdle(QCoro::Task<> task)
{
    QEventLoop loop;
    bool done = false;
    auto running = signalEnd(std::move(task), &done, &loop);
    if (!done)
        loop.exec();
}

// Times the gaps between turns of the event loop while it runs.
class StallProbe {
public:
    StallProbe()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const double gapMs = double(now - m_last) / 1e6;
            m_last = now;
            m_longestMs = std::max(m_longestMs, gapMs);
        });
        m_clock.start();
        m_timer.start();
    }
    void stop()
    {
        m_timer.stop();
        // The stretch since the last turn counts too.
        const double gapMs = double(m_clock.nsecsElapsed() - m_last) / 1e6;
        m_longestMs = std::max(m_longestMs, gapMs);
    }
    double longestMs() const { return m_longestMs; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    double m_longestMs = 0;
};

} // namespace

static void BM_KeepLargeSet(benchmark::State &state)
{
    dez::testing::TempFolders folders;
    auto repository = std::make_shared<dez::NativeMarketDrawingsRepository>();
    const dez::NativeMarketDrawingsKept kept = largeSet();
    double uiThread = 0;
    double longest = 0;
    double whole = 0;
    int runs = 0;
    for (auto _ : state) {
        // The UI thread's processor time, with the event loop waiting idle for the worker.
        QElapsedTimer clock;
        clock.start();
        const double cpu = threadCpuMs();
        waitIdle(repository->writeKept(QStringLiteral("member-1"), QStringLiteral("XAU_USD"), kept, [] { return true; }));
        uiThread += threadCpuMs() - cpu;
        whole += double(clock.nsecsElapsed()) / 1e6;
        // Again with the probe turning the loop.
        StallProbe probe;
        dez::testing::runTask(repository->writeKept(QStringLiteral("member-1"), QStringLiteral("XAU_USD"), kept,
                                                    [] { return true; }));
        probe.stop();
        longest = std::max(longest, probe.longestMs());
        ++runs;
    }
    state.counters["write_ms"] = whole / runs;
    state.counters["ui_thread_ms"] = uiThread / runs;
    state.counters["longest_stall_ms"] = longest;
    state.counters["budget_ms"] = kBudgetMs;
    g_uiThreadMs = std::max(g_uiThreadMs, uiThread / runs);
}
BENCHMARK(BM_KeepLargeSet)->Unit(benchmark::kMillisecond)->Iterations(10);

// The baseline, the previous implementation: the set encoded, written and flushed where the
// caller stands, so the UI thread was held for all of it.
static void BM_BlockingWriteOfTheSameSet(benchmark::State &state)
{
    dez::testing::TempFolders folders;
    const dez::NativeMarketDrawingsKept kept = largeSet();
    const QString path = folders.support() + QStringLiteral("/baseline.json");
    qsizetype size = 0;
    for (auto _ : state) {
        QJsonArray drawings;
        for (const QJsonObject &drawing : kept.drawings)
            drawings.append(drawing);
        QJsonArray synced;
        for (const QJsonObject &drawing : *kept.synced)
            synced.append(drawing);
        const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("schema"), 1},
                                                           {QStringLiteral("drawings"), drawings},
                                                           {QStringLiteral("synced"), synced}})
                                     .toJson(QJsonDocument::Compact);
        size = bytes.size();
        benchmark::DoNotOptimize(dez::replaceFile(path, path + QStringLiteral(".tmp"), bytes));
    }
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_BlockingWriteOfTheSameSet)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // the write reports back on the event loop
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("kept drawings write: %.2f ms of the UI thread per write (budget %.0f ms)\n", g_uiThreadMs, kBudgetMs);
    return g_uiThreadMs > kBudgetMs ? 1 : 0;
}
