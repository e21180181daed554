/*
 * Drives MemberActivity against a fake server, a fake clock and a sound player that records what
 * it is asked to play. Most cases build a Fixture, which signs a member in, then feed it one inbox
 * answer at a time and look at the resulting items, toast and timer interval. Timers are inspected
 * or fired by hand rather than waited out, so polling delays of up to two minutes are checked at
 * once. The sound player and the server clock offset are global, so Fixture sets them up anew for
 * each case.
 */
#include "kelvaro_workspace/core/social/member_activity.h"

#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/sound/dez_sound.h"

#include "testing/fake_clock.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

const QString kActivity = QStringLiteral("/api/activity");
const QString kPreferences = QStringLiteral("/api/activity/preferences");

class CountingPlayer : public DezSoundPlayer {
public:
    QCoro::Task<> play(DezSound sound) override
    {
        played.append(sound);
        co_return;
    }
    QList<DezSound> played;
};

// The revision is a double so that tests can pass values no integer type holds. The title repeats
// the id, and there is no update time, so a working item made here does not by itself cause fast
// polling.
QJsonObject item(const QString &id, double revision, const QString &state, const QString &category = QStringLiteral("bots"))
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("revision"), revision}, {QStringLiteral("read_revision"), 0},
                       {QStringLiteral("state"), state}, {QStringLiteral("category"), category},
                       {QStringLiteral("title"), id}};
}

// Entries of extra replace the standard ones of the same name, as the range test does with
// "unread". The standard count of 2.7 is fractional on purpose: the inbox has to show 2.
QJsonObject page(const QList<QJsonObject> &items, const QJsonValue &extra = {})
{
    QJsonArray list;
    for (const QJsonObject &one : items)
        list.append(one);
    QJsonObject answer{{QStringLiteral("items"), list}, {QStringLiteral("unread"), 2.7}, {QStringLiteral("nextBefore"), QStringLiteral("c1")}};
    const QJsonObject more = extra.toObject();
    for (auto it = more.constBegin(); it != more.constEnd(); ++it)
        answer.insert(it.key(), it.value());
    return answer;
}

// The refresh timer's end, without waiting for it.
void fireRefresh(MemberActivity &activity)
{
    QVERIFY(activity.refreshTimer().isActive());
    // The getter is const and timeout is a private signal that can't be emitted from here, so it
    // is invoked by name through the meta-object. The timer itself keeps running.
    QMetaObject::invokeMethod(const_cast<QTimer *>(&activity.refreshTimer()), "timeout");
}

// Member order matters: activity is declared after the store fixture it points into, so it is
// destroyed first. It is also built before the constructor body signs in, which means the sign-in
// reaches it through the store's change signal.
struct Fixture {
    Fixture()
    {
        setDezSoundPlayer(player);
        setDezSoundsOn(true);
        resetDezSoundGaps();
        DezTime::reset();
        f.signIn();
        f.store->toggleTheme(); // tells the watchers of the new member
    }
    // The player is global. Without this the next test could still record into the player of this
    // one.
    ~Fixture() { setDezSoundPlayer({}); }
    void read(const QJsonObject &answer)
    {
        // The route serves a single request, so each call to read decides exactly one answer.
        f.server.routeOnce(QStringLiteral("GET"), kActivity, DoubleReply::json(answer));
        runTask(activity.refresh());
    }
    FakeClock clock;
    std::shared_ptr<CountingPlayer> player = std::make_shared<CountingPlayer>();
    StoreFixture f;
    MemberActivity activity{f.store.get()};
};

} // namespace

class MemberActivityTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void signedOutDoesNothing()
    {
        StoreFixture f;
        MemberActivity activity(f.store.get());
        activity.refreshSoon();
        runTask(activity.refresh());
        runTask(activity.setNotificationPreference(QStringLiteral("bots"), false));
        QVERIFY(!activity.refreshTimer().isActive());
        // Neither the direct read nor the preference change may reach the server without a member,
        // and refreshSoon may not start the timer.
        QCOMPARE(f.server.requests().size(), 0);
    }

    void readsPageAndSoundsOnlyFreshResults()
    {
        Fixture x;
        QVERIFY(x.f.started);
        // A member change reads 500 ms later.
        QVERIFY(x.activity.refreshTimer().isActive());
        QCOMPARE(x.activity.refreshTimer().interval(), 500);

        x.read(page({item(QStringLiteral("a"), 1, QStringLiteral("success")), item(QStringLiteral("t"), 1, QStringLiteral("success"), QStringLiteral("trading")),
                     item(QStringLiteral("u"), 1, QStringLiteral("error"), QStringLiteral("unknown"))}));
        // The first read is silent; trading is off by default; an unknown category stays.
        QCOMPARE(x.activity.items().size(), 2);
        QCOMPARE(x.activity.unread(), 2);
        QCOMPARE(x.activity.nextBefore(), QStringLiteral("c1"));
        QVERIFY(!x.activity.toast());
        QCOMPARE(x.activity.refreshTimer().interval(), 15000);

        // Marks r7 as already shown by this program, so the finished item whose id contains r7
        // must stay quiet although its revision is new.
        x.f.store->noteChartAlert(QStringLiteral("r7"));
        x.read(page({item(QStringLiteral("a"), 1, QStringLiteral("success")), item(QStringLiteral("n:chart-alert:r7:99"), 1, QStringLiteral("success")),
                     item(QStringLiteral("b"), 2, QStringLiteral("working"))}));
        QVERIFY(!x.activity.toast()); // the chart alert was shown here already
        // Item b was recorded at revision 2 while working, so the warning at 3 is fresh. Item a is
        // still at 1 and is not.
        x.read(page({item(QStringLiteral("b"), 3, QStringLiteral("warning")), item(QStringLiteral("a"), 1, QStringLiteral("success"))}));
        QVERIFY(x.activity.toast());
        QCOMPARE(x.activity.toast()->value(QStringLiteral("id")).toString(), QStringLiteral("b"));
        QCOMPARE(x.activity.toastTimer().interval(), 6000);
        // Three reads give one sound in total: the first was silent and the second had nothing
        // fresh to tell.
        QTRY_COMPARE(x.player->played.size(), 1);
    }

    void numbersOutsideTheirRangeCountAsAbsent_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("1e300") << 1e300;
        QTest::newRow("-1e300") << -1e300;
        // The first value above the qint64 range. A check against the largest qint64 turned into a
        // double would let it through.
        QTest::newRow("2^63") << 9223372036854775808.0;
    }

    void numbersOutsideTheirRangeCountAsAbsent()
    {
        QFETCH(double, value);
        Fixture x;
        x.read(page({item(QStringLiteral("a"), 1, QStringLiteral("success"))}));
        // The first read recorded revision 1. An unreadable revision counts as 0, which is not
        // above 1, so no toast comes even though this is no longer the silent first read.
        x.read(page({item(QStringLiteral("a"), value, QStringLiteral("success"))}, QJsonObject{{QStringLiteral("unread"), value}}));
        QCOMPARE(x.activity.items().size(), 1);
        QCOMPARE(x.activity.unread(), 0);
        QVERIFY(!x.activity.toast()); // a revision that cannot be read is not a new result
    }

    void memberChangeResetsTheFormerMembersState()
    {
        Fixture x;
        x.read(page({item(QStringLiteral("a"), 1, QStringLiteral("success"))},
                    QJsonObject{{QStringLiteral("enabled"), false},
                                {QStringLiteral("preferences"), QJsonObject{{QStringLiteral("social"), true}}}}));
        QVERIFY(!x.activity.enabled());
        // Nine categories are always offered and the answer names "social", which makes ten.
        // "feed_posts" stays out because the server did not list it.
        QCOMPARE(x.activity.offeredChoices().size(), 10);
        QVERIFY(x.activity.nextBefore());

        x.f.store->signIn(QJsonObject{{QStringLiteral("id"), QStringLiteral("m2")}});
        x.f.store->toggleTheme();
        // The new member's read is still 500 ms away, so these values come from the reset alone
        // and not from another answer.
        QVERIFY(x.activity.items().isEmpty());
        QVERIFY(x.activity.enabled());
        QVERIFY(!x.activity.nextBefore());
        QCOMPARE(x.activity.offeredChoices().size(), 9);
    }

    void answerForFormerMemberIsDropped()
    {
        Fixture x;
        x.f.server.routeOnce(QStringLiteral("GET"), kActivity, DoubleReply::json(page({item(QStringLiteral("a"), 1, QStringLiteral("success"))})).held());
        RunningTask read(x.activity.refresh());
        // Waits until the request has reached the server. Changing the member earlier would not
        // test an answer that arrives too late.
        QTRY_COMPARE(x.f.server.heldCount(), 1);
        x.f.store->signIn(QJsonObject{{QStringLiteral("id"), QStringLiteral("m2")}});
        x.f.store->toggleTheme();
        x.f.server.releaseAll();
        QVERIFY(read.finish());
        QVERIFY(x.activity.items().isEmpty());
        // The change of member cleared the flag, and the late answer must not set or need it.
        QVERIFY(!x.activity.loading());
    }

    void fastPollFollowsTheServerClock_data()
    {
        QTest::addColumn<qint64>("serverAheadMs");
        QTest::addColumn<qint64>("updatedBeforeServerNowMs");
        QTest::addColumn<int>("pollMs");
        // By the local clock the item lies 50 minutes in the future and would look recent. By the
        // server's clock it is 10 minutes old, past the five-minute window, so the slow pace
        // applies.
        QTest::newRow("server 1 h ahead, changed 10 min ago") << 3600000LL << 600000LL << 15000;
        // The opposite case: 61 minutes old by the local clock, but one minute old by the
        // server's, so polling has to be fast.
        QTest::newRow("server 1 h behind, changed 1 min ago") << -3600000LL << 60000LL << 3000;
        QTest::newRow("same clock, changed 1 min ago") << 0LL << 60000LL << 3000;
    }

    void fastPollFollowsTheServerClock()
    {
        QFETCH(qint64, serverAheadMs);
        QFETCH(qint64, updatedBeforeServerNowMs);
        QFETCH(int, pollMs);
        Fixture x;
        const qint64 serverNow = x.clock.nowMillis() + serverAheadMs;
        // Teaches DezTime the server's offset before the read, because refresh takes the corrected
        // time when the answer is applied.
        DezTime::observe(double(serverNow), x.clock.now());
        QJsonObject working = item(QStringLiteral("w"), 1, QStringLiteral("working"));
        working.insert(QStringLiteral("updated_at"), double(serverNow - updatedBeforeServerNowMs));
        x.read(page({working}));
        QCOMPARE(x.activity.refreshTimer().interval(), pollMs);
        DezTime::reset();
    }

    void failuresBackOffAndKeepThePage()
    {
        Fixture x;
        x.read(page({item(QStringLiteral("a"), 1, QStringLiteral("success"))}));
        x.f.server.route(QStringLiteral("GET"), kActivity, DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Activity is resting.")}}, 503));
        // The good read before left the pace at 15 seconds. Each failure doubles it, and the
        // fourth would give 240 but is held at 120.
        for (int expected : {30000, 60000, 120000, 120000}) {
            runTask(x.activity.refresh());
            QCOMPARE(x.activity.refreshTimer().interval(), expected);
        }
        // A failed read keeps the page on screen and only adds the error text.
        QCOMPARE(x.activity.items().size(), 1);
        QCOMPARE(x.activity.error(), QStringLiteral("Activity is resting."));
    }

    void debouncedRefreshAndHook()
    {
        Fixture x;
        fireRefresh(x.activity);
        QTRY_COMPARE(x.f.server.count(QStringLiteral("GET"), kActivity), 1);
        // The read has to end first, since its end sets the timer too and could otherwise
        // overwrite the interval checked below.
        QTRY_VERIFY(!x.activity.loading());
        // A change the member made elsewhere reads the inbox soon.
        x.f.server.route(QStringLiteral("PATCH"), QStringLiteral("/api/account"), DoubleReply::json(QJsonObject{}));
        runTask(x.f.store->api()->patch(QStringLiteral("/api/account"), QJsonObject{}));
        QCOMPARE(x.activity.refreshTimer().interval(), 500);
    }

    void categoryChange()
    {
        Fixture x;
        x.read(page({item(QStringLiteral("a"), 1, QStringLiteral("success")), item(QStringLiteral("r"), 1, QStringLiteral("success"), QStringLiteral("risk"))}));
        // The server answers true to a request for false. This counts as not confirmed, so both
        // items stay and the message asks for a retry.
        x.f.server.routeOnce(QStringLiteral("PATCH"), kPreferences, DoubleReply::json(QJsonObject{{QStringLiteral("preferences"), QJsonObject{{QStringLiteral("risk"), true}}}}));
        runTask(x.activity.setNotificationPreference(QStringLiteral("risk"), false));
        QCOMPARE(x.activity.preferencesMessage(), QStringLiteral("Notification preferences were not confirmed. Please retry."));
        QCOMPARE(x.activity.items().size(), 2);
        QCOMPARE(x.f.server.requests(kPreferences).first().json(), (QJsonObject{{QStringLiteral("risk"), false}}));

        x.f.server.routeOnce(QStringLiteral("PATCH"), kPreferences, DoubleReply::json(QJsonObject{{QStringLiteral("preferences"), QJsonObject{{QStringLiteral("risk"), false}}}}));
        runTask(x.activity.setNotificationPreference(QStringLiteral("risk"), false));
        QCOMPARE(x.activity.preferencesMessage(), QStringLiteral("Saved across your devices."));
        // The risk item disappears without a new read; it is filtered out of the page already
        // held.
        QCOMPARE(x.activity.items().size(), 1);
        QVERIFY(!x.activity.preferencesSaving());
        QCOMPARE(x.activity.refreshTimer().interval(), 500);
    }

    void markReadSendsTheFirst80()
    {
        Fixture x;
        QList<QJsonObject> many;
        for (int i = 0; i < 120; ++i)
            many.append(item(QStringLiteral("i%1").arg(i), i, QStringLiteral("success")));
        // The failure also prevents the read that follows a successful call, so the last request
        // logged for this path is the PATCH itself.
        x.f.server.routeOnce(QStringLiteral("PATCH"), kActivity, DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Try later.")}}, 500));
        runTask(x.activity.markRead(many));
        QCOMPARE(x.activity.error(), QStringLiteral("Try later."));
        const QJsonArray sent = x.f.server.requests(kActivity).last().json().value(QStringLiteral("items")).toArray();
        QCOMPARE(sent.size(), 80);
        // Items count from i0, so the eightieth is i79. Comparing the whole object shows that
        // nothing but the id and revision is sent.
        QCOMPARE(sent.at(79).toObject(), (QJsonObject{{QStringLiteral("id"), QStringLiteral("i79")}, {QStringLiteral("revision"), 79}}));
    }

    void desktopHasNoBackgroundAlerts()
    {
        Fixture x;
        // Drops the requests made while signing in, so the count below covers enablePush alone.
        x.f.server.clearLog();
        runTask(x.activity.enablePush());
        QCOMPARE(x.activity.pushMessage(), QStringLiteral("Use the iPhone, Android or web app for background alerts."));
        QVERIFY(!x.activity.pushBusy());
        QCOMPARE(x.f.server.requests(QStringLiteral("/api/activity/push")).size(), 0);
    }

    void announceAndDispose()
    {
        Fixture x;
        int told = 0;
        QObject::connect(&x.activity, &MemberActivity::changed, [&told] { ++told; });
        x.activity.announce(QStringLiteral("EUR/USD"), QStringLiteral("Crossed 1.1"));
        QCOMPARE(told, 1);
        QCOMPARE(x.activity.toast()->value(QStringLiteral("local")), QJsonValue(true));
        QCOMPARE(x.activity.toastTimer().interval(), 12000);
        x.activity.dispose();
        QVERIFY(!x.activity.refreshTimer().isActive());
        QVERIFY(!x.activity.toastTimer().isActive());
        x.activity.announce(QStringLiteral("x"), QStringLiteral("y"));
        x.activity.refreshSoon();
        // Still the one signal from the first announce: after dispose neither the second announce
        // nor refreshSoon has an effect, and dispose itself emits nothing.
        QCOMPARE(told, 1);
        QVERIFY(!x.activity.refreshTimer().isActive());
    }

    void conversationLinks()
    {
        Fixture x;
        QString peer;
        x.activity.onOpenPeer = [&peer](const QString &id) { peer = id; };
        // A peer alone is not enough; the data must also carry the chat or mention marker.
        QVERIFY(!x.activity.openConversation(QJsonObject{{QStringLiteral("peer"), QStringLiteral("p1")}}));
        QVERIFY(x.activity.openConversation(QJsonObject{{QStringLiteral("social"), QStringLiteral("mention")}, {QStringLiteral("peer"), QStringLiteral("p1")}}));
        QCOMPARE(peer, QStringLiteral("p1"));
        // The marker and room are valid, but no room hook is set. The call must report false
        // instead of calling an empty std::function, which would throw.
        QVERIFY(!x.activity.openConversation(QJsonObject{{QStringLiteral("chat"), QStringLiteral("1")}, {QStringLiteral("room"), QStringLiteral("r")}}));
    }
};

DEZ_TEST_GUILESS_MAIN(MemberActivityTest)
#include "member_activity_test.moc"
