/*
 * Drives a whole shell through its public calls, its sidebar and its header, and checks which tab
 * or extra page is on show, what the history holds and which paths are reported. Many cases build
 * a Shell, whose recording tab pages note each change of activity; cases about the shell's own
 * pages clear tabPages or use bareShell and look at the real widgets. Cases that depend on
 * painting or geometry show a window first and wait for it to settle. Each case makes its own
 * StoreFixture, so no sign-in or selection passes from one to the next.
 */
#include "kelvaro_workspace/ui/shell/dez_shell.h"
#include "kelvaro_workspace/ui/research/company_strategy_library.h"
#include "kelvaro_workspace/ui/research/research_page.h"

#include "kelvaro_workspace/ui/academy/academy_page.h"
#include "kelvaro_workspace/ui/bots/desktop_bot_studio.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/research/research_page_state.h"
#include "kelvaro_workspace/core/social/member_activity.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/calendar/journal_page.h"
#include "kelvaro_workspace/ui/chat/chat_avatar.h"
#include "kelvaro_workspace/ui/calendar/smart_calendar_page.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/workspace_navigation.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/order_flow/order_flow_studio_page.h"
#include "kelvaro_workspace/ui/pages/desktop_feature_directory.h"
#include "kelvaro_workspace/ui/shell/desktop_frame.h"
#include "kelvaro_workspace/ui/shell/desktop_sidebar.h"
#include "kelvaro_workspace/ui/shell/desktop_workspace.h"
#include "kelvaro_workspace/ui/shell/dez_menu.h"
#include "kelvaro_workspace/ui/pages/native_page.h"
#include "kelvaro_workspace/ui/terminal/workspace_terminal_page.h"
#include "testing/count_badge_seen.h"
#include "testing/widget_moves.h"
#include "testing/routes/activity_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QTimer>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// A tab view that records what the shell told it.
class RecordingPage : public QWidget {
    Q_OBJECT
public:
    // The calls in the order they came. An empty list means the page was never told anything after
    // it was built; the state it was built with is kept apart, in the "builtActive" property.
    QList<bool> told;
public Q_SLOTS:
    // The shell receives this page as a plain QWidget and cannot know its class, so it reaches the
    // method through Qt's meta-object system. The slot's name and its bool parameter are therefore
    // part of the contract: renamed, it would leave told empty.
    void setActive(bool active) { told.append(active); }
};

// Counts the moves of a terminal page made whole (one still being made is not yet a TerminalPage).
class ParentMoves : public QObject {
public:
    int terminalPages = 0;
    // Meant to be installed on the application, where it sees the events of every widget.
    // Returning false lets each event go on to its receiver, so counting does not change what the
    // shell does.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ParentChange && qobject_cast<TerminalPage *>(watched))
            ++terminalPages;
        return false;
    }
};

// A signed-in store, a shell on top of it and a record of what the shell reports. The lambdas in
// the config capture this, so an instance must stay where it was made. The order of the members
// matters as well: the shell is declared last and so is destroyed first, while the store and the
// records it uses still exist.
struct Shell {
    explicit Shell(QString path = QStringLiteral("/app/overview"), bool withRoute = false)
    {
        fixture.signIn(QStringLiteral("acc-1"));
        config.store = fixture.store.get();
        config.path = std::move(path);
        config.onPathChanged = [this](const QString &p) { reported.append(p); };
        // The route opener stays unset unless asked for, since its mere presence changes where
        // some paths go.
        if (withRoute)
            config.onOpenRoute = [this](const QString &p) { routed.append(p); };
        // Counts the builds of each tab, so a count of 2 shows that the shell threw a page away
        // and asked again. The state at build time goes into a property because setActive() is not
        // called here.
        config.tabPages = [this](QWidget *, int tab, bool active) -> QWidget * {
            ++built[tab];
            auto *page = new RecordingPage;
            page->setProperty("builtActive", active);
            pages[tab] = page;
            return page;
        };
        shell = std::make_unique<OriginalDezShell>(config);
        shell->resize(1200, 800);
    }
    // Null for a tab that has not been built yet, and also for one whose page has been deleted,
    // since the hash holds QPointers.
    RecordingPage *page(int tab) const { return pages.value(tab); }

    StoreFixture fixture;
    DezShellConfig config;
    QStringList reported;
    QStringList routed;
    QHash<int, int> built;
    QHash<int, QPointer<RecordingPage>> pages;
    std::unique_ptr<OriginalDezShell> shell;
};

// A shell with only a signed-in store: no page builders of its own.
std::unique_ptr<OriginalDezShell> bareShell(StoreFixture &fixture, const QString &path)
{
    fixture.signIn(QStringLiteral("acc-1"));
    DezShellConfig config;
    // The config takes a bare pointer to the store, so the caller's fixture has to outlive the
    // shell returned here. The callers declare the fixture first, which destroys it last.
    config.store = fixture.store.get();
    config.path = path;
    auto shell = std::make_unique<OriginalDezShell>(config);
    shell->resize(1200, 800);
    return shell;
}

} // namespace

