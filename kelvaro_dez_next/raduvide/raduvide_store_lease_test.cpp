/*
 * Drives RaduvideStoreLease through account switches, session renewals, failed creations and
 * disposal, with LeasedStore objects behind it. Fixture builds a new store for each creation call
 * and files it under its account, so a test can compare what the lease handed out, what it
 * disposed and how often it asked for a creation. The lease tells sessions apart by object: tests
 * pass the same shared pointer to mean the same session and build an equal one to mean a renewal.
 * A creation can be parked on a Hold, which the test must release before it waits on the future.
 */
#include "kelvaro_dez_next/raduvide/raduvide_store_lease.h"

#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/raduvide/preview_trading_vault.h"
#include "kelvaro_dez_next/raduvide/raduvide_store.h"
#include "kelvaro_workspace/core/store/device_preferences.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "testing/routes/api_routes.h"
#include "testing/fake_clock.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QtTest>

#include <coroutine>

using namespace dez;
using namespace dez::testing;

namespace {

using StorePtr = std::shared_ptr<RaduvideStore>;

// The command channel of our own interface: open until disposed.
class OpenChannel : public TradingCommandChannel {
public:
    bool enabled() const override { return !disposed; }
    QString generation() const override { return {}; }
    void warm(const QString &, const QString &, const QString &) override {}
    // Gives no task to await, so no command leaves through this channel.
    std::optional<QCoro::Task<QJsonObject>> send(const QJsonObject &) override { return std::nullopt; }
    void dispose() override { disposed = true; }
    bool disposed = false;
};

// A store that hands over its read views the way the lease sees them: a snapshot of its
// member and account, and a note of every snapshot it was given.
class LeasedStore : public RaduvideStore {
public:
    using RaduvideStore::RaduvideStore;
    // No snapshot for a store without an account; a store of acc-a gives member m1 with acc-a. The
    // member is fixed and has to match the id that makeStore() signs in with.
    std::optional<ReadPresentationSnapshot> captureReadPresentation() const override
    {
        if (accountId().isEmpty())
            return std::nullopt;
        return ReadPresentationSnapshot{QStringLiteral("m1"), accountId(), {}, {}};
    }
    // Notes the account in call order and applies nothing, so an empty list proves that the lease
    // gave this store no snapshot.
    void restoreReadPresentation(const ReadPresentationSnapshot &snapshot) override { restored.append(snapshot.account); }
    QStringList restored;
};

// A creation that ends only when the test says so.
struct Hold {
    // Room for one handle, so a Hold serves one suspended creation.
    std::coroutine_handle<> waiter;
    bool released = false;
    // Sets released first, so that an await coming later does not suspend at all. The exchange
    // empties waiter before resume(), because the coroutine runs on inside that call and a second
    // release() must not resume the same handle again.
    void release()
    {
        released = true;
        if (const auto next = std::exchange(waiter, {}))
            next.resume();
    }
};
// Suspends the awaiting coroutine until Hold::release(), or lets it run straight on if that has
// already happened. The pointer owns nothing: whoever awaits must keep the Hold alive meanwhile,
// as made() does through its own shared pointer.
struct HoldAwaiter {
    Hold *hold;
    bool await_ready() const { return hold->released; }
    void await_suspend(std::coroutine_handle<> handle) { hold->waiter = handle; }
    void await_resume() const {}
};

// Both parameters are taken by value, so the coroutine frame owns them across the suspension. The
// null store is looked at after the hold, which makes a held creation fail on release and not
// before.
QCoro::Task<StorePtr> made(std::shared_ptr<Hold> hold, StorePtr store)
{
    if (hold)
        co_await HoldAwaiter{hold.get()};
    if (!store)
        throw StateError(QStringLiteral("The billing view could not be loaded."));
    co_return store;
}

// A new object on each call: the same arguments at the same clock time give equal content at
// another address. A negative time gives a session that has already ended, -60 meaning one minute
// before deviceNow().
std::shared_ptr<const AuthSession> session(const QString &member, const QString &name, qint64 expiresInSeconds,
                                           const QString &cookie = QStringLiteral("cookie-1"))
{
    AuthSession s;
    s.credential = SessionCredential{SessionCredential::kPlainName, cookie};
    s.identity = AuthIdentity{member, member + QStringLiteral("@example.com"), name};
    s.expires = deviceNow().addSecs(expiresInSeconds);
    return std::make_shared<const AuthSession>(s);
}

// The text part of a lease key: acc-a gives acc-a-login, a bar and the server name. It has to
// agree with the login and server that accountRef() sets, or retainAccounts() would find no match
// for a listed account.
std::optional<QString> textOf(const QString &account)
{
    if (account.isEmpty())
        return std::nullopt;
    return account + QStringLiteral("-login|Exness-MT5Real");
}

// The empty string stands for the home without an account and becomes nullopt, not an empty id.
std::optional<QString> idOf(const QString &account)
{
    return account.isEmpty() ? std::nullopt : std::optional<QString>(account);
}

// An account as retainAccounts() receives it. Passing another server keeps the id but breaks the
// match with textOf().
DezAccountRef accountRef(const QString &id, const QString &server = QStringLiteral("Exness-MT5Real"))
{
    auto account = std::make_shared<DezAccount>();
    account->id = id;
    account->login = id + QStringLiteral("-login");
    account->server = server;
    return account;
}

// Keeps the order of the keys. A key without an account comes out as an empty string, which is how
// the expected lists name the home without an account.
QStringList accountsOf(const QList<StoreLeaseKey> &keys)
{
    QStringList accounts;
    for (const StoreLeaseKey &key : keys)
        accounts.append(key.accountId.value_or(QString()));
    return accounts;
}

struct Fixture {
    // The result is kept for a test to check, since QVERIFY in a constructor would return from the
    // constructor alone and the test would go on.
    Fixture() { started = server.start(); }

