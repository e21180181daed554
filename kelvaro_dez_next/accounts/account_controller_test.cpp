#include "kelvaro_dez_next/accounts/account_controller.h"

#include "kelvaro_dez_next/accounts/dez_account_api.h"
#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/auth/dez_transport.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "platform/dez_origin.h"
#include "platform/secure_store.h"
#include "testing/routes/account_routes.h"
#include "testing/fake_clock.h"
#include "testing/run_task.h"
#include "testing/server_double.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
const QString kMember = QStringLiteral("member-1");
const QString kNoAccount = QStringLiteral("Add or select a trading account from your signed-in workspace.");
const QString kGet = QStringLiteral("GET");
const QString kSummary = QStringLiteral("/api/accounts/summary");

std::shared_ptr<const AuthSession> sessionOf(const QString &member, const QString &token, const QDateTime &expires)
{
    return std::make_shared<const AuthSession>(
        AuthSession{SessionCredential{SessionCredential::kSecureName, token},
                    AuthIdentity{member, QStringLiteral("dara@example.com"), QString()}, expires});
}

// Passes reads on, with a short limit from the moment the test sets one: the reads before it
// must succeed however slow the machine is.
class LimitingClient : public HttpClient {
public:
    explicit LimitingClient(HttpClient &inner) : m_inner(inner) {}
    std::optional<int> limitMs;
    QCoro::Task<HttpResponse> send(HttpRequest request) override
    {
        if (limitMs)
            request.headersTimeoutMs = request.idleTimeoutMs = request.bodyTimeoutMs = *limitMs;
        return m_inner.send(std::move(request));
    }

private:
    HttpClient &m_inner;
};
} // namespace

class AccountControllerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<ServerDouble> server;
    std::unique_ptr<AccountRoutes> routes;
    std::unique_ptr<NetworkHttpClient> net;
    std::unique_ptr<LimitingClient> limiting;
    std::unique_ptr<DezTransport> transport;
    std::unique_ptr<DezAccountApi> api;
    std::unique_ptr<MemorySecureStore> keyring;
    std::shared_ptr<const AuthSession> session;
    std::unique_ptr<AccountController> controller;
    int notified = 0;

    void makeController()
    {
        controller.reset();
        transport = std::make_unique<DezTransport>(*limiting);
        api = std::make_unique<DezAccountApi>(*transport);
        controller = std::make_unique<AccountController>(*api, session, SecureAccountSelectionStore(*keyring));
        notified = 0;
        connect(controller.get(), &AccountController::changed, this, [this] { ++notified; });
    }

    void remember(const QString &member, const QString &id, const QString &login, const QString &server)
    {
        const SecureAccountSelectionStore store(*keyring);
        runTask(store.write(member, SavedAccountSelection{id, login, server}));
    }

    QStringList readinessReads() const
    {
        QStringList ids;
        for (const LoggedRequest &r : server->requests(QStringLiteral("/api/mt5")))
            ids << r.query.queryItemValue(QStringLiteral("accountId"));
        return ids;
    }