// QtTest runs the private slots in their order of declaration. A slot whose name ends in _data
// feeds rows to the slot it is named after, which then runs once for each row.
class DezShellTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsFromThePathItIsGiven_data();
    void startsFromThePathItIsGiven();
    void backFromTheStartExtraPageShowsTheOverview();
    void openingABotsPathSelectsTheBotFirst();
    void selectingTheTabOnShowChangesNothing();
    void historyKeepsTheNewest30Positions();
    void theSamePathAndTitleAddOneHistoryEntry();
    void aCreatorUpdateShowsItsPathAgainOnlyWhenAsked();
    void aTabOffScreenIsToldOnceAndLeftAlone();
    void anotherAccountBuildsEveryHeldTabAfresh();
    void navigationOpensReviewPagesAsExtraPages();
    void theStrategyTabIsTheStrategyLibrary();
    void withoutBuildersTheShellOpensTheStudioAndTheCalendarItself();
    void setupAndAutomationGoToTheRouteOpener();
    void pagesInsideOpenPathsThroughTheShell();
    void anExtraPageNeverSurvivesBeingLeft();
    void membersOnlyOpenersDoNothingInTheSample();
    void allFeaturesOpenTheirPagesOnTheDesktop_data();
    void allFeaturesOpenTheirPagesOnTheDesktop();
    void everyFeatureCardKeepsItsButtonInAShortWindow();
    void allFeaturesKeepsTheWorkspacesMargins();
    void affiliatesStandsOnTheWorkspacesGround();
    void theTerminalTabShowsTheTerminalPage();
    void theExtraPageLeftGoesAfterTheTabsFirstFrame();
    void theAccountPagesAreMadeInTheirPlace();
    void theBotsTabMakesItsStudioInItsPlace();
    void theBellCountsUnreadItemsAndOpensTheInbox_data();
    void theBellCountsUnreadItemsAndOpensTheInbox();
    void theMenusNotificationsRowWearsTheOneBadge_data();
    void theMenusNotificationsRowWearsTheOneBadge();
};

void DezShellTest::startsFromThePathItIsGiven_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("tab");
    // An empty text stands for no extra page, which matches how the case reads the optional with
    // value_or().
    QTest::addColumn<QString>("extraPath");
    QTest::addColumn<QString>("title");
    QTest::newRow("a tab") << "/app/positions" << 1 << QString() << QString();
    QTest::newRow("an extra page over the overview") << "/app/fund" << 0 << "/app/fund" << "Private fund";
    // The extra path keeps its query while the title is found without it: "?event=e1" stays in the
    // third column, yet the title is that of "/app/smart-calendar".
    QTest::newRow("an extra page keeps its query") << "/app/smart-calendar?event=e1" << 0 << "/app/smart-calendar?event=e1"
                                                   << "Smart Calendar";
    QTest::newRow("an unknown path") << "/app/other" << 0 << "/app/other" << "Kelvaro Dez";
    // Only an open through the shell selects a bot from the query.
    QTest::newRow("the bots tab with a bot") << "/app/bots?bot=x" << 4 << QString() << QString();
}

void DezShellTest::startsFromThePathItIsGiven()
{
    QFETCH(QString, path);
    QFETCH(int, tab);
    QFETCH(QString, extraPath);
    QFETCH(QString, title);
    Shell x(path);
    QCOMPARE(x.shell->tab(), tab);
    QCOMPARE(x.shell->extraPath().value_or(QString()), extraPath);
    QCOMPARE(x.shell->extraTitle(), title);
    // Tab 0 is held from the start whatever the path is. Starting on "/app/positions" gives {0,
    // 1}; starting on an extra page gives {0}, as both members of the set are then 0.
    QCOMPARE(x.shell->held(), (QSet<int>{0, tab}));
    QCOMPARE(x.fixture.store->selectedBot(), DezStore::kDefaultBot);
    // The starting position is not a move: nothing goes into the history to come back to, and the
    // creator is not told a path it supplied itself.
    QVERIFY(x.shell->history().isEmpty());
    QVERIFY(x.reported.isEmpty());
}

void DezShellTest::backFromTheStartExtraPageShowsTheOverview()
{
    Shell x(QStringLiteral("/app/fund"));
    // Starting on an extra page left the history empty, so there is no earlier position to return
    // to and the overview takes its place. Unlike the start, this is a move and is reported.
    x.shell->backPage();
    QVERIFY(!x.shell->extraPath());
    QCOMPARE(x.shell->tab(), 0);
    QCOMPARE(x.reported, QStringList{QStringLiteral("/app/overview")});
    // An empty history leads to the overview as well.
    x.shell->select(3);
    x.shell->backPage();
    // The step before used up the single entry that select(3) had left, so this one runs on an
    // empty history and must still end on tab 0.
    x.shell->backPage();
    QCOMPARE(x.shell->tab(), 0);
    QCOMPARE(x.reported.last(), QStringLiteral("/app/overview"));
}

void DezShellTest::openingABotsPathSelectsTheBotFirst()
{
    Shell x;
    x.shell->openDesktop(QStringLiteral("Anything"), QStringLiteral("/app/bots?bot=x"));
    QCOMPARE(x.fixture.store->selectedBot(), QStringLiteral("x"));
    QCOMPARE(x.shell->tab(), 4);
    QVERIFY(!x.shell->extraPath());
    // The path reported is the tab's own, without the query: the bot now lives in the store's
    // selection and no longer in the path.
    QCOMPARE(x.reported, QStringList{QStringLiteral("/app/bots")});
}

void DezShellTest::selectingTheTabOnShowChangesNothing()
{
    Shell x(QStringLiteral("/app/history"));
    // The shell already stands on tab 2 with nothing over it, so there is neither a position to
    // remember nor a new path to report.
    x.shell->select(2);
    QVERIFY(x.shell->history().isEmpty());
    QVERIFY(x.reported.isEmpty());
    // Under an extra page the same tab is a move.
    x.shell->openDesktop(QStringLiteral("Journal"), QStringLiteral("/app/journal"));
    x.shell->select(2);
    // Two moves, two entries: tab 2 was remembered when the journal opened over it, and the
    // journal when tab 2 was selected again. Comparing tab numbers alone would miss the second
    // one, as the tab under the extra page is 2 all along.
    QCOMPARE(x.shell->history().size(), 2);
    QVERIFY(!x.shell->extraPath());
}

