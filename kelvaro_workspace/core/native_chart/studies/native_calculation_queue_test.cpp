/*
 * Checks the queue's limits, start order and failure handling with jobs that settle only when a
 * test emits their signal. Submitting a job starts a detached coroutine that awaits the queue and
 * writes the result into a shared outcome. The tests then settle jobs in a chosen order and poll
 * the outcomes, since resumption may need the event loop.
 */
#include "kelvaro_workspace/core/native_chart/studies/native_calculation_queue.h"

#include "testing/test_main.h"

#include "kelvaro_workspace/core/base/detached.h"

#include <QtTest>

#include <memory>
#include <optional>

using namespace dez;
using namespace dez::chart;

namespace {

// A task the test finishes by hand.
class Job : public QObject {
    Q_OBJECT
public:
    bool started = false;
    void finish(int value) { Q_EMIT finished(value); }
    void fail() { Q_EMIT failed(); }
Q_SIGNALS:
    void finished(int value);
    void failed();
};

QCoro::Task<int> work(Job *job)
{
    // Set before the first suspension, so the flag shows whether the queue has called this task
    // yet.
    job->started = true;
    // The signal is not remembered: a finish emitted before this await begins is lost, so a test
    // must see the job started first.
    const int value = co_await qCoro(job, &Job::finished);
    co_return value;
}

QCoro::Task<int> failing(Job *job)
{
    job->started = true;
    co_await qCoro(job, &Job::failed);
    throw StateError(QStringLiteral("The study failed."));
}

struct Outcome {
    std::optional<int> value;
    QString failure;
    bool done = false;
};

QCoro::Task<> keep(QCoro::Task<int> task, std::shared_ptr<Outcome> out)
{
    try {
        out->value = co_await std::move(task);
    } catch (const Failure &f) {
        out->failure = f.sentence();
    }
    // Reached after a value and after a caught Failure alike, so done alone does not mean success.
    out->done = true;
}

std::shared_ptr<Outcome> submit(NativeCalculationQueue &queue, Job *job, bool fails = false)
{
    // Shared with the detached coroutine, so a caller may drop the returned pointer while the job
    // is still pending.
    auto out = std::make_shared<Outcome>();
    std::function<QCoro::Task<int>()> task = [job, fails] { return fails ? failing(job) : work(job); };
    startDetached(keep(queue.run<int>(std::move(task)), out));
    return out;
}

} // namespace

class NativeCalculationQueueTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void twoRunTheBoundWaitsAndMoreIsRefused()
    {
        NativeCalculationQueue queue(2);
        Job a, b, c, d, e;
        auto ra = submit(queue, &a);
        auto rb = submit(queue, &b);
        auto rc = submit(queue, &c);
        auto rd = submit(queue, &d);
        auto re = submit(queue, &e);
        // With a bound of 2, a and b take the running places, c and d fill the waiting list, and e
        // finds 2 >= 2 and is refused.
        QVERIFY(a.started && b.started && !c.started && !d.started);
        QVERIFY(re->done);
        QCOMPARE(re->failure, NativeCalculationQueue::kFull);
        QVERIFY(!e.started);
        QCOMPARE(queue.waiting(), 2);
        // Waiting tasks start in the order they were accepted, each as a running one settles.
        b.finish(2);
        QTRY_COMPARE(rb->value, std::optional<int>(2));
        QTRY_VERIFY(c.started);
        // The place b held went to c, so the running count stayed at 2 and d still waits.
        QVERIFY(!d.started);
        a.finish(1);
        QTRY_VERIFY(d.started);
        c.finish(3);
        d.finish(4);
        QTRY_COMPARE(rd->value, std::optional<int>(4));
        QTRY_COMPARE(queue.running(), 0);
        // A refused task is never stored, so places freed later cannot start it.
        QVERIFY(!e.started);
    }

    void withNoRoomToWaitOnlyTwoRun()
    {
        NativeCalculationQueue queue(0);
        Job a, b, c;
        submit(queue, &a);
        auto rb = submit(queue, &b);
        auto rc = submit(queue, &c);
        QVERIFY(a.started && b.started);
        QCOMPARE(rc->failure, NativeCalculationQueue::kFull);
        b.finish(1);
        QTRY_VERIFY(rb->done);
        // Nothing was waiting when b settled, so the count fell from 2 to 1 and leaves a place for
        // d.
        Job d;
        auto rd = submit(queue, &d);
        QVERIFY(d.started); // fewer than two run: it starts at once
        a.finish(0);
        d.finish(5);
        QTRY_COMPARE(rd->value, std::optional<int>(5));
    }

    void aFailureReachesOnlyItsCaller()
    {
        NativeCalculationQueue queue;
        Job a, b, c;
        auto ra = submit(queue, &a, true);
        auto rb = submit(queue, &b);
        auto rc = submit(queue, &c);
        a.fail();
        QTRY_COMPARE(ra->failure, QStringLiteral("The study failed."));
        // The failed job settles through the catch branch, which hands its place to c just as a
        // success would.
        QTRY_VERIFY(c.started);
        b.finish(7);
        c.finish(8);
        QTRY_COMPARE(rc->value, std::optional<int>(8));
        QTRY_COMPARE(queue.running(), 0);

        // A task that fails while it is being called.
        std::function<QCoro::Task<int>()> throwing = []() -> QCoro::Task<int> { throw StateError(QStringLiteral("No bars.")); };
        auto out = std::make_shared<Outcome>();
        startDetached(keep(queue.run<int>(std::move(throwing)), out));
        QTRY_COMPARE(out->failure, QStringLiteral("No bars."));
        QCOMPARE(queue.running(), 0);
    }

    void aNegativeBoundIsRefused()
    {
        QVERIFY_THROWS_EXCEPTION(NativeStudyArgumentError, NativeCalculationQueue(-1));
    }
};

DEZ_TEST_MAIN(NativeCalculationQueueTest)
#include "native_calculation_queue_test.moc"
