#include "kelvaro_dez_next/home/account_workspace.h"

#include "kelvaro_dez_next/accounts/account_controller.h"
#include "kelvaro_dez_next/accounts/dez_account_api.h"
#include "kelvaro_dez_next/auth/auth_failure.h"
#include "kelvaro_dez_next/auth/dez_auth_api.h"
#include "kelvaro_dez_next/auth/dez_transport.h"
#include "kelvaro_dez_next/auth/early_reads.h"
#include "kelvaro_dez_next/auth/sign_in_controller.h"
#include "kelvaro_dez_next/home/account_page.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_dez_next/setup/dez_native_setup_api.h"
#include "kelvaro_dez_next/setup/native_setup_page.h"
#include "kelvaro_dez_next/setup/setup_scaffold.h"
#include "kelvaro_dez_next/bots/bot_suite_page.h"
#include "kelvaro_dez_next/bots/dez_bot_suite_api.h"
#include "kelvaro_dez_next/bots/selected_bot_panel.h"
#include "kelvaro_dez_next/setup/setup_scaffold.h"
#include "kelvaro_dez_next/setup/tressane_replay_page.h"
#include "kelvaro_dez_next/terminal/terminal_api.h"
#include "kelvaro_dez_next/terminal/terminal_page.h"
#include "kelvaro_dez_next/terminal/trade_journal.h"
#include "kelvaro_dez_next/tressane/control_panel.h"
#include "kelvaro_dez_next/tressane/dez_tressane_control_api.h"
#include "kelvaro_dez_next/tressane/file_tressane_journal.h"
#include "kelvaro_dez_next/tressane/tressane_page.h"
#include "kelvaro_dez_next/tools/native_tools.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/trading/send_outcome_lock.h"
#include "kelvaro_workspace/ui/bots/bot_power_switch.h"
#include "kelvaro_workspace/ui/bots/bot_suite_card.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_workspace_scaffold.h"
#include "kelvaro_workspace/ui/shell/desktop_chrome.h"
#include "kelvaro_workspace/ui/shell/dez_shell.h"
#include "kelvaro_workspace/ui/shell/workspace_host.h"
#include "kelvaro_workspace/ui/shell/workspace_onboarding.h"
#include "platform/dez_origin.h"
#include "platform/secure_store.h"
#include "testing/announcements.h"
#include "testing/failure_sentence.h"
#include "testing/rebuild_keeps.h"
#include "testing/routes/bot_routes.h"
#include "testing/routes/document_routes.h"
#include "testing/routes/front_door_routes.h"
#include "testing/routes/setup_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/routes/tressane_routes.h"
#include "testing/routes/workspace_host_routes.h"
#include "testing/run_task.h"
#include "testing/widget_moves.h"
#include "testing/server_double.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QNetworkReply>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <utility>

using namespace dez;
using namespace dez::testing;

Q_DECLARE_METATYPE(dez::DezSection)

namespace {

constexpr int kWait = 60000; // only ends a wait that would never succeed
const QString kSummary = QStringLiteral("/api/accounts/summary");

// The account home of the demo member over the server double, with the sign-in controller it
// follows and the workspace views its hosted workspace reads.
struct Home {
    Home()
    {
        DezClock::reset();
        started = server.start();
        DezOrigin::set(server.origin());
        door = std::make_unique<FrontDoorRoutes>(server);
        views = std::make_unique<WorkspaceHostRoutes>(server, door->accounts);
        net = std::make_unique<NetworkHttpClient>();
        reads = std::make_unique<EarlyReads>(*net);
        transport = std::make_unique<DezTransport>(*reads);
        api = std::make_unique<DezAuthApi>(*transport);
        auth = std::make_unique<AuthController>(*api, keyring);
    }
    ~Home()
    {
        home.reset();
        auth.reset();
    }

    bool signIn()
    {
        runTask(auth->initialize(), kWait);
        runTask(auth->submit(QString(), QLatin1String(FrontDoorRoutes::kMemberEmail), std::nullopt,
                             QLatin1String(FrontDoorRoutes::kMemberPassword)),
                kWait);
        return auth->sessionRecord() != nullptr;
    }
    // Signs in and opens the home; true once the hosted workspace shows its shell.
    bool open()
    {
        if (!signIn())
            return false;
        build();
        home->resize(1280, 800);
        home->show();
        return spinUntil([this] { return hosted() && hosted()->shell() && !home->accounts()->loading(); }, kWait);
    }
    void build()
    {
        AccountWorkspaceClients clients;
        clients.accounts = std::make_unique<DezAccountApi>(*transport);
        clients.setup = std::make_unique<DezNativeSetupApi>(*transport, [](const AuthSession &) { return true; });
        clients.botSuite = std::make_unique<DezBotSuiteApi>(*transport,
                                                            [](const std::shared_ptr<const AuthSession> &) { return true; });
        clients.tressaneControl = std::make_unique<DezTressaneControlApi>(
            *transport, [](const std::shared_ptr<const AuthSession> &) { return true; }, activation, signalTest);
        clients.terminal = std::make_unique<terminal::DezTerminalApi>(
            *transport, std::make_unique<terminal::FileTradeJournal>(), [](const AuthSession *) { return true; });
        clients.storeOptions.secureStore = std::make_shared<MemorySecureStore>();
        home = std::make_unique<AccountWorkspace>(auth.get(), std::move(clients), SecureAccountSelectionStore(keyring));
    }
    // Opens the home and then its "Your accounts" view.
    AccountPage *openAccounts()
    {
        if (!started || !open())
            return nullptr;
        home->setShowAccounts(true);
        return qobject_cast<AccountPage *>(home->current());
    }
    RaduvideWorkspace *hosted() const
    {
        return home ? qobject_cast<RaduvideWorkspace *>(home->current()) : nullptr;
    }
    QString pathOnShow() const
    {
        RaduvideWorkspace *host = hosted();
        return host && host->shell() ? host->shell()->pathOnShow() : QString();
    }

    TempFolders folders;
    ServerDouble server;
    bool started = false;
    std::unique_ptr<FrontDoorRoutes> door;
    std::unique_ptr<WorkspaceHostRoutes> views;
    std::unique_ptr<NetworkHttpClient> net;
    std::unique_ptr<EarlyReads> reads;
    std::unique_ptr<DezTransport> transport;
    std::unique_ptr<DezAuthApi> api;
    MemorySecureStore keyring;
    FileTressaneJournal activation{FileTressaneJournal::kActivationFile};
    FileTressaneJournal signalTest{FileTressaneJournal::kSignalTestFile};
    std::unique_ptr<AuthController> auth;
    std::unique_ptr<AccountWorkspace> home;
};

NavigationItem *railItem(QWidget *page, const QString &label)
{
    for (auto *scaffold : page->findChildren<DezWorkspaceScaffold *>()) {
        for (QAbstractButton *button : scaffold->navigationButtons()) {
            auto *item = qobject_cast<NavigationItem *>(button);
            if (item && item->label() == label && item->isVisible())
                return item;
        }
    }
    return nullptr;
}

DezAccountRef account(bool approved, bool slot)
{
    return std::make_shared<const DezAccount>(
        DezAccount{QStringLiteral("acc-1"), QStringLiteral("5100231"), QStringLiteral("Live"), {}, approved, slot});
}

} // namespace

class AccountWorkspaceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theDestinationFollowsTheMembershipAndTheAccount_data();
    void theDestinationFollowsTheMembershipAndTheAccount();
    void theHomeOpensOnTheSplashWithNothingBuiltBeforeIt();
    void theRailOpensEachOfItsSectionsInTheHostedWorkspace_data();
    void theRailOpensEachOfItsSectionsInTheHostedWorkspace();
    void routesAreFoundInTheHostsTable_data();
    void routesAreFoundInTheHostsTable();
    void dashboardInsideTheShellOpensTheOverview();
    void theHomeFollowsThePathsTheShellShows();
    void aPageOutsideTheTableStaysThroughARefresh_data();
    void aPageOutsideTheTableStaysThroughARefresh();
    void aPaymentReturnsPathIsOpenedAfterTheAccountsAreReadAgain();
    void aWorkspaceWithoutMembershipOpensOnBilling();
    void aMemberWithoutAnAccountReachesTheSectionsThatNeedNone_data();
    void aMemberWithoutAnAccountReachesTheSectionsThatNeedNone();
    void aRefusedSessionInTheWorkspaceSignsTheMemberOut();
    void nothingIsSentWhileTheSessionIsCheckedAgain();
    void theStoreFactoryRefusesWithItsSentences();
    void everyStoreOfTheHomeReadsItsSendLocks();
    void theAccountsReplayActionOpensTheReplayPage();
    void aSelectionTheDeviceCouldNotRememberIsSaidOnce();
    void aDamagedTressaneJournalIsSaidAtSignIn();
    void theAccountsViewShowsItsIconsAndOpenLists();
    void theSelectorNarrowsToTheLoginAndThenToItsIcon_data();
    void theSelectorNarrowsToTheLoginAndThenToItsIcon();
    void theAccountsTressaneRowOpensTheTressanePage();
    void theAccountsBotRowOpensTheBotSuitePageOnThatBot();
    void theVerifyCardReadsItsSentenceOut();
    void aReadHeldAtSignOutEndsWithoutItsClients_data();
    void aReadHeldAtSignOutEndsWithoutItsClients();
    void aShownTerminalClosesBeforeItsClientGoes();
    void theSetUpPageIsMadeInItsPlace_data();
    void theSetUpPageIsMadeInItsPlace();
    void theWorkspaceLeftForTheSetUpPageComesBack_data();
    void theWorkspaceLeftForTheSetUpPageComesBack();
    void theHostedTressaneReviewShowsTheStateItRead_data();
    void theHostedTressaneReviewShowsTheStateItRead();
    void aPendingStartOutlivesItsAccountLeavingTheList();
    void theAccountsRailStaysLiveWhileTheAccountsAreReadAgain();
    void theReplacementReviewLeadsToTheBotSettings();
    void theHeadersBotSwitchIsDrawnSlim_data();
    void theHeadersBotSwitchIsDrawnSlim();
    void theHeadersPauseOpensTheBotsScreen();
    void everyScreenOfTheHomeKeepsWhatTheMemberHeld_data();
    void everyScreenOfTheHomeKeepsWhatTheMemberHeld();
};

void AccountWorkspaceTest::theHomeOpensOnTheSplashWithNothingBuiltBeforeIt()
{
    Home x;
    QVERIFY(x.started);
    QVERIFY(x.signIn());
    x.build();
    // The list is read from the start: no accounts page is made only to be dropped for the splash.
    QCOMPARE(x.home->shown(), AccountWorkspace::Shown::splash);
    QVERIFY(x.home->accounts()->loading());
    QVERIFY(!x.home->findChild<AccountPage *>());
    x.home->resize(1280, 800);
    x.home->show();
    QVERIFY(spinUntil([&x] { return x.hosted() && x.hosted()->shell() && !x.home->accounts()->loading(); }, kWait));
}

void AccountWorkspaceTest::theDestinationFollowsTheMembershipAndTheAccount_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("referral");
    QTest::addColumn<DezAccountRef>("account");
    QTest::addColumn<DezSection>("section");
    QTest::addColumn<DezSection>("expected");
    const DezAccountRef ready = account(true, true);
    const DezAccountRef noSlot = account(true, false);
    const DezAccountRef pending = account(false, false);
    using S = DezSection;
    QTest::newRow("the fund, whatever the membership") << false << false << ready << S::fund << S::fund;
    QTest::newRow("no membership: billing") << false << false << ready << S::history << S::billing;
    QTest::newRow("a referral keeps the terminal") << false << true << ready << S::terminal << S::terminal;
    QTest::newRow("a referral's home is the terminal") << false << true << ready << S::home << S::terminal;
    QTest::newRow("a referral's other pages: billing") << false << true << ready << S::history << S::billing;
    QTest::newRow("a referral's accounts") << false << true << ready << S::accounts << S::accounts;
    QTest::newRow("a paid slot opens anything") << true << false << ready << S::history << S::history;
    QTest::newRow("no slot: the MT5 connection") << true << false << noSlot << S::connection << S::connection;
    QTest::newRow("no slot: the accounts") << true << false << noSlot << S::history << S::accounts;
    QTest::newRow("no slot: billing stays") << true << false << noSlot << S::billing << S::billing;
    QTest::newRow("not approved: the accounts") << true << false << pending << S::connection << S::accounts;
    QTest::newRow("no account: the accounts") << true << false << DezAccountRef() << S::home << S::accounts;
    QTest::newRow("no account: the calendar stays") << true << false << DezAccountRef() << S::smartCalendar
                                                    << S::smartCalendar;
}

void AccountWorkspaceTest::theDestinationFollowsTheMembershipAndTheAccount()
{
    QFETCH(bool, active);
    QFETCH(bool, referral);
    QFETCH(DezAccountRef, account);
    QFETCH(DezSection, section);
    QFETCH(DezSection, expected);
    AccountCatalog catalog;
    catalog.active = active;
    catalog.referral = referral;
    if (account)
        catalog.accounts = {account};
    QCOMPARE(accountWorkspaceDestination(catalog, account, section), expected);
}

void AccountWorkspaceTest::theRailOpensEachOfItsSectionsInTheHostedWorkspace_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<DezSection>("section");
    QTest::newRow("Positions") << "Positions" << DezSection::positions;
    QTest::newRow("History") << "History" << DezSection::history;
    QTest::newRow("Analytics") << "Analytics" << DezSection::analytics;
    QTest::newRow("Journal") << "Journal" << DezSection::journal;
    QTest::newRow("Kelvaro Strategy Dez") << "Kelvaro Strategy Dez" << DezSection::strategy;
    QTest::newRow("Smart Calendar") << "Smart Calendar" << DezSection::smartCalendar;
    QTest::newRow("P&L Calendar") << "P&L Calendar" << DezSection::calendar;
    QTest::newRow("My account") << "My account" << DezSection::profile;
    QTest::newRow("Plans & Billing") << "Plans & Billing" << DezSection::billing;
}

// From the home's own account page, every entry of the side rail opens its section in the hosted
// workspace.
void AccountWorkspaceTest::theRailOpensEachOfItsSectionsInTheHostedWorkspace()
{
    QFETCH(QString, label);
    QFETCH(DezSection, section);
    Home x;
    QVERIFY(x.started);
    QVERIFY(x.open());
    x.home->setShowAccounts(true);
    auto *page = qobject_cast<AccountPage *>(x.home->current());
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(railItem(page, label), kWait);
    railItem(page, label)->click();
    QTRY_COMPARE_WITH_TIMEOUT(x.pathOnShow(), raduvidePath(section), kWait);
    QCOMPARE(x.home->workspaceSection(), section);
    QVERIFY(!x.home->showAccounts());
}

void AccountWorkspaceTest::aSelectionTheDeviceCouldNotRememberIsSaidOnce()
{
    Home x;
    QVERIFY(x.started);
    QVERIFY(x.open());
    const auto &catalog = x.home->accounts()->catalog();
    QVERIFY(catalog && catalog->accounts.size() > 1);
    const QString other = catalog->accounts[1]->id;
    x.keyring.setFailing(true);
    x.home->selectRaduvideAccount(other);
    QTRY_VERIFY_WITH_TIMEOUT(x.home->findChild<BriefNotice *>() && x.home->findChild<BriefNotice *>()->showing(), kWait);
    QCOMPARE(x.home->findChild<BriefNotice *>()->text(),
             QStringLiteral("This device could not remember the selected account."));
    QCOMPARE(x.home->accounts()->selectedAccount()->id, other);
}