void DezShellTest::historyKeepsTheNewest30Positions()
{
    Shell x;
    // Each open remembers the position it leaves. The 31 opens therefore push the overview and
    // pages 0 to 29, one more than the limit of 30, so the oldest entry, the overview, drops out
    // and page 0 becomes the first. Page 30 is on show and not in the history.
    for (int i = 0; i < 31; ++i)
        x.shell->openDesktop(QStringLiteral("Page %1").arg(i), QStringLiteral("/app/page-%1").arg(i));
    QCOMPARE(x.shell->history().size(), OriginalDezShell::kHistoryLimit);
    QCOMPARE(x.shell->history().first().extraPath.value_or(QString()), QStringLiteral("/app/page-0"));
    x.shell->backPage();
    QCOMPARE(x.shell->extraPath().value_or(QString()), QStringLiteral("/app/page-29"));
    QCOMPARE(x.shell->extraTitle(), QStringLiteral("Page 29"));
    // After the one step back, 29 entries remain, pages 0 to 28. The first 29 rounds walk down to
    // page 0, and the 30th finds the history empty and falls back to the overview, although its
    // own entry was dropped long before.
    for (int i = 0; i < 30; ++i)
        x.shell->backPage();
    QCOMPARE(x.shell->tab(), 0);
    QVERIFY(!x.shell->extraPath());
}

void DezShellTest::theSamePathAndTitleAddOneHistoryEntry()
{
    Shell x;
    x.shell->openDesktop(QStringLiteral("Scale Up"), QStringLiteral("/app/scale-up"));
    // Path and title both equal what is on show, so the second open is no move: it adds no entry
    // and reports nothing.
    x.shell->openDesktop(QStringLiteral("Scale Up"), QStringLiteral("/app/scale-up"));
    QCOMPARE(x.shell->history().size(), 1);
    QCOMPARE(x.reported.size(), 1);
    // A new title on the same path does count as a move. The position left behind keeps the old
    // title, so going back can show it again.
    x.shell->openDesktop(QStringLiteral("Grow"), QStringLiteral("/app/scale-up"));
    QCOMPARE(x.shell->history().size(), 2);
    QCOMPARE(x.shell->extraTitle(), QStringLiteral("Grow"));
}

void DezShellTest::aCreatorUpdateShowsItsPathAgainOnlyWhenAsked()
{
    Shell x(QStringLiteral("/app/terminal"));
    x.shell->select(1);
    DezShellConfig same = x.config;
    // The config still names "/app/terminal" while tab 1 is on show. Without a new pathRequest
    // that difference means nothing, so an ordinary update cannot pull the member back to the
    // starting path.
    x.shell->setConfig(same);
    QCOMPARE(x.shell->tab(), 1); // nothing asked
    DezShellConfig again = x.config;
    again.pathRequest = 1;
    x.shell->setConfig(again);
    QCOMPARE(x.shell->tab(), 5);
    // Tab 1 stays held after the creator's request has moved the shell to tab 5; moving away does
    // not drop a built tab.
    QCOMPARE(x.shell->held(), (QSet<int>{0, 1, 5}));
    again.pathRequest = 2;
    x.shell->setConfig(again); // already on show
    QCOMPARE(x.shell->tab(), 5);
    DezShellConfig extra = x.config;
    // A path without a tab opens over the tab on show, which is why tab() still answers 5 below.
    extra.path = QStringLiteral("/app/billing");
    extra.pathRequest = 3;
    x.shell->setConfig(extra);
    QCOMPARE(x.shell->extraPath().value_or(QString()), QStringLiteral("/app/billing"));
    QCOMPARE(x.shell->extraTitle(), QStringLiteral("Plans & Billing"));
    QCOMPARE(x.shell->tab(), 5);
    // A creator's move is no move of the member's.
    QCOMPARE(x.shell->history().size(), 1);
    // Both records hold just the select(1) at the start: one entry for the terminal it left and
    // one report of the path it went to. The three path requests since then added to neither.
    QCOMPARE(x.reported, QStringList{QStringLiteral("/app/positions")});
}

void DezShellTest::aTabOffScreenIsToldOnceAndLeftAlone()
{
    Shell x(QStringLiteral("/app/analytics"));
    QVERIFY(x.page(0));
    QCOMPARE(x.page(0)->property("builtActive").toBool(), false); // held from the start, never shown
    QVERIFY(x.page(3));
    QCOMPARE(x.page(3)->property("builtActive").toBool(), true);
    QVERIFY(!x.page(1)); // built when first selected
    // Leaving tab 3 is what sends it the single false. The moves that follow, to tab 2 and then to
    // the journal, take place while it is already off screen and must not send another.
    x.shell->select(1);
    QVERIFY(x.page(1));
    QCOMPARE(x.page(3)->told, QList<bool>{false});
    x.shell->select(2);
    x.shell->openDesktop(QStringLiteral("Journal"), QStringLiteral("/app/journal"));
    QCOMPARE(x.page(3)->told, QList<bool>{false});
    QCOMPARE(x.page(1)->told, QList<bool>{false});
    // Coming back tells the page true but does not build it again, so whatever the page holds
    // survives the time it spent off screen.
    x.shell->select(3);
    QCOMPARE(x.page(3)->told, (QList<bool>{false, true}));
    QCOMPARE(x.built.value(3), 1);
    QCOMPARE(x.built.value(1), 1);
}

