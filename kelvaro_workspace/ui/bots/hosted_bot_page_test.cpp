/*
 * Drives the Bots page through a real shell against a fake server, with one member who holds a
 * quick-scalp licence. The test signs in, opens the shell at the Bots path and then changes the
 * Bot in the store, reading the page's current screen again after each change because the page
 * replaces it. Both the ordinary Bot screen and the Tressane screen must report no poll interval
 * once another tab is selected.
 */
#include "kelvaro_workspace/ui/bots/hosted_bot_page.h"

#include "kelvaro_workspace/ui/bots/bot_power_switch.h"
#include "kelvaro_workspace/ui/bots/bot_workspace.h"
#include "kelvaro_workspace/ui/bots/tressane_workspace.h"
#include "kelvaro_workspace/ui/shell/dez_shell.h"
#include "testing/routes/account_routes.h"
#include "testing/routes/bot_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QtTest>

using namespace dez;
using namespace dez::testing;
using namespace Qt::StringLiterals;

class HostedBotPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theShellsBotsTabShowsTheShownBotsScreen();
};

void HostedBotPageTest::theShellsBotsTabShowsTheShownBotsScreen()
{
    // The fixture comes first because both route sets register on its server, and the account and
    // licence must exist before the sign-in reads them.
    StoreFixture f;
    AccountRoutes accounts{f.server, u"m1"_s};
    BotRoutes bots{f.server, accounts};
    accounts.addAccount(u"acc-1"_s, u"5550001"_s, u"Kelvaro-Demo"_s);
    bots.addLicense(u"acc-1"_s, u"tavio-quick-scalp"_s, u"0b6f3f0e-2c1d-4e5f-8a9b-1c2d3e4f5a6b"_s, 2,
                    BotRoutes::quickScalpSettings());
    bots.pair(u"0b6f3f0e-2c1d-4e5f-8a9b-1c2d3e4f5a6b"_s);
    f.signIn(u"acc-1"_s);
    // The member opened the Bot from the catalogue.
    f.store->selectBot(u"tavio-quick-scalp"_s);

    DezShellConfig config;
    config.store = f.store.get();
    config.path = u"/app/bots"_s;
    OriginalDezShell shell(config);
    shell.resize(1200, 800);
    shell.show();
    auto *page = shell.findChild<HostedBotPage *>();
    QVERIFY(page);
    auto *screen = qobject_cast<BotWorkspace *>(page->screen());
    QVERIFY(screen);
    QCOMPARE(screen->botId(), u"tavio-quick-scalp"_s);
    // The account is compared once loading ends, since it is part of what the screen loads.
    QTRY_VERIFY(!screen->loading());
    QCOMPARE(screen->accountId(), u"acc-1"_s);
    QVERIFY(screen->findChild<BotPowerSwitch *>());

    // Opening another Bot shows its screen in the same page.
    f.store->selectBot(u"tavio-semi-auto"_s);
    QTRY_VERIFY(qobject_cast<BotWorkspace *>(page->screen()));
    QCOMPARE(qobject_cast<BotWorkspace *>(page->screen())->botId(), u"tavio-semi-auto"_s);

    // Off screen the page stops polling.
    shell.select(0);
    // An empty interval means that no poll is planned, which differs from a long one.
    QTRY_COMPARE(qobject_cast<BotWorkspace *>(page->screen())->pollInterval(), std::nullopt);

    // Tressane opens its own page there, which does not poll off screen either.
    f.store->selectBot(u"tressane"_s);
    QTRY_VERIFY(qobject_cast<TressaneWorkspace *>(page->screen()));
    QCOMPARE(qobject_cast<TressaneWorkspace *>(page->screen())->pollInterval(), std::nullopt);
}

DEZ_TEST_MAIN(HostedBotPageTest)
#include "hosted_bot_page_test.moc"
