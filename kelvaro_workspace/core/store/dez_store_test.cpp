/*
 * Drives a DezStore through a StoreFixture that scripts the server's answers and records what the
 * store sends, writes, clears and announces. A typical test builds its own fixture, signs in,
 * routes a path to an answer, runs a load and then reads the Resource behind the key. Sign-in has
 * to come before a load that should reach the server, since a signed-out store sends nothing.
 * runTask carries a task to its end in one call, while RunningTask leaves it open so a test can
 * act between a request and its held answer. Notification counts matter as much as data: they pin
 * down when watchers are told.
 */
#include "kelvaro_workspace/core/store/dez_store.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/time_source.h"

#include "testing/fake_clock.h"
#include "testing/run_task.h"
#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

using namespace dez;
using namespace dez::testing;
using namespace std::chrono_literals;

namespace {
const QString kGet = QStringLiteral("GET");

// Each call returns a fresh object, so a test can go on to set background or a query on its copy
// without changing what the next caller gets.
DezLoadOptions forced()
{
    DezLoadOptions options;
    options.force = true;
    return options;
}

// The smallest body that still tells two answers apart: value(1) and value(2) differ only in the
// number that valueOf reads back.
QJsonObject value(int v)
{
    return QJsonObject{{QStringLiteral("v"), v}};
}

// Gives -1 when the resource holds no data. Data without a numeric "v" gives 0, because toInt
// falls back to 0, so keep the numbers used in tests at 1 or above for a clear result.
int valueOf(const std::shared_ptr<Resource> &res)
{
    return res->data() ? res->data()->value(QStringLiteral("v")).toInt() : -1;
}

// Preferences keep one entry per member under "members", keyed by the member's id; the tests look
// up "m1" in the result.
QJsonObject members(const QJsonObject &preferences)
{
    return object(preferences.value(QStringLiteral("members")));
}
} // namespace

