#include "kelvaro_workspace/ui/bots/bot_power_pill.h"

#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/store/device_preferences.h"
#include "kelvaro_workspace/ui/bots/bot_power_switch.h"
#include "kelvaro_workspace/ui/bots/tressane_power_pill.h"
#include "testing/routes/account_routes.h"
#include "testing/routes/bot_routes.h"
#include "testing/routes/document_routes.h"
#include "testing/routes/tressane_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QDialog>
#include <QPushButton>
#include <QtTest>

#include <optional>

using namespace dez;
using namespace dez::testing;
using namespace Qt::StringLiterals;

namespace {
const QString kAccount = u"acc-1"_s;
const QString kLicense = u"0b6f3f0e-2c1d-4e5f-8a9b-1c2d3e4f5a6b"_s;

// A pill over the store's selected Bot, a paired Rarur Uzore licence in the given mode.
struct Pill {
    StoreFixture f;
    AccountRoutes accounts{f.server, u"m1"_s};
    BotRoutes bots{f.server, accounts};
    QWidget window;
    BotPowerPill *pill = nullptr;

    explicit Pill(const QString &mode, bool licensed = true)
    {
        accounts.addAccount(kAccount, u"5550001"_s, u"Kelvaro-Demo"_s);
        if (licensed) {
            bots.addLicense(kAccount, u"tavio-quick-scalp"_s, kLicense, 2, BotRoutes::quickScalpSettings());
            bots.pair(kLicense);
            accounts.editBotsEntries(u"licenses"_s, kAccount, [&mode](QJsonObject &l) {
                QJsonObject remote = l.value(u"remote"_s).toObject();
                remote.insert(u"mode"_s, mode);
                l.insert(u"remote"_s, remote);
            });
        }
        f.signIn(kAccount);
        runTask(f.store->load(u"bots"_s, u"/api/bots"_s));
        pill = new BotPowerPill(f.store.get(), {}, false, &window);
        window.show();
    }
    BotPowerSwitch *power() const { return pill->powerSwitch(); }
};

// A client in front of the double that keeps one Tressane answer it read and hands it, at once,
// to the next read of it, as a prefetcher does.
class KeptTressaneAnswer : public HttpClient {
public:
    QCoro::Task<HttpResponse> send(HttpRequest request) override
    {
        const bool tressane = request.url.path() == u"/api/tressane";
        if (tressane && kept) {
            HttpResponse answer = *kept;
            kept.reset();
            co_return answer;
        }
        auto sending = net.send(std::move(request));
        HttpResponse answer = co_await std::move(sending);
        if (tressane && keep) {
            kept = answer;
            keep = false;
        }
        co_return answer;
    }
    NetworkHttpClient net;
    bool keep = false;
    std::optional<HttpResponse> kept;
};
} // namespace

class BotPowerPillTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void runningBotStopsAtOnceAndIsFollowed();
    void startWaitsForItsReview();
    void withoutALicenceItOffersTheCatalogue();
    void aTressaneAnswerAtHandShowsOnePill();
    void anotherBotOnDisplayKeepsTheTressanePillAndItsPause();
};

void BotPowerPillTest::runningBotStopsAtOnceAndIsFollowed()
{
    Pill x(u"active"_s);
    QVERIFY(x.power()->on());
    QCOMPARE(x.power()->label(), u"Pause"_s);
    QCOMPARE(x.pill->pollInterval(), std::optional<int>(15000));
    x.power()->click();
    QTRY_COMPARE(x.bots.commands.size(), 1);
    QCOMPARE(x.bots.commands.first().value(u"action"_s).toString(), u"stop"_s);
    QCOMPARE(x.bots.commands.first().value(u"id"_s).toString(), kLicense);
    QTRY_VERIFY(!x.pill->busy());
    // The store's copy now holds the pending command: the switch waits and is followed every second.
    QTRY_VERIFY(x.power()->busy());
    QTRY_COMPARE(x.pill->pollInterval(), std::optional<int>(1000));
    x.bots.advanceCommands = true;
    QTRY_VERIFY(!x.power()->busy());
    QVERIFY(!x.power()->on());
    QCOMPARE(x.pill->pollInterval(), std::optional<int>(15000));
}

