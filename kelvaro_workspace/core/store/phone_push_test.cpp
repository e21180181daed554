/*
 * Runs forgetPhonePush against a fake push service, a fake Dez sign-off and in-memory preferences,
 * then checks who was asked and what was left in the stored map. Both fakes record a call before
 * they fail or wait, so attempts and completed calls can be told apart. Gates hold a call open for
 * the tests about time limits and ordering. The push service and the limits are process-wide, so
 * cleanup resets both after every run.
 */
#include "kelvaro_workspace/core/store/phone_push.h"

#include "kelvaro_workspace/core/store/device_preferences.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "platform/phone_push_client.h"

#include "testing/run_task.h"
#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>
#include <qcorosignal.h>

using namespace dez;
using namespace dez::testing;

namespace {

// Opened by the test; what waits on it waits until then.
class Gate : public QObject {
    Q_OBJECT
public:
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

// Finishes at the first opening after the wait began. The signal is not remembered, so a gate
// opened earlier does not release a later waiter. The QPointer covers a gate that is already gone
// when the wait starts: the task then ends at once.
QCoro::Task<> waitFor(QPointer<Gate> gate)
{
    if (!gate)
        co_return;
    auto opening = qCoro(gate.data(), &Gate::opened);
    co_await std::move(opening);
}

// A push service that can start and forget, as on a phone.
class PhonePushService : public FirebasePhonePush {
public:
    bool started() const override { return m_started; }
    QCoro::Task<> start(QJsonObject config) override
    {
        // Every start is kept in a list, so a test can check both the config and that there was
        // exactly one start.
        startedWith.append(config);
        if (startFails)
            throw StateError(QStringLiteral("The push client could not start."));
        m_started = true;
        co_return;
    }
    QCoro::Task<> forget() override
    {
        // The mark and the count come before the failure and the wait, so a forget that throws or
        // hangs still counts as one attempt.
        setForgotten(true);
        ++forgets;
        if (forgetFails)
            throw StateError(QStringLiteral("The token could not be deleted."));
        if (forgetHangs) {
            auto waiting = waitFor(&gate);
            co_await std::move(waiting);
        }
        // Reached only by a forget that did not throw and, if it hung, whose gate was opened. With
        // forgets at 1 and this still at 0, the call is waiting or has failed.
        ++forgetsEnded;
    }

    // Public so that a test can present a client that was started before the forget.
    bool m_started = false;
    bool startFails = false;
    bool forgetFails = false;
    bool forgetHangs = false;
    QList<QJsonObject> startedWith;
    int forgets = 0;
    int forgetsEnded = 0;
    Gate gate;
};

// Stored under "pushConfig" and later compared with what start() received, which shows that the
// config passes through unchanged.
const QJsonObject kConfig{{QStringLiteral("apiKey"), QStringLiteral("k")},
                          {QStringLiteral("appId"), QStringLiteral("a")},
                          {QStringLiteral("messagingSenderId"), QStringLiteral("s")},
                          {QStringLiteral("projectId"), QStringLiteral("p")}};

// Adds the two topic keys that a completed forget must remove, and "dark", an unrelated setting
// that must survive the rewrite of the map.
QJsonObject withTopics(QJsonObject map)
{
    map.insert(QStringLiteral("chatPushTopics"), QJsonArray{QStringLiteral("room-a")});
    map.insert(QStringLiteral("chatPushTopicsOf"), QStringLiteral("m1"));
    map.insert(QStringLiteral("dark"), true);
    return map;
}

// Records the device ids it unregisters; fails or waits for its gate when told.
struct AtDez {
    // Filled on entry, so it lists attempts in the order they began, including those that fail or
    // hang.
    QStringList asked;
    bool fails = false;
    bool hangs = false;
    // Counts only the calls that ran to their end.
    int ended = 0;
    Gate gate;
};

// Takes the id by value because the coroutine can stay suspended long after its caller's string is
// gone. The pointer is not owned: the AtDez must outlive every call started with it.
QCoro::Task<> unregister(AtDez *dez, QString id)
{
    dez->asked.append(id);
    if (dez->fails)
        throw DezApiError(QStringLiteral("Dez is down."), 500);
    if (dez->hangs) {
        auto waiting = waitFor(&dez->gate);
        co_await std::move(waiting);
    }
    ++dez->ended;
}

// The lambda is no coroutine itself. It hands the pointer to unregister as a parameter, which
// lives in that task's own frame, so a suspended call does not depend on the lambda still
// existing. It does depend on dez, which is captured by reference.
PushSignOff signOffAt(AtDez &dez)
{
    return [&dez](QString id) { return unregister(&dez, std::move(id)); };
}

} // namespace

class PhonePushTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls this after each test function and each data row. Without it a fake service or a
    // 30 ms limit would carry over into the next run, and the tests that expect the desktop's own
    // client would meet a fake one.
    void cleanup()
    {
        setPhonePush({});
        setPhonePushLimits({});
    }