// The damaged file stays in place and keeps refusing; the member hears why, not an empty notice.
void AccountWorkspaceTest::aDamagedTressaneJournalIsSaidAtSignIn()
{
    Home x;
    QVERIFY(x.started);
    QDir().mkpath(x.folders.support());
    QFile file(x.activation.path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{\"k\":{\"revision\":1}}");
    file.close();
    QVERIFY(x.open());
    QTRY_VERIFY_WITH_TIMEOUT(x.home->findChild<BriefNotice *>() && x.home->findChild<BriefNotice *>()->showing(), kWait);
    QCOMPARE(x.home->findChild<BriefNotice *>()->text(), AccountWorkspace::kDamagedJournalSentence);
    QVERIFY(QFile::exists(x.activation.path()));
}

void AccountWorkspaceTest::theSelectorNarrowsToTheLoginAndThenToItsIcon_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("broker");
    QTest::addColumn<bool>("login");
    QTest::newRow("wide") << 240 << true << true;
    QTest::newRow("medium") << 120 << false << true;
    QTest::newRow("narrow") << 60 << false << false;
}

void AccountWorkspaceTest::theSelectorNarrowsToTheLoginAndThenToItsIcon()
{
    QFETCH(int, width);
    QFETCH(bool, broker);
    QFETCH(bool, login);
    Home x;
    AccountPage *page = x.openAccounts();
    QVERIFY(page);
    auto *selector = page->findChild<AccountSelector *>();
    QVERIFY(selector);
    const DezAccountRef selected = x.home->accounts()->selectedAccount();
    QVERIFY(selected);
    selector->resize(width, selector->height());
    QCOMPARE(selector->width(), width);
    QCOMPARE(selector->face().contains(selected->broker), broker);
    QCOMPARE(selector->face().contains(selected->login), login);
    QVERIFY(!selector->icon().isNull());
}

void AccountWorkspaceTest::routesAreFoundInTheHostsTable_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("shown");
    QTest::newRow("my account") << "/app/account" << "/app/account";
    QTest::newRow("a query is left aside") << "/app/history?range=month" << "/app/history";
    QTest::newRow("the smart calendar") << "/app/smart-calendar" << "/app/smart-calendar";
    QTest::newRow("a path the table does not list") << "/app/profile" << "/app/overview";
    QTest::newRow("nowhere") << "/app/nowhere" << "/app/overview";
}

void AccountWorkspaceTest::routesAreFoundInTheHostsTable()
{
    QFETCH(QString, route);
    QFETCH(QString, shown);
    Home x;
    QVERIFY(x.started);
    QVERIFY(x.open());
    const int generation = x.home->routeGeneration();
    x.home->openRoute(route);
    QTRY_COMPARE_WITH_TIMEOUT(x.pathOnShow(), shown, kWait);
    // An unlisted path opens nothing at all.
    QCOMPARE(x.home->routeGeneration() > generation, shown != QStringLiteral("/app/overview"));
}

// Inside the shell the accounts section is the Tools page's Trading Accounts; the home stays on
// its hosted workspace.
void AccountWorkspaceTest::dashboardInsideTheShellOpensTheOverview()
{
    Home x;
    QVERIFY(x.started);
    QVERIFY(x.open());
    RaduvideWorkspace *host = x.hosted();
    x.home->resize(1440, 800);
    x.home->openRoute(QStringLiteral("/app/accounts"));
    QTRY_COMPARE_WITH_TIMEOUT(x.pathOnShow(), QStringLiteral("/app/accounts"), kWait);
    QCOMPARE(x.hosted(), host);
    QTRY_VERIFY_WITH_TIMEOUT(host->findChild<NativeTools *>(), kWait);
    QCOMPARE(host->findChild<NativeTools *>()->section(), QStringLiteral("/app/accounts"));
    QVERIFY(!host->findChild<AccountPage *>());
    x.home->openRoute(QStringLiteral("/app/overview"));
    QTRY_COMPARE_WITH_TIMEOUT(x.pathOnShow(), QStringLiteral("/app/overview"), kWait);
    QCOMPARE(x.home->workspaceSection(), DezSection::home);
}

// What the member opens inside the shell is the section the home comes back to, without a new
// screen.
void AccountWorkspaceTest::theHomeFollowsThePathsTheShellShows()
{
    Home x;
    QVERIFY(x.started);
    QVERIFY(x.open());
    RaduvideWorkspace *host = x.hosted();
    const int generation = x.home->routeGeneration();
    host->shell()->openDesktop(QStringLiteral("Journal"), QStringLiteral("/app/journal"));
    QCOMPARE(x.home->workspaceSection(), DezSection::journal);
    host->shell()->openDesktop(QStringLiteral("All features"), QStringLiteral("/app/features"));
    QCOMPARE(x.home->workspaceSection(), DezSection::features);
    QCOMPARE(x.home->routeGeneration(), generation);
    QCOMPARE(x.hosted(), host);
    // A rebuild of the host keeps the member where they are.
    x.home->startRefresh();
    QTRY_VERIFY_WITH_TIMEOUT(!x.home->accounts()->loading(), kWait);
    QCOMPARE(x.pathOnShow(), QStringLiteral("/app/features"));
}

// A page the host's table does not list leaves the home on the last section it saw; a refresh
// must not take the member back there.
void AccountWorkspaceTest::aPageOutsideTheTableStaysThroughARefresh_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("path");
    QTest::newRow("scale up after the calendar") << "/app/calendar" << "Scale Up" << "/app/scale-up";
    QTest::newRow("the academy after the journal") << "/app/journal" << "Academy" << "/app/academy";
}

void AccountWorkspaceTest::aPageOutsideTheTableStaysThroughARefresh()
{
    QFETCH(QString, before);
    QFETCH(QString, title);
    QFETCH(QString, path);
    Home x;
    QVERIFY(x.started);
    QVERIFY(x.open());
    RaduvideWorkspace *host = x.hosted();
    host->shell()->openDesktop(QStringLiteral("First"), before);
    host->shell()->openDesktop(title, path);
    QCOMPARE(x.pathOnShow(), path);
    x.home->startRefresh();
    QTRY_VERIFY_WITH_TIMEOUT(!x.home->accounts()->loading(), kWait);
    QCOMPARE(x.hosted(), host);
    QCOMPARE(x.pathOnShow(), path);
    // A route asked for afterwards still goes where it says.
    x.home->openRoute(before);
    QTRY_COMPARE_WITH_TIMEOUT(x.pathOnShow(), before, kWait);
}