void DezShellTest::anotherAccountBuildsEveryHeldTabAfresh()
{
    Shell x;
    x.shell->select(2);
    x.shell->select(5);
    // A QPointer and not a bare pointer: if the old page is deleted this turns null, so the
    // comparison below cannot be misled by a new page that happens to be allocated at the same
    // address.
    const QPointer<RecordingPage> before = x.page(2);
    x.fixture.store->setAccount(QStringLiteral("acc-2"));
    QCOMPARE(x.shell->held(), (QSet<int>{0, 2, 5}));
    // One build when each tab was first held and one more for the new account. The tabs off screen
    // are included, so no page goes on showing the former account's data.
    for (int tab : {0, 2, 5})
        QCOMPARE(x.built.value(tab), 2);
    QVERIFY(x.page(2) != before);
    QCOMPARE(x.page(5)->property("builtActive").toBool(), true);
    QCOMPARE(x.page(2)->property("builtActive").toBool(), false);
}

void DezShellTest::navigationOpensReviewPagesAsExtraPages()
{
    Shell x;
    // The journal has no tab of its own, so the page is turned into its path and opened over the
    // current tab. A page that has a row in the tab table selects that tab, as strategy does at
    // the end of this case.
    x.shell->navigate(DezPage::journal);
    QCOMPARE(x.shell->extraPath().value_or(QString()), QStringLiteral("/app/journal"));
    QVERIFY(qobject_cast<JournalPage *>(x.shell->extraView()));
    QCOMPARE(x.shell->extraTitle(), QStringLiteral("Journal"));
    x.shell->navigate(DezPage::calendar);
    QCOMPARE(x.shell->extraTitle(), QStringLiteral("P&L Calendar"));
    // The month at a glance: the native calendar page, embedded and on show.
    auto *calendar = qobject_cast<NativePage *>(x.shell->extraView());
    QVERIFY(calendar);
    QCOMPARE(calendar->page(), DezPage::calendar);
    x.shell->navigate(DezPage::accounts);
    QCOMPARE(x.shell->extraPath().value_or(QString()), QStringLiteral("/app/accounts"));
    x.shell->navigate(DezPage::strategy);
    QCOMPARE(x.shell->tab(), 6);
    QVERIFY(!x.shell->extraPath());
}

// The sample workspace gives the shell no page builders: the studio and the smart calendar are
// the shell's own, as an extra page and as the pane beside the terminal.
void DezShellTest::withoutBuildersTheShellOpensTheStudioAndTheCalendarItself()
{
    StoreFixture fixture;
    const auto shell = bareShell(fixture, QStringLiteral("/app/overview"));
    // The check of the divider further down uses isVisible(), which is true only inside a window
    // that is itself shown.
    shell->show();
    shell->openDesktop(QStringLiteral("Smart Calendar"), QStringLiteral("/app/smart-calendar"));
    QVERIFY(qobject_cast<SmartCalendarPage *>(shell->extraView()));
    shell->openDesktop(QStringLiteral("Order Flow Studio"), QStringLiteral("/app/order-flow"));
    QVERIFY(qobject_cast<flow::OrderFlowStudioPage *>(shell->extraView()));
    shell->select(5);
    fixture.store->setDesktopTerminalStudio(std::nullopt, true);
    // The pane follows a change in the store, so the divider is waited for and not expected in the
    // same call.
    QTRY_VERIFY(shell->frame()->studioDivider()->isVisible());
    QVERIFY(shell->frame()->findChild<TerminalStudioPane *>()->findChild<flow::OrderFlowStudioPage *>());
}

void DezShellTest::theStrategyTabIsTheStrategyLibrary()
{
    StoreFixture fixture;
    const auto shell = bareShell(fixture, QStringLiteral("/app/strategy"));
    QCOMPARE(shell->tab(), 6);
    QVERIFY(shell->heldPage(6));
    // The held page is expected at once, but its view is waited for: the library may be put in
    // only when the event loop runs.
    QTRY_VERIFY(qobject_cast<CompanyStrategyLibrary *>(shell->heldPage(6)->view()));
    // Each card opens its strategy's research page in place.
    auto *library = qobject_cast<CompanyStrategyLibrary *>(shell->heldPage(6)->view());
    // The button is found by its object name, which ends in the strategy's key. The same key must
    // then come out of the research page's state, which proves that the card opened its own
    // strategy.
    library->findChild<QPushButton *>(QStringLiteral("strategy-open:kelvaro-premium"))->click();
    QVERIFY(library->researchPage());
    QCOMPARE(library->researchPage()->state()->companyStrategy(), QStringLiteral("kelvaro-premium"));
}

void DezShellTest::setupAndAutomationGoToTheRouteOpener()
{
    {
        Shell x(QStringLiteral("/app/overview"), true);
        x.shell->openDesktop(QStringLiteral("Setup"), QStringLiteral("/app/setup?step=2"));
        x.shell->openDesktop(QStringLiteral("MT5"), QStringLiteral("/app/automation"));
        // Both paths reach the opener whole, query included, and the shell itself stays where it
        // was: no extra page and no entry in the history.
        QCOMPARE(x.routed, (QStringList{QStringLiteral("/app/setup?step=2"), QStringLiteral("/app/automation")}));
        QVERIFY(!x.shell->extraPath());
        QVERIFY(x.shell->history().isEmpty());
    }
    // Without a route opener the setup path must not get lost, so the shell opens it as an
    // ordinary extra page.
    Shell x;
    x.shell->openDesktop(QStringLiteral("Account setup"), QStringLiteral("/app/setup"));
    QCOMPARE(x.shell->extraPath().value_or(QString()), QStringLiteral("/app/setup"));
}