    // Works on the process's default client, with no fake installed. The order of steps matters:
    // forget() changes which error the topic calls give, and token() changes it back.
    void desktopHasNoPush()
    {
        FirebasePhonePush &push = phonePush();
        QVERIFY(!push.started());
        QVERIFY_THROWS_EXCEPTION(PhonePushUnavailable, runTask(push.start(kConfig)));
        QVERIFY(!push.started());
        QVERIFY(!runTask(push.allowed(true)));
        QVERIFY(!runTask(push.allowed(false)));
        QVERIFY(!runTask(push.launchedBy()));
        QVERIFY_THROWS_EXCEPTION(PhonePushUnavailable, runTask(push.setAutoInit(true)));
        QVERIFY_THROWS_EXCEPTION(PhonePushUnavailable, runTask(push.subscribe(QStringLiteral("room-a"))));
        try {
            // Throws, yet still leaves the client marked as forgotten, which the loop below relies
            // on.
            runTask(push.forget());
            QFAIL("the desktop forgot a token it never had");
        } catch (const PhonePushUnavailable &failure) {
            QCOMPARE(failure.sentence(), QStringLiteral("Push notifications are not available on this computer."));
        }
        // After a forget, topic calls say there is no token until a token is asked for again.
        for (const bool subscribing : {true, false}) {
            try {
                runTask(subscribing ? push.subscribe(QStringLiteral("room-a")) : push.unsubscribe(QStringLiteral("room-a")));
                QFAIL("a topic call went through without a token");
            } catch (const StateError &failure) {
                QCOMPARE(failure.sentence(), QStringLiteral("This device has no token."));
            }
        }
        // Yields no token here, but asking for one lifts the forgotten mark. The last unsubscribe
        // therefore fails as unavailable again and no longer for want of a token.
        QVERIFY(!runTask(push.token()));
        QVERIFY(!push.forgotten());
        QVERIFY_THROWS_EXCEPTION(PhonePushUnavailable, runTask(push.unsubscribe(QStringLiteral("room-a"))));
    }

