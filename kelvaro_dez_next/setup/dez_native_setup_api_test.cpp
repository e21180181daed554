/*
 * Drives the set-up client's coroutines against a server double, so each test can check both what
 * was sent and what came back. Before each test init() builds everything from server to client and
 * reads a fresh catalog through the accounts API, then clears the request log so that the first
 * logged request belongs to the test. The client's session check is a lambda over the fixture's
 * session and sessionCurrent, which lets a test end the session between request and answer.
 * refusalOf() turns a refused call into a plain value, so its sentence and status can be compared
 * like any result.
 */
#include "kelvaro_dez_next/setup/dez_native_setup_api.h"

#include "kelvaro_dez_next/accounts/dez_account_api.h"
#include "kelvaro_dez_next/auth/auth_failure.h"
#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/auth/dez_transport.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "platform/dez_origin.h"
#include "testing/fake_clock.h"
#include "testing/routes/account_routes.h"
#include "testing/routes/setup_routes.h"
#include "testing/run_task.h"
#include "testing/server_double.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

#include <functional>

using namespace dez;
using namespace dez::testing;

namespace {
// The member's sentences are compared word for word, so new wording in the client has to be
// repeated here.
const QString kSignInAgain = QStringLiteral("Sign in again before continuing.");
const QString kChooseAccount = QStringLiteral("Choose an approved, paid account from this workspace.");
const QString kReview = QStringLiteral("Review the exact account and paused setup before continuing.");
const QString kReplayUnverified = QStringLiteral("Dez could not verify this replay report. No trading action was sent.");
const QString kPath = QStringLiteral("/api/accounts/native-setup");

// What a failed call told the member. The default status of -1 means that no AuthFailure came:
// refusals before sending carry 0 and a lost session carries 401.
struct Refusal {
    QString sentence;
    int status = -1;
};

// Takes the task by value and runs it to its end. Only AuthFailure is caught; a call that succeeds
// gives an empty sentence, so a comparison with an expected sentence then fails.
template<typename T>
Refusal refusalOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const AuthFailure &e) {
        return Refusal{e.sentence(), e.status()};
    }
    return {};
}

using ReplayEdit = std::function<void(QJsonObject &, qint64 nowSeconds)>;

// QJsonArray and QJsonObject are values, so the lookups give copies. The changed signal has to go
// back into the list and the list back into the report, or the edit would be lost.
void editSignal(QJsonObject &report, int index, const char *key, const QJsonValue &value)
{
    QJsonArray list = report.value(u"signals").toArray();
    QJsonObject signal = list.at(index).toObject();
    signal.insert(QLatin1String(key), value);
    list.replace(index, signal);
    report.insert(QStringLiteral("signals"), list);
}
} // namespace
// Test data columns travel in a QVariant, which needs this type declared to it. The macro has to
// stand outside every namespace.
Q_DECLARE_METATYPE(ReplayEdit)

class DezNativeSetupApiTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<ServerDouble> server;
    std::unique_ptr<AccountRoutes> accounts;
    std::unique_ptr<SetupRoutes> routes;
    std::unique_ptr<NetworkHttpClient> net;
    std::unique_ptr<DezTransport> transport;
    std::unique_ptr<DezNativeSetupApi> api;
    std::shared_ptr<const AuthSession> session;
    // A test sets this to false to end the session while the session object itself stays the same.
    bool sessionCurrent = true;
    AccountCatalog catalog;

    // This is acc-1, the account whose slot is left active; init() adds it before acc-2.
    DezAccountRef first() const { return catalog.accounts.first(); }