void DezShellTest::pagesInsideOpenPathsThroughTheShell()
{
    Shell x;
    // Looked up from a page inside the shell, as a page's own code would do it: the page needs no
    // pointer to the shell.
    auto *navigation = WorkspaceNavigation::maybeOf(x.page(0));
    QVERIFY(navigation);
    navigation->openPage(QStringLiteral("Affiliates"), QStringLiteral("/app/affiliates"));
    QCOMPARE(x.shell->extraPath().value_or(QString()), QStringLiteral("/app/affiliates"));
    QCOMPARE(x.shell->frame()->header()->title()->text(), QStringLiteral("Affiliates"));
    auto *back = WorkspacePageBack::maybeOf(x.shell->extraView());
    QVERIFY(back);
    back->back();
    QCOMPARE(x.reported.last(), QStringLiteral("/app/overview"));
    // The sidebar and the header's back button move the same way.
    x.shell->frame()->sidebar()->entry(QStringLiteral("Analytics"))->click();
    QCOMPARE(x.shell->tab(), 3);
    x.shell->frame()->header()->backButton()->click();
    QCOMPARE(x.shell->tab(), 0);
}

void DezShellTest::allFeaturesOpenTheirPagesOnTheDesktop_data()
{
    QTest::addColumn<QString>("feature");
    QTest::addColumn<int>("tab");         // the tab it selects, or -1
    QTest::addColumn<QString>("extra");   // the extra page it opens, or empty
    QTest::newRow("a tab") << QStringLiteral("Positions") << 1 << QString();
    QTest::newRow("a native page") << QStringLiteral("Journal") << 7 << QStringLiteral("/app/journal");
    QTest::newRow("a workspace path") << QStringLiteral("App updates") << 7 << QStringLiteral("/app/updates");
}

// "All features" is the member's way to every page the tabs do not name.
void DezShellTest::allFeaturesOpenTheirPagesOnTheDesktop()
{
    QFETCH(QString, feature);
    QFETCH(int, tab);
    QFETCH(QString, extra);
    Shell x;
    DezShellConfig config = x.config;
    config.tabPages = {}; // the shell's own "more" page
    // The new shell is built before the assignment destroys the first one, so for a moment both
    // stand on the same store. The callbacks copied with the config still write into this case's
    // records.
    x.shell = std::make_unique<OriginalDezShell>(config);
    x.shell->frame()->sidebar()->entry(QStringLiteral("All features"))->click();
    DesktopTaskCard *card = nullptr;
    for (DesktopTaskCard *one : x.shell->findChildren<DesktopTaskCard *>()) {
        if (one->title() == feature)
            card = one;
    }
    QVERIFY(card);
    card->button()->click();
    QTRY_COMPARE(x.shell->extraPath().value_or(QString()), extra);
    // The tab column is read only for a row without an extra page: "Positions" must select tab 1.
    // For "Journal" and "App updates" the extra path alone decides.
    if (extra.isEmpty())
        QCOMPARE(x.shell->tab(), tab);
    if (feature == u"Positions") { // the positions page frames the member's broker book
        auto *page = qobject_cast<NativePage *>(x.shell->heldPage(tab)->view());
        QVERIFY(page);
        QCOMPARE(page->page(), DezPage::positions);
    }
}

// The Terminal tab holds the account's terminal page, told when it is the one on screen. The page
// is made in its held page: one moved in once made is styled again from top to bottom.
void DezShellTest::theTerminalTabShowsTheTerminalPage()
{
    Shell x;
    DezShellConfig config = x.config;
    config.tabPages = {};
    x.shell = std::make_unique<OriginalDezShell>(config);
    ParentMoves moves;
    qApp->installEventFilter(&moves);
    // Tab 5 has not been held so far, so this click makes the terminal page while the filter is in
    // place. Installed any later, the filter would miss the moment it is there to watch.
    x.shell->frame()->sidebar()->entry(QStringLiteral("Terminal"))->click();
    qApp->removeEventFilter(&moves);
    QCOMPARE(x.shell->tab(), 5);
    auto *page = qobject_cast<TerminalPage *>(x.shell->heldPage(5)->view());
    QVERIFY(page);
    // A page given its parent in the constructor is not yet a TerminalPage when that parent is
    // set, so it is not counted. One made first and moved in afterwards would count 1.
    QCOMPARE(moves.terminalPages, 0);
    QCOMPARE(page->state().store(), x.fixture.store.get());
    QVERIFY(page->state().active());
    x.shell->select(0);
    // Leaving the tab keeps the very same page and only makes it inactive; a page built again
    // would have another address.
    QCOMPARE(x.shell->heldPage(5)->view(), page);
    QVERIFY(!page->state().active());
}

// The extra page the member leaves can be a whole screen: it goes after the tab's first frame,
// not in front of it. Selected inside the running loop, as a click selects it.
void DezShellTest::theExtraPageLeftGoesAfterTheTabsFirstFrame()
{
    Shell x;
    x.shell->show();
    QVERIFY(QTest::qWaitForWindowExposed(x.shell.get()));
    x.shell->openDesktop(QStringLiteral("Journal"), QStringLiteral("/app/journal"));
    // Turns null when the page is deleted, which is how both the filter and the last check learn
    // that it has gone.
    QPointer<QWidget> left = x.shell->extraView();
    QVERIFY(left);
    QEventLoop loop;
    // Notes whether the page left behind still exists when tab 2 first paints, then ends the loop
    // once that page is gone. It overrides just a virtual method and declares no signals or slots,
    // so it can be a local type without Q_OBJECT.
    struct FirstPaint : QObject {
        QPointer<QWidget> *left = nullptr;
        Shell *x = nullptr;
        QEventLoop *loop = nullptr;
        bool painted = false;
        bool leftAliveAtPaint = false;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            // Tab 2 has no page until select(2) builds it, hence the null check before the
            // comparison. The painted flag lets only the first frame set leftAliveAtPaint, so
            // later paints cannot overwrite the answer.
            if (event->type() == QEvent::Paint && !painted && x->page(2) && watched == x->page(2)) {
                painted = true;
                leftAliveAtPaint = !left->isNull();
            }
            // Tested on every event of the application and not just on paints, so the first event
            // after the deletion ends the wait.
            if (painted && left->isNull())
                loop->quit();
            return false;
        }
    } paint;
    paint.left = &left;
    paint.x = &x;
    paint.loop = &loop;
    qApp->installEventFilter(&paint);
    QTimer::singleShot(0, x.shell.get(), [&] { x.shell->select(2); });
    // The limit only ends a wait that would never succeed.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    qApp->removeEventFilter(&paint);
    QVERIFY(paint.painted);
    QVERIFY(paint.leftAliveAtPaint);
    QVERIFY(left.isNull());
}

