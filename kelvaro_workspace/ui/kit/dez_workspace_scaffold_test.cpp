/*
 * Checks the scaffold in two ways. The first tests call the static plan() and compare entries,
 * labels and flags for chosen widths and platforms, with no window involved. The later ones show a
 * real scaffold and measure its bars, press its buttons and resize it across the breakpoints. The
 * last test covers the panel's border, which depends on an accessibility setting shared by the
 * whole process, so it puts that setting back.
 */
#include "kelvaro_workspace/ui/kit/dez_workspace_scaffold.h"

#include "testing/test_main.h"

#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/workspace_navigation.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

using namespace dez;

namespace {

// Reduces entries to their labels, so that one comparison checks both which sections appear and in
// what order.
QStringList labels(const QList<ScaffoldEntry> &entries)
{
    QStringList out;
    for (const ScaffoldEntry &e : entries)
        out << e.label;
    return out;
}

// The smallest usable page: no callbacks, no body, scope flag off. Each test adds just the fields
// it is about.
DezWorkspaceScaffold::Fields fieldsFor(DezSection section)
{
    DezWorkspaceScaffold::Fields f;
    f.title = QStringLiteral("Page");
    f.section = section;
    return f;
}

} // namespace

class DezWorkspaceScaffoldTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this slot first, and a failure here skips the tests. An empty list means the
    // fonts loaded; the pixel sizes checked below rely on them.
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }
    void layoutBreakpoints_data();
    void layoutBreakpoints();
    void ownSectionAlone();
    void terminalWithExplicitActions();
    void navigationScopeGivesFiveCells();
    void busyShowsAllButDisablesScopeActions();
    void desktopLabels();
    void menuRunsEntries();
    void phoneBarOfThreeCells();
    void accountElement_data();
    void accountElement();
    void phoneAccountStrip();
    void scopeChangeRebuilds();
    void panelBorder();
};

void DezWorkspaceScaffoldTest::layoutBreakpoints_data()
{
    QTest::addColumn<int>("platform");
    QTest::addColumn<double>("width");
    QTest::addColumn<bool>("desktop");
    QTest::addColumn<bool>("rail");
    // The rows sit right on the limits: 999 is still the phone layout, 1000 is desktop with the
    // rail, and 1100 is desktop with the full sidebar.
    QTest::newRow("touch at 999") << int(DezPlatform::android) << 999.0 << false << false;
    QTest::newRow("touch at 1000") << int(DezPlatform::android) << 1000.0 << true << true;
    QTest::newRow("touch at 1100") << int(DezPlatform::android) << 1100.0 << true << false;
    QTest::newRow("Linux counts by width") << int(DezPlatform::linuxOS) << 999.0 << false << false;
    // Width does not decide desktop here, but it still decides the rail: 500 is below 1100.
    QTest::newRow("Windows at any width") << int(DezPlatform::windows) << 500.0 << true << true;
    QTest::newRow("macOS wide") << int(DezPlatform::macOS) << 1400.0 << true << false;
}

void DezWorkspaceScaffoldTest::layoutBreakpoints()
{
    QFETCH(int, platform);
    QFETCH(double, width);
    QFETCH(bool, desktop);
    QFETCH(bool, rail);
    const ScaffoldPlan plan = DezWorkspaceScaffold::plan(fieldsFor(DezSection::home), width, DezPlatform(platform), nullptr);
    QCOMPARE(plan.desktop, desktop);
    QCOMPARE(plan.compactRail, rail);
}

void DezWorkspaceScaffoldTest::ownSectionAlone()
{
    const ScaffoldPlan plan = DezWorkspaceScaffold::plan(fieldsFor(DezSection::history), 400, DezPlatform::android, nullptr);
    QCOMPARE(labels(plan.visible), QStringList({QStringLiteral("History")}));
    // The page's own section is listed without an action, so whoever draws it must cope with an
    // empty function.
    QVERIFY(!plan.visible.first().action);
    QVERIFY(!plan.bottomBarShown);
}