private Q_SLOTS:
    void init()
    {
        DezClock::reset();
        clock = std::make_unique<FakeClock>();
        server = std::make_unique<ServerDouble>();
        QVERIFY(server->start());
        // Set before the catalog is read below, so that this first request already goes to the
        // double.
        DezOrigin::set(server->origin());
        accounts = std::make_unique<AccountRoutes>(*server, QStringLiteral("member-1"));
        accounts->addAccount(QStringLiteral("acc-1"), QStringLiteral("5001"), QStringLiteral("Kel-Live"));
        accounts->addAccount(QStringLiteral("acc-2"), QStringLiteral("5002"), QStringLiteral("Kel-Live"));
        // acc-2 stays in the catalog but has no active slot, which gives refusedBeforeSending() a
        // listed account that must still be turned down.
        accounts->editAccount(QStringLiteral("acc-2"), [](QJsonObject &a) { a.insert(QStringLiteral("slotActive"), false); });
        routes = std::make_unique<SetupRoutes>(*server, *accounts);
        net = std::make_unique<NetworkHttpClient>();
        transport = std::make_unique<DezTransport>(*net);
        sessionCurrent = true;
        // Compares addresses, so an equal session in another object is not current. The lambda
        // reads the fixture only when it is called, which is why session can be filled in
        // afterwards.
        api = std::make_unique<DezNativeSetupApi>(*transport, [this](const AuthSession &s) {
            return sessionCurrent && &s == session.get();
        });
        session = std::make_shared<const AuthSession>(
            AuthSession{SessionCredential{SessionCredential::kSecureName, QStringLiteral("tok")},
                        AuthIdentity{QStringLiteral("member-1"), QStringLiteral("dara@example.com"), QString()},
                        clock->now().addDays(1)});
        // The routes get the very cookie the credential produces; statusReadsTheSavedOperation()
        // compares the sent header with it.
        accounts->sessionCookie = session->credential.header().toLatin1();
        const DezAccountApi accountApi(*transport);
        catalog = runTask(accountApi.accounts(session));
        // Drops the catalog request, so that an empty log in a test means that its call sent
        // nothing.
        server->clearLog();
    }
    void cleanup()
    {
        // Users go before what they use: the client points to the transport, which was built on
        // the HTTP client, and both sets of routes were built on the server.
        api.reset();
        transport.reset();
        net.reset();
        routes.reset();
        accounts.reset();
        server.reset();
        clock.reset();
    }

    void statusReadsTheSavedOperation()
    {
        const NativeSetupProgress progress = runTask(api->status(session, catalog, first()));
        QVERIFY(progress.needsPassword);
        QCOMPARE(progress.account, first());
        const LoggedRequest sent = server->requests().first();
        QCOMPARE(sent.method, QStringLiteral("GET"));
        QCOMPARE(sent.path, kPath);
        QCOMPARE(sent.query.queryItemValue(QStringLiteral("accountId")), QStringLiteral("acc-1"));
        QCOMPARE(sent.header("cookie"), accounts->sessionCookie);
    }

    // The body is compared as bytes, so the order of its keys counts too. QJsonObject writes its
    // keys sorted, which would put password before requestId, so it cannot produce this body. The
    // password of 128 characters is the longest accepted; 129 is refused below.
    void setupSendsItsBodyInOrder()
    {
        const QString id = SetupRoutes::uuid(42);
        const NativeSetupProgress progress = runTask(api->setup(session, catalog, first(), id, QString(128, u'p')));
        QCOMPARE(progress.phase, QStringLiteral("checking"));
        QVERIFY(progress.following());
        const LoggedRequest sent = server->requests().first();
        QCOMPARE(sent.method, QStringLiteral("POST"));
        QCOMPARE(sent.body, QByteArray(R"({"action":"setup","confirm":true,"login":"5001","server":"Kel-Live","requestId":")")
                                + id.toLatin1() + QByteArray(R"(","password":")") + QByteArray(128, 'p')
                                + QByteArray(R"("})"));
    }

    void setupWithoutPasswordLeavesTheKeyOut()
    {
        // The double must not wait for a password here, because this call gives none and the key
        // is left out instead of being sent empty.
        routes->states[QStringLiteral("acc-1")].needsPassword = false;
        runTask(api->setup(session, catalog, first(), SetupRoutes::uuid(1), std::nullopt));
        QVERIFY(!server->requests().first().json().contains(u"password"));
    }

    void refusedBeforeSending_data()
    {
        QTest::addColumn<QString>("requestId");
        // An invalid QVariant means that no password was given, a valid one with an empty string
        // means an empty password. Only the second is refused.
        QTest::addColumn<QVariant>("password");
        QTest::addColumn<int>("accountIndex");
        QTest::addColumn<QString>("sentence");
        const QString good = SetupRoutes::uuid(1);
        QTest::newRow("upper-case request id") << QString(good).replace(u'e', u'E') << QVariant() << 0 << kReview;
        QTest::newRow("password of 129") << good << QVariant(QString(129, u'p')) << 0 << kReview;
        QTest::newRow("empty password") << good << QVariant(QString()) << 0 << kReview;
        QTest::newRow("password with a line feed") << good << QVariant(QStringLiteral("pa\nss")) << 0 << kReview;
        // Request id and password are both good in this row, so only the account can cause the
        // refusal.
        QTest::newRow("slot not active") << good << QVariant(QStringLiteral("pass")) << 1 << kChooseAccount;
    }
    void refusedBeforeSending()
    {
        QFETCH(QString, requestId);
        QFETCH(QVariant, password);
        QFETCH(int, accountIndex);
        QFETCH(QString, sentence);
        const std::optional<QString> typed = password.isValid() ? std::optional(password.toString()) : std::nullopt;
        const Refusal r = refusalOf(api->setup(session, catalog, catalog.accounts.at(accountIndex), requestId, typed));
        QCOMPARE(r.sentence, sentence);
        // Status 0 marks a refusal made without a server answer; the empty log confirms that
        // nothing was sent.
        QCOMPARE(r.status, 0);
        QVERIFY(server->requests().isEmpty());
    }

    void foreignOrCopiedAccountIsRefused()
    {
        // Equal contents at another address: the client looks for the catalog's own account
        // object, not for one that matches it.
        const auto copy = std::make_shared<const DezAccount>(*first());
        QCOMPARE(refusalOf(api->status(session, catalog, copy)).sentence, kChooseAccount);
        // The copied catalog still holds the same account objects, so the active flag is the only
        // difference.
        AccountCatalog inactive = catalog;
        inactive.active = false;
        QCOMPARE(refusalOf(api->status(session, inactive, first())).sentence, kChooseAccount);
        QVERIFY(server->requests().isEmpty());
    }

    void sessionEndedInFlightDropsTheAnswer()
    {
        routes->states[QStringLiteral("acc-1")].needsPassword = false;
        // The held reply is a good answer, so only the ended session can be the reason for the
        // refusal.
        server->routeOnce(QStringLiteral("POST"), kPath, DoubleReply::json(routes->statusAnswer(QStringLiteral("acc-1"))).held());
        auto sending = api->setup(session, catalog, first(), SetupRoutes::uuid(3), std::nullopt);
        // The task starts running when it is created. Waiting for the held request makes sure that
        // the check before sending has passed, so the one after the answer is tested.
        QVERIFY(spinUntil([&] { return server->heldCount() == 1; }));
        sessionCurrent = false; // signed out meanwhile
        server->releaseAll();
        const Refusal r = refusalOf(std::move(sending));
        QCOMPARE(r.sentence, kSignInAgain);
        QCOMPARE(r.status, 401);
    }

    void brokenStatusHasOneSentence()
    {
        QJsonObject answer = routes->statusAnswer(QStringLiteral("acc-1"));
        // One wrong field in an otherwise good answer is enough, and the sentence does not name
        // the field.
        answer.insert(QStringLiteral("protocol"), 2);
        server->routeOnce(QStringLiteral("GET"), kPath, DoubleReply::json(answer));
        QCOMPARE(refusalOf(api->status(session, catalog, first())).sentence,
                 QStringLiteral("Dez could not verify this setup result. Refresh its existing operation before continuing."));
    }

    void demoAccountConnectsThroughItsPhases()
    {
        addSetupDemo(*server, *accounts);
        const DezAccountApi accountApi(*transport);
        // The demo account was added after init() read the catalog, so the catalog has to be read
        // again to contain it.
        catalog = runTask(accountApi.accounts(session));
        const DezAccountRef demo = catalog.account(QStringLiteral("demo-setup"));
        QVERIFY(demo && demo->approved && demo->slotActive);
        QVERIFY(!runTask(accountApi.readiness(session, catalog, demo)).mt5Connected);
        QVERIFY(runTask(api->status(session, catalog, demo)).needsPassword);
        NativeSetupProgress progress = runTask(api->setup(session, catalog, demo, SetupRoutes::uuid(8), QStringLiteral("pw")));
        QStringList phases{progress.phase};
        // The limit of ten phases ends the loop if ready never comes; the comparison below then
        // fails instead of the test hanging.
        while (!progress.ready && phases.size() < 10) {
            progress = runTask(api->status(session, catalog, demo));
            phases << progress.phase;
        }
        // The first phase is setup()'s own answer, the other five come from one status() call
        // each, which is why checking stands twice.
        QCOMPARE(phases, (QStringList{QStringLiteral("checking"), QStringLiteral("checking"), QStringLiteral("terminal"),
                                      QStringLiteral("bots"), QStringLiteral("verifying"), QStringLiteral("ready")}));
        QVERIFY(progress.fresh() && progress.paused);
        QVERIFY(runTask(accountApi.readiness(session, catalog, demo)).mt5Connected);
    }

    void replayReports_data()
    {
        QTest::addColumn<ReplayEdit>("edit");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("64 closes, 36 warm-up, 100 bars") << ReplayEdit([](QJsonObject &, qint64) {}) << true;
        // Both numbers drop by one so that the sum still holds, 64 + 35 = 99. The refusal then
        // comes from too few bars, not from a sum that does not add up.
        QTest::newRow("99 bars") << ReplayEdit([](QJsonObject &r, qint64) {
            r.insert(QStringLiteral("barCount"), 99);
            r.insert(QStringLiteral("warmupBars"), 35);
        }) << false;
        // The limit is inclusive: 5 seconds ahead of the clock passes, 6 does not.
        QTest::newRow("to 5 s ahead") << ReplayEdit([](QJsonObject &r, qint64 now) { r.insert(QStringLiteral("to"), now + 5); })
                                      << true;
        QTest::newRow("to 6 s ahead") << ReplayEdit([](QJsonObject &r, qint64 now) { r.insert(QStringLiteral("to"), now + 6); })
                                      << false;
        QTest::newRow("buy stop at entry")
            << ReplayEdit([](QJsonObject &r, qint64) { editSignal(r, 0, "stop", 2350.5); }) << false;
        // The count is raised along with the list, so the two agree and the repeated time is what
        // gets refused.
        QTest::newRow("two signals at one time") << ReplayEdit([](QJsonObject &r, qint64) {
            QJsonArray list = r.value(u"signals").toArray();
            list.append(list.first());
            r.insert(QStringLiteral("signals"), list);
            r.insert(QStringLiteral("qualifyingSignals"), 2);
        }) << false;
        QTest::newRow("qualifying count differs")
            << ReplayEdit([](QJsonObject &r, qint64) { r.insert(QStringLiteral("qualifyingSignals"), 2); }) << false;
        // A replay that found nothing is a valid report as long as its count is 0 too.
        QTest::newRow("no signals") << ReplayEdit([](QJsonObject &r, qint64) {
            r.insert(QStringLiteral("signals"), QJsonArray());
            r.insert(QStringLiteral("qualifyingSignals"), 0);
        }) << true;
        QTest::newRow("live orders") << ReplayEdit([](QJsonObject &r, qint64) { r.insert(QStringLiteral("liveOrders"), true); })
                                     << false;
    }
    void replayReports()
    {
        QFETCH(ReplayEdit, edit);
        QFETCH(bool, accepted);
        QJsonObject report = routes->replayAnswer(QStringLiteral("acc-1"));
        // The clock gives milliseconds and the report uses seconds. The edit has to come before
        // the insert, which stores the report as it is then.
        edit(report, clock->nowMillis() / 1000);
        routes->replays.insert(QStringLiteral("acc-1"), report);
        if (accepted) {
            const TressaneReplayReport read = runTask(api->replay(session, catalog, first()));
            QCOMPARE(read.signals.size(), report.value(u"signals").toArray().size());
            QCOMPARE(server->requests().first().path, QStringLiteral("/api/tressane/replay"));
        } else {
            QCOMPARE(refusalOf(api->replay(session, catalog, first())).sentence, kReplayUnverified);
        }
    }
};

DEZ_TEST_MAIN(DezNativeSetupApiTest)
#include "dez_native_setup_api_test.moc"