void BotPowerPillTest::startWaitsForItsReview()
{
    Pill x(u"paused"_s);
    QCOMPARE(x.power()->label(), u"Start"_s);
    x.power()->click();
    QDialog *review = nullptr;
    QTRY_VERIFY((review = x.window.findChild<QDialog *>(u"confirmAction"_s)));
    QVERIFY(x.bots.commands.isEmpty());
    review->findChild<QPushButton *>(u"confirmCancel"_s)->click();
    QVERIFY(x.f.laterReadAnswered()); // a command sent on cancelling has reached the double by then
    QVERIFY(x.bots.commands.isEmpty());

    x.power()->click();
    QTRY_VERIFY((review = x.window.findChild<QDialog *>(u"confirmAction"_s)));
    review->findChild<QPushButton *>(u"confirmButton"_s)->click();
    QTRY_COMPARE(x.bots.commands.size(), 1);
    QCOMPARE(x.bots.commands.first().value(u"action"_s).toString(), u"start"_s);
    QCOMPARE(x.bots.commands.first().value(u"revision"_s).toInteger(), 2);
}

void BotPowerPillTest::withoutALicenceItOffersTheCatalogue()
{
    Pill x(QString(), false);
    QCOMPARE(x.power()->label(), u"Select Bot"_s);
    QVERIFY(x.power()->isEnabled());
    x.power()->click();
    QTRY_VERIFY(x.f.store->showsBotCatalog());
    QVERIFY(x.bots.commands.isEmpty());
}

// The Tressane pill publishes its first answer while it is being made; the pill over it must not
// take that for a reason to make another one.
void BotPowerPillTest::aTressaneAnswerAtHandShowsOnePill()
{
    ApiServerDouble server;
    QVERIFY(server.start());
    AccountRoutes accounts{server, u"m1"_s};
    DocumentRoutes documents{server};
    TressaneRoutes tressane{server, accounts, documents};
    accounts.sessionCookie.clear(); // the store signs its requests in its own way
    accounts.addAccount(kAccount, u"5001"_s, u"Kel-Live"_s);
    documents.set(u"preferences"_s, 4, TressaneRoutes::savedStrategy());
    tressane.addSettings(kAccount);
    // The account's suite runs Tressane.
    accounts.bots.insert(u"suites"_s, QJsonArray{QJsonObject{{u"accountId"_s, kAccount}, {u"engineId"_s, u"engine-acc-1"_s},
                                                             {u"selected"_s, u"tressane"_s}, {u"mode"_s, u"paused"_s},
                                                             {u"pending"_s, false}}});
    auto client = std::make_shared<KeptTressaneAnswer>();
    DezApiOptions options;
    options.origin = server.origin();
    TestStore store(std::make_unique<DezApi>(client, std::make_shared<MemoryVault>(), std::move(options)),
                    std::make_shared<MemoryDevicePreferences>(), std::make_shared<NoResearchCache>());
    store.signIn(QJsonObject{{u"id"_s, u"m1"_s}, {u"email"_s, u"m1@example.com"_s}}, kAccount);
    runTask(store.load(u"bots"_s, u"/api/bots"_s));
    client->keep = true;
    runTask(store.api()->get(u"/api/tressane"_s));
    QVERIFY(client->kept);

    QWidget window;
    auto *pill = new BotPowerPill(&store, {}, false, &window);
    window.show();
    QVERIFY(pill->tressanePill());
    QVERIFY(!client->kept); // the pill took the answer at hand
    QTRY_VERIFY(pill->tressanePill() && !pill->tressanePill()->status().isEmpty());
    for (TressanePowerPill *shown : pill->findChildren<TressanePowerPill *>()) {
        if (shown->isVisibleTo(&window))
            QCOMPARE(shown, pill->tressanePill());
    }
}