// After a payment the list is read again first: a membership that ended meanwhile turns a
// terminal path into billing.
void AccountWorkspaceTest::aPaymentReturnsPathIsOpenedAfterTheAccountsAreReadAgain()
{
    Home x;
    QVERIFY(x.started);
    QVERIFY(x.open());
    QTRY_VERIFY_WITH_TIMEOUT(!x.home->accounts()->loading(), kWait);
    const int reads = x.server.count(QStringLiteral("GET"), kSummary);
    x.door->accounts.active = false;
    x.hosted()->inputs().refreshAndOpen(QStringLiteral("/app/terminal"));
    QTRY_VERIFY_WITH_TIMEOUT(x.server.count(QStringLiteral("GET"), kSummary) > reads, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(x.pathOnShow(), QStringLiteral("/app/billing"), kWait);
    QCOMPARE(x.home->workspaceSection(), DezSection::billing);
}

void AccountWorkspaceTest::aWorkspaceWithoutMembershipOpensOnBilling()
{
    Home x;
    QVERIFY(x.started);
    x.door->accounts.active = false;
    QVERIFY(x.open());
    QCOMPARE(x.pathOnShow(), QStringLiteral("/app/billing"));
    // Asked for the fund, it still opens there.
    x.home->openRoute(QStringLiteral("/app/fund"));
    QTRY_COMPARE_WITH_TIMEOUT(x.pathOnShow(), QStringLiteral("/app/fund"), kWait);
}

void AccountWorkspaceTest::aMemberWithoutAnAccountReachesTheSectionsThatNeedNone_data()
{
    QTest::addColumn<DezSection>("section");
    QTest::addColumn<DezSection>("shown");
    QTest::newRow("Plans & Billing") << DezSection::billing << DezSection::billing;
    QTest::newRow("My account") << DezSection::profile << DezSection::profile;
    QTest::newRow("Smart Calendar") << DezSection::smartCalendar << DezSection::smartCalendar;
    QTest::newRow("Notifications") << DezSection::notifications << DezSection::notifications;
    QTest::newRow("Updates") << DezSection::updates << DezSection::updates;
    QTest::newRow("Private fund") << DezSection::fund << DezSection::fund;
    QTest::newRow("Positions need an account") << DezSection::positions << DezSection::accounts;
}

// A member with a membership and no trading account yet: the hosted workspace opens, on the
// trading accounts, and the sections that need no account are handed to it from the navigation.
// (With nothing connected the host leads the member through its set-up path first.)
void AccountWorkspaceTest::aMemberWithoutAnAccountReachesTheSectionsThatNeedNone()
{
    QFETCH(DezSection, section);
    QFETCH(DezSection, shown);
    Home x;
    QVERIFY(x.started);
    x.door->accounts.accounts.clear();
    QVERIFY(x.signIn());
    AccountWorkspaceClients clients;
    clients.accounts = std::make_unique<DezAccountApi>(*x.transport);
    clients.storeOptions.secureStore = std::make_shared<MemorySecureStore>();
    x.home = std::make_unique<AccountWorkspace>(x.auth.get(), std::move(clients), SecureAccountSelectionStore(x.keyring));
    x.home->resize(1280, 800);
    x.home->show();
    QTRY_VERIFY_WITH_TIMEOUT(x.hosted() && !x.home->accounts()->loading(), kWait);
    RaduvideWorkspace *host = x.hosted();
    QVERIFY(!host->inputs().account);
    QCOMPARE(host->inputs().section, DezSection::accounts);
    QTRY_VERIFY_WITH_TIMEOUT(host->findChild<WorkspaceOnboarding *>() || host->shell(), kWait);
    // The way the side rail goes.
    const int request = host->inputs().pathRequest;
    x.home->openSection(section);
    QTRY_VERIFY_WITH_TIMEOUT(x.hosted() && x.hosted()->inputs().pathRequest > request, kWait);
    QCOMPARE(x.hosted(), host);
    QCOMPARE(host->inputs().section, shown);
    QVERIFY(!x.home->showAccounts());
}

// A 401 answer to the workspace's store ends the member's session, not just that store's.
void AccountWorkspaceTest::aRefusedSessionInTheWorkspaceSignsTheMemberOut()
{
    Home x;
    QVERIFY(x.started);
    QVERIFY(x.open());
    const std::shared_ptr<DezStore> store = x.hosted()->store();
    QVERIFY(store);
    x.server.routeOnce(QStringLiteral("GET"), QStringLiteral("/api/billing"),
                       DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Sign in again.")}}, 401));
    DezLoadOptions force;
    force.force = true;
    runTask(store->load(QStringLiteral("billing"), QStringLiteral("/api/billing"), force), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!x.auth->session(), kWait);
    QVERIFY(!x.auth->sessionRecord());
}

// While the sign-in controller checks the session again, the workspace neither sends nor counts
// the member as current; once the check is done it does again.
void AccountWorkspaceTest::nothingIsSentWhileTheSessionIsCheckedAgain()
{
    Home x;
    QVERIFY(x.started);
    QVERIFY(x.open());
    RaduvideWorkspace *host = x.hosted();
    QVERIFY(host->inputs().actionAllowed());
    QVERIFY(host->inputs().memberCurrent());
    RunningTask checking(x.auth->revalidate());
    QVERIFY(x.auth->checking());
    QVERIFY(!host->inputs().actionAllowed());
    QVERIFY(!host->inputs().memberCurrent());
    QVERIFY(!x.home->storeSessionCurrent(std::nullopt, x.home->accounts()->session()));
    QVERIFY(checking.finish(kWait));
    QTRY_VERIFY_WITH_TIMEOUT(x.hosted() && x.hosted()->inputs().actionAllowed(), kWait);
    QVERIFY(x.hosted()->inputs().memberCurrent());
}

void AccountWorkspaceTest::theStoreFactoryRefusesWithItsSentences()
{
    Home x;
    QVERIFY(x.started);
    QVERIFY(x.open());
    const StoreSource storeFor = x.hosted()->inputs().storeFor;
    QVERIFY(runTask(storeFor(), kWait));

    {
        RunningTask checking(x.auth->revalidate());
        QCOMPARE(failureSentence<AuthFailure>([&] { runTask(storeFor(), kWait); }), AccountWorkspace::kReopenReceipt);
        QVERIFY(checking.finish(kWait));
    }
    runTask(x.auth->signOut(), kWait);
    QCOMPARE(failureSentence<AuthFailure>([&] { runTask(storeFor(), kWait); }), AccountWorkspace::kReopenReceipt);
    x.home.reset();
    QCOMPARE(failureSentence<AuthFailure>([&] { runTask(storeFor(), kWait); }), AccountWorkspace::kReopenWorkspace);
}

// The send locks are the home's: a store the lease made again after it let the first one go
// reads the same locks, so an open outcome of an account survives it, and so does the signal test.
void AccountWorkspaceTest::everyStoreOfTheHomeReadsItsSendLocks()
{
    Home x;
    QVERIFY(x.started);
    QVERIFY(x.open());
    SendOutcomeLocks *locks = x.home->clients().storeOptions.outcomeLocks.get();
    QVERIFY(locks);
    const std::shared_ptr<DezStore> first = x.hosted()->store();
    QVERIFY(first);
    QCOMPARE(first->outcomeLocks(), locks);
    // The signal test's real order reads the same locks.
    QCOMPARE(x.home->clients().tressaneControl->outcomeLocks().get(), locks);
    locks->lock(QStringLiteral("5001234"), QStringLiteral("Kelvaro-Live"))->sending(QStringLiteral("r1"), SendOutcomeLock::Send::oneTap);
    x.home->storeLease().dispose();
    const std::shared_ptr<DezStore> again = runTask(x.hosted()->inputs().storeFor(), kWait);
    QVERIFY(again && again != first);
    QCOMPARE(again->outcomeLocks(), locks);
    QVERIFY(again->outcomeLocks()->open(QStringLiteral("5001234"), QStringLiteral("Kelvaro-Live")));
}

namespace {
// The "Connected accounts" button of the Tools page's Trading Accounts inside the hosted workspace.
QPushButton *accountChecks(Home &x)
{
    auto *tools = x.hosted() ? x.hosted()->findChild<NativeTools *>() : nullptr;
    return tools ? tools->findChild<QPushButton *>(QStringLiteral("accounts-home-checks")) : nullptr;
}

// A Bot row of the account page the home shows in its own place.
QPushButton *accountRow(Home &x, const QString &key)
{
    auto *accounts = qobject_cast<AccountPage *>(x.home->current());
    return accounts ? accounts->findChild<QPushButton *>(key) : nullptr;
}
} // namespace

// The checks of "Your accounts" carry their icons, and the Bot suite and the details are lists
// that open and close, open at first.
void AccountWorkspaceTest::theAccountsViewShowsItsIconsAndOpenLists()
{
    Home x;
    AccountPage *page = x.openAccounts();
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(accountRow(x, QStringLiteral("replay")), kWait);
    for (const QString &name : {QStringLiteral("bot-suite-list"), QStringLiteral("account-checks-list")}) {
        auto *list = page->findChild<QWidget *>(name);
        QVERIFY2(list && list->inherits("dez::DezExpansionTile"), qPrintable(name));
    }
    for (const AccountModule &module : accountModules()) {
        QPushButton *row = accountRow(x, QStringLiteral("bot-row-") + module.id);
        QVERIFY(row && row->isVisibleTo(page));
        QVERIFY2(!row->icon().isNull(), qPrintable(module.id));
    }
    QVERIFY(accountRow(x, QStringLiteral("replay"))->isVisibleTo(page));
    QVERIFY(!accountRow(x, QStringLiteral("replay"))->icon().isNull());
    QVERIFY(page->findChild<QWidget *>(QStringLiteral("status-icon")));
    QVERIFY(page->findChild<QWidget *>(QStringLiteral("setup-icon")));
    QCOMPARE(page->findChildren<QWidget *>(QStringLiteral("status-row-icon")).size(), 3);
}

// Trading Accounts inside the shell is the Tools page; its "Connected accounts" leads to the
// home's own account checks, whose "Tressane · historical replay" shows the replay page in the
// home's place. Back returns to the checks, and their Dashboard to the hosted workspace.
void AccountWorkspaceTest::theAccountsReplayActionOpensTheReplayPage()
{
    Home x;
    QVERIFY(x.started);
    QVERIFY(x.open());
    x.home->openRoute(QStringLiteral("/app/accounts"));
    QTRY_VERIFY_WITH_TIMEOUT(accountChecks(x) && accountChecks(x)->isVisible(), kWait);
    QVERIFY(!x.hosted()->findChild<AccountPage *>());
    accountChecks(x)->click();
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AccountPage *>(x.home->current()), kWait);
    QVERIFY(x.home->showAccounts());
    auto replay = [&x]() -> QPushButton * {
        auto *page = qobject_cast<AccountPage *>(x.home->current());
        return page ? page->findChild<QPushButton *>(QStringLiteral("replay")) : nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(replay() && replay()->isEnabled(), kWait);
    replay()->click();
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<TressaneReplayPage *>(x.home->current()), kWait);
    QCOMPARE(x.home->shown(), AccountWorkspace::Shown::replay);
    x.home->current()->findChild<SetupScaffold *>()->backButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AccountPage *>(x.home->current()), kWait);
    auto *page = qobject_cast<AccountPage *>(x.home->current());
    QTRY_VERIFY_WITH_TIMEOUT(railItem(page, QStringLiteral("Dashboard")) || railItem(page, QStringLiteral("Home")), kWait);
    NavigationItem *home = railItem(page, QStringLiteral("Dashboard"));
    (home ? home : railItem(page, QStringLiteral("Home")))->click();
    QTRY_VERIFY_WITH_TIMEOUT(x.hosted(), kWait);
}

