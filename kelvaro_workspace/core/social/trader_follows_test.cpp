/*
 * Runs the follow state against a scripted server and checks what it shows before, during and
 * after a change. Held replies stop a change halfway: the test starts it as a running task, waits
 * until the server holds the request, looks at the state, then releases the reply and finishes the
 * task. Other cases play reads of different ages, blocks and a change of member against the same
 * object.
 */
#include "kelvaro_workspace/core/social/trader_follows.h"

#include "testing/failure_sentence.h"
#include "testing/routes/feed_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

const QString kTrader = QStringLiteral("trader-1");

QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Members are built in the order declared, so the store and its feed routes exist before the
// constructor body signs in and asks for the follow state.
struct Fixture {
    Fixture()
    {
        store.signIn();
        follows = TraderFollows::of(store.store.get());
    }
    // Filters by method because other requests to the same path may be logged as well; only posts
    // carry a follow or unfollow.
    QList<QJsonObject> followBodies() const
    {
        QList<QJsonObject> bodies;
        for (const LoggedRequest &request : store.server.requests(QStringLiteral("/api/kelvaro-feed")))
            if (request.method == u"POST")
                bodies.append(request.json());
        return bodies;
    }

    StoreFixture store;
    FeedRoutes &feed = addFeedRoutes(store.server, [] {
        FeedRoutes r;
        r.memberId = QStringLiteral("m1");
        return r;
    }());
    TraderFollows *follows = nullptr;
};

// A set() left running while the test looks at the state in between.
QCoro::Task<> setting(TraderFollows *follows, QString id, bool follow, std::shared_ptr<QJsonObject> answer)
{
    *answer = co_await follows->set(std::move(id), follow);
}

} // namespace

