/*
 * Drives FeedClock with hand-fired timers and lifecycle notifications, so starting, resting and
 * stopping are checked without waiting for real time. FakeTimers hands its timers to the clock
 * through the injected starter and keeps weak pointers to them, which tell how many were started
 * and how many still exist.
 */
#include "kelvaro_workspace/core/feed/feed_clock.h"

#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "testing/test_main.h"

#include <QPointer>
#include <QtTest>

using namespace dez;

namespace {
// Timers that tick only when the test says so.
struct FakeTimers {
    struct Timer : QObject {
        std::function<void()> tick;
    };
    // The clock owns the timers; a QPointer turns null once its timer is deleted, which is what
    // live() counts by.
    QList<QPointer<Timer>> started;

    FeedClock::StartTimer starter()
    {
        return [this](int ms, std::function<void()> tick) {
            QTest::qCompare(ms, 40, "ms", "40", __FILE__, __LINE__);
            auto timer = std::make_unique<Timer>();
            timer->tick = std::move(tick);
            started.append(timer.get());
            return std::unique_ptr<QObject>(std::move(timer));
        };
    }
    int live() const
    {
        return int(std::count_if(started.begin(), started.end(), [](const auto &t) { return !t.isNull(); }));
    }
    // Ticks the newest timer n times, as long as the clock keeps it.
    void tick(FeedClock &clock, int n)
    {
        for (int i = 0; i < n && clock.running(); ++i)
            started.last()->tick();
    }
};
} // namespace

class FeedClockTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The lifecycle object is shared by the whole process, so a state left by one test would reach
    // the next.
    void init() { AppLifecycle::instance().reset(); }
    void cleanup() { AppLifecycle::instance().reset(); }

    void restingClockWaitsForSightingThenRestsAfterTwelveTicks()
    {
        FakeTimers timers;
        FeedClock clock(true, timers.starter());
        clock.run(true);
        QVERIFY(!clock.running());
        clock.seen();
        QVERIFY(clock.running());
        clock.seen(); // only restarts the idle count
        QCOMPARE(timers.started.size(), 1);
        // Asks for 100 ticks, but the loop ends at the 13th, when the clock lets go of its timer;
        // 12 of them moved the value.
        timers.tick(clock, 100);
        QVERIFY(!clock.running());
        QCOMPARE(qRound(clock.value() / 0.04), 12);
        clock.seen();
        QVERIFY(clock.running());
        QCOMPARE(timers.started.size(), 2);
    }

    void plainClockFollowsOwnerAndLifecycle()
    {
        FakeTimers timers;
        FeedClock clock(false, timers.starter());
        clock.run(true);
        QSignalSpy changes(&clock, &FeedClock::changed);
        timers.tick(clock, 30);
        QCOMPARE(changes.size(), 30); // a plain clock ignores the idle count
        // 30 ticks of 0.04 make 1.2; the tolerance absorbs the rounding of repeated addition.
        QVERIFY(qAbs(clock.value() - 1.2) < 1e-9);
        AppLifecycle::instance().notify(AppLifecycleState::hidden);
        QVERIFY(!clock.running());
        AppLifecycle::instance().notify(AppLifecycleState::resumed);
        QVERIFY(clock.running());
        QVERIFY(qAbs(clock.value() - 1.2) < 1e-9); // no reset on return
        clock.run(false);
        QVERIFY(!clock.running());
        QCOMPARE(timers.live(), 0);
    }

    void disposeLeavesNoTimer()
    {
        FakeTimers timers;
        FeedClock clock(false, timers.starter());
        clock.run(true);
        clock.dispose();
        QCOMPARE(timers.live(), 0);
        AppLifecycle::instance().notify(AppLifecycleState::resumed);
        // Neither a new wish to move nor a sighting revives a disposed clock.
        clock.run(true);
        clock.seen();
        QVERIFY(!clock.running());
        QCOMPARE(timers.live(), 0);
    }
};

DEZ_TEST_GUILESS_MAIN(FeedClockTest)
#include "feed_clock_test.moc"