// The Tressane row of the account page's bot suite shows the Tressane page in the home's place;
// its back action returns to the hosted workspace.
void AccountWorkspaceTest::theAccountsTressaneRowOpensTheTressanePage()
{
    Home x;
    QVERIFY(x.started);
    QVERIFY(x.open());
    x.home->openRoute(QStringLiteral("/app/accounts"));
    QTRY_VERIFY_WITH_TIMEOUT(accountChecks(x) && accountChecks(x)->isVisible(), kWait);
    accountChecks(x)->click();
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AccountPage *>(x.home->current()), kWait);
    auto row = [&x] { return accountRow(x, QStringLiteral("bot-row-tressane")); };
    QTRY_VERIFY_WITH_TIMEOUT(row(), kWait);
    row()->click();
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<TressanePage *>(x.home->current()), kWait);
    QCOMPARE(x.home->shown(), AccountWorkspace::Shown::tressane);
    auto *page = qobject_cast<TressanePage *>(x.home->current());
    QTRY_VERIFY_WITH_TIMEOUT(!page->busy(), kWait);
    // Its side rail is the workspace's whole navigation.
    for (const char *label : {"Trade Manager", "Journal", "Plans & Billing", "App updates"}) {
        NavigationItem *item = railItem(page, QLatin1String(label));
        QVERIFY2(item && item->isEnabled(), label);
    }
    page->back();
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AccountPage *>(x.home->current()) || x.hosted(), kWait);
}

// A TAVIO row of the account page's bot suite shows "Bot settings & selection" on that Bot.
void AccountWorkspaceTest::theAccountsBotRowOpensTheBotSuitePageOnThatBot()
{
    Home x;
    QVERIFY(x.started);
    QVERIFY(x.open());
    // The workspace header carries the account's compact selected-Bot control over the host's store.
    auto *header = x.hosted()->shell()->findChild<SelectedBotPanel *>();
    QVERIFY(header);
    QTRY_VERIFY_WITH_TIMEOUT(header->store() == x.hosted()->store().get(), kWait);
    x.home->openRoute(QStringLiteral("/app/accounts"));
    QTRY_VERIFY_WITH_TIMEOUT(accountChecks(x) && accountChecks(x)->isVisible(), kWait);
    accountChecks(x)->click();
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AccountPage *>(x.home->current()), kWait);
    auto row = [&x] { return accountRow(x, QStringLiteral("bot-row-tavio-semi-auto")); };
    QTRY_VERIFY_WITH_TIMEOUT(row(), kWait);
    row()->click();
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<BotSuitePage *>(x.home->current()), kWait);
    QCOMPARE(x.home->shown(), AccountWorkspace::Shown::bots);
    auto *page = qobject_cast<BotSuitePage *>(x.home->current());
    QCOMPARE(page->product(), QStringLiteral("tavio-semi-auto"));
    QTRY_VERIFY_WITH_TIMEOUT(!page->busy(), kWait);
    // The selected-Bot card stands at the top, over the lease's store of the account, and stays
    // the same card while the page rebuilds.
    auto *panel = qobject_cast<SelectedBotPanel *>(page->selectedBotControl());
    QVERIFY(panel);
    QTRY_VERIFY_WITH_TIMEOUT(panel->store(), kWait);
    QVERIFY(!panel->ownsStore());
    QVERIFY(!panel->editing());
    startDetached(page->load(true));
    QTRY_VERIFY_WITH_TIMEOUT(!page->busy(), kWait);
    QCOMPARE(page->selectedBotControl(), panel);
    page->scaffold()->backButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AccountPage *>(x.home->current()) || x.hosted(), kWait);
    // The account page's trade item opens the suite again on the bot the member chose.
    x.home->setShowAccounts(true);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AccountPage *>(x.home->current()), kWait);
    NavigationItem *trade = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((trade = railItem(x.home->current(), QStringLiteral("Trade Manager")))
                                 || (trade = railItem(x.home->current(), QStringLiteral("Trade"))),
                             kWait);
    trade->click();
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<BotSuitePage *>(x.home->current()), kWait);
    QCOMPARE(x.home->botId(), QStringLiteral("tavio-semi-auto"));
    QCOMPARE(qobject_cast<BotSuitePage *>(x.home->current())->product(), QStringLiteral("tavio-semi-auto"));
}

void AccountWorkspaceTest::theVerifyCardReadsItsSentenceOut()
{
    Home x;
    QVERIFY(x.started);
    QVERIFY(x.open());
    x.server.route(QStringLiteral("GET"), kSummary,
                   DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Accounts are resting.")}}, 503));
    x.home->setShowAccounts(true);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AccountPage *>(x.home->current()), kWait);
    Announcements heard;
    x.home->startRefresh();
    const auto line = [&x]() -> DezText * {
        return x.home->current() ? x.home->current()->findChild<DezText *>(QStringLiteral("verify-line")) : nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(line() && line()->isVisible(), kWait);
    // The sentence is read out as a live region's, once for the card that shows it.
    QTRY_COMPARE_WITH_TIMEOUT(heard.said(), QStringList{line()->text()}, kWait);
}

void AccountWorkspaceTest::aReadHeldAtSignOutEndsWithoutItsClients_data()
{
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("path");
    using S = AccountWorkspace::Shown;
    QTest::newRow("the Tressane status") << int(S::tressane) << QStringLiteral("/api/tressane");
    QTest::newRow("the bot suite's book") << int(S::bots) << QStringLiteral("/api/trading");
    QTest::newRow("the MT5 set-up status") << int(S::setup) << QStringLiteral("/api/accounts/native-setup");
}

// The member signs out while a page's read is held: the home goes, with the clients it owns, as
// the enrollment gate drops it; the late answer then ends the read without reaching them (the
// address sanitizer of the test build stops the run on any read of a freed client).
void AccountWorkspaceTest::aReadHeldAtSignOutEndsWithoutItsClients()
{
    QFETCH(int, shown);
    QFETCH(QString, path);
    Home x;
    QVERIFY(x.started);
    QVERIFY(x.open());
    const DezAccountRef account = x.home->accounts()->selectedAccount();
    QVERIFY(account);
    x.server.route(QStringLiteral("GET"), path, DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}}).held());
    switch (AccountWorkspace::Shown(shown)) {
    case AccountWorkspace::Shown::tressane:
        x.home->openTressane(account);
        break;
    case AccountWorkspace::Shown::bots:
        x.home->openBotSuite(account, QStringLiteral("tavio-quick-scalp"));
        break;
    default:
        x.home->openSetup(account, false);
        break;
    }
    QTRY_COMPARE_WITH_TIMEOUT(int(x.home->shown()), shown, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(x.server.heldCount() > 0, kWait);

    runTask(x.auth->signOut(), kWait);
    x.home.release()->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    x.server.releaseAll();
    QTRY_VERIFY_WITH_TIMEOUT(x.net->findChildren<QNetworkReply *>().isEmpty(), kWait);
    QVERIFY(!x.auth->session());
}

