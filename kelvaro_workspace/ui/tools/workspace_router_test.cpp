/*
 * Checks the router from the route table up to pages opened and closed on a real stack. The table
 * and path tests call the pure functions directly, while the others run openWorkspace() under an
 * installed WorkspaceNavigation, on a StackFixture, or both. StackFixture replaces the builders of
 * all screens with one that records its request, so a test can look at what the router passed on.
 * Since the builder table is shared by the whole process, the fixture clears it again when it
 * goes. The last test covers OriginalFlowActions, which pages find through their parent widgets.
 */
#include "kelvaro_workspace/ui/tools/workspace_router.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/workspace_navigation.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/tools/original_flow_actions.h"

#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QSignalSpy>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

// Lets the enums serve as test data columns. The macro has to stand outside any namespace and
// before addColumn() first uses the type.
Q_DECLARE_METATYPE(dez::WorkspaceScreen)
Q_DECLARE_METATYPE(dez::DezPage)

namespace {

// Any mode other than "signed in" and "sample" leaves the store as created, which is how "signed
// out" works in the tests below.
std::unique_ptr<TestStore> newStore(const QString &mode)
{
    DezApiOptions options;
    // A loopback origin keeps a request started by accident on this machine.
    options.origin = QStringLiteral("http://127.0.0.1:9");
    auto api = std::make_unique<DezApi>(std::make_shared<NetworkHttpClient>(), std::make_shared<MemoryVault>(),
                                        std::move(options));
    auto store = std::make_unique<TestStore>(std::move(api), std::make_shared<MemoryDevicePreferences>(),
                                             std::make_shared<NoResearchCache>());
    if (mode == u"signed in")
        store->signIn(QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")}}, QStringLiteral("a1"));
    else if (mode == u"sample")
        store->startPreview();
    return store;
}

// A window with a page stack whose root page holds the calling view.
struct StackFixture {
    QWidget window;
    // Owned by the window, so it is gone once the window member is destroyed.
    DezPageStack *stack = new DezPageStack(&window);
    QWidget *root = new QWidget;
    QWidget *caller = new QWidget(root);
    // Requests in the order their pages were built: first() belongs to the first page pushed,
    // last() to the newest.
    QList<WorkspaceScreenRequest> built;

    StackFixture()
    {
        stack->setRoot(root);
        window.resize(800, 600);
        stack->resize(800, 600);
        // Relies on tools being the last value of the enum; a screen added after it would get no
        // recording builder here and would not be cleared in the destructor.
        for (int s = 0; s <= int(WorkspaceScreen::tools); ++s) {
            setWorkspaceScreenBuilder(WorkspaceScreen(s), [this](const WorkspaceScreenRequest &request) {
                built.append(request);
                return new QWidget;
            });
        }
    }
    // Pages are closed while store and builders still exist, so a test must create its store
    // before this fixture: locals are destroyed in reverse order.
    ~StackFixture()
    {
        // Closed pages end the tasks that wait on them.
        while (stack->pop()) {
            // The plain call delivers what closing a page has posted. Deferred deletions are then
            // requested by type, because without a running event loop the plain call may leave
            // them queued.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // The recording builders capture this fixture, and the table outlives it. Left in place,
        // they would write to a destroyed list at the next push.
        for (int s = 0; s <= int(WorkspaceScreen::tools); ++s)
            setWorkspaceScreenBuilder(WorkspaceScreen(s), {});
    }
};

} // namespace

class WorkspaceRouterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The values of a row are streamed in the order of the columns, and their types must match, or
    // Qt Test stops on the row.
    void routeTable_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("selectedBot");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<WorkspaceScreen>("screen");
        QTest::addColumn<QString>("component");
        QTest::addColumn<QString>("bot");
        QTest::addColumn<bool>("appBar");
        QTest::addColumn<QString>("barTitle");
        const QString quick = QStringLiteral("tavio-quick-scalp");
        // The bot that workspaceTarget() falls back to when the wanted one is not accepted.
        const QString engine = QStringLiteral("dar-udada-ziredo");
        const QString t = QStringLiteral("Title");
        QTest::newRow("bot asked") << "/app/bots?bot=tavio-semi-auto" << quick << true << WorkspaceScreen::botWorkspace
                                   << "/app/bots" << "tavio-semi-auto" << false << t;
        // The selected bot is a valid one here, yet the result is the fallback: a wrong id in the
        // query does not bring the selection back.
        QTest::newRow("bot not accepted") << "/app/bots?bot=other" << quick << true << WorkspaceScreen::botWorkspace
                                          << "/app/bots" << engine << false << t;
        QTest::newRow("selected bot") << "/app/bots" << quick << true << WorkspaceScreen::botWorkspace << "/app/bots"
                                      << quick << false << t;
        // This id is not in the accepted list. It is caught before that list is consulted and has
        // a screen of its own.
        QTest::newRow("selected tressane") << "/app/bots" << "tressane" << true << WorkspaceScreen::tressaneWorkspace
                                           << "/app/bots" << "tressane" << false << t;
        // No route names this path, so it also covers the final fallback to the tools screen.
        QTest::newRow("fragment dropped") << "/app/automation#mt5-password" << quick << true << WorkspaceScreen::tools
                                          << "/app/automation" << QString() << false << t;
        QTest::newRow("tools drop the query") << "/app/custom-dez?tab=AI%20Credits" << quick << true
                                              << WorkspaceScreen::tools << "/app/custom-dez" << QString() << false << t;
        // This row and the next differ only in the desktop flag, which decides whether the fund
        // gets an app bar.
        QTest::newRow("fund on the desktop") << "/app/fund" << quick << true << WorkspaceScreen::privateFund
                                             << "/app/fund" << QString() << true << t;
        QTest::newRow("fund on a phone") << "/app/fund" << quick << false << WorkspaceScreen::privateFund << "/app/fund"
                                         << QString() << false << t;
        QTest::newRow("history") << "/app/history" << quick << true << WorkspaceScreen::nativePage << "/app/history"
                                 << QString() << true << t;
        // The one row whose bar title is not the title passed in.
        QTest::newRow("setup keeps its own title") << "/app/setup" << quick << true << WorkspaceScreen::gettingStarted
                                                   << "/app/setup" << QString() << true << "Getting started";
        QTest::newRow("order flow") << "/app/order-flow" << quick << true << WorkspaceScreen::orderFlowStudio
                                    << "/app/order-flow" << QString() << false << t;
        QTest::newRow("strategy") << "/app/strategy" << quick << true << WorkspaceScreen::research << "/app/strategy"
                                  << QString() << true << t;
    }
    void routeTable()
    {
        QFETCH(QString, path);
        QFETCH(QString, selectedBot);
        QFETCH(bool, desktop);
        QFETCH(WorkspaceScreen, screen);
        QFETCH(QString, component);
        QFETCH(QString, bot);
        QFETCH(bool, appBar);
        QFETCH(QString, barTitle);
        const WorkspaceTarget target = workspaceTarget(path, QStringLiteral("Title"), selectedBot, desktop);
        QCOMPARE(target.screen, screen);
        QCOMPARE(target.path, component);
        QCOMPARE(target.bot, bot);
        QCOMPARE(target.appBar, appBar);
        QCOMPARE(target.barTitle, barTitle);
    }