private Q_SLOTS:
    void init()
    {
        DezClock::reset();
        clock = std::make_unique<FakeClock>();
        server = std::make_unique<ServerDouble>();
        QVERIFY(server->start());
        DezOrigin::set(server->origin());
        routes = std::make_unique<AccountRoutes>(*server, kMember);
        routes->addAccount(QStringLiteral("acc-1"), QStringLiteral("5001"), QStringLiteral("Kel-Live"));
        routes->addAccount(QStringLiteral("acc-2"), QStringLiteral("5002"), QStringLiteral("Kel-Live"));
        routes->addAccount(QStringLiteral("acc-3"), QStringLiteral("5003"), QStringLiteral("Kel-Live"));
        net = std::make_unique<NetworkHttpClient>();
        limiting = std::make_unique<LimitingClient>(*net);
        keyring = std::make_unique<MemorySecureStore>();
        session = sessionOf(kMember, QStringLiteral("tok"), clock->now().addDays(1));
        makeController();
    }
    void cleanup()
    {
        controller.reset();
        api.reset();
        transport.reset();
        limiting.reset();
        net.reset();
        routes.reset();
        server.reset();
        keyring.reset();
        clock.reset();
    }

    void firstRefreshReadsListAndReadiness()
    {
        runTask(controller->refresh());
        QVERIFY(controller->catalog());
        QCOMPARE(controller->catalog()->accounts.size(), 3);
        QCOMPARE(controller->selectedIndex(), 0);
        QVERIFY(controller->readiness());
        QVERIFY(controller->readiness()->passed());
        QVERIFY(controller->fresh());
        QVERIFY(!controller->loading());
        QVERIFY(!controller->error());
        QCOMPARE(readinessReads(), QStringList{QStringLiteral("acc-1")});
        QCOMPARE(notified, 3); // loading, list, done
    }

    void savedSelection_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("selected");
        QTest::newRow("the member's third account") << kMember << "Kel-Live" << 2;
        QTest::newRow("its server changed") << kMember << "Kel-Old" << 0;
        QTest::newRow("another member's choice") << "member-2" << "Kel-Live" << 0;
    }
    void savedSelection()
    {
        QFETCH(QString, member);
        QFETCH(QString, server);
        QFETCH(int, selected);
        remember(member, QStringLiteral("acc-3"), QStringLiteral("5003"), server);
        runTask(controller->refresh());
        QCOMPARE(controller->selectedIndex(), selected);
        QCOMPARE(readinessReads(), QStringList{controller->selectedAccount()->id});
        // Restored once: a later refresh keeps the selection in memory.
        runTask(controller->refresh(1));
        remember(kMember, QStringLiteral("acc-3"), QStringLiteral("5003"), QStringLiteral("Kel-Live"));
        runTask(controller->refresh());
        QCOMPARE(controller->selectedIndex(), 1);
    }

    void unreadableSelectionSelectsTheFirst()
    {
        remember(kMember, QStringLiteral("acc-3"), QStringLiteral("5003"), QStringLiteral("Kel-Live"));
        keyring->setFailing(true);
        runTask(controller->refresh());
        QCOMPARE(controller->selectedIndex(), 0);
        QVERIFY(!controller->error());
    }

    void outOfRangeIndexChangesNothing()
    {
        runTask(controller->refresh());
        server->clearLog();
        notified = 0;
        runTask(controller->refresh(100));
        runTask(controller->refresh(-1));
        QCOMPARE(notified, 0);
        QVERIFY(server->requests().isEmpty());
        QCOMPARE(controller->selectedIndex(), 0);
    }

    void indexBeyondTheList()
    {
        runTask(controller->refresh());
        runTask(controller->refresh(5));
        QCOMPARE(controller->selectedIndex(), 5);
        QVERIFY(!controller->selectedAccount());
        QVERIFY(!controller->readiness());
        QCOMPARE(controller->error(), kNoAccount);
        routes->active = false;
        runTask(controller->refresh(5));
        QVERIFY(!controller->error()); // no membership, nothing to select
    }

    void selectedAccountLeavesTheList()
    {
        runTask(controller->refresh(1));
        QCOMPARE(controller->selectedAccount()->id, QStringLiteral("acc-2"));
        routes->accounts.removeAt(1);
        runTask(controller->refresh());
        QCOMPARE(controller->selectedIndex(), -1);
        QVERIFY(!controller->selectedAccount());
        QCOMPARE(controller->error(), kNoAccount);
    }

    void unusableAccountIsSelectedWithoutReadiness_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("not approved") << "status" << QJsonValue(QStringLiteral("pending"));
        QTest::newRow("no active slot") << "slotActive" << QJsonValue(false);
    }
    void unusableAccountIsSelectedWithoutReadiness()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        routes->editAccount(QStringLiteral("acc-2"), [&](QJsonObject &a) { a.insert(key, value); });
        runTask(controller->refresh(1));
        QCOMPARE(controller->selectedIndex(), 1);
        QVERIFY(!controller->readiness());
        QVERIFY(!controller->error());
        QVERIFY(readinessReads().isEmpty());
    }

    void refusedAnswersDropTheList_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<bool>("listCurrent"); // what is kept is still the latest list's answer
        QTest::newRow("402 on the list") << kSummary << 402 << true << false;
        QTest::newRow("409 on the list") << kSummary << 409 << true << false;
        QTest::newRow("500 on the list") << kSummary << 500 << false << false;
        QTest::newRow("401 on the MT5 read") << "/api/mt5" << 401 << true << false;
        QTest::newRow("503 on the MT5 read") << "/api/mt5" << 503 << false << true;
    }
    void refusedAnswersDropTheList()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(bool, dropped);
        QFETCH(bool, listCurrent);
        runTask(controller->refresh());
        QVERIFY(controller->readiness());
        QVERIFY(controller->listCurrent());
        server->routeOnce(kGet, path, DoubleReply::json(QJsonObject(), status));
        runTask(controller->refresh());
        QVERIFY(controller->error());
        QCOMPARE(!controller->catalog(), dropped);
        QCOMPARE(controller->listCurrent(), listCurrent);
        QCOMPARE(!controller->readiness(), dropped);
        QVERIFY(!controller->loading());
        // The cache went with it: the next refresh shows no readiness while it loads.
        server->routeOnce(kGet, kSummary, DoubleReply::json(QJsonObject()).held());
        auto next = controller->refresh();
        QVERIFY(spinUntil([this] { return server->heldCount() == 1; }));
        QCOMPARE(!controller->readiness(), dropped);
        QVERIFY(!controller->listCurrent());
        server->releaseAll();
        runTask(std::move(next));
    }

    void timeoutKeepsTheListWithTheGatesSentence()
    {
        runTask(controller->refresh());
        limiting->limitMs = 150; // the held read never answers
        server->routeOnce(kGet, kSummary, DoubleReply::json(QJsonObject()).held());
        runTask(controller->refresh());
        QCOMPARE(controller->error(), QStringLiteral("Dez did not respond in time. Check your connection before trying again."));
        QVERIFY(controller->catalog());
        QVERIFY(controller->readiness());
        server->releaseAll();
    }

    void readinessOfAnotherAccountIsRefused()
    {
        runTask(controller->refresh());
        routes->mt5[QStringLiteral("acc-1")].insert(QStringLiteral("login"), QStringLiteral("9999"));
        runTask(controller->refresh());
        QCOMPARE(controller->error(),
                 QStringLiteral("The account or connector details did not match. Refresh before continuing."));
        QVERIFY(controller->catalog());
    }

    void openAccountSupersedesARunningRefresh()
    {
        runTask(controller->refresh());
        server->clearLog();
        server->routeOnce(kGet, kSummary, DoubleReply::json(routes->summaryAnswer()).held());
        auto plain = controller->refresh(0);
        auto opening = controller->openAccount(QStringLiteral("acc-3"));
        QVERIFY(spinUntil([this] { return server->heldCount() == 1; }));
        QCOMPARE(controller->selectedIndex(), 2);
        server->releaseAll();
        runTask(std::move(opening));
        runTask(std::move(plain));
        QCOMPARE(controller->selectedIndex(), 2);
        QCOMPARE(controller->readiness()->account->id, QStringLiteral("acc-3"));
        QCOMPARE(server->count(kGet, kSummary), 1); // the two refreshes shared one list read
        QCOMPARE(readinessReads(), QStringList{QStringLiteral("acc-3")});
        QVERIFY(!controller->loading());
        QVERIFY(!controller->notice());
        const auto saved = runTask(SecureAccountSelectionStore(*keyring).read(kMember));
        QVERIFY(saved);
        QCOMPARE(saved->id, QStringLiteral("acc-3"));
    }

    void plainRefreshWhileLoadingIsIgnored()
    {
        server->routeOnce(kGet, kSummary, DoubleReply::json(routes->summaryAnswer()).held());
        auto first = controller->refresh();
        auto second = controller->refresh();
        runTask(std::move(second)); // returns at once
        QVERIFY(controller->loading());
        QVERIFY(spinUntil([this] { return server->heldCount() == 1; }));
        server->releaseAll();
        runTask(std::move(first));
        QCOMPARE(server->count(kGet, kSummary), 1);
    }

    void switchingBackShowsTheKeptReadiness()
    {
        runTask(controller->refresh());
        runTask(controller->openAccount(QStringLiteral("acc-2")));
        QCOMPARE(controller->readiness()->account->id, QStringLiteral("acc-2"));
        server->routeOnce(kGet, kSummary, DoubleReply::json(routes->summaryAnswer()).held());
        auto back = controller->openAccount(QStringLiteral("acc-1"));
        QVERIFY(spinUntil([this] { return server->heldCount() == 1; }));
        QVERIFY(controller->loading());
        QCOMPARE(controller->readiness()->account->id, QStringLiteral("acc-1"));
        server->releaseAll();
        runTask(std::move(back));
        // An account whose server changed loses its kept readiness.
        routes->editAccount(QStringLiteral("acc-2"), [](QJsonObject &a) { a.insert(QStringLiteral("server"), QStringLiteral("Kel-New")); });
        runTask(controller->refresh());
        server->routeOnce(kGet, kSummary, DoubleReply::json(routes->summaryAnswer()).held());
        auto again = controller->openAccount(QStringLiteral("acc-2"));
        QVERIFY(spinUntil([this] { return server->heldCount() == 1; }));
        QVERIFY(!controller->readiness());
        server->releaseAll();
        runTask(std::move(again));
    }

    void failedRememberShowsTheNotice()
    {
        runTask(controller->refresh());
        keyring->setFailing(true);
        runTask(controller->openAccount(QStringLiteral("acc-2")));
        QCOMPARE(controller->notice(), QStringLiteral("This device could not remember the selected account."));
        QCOMPARE(controller->selectedIndex(), 1);
        keyring->setFailing(false);
        runTask(controller->openAccount(QStringLiteral("acc-3")));
        QVERIFY(!controller->notice());
        runTask(controller->openAccount(QStringLiteral("acc-9"))); // not listed: nothing happens
        QCOMPARE(controller->selectedIndex(), 2);
    }

    void renewedSessionDropsReadinessAndLateAnswers()
    {
        runTask(controller->refresh());
        server->routeOnce(kGet, kSummary, DoubleReply::json(routes->summaryAnswer()).held());
        auto late = controller->refresh(2);
        QVERIFY(spinUntil([this] { return server->heldCount() == 1; }));
        notified = 0;
        const auto renewed = sessionOf(kMember, QStringLiteral("tok-2"), clock->now().addDays(2));
        controller->updateSession(renewed);
        QVERIFY(!controller->readiness());
        QVERIFY(!controller->loading());
        QVERIFY(controller->catalog());
        QCOMPARE(controller->session(), renewed);
        server->releaseAll();
        runTask(std::move(late));
        QCOMPARE(notified, 0);
        QVERIFY(!controller->readiness()); // the late answer was dropped
        QVERIFY(readinessReads().size() == 1);

        QVERIFY_THROWS_EXCEPTION(StateError, controller->updateSession(sessionOf(QStringLiteral("member-2"), QStringLiteral("t"),
                                                                                  clock->now().addDays(1))));
        routes->sessionCookie = renewed->credential.header().toLatin1();
        runTask(controller->refresh());
        QVERIFY(controller->readiness());
    }

    void expiredSessionDoesNoWork()
    {
        runTask(controller->refresh());
        server->clearLog();
        clock->advance(24 * 3600 * 1000LL);
        notified = 0;
        runTask(controller->openAccount(QStringLiteral("acc-2")));
        QCOMPARE(controller->selectedIndex(), 0);
        runTask(controller->refresh());
        QVERIFY(server->requests().isEmpty());
        QVERIFY(!controller->error()); // an out-of-session refresh changes nothing after it started
        QVERIFY(keyring->entries().isEmpty());
    }

    void disposedControllerIgnoresLateAnswers()
    {
        server->routeOnce(kGet, kSummary, DoubleReply::json(routes->summaryAnswer()).held());
        auto late = controller->refresh();
        QVERIFY(spinUntil([this] { return server->heldCount() == 1; }));
        controller->dispose();
        notified = 0;
        server->releaseAll();
        runTask(std::move(late));
        QVERIFY(!controller->catalog());
        QCOMPARE(notified, 0);
    }

    void destroyedControllerIsNotTouched()
    {
        server->routeOnce(kGet, kSummary, DoubleReply::json(routes->summaryAnswer()).held());
        auto late = controller->refresh();
        QVERIFY(spinUntil([this] { return server->heldCount() == 1; }));
        controller.reset();
        server->releaseAll();
        runTask(std::move(late));
    }

    void stalenessNotifiesOnce()
    {
        routes->connectorAgeMs = 29900; // fresh for 100 ms
        runTask(controller->refresh());
        QCOMPARE(controller->readiness()->freshFor.count(), 100);
        QVERIFY(controller->fresh());
        notified = 0;
        clock->advance(100);
        QVERIFY(spinUntil([this] { return notified == 1; }));
        QVERIFY(!controller->fresh());
        QVERIFY(!spinUntil([this] { return notified > 1; }, 300));
        // A refresh cancels the timer of the reading it replaces.
        runTask(controller->refresh(5));
        notified = 0;
        QVERIFY(!spinUntil([this] { return notified > 0; }, 300));
    }
};

DEZ_TEST_GUILESS_MAIN(AccountControllerTest)
#include "account_controller_test.moc"