// The home goes (sign-out, quitting) while it shows the compact terminal: the page closes its
// streams through the terminal client, which the home owns, before that client goes.
void AccountWorkspaceTest::aShownTerminalClosesBeforeItsClientGoes()
{
    Home x;
    QVERIFY(x.started);
    QVERIFY(x.open());
    const DezAccountRef account = x.home->accounts()->selectedAccount();
    QVERIFY(account);
    x.home->openTerminal(account);
    QCOMPARE(x.home->shown(), AccountWorkspace::Shown::terminal);
    QVERIFY(qobject_cast<terminal::TerminalPage *>(x.home->current()));
    // The sanitizers of the test build stop the run on a call into the freed client.
    x.home.reset();
}

namespace {
// The two ways to the set-up page: the sidebar's route and the account's own set-up.
void setUpWays()
{
    QTest::addColumn<bool>("byRoute");
    QTest::newRow("the sidebar's route") << true;
    QTest::newRow("the account's set-up") << false;
}
} // namespace

void AccountWorkspaceTest::theSetUpPageIsMadeInItsPlace_data()
{
    setUpWays();
}

// Made apart and moved in, the whole set-up page would be styled again under the window's sheet.
void AccountWorkspaceTest::theSetUpPageIsMadeInItsPlace()
{
    QFETCH(bool, byRoute);
    Home x;
    QVERIFY(x.started);
    QVERIFY(x.open());
    const DezAccountRef account = x.home->accounts()->selectedAccount();
    QVERIFY(account);
    WidgetMoves<NativeSetupPage> pages;
    if (byRoute)
        x.home->openRoute(QStringLiteral("/app/setup"));
    else
        x.home->openSetup(account, false);
    QTRY_COMPARE_WITH_TIMEOUT(x.home->shown(), AccountWorkspace::Shown::setup, kWait);
    pages.stop();
    QVERIFY(qobject_cast<NativeSetupPage *>(x.home->current()));
    QCOMPARE(pages.moves, 0);
}

void AccountWorkspaceTest::theWorkspaceLeftForTheSetUpPageComesBack_data()
{
    setUpWays();
}

// The set-up page stands over the hosted workspace: its Back shows that workspace again, on the
// page it showed, instead of building the whole workspace anew.
void AccountWorkspaceTest::theWorkspaceLeftForTheSetUpPageComesBack()
{
    QFETCH(bool, byRoute);
    Home x;
    QVERIFY(x.started);
    QVERIFY(x.open());
    const DezAccountRef account = x.home->accounts()->selectedAccount();
    QVERIFY(account);
    QPointer<RaduvideWorkspace> host = x.hosted();
    const QString shownPath = x.pathOnShow();
    if (byRoute)
        x.home->openRoute(QStringLiteral("/app/setup"));
    else
        x.home->openSetup(account, false);
    QTRY_COMPARE_WITH_TIMEOUT(x.home->shown(), AccountWorkspace::Shown::setup, kWait);
    QVERIFY(host && !host->isVisible());
    x.home->current()->findChild<SetupScaffold *>()->backButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(x.hosted(), kWait);
    QCOMPARE(x.home->shown(), AccountWorkspace::Shown::accountPage);
    QCOMPARE(x.hosted(), host.data());
    QVERIFY(host->isVisible());
    QCOMPARE(x.pathOnShow(), shownPath);
    // The set-up page goes once the workspace is back.
    QTRY_VERIFY_WITH_TIMEOUT(!x.home->findChild<NativeSetupPage *>(), kWait);
}

template<typename W>
W *findVisible(const QString &name)
{
    for (QWidget *widget : QApplication::allWidgets()) {
        auto *found = qobject_cast<W *>(widget);
        if (found && found->objectName() == name && found->isVisible())
            return found;
    }
    return nullptr;
}

// The hosted workspace's Tressane review reads the account's control state once and builds its
// panel over the settings of that read; a read that fails is said in the host's snack bar for
// four seconds, with no dialog.
void AccountWorkspaceTest::theHostedTressaneReviewShowsTheStateItRead_data()
{
    QTest::addColumn<bool>("readFails");
    QTest::newRow("read") << false;
    QTest::newRow("refused") << true;
}