    // The column "runs" tells whether the forget gets past its early return, "asked" which ids
    // reach Dez, and "pendingAfter" whether the pending key is left in the map.
    void forgetWithdrawsTheRegistration_data()
    {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<bool>("onlyPending");
        QTest::addColumn<bool>("startedBefore");
        QTest::addColumn<bool>("pushFails");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<bool>("pendingAfter");
        const QJsonObject device{{QStringLiteral("notificationDeviceId"), QStringLiteral("dev-1")}, {QStringLiteral("pushConfig"), kConfig}};
        QJsonObject pending = device;
        pending.insert(QStringLiteral("pushForgetPending"), true);
        // No device id, nothing pending and a client that is not started: the three together end
        // the forget before it writes.
        QTest::newRow("nothing registered") << QJsonObject() << false << false << false << false << QStringList() << false;
        // A started client is reason enough to run. Dez is not asked because there is no id to
        // give it.
        QTest::newRow("started without a device id") << QJsonObject() << false << true << false << true << QStringList() << false;
        QTest::newRow("registered device") << device << false << false << false << true << QStringList{QStringLiteral("dev-1")} << false;
        // Dez is asked before the push service fails, so the id shows up in "asked" although the
        // forget stays pending.
        QTest::newRow("push service fails") << device << false << false << true << true << QStringList{QStringLiteral("dev-1")} << true;
        // With onlyPending a registered device id is no reason to run; only the pending key is.
        QTest::newRow("only pending, none pending") << device << true << false << false << false << QStringList() << false;
        QTest::newRow("only pending, one pending") << pending << true << false << false << true << QStringList{QStringLiteral("dev-1")} << false;
        // The pending key lets it run without an id, but a client with no config cannot be
        // started, so the key is written back.
        QTest::newRow("pending without config")
            << QJsonObject{{QStringLiteral("pushForgetPending"), true}} << false << false << false << true << QStringList() << true;
    }
    void forgetWithdrawsTheRegistration()
    {
        QFETCH(QJsonObject, stored);
        QFETCH(bool, onlyPending);
        QFETCH(bool, startedBefore);
        QFETCH(bool, pushFails);
        QFETCH(bool, runs);
        QFETCH(QStringList, asked);
        QFETCH(bool, pendingAfter);
        auto push = std::make_shared<PhonePushService>();
        push->m_started = startedBefore;
        push->forgetFails = pushFails;
        // Must come before the forget, which looks up the process-wide client while it runs.
        setPhonePush(push);
        auto preferences = std::make_shared<MemoryDevicePreferences>();
        preferences->stored = withTopics(stored);
        AtDez dez;

        runTask(forgetPhonePush(preferences, signOffAt(dez), onlyPending));
        QCOMPARE(dez.asked, asked);
        // A full run changes the map in a single update, even when the push service failed. No
        // write at all shows that the forget returned early.
        QCOMPARE(preferences->writes, runs ? 1 : 0);
        if (!runs)
            return;
        // The forget starts the client only if it is not running yet and a config is stored. The
        // list must then hold that config exactly once.
        if (!startedBefore && stored.contains(QStringLiteral("pushConfig")))
            QCOMPARE(push->startedWith, QList<QJsonObject>{kConfig});
        const QJsonObject after = preferences->stored;
        // After success the key is gone altogether, not set to false.
        QCOMPARE(after.contains(QStringLiteral("pushForgetPending")), pendingAfter);
        if (pendingAfter)
            QCOMPARE(after.value(QStringLiteral("pushForgetPending")), QJsonValue(true));
        QVERIFY(!after.contains(QStringLiteral("chatPushTopics")));
        QVERIFY(!after.contains(QStringLiteral("chatPushTopicsOf")));
        // The registration itself and the rest of the map stay.
        QCOMPARE(after.value(QStringLiteral("notificationDeviceId")), stored.value(QStringLiteral("notificationDeviceId")));
        QCOMPARE(after.value(QStringLiteral("pushConfig")), stored.value(QStringLiteral("pushConfig")));
        QCOMPARE(after.value(QStringLiteral("dark")), QJsonValue(true));
    }

    // No fake is installed, so the stored config leads to a start that throws. That error is
    // swallowed, Dez has been asked by then, and the failed push side leaves the pending key.
    void onTheDesktopTheForgetStaysPending()
    {
        auto preferences = std::make_shared<MemoryDevicePreferences>();
        preferences->stored = QJsonObject{{QStringLiteral("notificationDeviceId"), QStringLiteral("dev-1")}, {QStringLiteral("pushConfig"), kConfig}};
        AtDez dez;
        runTask(forgetPhonePush(preferences, signOffAt(dez)));
        QCOMPARE(dez.asked, QStringList{QStringLiteral("dev-1")});
        QCOMPARE(preferences->stored.value(QStringLiteral("pushForgetPending")), QJsonValue(true));
    }