// The account's pages are made in their held pages too, the dashboard the shell opens on first.
void DezShellTest::theAccountPagesAreMadeInTheirPlace()
{
    Shell x;
    DezShellConfig config = x.config;
    config.tabPages = {};
    // Counting starts before the shell exists because the constructor already makes the dashboard
    // in tab 0. The shell being replaced holds recording pages, so its removal adds nothing to the
    // count.
    WidgetMoves<NativePage> pages;
    x.shell = std::make_unique<OriginalDezShell>(config);
    x.shell->frame()->sidebar()->entry(QStringLiteral("Positions"))->click();
    pages.stop();
    QVERIFY(qobject_cast<NativePage *>(x.shell->heldPage(0)->view()));
    QVERIFY(qobject_cast<NativePage *>(x.shell->heldPage(1)->view()));
    QCOMPARE(pages.moves, 0);
}

// Made in its held page: moved in once made, the whole studio would be styled again.
void DezShellTest::theBotsTabMakesItsStudioInItsPlace()
{
    Shell x;
    DezShellConfig config = x.config;
    config.tabPages = {};
    x.shell = std::make_unique<OriginalDezShell>(config);
    // Counting can start after the shell is made, as the studio is built by the click on its
    // sidebar entry. The check of the view below matters for the zero: without a studio there
    // would be no moves either.
    WidgetMoves<DesktopBotStudio> studio;
    x.shell->frame()->sidebar()->entry(QStringLiteral("Trading Bots"))->click();
    studio.stop();
    QCOMPARE(x.shell->tab(), 4);
    QVERIFY(qobject_cast<DesktopBotStudio *>(x.shell->heldPage(4)->view()));
    QCOMPARE(studio.moves, 0);
}

// A window shorter than the directory scrolls it: no card is squeezed until its button is cut off.
void DezShellTest::everyFeatureCardKeepsItsButtonInAShortWindow()
{
    Shell x;
    DezShellConfig config = x.config;
    config.tabPages = {};
    QWidget window;
    // A fixed size keeps the layout from enlarging the window to fit the shell's minimum height,
    // which would take away the shortage of room this case needs.
    window.setFixedSize(1280, 640);
    auto *layout = new QVBoxLayout(&window);
    auto *shell = new OriginalDezShell(config);
    // The layout hands the shell to the window, which deletes it. The window is declared after the
    // fixture, so the shell is gone before its store.
    layout->addWidget(shell);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    shell->frame()->sidebar()->entry(QStringLiteral("All features"))->click();
    // Lets the pending layout work run, as the geometry read below would otherwise be that of
    // cards not yet placed.
    QCoreApplication::processEvents();
    const QList<DesktopTaskCard *> cards = shell->findChildren<DesktopTaskCard *>();
    QVERIFY(!cards.isEmpty());
    for (DesktopTaskCard *card : cards) {
        // The button's rectangle in the coordinates of the card's parent. It must lie wholly
        // inside that parent: a button pushed out by a card squeezed too low would stick out at
        // the bottom.
        const QRect button(card->button()->mapTo(card->parentWidget(), QPoint(0, 0)), card->button()->size());
        QVERIFY2(card->parentWidget()->rect().contains(button), qPrintable(card->title()));
    }
}

// Where content stands inside the area that scrolls it: its distance from the area's left,
// top and right (the scroll bar's side).
QMargins roomAround(const QWidget *inside, QRect content)
{
    const QScrollArea *scroll = nullptr;
    // The walk begins at the widget itself and stops at the nearest scroll area, so with nested
    // areas the inner one is measured. With none at all the result is zero margins.
    for (const QWidget *w = inside; w && !scroll; w = w->parentWidget())
        scroll = qobject_cast<const QScrollArea *>(w);
    if (!scroll)
        return {};
    const QRect shown(inside->mapTo(scroll->viewport(), content.topLeft()), content.size());
    // QRect::right() is the last column inside the rectangle, hence the extra 1. In a viewport
    // 1000 wide, content at 20 with a width of 960 ends in column 979, and 1000 - 979 - 1 leaves
    // 20, equal to the left side. The bottom is not measured and is always 0.
    return QMargins(shown.left(), shown.top(), scroll->viewport()->width() - shown.right() - 1, 0);
}