void AccountWorkspaceTest::theHostedTressaneReviewShowsTheStateItRead()
{
    QFETCH(bool, readFails);
    bool reviewing = false;
    int reads = 0;
    Home x;
    QVERIFY(x.started);
    // The desk behind the selected account: its saved settings, a flat book and its engine.
    DocumentRoutes documents(x.server);
    documents.set(QStringLiteral("preferences"), 1, TressaneRoutes::savedStrategy());
    TressaneRoutes tressane(x.server, x.door->accounts, documents);
    addTressaneDemoAccounts(tressane, x.door->accounts);
    BotRoutes bots(x.server, x.door->accounts);
    QVERIFY(x.open());
    RaduvideWorkspace *host = x.hosted();
    // From the review on, its first read of the settings is answered (or refused); any later one
    // is held, so a panel that needed a second read would never show.
    x.server.route(QStringLiteral("GET"), QStringLiteral("/api/tressane"), [&](const LoggedRequest &) {
        if (!reviewing)
            return DoubleReply::passedOn();
        if (++reads > 1)
            return DoubleReply::passedOn().held();
        return readFails ? DoubleReply::json(QJsonObject{{"error", "Unavailable"}}, 503) : DoubleReply::passedOn();
    });
    reviewing = true;
    RunningTask review(host->flowActions().reviewTressane());
    if (readFails) {
        QVERIFY(review.finish(kWait));
        QCOMPARE(host->snack(), RaduvideWorkspace::kTressaneFailed);
        QVERIFY(!findVisible<QPushButton>(QStringLiteral("host-review-close")));
        QVERIFY(!host->reviewRunning());
        auto *bar = host->findChild<QLabel *>(QStringLiteral("host-snack"));
        QVERIFY(bar && bar->isVisible());
        QCOMPARE(bar->text(), RaduvideWorkspace::kTressaneFailed);
        auto *timer = bar->findChild<QTimer *>();
        QVERIFY(timer && timer->isActive() && timer->isSingleShot());
        QCOMPARE(timer->interval(), 4000);
        timer->start(0); // its time is up
        QTRY_COMPARE_WITH_TIMEOUT(host->snack(), QString(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!host->findChild<QLabel *>(QStringLiteral("host-snack")), kWait);
        return;
    }
    QPushButton *close = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((close = findVisible<QPushButton>(QStringLiteral("host-review-close"))), kWait);
    TressaneControlPanel *panel = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((panel = close->window()->findChild<TressaneControlPanel *>()), kWait);
    QCOMPARE(panel->settings().account()->id, x.home->accounts()->selectedAccount()->id);
    x.server.releaseAll();
    close->click();
    QVERIFY(review.finish(kWait));
    QVERIFY(!review.failure());
    QCOMPARE(host->snack(), QString());
}

// A pending Start is the device's only guard against sending it twice: it stays while its
// account leaves the member's list and comes back, and the account's next Start is refused.
void AccountWorkspaceTest::aPendingStartOutlivesItsAccountLeavingTheList()
{
    Home x;
    QVERIFY(x.started);
    DocumentRoutes documents(x.server);
    documents.set(QStringLiteral("preferences"), 1, TressaneRoutes::savedStrategy());
    TressaneRoutes tressane(x.server, x.door->accounts, documents);
    addTressaneDemoAccounts(tressane, x.door->accounts);
    QVERIFY(x.open());
    const QString member = x.home->accounts()->catalog()->ownerId;
    const QString gone = QStringLiteral("acc-lirunex");
    const qint64 revision = x.door->accounts.tressane.value(gone).value(u"revision").toInteger();
    runTask(x.activation.record(member, gone, revision, QStringLiteral("g")));
    const auto listed = [&x, gone] {
        const auto &catalog = x.home->accounts()->catalog();
        return x.home->accounts()->listCurrent() && catalog->account(gone) != nullptr;
    };
    // A refresh asked while one is still reading the account is not started, and the one reading
    // took its list before the change: each change waits for the home to be done.
    const auto settled = [&x] { return !x.home->accounts()->loading(); };
    // The home may still be reading the list again after it opened.
    QTRY_VERIFY_WITH_TIMEOUT(listed() && settled(), kWait);

    QList<QJsonObject> &accounts = x.door->accounts.accounts;
    const qsizetype at = std::find_if(accounts.cbegin(), accounts.cend(),
                                      [gone](const QJsonObject &a) { return a.value(u"id").toString() == gone; })
        - accounts.cbegin();
    const QJsonObject away = accounts.takeAt(at);
    x.home->startRefresh();
    QTRY_VERIFY_WITH_TIMEOUT(x.home->accounts()->listCurrent() && !listed() && settled(), kWait);
    accounts.insert(at, away);
    x.home->startRefresh();
    QTRY_VERIFY_WITH_TIMEOUT(listed() && settled(), kWait);

    // Asked after every step the home started on the journal, so it sees what they left.
    QVERIFY(runTask(x.activation.pending(member, gone)));
    const AccountCatalog catalog = *x.home->accounts()->catalog();
    const TressaneControlState state = runTask(
        x.home->clients().tressaneControl->controls(x.home->accounts()->session(), catalog, catalog.account(gone)), kWait);
    QVERIFY(state.pendingStart());
    QVERIFY(state.startBlocker().has_value());
}

// While the accounts are read again, the home's side rail still offers its sections.
void AccountWorkspaceTest::theAccountsRailStaysLiveWhileTheAccountsAreReadAgain()
{
    bool holdNext = false;
    Home x;
    QVERIFY(x.started);
    QVERIFY(x.open());
    x.home->setShowAccounts(true);
    QTRY_VERIFY_WITH_TIMEOUT(railItem(x.home->current(), QStringLiteral("Journal")), kWait);
    // The next read of the list is held; the ones after it are answered.
    x.server.route(QStringLiteral("GET"), kSummary, [&holdNext](const LoggedRequest &) {
        const bool hold = std::exchange(holdNext, false);
        return hold ? DoubleReply::passedOn().held() : DoubleReply::passedOn();
    });
    holdNext = true;
    x.home->startRefresh();
    QTRY_VERIFY_WITH_TIMEOUT(x.server.heldCount() == 1 && x.home->accounts()->loading(), kWait);
    QVERIFY(qobject_cast<AccountPage *>(x.home->current()));
    for (const char *label : {"Journal", "History", "My account"}) {
        NavigationItem *item = railItem(x.home->current(), QLatin1String(label));
        QVERIFY2(item && item->isEnabled(), label);
    }
    x.server.releaseAll();
    QTRY_VERIFY_WITH_TIMEOUT(!x.home->accounts()->loading(), kWait);
}

// "Bot settings & selection" in the review asked for before an account is replaced leaves the
// review for the Bot settings page.
void AccountWorkspaceTest::theReplacementReviewLeadsToTheBotSettings()
{
    Home x;
    QVERIFY(x.started);
    QVERIFY(x.open());
    RaduvideWorkspace *host = x.hosted();
    RunningTask review(host->flowActions().reviewReplacementBot(QStringLiteral("acc-lirunex")));
    const auto settings = [&x]() -> QPushButton * {
        auto *dialog = x.home->window()->findChild<QWidget *>(QStringLiteral("host-review-dialog"));
        return dialog ? dialog->findChild<QPushButton *>(QStringLiteral("selected-bot-settings")) : nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(settings() && settings()->isVisible(), kWait);
    settings()->click();
    QVERIFY(review.finish(kWait));
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<BotSuitePage *>(x.home->current()), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!x.home->window()->findChild<QWidget *>(QStringLiteral("host-review-dialog")), kWait);
}

void AccountWorkspaceTest::theHeadersBotSwitchIsDrawnSlim_data()
{
    QTest::addColumn<QString>("product");
    QTest::newRow("Tressane's switch") << QStringLiteral("tressane");
    QTest::newRow("another Bot's power pill") << QStringLiteral("tavio-quick-scalp");
}

namespace {
// The selected account's suite runs the product, which the header shows with its switch.
struct HeaderSuite {
    HeaderSuite(Home &x, const QString &product)
        : documents(x.server)
        , tressane(x.server, x.door->accounts, documents)
        , bots(x.server, x.door->accounts)
    {
        documents.set(QStringLiteral("preferences"), 1, TressaneRoutes::savedStrategy());
        addTressaneDemoAccounts(tressane, x.door->accounts);
        const QString licence = QStringLiteral("6f1d2c3b-4a59-4e8f-9b7a-1c2d3e4f5a01");
        if (product != u"tressane") {
            bots.addLicense(QStringLiteral("acc-ready"), product, licence, 2, BotRoutes::quickScalpSettings());
            bots.pair(licence);
        }
        bots.addSuite(QJsonObject{{QStringLiteral("accountId"), QStringLiteral("acc-ready")},
                                  {QStringLiteral("engineId"), QStringLiteral("engine-acc-ready")},
                                  {QStringLiteral("installed"), true},
                                  {QStringLiteral("generation"), 1},
                                  {QStringLiteral("command"), QJsonObject{{QStringLiteral("status"), QStringLiteral("applied")},
                                                                          {QStringLiteral("sequence"), 1},
                                                                          {QStringLiteral("product"), product},
                                                                          {QStringLiteral("profileId"), licence},
                                                                          {QStringLiteral("revision"), 2}}},
                                  {QStringLiteral("selected"), product},
                                  {QStringLiteral("mode"), QStringLiteral("active")},
                                  {QStringLiteral("pending"), false},
                                  {QStringLiteral("ready"), true}});
    }
    // The header's switch, once it is shown; the header lies in the shell, or in `pinned` when it
    // was laid over the window's caption.
    static BotPowerSwitch *control(Home &x, QWidget *pinned = nullptr)
    {
        QWidget *root = pinned ? pinned : x.hosted()->shell();
        auto *holder = root->findChild<QWidget *>(QStringLiteral("desktop-bot-power"));
        auto *found = holder ? holder->findChild<BotPowerSwitch *>() : nullptr;
        return found && found->isVisible() ? found : nullptr;
    }

    DocumentRoutes documents;
    TressaneRoutes tressane;
    BotRoutes bots;
};
} // namespace

// The header's Bot control is drawn slim, to fit the header row.
void AccountWorkspaceTest::theHeadersBotSwitchIsDrawnSlim()
{
    QFETCH(QString, product);
    Home x;
    QVERIFY(x.started);
    HeaderSuite suite(x, product);
    QVERIFY(x.open());
    auto *holder = x.hosted()->shell()->findChild<QWidget *>(QStringLiteral("desktop-bot-power"));
    QVERIFY(holder);
    const auto control = [&x] { return HeaderSuite::control(x); };
    QTRY_VERIFY_WITH_TIMEOUT(control(), kWait);
    QCOMPARE(control()->size(), QSize(128, 30));
    QCOMPARE(control()->knobDiameter(), 22.0);
    QWidget *header = holder->parentWidget();
    QVERIFY(control()->mapTo(header, QPoint(0, 0)).y() >= 0);
    QVERIFY(control()->mapTo(header, QPoint(0, 30)).y() <= header->height());
}

// A suite pauses and stops its Bot through the reviews of its card on the Bot's screen: the
// header's "Pause" leads there, and sends nothing itself.
void AccountWorkspaceTest::theHeadersPauseOpensTheBotsScreen()
{
    // As in the program, whose window draws its own caption: the header lies over it, outside the
    // shell.
    QWidget caption;
    DesktopWindowChrome chrome;
    chrome.custom = [] { return true; };
    chrome.pinOverCaption = [&caption](QWidget *, QWidget *bar) {
        bar->setParent(&caption);
        return true;
    };
    setDesktopWindowChrome(chrome);
    const auto restore = qScopeGuard([] { setDesktopWindowChrome({}); });
    caption.show();
    Home x;
    QVERIFY(x.started);
    HeaderSuite suite(x, QStringLiteral("tavio-quick-scalp"));
    QVERIFY(x.open());
    QTRY_VERIFY_WITH_TIMEOUT(HeaderSuite::control(x, &caption), kWait);
    BotPowerSwitch *control = HeaderSuite::control(x, &caption);
    QTRY_COMPARE_WITH_TIMEOUT(control->label(), QStringLiteral("Pause"), kWait);
    QVERIFY(control->isEnabled());
    QTest::mouseClick(control, Qt::LeftButton);
    OriginalDezShell *shell = x.hosted()->shell();
    QTRY_COMPARE_WITH_TIMEOUT(shell->tab(), 4, kWait);
    QCOMPARE(x.hosted()->store()->shownBot(), QStringLiteral("tavio-quick-scalp"));
    const auto card = [shell] {
        auto *found = shell->findChild<BotSuiteCard *>();
        return found && found->isVisible() ? found : nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(card(), kWait);
    QVERIFY(suite.bots.commands.isEmpty());
}

namespace {
template<typename Widget>
Widget *startingWith(QWidget *root, const QString &prefix)
{
    for (Widget *widget : root->findChildren<Widget *>()) {
        if (widget->objectName().startsWith(prefix) && !widget->isHidden())
            return widget;
    }
    return nullptr;
}
} // namespace

void AccountWorkspaceTest::everyScreenOfTheHomeKeepsWhatTheMemberHeld_data()
{
    QTest::addColumn<int>("shown");
    QTest::newRow("bot settings & selection") << int(AccountWorkspace::Shown::bots);
    QTest::newRow("your accounts") << int(AccountWorkspace::Shown::accountPage);
    QTest::newRow("tressane for life") << int(AccountWorkspace::Shown::tressane);
    QTest::newRow("set up all bots") << int(AccountWorkspace::Shown::setup);
}

// Each screen the home opens, opened as the home opens it, keeps through each of its rebuilds the
// sections the member opened, the field they type in and where they scrolled.
void AccountWorkspaceTest::everyScreenOfTheHomeKeepsWhatTheMemberHeld()
{
    QFETCH(int, shown);
    Home x;
    QVERIFY(x.started);
    // The desk behind the selected account: its saved settings, a flat book, its engine and a Bot.
    DocumentRoutes documents(x.server);
    documents.set(QStringLiteral("preferences"), 1, TressaneRoutes::savedStrategy());
    TressaneRoutes tressane(x.server, x.door->accounts, documents);
    addTressaneDemoAccounts(tressane, x.door->accounts);
    // The connector's chart is quoted on the symbol the bot suite reads.
    tressane.addBook(QStringLiteral("acc-ready"), false, QStringLiteral("XAUUSD"));
    BotRoutes bots(x.server, x.door->accounts);
    bots.addLicense(QStringLiteral("acc-ready"), QStringLiteral("tavio-quick-scalp"),
                    QStringLiteral("6f1d2c3b-4a59-4e8f-9b7a-1c2d3e4f5a01"), 2, BotRoutes::quickScalpSettings());
    QVERIFY(x.open());
    const DezAccountRef account = x.home->accounts()->selectedAccount();
    QVERIFY(account);
    // A set-up that needs the member's review, with its id.
    SetupRoutes setup(x.server, x.door->accounts);
    setup.states[account->id].phase = QStringLiteral("attention");
    setup.states[account->id].operationId = SetupRoutes::uuid(5);
    setup.states[account->id].code = QStringLiteral("MULTIPLE_INSTALLATIONS_REVIEW");
    RebuildKeeps keeps;
    switch (AccountWorkspace::Shown(shown)) {
    case AccountWorkspace::Shown::bots: {
        x.home->openBotSuite(account, QStringLiteral("tavio-quick-scalp"));
        BotSuitePage *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = qobject_cast<BotSuitePage *>(x.home->current())) && page->state() && !page->busy(),
                                 kWait);
        const QString product = page->product();
        auto *field = startingWith<QLineEdit>(page->content(), product + QStringLiteral(":TP_Value:"));
        QVERIFY(field);
        keeps.screen = page;
        keeps.field = field->objectName();
        keeps.rebuilds = {
            {QStringLiteral("a switch"),
             [page, product] { startingWith<QCheckBox>(page->content(), product + QStringLiteral(":EnableBasketSL:"))->click(); }},
            {QStringLiteral("a read's answer"),
             [page] {
                 startDetached(page->load(true));
                 QTRY_VERIFY_WITH_TIMEOUT(!page->busy(), kWait);
             }},
        };
        break;
    }
    case AccountWorkspace::Shown::accountPage: {
        // Short enough that the cards scroll.
        x.home->resize(1100, 520);
        x.home->setShowAccounts(true);
        AccountPage *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = qobject_cast<AccountPage *>(x.home->current()))
                                     && page->findChild<QWidget *>(QStringLiteral("account-details")),
                                 kWait);
        keeps.screen = page;
        keeps.closes = {QStringLiteral("account-checks-list")};
        AccountController *accounts = x.home->accounts();
        keeps.rebuilds = {
            {QStringLiteral("the accounts' notice"), [accounts] { Q_EMIT accounts->changed(); }},
            {QStringLiteral("a read's answer"),
             [&x, accounts] {
                 x.home->startRefresh();
                 QTRY_VERIFY_WITH_TIMEOUT(!accounts->loading(), kWait);
             }},
        };
        break;
    }
    case AccountWorkspace::Shown::tressane: {
        x.home->resize(1100, 560);
        x.home->openTressane(account);
        TressanePage *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = qobject_cast<TressanePage *>(x.home->current())) && page->settings() && !page->busy(),
                                 kWait);
        auto *edit = page->content()->findChild<QPushButton *>(QStringLiteral("tressane-edit"));
        QVERIFY(edit);
        edit->click();
        QTRY_VERIFY_WITH_TIMEOUT(page->editing() && !page->busy(), kWait);
        keeps.screen = page;
        keeps.field = QStringLiteral("tressane.risk");
        keeps.sections = false;
        keeps.rebuilds = {
            {QStringLiteral("the risk unit"),
             [page] {
                 auto *choice = page->findChild<QComboBox *>(QStringLiteral("tressane-risk-mode"));
                 const int other = 1 - choice->currentIndex();
                 choice->setCurrentIndex(other);
                 Q_EMIT choice->activated(other);
             }},
        };
        break;
    }
    case AccountWorkspace::Shown::setup: {
        x.home->resize(1100, 520);
        x.home->openSetup(account, false);
        NativeSetupPage *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = qobject_cast<NativeSetupPage *>(x.home->current())) && page->progress()
                                     && !page->loading(),
                                 kWait);
        keeps.screen = page;
        keeps.field = QStringLiteral("setup-password");
        keeps.rebuilds = {
            {QStringLiteral("a read's answer"),
             [&x, page] {
                 const int before = x.server.count(QStringLiteral("GET"), QStringLiteral("/api/accounts/native-setup"));
                 page->refreshButton()->click();
                 QTRY_VERIFY_WITH_TIMEOUT(
                     x.server.count(QStringLiteral("GET"), QStringLiteral("/api/accounts/native-setup")) > before && !page->loading(),
                     kWait);
             }},
        };
        break;
    }
    default:
        QFAIL("no such screen");
    }
    checkRebuildKeeps(keeps);
}

DEZ_TEST_MAIN(AccountWorkspaceTest)
#include "account_workspace_test.moc"