    FakeClock clock; // renewed sessions expire at the very same instant
    // A store signed in for the account, its command channel open when it has an account.
    std::shared_ptr<LeasedStore> makeStore(const QString &account)
    {
        DezApiOptions options;
        options.origin = server.origin();
        options.tradingVault = std::make_shared<MemoryVault>();
        // A new channel on each call, since a disposed OpenChannel stays closed.
        options.commandChannel = [](CommandChannelHooks) { return std::make_unique<OpenChannel>(); };
        auto api = std::make_unique<DezApi>(std::make_shared<NetworkHttpClient>(), std::make_shared<SessionLease>(),
                                            std::move(options));
        auto store = std::make_shared<LeasedStore>(std::move(api), std::make_shared<MemoryDevicePreferences>(),
                                                   DezStoreOptions{}, AccountHook{});
        // Runs to its end here, so the store is already signed in as m1 and bound to its account
        // when the lease first sees it.
        runTask(store->attachPresentationSession({}, QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")}}, account,
                                                 validSession()));
        // Observing an execution with both flags set opens the channel;
        // otherAccountsLoseTheirCommandChannel() repeats the call to reopen closed ones.
        if (!account.isEmpty()) {
            store->api()->observeTradingExecution(QJsonObject{
                {QStringLiteral("manual"), QJsonObject{{QStringLiteral("commandChannel"), true}, {QStringLiteral("enabled"), true}}}});
        }
        // Appended, not replaced: after a second creation first() is the earlier store and
        // latest() its successor. The list shares ownership, so disposed() can still be asked
        // after the lease has let a store go.
        stores[account].append(store);
        return store;
    }

    // A creation of the account's store that counts its calls; held ones wait for release(),
    // failing ones give no store.
    RaduvideStoreCreation creation(const QString &account, bool hold = false, bool fail = false)
    {
        // Nothing runs until the lease calls this. The count rises before anything else, so an
        // unchanged count proves that an answer came from a held or running entry. The closure
        // keeps this and must not outlive the Fixture.
        return [this, account, hold, fail] {
            ++calls[account];
            std::shared_ptr<Hold> held;
            if (hold) {
                held = std::make_shared<Hold>();
                holds[account] = held;
            }
            // Even a held creation builds its store at once; just the handing over waits. Tests
            // can therefore look at latest() while the lease still counts the account as being
            // created. A failing creation builds no store and adds nothing to stores.
            StorePtr store = fail ? nullptr : makeStore(account);
            return RaduvideStoreFuture::start(made(held, store));
        };
    }

    // hold and fail matter only if the lease calls this creation. A caller that joins a running
    // one shares its outcome, whatever it passed itself.
    RaduvideStoreFuture acquire(const QString &account, const std::shared_ptr<const AuthSession> &s, bool hold = false,
                                bool fail = false)
    {
        return lease.acquire(idOf(account), textOf(account), creation(account, hold, fail), s);
    }
    // Waits until the store arrives, so a held creation has to go through acquire() instead.
    StorePtr acquired(const QString &account, const std::shared_ptr<const AuthSession> &s)
    {
        return runTask(acquire(account, s).wait());
    }
    // Builds the same two key parts as acquire(); a difference between them would make each lookup
    // miss.
    StorePtr cached(const QString &account, const std::shared_ptr<const AuthSession> &s)
    {
        return lease.cached(idOf(account), textOf(account), s);
    }
    // Needs at least one creation of the account that was not told to fail, as last() may not be
    // called on an empty list.
    std::shared_ptr<LeasedStore> latest(const QString &account) const { return stores.value(account).last(); }

