// Execution frames without an activity mark on the hosted Tressane page, while a status read is in
// flight. Every such frame asks for a read; the page folds them into one further read, so a burst
// of any length costs the server one read in flight plus one queued. The figure is the time a
// frame takes on the user-interface thread, beside the baseline of a frame whose activity mark is
// unchanged (it asks for nothing).
// Budget: a frame at most 1 ms (an input event's budget), and exactly two reads for the burst.
#include "bench/bench_quickest.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/trading/trading_frame.h"
#include "kelvaro_workspace/core/tressane/tressane_events.h"
#include "kelvaro_workspace/ui/bots/tressane_workspace.h"
#include "testing/routes/account_routes.h"
#include "testing/routes/document_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/routes/tressane_routes.h"

#include <QApplication>
#include <QDeadlineTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <memory>

namespace {
constexpr double kFrameBudgetMs = 1;
const QString kBenchAccount = QStringLiteral("acc-1");
const QString kBenchPath = QStringLiteral("/api/tressane");
double g_foldedMs = std::numeric_limits<double>::infinity();
double g_quietMs = std::numeric_limits<double>::infinity();
int g_burstReads = -1;

bool settle(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

// A signed-in account with an installed engine, its page open and its first read done.
struct BenchPage {
    dez::testing::StoreFixture f;
    dez::testing::AccountRoutes accounts{f.server, QStringLiteral("m1")};
    dez::testing::DocumentRoutes documents{f.server};
    dez::testing::TressaneRoutes tressane{f.server, accounts, documents};
    std::unique_ptr<dez::TressaneWorkspace> page;

    BenchPage()
    {
        accounts.sessionCookie.clear();
        accounts.addAccount(kBenchAccount, QStringLiteral("5001"), QStringLiteral("Kel-Live"));
        documents.set(QStringLiteral("preferences"), 4, dez::testing::TressaneRoutes::savedStrategy());
        tressane.addSettings(kBenchAccount);
        QJsonObject answer = accounts.tressane.value(kBenchAccount);
        answer.insert(QStringLiteral("engineInstalled"), true);
        accounts.tressane.insert(kBenchAccount, answer);
        f.signIn(kBenchAccount);
        page = std::make_unique<dez::TressaneWorkspace>(f.store.get());
        settle([this] { return page->status().has_value() && !page->loading(); });
    }
    void hear(const QJsonObject &frame)
    {
        const dez::TradingExecutionFrame record{0, QString(), QString(), frame.value(QStringLiteral("execution")).toObject(),
                                                QJsonValue(), QJsonValue()};
        page->events()->hear(record, page->events()->key(), kBenchAccount);
    }
};

const QJsonObject &unmarkedFrame()
{
    static const QJsonObject frame{{QStringLiteral("type"), QStringLiteral("execution")},
                                   {QStringLiteral("execution"), QJsonObject{{QStringLiteral("tick"), 1}}}};
    return frame;
}
} // namespace

static void BM_UnmarkedFramesDuringARead(benchmark::State &state)
{
    BenchPage x;
    const int before = x.f.sent(kBenchPath);
    x.f.server.routeOnce(QStringLiteral("GET"), kBenchPath,
                         dez::testing::DoubleReply::json(x.accounts.tressaneAnswer(kBenchAccount)).date(dez::deviceNow()).held());
    x.hear(unmarkedFrame()); // this frame's read is the one held in flight
    settle([&x] { return x.f.server.heldCount() == 1; });
    for (auto _ : state)
        timeQuickest(g_foldedMs, [&x] { x.hear(unmarkedFrame()); });
    x.f.server.releaseAll();
    settle([&x, before] { return x.f.sent(kBenchPath) >= before + 2 && !x.page->loading(); });
    g_burstReads = x.f.sent(kBenchPath) - before;
}
BENCHMARK(BM_UnmarkedFramesDuringARead);

static void BM_FramesWithTheSameActivity(benchmark::State &state)
{
    BenchPage x;
    QJsonObject marked = unmarkedFrame();
    marked.insert(QStringLiteral("execution"), QJsonObject{{QStringLiteral("activity"), 7}});
    x.hear(marked);
    settle([&x] { return !x.page->loading(); });
    for (auto _ : state)
        timeQuickest(g_quietMs, [&x, &marked] { x.hear(marked); });
}
BENCHMARK(BM_FramesWithTheSameActivity);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("unmarked execution frame during a read: %.4f ms, frame with the same activity (baseline) %.4f ms, "
                "budget %.1f ms; reads for the burst %d, budget 2 (one in flight, one queued)\n",
                g_foldedMs, g_quietMs, kFrameBudgetMs, g_burstReads);
    return g_foldedMs <= kFrameBudgetMs && g_burstReads == 2 ? 0 : 1;
}