// Each case builds its own Fixture, so revisions start at 0 and no state passes from one case to
// the next.
class TraderFollowsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void briefsAreReadTolerantly()
    {
        QVERIFY(!TraderBrief::of(json(R"({"id": ""})")));
        QVERIFY(!TraderBrief::of(json(R"({"id": 7})")));
        QVERIFY(!TraderBrief::of(QJsonValue(QStringLiteral("x"))));
        // One map mixes good and bad values: the numeric name falls back to "Trader", the photo
        // lies outside the accepted path, and "true" as text and 1 as a number must not pass for
        // booleans.
        const auto brief = TraderBrief::of(json(
            R"({"id": "a", "name": 5, "handle": "ana", "photo": "/elsewhere/p.jpg", "badge": "owner", "team": "true", "following": true, "followsYou": 1})"));
        QVERIFY(brief);
        QCOMPARE(brief->name, QStringLiteral("Trader"));
        QCOMPARE(brief->handle, QStringLiteral("ana"));
        QVERIFY(brief->photo.isEmpty());
        QVERIFY(brief->owner());
        QVERIFY(!brief->team);
        QVERIFY(brief->following);
        QVERIFY(!brief->followsYou);
        QCOMPARE(TraderBrief::of(json(R"({"id": "a", "photo": "/api/creators/media/p.jpg"})"))->photo,
                 QStringLiteral("/api/creators/media/p.jpg"));
    }

    void oneStatePerStore()
    {
        Fixture f;
        QCOMPARE(TraderFollows::of(f.store.store.get()), f.follows);
        StoreFixture other;
        QVERIFY(TraderFollows::of(other.store.get()) != f.follows);
    }

    void followShowsAtOnceAndTakesTheServersAnswer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("shown");
        QTest::newRow("following true") << QByteArray(R"({"following": true, "followers": 3})") << true;
        QTest::newRow("server says no") << QByteArray(R"({"following": false})") << false;
        QTest::newRow("no flag keeps the ask") << QByteArray("{}") << true;
    }
    void followShowsAtOnceAndTakesTheServersAnswer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, shown);
        Fixture f;
        // The held reply keeps set() suspended after it has shown the wanted state, which is the
        // moment the next checks look at.
        f.store.server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/kelvaro-feed"),
                                 DoubleReply::text(answer, 200, "application/json").held());
        auto got = std::make_shared<QJsonObject>();
        RunningTask task(setting(f.follows, kTrader, true, got));
        // The checks below need the post to be under way, so the event loop turns until the server
        // holds it.
        QVERIFY(spinUntil([&] { return f.store.server.heldCount() == 1; }));
        QVERIFY(f.follows->following(kTrader, false));
        QVERIFY(f.follows->busy(kTrader));
        // A second change of a busy trader sends nothing.
        QCOMPARE(runTask(f.follows->set(kTrader, false)), QJsonObject());
        f.store.server.releaseAll();
        QVERIFY(task.finish());
        // The fallback is the opposite of the expected value, so an unknown state would fail here
        // instead of passing by chance.
        QCOMPARE(f.follows->following(kTrader, !shown), shown);
        QVERIFY(!f.follows->busy(kTrader));
        // A single body proves that the refused unfollow never reached the server.
        QCOMPARE(f.followBodies(), QList<QJsonObject>{json(R"({"action": "follow", "traderId": "trader-1"})")});
    }

    void aFailedChangeGoesBack()
    {
        Fixture f;
        // Both changes in this case meet the 503, one from an unknown state and one from a known
        // one.
        f.store.server.route(QStringLiteral("POST"), QStringLiteral("/api/kelvaro-feed"),
                             DoubleReply::json(json(R"({"message": "Try later."})"), 503));
        QCOMPARE(failureSentence<DezApiError>([&] { runTask(f.follows->set(kTrader, true)); }), QStringLiteral("Try later."));
        QVERIFY(!f.follows->state(kTrader)); // nothing was known before
        // The failed follow stamped the trader twice, so a read has to carry the current revision,
        // 2, to be accepted; 0 would be dropped.
        f.follows->learn(kTrader, true, f.follows->revision());
        QCOMPARE(failureSentence<DezApiError>([&] { runTask(f.follows->set(kTrader, false)); }), QStringLiteral("Try later."));
        // The unfollow had shown false; the failure brings back the learnt true.
        QCOMPARE(f.follows->state(kTrader), std::optional<bool>(true));
        QCOMPARE(f.followBodies().last(), json(R"({"action": "unfollow", "traderId": "trader-1"})"));
    }

    void aReadSentBeforeAChangeCannotUndoIt()
    {
        Fixture f;
        // This is 0. The follow stamps the trader 1 and then 2, so the answer learnt with 0 counts
        // as older than the change.
        const qint64 before = f.follows->revision();
        runTask(f.follows->set(kTrader, true));
        f.follows->learn(kTrader, false, before);
        QVERIFY(f.follows->following(kTrader, false));
        // A read sent after the change is taken.
        f.follows->learn(kTrader, false, f.follows->revision());
        QVERIFY(!f.follows->following(kTrader, true));
        // Nothing learnt while the change is in flight.
        f.store.server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/kelvaro-feed"),
                                 DoubleReply::json(json(R"({"following": true})")).held());
        RunningTask task(setting(f.follows, kTrader, true, std::make_shared<QJsonObject>()));
        QVERIFY(spinUntil([&] { return f.store.server.heldCount() == 1; }));
        // The revision is current, so the stamp alone would let this read in; it is refused
        // because the trader is busy.
        f.follows->learn(kTrader, false, f.follows->revision());
        QVERIFY(f.follows->following(kTrader, false));
        f.store.server.releaseAll();
        QVERIFY(task.finish());
    }

    void learnAuthorsTakesOnlyBooleanFlags()
    {
        Fixture f;
        QSignalSpy changes(f.follows, &TraderFollows::changed);
        // Two of the four items count: "b" has its flag as text and the third has a number for its
        // author id. The flag of "c" is false, yet it is news, since nothing was known of that
        // author, hence two signals.
        f.follows->learnAuthors({json(R"({"authorId": "a", "authorFollowing": true})"),
                                 json(R"({"authorId": "b", "authorFollowing": "true"})"),
                                 json(R"({"authorId": 7, "authorFollowing": true})"),
                                 json(R"({"authorId": "c", "authorFollowing": false})")},
                                0);
        QCOMPARE(f.follows->state(QStringLiteral("a")), std::optional<bool>(true));
        QVERIFY(!f.follows->state(QStringLiteral("b")));
        QCOMPARE(f.follows->state(QStringLiteral("c")), std::optional<bool>(false));
        QCOMPARE(changes.size(), 2);
        f.follows->learnAuthors({json(R"({"authorId": "a", "authorFollowing": true})")}, 0);
        QCOMPARE(changes.size(), 2); // the same state tells nobody
    }

    void blocksCount()
    {
        Fixture f;
        // A trader without a stamp accepts even a read taken at revision 0.
        f.follows->learn(kTrader, true, 0);
        // Without an id only the block count rises and changed() is emitted; the state of every
        // trader stays.
        f.follows->blocked();
        QCOMPARE(f.follows->blocks(), 1);
        QVERIFY(f.follows->following(kTrader, false));
        const qint64 before = f.follows->revision();
        f.follows->blocked(kTrader);
        QCOMPARE(f.follows->blocks(), 2);
        QVERIFY(!f.follows->following(kTrader, true));
        // The block stamped the trader after `before` was taken, so a timeline read sent earlier
        // cannot bring the follow back.
        f.follows->learn(kTrader, true, before);
        QVERIFY(!f.follows->following(kTrader, true));
    }

    void anotherMemberStartsAfresh()
    {
        Fixture f;
        f.follows->learn(kTrader, true, 0);
        f.store.server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/kelvaro-feed"),
                                 DoubleReply::json(json(R"({"following": true})")).held());
        RunningTask task(setting(f.follows, QStringLiteral("trader-2"), true, std::make_shared<QJsonObject>()));
        QVERIFY(spinUntil([&] { return f.store.server.heldCount() == 1; }));
        // Watching starts after the follow has shown itself, so the one signal counted below is
        // that of the forgotten state.
        QSignalSpy changes(f.follows, &TraderFollows::changed);
        // Another owner id is what clears the state; announcing the same member again would change
        // nothing.
        f.store.store->signIn(json(R"({"id": "m2"})"));
        f.store.store->announce();
        QCOMPARE(changes.size(), 1);
        QVERIFY(!f.follows->state(kTrader));
        // The busy mark goes with the change of member and does not wait for the held reply.
        QVERIFY(!f.follows->busy(QStringLiteral("trader-2")));
        // The earlier member's answer lands on nobody.
        f.store.server.releaseAll();
        QVERIFY(task.finish());
        // The answer said true, but the epoch had moved on, so the change ended without writing.
        QVERIFY(!f.follows->state(QStringLiteral("trader-2")));
    }
};

DEZ_TEST_GUILESS_MAIN(TraderFollowsTest)
#include "trader_follows_test.moc"
