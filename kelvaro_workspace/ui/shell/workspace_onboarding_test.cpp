/*
 * Checks the set-up path at two levels. The free functions and the poll delay are called directly
 * with small hand-made JSON objects, while the widget runs against a StoreFixture whose server
 * answers are scripted per route. The widget tests sign in and script the setup route before the
 * view is shown, because showing it starts the first read. After that they wait for buttons,
 * requests or flags to appear, as the reads finish later through the event loop, and then look at
 * what the view opened, read again or reported.
 */
#include "kelvaro_workspace/ui/shell/workspace_onboarding.h"

#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/tools/workspace_router.h"
#include "kelvaro_workspace/ui/kit/dez_startup_splash.h"
#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

using namespace dez;
using namespace dez::testing;
using namespace Qt::StringLiterals;

namespace {

constexpr int kWait = 60000; // only ends a wait that would never succeed

// The access object is left out altogether when it is empty, so a call with one argument gives a
// billing answer without an "access" key.
QJsonObject billingWith(const QJsonValue &connected, const QJsonObject &access = {})
{
    QJsonObject billing{{u"accounts"_s, QJsonArray{QJsonObject{{u"id"_s, u"a1"_s}, {u"connected"_s, connected}}}}};
    if (!access.isEmpty())
        billing.insert(u"access"_s, access);
    return billing;
}

QStringList labels(const QList<SetupPathPage> &pages)
{
    QStringList out;
    for (const SetupPathPage &p : pages)
        out << p.label;
    return out;
}

// How the member left the server change page.
QCoro::Task<ServerChangeClosed> closedWith(ServerChangeClosed closed)
{
    // Finishes without suspending, so the change page counts as closed as soon as the view asks
    // for it.
    co_return closed;
}

// A set-up path whose steps are all done while the server still asks for action: the server
// change link is offered.
void serveStepsDoneButActionRequired(StoreFixture &f)
{
    const QJsonArray steps{QJsonObject{{u"id"_s, u"referral"_s}, {u"state"_s, u"complete"_s}},
                           QJsonObject{{u"id"_s, u"membership"_s}, {u"state"_s, u"complete"_s}},
                           QJsonObject{{u"id"_s, u"slot"_s}, {u"state"_s, u"complete"_s}}};
    f.server.route(u"GET"_s, u"/api/accounts/setup"_s,
                   DoubleReply::json(QJsonObject{{u"steps"_s, steps}, {u"state"_s, u"action_required"_s}}));
}

} // namespace