    TempFolders folders;
    bool started = false;
    ApiServerDouble server;
    QHash<QString, int> calls;
    QHash<QString, std::shared_ptr<Hold>> holds;
    QHash<QString, QList<std::shared_ptr<LeasedStore>>> stores;
    // Declared last and so destroyed first, while the server, the folders and the clock still
    // exist.
    RaduvideStoreLease lease;
};

const QString kA = QStringLiteral("acc-a");
const QString kB = QStringLiteral("acc-b");
const QString kC = QStringLiteral("acc-c");
const QString kD = QStringLiteral("acc-d");

} // namespace

class RaduvideStoreLeaseTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Two acquires of one key before the release must join: the second gets the same future and
    // its own creation is never called.
    void callersOfAKeyShareOneCreation()
    {
        Fixture f;
        QVERIFY(f.started);
        const auto s = session(QStringLiteral("m1"), QStringLiteral("Mia"), 3600);
        const RaduvideStoreFuture first = f.acquire(kA, s, true);
        const RaduvideStoreFuture second = f.acquire(kA, s, true);
        QCOMPARE(f.calls.value(kA), 1);
        QVERIFY(first == second);
        QVERIFY(!f.cached(kA, s)); // still being created

        // Has to come before the waits, as the future cannot finish while made() is suspended.
        f.holds.value(kA)->release();
        const StorePtr store = runTask(first.wait());
        QCOMPARE(runTask(second.wait()), store);
        QCOMPARE(f.cached(kA, s), store);
        // Still 1: neither the second wait nor the cached lookup started another creation.
        QCOMPARE(f.calls.value(kA), 1);
    }

    // Each row breaks one condition: an equal, live session that is another object, or the bound
    // object itself 60 seconds past its end.
    void cachedAnswersOnlyTheBoundLiveSession_data()
    {
        QTest::addColumn<bool>("sameObject");
        QTest::addColumn<qint64>("expiresIn");
        QTest::newRow("an equal session object") << false << qint64(3600);
        QTest::newRow("the bound session, expired") << true << qint64(-60);
    }

    void cachedAnswersOnlyTheBoundLiveSession()
    {
        QFETCH(bool, sameObject);
        QFETCH(qint64, expiresIn);
        Fixture f;
        auto bound = session(QStringLiteral("m1"), QStringLiteral("Mia"), expiresIn);
        // An expired session is still bound and given a store; the expiry shows in cached(), which
        // then answers null.
        const StorePtr store = f.acquired(kA, bound);
        const auto asked = sameObject ? bound : session(QStringLiteral("m1"), QStringLiteral("Mia"), expiresIn);
        QVERIFY(!f.cached(kA, asked));
        // Nothing was rebound or dropped.
        QCOMPARE(f.lease.session(), bound);
        QVERIFY(!store->disposed());
    }

    // After A, B and C the least recently used is A, so D pushes it out. Touching A turns the
    // order into B, C, A, and B goes instead.
    void theFourthAccountEvictsTheLeastRecentlyUsed_data()
    {
        QTest::addColumn<QString>("touch");
        QTest::addColumn<QString>("evicted");
        QTest::newRow("untouched") << QString() << kA;
        QTest::newRow("acquire touches") << QStringLiteral("acquire") << kB;
        QTest::newRow("cached touches") << QStringLiteral("cached") << kB;
    }

    void theFourthAccountEvictsTheLeastRecentlyUsed()
    {
        QFETCH(QString, touch);
        QFETCH(QString, evicted);
        Fixture f;
        const auto s = session(QStringLiteral("m1"), QStringLiteral("Mia"), 3600);
        for (const QString &account : {kA, kB, kC})
            f.acquired(account, s);
        if (touch == u"acquire")
            f.acquired(kA, s);
        else if (touch == u"cached")
            QVERIFY(f.cached(kA, s));
        f.acquired(kD, s);

        // One store is disposed in each row; the other three, the new one of D included, live on.
        for (const QString &account : {kA, kB, kC, kD})
            QCOMPARE(f.latest(account)->disposed(), account == evicted);
        QCOMPARE(f.lease.storeKeys().size(), 3);
        QVERIFY(!accountsOf(f.lease.storeKeys()).contains(evicted));
        // One creation for A in each row, so the acquire that touched it reused the held store.
        QCOMPARE(f.calls.value(kA), 1);
    }

    // One store and two snapshots remain in both rows. Asking for B hands its snapshot to the new
    // store and leaves those of A and C. Asking for D restores nothing, and the oldest snapshot,
    // that of A, is dropped.
    void aRenewedSessionOfTheSameMemberCarriesTheViews_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QStringList>("restored");
        QTest::addColumn<QStringList>("snapshotsLeft");
        QTest::newRow("a held account") << kB << QStringList{kB} << QStringList{kA, kC};
        QTest::newRow("a fourth account") << kD << QStringList() << QStringList{kB, kC};
    }

    void aRenewedSessionOfTheSameMemberCarriesTheViews()
    {
        QFETCH(QString, asked);
        QFETCH(QStringList, restored);
        QFETCH(QStringList, snapshotsLeft);
        Fixture f;
        const auto old = session(QStringLiteral("m1"), QStringLiteral("Mia"), 3600);
        QList<StorePtr> before;
        for (const QString &account : {kA, kB, kC})
            before.append(f.acquired(account, old));

        const auto renewed = session(QStringLiteral("m1"), QStringLiteral("Mia"), 3600);
        // The same content: only the object is new.
        QCOMPARE(renewed->encode(), old->encode());
        const StorePtr store = f.acquired(asked, renewed);

        // The store of the asked account goes too: the renewed session gets a new store that takes
        // over the view, not the old object.
        for (const StorePtr &gone : std::as_const(before))
            QVERIFY(gone->disposed());
        QCOMPARE(f.lease.session(), renewed);
        QCOMPARE(accountsOf(f.lease.storeKeys()), QStringList{asked});
        QCOMPARE(accountsOf(f.lease.snapshotKeys()), snapshotsLeft);
        // The lease hands out RaduvideStore pointers; the cast holds because makeStore() builds
        // nothing but LeasedStore.
        QCOMPARE(std::static_pointer_cast<LeasedStore>(store)->restored, restored);
    }

    // Views carry over when member id and name are equal and neither session has expired. Each row
    // breaks this in one way, the third with both sessions expired.
    void anyOtherNewSessionStartsEmpty_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("oldExpiresIn");
        QTest::addColumn<qint64>("newExpiresIn");
        QTest::newRow("another member") << QStringLiteral("m2") << QStringLiteral("Mia") << qint64(3600) << qint64(3600);
        QTest::newRow("another member name") << QStringLiteral("m1") << QStringLiteral("Ana") << qint64(3600) << qint64(3600);
        QTest::newRow("the old session expired") << QStringLiteral("m1") << QStringLiteral("Mia") << qint64(-60) << qint64(-60);
        QTest::newRow("the new session expired") << QStringLiteral("m1") << QStringLiteral("Mia") << qint64(3600) << qint64(-60);
    }

    void anyOtherNewSessionStartsEmpty()
    {
        QFETCH(QString, member);
        QFETCH(QString, name);
        QFETCH(qint64, oldExpiresIn);
        QFETCH(qint64, newExpiresIn);
        Fixture f;
        const auto old = session(QStringLiteral("m1"), QStringLiteral("Mia"), oldExpiresIn);
        for (const QString &account : {kA, kB})
            f.acquired(account, old);
        // Asks for A again on purpose: with a proper renewal this step would restore its snapshot,
        // so the empty list below shows that none was kept.
        const StorePtr store = f.acquired(kA, session(member, name, newExpiresIn));

        // A has been created twice by now, so its old store is first(); B was not asked for again,
        // so its latest store is the old one.
        QVERIFY(f.stores.value(kA).first()->disposed());
        QVERIFY(f.latest(kB)->disposed());
        QVERIFY(f.lease.snapshotKeys().isEmpty());
        QCOMPARE(accountsOf(f.lease.storeKeys()), QStringList{kA});
        QVERIFY(std::static_pointer_cast<LeasedStore>(store)->restored.isEmpty());
    }

    // The empty string in storesLeft is the home without an account, which stays even when no
    // account is listed. In the last row the id of A matches but the server does not, and A is
    // dropped.
    void retainAccountsDropsAccountsNoLongerListed_data()
    {
        QTest::addColumn<QList<DezAccountRef>>("accounts");
        QTest::addColumn<QStringList>("storesLeft");
        QTest::newRow("no accounts") << QList<DezAccountRef>() << QStringList{QString()};
        QTest::newRow("the account listed") << QList<DezAccountRef>{accountRef(kA)} << QStringList{QString(), kA};
        QTest::newRow("the account on another server")
            << QList<DezAccountRef>{accountRef(kA, QStringLiteral("Exness-MT5Trial"))} << QStringList{QString()};
    }

    void retainAccountsDropsAccountsNoLongerListed()
    {
        QFETCH(QList<DezAccountRef>, accounts);
        QFETCH(QStringList, storesLeft);
        Fixture f;
        const auto old = session(QStringLiteral("m1"), QStringLiteral("Mia"), 3600);
        f.acquired(kA, old);
        f.acquired(kB, old);
        // A renewal leaves snapshots of A and B; the home without an account and A open again.
        const auto renewed = session(QStringLiteral("m1"), QStringLiteral("Mia"), 3600);
        f.acquired(QString(), renewed);
        f.acquired(kA, renewed);
        // The snapshot of A went to its new store, so the one of B is left. No row lists B, hence
        // no snapshot survives retainAccounts().
        QCOMPARE(accountsOf(f.lease.snapshotKeys()), QStringList{kB});

        f.lease.retainAccounts(accounts);
        QCOMPARE(accountsOf(f.lease.storeKeys()), storesLeft);
        QVERIFY(f.lease.snapshotKeys().isEmpty());
        QVERIFY(!f.latest(QString())->disposed());
        QCOMPARE(f.latest(kA)->disposed(), !storesLeft.contains(kA));
    }

    // deactivateOtherAccounts() closes the channels of other accounts' finished stores and
    // disposes none of them. C is held to show that an entry still being created is passed over,
    // although its store exists and its channel is open.
    void otherAccountsLoseTheirCommandChannel()
    {
        Fixture f;
        const auto s = session(QStringLiteral("m1"), QStringLiteral("Mia"), 3600);
        const StorePtr a = f.acquired(kA, s);
        const StorePtr b = f.acquired(kB, s);
        const RaduvideStoreFuture creating = f.acquire(kC, s, true);
        // Acquiring closed the channels of the others; open them again.
        for (const StorePtr &store : {a, b})
            store->api()->observeTradingExecution(QJsonObject{
                {QStringLiteral("manual"), QJsonObject{{QStringLiteral("commandChannel"), true}, {QStringLiteral("enabled"), true}}}});
        // All three have to be open first, or the closed channel of B below would prove nothing.
        QVERIFY(a->api()->commandEvents() && b->api()->commandEvents() && f.latest(kC)->api()->commandEvents());

        f.lease.deactivateOtherAccounts(kA);
        QVERIFY(a->api()->commandEvents());
        QVERIFY(!b->api()->commandEvents());
        QVERIFY(f.latest(kC)->api()->commandEvents()); // still being created
        QVERIFY(!a->disposed() && !b->disposed());

        // Lets the suspended creation end before the Fixture goes.
        f.holds.value(kC)->release();
        QVERIFY(runTask(creating.wait()));
    }

    // The second acquire would succeed by itself, but it joins the held, failing creation, so both
    // futures throw.
    void aFailedCreationLeavesNoEntry()
    {
        Fixture f;
        const auto s = session(QStringLiteral("m1"), QStringLiteral("Mia"), 3600);
        const StorePtr kept = f.acquired(kB, s);
        const RaduvideStoreFuture failing = f.acquire(kA, s, true, true);
        const RaduvideStoreFuture sharing = f.acquire(kA, s);
        f.holds.value(kA)->release();
        for (const RaduvideStoreFuture &future : {failing, sharing})
            QVERIFY_THROWS_EXCEPTION(StateError, runTask(future.wait()));
        QCOMPARE(accountsOf(f.lease.storeKeys()), QStringList{kB});
        QVERIFY(!kept->disposed());

        // The failed future is not handed out again: this acquire calls the creation anew, the
        // failed call and this one making 2.
        QVERIFY(f.acquired(kA, s));
        QCOMPARE(f.calls.value(kA), 2);
    }

    // dispose() forgets the session and the entry at once, but the store has not reached the lease
    // yet. It is disposed when it arrives, and the waiting caller still gets it, already disposed.
    void aStoreDroppedWhileCreatingIsDisposedOnArrival()
    {
        Fixture f;
        const auto s = session(QStringLiteral("m1"), QStringLiteral("Mia"), 3600);
        const RaduvideStoreFuture creating = f.acquire(kA, s, true);
        f.lease.dispose();
        QVERIFY(!f.lease.session());
        QVERIFY(f.lease.storeKeys().isEmpty());
        QVERIFY(!f.latest(kA)->disposed());
        f.holds.value(kA)->release();
        QVERIFY(runTask(creating.wait())->disposed());
        // The late arrival must not put the entry back.
        QVERIFY(!f.cached(kA, s));
    }
};

DEZ_TEST_GUILESS_MAIN(RaduvideStoreLeaseTest)
#include "raduvide_store_lease_test.moc"