// The pill is the account's: the member looking at another Bot of the same account keeps the
// pill, and with it a pause that is not confirmed yet, while the pill follows the Bot on display.
void BotPowerPillTest::anotherBotOnDisplayKeepsTheTressanePillAndItsPause()
{
    StoreFixture f;
    AccountRoutes accounts{f.server, u"m1"_s};
    DocumentRoutes documents{f.server};
    TressaneRoutes tressane{f.server, accounts, documents};
    BotRoutes bots{f.server, accounts};
    accounts.sessionCookie.clear(); // the store signs its requests in its own way
    accounts.addAccount(kAccount, u"5001"_s, u"Kel-Live"_s);
    documents.set(u"preferences"_s, 4, TressaneRoutes::savedStrategy());
    tressane.addSettings(kAccount);
    const auto editTressane = [&accounts](const std::function<void(QJsonObject &)> &edit) {
        QJsonObject a = accounts.tressane.value(kAccount);
        edit(a);
        accounts.tressane.insert(kAccount, a);
    };
    editTressane([](QJsonObject &a) {
        a.insert(u"enabled"_s, true);
        a.insert(u"pending"_s, false);
        a.insert(u"engineInstalled"_s, true);
    });
    // The suite runs Tressane; the account also holds a Rarur Uzore licence.
    bots.addLicense(kAccount, u"tavio-quick-scalp"_s, kLicense, 2, BotRoutes::quickScalpSettings());
    bots.addSuite(QJsonObject{{u"accountId"_s, kAccount}, {u"engineId"_s, u"engine-acc-1"_s}, {u"selected"_s, u"tressane"_s},
                              {u"mode"_s, u"active"_s}, {u"pending"_s, false}});
    f.signIn(kAccount);
    runTask(f.store->load(u"bots"_s, u"/api/bots"_s));
    QWidget window;
    auto *pill = new BotPowerPill(f.store.get(), {}, false, &window);
    int opened = 0;
    pill->setOnOpen([&opened] { ++opened; });
    window.show();
    TressanePowerPill *shown = pill->tressanePill();
    QVERIFY(shown);
    QTRY_COMPARE(shown->powerSwitch()->label(), u"Stop"_s);

    // A pause whose answer was lost waits for the engine.
    f.server.routeOnce(u"POST"_s, u"/api/tressane"_s,
                       DoubleReply::json(QJsonObject{{u"error"_s, u"Service unavailable"_s}}, 503).date(deviceNow()));
    shown->powerSwitch()->click();
    QTRY_VERIFY(!shown->busy() && !shown->message().isEmpty());
    QVERIFY(shown->pendingPauseRevision().has_value());

    f.store->selectBot(u"tavio-quick-scalp"_s);
    QCOMPARE(pill->tressanePill(), shown);
    QVERIFY(shown->pendingPauseRevision().has_value());
    QCOMPARE(shown->powerSwitch()->label(), u"Confirming"_s);
    QVERIFY(!shown->powerSwitch()->isEnabled());

    // Once the pause shows, the pill leads to the Bot on display.
    editTressane([](QJsonObject &a) {
        const qint64 next = a.value(u"revision"_s).toInteger() + 1;
        a.insert(u"revision"_s, next);
        a.insert(u"enabled"_s, false);
        a.insert(u"status"_s, QJsonObject{{u"revision"_s, next}, {u"entriesEnabled"_s, false}});
    });
    runTask(shown->load());
    QVERIFY(!shown->pendingPauseRevision());
    QCOMPARE(shown->powerSwitch()->label(), u"Select Bot"_s);
    shown->powerSwitch()->click();
    QTRY_COMPARE(opened, 1);

    // Tressane on display again: the same pill, selected.
    f.store->selectBot(u"tressane"_s);
    QCOMPARE(pill->tressanePill(), shown);
    QVERIFY(shown->powerSwitch()->label() != u"Select Bot"_s);
}

DEZ_TEST_MAIN(BotPowerPillTest)
#include "bot_power_pill_test.moc"
