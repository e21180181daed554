#include "app/app_engine.h"

#include "kelvaro_dez_next/accounts/account_controller.h"
#include "kelvaro_dez_next/bots/bot_suite_page.h"
#include "kelvaro_dez_next/bots/dez_bot_suite_api.h"
#include "kelvaro_dez_next/home/account_page.h"
#include "kelvaro_dez_next/home/account_workspace.h"
#include "kelvaro_dez_next/home/member_enrollment_gate.h"
#include "kelvaro_dez_next/home/registration_onboarding.h"
#include "kelvaro_dez_next/setup/native_setup_page.h"
#include "kelvaro_dez_next/tressane/control_panel.h"
#include "kelvaro_dez_next/tressane/dez_tressane_control_api.h"
#include "kelvaro_dez_next/tressane/tressane_page.h"
#include "kelvaro_dez_next/setup/setup_scaffold.h"
#include "kelvaro_workspace/ui/kit/dez_startup_splash.h"
#include "kelvaro_dez_next/signin/session_gate.h"
#include "kelvaro_dez_next/window/window_frame.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/chat/chat_media_files.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/store/saved_read_views.h"
#include "kelvaro_workspace/core/updates/app_updater.h"
#include "kelvaro_workspace/ui/chat/chat_header_button.h"
#include "kelvaro_workspace/ui/chat/chat_desktop_layer.h"
#include "kelvaro_workspace/ui/chat/chat_list_view.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/shell/desktop_frame.h"
#include "kelvaro_workspace/ui/shell/desktop_sidebar.h"
#include "kelvaro_workspace/ui/shell/onboarding_journey.h"
#include "kelvaro_workspace/ui/shell/dez_shell.h"
#include "kelvaro_workspace/ui/shell/workspace_host.h"
#include "kelvaro_workspace/ui/terminal/chart_position_confirm.h"
#include "kelvaro_workspace/ui/terminal/desktop_terminal.h"
#include "kelvaro_workspace/ui/terminal/workspace_terminal_page.h"
#include "platform/dez_origin.h"
#include "platform/secure_store.h"
#include "testing/routes/demo_routes.h"
#include "testing/routes/front_door_routes.h"
#include "testing/routes/setup_routes.h"
#include "testing/routes/workspace_chart_routes.h"
#include "testing/routes/workspace_host_routes.h"
#include "testing/run_task.h"
#include "testing/server_double.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QApplication>
#include <QPushButton>
#include <QToolButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// Only ends a wait that will never succeed: the whole program under the sanitizers on a loaded
// machine can take far longer than a member would for a step.
constexpr int kWait = 120000;

struct FrontDoor {
    FrontDoor()
    {
        DezClock::reset();
        started = server.start();
        DezOrigin::set(server.origin());
    }
    std::unique_ptr<AppEngine> start()
    {
        DezRunOptions options;
        options.secureStore = store;
        auto engine = std::make_unique<AppEngine>(EngineProject{QString(), {}}, 0, std::move(options));
        engine->view()->resize(1280, 800);
        engine->view()->show();
        return engine;
    }
    TempFolders folders;
    ServerDouble server;
    bool started = false;
    FrontDoorRoutes routes{server};
    SetupRoutes setup{server, routes.accounts};
    WorkspaceHostRoutes views{server, routes.accounts};
    std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
};