// The widget tests declare their StoreFixture first: locals are destroyed in reverse order, so the
// widgets that hold the bare store pointer go before the store does.
class WorkspaceOnboardingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs no test function when initTestCase fails, so anything other than an empty
    // result from the font loading stops the whole run here.
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }

    void theSetupPathStandsWhileNoAccountIsConnected_data()
    {
        QTest::addColumn<QJsonValue>("connected");
        QTest::addColumn<bool>("stands");
        QTest::newRow("connected 1") << QJsonValue(1) << false;
        QTest::newRow("connected true") << QJsonValue(true) << false;
        // A string is no mark of a connected account even when it reads 1, so the path still
        // stands for this row.
        QTest::newRow("connected \"1\"") << QJsonValue(u"1"_s) << true;
        QTest::newRow("connected 0") << QJsonValue(0) << true;
    }
    void theSetupPathStandsWhileNoAccountIsConnected()
    {
        QFETCH(QJsonValue, connected);
        QFETCH(bool, stands);
        const QJsonObject billing = billingWith(connected);
        QCOMPARE(anyAccountConnected(billing), !stands);
        // The flags are, in order: free terminal chosen, left, preview, shown, exempt. With all
        // five false the billing answer alone decides.
        QCOMPARE(setupPathStands(billing, false, false, false, false, false), stands);
        // Left, the sample workspace, or an exempt member: never.
        QVERIFY(!setupPathStands(billing, false, true, false, true, false));
        // Shown is true in all three of these calls, so each of them also checks that its flag
        // wins over the rule that a path once shown stays.
        QVERIFY(!setupPathStands(billing, false, false, true, true, false));
        QVERIFY(!setupPathStands(billing, false, false, false, true, true));
        // Once shown it stays, also after an account connected; without billing it waits.
        QVERIFY(setupPathStands(billingWith(1), false, false, false, true, false));
        QVERIFY(!setupPathStands(std::nullopt, false, false, false, false, false));
    }

    // A referral member without a membership who chose the free terminal goes to the shell.
    void theFreeTerminalLeavesTheSetupPath()
    {
        const QJsonObject referral = billingWith(0, QJsonObject{{u"referral"_s, true}, {u"active"_s, false}});
        QVERIFY(setupPathStands(referral, false, false, false, true, false));
        QVERIFY(!setupPathStands(referral, true, false, false, true, false));
        // With active true the same free terminal choice changes nothing, and the path stays up.
        const QJsonObject member = billingWith(0, QJsonObject{{u"referral"_s, true}, {u"active"_s, true}});
        QVERIFY(setupPathStands(member, true, false, false, true, false));
    }

    void theOfferedPagesFollowTheAccess()
    {
        const std::function<void()> chat = [] {};
        // With neither an active access nor a chat action, Feed is the one page left.
        QCOMPARE(labels(setupPathPages(billingWith(0), {}, {})), QStringList{u"Feed"_s});
        QCOMPARE(labels(setupPathPages(billingWith(0), chat, {})), (QStringList{u"Feed"_s, u"Chat"_s}));
        const QJsonObject active = billingWith(0, QJsonObject{{u"active"_s, true}});
        const QList<SetupPathPage> pages = setupPathPages(active, chat, [] {});
        QCOMPARE(labels(pages), (QStringList{u"Terminal"_s, u"Order Flow Studio"_s, u"Smart Calendar"_s, u"Feed"_s, u"Chat"_s}));
        // Terminal opens by its path while Chat, the last page, carries an action to run instead:
        // the two ways a page can open.
        QCOMPARE(pages.constFirst().path, u"/app/terminal"_s);
        QVERIFY(bool(pages.constLast().onOpen));
    }

    void thePollFollowsTheJourney_data()
    {
        QTest::addColumn<QJsonObject>("journey");
        QTest::addColumn<bool>("covered");
        QTest::addColumn<int>("ms");
        // pollAfter counts seconds and the result milliseconds: 2 is raised to the floor of 5000,
        // 90 is cut to the ceiling of 60000, and a missing value gives 30000.
        QTest::newRow("2 s") << QJsonObject{{u"pollAfter"_s, 2}} << false << 5000;
        QTest::newRow("90 s") << QJsonObject{{u"pollAfter"_s, 90}} << false << 60000;
        QTest::newRow("absent") << QJsonObject{} << false << 30000;
        // The 10 s here and the 5 s in the next row lie within those bounds, so the two rows show
        // that needing attention and a covering page each slow the poll to 30000.
        QTest::newRow("needs attention at 10 s") << QJsonObject{{u"pollAfter"_s, 10}, {u"state"_s, u"needs_attention"_s}} << false << 30000;
        QTest::newRow("a page over it") << QJsonObject{{u"pollAfter"_s, 5}} << true << 30000;
    }
    void thePollFollowsTheJourney()
    {
        QFETCH(QJsonObject, journey);
        QFETCH(bool, covered);
        QFETCH(int, ms);
        QCOMPARE(WorkspaceOnboarding::pollDelayMs(journey, covered), ms);
    }

    // A refused read with nothing read before offers the trading accounts; a journey path
    // without a page of its own leaves for the shell.
    void tradingAccountsFromTheServerChangeOpenOverTheSetupPath()
    {
        StoreFixture f;
        f.signIn(u"a1"_s);
        serveStepsDoneButActionRequired(f);
        QStringList opened;
        setWorkspaceScreenBuilder(WorkspaceScreen::tools, [&opened](const WorkspaceScreenRequest &r) -> QWidget * {
            opened.append(r.target.path);
            return new QWidget;
        });
        // The builder is registered globally and refers to the local list. The guard is declared
        // after that list, so it removes the builder first, also when a failing check returns
        // early.
        const auto unset = qScopeGuard([] { setWorkspaceScreenBuilder(WorkspaceScreen::tools, {}); });
        WorkspaceOnboarding::Inputs in;
        in.store = f.store.get();
        in.changeServer = [](const QWidget *, DezStore *, bool) { return closedWith({true, false}); };
        QWidget window;
        auto *stack = new DezPageStack(&window);
        auto *view = new WorkspaceOnboarding(in);
        stack->setRoot(view);
        window.resize(900, 700);
        stack->resize(900, 700);
        window.show();
        QPushButton *change = nullptr;
        // The lookup is part of the retried expression, so each try searches again and picks up a
        // button that a later redraw has put in place.
        QTRY_VERIFY_WITH_TIMEOUT((change = view->findChild<QPushButton *>(u"journey-secondary"_s)) && change->isVisible(), kWait);
        QCOMPARE(change->text(), u"Wrong server? Change it"_s);
        QTest::mouseClick(change, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(opened, QStringList{u"/app/accounts"_s}, kWait);
        // Covered while Trading accounts is open: the set-up status is read again once it closes.
        QVERIFY(view->covered());
        // The root page counts too, so a depth of 2 means exactly one page was opened over the
        // set-up path.
        QCOMPARE(stack->depth(), 2);
        // The count is taken while the page is still open, which lets the last check tell a new
        // read from the earlier ones.
        const int reads = f.server.count(u"GET"_s, u"/api/accounts/setup"_s);
        stack->pop();
        QTRY_VERIFY_WITH_TIMEOUT(!view->covered(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(f.server.count(u"GET"_s, u"/api/accounts/setup"_s) > reads, kWait);
    }

    // Until the set-up status is read, the start-up splash says what the path waits for.
    void theCheckingPageIsTheStartupSplash()
    {
        StoreFixture f;
        f.signIn(u"a1"_s);
        DoubleReply steps = DoubleReply::json(QJsonObject{{u"steps"_s, QJsonArray()}, {u"state"_s, u"action_required"_s}});
        // A held reply is not delivered until releaseAll, which keeps the view in its checking
        // state for as long as the test needs it.
        f.server.route(u"GET"_s, u"/api/accounts/setup"_s, steps.held());
        WorkspaceOnboarding::Inputs in;
        in.store = f.store.get();
        WorkspaceOnboarding view(in);
        view.resize(900, 700);
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(f.server.heldCount() > 0, kWait);
        auto *splash = view.findChild<DezStartupSplash *>();
        QVERIFY(splash && splash->isVisible());
        QCOMPARE(splash->status(), u"Checking your account setup…"_s);
        f.server.releaseAll();
        QTRY_VERIFY_WITH_TIMEOUT(!view.findChild<DezStartupSplash *>(), kWait);
    }

    // The change page reloads the slots as the change goes through; once it has closed the set-up
    // path reads them again.
    void aServerChangeReadsTheAccountSlotsAgainOnceItsPageCloses()
    {
        StoreFixture f;
        f.signIn(u"a1"_s);
        serveStepsDoneButActionRequired(f);
        f.server.route(u"GET"_s, u"/api/accounts/summary"_s, DoubleReply::json(QJsonObject{{u"accounts"_s, QJsonArray()}}));
        WorkspaceOnboarding::Inputs in;
        in.store = f.store.get();
        in.changeServer = [](const QWidget *, DezStore *, bool) { return closedWith({false, true}); };
        WorkspaceOnboarding view(in);
        view.resize(900, 700);
        view.show();
        QPushButton *change = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((change = view.findChild<QPushButton *>(u"journey-secondary"_s)) && change->isVisible(), kWait);
        // Nothing has read the slots before the click, so the single read counted afterwards comes
        // from the closed change page.
        QCOMPARE(f.server.count(u"GET"_s, u"/api/accounts/summary"_s), 0);
        QTest::mouseClick(change, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(f.server.count(u"GET"_s, u"/api/accounts/summary"_s), 1, kWait);
    }

    void aRefusalOffersTheTradingAccounts()
    {
        StoreFixture f;
        f.signIn(u"a1"_s);
        f.server.route(u"GET"_s, u"/api/accounts/setup"_s,
                       DoubleReply::json(QJsonObject{{u"error"_s, u"Your membership is not active."_s}}, 403));
        int ready = 0;
        WorkspaceOnboarding::Inputs in;
        in.store = f.store.get();
        in.name = u"Dara"_s;
        in.onReady = [&ready] { ++ready; };
        WorkspaceOnboarding view(in);
        view.resize(900, 700);
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(view.failure(), kWait);
        QVERIFY(view.blocked());
        QTRY_VERIFY_WITH_TIMEOUT(view.findChild<QPushButton *>(u"setup-path-accounts"_s), kWait);
        QVERIFY(view.findChild<QPushButton *>(u"setup-path-retry"_s));
        // A refusal does not end the polling, so a later read can still find the set-up status.
        QVERIFY(view.pollTimer().isActive());
        view.open(u"/app/bots"_s);
        // Compared without a wait: open has to call onReady before it returns.
        QCOMPARE(ready, 1);
    }
};

// A Q_OBJECT class declared in a .cpp file needs the moc include that follows, or its meta-object
// functions are missing at link time.
DEZ_TEST_MAIN(WorkspaceOnboardingTest)
#include "workspace_onboarding_test.moc"