void DezWorkspaceScaffoldTest::terminalWithExplicitActions()
{
    auto fields = fieldsFor(DezSection::terminal);
    fields.onHome = [] {};
    fields.onTrade = [] {};
    ScaffoldPlan plan = DezWorkspaceScaffold::plan(fields, 400, DezPlatform::android, nullptr);
    // Terminal stands between Home and Trade here. With a navigation scope the order is Home,
    // Trade, Terminal, as the next test shows.
    QCOMPARE(labels(plan.bottomBar), QStringList({QStringLiteral("Home"), QStringLiteral("Terminal"), QStringLiteral("Trade")}));
    QVERIFY(plan.bottomBarShown);
    // Assigning nullptr empties the functions, so both entries drop out and Terminal is left
    // alone.
    fields.onHome = nullptr;
    fields.onTrade = nullptr;
    plan = DezWorkspaceScaffold::plan(fields, 400, DezPlatform::android, nullptr);
    QCOMPARE(plan.visible.size(), 1);
    QVERIFY(!plan.bottomBarShown);
}

void DezWorkspaceScaffoldTest::navigationScopeGivesFiveCells()
{
    QWidget home;
    QList<DezSection> opened;
    auto *scope = DezWorkspaceNavigation::install(&home, [&](DezSection s) { opened << s; });
    auto fields = fieldsFor(DezSection::billing);
    fields.useWorkspaceNavigation = true;
    const ScaffoldPlan plan = DezWorkspaceScaffold::plan(fields, 400, DezPlatform::android, scope);
    // Billing is the current page, yet it gets no cell of its own below: the sidebar list has all
    // 15 sections and the bottom bar keeps its five.
    QCOMPARE(plan.visible.size(), 15);
    QCOMPARE(labels(plan.bottomBar), QStringList({QStringLiteral("Home"), QStringLiteral("Trade"), QStringLiteral("Terminal"),
                                                  QStringLiteral("History"), QStringLiteral("Analytics")}));
    // Cell 3 is History. Its action has to reach the callback given to install() with that
    // section, before the call returns.
    plan.bottomBar[3].action();
    QCOMPARE(opened, QList<DezSection>({DezSection::history}));
    // Without the flag the scope is not used.
    fields.useWorkspaceNavigation = false;
    QCOMPARE(DezWorkspaceScaffold::plan(fields, 400, DezPlatform::android, scope).visible.size(), 1);
}

void DezWorkspaceScaffoldTest::busyShowsAllButDisablesScopeActions()
{
    QWidget home;
    auto *scope = DezWorkspaceNavigation::install(&home, [](DezSection) {});
    auto fields = fieldsFor(DezSection::trade);
    fields.useWorkspaceNavigation = true;
    fields.busy = true;
    // The page's own callback. Busy takes away the actions that come from the scope, but not this
    // one.
    fields.onHome = [] {};
    const ScaffoldPlan plan = DezWorkspaceScaffold::plan(fields, 1300, DezPlatform::windows, scope);
    QCOMPARE(plan.visible.size(), 15);
    int withAction = 0;
    for (const ScaffoldEntry &e : plan.visible)
        withAction += e.action ? 1 : 0;
    // Of the 15 entries the 14 others stay visible without an action, so the layout does not jump
    // while the page is busy.
    QCOMPARE(withAction, 1);
    QVERIFY(plan.visible.first().action);
}

void DezWorkspaceScaffoldTest::desktopLabels()
{
    QWidget home;
    auto *scope = DezWorkspaceNavigation::install(&home, [](DezSection) {});
    auto fields = fieldsFor(DezSection::home);
    fields.useWorkspaceNavigation = true;
    const QStringList desktop = labels(DezWorkspaceScaffold::plan(fields, 1300, DezPlatform::windows, scope).visible);
    QCOMPARE(desktop.first(), QStringLiteral("Dashboard"));
    QVERIFY(desktop.contains(QStringLiteral("Trade Manager")));
    const QStringList phone = labels(DezWorkspaceScaffold::plan(fields, 400, DezPlatform::android, scope).visible);
    QCOMPARE(phone.first(), QStringLiteral("Home"));
    QVERIFY(phone.contains(QStringLiteral("Trade")));
    // The longer label needs the scope as well as the desktop layout: without a scope the same
    // 1300 px width says "Trade".
    fields.useWorkspaceNavigation = false;
    fields.onTrade = [] {};
    QVERIFY(labels(DezWorkspaceScaffold::plan(fields, 1300, DezPlatform::windows, nullptr).visible).contains(QStringLiteral("Trade")));
}