// The run's own reads (the update check, the sign-in settings) end before the engine does, so
// that no request is cut off in flight when a test ends.
void settle(AppEngine &engine)
{
    auto *services = engine.root() ? qobject_cast<NativeDistributionServices *>(engine.root()) : nullptr;
    QVERIFY(services);
    QTRY_VERIFY_WITH_TIMEOUT(services->updater()->status() != UpdateStatus::checking
                                 && services->updater()->status() != UpdateStatus::idle,
                             kWait);
    QTRY_VERIFY_WITH_TIMEOUT(engine.run()->controller().settings(), kWait);
    for (AccountWorkspace *home : engine.root()->findChildren<AccountWorkspace *>())
        QTRY_VERIFY_WITH_TIMEOUT(!home->accounts()->loading(), kWait);
    QCoreApplication::sendPostedEvents(); // the answers' queued follow-ups run before the engine ends
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The shown widget of that name, wherever the run placed it (a dialog is a window of its own).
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

SessionGate *sessionGate(AppEngine &engine)
{
    return engine.root() ? engine.root()->findChild<SessionGate *>() : nullptr;
}

void signIn(AppEngine &engine, const char *email, const char *password)
{
    // The page is up before the sign-in settings have arrived; a member types more slowly.
    QTRY_VERIFY_WITH_TIMEOUT(engine.run()->controller().settings(), kWait);
    auto task = engine.run()->controller().submit(QString(), QLatin1String(email), std::nullopt, QLatin1String(password));
    runTask(std::move(task), kWait);
    const auto &error = engine.run()->controller().error();
    if (error)
        qWarning() << "sign-in:" << *error;
}
// The run is up and shows the sign-in page.
void reachSignIn(AppEngine &engine)
{
    QTRY_VERIFY_WITH_TIMEOUT(engine.built(), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(sessionGate(engine)->shown(), SessionGate::Shown::page, kWait);
}

// Signs the demo member in from a fresh run; the home, once its account list has loaded.
void openHome(AppEngine &engine, AccountWorkspace *&home)
{
    reachSignIn(engine);
    signIn(engine, FrontDoorRoutes::kMemberEmail, FrontDoorRoutes::kMemberPassword);
    QTRY_VERIFY_WITH_TIMEOUT((home = sessionGate(engine)->findChild<AccountWorkspace *>()), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(home->accounts()->catalog() && !home->accounts()->loading(), kWait);
}
} // namespace

class FrontDoorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void signInReachesTheAccountHomeAndSignOutReturns();
    void aSavedSessionGoesStraightToTheHome();
    void aMemberAwaitingApprovalSeesTheJourney();
    void aClientRefusesWorkAfterARevalidation();
    void signInOpensWithTheFocusInTheEmailField();
    void theSetUpPageOpensForAnAccountAndGoesBack();
    void theSetUpPageTakesTheHomesNewArguments();
    void theLirunexCheckGoesToTheLirunexAccount();
    void anAnswerForAnotherMemberOpensNothing();
    void theDemoMemberReachesTheHostedWorkspace();
};

void FrontDoorTest::signInReachesTheAccountHomeAndSignOutReturns()
{
    FrontDoor door;
    QVERIFY(door.started);
    auto engine = door.start();
    QTRY_VERIFY_WITH_TIMEOUT(engine->built(), kWait);
    SessionGate *gate = sessionGate(*engine);
    QVERIFY(gate);
    QTRY_COMPARE_WITH_TIMEOUT(gate->shown(), SessionGate::Shown::page, kWait);

    signIn(*engine, FrontDoorRoutes::kMemberEmail, FrontDoorRoutes::kMemberPassword);
    QTRY_COMPARE_WITH_TIMEOUT(gate->shown(), SessionGate::Shown::home, kWait);
    MemberEnrollmentGate *enrolment = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((enrolment = gate->findChild<MemberEnrollmentGate *>()), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(enrolment->shown(), MemberEnrollmentGate::Shown::home, kWait);
    AccountWorkspace *home = enrolment->findChild<AccountWorkspace *>();
    QVERIFY(home);
    QTRY_VERIFY_WITH_TIMEOUT(home->accounts()->catalog() && !home->accounts()->loading(), kWait);
    QCOMPARE(home->accounts()->catalog()->accounts.size(), 3);
    QCOMPARE(home->shown(), AccountWorkspace::Shown::accountPage);
    // The selected account's hosted workspace opens with a store of the run.
    RaduvideWorkspace *hosted = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((hosted = home->findChild<RaduvideWorkspace *>()), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(hosted->shown(), RaduvideWorkspace::Shown::shell, kWait);
    QVERIFY(hosted->store());
    QVERIFY(home->accounts()->readiness());

    // Signing out: back to the sign-in page, nothing of the session kept: no saved read view,
    // and no answer read ahead for it is ever served.
    QDir support(door.folders.support());
    QVERIFY(support.mkpath(SavedReadViews::kFolder));
    QFile view(support.filePath(SavedReadViews::kFolder + QStringLiteral("/kept.gz")));
    QVERIFY(view.open(QIODevice::WriteOnly) && view.write("x") == 1);
    view.close();
    // A voice note downloaded for the member.
    const QString media = TemporaryChatMediaFiles::folderOf(QStringLiteral("kept-member"));
    QVERIFY(QDir().mkpath(media));
    QFile note(QDir(media).filePath(QStringLiteral("n1.m4a")));
    QVERIFY(note.open(QIODevice::WriteOnly) && note.write("v") == 1);
    note.close();
    const SessionCredential credential = engine->run()->controller().sessionRecord()->credential;
    door.server.clearLog();
    engine->run()->earlyReads().ask(credential, {QStringLiteral("/api/billing")});
    QTRY_VERIFY_WITH_TIMEOUT(door.server.count(QStringLiteral("GET"), QStringLiteral("/api/billing")) == 1, kWait);
    engine->run()->controller().signOut();
    QTRY_COMPARE_WITH_TIMEOUT(gate->shown(), SessionGate::Shown::page, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(door.store->entries().isEmpty()
                                 || !door.store->entries().keys().join(u',').contains(QStringLiteral("session")),
                             kWait);
    QVERIFY(!engine->run()->controller().sessionRecord());
    QTRY_VERIFY_WITH_TIMEOUT(!support.exists(SavedReadViews::kFolder), kWait);
    QVERIFY(!QFileInfo::exists(TemporaryChatMediaFiles::root()));
    HttpRequest billing;
    billing.url = QUrl(DezOrigin::current() + QStringLiteral("/api/billing"));
    billing.headers = {{QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")},
                       {QByteArrayLiteral("Origin"), DezOrigin::current().toUtf8()},
                       {QByteArrayLiteral("Cookie"), credential.header().toUtf8()}};
    QVERIFY(!runTask(engine->run()->earlyReads().take(billing), kWait));
    settle(*engine);
}

// The home opens an account's MT5 set-up page on the member's press and returns from it.
void FrontDoorTest::theSetUpPageOpensForAnAccountAndGoesBack()
{
    FrontDoor door;
    auto engine = door.start();
    AccountWorkspace *home = nullptr;
    openHome(*engine, home);
    QVERIFY(home);
    const DezAccountRef account = home->accounts()->catalog()->accounts.first();
    home->openSetup(account, false);
    QCOMPARE(home->shown(), AccountWorkspace::Shown::setup);
    auto *page = qobject_cast<NativeSetupPage *>(home->current());
    QVERIFY(page);
    // The page reads the account's saved set-up through the run's gate, as the current session.
    QTRY_VERIFY_WITH_TIMEOUT(!page->loading(), kWait);
    QVERIFY2(!page->error(), qPrintable(page->error().value_or(QString())));
    QVERIFY(page->progress());
    QVERIFY(door.server.count(QStringLiteral("GET"), QStringLiteral("/api/accounts/native-setup")) >= 1);

    page->scaffold()->backButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(home->shown(), AccountWorkspace::Shown::accountPage, kWait);
    // Back refreshes the list; the run ends only once that read is answered.
    QTRY_VERIFY_WITH_TIMEOUT(!home->accounts()->loading(), kWait);
    settle(*engine);
}

// Opened again, for another account or after the list was read again, the shown set-up page
// takes the home's new arguments instead of going on with the old ones.
void FrontDoorTest::theSetUpPageTakesTheHomesNewArguments()
{
    FrontDoor door;
    auto engine = door.start();
    AccountWorkspace *home = nullptr;
    openHome(*engine, home);
    QVERIFY(home);
    const auto &catalog = home->accounts()->catalog();
    home->openSetup(catalog->accounts.first(), false);
    QPointer page = qobject_cast<NativeSetupPage *>(home->current());
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(!page->loading(), kWait);

    const DezAccountRef other = catalog->accounts.at(1);
    home->openSetup(other, false);
    QCOMPARE(home->current(), page.data());
    QCOMPARE(page->account(), other);
    QTRY_VERIFY_WITH_TIMEOUT(!page->loading() && page->progress(), kWait);
    QCOMPARE(page->progress()->account, other);

    // A refreshed list holds new records; the page reads with the list's own.
    const auto before = other.get();
    home->startRefresh();
    QTRY_VERIFY_WITH_TIMEOUT(!home->accounts()->loading() && home->accounts()->catalog()->account(other->id).get() != before,
                             kWait);
    QCOMPARE(home->current(), page.data());
    QCOMPARE(page->account().get(), home->accounts()->catalog()->account(other->id).get());
    QTRY_VERIFY_WITH_TIMEOUT(!page->loading(), kWait);
    page->refreshButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!page->loading(), kWait);
    QVERIFY2(!page->error(), qPrintable(page->error().value_or(QString())));
    settle(*engine);
}

// "Continue to Lirunex check" goes to the member's Lirunex account wherever it stands in the list,
// never simply to the second account.
void FrontDoorTest::theLirunexCheckGoesToTheLirunexAccount()
{
    FrontDoor door;
    const auto broker = [](const char *name) {
        return [name](QJsonObject &a) { a.insert(QStringLiteral("broker"), QLatin1String(name)); };
    };
    door.routes.accounts.editAccount(QStringLiteral("acc-lirunex"), broker("Kelvaro Markets"));
    door.routes.accounts.editAccount(QStringLiteral("acc-review"), broker("Lirunex"));
    auto engine = door.start();
    AccountWorkspace *home = nullptr;
    openHome(*engine, home);
    QVERIFY(home);
    QCOMPARE(home->accounts()->selectedIndex(), 0);
    QCOMPARE(AccountPage::lirunexIndex(*home->accounts()), 2);
    QCOMPARE(home->accounts()->catalog()->accounts.at(2)->id, QStringLiteral("acc-review"));

    door.routes.accounts.editAccount(QStringLiteral("acc-review"), broker("Kelvaro Markets"));
    runTask(home->accounts()->refresh(), kWait);
    QCOMPARE(AccountPage::lirunexIndex(*home->accounts()), -1); // no Lirunex account: no button
    settle(*engine);
}

void FrontDoorTest::aSavedSessionGoesStraightToTheHome()
{
    FrontDoor door;
    {
        auto engine = door.start();
        QTRY_VERIFY_WITH_TIMEOUT(engine->built(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(sessionGate(*engine)->shown(), SessionGate::Shown::page, kWait);
        signIn(*engine, FrontDoorRoutes::kMemberEmail, FrontDoorRoutes::kMemberPassword);
        QTRY_COMPARE_WITH_TIMEOUT(sessionGate(*engine)->shown(), SessionGate::Shown::home, kWait);
        settle(*engine);
    }
    door.server.clearLog();
    auto engine = door.start();
    QTRY_VERIFY_WITH_TIMEOUT(engine->built(), kWait);
    SessionGate *gate = sessionGate(*engine);
    QList<SessionGate::Shown> seen;
    connect(&engine->run()->controller(), &AuthController::changed, this, [&] { seen.append(gate->shown()); });
    QTRY_COMPARE_WITH_TIMEOUT(gate->shown(), SessionGate::Shown::home, kWait);
    QVERIFY(!seen.contains(SessionGate::Shown::page));
    auto *enrolment = gate->findChild<MemberEnrollmentGate *>();
    QVERIFY(enrolment);
    QTRY_COMPARE_WITH_TIMEOUT(enrolment->shown(), MemberEnrollmentGate::Shown::home, kWait);
    // The saved session's first reads were asked for before its check.
    QVERIFY(door.server.count(QStringLiteral("GET"), QStringLiteral("/api/accounts/summary")) >= 1);
    settle(*engine);
}

void FrontDoorTest::aMemberAwaitingApprovalSeesTheJourney()
{
    FrontDoor door;
    auto engine = door.start();
    reachSignIn(*engine);
    signIn(*engine, FrontDoorRoutes::kPendingEmail, FrontDoorRoutes::kPendingPassword);
    MemberEnrollmentGate *enrolment = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((enrolment = sessionGate(*engine)->findChild<MemberEnrollmentGate *>()), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(enrolment->shown(), MemberEnrollmentGate::Shown::onboarding, kWait);
    QVERIFY(!enrolment->findChild<AccountWorkspace *>());
    auto *onboarding = enrolment->findChild<RegistrationOnboarding *>();
    QVERIFY(onboarding);
    QCOMPARE(onboarding->status(), QStringLiteral("pending"));
    QVERIFY(onboarding->findChild<OnboardingJourney *>());
    // The journey follows the member's own light or dark choice, not the app's look.
    QCOMPARE(dezThemeOf(onboarding).dark, enrolment->store()->dark());
    enrolment->store()->toggleTheme();
    QCOMPARE(dezThemeOf(onboarding).dark, enrolment->store()->dark());
    QTRY_VERIFY_WITH_TIMEOUT(onboarding->timer().isActive(), kWait);
    QCOMPARE(onboarding->timer().interval(), 6000);

    // Approved meanwhile: the next check moves on to the home and it stays there.
    door.routes.pendingMember.insert(QStringLiteral("status"), QStringLiteral("approved"));
    onboarding->checkNow();
    QTRY_COMPARE_WITH_TIMEOUT(enrolment->shown(), MemberEnrollmentGate::Shown::home, kWait);
    QVERIFY(enrolment->findChild<AccountWorkspace *>());
    settle(*engine);
}

void FrontDoorTest::aClientRefusesWorkAfterARevalidation()
{
    FrontDoor door;
    auto engine = door.start();
    AccountWorkspace *home = nullptr;
    openHome(*engine, home);
    QVERIFY(home);
    const AccountCatalog catalog = *home->accounts()->catalog();
    const DezBotSuiteApi &bots = *home->clients().botSuite;
    AuthController &controller = engine->run()->controller();
    const auto earlier = controller.sessionRecord();
    bots.check(earlier, catalog, catalog.accounts.first()); // current: no refusal

    auto revalidating = controller.revalidate();
    QVERIFY(controller.checking());
    QVERIFY_THROWS_EXCEPTION(AuthFailure, bots.check(earlier, catalog, catalog.accounts.first()));
    runTask(std::move(revalidating), kWait);
    QVERIFY(!controller.checking());
    QVERIFY(controller.sessionRecord() && controller.sessionRecord() != earlier);
    try {
        bots.check(earlier, catalog, catalog.accounts.first());
        QFAIL("the earlier record was served");
    } catch (const AuthFailure &failure) {
        QCOMPARE(failure.sentence(), QStringLiteral("Refresh this paid account first."));
    }
    bots.check(controller.sessionRecord(), catalog, catalog.accounts.first());
    settle(*engine);
}

void FrontDoorTest::signInOpensWithTheFocusInTheEmailField()
{
    FrontDoor door;
    auto engine = door.start();
    QTRY_VERIFY_WITH_TIMEOUT(engine->built(), kWait);
    SessionGate *gate = sessionGate(*engine);
    QTRY_COMPARE_WITH_TIMEOUT(gate->shown(), SessionGate::Shown::page, kWait);
    auto *email = qobject_cast<QLineEdit *>(gate->page()->focusProxy());
    QVERIFY(email);
    QCOMPARE(email->echoMode(), QLineEdit::Normal);
    QCOMPARE(gate->window()->focusWidget(), email);
    settle(*engine);
}

// The registration answer names another member than the signed-in one (a stale or crossed
// answer): nothing of it opens. At the first read the gate says the check failed and keeps the
// sign-in; a later answer of another member leaves only the sentence asking to reopen.
void FrontDoorTest::anAnswerForAnotherMemberOpensNothing()
{
    auto said = [](QWidget *root, const QString &sentence) {
        for (const DezText *text : root->findChildren<DezText *>()) {
            if (text->text() == sentence && text->isVisibleTo(root))
                return true;
        }
        return false;
    };
    {
        FrontDoor door;
        door.routes.accounts.member.insert(QStringLiteral("id"), QStringLiteral("someone-else"));
        auto engine = door.start();
        QTRY_VERIFY_WITH_TIMEOUT(engine->built(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(sessionGate(*engine)->shown(), SessionGate::Shown::page, kWait);
        signIn(*engine, FrontDoorRoutes::kMemberEmail, FrontDoorRoutes::kMemberPassword);
        MemberEnrollmentGate *enrolment = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((enrolment = sessionGate(*engine)->findChild<MemberEnrollmentGate *>()), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(enrolment->shown(), MemberEnrollmentGate::Shown::failed, kWait);
        QVERIFY(!enrolment->findChild<AccountWorkspace *>());
        QVERIFY(said(enrolment, QStringLiteral("Your registration status could not be checked. Retry to load your "
                                               "referral request. Your sign-in has been kept.")));
        QVERIFY(engine->run()->controller().sessionRecord());
        settle(*engine);
    }
    FrontDoor door;
    auto engine = door.start();
    reachSignIn(*engine);
    signIn(*engine, FrontDoorRoutes::kPendingEmail, FrontDoorRoutes::kPendingPassword);
    MemberEnrollmentGate *enrolment = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((enrolment = sessionGate(*engine)->findChild<MemberEnrollmentGate *>()), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(enrolment->shown(), MemberEnrollmentGate::Shown::onboarding, kWait);
    door.routes.pendingMember.insert(QStringLiteral("id"), QStringLiteral("someone-else"));
    door.routes.pendingMember.insert(QStringLiteral("status"), QStringLiteral("approved"));
    enrolment->findChild<RegistrationOnboarding *>()->checkNow();
    QTRY_COMPARE_WITH_TIMEOUT(enrolment->shown(), MemberEnrollmentGate::Shown::otherMember, kWait);
    QVERIFY(!enrolment->findChild<AccountWorkspace *>());
    QVERIFY(said(enrolment, QStringLiteral("Reopen your signed-in account.")));
    settle(*engine);
}

// Demo mode is what a new member tries first: every route of it together must carry the demo
// member from the sign-in page to the selected account's hosted workspace.
void FrontDoorTest::theDemoMemberReachesTheHostedWorkspace()
{
    DezClock::reset();
    TempFolders folders;
    ServerDouble server;
    QVERIFY(server.start());
    DezOrigin::set(server.origin());
    addDemoRoutes(server);
    DezRunOptions options;
    options.secureStore = std::make_shared<MemorySecureStore>();
    auto engine = std::make_unique<AppEngine>(EngineProject{QString(), {}}, 0, std::move(options));
    engine->view()->resize(1280, 800);
    engine->view()->show();
    AccountWorkspace *home = nullptr;
    openHome(*engine, home);
    QVERIFY(home);
    RaduvideWorkspace *hosted = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((hosted = home->findChild<RaduvideWorkspace *>()), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(hosted->shown(), RaduvideWorkspace::Shown::shell, kWait);
    // The demo member's chat: the header's chat button counts the chatroom, one room and two messages.
    QVERIFY(hosted->chat());
    QTRY_VERIFY_WITH_TIMEOUT(hosted->chat()->enabled(), kWait);
    ChatHeaderButton *chat = hosted->shell()->chatButton();
    QTRY_VERIFY_WITH_TIMEOUT(chat->isVisible(), kWait);
    QCOMPARE(chat->toolTip(), QStringLiteral("4 unread in Chats"));
    // The workspace's chat is live: the hub and the lobby hold their sockets.
    QTRY_VERIFY_WITH_TIMEOUT(hosted->chat()->connected() && hosted->chat()->feedLive(), kWait);
    // The desktop frame around the pages: the sidebar with the dashboard chosen, the header with the
    // program's own brand as its menu button, and the demo account in the sidebar's selector.
    DesktopShellFrame *frame = hosted->shell()->frame();
    // The chat button opens the chat list over the page area, with the demo member's conversations.
    chat->click();
    QVERIFY(frame->chatLayer()->isVisible() && frame->chatLayer()->list());
    QVERIFY(frame->chatLayer()->list()->findChild<ChatListItem *>(QStringLiteral("chat-item-peer:ana-lopez")));
    chat->click();
    QVERIFY(!frame->chatLayer()->isVisible());
    QVERIFY(frame->sidebar()->isVisible());
    QVERIFY(frame->sidebar()->entry(QStringLiteral("Dashboard"))->selected());
    QCOMPARE(frame->header()->title()->text(), QStringLiteral("Dashboard"));
    QVERIFY(qobject_cast<WindowBrand *>(frame->header()->brand()));
    QTRY_VERIFY_WITH_TIMEOUT(desktopAccountLabel(hosted->store().get()) != QStringLiteral("Connect an account"), kWait);

    // The session's automation clients read the selected demo account: a flat book with the manual
    // connector, ready for Tressane to be selected, and a verified bot suite.
    const AccountCatalog catalog = *home->accounts()->catalog();
    const auto session = engine->run()->controller().sessionRecord();
    const DezAccountRef account = home->accounts()->selectedAccount();
    QVERIFY(account);
    const TressaneControlState controls = runTask(home->clients().tressaneControl->controls(session, catalog, account), kWait);
    QCOMPARE(controls.selectionBlocker(), std::nullopt);
    const BotSuiteState suite = runTask(home->clients().botSuite->load(session, catalog, account), kWait);
    QCOMPARE(suite.selected(), QStringLiteral("dar-udada-ziredo"));
    // The hosted workspace's Tressane review reads the same control state and opens its dialog.
    auto review = hosted->flowActions().reviewTressane();
    QPushButton *close = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((close = findVisible<QPushButton>(QStringLiteral("host-review-close"))), kWait);
    // It holds the control panel over the account's saved settings.
    QTRY_VERIFY_WITH_TIMEOUT(close->window()->findChild<TressaneControlPanel *>(), kWait);
    close->click();
    runTask(std::move(review), kWait);
    QCOMPARE(hosted->snack(), QString());

    // On the Terminal tab the demo's gold alert fires and shows as the workspace's toast, and the
    // alert the demo server holds back is named in the terminal's header.
    hosted->shell()->openDesktop(QStringLiteral("Terminal"), QStringLiteral("/app/terminal"));
    QTRY_COMPARE_WITH_TIMEOUT(hosted->toast()->text(), QStringLiteral("Chart alert · XAU/USD reached 2000.00"), kWait);
    QVERIFY(hosted->toast()->isVisible());
    auto *terminal = hosted->findChild<TerminalPage *>();
    QVERIFY(terminal);
    QTRY_COMPARE_WITH_TIMEOUT(terminal->heldAlertsNotice(),
                              QString(QStringLiteral("1 alert is not being watched: ") + kDemoHoldReason), kWait);
    // The desk's two gold positions and two closed trades fill the position table under the chart;
    // a close from it is confirmed on the chart and sent once.
    DesktopPositionBlotter *table = terminal->desktop()->blotter();
    QTRY_VERIFY_WITH_TIMEOUT(table->isVisible() && table->tab(false)->text() == QStringLiteral("Positions (2)"), kWait);
    QCOMPARE(table->tab(true)->text(), QStringLiteral("History (2)"));
    if (table->collapsed())
        table->minimizeButton()->click();
    QPushButton *closeRow = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(table->table() && (closeRow = table->table()->findChild<QPushButton *>(
                                                    QStringLiteral("desktop-position-close"))),
                             kWait);
    closeRow->click();
    QTRY_VERIFY_WITH_TIMEOUT(terminal->positionConfirm() && terminal->positionConfirm()->isVisible(), kWait);
    ChartPositionConfirm *confirm = terminal->positionConfirm();
    QCOMPARE(confirm->title(), QStringLiteral("Close position?"));
    auto *send = confirm->findChild<QPushButton *>(QStringLiteral("chart-position-submit"));
    // On a loaded machine the broker data can go stale between two looks of the card: that press
    // sends nothing and the card says it waits for fresh data, so the member presses again.
    const auto pressUntilSent = [&] {
        if (!confirm->state()->sent() && send->isEnabled())
            send->click();
        return confirm->state()->sent();
    };
    QTRY_VERIFY_WITH_TIMEOUT(pressUntilSent(), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(confirm->messageText(), QStringLiteral("Position closed by the broker."), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(table->tab(false)->text() == QStringLiteral("Positions (1)"), kWait);

    // The account page's Tressane row opens the Tressane page over the demo's saved configuration,
    // and a Bot row opens Bot settings & selection over the demo's verified suite.
    home->openTressane(account);
    auto *tressane = qobject_cast<TressanePage *>(home->current());
    QVERIFY(tressane);
    QTRY_VERIFY_WITH_TIMEOUT(!tressane->busy() && tressane->settings(), kWait);
    QCOMPARE(tressane->message(), std::nullopt);
    QVERIFY(tressane->controlPanel());
    tressane->back();
    home->openBotSuite(home->accounts()->selectedAccount(), QStringLiteral("tavio-quick-scalp"));
    auto *suitePage = qobject_cast<BotSuitePage *>(home->current());
    QVERIFY(suitePage);
    QTRY_VERIFY_WITH_TIMEOUT(!suitePage->busy() && suitePage->state(), kWait);
    QCOMPARE(suitePage->error().value_or(QString()), QString());
    settle(*engine);
}

DEZ_TEST_MAIN(FrontDoorTest)
#include "front_door_test.moc"
