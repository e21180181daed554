/*
 * Runs timed steps through a WriteChain and records their starts and ends in a Trace, then checks
 * order, overlap and outcomes. A second test sends the failure of a detached task to its sink.
 * Both need a running event loop, since the waits are timers.
 */
#include "kelvaro_workspace/core/base/write_chain.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"

#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QCoroTimer>
#include <QTimer>
#include <QtTest>

using namespace dez;
using dez::testing::runTask;

namespace {
struct Trace {
    QStringList events;
    int running = 0;
    int mostAtOnce = 0;
};

// The name is taken by value because a coroutine outlives the call that started it, and a
// reference could dangle across the wait.
QCoro::Task<int> step(Trace *trace, QString name, int waitMs, bool fail)
{
    trace->events.append(QStringLiteral("start ") + name);
    // Counts itself before comparing, so a step running alone records 1 and any overlap records
    // more.
    trace->mostAtOnce = std::max(trace->mostAtOnce, ++trace->running);
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(waitMs);
    co_await timer;
    --trace->running;
    // Recorded before the throw, so a failing step leaves an end event as well.
    trace->events.append(QStringLiteral("end ") + name);
    if (fail)
        throw StateError(QStringLiteral("step %1 failed").arg(name));
    co_return int(name.size());
}

QCoro::Task<int> queued(WriteChain *chain, Trace *trace, QString name, int waitMs, bool fail)
{
    co_return co_await chain->run<int>([=] { return step(trace, name, waitMs, fail); });
}

QCoro::Task<QStringList> runThree(WriteChain *chain, Trace *trace)
{
    QStringList outcomes;
    // Queued together: the first waits longest, so overlap would show in the order of the ends.
    auto a = queued(chain, trace, QStringLiteral("a"), 40, false);
    // A QCoro task starts when it is called, so all three steps have joined the chain, in this
    // order, before the first co_await.
    auto b = queued(chain, trace, QStringLiteral("bb"), 5, true);
    auto c = queued(chain, trace, QStringLiteral("ccc"), 1, false);
    // A step returns the length of its name: 1 for "a" and 3 for "ccc".
    outcomes.append(QString::number(co_await std::move(a)));
    try {
        co_await std::move(b);
        outcomes.append(QStringLiteral("b succeeded"));
    } catch (const StateError &e) {
        outcomes.append(e.sentence());
    }
    outcomes.append(QString::number(co_await std::move(c)));
    co_return outcomes;
}

QCoro::Task<> failing()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw FormatError(QStringLiteral("broken"));
}
} // namespace

class WriteChainTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stepsRunOneAtATimeInOrder()
    {
        WriteChain chain;
        Trace trace;
        const QStringList outcomes = runTask(runThree(&chain, &trace));
        QCOMPARE(trace.mostAtOnce, 1);
        QCOMPARE(trace.events, (QStringList{"start a", "end a", "start bb", "end bb", "start ccc", "end ccc"}));
        // The failed step is heard by its own caller only; the chain goes on.
        QCOMPARE(outcomes, (QStringList{"1", "step bb failed", "3"}));
        QCOMPARE(chain.pending(), 0);
    }

    void failureOfADetachedTaskReachesItsSink()
    {
        QString heard;
        // The sink writes to a local by reference, so the test has to stay in this scope until the
        // failure has arrived.
        startDetached(failing(), [&](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const Failure &f) {
                heard = f.sentence();
            }
        });
        // Keeps the event loop turning, without which the sleep in failing() would not end.
        QVERIFY(testing::spinUntil([&] { return !heard.isEmpty(); }));
        QCOMPARE(heard, QStringLiteral("broken"));
    }
};

DEZ_TEST_GUILESS_MAIN(WriteChainTest)
#include "write_chain_test.moc"