    void slowPeersAreNotWaitedForLong()
    {
        // The two waits follow one another, so the run takes about 60 ms, against 8000 + 12000 =
        // 20000 ms under the default limits.
        setPhonePushLimits(PhonePushLimits{30, 30});
        auto push = std::make_shared<PhonePushService>();
        push->forgetHangs = true;
        setPhonePush(push);
        auto preferences = std::make_shared<MemoryDevicePreferences>();
        preferences->stored = QJsonObject{{QStringLiteral("notificationDeviceId"), QStringLiteral("dev-1")}, {QStringLiteral("pushConfig"), kConfig}};
        AtDez dez;
        dez.hangs = true;
        runTask(forgetPhonePush(preferences, signOffAt(dez)), 2000);
        QCOMPARE(push->forgets, 1);
        QCOMPARE(preferences->stored.value(QStringLiteral("pushForgetPending")), QJsonValue(true));
        // What ran over ends by itself later; nothing of it is kept.
        QCOMPARE(dez.ended, 0);
        QCOMPARE(push->forgetsEnded, 0);
        // A time limit gives up waiting but leaves the call suspended. Both gates are opened here
        // so that the calls finish while dez, to which one of them holds a pointer, is still in
        // scope.
        dez.gate.open();
        push->gate.open();
        QVERIFY(spinUntil([&] { return dez.ended == 1 && push->forgetsEnded == 1; }));
        // The late success changes nothing: the outcome was written as pending when the limit ran
        // out.
        QCOMPARE(preferences->stored.value(QStringLiteral("pushForgetPending")), QJsonValue(true));
    }

    // Covers two places that catch errors: a failing Dez call is ignored inside the run, and a
    // failing preferences store is caught around the whole run. An error that got out would
    // surface in runTask.
    void failuresAreSwallowed()
    {
        auto push = std::make_shared<PhonePushService>();
        setPhonePush(push);
        auto preferences = std::make_shared<MemoryDevicePreferences>();
        preferences->stored = QJsonObject{{QStringLiteral("notificationDeviceId"), QStringLiteral("dev-1")}, {QStringLiteral("pushConfig"), kConfig}};
        AtDez dez;
        dez.fails = true;
        runTask(forgetPhonePush(preferences, signOffAt(dez)));
        QVERIFY(!preferences->stored.contains(QStringLiteral("pushForgetPending"))); // the push service still forgot
        preferences->failing = true;
        runTask(forgetPhonePush(preferences, signOffAt(dez))); // an unreadable map ends the forget quietly
    }

    // Uses two separate preference stores, because the queue belongs to the process and not to a
    // store. The first forget is held at Dez while the second must not have reached it.
    void forgetsRunOneAfterAnother()
    {
        auto push = std::make_shared<PhonePushService>();
        setPhonePush(push);
        auto first = std::make_shared<MemoryDevicePreferences>();
        first->stored = QJsonObject{{QStringLiteral("notificationDeviceId"), QStringLiteral("dev-1")}};
        auto second = std::make_shared<MemoryDevicePreferences>();
        second->stored = QJsonObject{{QStringLiteral("notificationDeviceId"), QStringLiteral("dev-2")}};
        AtDez dez;
        dez.hangs = true;
        RunningTask one(forgetPhonePush(first, signOffAt(dez)));
        RunningTask two(forgetPhonePush(second, signOffAt(dez)));
        QVERIFY(spinUntil([&] { return !dez.asked.isEmpty(); }));
        QVERIFY(!spinUntil([&] { return dez.asked.size() > 1; }, 50)); // the second waits its turn
        // Cleared before the gate opens because the second call reads the flag when it begins. If
        // it were still set, that call would wait for an opening that has already passed, until
        // the Dez limit ran out.
        dez.hangs = false;
        dez.gate.open();
        QVERIFY(one.finish());
        QVERIFY(two.finish());
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(dez.asked, (QStringList{QStringLiteral("dev-1"), QStringLiteral("dev-2")}));
        QVERIFY(!one.failure());
        QVERIFY(!two.failure());
    }
};

DEZ_TEST_GUILESS_MAIN(PhonePushTest)
#include "phone_push_test.moc"