    // Each refused row breaks a different part of the rule, so a loosened check shows up under its
    // own name.
    void onlyWorkspacePathsOpen_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("opens");
        QTest::newRow("workspace path") << QStringLiteral("/app/billing") << true;
        QTest::newRow("with query and fragment") << QStringLiteral("/app/bots?bot=tressane#x") << true;
        QTest::newRow("web address") << QStringLiteral("https://evil.example/app/billing") << false;
        // Two leading slashes make a URL parser read the next part as a host. The "/app/" prefix
        // test refuses the text before it is parsed.
        QTest::newRow("host-relative") << QStringLiteral("//evil.example/app/billing") << false;
        QTest::newRow("climbs out") << QStringLiteral("/app/../admin") << false;
        QTest::newRow("climbs out, encoded") << QStringLiteral("/app/%2e%2e/admin") << false;
        QTest::newRow("no leading slash") << QStringLiteral("app/billing") << false;
        // Begins with "/app" but not with "/app/", so it holds the prefix to its trailing slash.
        QTest::newRow("look-alike") << QStringLiteral("/apple") << false;
        QTest::newRow("just the root") << QStringLiteral("/app") << false;
        QTest::newRow("line break") << QStringLiteral("/app/billing\n") << false;
        QTest::newRow("script") << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("empty") << QString() << false;
    }
    // Tests the predicate alone and then both ways of opening, so a path refused by one but let
    // through by the other would fail.
    void onlyWorkspacePathsOpen()
    {
        QFETCH(QString, path);
        QFETCH(bool, opens);
        QCOMPARE(isWorkspacePath(path), opens);
        // Neither mode opens anything else.
        auto store = newStore(QStringLiteral("signed in"));
        QWidget shell;
        auto *page = new QWidget(&shell);
        QStringList handed;
        WorkspaceNavigation::install(&shell, [&](const QString &, const QString &p) { handed.append(p); });
        // Can be run to its end, because handing the path to the navigation does not wait for a
        // page to close.
        runTask(openWorkspace(page, store.get(), QStringLiteral("T"), path));
        // The shell receives the path unaltered, with query and fragment.
        QCOMPARE(handed, opens ? QStringList{path} : QStringList());
        StackFixture f;
        // Started detached, since a pushed page holds the task until it is closed and nothing
        // closes it here. The push itself happens before the call returns, so the depth can be
        // checked at once.
        startDetached(openWorkspace(f.caller, store.get(), QStringLiteral("T"), path));
        // The root page counts too: depth 1 means nothing was pushed, 2 means one page was.
        QCOMPARE(f.stack->depth(), opens ? 2 : 1);
    }

    // The sample workspace and a signed-out store are refused by separate conditions in
    // openWorkspace(), so each needs its row.
    void fundNeedsASignedInMember_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("opens");
        QTest::newRow("signed in") << QStringLiteral("signed in") << true;
        QTest::newRow("sample workspace") << QStringLiteral("sample") << false;
        QTest::newRow("signed out") << QStringLiteral("signed out") << false;
    }
    void fundNeedsASignedInMember()
    {
        QFETCH(QString, mode);
        QFETCH(bool, opens);
        auto store = newStore(mode);
        QWidget shell;
        auto *page = new QWidget(&shell);
        QList<QStringList> handed;
        WorkspaceNavigation::install(&shell, [&](const QString &title, const QString &path) {
            handed.append({title, path});
        });
        // The query shows that the fund is recognised by its path component, while the navigation
        // still gets the full text.
        runTask(openWorkspace(page, store.get(), QStringLiteral("Private fund"), QStringLiteral("/app/fund?tab=chat")));
        QCOMPARE(handed.size(), opens ? 1 : 0);
        if (opens)
            QCOMPARE(handed.first(), (QStringList{QStringLiteral("Private fund"), QStringLiteral("/app/fund?tab=chat")}));
        StackFixture f;
        startDetached(openWorkspace(f.caller, store.get(), QStringLiteral("Private fund"), QStringLiteral("/app/fund")));
        QCOMPARE(f.stack->depth(), opens ? 2 : 1);
    }

    void pushedPageEndsTheTaskWhenClosed()
    {
        auto store = newStore(QStringLiteral("signed in"));
        StackFixture f;
        f.window.show();
        RunningTask running(openWorkspace(f.caller, store.get(), QStringLiteral("Billing"),
                                          QStringLiteral("/app/history?month=2026-03")));
        QCOMPARE(f.stack->depth(), 2);
        QCOMPARE(f.built.size(), 1);
        // The query does not keep the path from being recognised as a native page.
        QCOMPARE(f.built.first().target.page, std::optional(DezPage::history));
        auto *title = f.stack->topPage()->findChild<DezText *>(QStringLiteral("workspace-app-bar-title"));
        QVERIFY(title);
        // The bar shows the title the caller gave, which differs on purpose from the page it leads
        // to.
        QCOMPARE(title->text(), QStringLiteral("Billing"));
        // The task must still be waiting here; otherwise its end after the click would prove
        // nothing.
        QVERIFY(!running.done());
        // Closes the page through the real back button, so the lookup of the stack at click time
        // is tested as well.
        QTest::mouseClick(f.stack->topPage()->findChild<QWidget *>(QStringLiteral("workspace-app-bar-back")),
                          Qt::LeftButton);
        QVERIFY(running.finish());
        QCOMPARE(f.stack->depth(), 1);
    }

    // An empty path marks a page that has no path of its own and must open nothing.
    void nativePagesOpenOnlyTheirMappedPages_data()
    {
        QTest::addColumn<DezPage>("page");
        QTest::addColumn<QString>("path");
        QTest::newRow("journal") << DezPage::journal << QStringLiteral("/app/journal");
        QTest::newRow("calendar") << DezPage::calendar << QStringLiteral("/app/calendar");
        QTest::newRow("dashboard") << DezPage::dashboard << QString();
        QTest::newRow("bots") << DezPage::bots << QString();
    }
    void nativePagesOpenOnlyTheirMappedPages()
    {
        QFETCH(DezPage, page);
        QFETCH(QString, path);
        auto store = newStore(QStringLiteral("signed in"));
        StackFixture f;
        startDetached(openWorkspace(f.caller, store.get(), QStringLiteral("positions"), QStringLiteral("/app/positions")));
        QCOMPARE(f.built.size(), 1);
        // Uses the request the router itself handed to the first screen, so its open function is
        // exercised along with the page mapping.
        openDezPage(f.built.first(), page);
        // Root and positions page make 2; a mapped page adds a third.
        QCOMPARE(f.stack->depth(), path.isEmpty() ? 2 : 3);
        if (path.isEmpty())
            return;
        QCOMPARE(f.built.last().target.path, path);
        QCOMPARE(f.built.last().title, dezPageName(page));
        // The second page gets the same store, passed on through the weak pointer that open
        // captured.
        QCOMPARE(f.built.last().store.data(), store.get());
    }

    void pagesBelowTheHostedWorkspaceFindItsFlows()
    {
        QWidget hosted;
        // A widget lies between the page and the hosted one, so the lookup has to climb more than
        // one parent.
        auto *page = new QWidget(new QWidget(&hosted));
        QWidget sample;
        // Lives in a separate widget tree, where no actions were installed and none may be found.
        auto *other = new QWidget(&sample);
        int setups = 0;
        auto *carrier = OriginalFlowActions::install(&hosted, {[&] { ++setups; }, {}, {}});
        QCOMPARE(OriginalFlowActions::of(page), carrier);
        QCOMPARE(OriginalFlowActions::of(other), nullptr);
        OriginalFlowActions::of(page)->openSetup();
        QCOMPARE(setups, 1);
        // Every rebuild tells the dependants, even with the same actions.
        QSignalSpy rebuilt(carrier, &OriginalFlowActions::changed);
        // Installing again on the same widget returns the existing carrier, so pointers and
        // connections that pages already hold stay valid.
        QCOMPARE(OriginalFlowActions::install(&hosted, {[&] { ++setups; }, {}, {}}), carrier);
        QCOMPARE(rebuilt.count(), 1);
        // While the hosted workspace shows its onboarding there is none.
        OriginalFlowActions::remove(&hosted);
        QCOMPARE(OriginalFlowActions::of(page), nullptr);
    }
};

DEZ_TEST_MAIN(WorkspaceRouterTest)
#include "workspace_router_test.moc"
