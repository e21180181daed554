/*
 * Runs DezAccountApi against a local server double and a fake clock, checking both what it returns
 * and which requests it sends. Before each test, init() builds server, routes, HTTP client,
 * transport and API in that order and opens a one-day session for member-1. Tests that inspect the
 * log after a readiness call first fetch a catalog and clear the log, so that it speaks of the
 * call under test alone. Refusals arrive as AuthFailure and are flattened into a Refusal for
 * comparison.
 */
#include "kelvaro_dez_next/accounts/dez_account_api.h"

#include "kelvaro_dez_next/auth/auth_failure.h"
#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/auth/dez_transport.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "platform/dez_origin.h"
#include "testing/routes/account_routes.h"
#include "testing/fake_clock.h"
#include "testing/run_task.h"
#include "testing/server_double.h"
#include "testing/test_main.h"

#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// Sentence for a session that has run out by the clock; a 401 from the server has another one,
// seen in the listFailures rows.
const QString kExpired = QStringLiteral("Your session expired. Sign in again.");
const QString kListSentence = QStringLiteral("Dez could not verify this account list. Refresh before continuing.");
const QString kMismatch = QStringLiteral("The account or connector details did not match. Refresh before continuing.");
const QString kForeign = QStringLiteral("Choose an account from your current workspace.");
const QString kGetMethod = QStringLiteral("GET");

// The default status of -1 stands for no refusal, since 0 is a real value here: a list that cannot
// be verified is refused with status 0.
struct Refusal {
    QString sentence;
    int status = -1;
    QString code;
};

// Runs the task to its end and turns an AuthFailure into a value. A task that succeeds gives an
// empty sentence and -1, so a comparison with an expected sentence fails. Other exception types
// pass through.
template<typename T>
Refusal refusalOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const AuthFailure &e) {
        return Refusal{e.sentence(), e.status(), e.code()};
    }
    return {};
}
} // namespace

class DezAccountApiTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<ServerDouble> server;
    std::unique_ptr<AccountRoutes> routes;
    std::unique_ptr<NetworkHttpClient> net;
    std::unique_ptr<DezTransport> transport;
    std::unique_ptr<DezAccountApi> api;
    std::shared_ptr<const AuthSession> session;

    AccountCatalog catalog() { return runTask(api->accounts(session)); }