// "All features" leaves the room every desktop page of the workspace leaves: its heading and its
// cards stand as far from the sidebar, the header and the scroll bar as the dashboard's content.
void DezShellTest::allFeaturesKeepsTheWorkspacesMargins()
{
    StoreFixture fixture;
    std::unique_ptr<OriginalDezShell> shell = bareShell(fixture, QStringLiteral("/app/overview"));
    shell->resize(1440, 860);
    shell->show();
    QVERIFY(QTest::qWaitForWindowExposed(shell.get()));
    auto *dashboard = qobject_cast<NativePage *>(shell->heldPage(0)->view());
    QVERIFY(dashboard);
    QWidget *body = dashboard->findChild<QWidget *>(QStringLiteral("native-page-body"));
    QVERIFY(body && body->layout());
    // The dashboard's room, once its body stands at the width of its scroll area.
    QMargins workspace;
    // The measurement is assigned inside the condition, so each retry takes it afresh and the
    // variable ends up with the values that passed. Equal room on the left and right is the sign
    // that the body has reached its final width.
    QTRY_VERIFY((workspace = roomAround(body, body->layout()->contentsRect())).left() > 0 && workspace.top() > 0
                && workspace.right() == workspace.left());

    shell->frame()->sidebar()->entry(QStringLiteral("All features"))->click();
    QCoreApplication::processEvents();
    auto *directory = shell->findChild<DesktopFeatureDirectory *>();
    QVERIFY(directory && directory->isVisible());
    auto *intro = directory->findChild<DesktopPageIntro *>();
    QVERIFY(intro);
    // The heading must match on the left, top and right exactly. Positions are taken in the
    // viewport, so this also relies on neither page being scrolled.
    QCOMPARE(roomAround(intro, intro->rect()), workspace);
    for (DesktopTaskCard *card : directory->cards()) {
        const QMargins room = roomAround(card, card->rect());
        // Only a lower bound for the cards: where several stand side by side, an inner one is
        // further from an edge than the margin, but none may come closer.
        QVERIFY2(room.left() >= workspace.left() && room.right() >= workspace.right(),
                 qPrintable(QStringLiteral("%1: %2 from the left, %3 from the right").arg(card->title()).arg(room.left()).arg(room.right())));
    }
}

