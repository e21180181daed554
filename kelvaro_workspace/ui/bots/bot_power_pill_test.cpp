#include "kelvaro_workspace/ui/bots/bot_power_pill.h"

#include "kelvaro_workspace/ui/bots/bot_power_switch.h"
#include "testing/routes/account_routes.h"
#include "testing/routes/bot_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QDialog>
#include <QPushButton>
#include <QtTest>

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
} // namespace

class BotPowerPillTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void runningBotStopsAtOnceAndIsFollowed();
    void startWaitsForItsReview();
    void withoutALicenceItOffersTheCatalogue();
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

DEZ_TEST_MAIN(BotPowerPillTest)
#include "bot_power_pill_test.moc"