private Q_SLOTS:
    void init()
    {
        // The clock correction is static and outlives a test; without the reset, a Date header
        // observed earlier could shift the times of the next one.
        DezClock::reset();
        clock = std::make_unique<FakeClock>();
        server = std::make_unique<ServerDouble>();
        QVERIFY(server->start());
        DezOrigin::set(server->origin());
        routes = std::make_unique<AccountRoutes>(*server, QStringLiteral("member-1"));
        routes->addAccount(QStringLiteral("acc-1"), QStringLiteral("5001"), QStringLiteral("Kel-Live"));
        routes->addAccount(QStringLiteral("acc-2"), QStringLiteral("5002"), QStringLiteral("Kel-Live"));
        net = std::make_unique<NetworkHttpClient>();
        transport = std::make_unique<DezTransport>(*net);
        api = std::make_unique<DezAccountApi>(*transport);
        // The session ends exactly one day after the fake time. Advancing the clock by 86,400,000
        // ms lands on the end itself, and the tests expect that instant to count as expired.
        session = std::make_shared<const AuthSession>(
            AuthSession{SessionCredential{SessionCredential::kSecureName, QStringLiteral("tok")},
                        AuthIdentity{QStringLiteral("member-1"), QStringLiteral("dara@example.com"), QString()},
                        clock->now().addDays(1)});
        routes->sessionCookie = session->credential.header().toLatin1();
    }
    void cleanup()
    {
        // Torn down in reverse order of building: the API was built on the transport, the
        // transport on the client and the routes on the server, so none outlives what it was
        // given.
        api.reset();
        transport.reset();
        net.reset();
        routes.reset();
        server.reset();
        clock.reset();
    }

    void readsTheList()
    {
        const AccountCatalog list = catalog();
        QCOMPARE(list.accounts.size(), 2);
        QCOMPARE(list.accounts[1]->id, QStringLiteral("acc-2"));
        QCOMPARE(server->requests().size(), 1);
        const LoggedRequest sent = server->requests().first();
        QCOMPARE(sent.method, QStringLiteral("GET"));
        QCOMPARE(sent.path, QStringLiteral("/api/accounts/summary"));
        QVERIFY(sent.query.isEmpty());
        QCOMPARE(sent.header("cookie"), routes->sessionCookie);
    }

    void expiredSessionSendsNothing()
    {
        // Fetched while the session still runs, since readiness needs a catalog and one of its
        // accounts.
        const AccountCatalog list = catalog();
        server->clearLog();
        clock->advance(24 * 3600 * 1000LL);
        Refusal r = refusalOf(api->accounts(session));
        QCOMPARE(r.sentence, kExpired);
        QCOMPARE(r.status, 401);
        r = refusalOf(api->readiness(session, list, list.accounts.first()));
        QCOMPARE(r.sentence, kExpired);
        QCOMPARE(r.status, 401);
        // The 401 is produced locally: neither call reached the server.
        QVERIFY(server->requests().isEmpty());
    }

    void listFailures_data()
    {
        // Bodies are wrapped in QByteArray because a bare string literal streamed into a row is
        // stored as a QString, which would not fit this column.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // The server's code reaches the caller but its error text does not: the expected sentence
        // is a general one.
        QTest::newRow("402 passes with its status")
            << QByteArray(R"({"code":"PAYMENT_REQUIRED","error":"Renew your plan"})") << 402
            << "Dez could not complete this request. Please try again." << 402 << "PAYMENT_REQUIRED";
        QTest::newRow("401") << QByteArray("{}") << 401 << "Your session is no longer valid. Sign in again." << 401 << "";
        QTest::newRow("not JSON") << QByteArray("<html>") << 200 << "Dez returned an invalid authentication response." << 0 << "";
        QTest::newRow("list of another member")
            << QByteArray(R"({"ownerId":"member-2","accounts":[],"active":true,"serverTime":1773014700000})") << 200
            << kListSentence << 0 << "";
        // The entry has an underscore in its id and lacks the other keys. The list is refused as a
        // whole; the bad entry is not just left out.
        QTest::newRow("list with a bad account")
            << QByteArray(R"({"ownerId":"member-1","accounts":[{"id":"a_b"}],"active":true,"serverTime":1773014700000})") << 200
            << kListSentence << 0 << "";
        // 1773014700000 - 1773014579000 = 121000 ms, one second past the 120000 ms that a list may
        // lag behind the clock.
        QTest::newRow("list 121 s old")
            << QByteArray(R"({"ownerId":"member-1","accounts":[],"active":true,"serverTime":1773014579000})") << 200
            << kListSentence << 0 << "";
    }
    void listFailures()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, httpStatus);
        QFETCH(QString, sentence);
        QFETCH(int, status);
        QFETCH(QString, code);
        // The serverTime literals in the rows are written for this start time; another start would
        // change their ages.
        QCOMPARE(clock->nowMillis(), 1773014700000LL);
        server->routeOnce(QStringLiteral("GET"), QStringLiteral("/api/accounts/summary"),
                          DoubleReply::text(body, httpStatus, "application/json").date(clock->now()));
        const Refusal r = refusalOf(api->accounts(session));
        QCOMPARE(r.sentence, sentence);
        QCOMPARE(r.status, status);
        QCOMPARE(r.code, code);
    }

    void readinessReadsFourAnswers()
    {
        const AccountCatalog list = catalog();
        server->clearLog();
        const Readiness r = runTask(api->readiness(session, list, list.accounts[1]));
        QVERIFY(r.passed());
        // Pointers are compared: the record has to hold the catalog's own account object, not an
        // equal copy.
        QCOMPARE(r.account.get(), list.accounts[1].get());
        QStringList sent;
        for (const LoggedRequest &request : server->requests()) {
            sent << request.path + u'?' + request.query.toString();
            QCOMPARE(request.header("cookie"), routes->sessionCookie);
        }
        // The four reads go out together, so their order in the log is not fixed and sorting
        // removes it from the comparison. The bots read carries no accountId, hence its bare
        // question mark.
        sent.sort();
        QCOMPARE(sent, (QStringList{"/api/accounts/setup?accountId=acc-2", "/api/bots?", "/api/mt5?accountId=acc-2",
                                    "/api/tressane?accountId=acc-2"}));
    }

    void readinessOnlyForTheCatalogsOwnAccounts()
    {
        const AccountCatalog list = catalog();
        server->clearLog();
        // A copy with equal fields but another address. Membership goes by object, so it is
        // refused like an account from elsewhere.
        const auto lookalike = std::make_shared<const DezAccount>(*list.accounts.first());
        QCOMPARE(refusalOf(api->readiness(session, list, lookalike)).sentence, kForeign);
        // The copied catalog still shares the same account objects, so the changed ownerId alone
        // causes this refusal.
        AccountCatalog foreign = list;
        foreign.ownerId = QStringLiteral("member-2");
        QCOMPARE(refusalOf(api->readiness(session, foreign, list.accounts.first())).sentence, kForeign);
        QVERIFY(server->requests().isEmpty());
    }

    void firstFailureToArriveWins()
    {
        const AccountCatalog list = catalog();
        server->clearLog();
        // The 500 is held back for 300 ms and the 429 for 20 ms, so the 429 arrives first and its
        // sentence and status are what the caller gets.
        server->routeOnce(QStringLiteral("GET"), QStringLiteral("/api/accounts/setup"),
                          DoubleReply::json(QJsonObject(), 500).delayed(300));
        server->routeOnce(QStringLiteral("GET"), QStringLiteral("/api/tressane"),
                          DoubleReply::json(QJsonObject(), 429).delayed(20));
        const Refusal r = refusalOf(api->readiness(session, list, list.accounts.first()));
        QCOMPARE(r.sentence, QStringLiteral("Too many attempts. Wait a minute before trying again."));
        QCOMPARE(r.status, 429);
        QCOMPARE(server->requests().size(), 4); // all four went out together
    }

    void answersOfAnotherAccountFail()
    {
        const AccountCatalog list = catalog();
        routes->tressane[QStringLiteral("acc-1")].insert(QStringLiteral("server"), QStringLiteral("Kel-Demo"));
        Refusal r = refusalOf(api->readiness(session, list, list.accounts.first()));
        QCOMPARE(r.sentence, kMismatch);
        QCOMPARE(r.status, 0);
        // An answer too old for the clock window reads the same way.
        routes->tressane[QStringLiteral("acc-1")].insert(QStringLiteral("server"), QStringLiteral("Kel-Live"));
        // The server name is restored first so that age is the only cause. A readiness answer is
        // refused at 30001 ms behind, although a list may be 120000 ms behind.
        routes->serverTimeSkewMs = -30001;
        r = refusalOf(api->readiness(session, list, list.accounts.first()));
        QCOMPARE(r.sentence, kMismatch);
    }

    void sessionEndingDuringTheReadsGivesNoRecord()
    {
        const AccountCatalog list = catalog();
        // Undated answers: a Date header read after the jump would move the corrected clock back.
        const QString id = list.accounts.first()->id;
        server->route(kGetMethod, QStringLiteral("/api/accounts/setup"),
                      [this, id](const LoggedRequest &) { return DoubleReply::json(routes->setupAnswer(id)); });
        server->route(kGetMethod, QStringLiteral("/api/mt5"),
                      [this, id](const LoggedRequest &) { return DoubleReply::json(routes->mt5Answer(id)); });
        server->route(kGetMethod, QStringLiteral("/api/tressane"),
                      [this, id](const LoggedRequest &) { return DoubleReply::json(routes->tressaneAnswer(id)); });
        server->route(kGetMethod, QStringLiteral("/api/bots"), [this](const LoggedRequest &) {
            // The answer is built before the clock jumps by a day. The session then ends while the
            // reads are under way, so the expected 401 shows that it is checked again after they
            // were sent.
            const QJsonObject answer = routes->botsAnswer();
            clock->advance(24 * 3600 * 1000LL);
            return DoubleReply::json(answer);
        });
        const Refusal r = refusalOf(api->readiness(session, list, list.accounts.first()));
        QCOMPARE(r.sentence, kExpired);
        QCOMPARE(r.status, 401);
    }
};

DEZ_TEST_GUILESS_MAIN(DezAccountApiTest)
#include "dez_account_api_test.moc"