// The Affiliates page stands on the workspace's ground, the one the frame paints behind every
// page: beside its centred column the member sees the theme's colour, not a bare grey.
void DezShellTest::affiliatesStandsOnTheWorkspacesGround()
{
    StoreFixture fixture;
    std::unique_ptr<OriginalDezShell> shell = bareShell(fixture, QStringLiteral("/app/affiliates"));
    shell->resize(1440, 860);
    shell->show();
    QVERIFY(QTest::qWaitForWindowExposed(shell.get()));
    QCOMPARE(shell->extraPath().value_or(QString()), QStringLiteral("/app/affiliates"));
    QWidget *page = shell->findChild<QWidget *>(QStringLiteral("affiliates-page"));
    QVERIFY(page && page->isVisible());
    QCoreApplication::processEvents();
    DesktopShellFrame *frame = shell->frame();
    // Everything the member would see, the page and its children included, to be compared with the
    // frame's background alone.
    const QImage shown = shell->grab().toImage();
    QImage ground(frame->size(), QImage::Format_ARGB32_Premultiplied);
    // The flags leave out DrawChildren, so only the frame's own background is painted and no page
    // can cover it.
    frame->render(&ground, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    // One spot near the left edge at half height and one near the lower right corner, both meant
    // to fall beside the centred column where the page has nothing of its own to draw.
    for (const QPoint &spot : {QPoint(8, page->height() / 2), QPoint(page->width() - 24, page->height() - 8)}) {
        // The same spot is mapped twice, once to the shell and once to the frame, because each
        // picture has its origin at the widget it was taken from.
        const QColor seen = shown.pixelColor(page->mapTo(shell.get(), spot));
        const QColor behind = ground.pixelColor(page->mapTo(frame, spot));
        QVERIFY2(seen == behind, qPrintable(QStringLiteral("at %1, %2 the page shows %3 where the workspace's ground is %4")
                                                .arg(spot.x()).arg(spot.y()).arg(seen.name(), behind.name())));
    }
}

void DezShellTest::theBellCountsUnreadItemsAndOpensTheInbox_data()
{
    QTest::addColumn<int>("unread");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("tip");
    QTest::newRow("none") << 0 << QString() << QStringLiteral("Notifications");
    QTest::newRow("some") << 5 << QStringLiteral("5") << QStringLiteral("5 unread notifications");
    // The badge stops at "99+" while the tip keeps the exact number, so 120 is still readable
    // somewhere. With nothing unread, the badge is empty and the tip carries no number.
    QTest::newRow("many") << 120 << QStringLiteral("99+") << QStringLiteral("120 unread notifications");
}

void DezShellTest::theBellCountsUnreadItemsAndOpensTheInbox()
{
    QFETCH(int, unread);
    QFETCH(QString, badge);
    QFETCH(QString, tip);
    StoreFixture f;
    // The routes have to be in place before the refresh below asks the server for the items.
    addActivityRoutes(f.server, unreadActivityItems(unread));
    f.signIn(QStringLiteral("acc-1"));
    // Declared before the shell, which holds a bare pointer to it through the config, and so
    // destroyed after it.
    MemberActivity activity(f.store.get());
    DezShellConfig config;
    config.store = f.store.get();
    config.activity = &activity;
    // Plain widgets take the place of the tab and extra pages, so this case rests on the header
    // and the activity count and not on what a real page would load.
    config.tabPages = [](QWidget *, int, bool) { return new QWidget; };
    config.extraPages = [](QWidget *, const QString &, const QString &) { return new QWidget; };
    OriginalDezShell shell(config);
    startDetached(activity.refresh());
    // The refresh was started without being awaited, so both the end of loading and the expected
    // number are waited for.
    QTRY_VERIFY(!activity.loading() && activity.unread() == unread);
    QAbstractButton *bell = shell.notificationButton();
    QVERIFY(bell);
    auto *count = shell.frame()->header()->badge();
    // The shell is never shown here, so isVisible() would be false for any badge. isVisibleTo()
    // asks whether the badge would appear if the bell did. A hidden badge reads as an empty text,
    // the value of the "none" row.
    QTRY_COMPARE(count->isVisibleTo(bell) ? count->text() : QString(), badge);
    QCOMPARE(bell->toolTip(), tip);
    if (unread > 0) {
        // The same badge as the chat's beside it: its size, its red and its round ends.
        ChatCount chat(unread);
        // The chat's badge stands in no layout, so it has to be given its natural size before it
        // can be measured or drawn.
        chat.resize(chat.sizeHint());
        // Both badges are drawn on the same white in the same image format, so the comparison
        // covers every pixel, the corners outside the round ends included.
        const auto onWhite = [](QWidget *drawn) {
            QImage picture(drawn->size(), QImage::Format_ARGB32);
            picture.fill(Qt::white);
            drawn->render(&picture);
            return picture;
        };
        QCOMPARE(count->size(), chat.size());
        QCOMPARE(onWhite(count), onWhite(&chat));
    }
    bell->click();
    // The click has to act at once, as nothing waits between it and this check.
    QCOMPARE(shell.extraPath(), std::optional<QString>(QStringLiteral("/app/notifications")));
    QCOMPARE(shell.extraTitle(), QStringLiteral("Notifications"));
}

void DezShellTest::theMenusNotificationsRowWearsTheOneBadge_data()
{
    // No row with zero: this case looks for a drawn badge, and the numbers chosen cover one shown
    // in full and one above 99.
    QTest::addColumn<int>("unread");
    QTest::newRow("some") << 5;
    QTest::newRow("many") << 120;
}

// The Dez menu's notifications row carries the badge of the header's bell and of the chat: one look.
void DezShellTest::theMenusNotificationsRowWearsTheOneBadge()
{
    QFETCH(int, unread);
    StoreFixture f;
    addActivityRoutes(f.server, unreadActivityItems(unread));
    f.signIn(QStringLiteral("acc-1"));
    MemberActivity activity(f.store.get());
    DezShellConfig config;
    config.store = f.store.get();
    config.activity = &activity;
    config.tabPages = [](QWidget *, int, bool) { return new QWidget; };
    config.extraPages = [](QWidget *, const QString &, const QString &) { return new QWidget; };
    OriginalDezShell shell(config);
    shell.resize(1200, 800);
    // Unlike the bell's case, this one needs a window on screen: the brand takes a real mouse
    // click, and the row must be visible before it is grabbed.
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    startDetached(activity.refresh());
    QTRY_VERIFY(!activity.loading() && activity.unread() == unread);
    QWidget *brand = shell.frame()->header()->brand();
    QTest::mouseClick(brand, Qt::LeftButton, {}, brand->rect().center());
    // The menu is created in answer to the click and is waited for before it is looked up, so the
    // pointer taken next is not null.
    QTRY_VERIFY(shell.findChild<DezMenu *>());
    auto *menu = shell.findChild<DezMenu *>();
    auto *row = qobject_cast<NotificationMenuItem *>(menu->row(QStringLiteral("menu-notifications")));
    QVERIFY(row);
    // A row without a width would give an empty picture, so the grab waits until the menu has been
    // laid out.
    QTRY_VERIFY(row->isVisible() && row->width() > 0);
    QVERIFY2(kitCountBadgeIn(row->grab().toImage(), unread),
             qPrintable(QStringLiteral("the notifications row shows no kit badge of %1").arg(unread)));
    closeDezPanel(menu, QVariant());
}

void DezShellTest::anExtraPageNeverSurvivesBeingLeft()
{
    Shell x;
    int asked = 0;
    DezShellConfig config = x.config;
    // Returning null means "not mine" and leaves the path to the shell. The query is taken off
    // before the comparison, and the count goes up only for the path that is really built.
    config.pageBuilder = [&asked](QWidget *, const QString &path) -> QWidget * {
        if (QUrl(path).path() != QStringLiteral("/app/fund"))
            return nullptr;
        ++asked;
        return new QWidget;
    };
    // No new pathRequest comes with this config, so it replaces the builder and leaves the
    // overview on show.
    x.shell->setConfig(config);
    x.shell->openDesktop(QStringLiteral("Private fund"), QStringLiteral("/app/fund"));
    QCOMPARE(asked, 1);
    x.shell->select(1);
    x.shell->backPage();
    // Selecting tab 1 dropped the fund page, so stepping back has to ask the builder a second
    // time. A count still at 1 would mean the old page had been kept.
    QCOMPARE(asked, 2);
    x.shell->openDesktop(QStringLiteral("Academy"), QStringLiteral("/app/academy"));
    // The builder answered null for this path, and the shell supplied its own page.
    QVERIFY(qobject_cast<AcademyPage *>(x.shell->extraView()));
    // A page nobody builds says so.
    x.shell->openDesktop(QStringLiteral("Find traders"), QStringLiteral("/app/traders"));
    auto *sentence = x.shell->extraView()->findChild<DezText *>(QStringLiteral("pending-sentence"));
    QVERIFY(sentence);
    QCOMPARE(sentence->text(), QStringLiteral("This part of Kelvaro Dez is not available yet."));
}

void DezShellTest::membersOnlyOpenersDoNothingInTheSample()
{
    Shell x;
    x.shell->openFund();
    QCOMPARE(x.shell->extraTitle(), QStringLiteral("Private fund"));
    // From here on the store is in preview, and the two openers that follow must leave the fund
    // page and its title as they are.
    x.fixture.store->startPreview();
    x.shell->openFeed();
    x.shell->openAcademy();
    QCOMPARE(x.shell->extraTitle(), QStringLiteral("Private fund"));
    // The one entry is the overview, remembered when the fund opened. An opener that had moved the
    // shell in the preview would have added another.
    QCOMPARE(x.shell->history().size(), 1);
}

// The moc include that follows is needed because classes with Q_OBJECT are defined in this source
// file and not in a header.
DEZ_TEST_MAIN(DezShellTest)
#include "dez_shell_test.moc"