void DezWorkspaceScaffoldTest::menuRunsEntries()
{
    int homes = 0;
    auto fields = fieldsFor(DezSection::history);
    fields.onHome = [&] { ++homes; };
    // No body is set here, so this also shows that a scaffold works with a null one.
    DezWorkspaceScaffold scaffold(fields);
    scaffold.resize(1300, 800);
    scaffold.show();
    QCOMPARE(scaffold.leadingButton()->toolTip(), QStringLiteral("Open Kelvaro menu"));
    const auto items = scaffold.menu()->actions();
    // One entry comes from onHome and one from the page's own section, History.
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0]->text(), QStringLiteral("Dashboard"));
    items[0]->trigger();
    items[1]->trigger();  // the own section without an action does nothing
    QCOMPARE(homes, 1);
    // The sidebar at full width: 218 wide, then 14 px to the page.
    QCOMPARE(scaffold.sidebar()->width(), 218);
    QCOMPARE(scaffold.appBar()->mapTo(&scaffold, QPoint()).x(), 232);
    QCOMPARE(scaffold.appBar()->height(), 56);
    auto *title = scaffold.findChild<DezText *>(QStringLiteral("scaffold-title"));
    QCOMPARE(title->text(), QStringLiteral("Page"));
    QCOMPARE(title->resolvedStyle().size, 17.0);
    QCOMPARE(title->resolvedColour().rgba(), 0xFF131722u);
    // The compact rail below 1100.
    scaffold.resize(1050, 800);
    // 1050 lies between the limits of 1000 and 1100. The scaffold is visible, so the resize event
    // has been handled by now, and the sidebar is fetched afresh because the rebuild may have
    // replaced it.
    QCOMPARE(scaffold.sidebar()->width(), 74);
    QCOMPARE(scaffold.navigationButtons().first()->toolTip(), QStringLiteral("Dashboard"));
}

void DezWorkspaceScaffoldTest::phoneBarOfThreeCells()
{
    auto fields = fieldsFor(DezSection::terminal);
    fields.onHome = [] {};
    fields.onTrade = [] {};
    fields.onBack = [] {};
    fields.body = new QLabel(QStringLiteral("body"));
    DezWorkspaceScaffold scaffold(fields);
    // 420 is below the limit of 1000 that applies where the width decides the layout.
    scaffold.resize(420, 800);
    scaffold.show();
    QVERIFY(!scaffold.sidebar());
    QWidget *bar = scaffold.bottomBar();
    QVERIFY(bar);
    QCOMPARE(bar->x(), 14);
    // The bar keeps 14 px free on either side, which leaves 392.
    QCOMPARE(bar->width(), 420 - 28);
    // QRect::bottom() is the last row inside the rectangle, hence the 1 added to get the true edge
    // at 792.
    QCOMPARE(bar->geometry().bottom() + 1, 800 - 8);
    const auto cells = scaffold.navigationButtons();
    QCOMPARE(cells.size(), 3);
    // The cast is unchecked and relies on the bottom bar being made of NavigationItem buttons.
    // Index 1 is Terminal in the order Home, Terminal, Trade.
    auto *terminal = static_cast<NavigationItem *>(cells[1]);
    QCOMPARE(terminal->label(), QStringLiteral("Terminal"));
    QVERIFY(terminal->selected());
    QVERIFY(!terminal->wide());
    // With onBack set, the leading button goes back; without it, as in menuRunsEntries, it opens
    // the menu.
    QCOMPARE(scaffold.leadingButton()->toolTip(), QStringLiteral("Back to account"));
    // The body ends 4 px above the bar.
    QCOMPARE(fields.body->mapTo(&scaffold, QPoint(0, fields.body->height())).y() + 4, bar->y());
}