// QtTest runs the private slots as tests and pairs a slot with the one of the same name plus
// _data, which supplies its rows. The class has no fields, so nothing passes from one test to the
// next through it.
class DezStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls this before each test function and again before each data row. The time source
    // is set through a free function and so outlives a single test; emptying it here keeps one
    // test's clock from leaking into the next.
    void init() { setTimeSource({}); }

    // The table may grow past its bound when there is nothing it is allowed to drop. With a bound
    // of 32 the loop runs from k0 to k32 and makes 33 resources, each retained by a view before
    // the next one is asked for.
    void tableKeepsWhatIsInUse()
    {
        StoreFixture f;
        // Holding the pointers keeps a dropped resource alive. That is what makes the later
        // pointer comparison sound: a new object cannot take the address of one that still exists.
        std::vector<std::shared_ptr<Resource>> shown;
        for (int i = 0; i <= DezStore::kMostKeptResources; ++i) {
            shown.push_back(f.store->resource(QStringLiteral("k%1").arg(i)));
            QCOMPARE(shown.back()->retainView(), 0);
        }
        QCOMPARE(f.store->resourceKeys().size(), 33); // all 33 are shown
        shown[5]->releaseView();
        // The second release has no matching retain. The count must stay at 0, or a later retain
        // would bring it back only to 0 and a shown resource would look unused.
        shown[5]->releaseView(); // never below 0
        QCOMPARE(shown[5]->viewers(), 0);
        // Asking for a key adds it, which makes 34 entries for a moment. k5 is the one to go, not
        // k33, although no view shows k33 either: the resource just asked for survives its own
        // request.
        f.store->resource(QStringLiteral("k33"));
        // The one no view shows goes; the table then stays above its bound, as all others are shown.
        const QStringList keys = f.store->resourceKeys();
        QCOMPARE(keys.size(), 33);
        QVERIFY(!keys.contains(QStringLiteral("k5")));
        QCOMPARE(keys.last(), QStringLiteral("k33"));
        // A dropped resource is not the key's any more: asking again makes a new one.
        QVERIFY(f.store->resource(QStringLiteral("k5")) != shown[5]);
        QCOMPARE(f.store->resourceKeys().size(), 33); // k33 was not shown and went
        QVERIFY(!f.store->resourceKeys().contains(QStringLiteral("k33")));
    }

    // A running load protects its resource as a view does. Were k0 dropped in the middle of its
    // load, the answer would land in an object that the key no longer leads to.
    void tableSkipsALoadingResource()
    {
        StoreFixture f;
        QVERIFY(f.started);
        f.signIn();
        f.server.route(kGet, QStringLiteral("/api/bots"), DoubleReply::json(value(1)).held());
        // The answer is held, so the load cannot finish by itself. runTask would wait here for
        // good; RunningTask lets the test go on while k0 is loading.
        RunningTask loading(f.store->load(QStringLiteral("k0"), QStringLiteral("/api/bots")));
        // k0 and k1 to k31 make exactly 32 entries, so nothing has to go yet. Asking for k32 is
        // the first step over the bound.
        for (int i = 1; i < DezStore::kMostKeptResources; ++i)
            f.store->resource(QStringLiteral("k%1").arg(i));
        f.store->resource(QStringLiteral("k32"));
        const QStringList keys = f.store->resourceKeys();
        QCOMPARE(keys.size(), 32);
        QVERIFY(keys.contains(QStringLiteral("k0")));
        // k0 is the oldest entry but is loading, so the next oldest, k1, goes in its place.
        QVERIFY(!keys.contains(QStringLiteral("k1")));
        QVERIFY(spinUntil([&] { return f.server.heldCount() == 1; }));
        // Only now may the answer through. The value read afterwards shows that the load and the
        // table still share the same k0.
        f.server.releaseAll();
        QVERIFY(loading.finish());
        QCOMPARE(valueOf(f.store->resource(QStringLiteral("k0"))), 1);
    }

    // Walks one key through the cases that decide whether a load sends a request: no data yet,
    // data with no age limit, data just under and exactly at the limit, and a forced load. The
    // running request count is 1, 1, 1, 2, 3.
    void loadsOnlyWhenDue()
    {
        // Declared before the fixture so that the store is built under the fake time, and so that
        // the fixture, destroyed in reverse order, is gone before the clock is.
        FakeClock clock;
        StoreFixture f;
        // QVERIFY leaves the test function at once when it fails, so a fixture that did not start
        // is reported here and not as a puzzling failure further down.
        QVERIFY(f.started);
        f.signIn();
        f.server.route(kGet, QStringLiteral("/api/bots"), DoubleReply::json(value(1)));
        runTask(f.store->load(QStringLiteral("bots"), QStringLiteral("/api/bots")));
        QCOMPARE(f.sent(QStringLiteral("/api/bots")), 1);
        const auto bots = f.store->resource(QStringLiteral("bots"));
        QCOMPARE(bots->loadedAt(), std::optional(clock.now()));

        runTask(f.store->load(QStringLiteral("bots"), QStringLiteral("/api/bots")));
        QCOMPARE(f.sent(QStringLiteral("/api/bots")), 1); // fresh data, no limit given
        DezLoadOptions young;
        young.maxAge = 30s;
        // The clock counts milliseconds: 29999 is one short of the 30 s limit, so the data still
        // counts as young and no request goes out.
        clock.advance(29999);
        runTask(f.store->load(QStringLiteral("bots"), QStringLiteral("/api/bots"), young));
        QCOMPARE(f.sent(QStringLiteral("/api/bots")), 1);
        QVERIFY(!bots->needsRefresh(30s));
        // The age is now exactly 30000 ms. The limit is inclusive, so data that is just 30 s old
        // is already due.
        clock.advance(1);
        QVERIFY(bots->needsRefresh(30s));
        runTask(f.store->load(QStringLiteral("bots"), QStringLiteral("/api/bots"), young));
        QCOMPARE(f.sent(QStringLiteral("/api/bots")), 2);
        runTask(f.store->load(QStringLiteral("bots"), QStringLiteral("/api/bots"), forced()));
        QCOMPARE(f.sent(QStringLiteral("/api/bots")), 3);

        // A background load over data tells the watchers only of a change.
        DezLoadOptions quiet = forced();
        // Force gets the request sent although the data is fresh; background keeps the start of
        // the load silent. With the same answer as before the end is silent too.
        quiet.background = true;
        const int told = f.notifications;
        runTask(f.store->load(QStringLiteral("bots"), QStringLiteral("/api/bots"), quiet));
        QCOMPARE(f.notifications, told);
        f.server.route(kGet, QStringLiteral("/api/bots"), DoubleReply::json(value(2)));
        runTask(f.store->load(QStringLiteral("bots"), QStringLiteral("/api/bots"), quiet));
        // One notification, not two: the changed value is announced at the end, but the start of a
        // background load over existing data is not.
        QCOMPARE(f.notifications, told + 1);
        QCOMPARE(valueOf(bots), 2);
    }

    // Two loads of the same key, path and query share one request, even when the second is forced.
    // Both tasks end with the one answer, so the caller who forced the load still waits for a real
    // result.
    void forcedReloadWhileALoadRuns()
    {
        StoreFixture f;
        QVERIFY(f.started);
        f.signIn();
        f.server.route(kGet, QStringLiteral("/api/bots"), DoubleReply::json(value(7)).held());
        RunningTask first(f.store->load(QStringLiteral("bots"), QStringLiteral("/api/bots")));
        RunningTask second(f.store->load(QStringLiteral("bots"), QStringLiteral("/api/bots"), forced()));
        const auto bots = f.store->resource(QStringLiteral("bots"));
        QVERIFY(bots->loading());
        // The ticket counts the loads started on this resource. It is still 1 after the second
        // call, which proves that the forced load joined the first and did not replace it.
        QCOMPARE(bots->loadTicket(), 1);
        // Waits until the request has reached the server. Releasing earlier could come before
        // there is an answer to release.
        QVERIFY(spinUntil([&] { return f.server.heldCount() == 1; }));
        QVERIFY(!second.done()); // it waits for the running load instead of starting one
        f.server.releaseAll();
        QVERIFY(first.finish());
        QVERIFY(second.finish());
        QCOMPARE(f.sent(QStringLiteral("/api/bots")), 1);
        QCOMPARE(valueOf(bots), 7);
        QVERIFY(!bots->loading());
    }

    // Here the two loads share a key but differ in their query, so the forced one cannot join the
    // first and sends its own request. The delay makes the older request answer last, which is the
    // order under test.
    void onlyTheLatestLoadFinishesAResource()
    {
        StoreFixture f;
        QVERIFY(f.started);
        f.signIn();
        QUrlQuery older;
        older.addQueryItem(QStringLiteral("q"), QStringLiteral("old"));
        // The same path is routed twice and told apart by the query, so each load gets its own
        // answer: 1 for "old" and 2 for "new".
        f.server.route(kGet, QStringLiteral("/api/bots"), DoubleReply::json(value(1)).delayed(300), older);
        QUrlQuery newer;
        newer.addQueryItem(QStringLiteral("q"), QStringLiteral("new"));
        f.server.route(kGet, QStringLiteral("/api/bots"), DoubleReply::json(value(2)), newer);
        DezLoadOptions first;
        first.query = DezQuery{{QStringLiteral("q"), QStringLiteral("old")}};
        DezLoadOptions second = forced();
        second.query = DezQuery{{QStringLiteral("q"), QStringLiteral("new")}};
        RunningTask slow(f.store->load(QStringLiteral("bots"), QStringLiteral("/api/bots"), first));
        RunningTask quick(f.store->load(QStringLiteral("bots"), QStringLiteral("/api/bots"), second));
        QVERIFY(quick.finish());
        const auto bots = f.store->resource(QStringLiteral("bots"));
        QCOMPARE(valueOf(bots), 2);
        // The resource counts as finished as soon as the latest load is, although the older
        // request is still open.
        QVERIFY(!bots->loading());
        const int told = f.notifications;
        QVERIFY(slow.finish());
        // The older answer still lands, but neither finishes the resource nor tells anyone.
        QCOMPARE(valueOf(bots), 1);
        QCOMPARE(f.notifications, told);
    }

    // An answer for an account view belongs to the account that was selected when it was asked
    // for. After a switch it must be thrown away, or the new account would show the old one's
    // figures; billing does not depend on the selection and is kept.
    void accountSwitchDropsLateAnswers()
    {
        StoreFixture f;
        QVERIFY(f.started);
        f.signIn(QStringLiteral("acc-1"));
        f.server.route(kGet, QStringLiteral("/api/account-insights"), DoubleReply::json(value(1)).held());
        f.server.route(kGet, QStringLiteral("/api/billing"), DoubleReply::json(value(2)).held());
        RunningTask insights(f.store->load(QStringLiteral("insights"), QStringLiteral("/api/account-insights")));
        RunningTask billing(f.store->load(QStringLiteral("billing"), QStringLiteral("/api/billing")));
        // Both requests must be out before the switch. Otherwise a load could still start under
        // acc-2 and its answer would not be late at all.
        QVERIFY(spinUntil([&] { return f.server.heldCount() == 2; }));
        f.store->setAccount(QStringLiteral("acc-2"));
        f.server.releaseAll();
        QVERIFY(insights.finish());
        QVERIFY(billing.finish());
        // Looked up only after the switch, so the checks apply to whatever the key leads to now.
        // It has to be wholly empty: a discarded answer is no error and must not leave the
        // resource loading.
        const auto account = f.store->resource(QStringLiteral("insights"));
        QVERIFY(!account->data());
        QVERIFY(!account->error());
        QVERIFY(!account->loading());
        QCOMPARE(valueOf(f.store->resource(QStringLiteral("billing"))), 2);
    }

    // The status decides what happens to data already loaded. 402, 403 and 409 take it away, as
    // the view may no longer be shown; 500 and 404 leave the last good data beside the error.
    void failedLoads_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("dataKept");
        QTest::newRow("402") << 402 << false;
        QTest::newRow("403") << 403 << false;
        QTest::newRow("409") << 409 << false;
        QTest::newRow("500") << 500 << true;
        QTest::newRow("404") << 404 << true;
    }
    void failedLoads()
    {
        QFETCH(int, status);
        QFETCH(bool, dataKept);
        FakeClock clock;
        StoreFixture f;
        QVERIFY(f.started);
        f.signIn();
        // Answers the first load only. The lasting route below takes over from the second request
        // on, so one path first succeeds and then fails.
        f.server.routeOnce(kGet, QStringLiteral("/api/bots"), DoubleReply::json(value(1)));
        f.server.route(kGet, QStringLiteral("/api/bots"),
                       DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Not for this plan.")}}, status));
        runTask(f.store->load(QStringLiteral("bots"), QStringLiteral("/api/bots")));
        // The time of the good load is noted before the clock moves on 5000 ms. Kept data must
        // still carry this time, so that a failed reload does not make old data look new; dropped
        // data has no time at all.
        const QDateTime loaded = clock.now();
        clock.advance(5000);
        const int told = f.notifications;
        runTask(f.store->load(QStringLiteral("bots"), QStringLiteral("/api/bots"), forced())); // never throws
        const auto bots = f.store->resource(QStringLiteral("bots"));
        QVERIFY(bots->error());
        QCOMPARE(bots->error()->status(), status);
        QCOMPARE(bots->error()->message(), QStringLiteral("Not for this plan."));
        QCOMPARE(bool(bots->data()), dataKept);
        QCOMPARE(bots->loadedAt(), dataKept ? std::optional(loaded) : std::optional<QDateTime>());
        QCOMPARE(f.notifications, told + 2); // the start and the end of a foreground load
        QVERIFY(f.store->signedIn());

        if (!dataKept) {
            // load leaves a failure in the resource for its watchers, whereas readView has to hand
            // back a view and so throws. The status and the server's sentence must reach the
            // caller unchanged.
            try {
                runTask(f.store->readView(QStringLiteral("bots"), QStringLiteral("/api/bots")));
                QFAIL("a refused view was given");
            } catch (const DezApiError &error) {
                QCOMPARE(error.status(), status);
                QCOMPARE(error.message(), QStringLiteral("Not for this plan."));
            }
        }
    }

    // Each row gives two answers for one key, the data that must remain after both, and the
    // sentence of the error left beside it. The key's prefix selects the rule: "doc:" compares
    // revisions, "history:" and "home:" guard a complete answer.
    void answersTheResourceKeeps_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("first");
        QTest::addColumn<QJsonObject>("second");
        QTest::addColumn<QJsonObject>("kept");
        QTest::addColumn<QString>("error"); // empty: none

        const auto rev = [](const QJsonValue &revision, int v) {
            QJsonObject doc{{QStringLiteral("value"), v}};
            if (!revision.isUndefined())
                doc.insert(QStringLiteral("revision"), revision);
            return doc;
        };
        // Revision 3 arrives over revision 4, so value 1 stays and value 2 is set aside. This is
        // not a failure, hence no error.
        QTest::newRow("older document revision") << "doc:workspace" << "/api/workspace" << rev(4, 1) << rev(3, 2) << rev(4, 1) << "";
        QTest::newRow("newer document revision") << "doc:workspace" << "/api/workspace" << rev(4, 1) << rev(5, 2) << rev(5, 2) << "";
        QTest::newRow("revision missing counts as 0") << "doc:workspace" << "/api/workspace" << rev(4, 1) << rev(QJsonValue(), 2) << rev(4, 1) << "";
        // Counted as 0, the first revision ties with the second, and the second answer is taken.
        // Only a strictly lower revision is refused.
        QTest::newRow("revision over a missing one") << "doc:prefs" << "/api/workspace" << rev(QJsonValue(), 1) << rev(0, 2) << rev(0, 2) << "";
        QTest::newRow("other keys ignore revisions") << "bots" << "/api/bots" << rev(4, 1) << rev(3, 2) << rev(3, 2) << "";

        const QJsonObject complete{{QStringLiteral("complete"), true}, {QStringLiteral("net"), 10}};
        const QJsonObject partial{{QStringLiteral("complete"), false}, {QStringLiteral("net"), 3}};
        // A copy, so complete itself stays as the server sends it. The kept data is the complete
        // answer with two marks added: net stays 10 and does not become the partial 3.
        QJsonObject keptComplete = complete;
        keptComplete.insert(QStringLiteral("stale"), true);
        keptComplete.insert(QStringLiteral("readError"), DezStore::kUpdatingHistory);
        QTest::newRow("incomplete history after a complete one")
            << "history:2025-3:a1" << "/api/mobile/review" << complete << partial << keptComplete << DezStore::kUpdatingHistory;
        QTest::newRow("incomplete home after a complete one")
            << "home:week:2025-03-06:a1" << "/api/account-insights" << complete << partial << keptComplete << DezStore::kUpdatingHistory;
        // With no complete answer to protect, a partial one is stored as it came, without marks or
        // an error.
        QTest::newRow("incomplete over incomplete") << "history:2025-3:a1" << "/api/mobile/review" << partial << partial << partial << "";
        QTest::newRow("incomplete elsewhere") << "bots" << "/api/bots" << complete << partial << partial << "";

        // Data that the server itself marks as stale is stored unaltered but still leaves an
        // error. Its sentence comes from readError when there is one and from kLastSnapshot
        // otherwise.
        const QJsonObject stale{{QStringLiteral("stale"), true}, {QStringLiteral("net"), 1}};
        QJsonObject staleWithSentence = stale;
        staleWithSentence.insert(QStringLiteral("readError"), QStringLiteral("The broker is slow."));
        QTest::newRow("stale without a sentence") << "bots" << "/api/bots" << value(1) << stale << stale << DezStore::kLastSnapshot;
        QTest::newRow("stale with a sentence") << "bots" << "/api/bots" << value(1) << staleWithSentence << staleWithSentence
                                               << "The broker is slow.";
    }
    void answersTheResourceKeeps()
    {
        QFETCH(QString, key);
        QFETCH(QString, path);
        QFETCH(QJsonObject, first);
        QFETCH(QJsonObject, second);
        QFETCH(QJsonObject, kept);
        QFETCH(QString, error);
        StoreFixture f;
        QVERIFY(f.started);
        // The account matches the "a1" at the end of the history and home keys in the rows.
        f.signIn(QStringLiteral("a1"));
        f.server.routeOnce(kGet, path, DoubleReply::json(first));
        f.server.route(kGet, path, DoubleReply::json(second));
        runTask(f.store->load(key, path));
        // Forced, because the data from the first load is fresh and a plain load would never fetch
        // the second answer.
        runTask(f.store->load(key, path, forced()));
        const auto res = f.store->resource(key);
        QCOMPARE(*res->data(), kept);
        QVERIFY(!res->loading());
        QVERIFY(res->loadedAt());
        if (error.isEmpty()) {
            QVERIFY(!res->error());
        } else {
            QVERIFY(res->error());
            QCOMPARE(res->error()->message(), error);
            // These errors stand beside usable data and come from an answer that arrived, not from
            // a refused request, so they carry status 0 in place of an HTTP code.
            QCOMPARE(res->error()->status(), 0);
        }
    }

    // A 401 on any ordinary load has to undo the whole sign-in: member, account, resources, the
    // API's session, the vault, the research data and the member's saved preferences. The load
    // itself still ends without throwing.
    void unauthorisedAnswerEndsTheSession()
    {
        StoreFixture f;
        QVERIFY(f.started);
        f.signIn(QStringLiteral("acc-1"),
                 QJsonObject{{QStringLiteral("dark"), true},
                             {QStringLiteral("members"), QJsonObject{{QStringLiteral("m1"), QJsonObject{{QStringLiteral("accountId"), QStringLiteral("acc-1")}}}}}});
        // A second resource that has nothing to do with the failing load, to show that the whole
        // table is emptied.
        f.store->resource(QStringLiteral("other"));
        f.server.route(kGet, QStringLiteral("/api/bots"), DoubleReply::json(QJsonObject(), 401));
        const qint64 generation = f.store->sessionGeneration();
        f.notifications = 0;
        runTask(f.store->load(QStringLiteral("bots"), QStringLiteral("/api/bots")));
        QVERIFY(!f.store->signedIn());
        QVERIFY(!f.store->preview());
        QVERIFY(!f.store->member());
        QCOMPARE(f.store->owner(), QString());
        QVERIFY(f.store->sessionGeneration() > generation);
        // resource() adds the key it is asked for, so the table has to be checked before anything
        // looks up a resource again.
        QVERIFY(f.store->resourceKeys().isEmpty());
        QCOMPARE(f.store->accountId(), QString());
        QCOMPARE(f.store->api()->accountId(), QString());
        QVERIFY(!f.store->api()->session());
        QCOMPARE(f.vault->clears, 1);
        QCOMPARE(f.research->clears, 1);
        QCOMPARE(f.notifications, 2); // the load's start, then the sign-out; the end is silent
        // The member's entry is gone from the device; the rest stays.
        QVERIFY(!f.preferences->stored.contains(QStringLiteral("members")));
        QCOMPARE(f.preferences->stored.value(QStringLiteral("dark")), QJsonValue(true));
        // A signed-out store loads nothing.
        runTask(f.store->load(QStringLiteral("bots"), QStringLiteral("/api/bots"), forced()));
        QCOMPARE(f.sent(QStringLiteral("/api/bots")), 1);
    }

    // The vault's failure reaches the caller, but only after the rest of the sign-out is done. If
    // it cut the work short, the user would stay signed in with the research data and preferences
    // still in place.
    void failedVaultClearStillSignsOut()
    {
        StoreFixture f;
        QVERIFY(f.started);
        f.signIn();
        f.vault->failing = true;
        f.notifications = 0;
        QVERIFY_THROWS_EXCEPTION(Failure, runTask(f.store->clearSession()));
        QVERIFY(!f.store->signedIn());
        QCOMPARE(f.research->clears, 1);
        QCOMPARE(f.preferences->writes, 1);
        QCOMPARE(f.notifications, 1);
    }

    // The billing answer names the selected account by login and server, not by id, so the store
    // has to find the id in the list. It does so only when no account is selected yet; an existing
    // choice stays.
    void billingSelectsTheApprovedAccount_data()
    {
        QTest::addColumn<QString>("selectedBefore");
        QTest::addColumn<QString>("selectedAfter");
        QTest::newRow("none selected") << QString() << QStringLiteral("x");
        QTest::newRow("one selected") << QStringLiteral("acc-1") << QStringLiteral("acc-1");
    }
    void billingSelectsTheApprovedAccount()
    {
        QFETCH(QString, selectedBefore);
        QFETCH(QString, selectedAfter);
        StoreFixture f;
        QVERIFY(f.started);
        f.signIn(selectedBefore);
        // Each entry but the last fails one condition: y matches login 123 on server A but is
        // pending, z is approved but on server B. x fits, although its login is the text "123" and
        // the selected one a number, so the two forms must compare as equal.
        const QJsonObject billing{
            {QStringLiteral("selected"), QJsonObject{{QStringLiteral("login"), 123}, {QStringLiteral("server"), QStringLiteral("A")}}},
            {QStringLiteral("accounts"),
             QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("y")}, {QStringLiteral("login"), 123},
                                    {QStringLiteral("server"), QStringLiteral("A")}, {QStringLiteral("status"), QStringLiteral("pending")}},
                        QJsonObject{{QStringLiteral("id"), QStringLiteral("z")}, {QStringLiteral("login"), 123},
                                    {QStringLiteral("server"), QStringLiteral("B")}, {QStringLiteral("status"), QStringLiteral("approved")}},
                        QJsonObject{{QStringLiteral("id"), QStringLiteral("x")}, {QStringLiteral("login"), QStringLiteral("123")},
                                    {QStringLiteral("server"), QStringLiteral("A")}, {QStringLiteral("status"), QStringLiteral("approved")}}}},
        };
        f.server.route(kGet, QStringLiteral("/api/billing"), DoubleReply::json(billing));
        runTask(f.store->load(QStringLiteral("billing"), QStringLiteral("/api/billing")));
        QCOMPARE(f.store->accountId(), selectedAfter);
        QCOMPARE(f.store->api()->accountId(), selectedAfter);
        if (selectedBefore.isEmpty()) {
            // The choice is saved as well, and the test waits for that write, as the end of the
            // load does not promise that it is finished.
            QVERIFY(spinUntil([&] { return f.preferences->writes == 1; }));
            const QJsonObject entry = object(members(f.preferences->stored).value(QStringLiteral("m1")));
            QCOMPARE(entry.value(QStringLiteral("accountId")).toString(), QStringLiteral("x"));
        }
    }

    // The server can say that an account was replaced by another; a selection that points to the
    // old one has to follow.
    void replacedAccountIsSelected()
    {
        StoreFixture f;
        QVERIFY(f.started);
        f.signIn(QStringLiteral("acc-1"));
        // The first entry concerns an account that is not selected and is passed over. Two entries
        // name acc-1, and the first of them wins: acc-7, not acc-8.
        const QJsonObject summary{{QStringLiteral("selectionReplacements"),
                                   QJsonArray{QJsonObject{{QStringLiteral("previousId"), QStringLiteral("other")}, {QStringLiteral("accountId"), QStringLiteral("z")}},
                                              QJsonObject{{QStringLiteral("previousId"), QStringLiteral("acc-1")}, {QStringLiteral("accountId"), QStringLiteral("acc-7")}},
                                              QJsonObject{{QStringLiteral("previousId"), QStringLiteral("acc-1")}, {QStringLiteral("accountId"), QStringLiteral("acc-8")}}}}};
        f.server.route(kGet, QStringLiteral("/api/accounts/summary"), DoubleReply::json(summary));
        const qint64 generation = f.store->accountGeneration();
        runTask(f.store->load(QStringLiteral("account-slots"), QStringLiteral("/api/accounts/summary")));
        QCOMPARE(f.store->accountId(), QStringLiteral("acc-7"));
        // Exactly one step, so the replacement counts as a single switch and acc-8 is not selected
        // in passing.
        QCOMPARE(f.store->accountGeneration(), generation + 1);
        QVERIFY(f.store->resource(QStringLiteral("account-slots"))->data()); // not an account view: kept
    }

    // Follows a switch through all it touches: the table, the generation, the API's account, the
    // account's bot and the saved preferences.
    void setAccount()
    {
        StoreFixture f;
        QVERIFY(f.started);
        // acc-2 already has a bot on record and acc-3 has none, so the two switches below cover
        // both the remembered bot and the default.
        const QJsonObject preferences{
            {QStringLiteral("members"),
             QJsonObject{{QStringLiteral("m1"),
                          QJsonObject{{QStringLiteral("accountBots"), QJsonObject{{QStringLiteral("acc-2"), QStringLiteral("tressane")}}}}}}}};
        f.signIn(QStringLiteral("acc-1"), preferences);
        for (const QString &key : {QStringLiteral("live:acc-1"), QStringLiteral("tressane:x"), QStringLiteral("tools:/api/mt5"),
                                   QStringLiteral("tools:/api/account"), QStringLiteral("billing"), QStringLiteral("history:2025-3:acc-1")})
            f.store->updateResource(key, value(1));
        f.notifications = 0;
        const qint64 generation = f.store->accountGeneration();

        // Selecting the current account again changes nothing. A raised generation here would
        // needlessly discard answers that are still on their way.
        f.store->setAccount(QStringLiteral("acc-1"));
        QCOMPARE(f.notifications, 0);
        QCOMPARE(f.store->accountGeneration(), generation);

        f.store->setAccount(QStringLiteral("acc-2"));
        QCOMPARE(f.notifications, 1);
        QCOMPARE(f.store->accountGeneration(), generation + 1);
        // The live, tressane and tools:/api/mt5 entries depend on the selection and go. The
        // history entry stays although it was read for acc-1: its key carries the account, so it
        // cannot be mistaken for acc-2's.
        QCOMPARE(f.store->resourceKeys(),
                 (QStringList{QStringLiteral("tools:/api/account"), QStringLiteral("billing"), QStringLiteral("history:2025-3:acc-1")}));
        QCOMPARE(f.store->accountId(), QStringLiteral("acc-2"));
        QCOMPARE(f.store->api()->accountId(), QStringLiteral("acc-2"));
        QCOMPARE(f.store->selectedBot(), QStringLiteral("tressane"));
        f.store->setAccount(QStringLiteral("acc-3"));
        QCOMPARE(f.store->selectedBot(), DezStore::kDefaultBot);

        // Each change wrote the whole map, in order.
        QVERIFY(spinUntil([&] { return f.preferences->writes == 2; }));
        const QJsonObject entry = object(members(f.preferences->stored).value(QStringLiteral("m1")));
        QCOMPARE(entry.value(QStringLiteral("accountId")).toString(), QStringLiteral("acc-3"));
        QCOMPARE(object(entry.value(QStringLiteral("accountBots"))),
                 (QJsonObject{{QStringLiteral("acc-2"), QStringLiteral("tressane")}, {QStringLiteral("acc-3"), DezStore::kDefaultBot}}));
        // This test sets neither the period nor the sound and glass settings, yet they are in the
        // stored map: a write covers all preferences and not just the changed account.
        QCOMPARE(entry.value(QStringLiteral("period")).toString(), QStringLiteral("month"));
        QCOMPARE(f.preferences->stored.value(QStringLiteral("soundVoice")).toString(), QStringLiteral("km"));
        QCOMPARE(f.preferences->stored.value(QStringLiteral("glassLevel")).toInteger(), 1);
    }

    // A member in the answer replaces the known one as a whole and is not merged into it: the
    // first row ends without the email and name that the second row still has.
    void memberFromTheAccountAnswer_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QJsonObject>("member");
        QTest::newRow("the server's member")
            << QJsonObject{{QStringLiteral("member"), QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")}, {QStringLiteral("role"), QStringLiteral("member")}}}}
            << QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")}, {QStringLiteral("role"), QStringLiteral("member")}};
        QTest::newRow("no member: the one known")
            << QJsonObject{{QStringLiteral("profile"), QJsonObject()}}
            << QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")}, {QStringLiteral("email"), QStringLiteral("m1@example.com")},
                           {QStringLiteral("name"), QJsonValue::Null}};
    }
    void memberFromTheAccountAnswer()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QJsonObject, member);
        StoreFixture f;
        QVERIFY(f.started);
        f.signIn();
        f.server.route(kGet, QStringLiteral("/api/account"), DoubleReply::json(answer));
        runTask(f.store->load(QStringLiteral("tools:/api/account"), QStringLiteral("/api/account")));
        QCOMPARE(*f.store->member(), member);
    }

    // Positions from the live view are passed on to a listener, together with their source and
    // account.
    void livePositionsAreHeard()
    {
        StoreFixture f;
        QVERIFY(f.started);
        f.signIn(QStringLiteral("acc-1"));
        // The bare 7 is not an object and is left out of what the listener gets, without spoiling
        // the valid position beside it.
        const QJsonArray positions{QJsonObject{{QStringLiteral("ticket"), 5}, {QStringLiteral("profit"), 1.5}}, 7};
        f.server.route(kGet, QStringLiteral("/api/account-insights"), DoubleReply::json(QJsonObject{{QStringLiteral("positions"), positions}}));
        runTask(f.store->loadLive());
        QCOMPARE(f.heard.size(), 1);
        QCOMPARE(f.heard[0].source, QStringLiteral("summary"));
        QCOMPARE(f.heard[0].accountId, QStringLiteral("acc-1"));
        QCOMPARE(f.heard[0].positions, (QList<QJsonObject>{positions[0].toObject()}));

        // A listener's own failure reaches the caller once the resource is finished.
        f.hearingFails = true;
        const int told = f.notifications;
        QVERIFY_THROWS_EXCEPTION(StateError, runTask(f.store->loadLive(DezLoadFlags{false, true})));
        QVERIFY(!f.store->resource(f.store->liveKey())->loading());
        // Both the start and the end were announced although the listener threw. Thus the resource
        // is finished before the exception leaves, and no view is left waiting on it.
        QCOMPARE(f.notifications, told + 2);
    }

    // Data can also be put into the table without a request, which works on a store that has not
    // signed in. Watchers are told only if the data that ends up stored differs from what was
    // there.
    void updateResource()
    {
        FakeClock clock;
        StoreFixture f;
        f.store->updateResource(QStringLiteral("k"), value(1));
        QCOMPARE(f.notifications, 1);
        f.store->updateResource(QStringLiteral("k"), value(1));
        QCOMPARE(f.notifications, 1); // same data
        clock.advance(1000);
        f.store->updateResource(QStringLiteral("k"), value(2));
        QCOMPARE(f.notifications, 2);
        QCOMPARE(f.store->resource(QStringLiteral("k"))->loadedAt(), std::optional(clock.now()));

        // A "tressane:" key has its own merge rules. Revision 5 is stored first, so the status
        // with revision 4 that follows is set aside.
        const QJsonObject stored{{QStringLiteral("login"), 1}, {QStringLiteral("server"), QStringLiteral("A")}, {QStringLiteral("revision"), 5}};
        f.store->updateResource(QStringLiteral("tressane:acc-1"), stored);
        QJsonObject older = stored;
        older.insert(QStringLiteral("revision"), 4);
        const int beforeOlder = f.notifications;
        f.store->updateResource(QStringLiteral("tressane:acc-1"), older);
        QCOMPARE(*f.store->resource(QStringLiteral("tressane:acc-1"))->data(), stored);
        // What is kept did not change, so the watchers hear nothing: an older status is set aside,
        // and a status read again keeps the finished test it merged.
        QCOMPARE(f.notifications, beforeOlder);
        // The revision is still 5, and an equal revision is taken, so this status gets in with its
        // finished test t1.
        QJsonObject tested = stored;
        tested.insert(QStringLiteral("test"), QJsonObject{{QStringLiteral("id"), QStringLiteral("t1")}, {QStringLiteral("state"), QStringLiteral("filled")}});
        f.store->updateResource(QStringLiteral("tressane:acc-1"), tested);
        // The same revision and the same test id, but the state is back at "submitted". A finished
        // test must not reopen, so "filled" stays and the stored data is exactly what it was.
        QJsonObject readAgain = stored;
        readAgain.insert(QStringLiteral("test"), QJsonObject{{QStringLiteral("id"), QStringLiteral("t1")}, {QStringLiteral("state"), QStringLiteral("submitted")}});
        const int beforeAgain = f.notifications;
        f.store->updateResource(QStringLiteral("tressane:acc-1"), readAgain);
        QCOMPARE(*f.store->resource(QStringLiteral("tressane:acc-1"))->data(), tested);
        QCOMPARE(f.notifications, beforeAgain);
    }

    // readView reports by exception the cases in which load merely returns. The first is a
    // signed-out store: no request was answered, so the sentence is a general one and the status
    // 0.
    void readViewFailures()
    {
        StoreFixture f;
        QVERIFY(f.started);
        try {
            runTask(f.store->readView(QStringLiteral("bots"), QStringLiteral("/api/bots")));
            QFAIL("a signed-out store gave a view");
        } catch (const DezApiError &error) {
            QCOMPARE(error.message(), QStringLiteral("This view could not be loaded. Please retry."));
            QCOMPARE(error.status(), 0);
        }

        f.signIn(QStringLiteral("acc-1"));
        f.server.route(kGet, QStringLiteral("/api/bots"), DoubleReply::json(value(3)).held());
        auto reading = std::make_shared<std::optional<DezApiError>>();
        // The store and the result go in as parameters, not captures. A coroutine copies its
        // parameters into its frame, but captures live in the lambda object, which is a temporary
        // here and is gone once this statement ends, long before the task resumes.
        RunningTask read([](DezStore *store, std::shared_ptr<std::optional<DezApiError>> out) -> QCoro::Task<> {
            try {
                auto task = store->readView(QStringLiteral("bots"), QStringLiteral("/api/bots"));
                co_await std::move(task);
            } catch (const DezApiError &error) {
                *out = error;
            }
        }(f.store.get(), reading));
        QVERIFY(spinUntil([&] { return f.server.heldCount() == 1; }));
        // The switch happens between the request and its answer. The caller asked on behalf of
        // acc-1, so even a good answer may not be handed over as a view of acc-2.
        f.store->setAccount(QStringLiteral("acc-2"));
        f.server.releaseAll();
        QVERIFY(read.finish());
        QVERIFY(*reading);
        QCOMPARE((*reading)->message(), QStringLiteral("Your selected account changed. Reopen this view."));
        // The server sent no such status: the store raises this 409 itself to tell the caller that
        // the view belongs to another selection.
        QCOMPARE((*reading)->status(), 409);

        // Only the read that was cut off by the switch fails. The next one, begun under acc-2,
        // gives the data.
        QCOMPARE(runTask(f.store->readView(QStringLiteral("bots"), QStringLiteral("/api/bots"))), value(3));
    }

    // A refresh loads a fixed set of views, among them the history of both the chosen month and
    // the current one. Here those are February and March 2025, which gives two history keys.
    void refreshLoadsTheStandardViews()
    {
        // At 18:30 UTC on 5 March the local date is 5 or 6 March in any time zone, so the current
        // month is March wherever the test runs.
        FakeClock clock(QDateTime(QDate(2025, 3, 5), QTime(18, 30), Qt::UTC));
        StoreFixture f;
        QVERIFY(f.started);
        f.signIn(QStringLiteral("a1"));
        f.store->setMonth(QDateTime(QDate(2025, 2, 10), QTime(0, 0), Qt::LocalTime));
        for (const QString &path : {QStringLiteral("/api/billing"), QStringLiteral("/api/accounts/summary"), QStringLiteral("/api/account-insights"),
                                    QStringLiteral("/api/mobile/review"), QStringLiteral("/api/bots"), QStringLiteral("/api/journal")})
            f.server.route(kGet, path, DoubleReply::json(value(1)));
        runTask(f.store->refresh());
        QStringList keys = f.store->resourceKeys();
        // Sorted so that the comparison does not depend on the order in which the refresh adds its
        // keys.
        keys.sort();
        QCOMPARE(keys, (QStringList{QStringLiteral("account-slots"), QStringLiteral("billing"), QStringLiteral("bots"),
                                    QStringLiteral("history:2025-2:a1"), QStringLiteral("history:2025-3:a1"),
                                    QStringLiteral("journal"), QStringLiteral("live:a1")}));
        // Six paths but seven requests, as /api/mobile/review is asked once for each of the two
        // months.
        QCOMPARE(f.server.requests().size(), 7);
        runTask(f.store->refresh()); // forced: everything again
        QCOMPARE(f.server.requests().size(), 14);

        f.store->setAnalyticsAllHistory(true);
        // Emptying the log makes the next count stand for one refresh: the seven requests from
        // before and one more for the whole history.
        f.server.clearLog();
        runTask(f.store->refresh());
        QCOMPARE(f.server.requests().size(), 8);
        QVERIFY(f.store->resource(QStringLiteral("history:all:a1"))->data());
    }

    // Being signed out and being disposed both silence the store, even for a forced load: no
    // request, no data and no notification.
    void signedOutAndDisposedStoresSendNothing()
    {
        StoreFixture f;
        QVERIFY(f.started);
        f.server.route(kGet, QStringLiteral("/api/bots"), DoubleReply::json(value(1)));
        runTask(f.store->load(QStringLiteral("bots"), QStringLiteral("/api/bots"), forced()));
        QCOMPARE(f.sent(QStringLiteral("/api/bots")), 0);
        QCOMPARE(f.notifications, 0);

        f.signIn();
        f.server.route(kGet, QStringLiteral("/api/journal"), DoubleReply::json(value(2)).held());
        // Left open on purpose, so that the store is disposed while an answer is still due.
        RunningTask journal(f.store->load(QStringLiteral("journal"), QStringLiteral("/api/journal")));
        QVERIFY(spinUntil([&] { return f.server.heldCount() == 1; }));
        // Fetched before the store is disposed, and kept by shared pointer, so that the test can
        // still look at it when the late answer has come.
        const auto res = f.store->resource(QStringLiteral("journal"));
        f.notifications = 0;
        f.store->dispose();
        // Disposing twice has to do no more than disposing once.
        f.store->dispose();
        QVERIFY(f.store->disposed());
        f.server.releaseAll();
        QVERIFY(journal.finish());
        // The task ends normally, but its answer is not stored: a disposed store changes nothing
        // any more.
        QVERIFY(!res->data());
        f.store->updateResource(QStringLiteral("x"), value(1));
        runTask(f.store->load(QStringLiteral("bots"), QStringLiteral("/api/bots"), forced()));
        QCOMPARE(f.sent(QStringLiteral("/api/bots")), 0);
        QCOMPARE(f.notifications, 0);
    }

    // In the preview the store answers from built-in sample data under a member of its own. The
    // usual loads run through the same calls, yet nothing may reach the server.
    void sampleWorkspaceAnswersFromPreviewData()
    {
        FakeClock clock(QDateTime(QDate(2025, 3, 5), QTime(8, 0), Qt::UTC));
        StoreFixture f;
        QVERIFY(f.started);
        f.store->startPreview();
        QVERIFY(f.store->preview());
        QCOMPARE(f.store->owner(), QStringLiteral("preview"));
        QCOMPARE(f.store->member()->value(QStringLiteral("id")).toString(), QStringLiteral("preview"));
        // A watcher that loads again while it is told must not start the load over and over.
        int nested = 0;
        // A forced load would normally announce itself and so call this lambda again from within.
        // Unless the store breaks that circle, the nesting has no end.
        const auto connection = connect(f.store.get(), &DezStore::changed, [&] {
            ++nested;
            runTask(f.store->load(QStringLiteral("billing"), QStringLiteral("/api/billing"), forced()));
        });
        runTask(f.store->load(QStringLiteral("billing"), QStringLiteral("/api/billing")));
        // Later loads in this test announce changes too. Without this they would run the lambda
        // again and load billing each time.
        disconnect(connection);
        QVERIFY(nested < 10);
        QCOMPARE(f.store->accountId(), QStringLiteral("preview")); // the sample's billing selects its account

        DezLoadOptions february;
        // The query's month decides which trades come back, not the clock, which stands in March:
        // the first day is 1 February.
        february.query = DezQuery{{QStringLiteral("mode"), QStringLiteral("history")}, {QStringLiteral("month"), QStringLiteral("2025-02")}};
        runTask(f.store->load(QStringLiteral("feb"), QStringLiteral("/api/mobile/review"), february));
        const QList<QJsonObject> trades = objects(f.store->resource(QStringLiteral("feb"))->data()->value(QStringLiteral("trades")));
        QCOMPARE(trades.size(), 12);
        QCOMPARE(trades.first().value(QStringLiteral("day")).toString(), QStringLiteral("2025-02-01"));

        runTask(f.store->loadLive());
        QVERIFY(f.store->resource(f.store->liveKey())->data()->value(QStringLiteral("positions")).isArray());
        QVERIFY(f.heard.isEmpty()); // the sample makes no trade sounds
        // Checked last, so that it covers the billing, review and live loads above in one go.
        QVERIFY(f.server.requests().isEmpty());
    }
};

// The test class uses Q_OBJECT inside a .cpp file, so its moc file has to be included here, after
// the class. Without it the class has no meta-object, through which QtTest finds the slots to run.
DEZ_TEST_GUILESS_MAIN(DezStoreTest)
#include "dez_store_test.moc"