void DezWorkspaceScaffoldTest::accountElement_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("element");
    // The two widths are one pixel apart on either side of the limit where the label has room to
    // be written out.
    QTest::newRow("1199 icon") << 1199 << QStringLiteral("account-label-icon");
    QTest::newRow("1200 text") << 1200 << QStringLiteral("account-label-box");
}

void DezWorkspaceScaffoldTest::accountElement()
{
    QFETCH(int, width);
    QFETCH(QString, element);
    auto fields = fieldsFor(DezSection::terminal);
    fields.accountLabel = QStringLiteral("Exness-MT5Real · 8123");
    DezWorkspaceScaffold scaffold(fields);
    scaffold.resize(width, 700);
    scaffold.show();
    QCOMPARE(scaffold.accountElement()->objectName(), element);
    // The tooltip holds the full label in both forms, so the icon form still tells which account
    // is in use.
    QCOMPARE(scaffold.accountElement()->toolTip(), fields.accountLabel);
    if (width >= 1200)
        QCOMPARE(scaffold.accountElement()->width(), 260);
}

void DezWorkspaceScaffoldTest::phoneAccountStrip()
{
    auto fields = fieldsFor(DezSection::terminal);
    fields.accountLabel = QStringLiteral("Account 8123");
    fields.accountPicker = new QLabel(QStringLiteral("picker"));
    {
        // On a phone without a scope the picker is not shown, and neither is the strip.
        DezWorkspaceScaffold scaffold(fields);
        scaffold.resize(400, 700);
        scaffold.show();
        QVERIFY(!scaffold.accountElement());
        QVERIFY(!scaffold.accountStrip());
        // This has to be asked inside the block, while the scaffold that was given the picker
        // still exists.
        QVERIFY(!fields.accountPicker->isVisible());
    }
    // From here the fields carry the label alone, and the label does get a strip on a phone
    // without a scope.
    fields.accountPicker = nullptr;
    DezWorkspaceScaffold scaffold(fields);
    scaffold.resize(400, 700);
    scaffold.show();
    QVERIFY(scaffold.accountStrip());
    QVERIFY(scaffold.accountStrip()->isVisible());
}

void DezWorkspaceScaffoldTest::scopeChangeRebuilds()
{
    QWidget home;
    auto *scope = DezWorkspaceNavigation::install(&home, [](DezSection) {});
    auto fields = fieldsFor(DezSection::home);
    fields.useWorkspaceNavigation = true;
    // The fields hold no scope, so the scaffold has to find it through its parent. The parent also
    // owns the scaffold, which is why it is made with new and not deleted here.
    auto *scaffold = new DezWorkspaceScaffold(fields, &home);
    scaffold->resize(1300, 800);
    home.show();
    QCOMPARE(scaffold->navigationButtons().size(), 15);
    QList<DezSection> opened;
    // Swaps the callback after the chrome was built; the old one ignores its section.
    scope->setOpenSection([&](DezSection s) { opened << s; });
    // The buttons are read again, as those from before the swap may be gone. History is at index 2
    // in the full list, though it is cell 3 of the phone bar.
    scaffold->navigationButtons()[2]->click();
    QCOMPARE(opened, QList<DezSection>({DezSection::history}));
}

void DezWorkspaceScaffoldTest::panelBorder()
{
    DezGlassPanel panel(nullptr, 12);
    QCOMPARE(panel.borderColour().rgba(), 0xFFE4E8EEu);
    // This setting is global. The same panel object must answer with the new colour, so the border
    // cannot be fixed at construction.
    setPlatformAccessibility(PlatformAccessibility{true, false, 1.0});
    QCOMPARE(panel.borderColour().rgba(), 0xFF7788A5u);
    // Back to the defaults, so that high contrast does not leak into whatever runs next.
    setPlatformAccessibility({});
}

DEZ_TEST_MAIN(DezWorkspaceScaffoldTest)
#include "dez_workspace_scaffold_test.moc"
