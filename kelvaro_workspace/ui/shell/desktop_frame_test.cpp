/*
 * Drives a real shell in its own window over a fixture store and checks how the frame divides that
 * window, which shortcuts act in which state, and what ends up in the stored "desktopLayout"
 * preference. A test builds a Framed, which signs in, shows the window and hands out the shell's
 * frame; keys, clicks or direct calls then go in, and geometry, flags and the stored layout are
 * read back. Effects that need the event loop, such as animation, focus and window resizes, are
 * awaited with the QTRY macros, while the rest are compared at once. Platform and window chrome
 * overrides are global, so cleanup() takes them back.
 */
#include "kelvaro_workspace/ui/shell/desktop_frame.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/shell/desktop_chrome.h"
#include "kelvaro_workspace/ui/shell/desktop_sidebar.h"
#include "kelvaro_workspace/ui/shell/dez_shell.h"
#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// A shell in a window of its own, its tabs and extra pages plain widgets.
struct Framed {
    explicit Framed(int width = 1400, QString path = QStringLiteral("/app/overview"), QJsonObject layout = {})
    {
        QJsonObject preferences;
        // An empty layout leaves the preference out altogether, so a test can tell a first run
        // from a stored choice by looking at layout().
        if (!layout.isEmpty())
            preferences.insert(QStringLiteral("desktopLayout"), layout);
        fixture.signIn(QStringLiteral("acc-1"), preferences);
        DezShellConfig config;
        config.store = fixture.store.get();
        config.path = std::move(path);
        config.tabPages = [](QWidget *, int, bool) { return new QWidget; };
        config.extraPages = [](QWidget *, const QString &, const QString &) { return new QWidget; };
        window.resize(width, 800);
        auto *column = new QVBoxLayout(&window);
        // Without margins the frame is exactly as wide as the window, which is what lets the tests
        // work with widths such as 992 or 999.
        column->setContentsMargins(0, 0, 0, 0);
        shell = new OriginalDezShell(config);
        column->addWidget(shell);
        window.show();
        // The frame is used only once the window is exposed, because before that its children have
        // no dependable geometry or visibility.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        frame = shell->frame();
    }
    // Sends the press straight to the frame, so it needs neither an active window nor the keyboard
    // focus. Delivery is synchronous, and the result can be compared on the next line. With
    // `repeat` set the event is marked as an auto-repeat of a held key.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier, bool repeat = false)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), repeat);
        QCoreApplication::sendEvent(frame, &press);
    }
    // Read from the store at each call, so it reflects what the last action wrote.
    QJsonObject layout() const { return object(fixture.store->preferenceMap().value(u"desktopLayout")); }

    // Declared before the window because members are destroyed in reverse order: the window and
    // the shell inside it go first, while the store they use still exists.
    StoreFixture fixture;
    QWidget window;
    OriginalDezShell *shell = nullptr;
    DesktopShellFrame *frame = nullptr;
};

} // namespace

// Qt Test runs these slots in the order declared. The slot ending in _data supplies the rows for
// its namesake, and cleanup() runs after each test and each row, failed ones included.
class DesktopFrameTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void aFirstRunShowsAnOpenSidebarAndARailOnTheTerminal();
    void aNarrowTouchScreenTurnsTheSidebarIntoADrawer();
    void theStudioPaneTakesItsShareOfThePageArea();
    void theStudioShortcutWorksWithoutRoomForThePane();
    void focusModeOnlyOnTheTerminalAndTheOrderFlowPage();
    void aHeldKeyActsAtEveryRepeat_data();
    void aHeldKeyActsAtEveryRepeat();
    void aDividerReleasedWithoutMovingStoresNothing();
    void theHeaderHasNoBackOnTheFeedOrAtTheStart();
    void overTheCustomCaptionTheStripStaysAndGoesWithTheShell();
    void sidebarChoicesReachTheShell();
    void theKeysComeBackAfterTheJumpList();
};

// Uses real keyboard focus instead of Framed::key(), since the question here is which widget holds
// the keyboard once the dialog has closed.
void DesktopFrameTest::theKeysComeBackAfterTheJumpList()
{
    Framed x;
    x.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&x.window));
    QTRY_VERIFY(x.frame->hasFocus());
    QTest::keyClick(x.frame, Qt::Key_K, Qt::ControlModifier);
    DesktopJumpList *list = nullptr;
    // The list and its focus are awaited before Escape is sent; the field must hold the keyboard
    // first, or the test would not show focus leaving it.
    QTRY_VERIFY((list = x.window.findChild<DesktopJumpList *>()));
    QTRY_VERIFY(list->field()->hasFocus());
    QTest::keyClick(list->field(), Qt::Key_Escape);
    QTRY_VERIFY(x.frame->hasFocus());
    // Goes to whichever widget has the focus now, as a user's key would. Tabs count from zero, so
    // Ctrl+3 gives tab 2.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_3, Qt::ControlModifier);
    QCOMPARE(x.shell->tab(), 2);
}

// The chrome's functions refer to a test's local variables, so they must be dropped before another
// test builds a shell.
void DesktopFrameTest::cleanup()
{
    setRunningPlatformForTesting(std::nullopt);
    setDesktopWindowChrome({});
}

void DesktopFrameTest::aFirstRunShowsAnOpenSidebarAndARailOnTheTerminal()
{
    Framed x;
    QCOMPARE(x.frame->sidebarWidth(), 232);
    QCOMPARE(x.frame->pages()->x(), 232);
    x.shell->select(5);
    QVERIFY(x.frame->collapsed());
    QCOMPARE(x.frame->sidebarWidth(), 64);
    // sidebarWidth() is the width aimed for and changes at once, while currentWidth() follows the
    // animation and has to be awaited.
    QTRY_COMPARE(x.frame->sidebar()->currentWidth(), 64);
    // Ctrl+B on the terminal keeps the terminal's own choice.
    x.key(Qt::Key_B);
    // The terminal starts with the rail on, so the first toggle stores false. The missing "rail"
    // key shows that the choice for ordinary pages was left alone.
    QCOMPARE(x.layout().value(u"terminalRail"), QJsonValue(false));
    QVERIFY(!x.layout().contains(u"rail"));
    QCOMPARE(x.frame->sidebarWidth(), 232);
}

void DesktopFrameTest::aNarrowTouchScreenTurnsTheSidebarIntoADrawer()
{
    setRunningPlatformForTesting(DezPlatform::android);
    // 999 and 1000 lie on either side of the compact limit on this platform; the override stays in
    // force for the second window below.
    Framed x(999);
    QVERIFY(x.frame->compact());
    QVERIFY(x.frame->collapsed());
    QCOMPARE(x.frame->pages()->x(), 64); // an empty 64 px slot
    // In compact mode the same toggle opens the drawer instead of writing a preference. The drawer
    // lies over the pages, which stay at 64.
    x.frame->toggleSidebar();
    QVERIFY(x.frame->drawerOpen());
    QVERIFY(x.frame->scrim());
    QVERIFY(x.frame->scrimLayer()->isVisible());
    QCOMPARE(x.frame->pages()->x(), 64);
    QVERIFY(x.layout().isEmpty()); // the drawer is never stored
    QTest::mouseClick(x.frame->scrimLayer(), Qt::LeftButton);
    QVERIFY(!x.frame->drawerOpen());
    QVERIFY(!x.frame->scrimLayer()->isVisible());
    // A tab choice closes the drawer too.
    x.frame->toggleSidebar();
    x.shell->select(2);
    QVERIFY(!x.frame->drawerOpen());

    Framed wide(1000);
    QVERIFY(!wide.frame->compact());
    QCOMPARE(wide.frame->sidebarWidth(), 232);
}

void DesktopFrameTest::theStudioPaneTakesItsShareOfThePageArea()
{
    // The rail is switched off so that the sidebar keeps its full 232 on the terminal; with the
    // rail the page area would be 928 instead of 760.
    const QJsonObject layout{{QStringLiteral("terminalStudio"), true}, {QStringLiteral("terminalRail"), false}};
    // 232 of sidebar and exactly 760 of page area.
    Framed x(992, QStringLiteral("/app/terminal"), layout);
    QVERIFY(x.frame->studioVisible());
    QVERIFY(x.frame->studioPane());
    // 340 of pane, 410 of pages and the 10 px divider make up the 760.
    QCOMPARE(x.frame->studioPane()->width(), 340);
    QCOMPARE(x.frame->pages()->width(), 410);
    QCOMPARE(x.frame->studioPane()->objectName(), QStringLiteral("terminal-studio-acc-1"));
    QVERIFY(x.frame->scope()->studioOffered());
    QVERIFY(x.frame->scope()->studioVisible());
    // One pixel less leaves 759, too little for the pane.
    x.window.resize(991, 800);
    QTRY_VERIFY(!x.frame->studioDivider()->isVisible());
    QVERIFY(!x.frame->studioPane() || !x.frame->studioPane()->isVisible());
    // Lack of room hides the pane without touching the stored choice, which is why it comes back
    // by itself at 1400.
    QCOMPARE(x.layout().value(u"terminalStudio"), QJsonValue(true));
    QVERIFY(!x.frame->scope()->studioOffered());
    // Leaving the terminal removes the pane.
    x.window.resize(1400, 800);
    QTRY_VERIFY(x.frame->studioPane() && x.frame->studioPane()->isVisible());
    x.shell->select(0);
    QTRY_VERIFY(!x.frame->studioPane());
    QVERIFY(!x.frame->scope()->studioVisible());
}

void DesktopFrameTest::theStudioShortcutWorksWithoutRoomForThePane()
{
    Framed x(800, QStringLiteral("/app/terminal")); // 736 beside the rail
    QVERIFY(!x.frame->studioOffered());
    // 736 is under the 760 the pane needs, yet the shortcut still flips the stored choice, to take
    // effect when there is room. Ctrl and Meta both work as the modifier.
    x.key(Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(x.layout().value(u"terminalStudio"), QJsonValue(true));
    x.key(Qt::Key_O, Qt::MetaModifier | Qt::ShiftModifier);
    QCOMPARE(x.layout().value(u"terminalStudio"), QJsonValue(false));
    x.shell->select(0);
    x.key(Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier); // not bound away from the terminal
    QCOMPARE(x.layout().value(u"terminalStudio"), QJsonValue(false));
}

void DesktopFrameTest::focusModeOnlyOnTheTerminalAndTheOrderFlowPage()
{
    Framed x;
    // The shell starts on the overview page, where the shortcut has no effect and leaves the flag
    // off.
    x.key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(!x.frame->focusMode());
    x.shell->openDesktop(QStringLiteral("Order Flow Studio"), QStringLiteral("/app/order-flow?layout=2"));
    QVERIFY(!x.frame->focusAllowed()); // an address with a query does not allow it
    x.key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(!x.frame->focusMode());
    x.shell->openDesktop(QStringLiteral("Order Flow Studio"), QStringLiteral("/app/order-flow"));
    x.key(Qt::Key_Escape, Qt::NoModifier); // Escape is bound only in focus mode
    QVERIFY(!x.frame->focusMode());
    x.key(Qt::Key_F, Qt::MetaModifier | Qt::ShiftModifier);
    QVERIFY(x.frame->focusActive());
    QVERIFY(x.frame->scope()->focused());
    QVERIFY(!x.frame->sidebar()->isVisible());
    QVERIFY(!x.frame->topStrip()->isVisible());
    // With the sidebar and the strip gone, the pages fill the whole frame.
    QCOMPARE(x.frame->pages()->geometry(), x.frame->rect());
    // Kept but without effect elsewhere, in force again on return.
    x.shell->select(1);
    // focusMode() is the remembered flag, and focusActive() is that flag together with a page that
    // allows it. Changing page alters the second and leaves the first.
    QVERIFY(x.frame->focusMode());
    QVERIFY(!x.frame->focusActive());
    QVERIFY(x.frame->sidebar()->isVisible());
    x.shell->select(5);
    QVERIFY(x.frame->focusActive());
    x.key(Qt::Key_Escape, Qt::NoModifier);
    QVERIFY(!x.frame->focusMode());
    QVERIFY(x.frame->topStrip()->isVisible());
}

// A held shortcut acts again at every repeat of its key: Ctrl+B flips the sidebar (and writes the
// preference) and Ctrl+Shift+F the focus mode once per repeat, and a repeated Meta+3 still picks its tab.
void DesktopFrameTest::aHeldKeyActsAtEveryRepeat_data()
{
    QTest::addColumn<int>("repeats");
    QTest::addColumn<bool>("on"); // the rail and the focus mode after the key is let go
    // The state after the key is let go depends on the number of flips, which is the press plus
    // its repeats: 1 ends on, 2 end off, 3 end on.
    QTest::newRow("pressed once") << 0 << true;
    QTest::newRow("held for one repeat") << 1 << false;
    QTest::newRow("held for two repeats") << 2 << true;
}

void DesktopFrameTest::aHeldKeyActsAtEveryRepeat()
{
    QFETCH(int, repeats);
    QFETCH(bool, on);
    Framed x;
    x.key(Qt::Key_B);
    for (int i = 0; i < repeats; ++i)
        x.key(Qt::Key_B, Qt::ControlModifier, true);
    // Compared with a stored false as well, so the row with one repeat also proves that the second
    // flip was written and the key not merely missing.
    QCOMPARE(x.layout().value(u"rail"), QJsonValue(on));
    x.shell->select(5);
    x.key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    for (int i = 0; i < repeats; ++i)
        x.key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier, true);
    QCOMPARE(x.frame->focusMode(), on);
    x.key(Qt::Key_3, Qt::MetaModifier, true);
    QCOMPARE(x.shell->tab(), 2);
    x.key(Qt::Key_4, Qt::ControlModifier | Qt::KeypadModifier); // the keypad's digits are not bound
    QCOMPARE(x.shell->tab(), 2);
}

void DesktopFrameTest::aDividerReleasedWithoutMovingStoresNothing()
{
    const QJsonObject layout{{QStringLiteral("terminalStudio"), true}};
    Framed x(1400, QStringLiteral("/app/terminal"), layout);
    QWidget *divider = x.frame->studioDivider();
    QVERIFY(divider->isVisible());
    // x = 5 is the middle of the 10 px divider. Press and release at one point make a drag of no
    // distance.
    QTest::mousePress(divider, Qt::LeftButton, {}, QPoint(5, 100));
    QTest::mouseRelease(divider, Qt::LeftButton, {}, QPoint(5, 100));
    QVERIFY(!x.layout().contains(u"terminalStudioShare"));
    const int before = x.frame->studioPane()->width();
    // While the drag lasts the share lives in dragShare() alone and moves the pane at once;
    // endStudioDrag() writes it to the preference and clears it.
    x.frame->dragStudio(-100); // to the left widens the pane
    QVERIFY(x.frame->dragShare());
    QCOMPARE(x.frame->studioPane()->width(), before + 100);
    QVERIFY(!x.layout().contains(u"terminalStudioShare"));
    x.frame->endStudioDrag();
    QVERIFY(!x.frame->dragShare());
    // The share is taken of the whole page area, divider included: beside the 64 px rail that is
    // 1400 - 64 = 1336.
    const double area = x.frame->width() - x.frame->sidebarWidth();
    QCOMPARE(x.layout().value(u"terminalStudioShare").toDouble(), (before + 100) / area);
}

void DesktopFrameTest::theHeaderHasNoBackOnTheFeedOrAtTheStart()
{
    Framed x;
    DesktopWorkspaceHeader *header = x.frame->header();
    // An unset callback means the header offers no such action, so the tests check the function
    // itself.
    QVERIFY(!header->inputs().onBack);
    QCOMPARE(header->title()->text(), QStringLiteral("Dashboard"));
    QVERIFY(header->inputs().onOpenTerminal);
    x.shell->openDesktop(QStringLiteral("Kelvaro Feed"), QStringLiteral("/app/feed?post=1"));
    QVERIFY(!header->inputs().onBack);
    QCOMPARE(header->title()->text(), QStringLiteral("Kelvaro Feed"));
    x.shell->select(5);
    QVERIFY(header->inputs().onBack);
    QVERIFY(!header->inputs().onOpenTerminal);
    QCOMPARE(header->title()->text(), QStringLiteral("Terminal"));
    // Going back restores the full address, query included, and not just the page.
    header->inputs().onBack();
    QCOMPARE(x.shell->extraPath(), std::optional<QString>(QStringLiteral("/app/feed?post=1")));
}

void DesktopFrameTest::overTheCustomCaptionTheStripStaysAndGoesWithTheShell()
{
    QWidget layer; // the window frame's own layer
    QPointer<QWidget> pinned;
    DesktopWindowChrome chrome;
    chrome.custom = [] { return true; };
    // Stands in for a window frame that takes the strip. Once moved to `layer` the strip is no
    // longer a child of the frame and would not be deleted along with it by parentage.
    chrome.pinOverCaption = [&layer, &pinned](QWidget *, QWidget *bar) {
        bar->setParent(&layer);
        pinned = bar;
        return true;
    };
    setDesktopWindowChrome(chrome);
    {
        Framed x(1400, QStringLiteral("/app/terminal"));
        QVERIFY(pinned);
        QCOMPARE(x.frame->captionOverlay(), pinned.data());
        QVERIFY(pinned->isVisibleTo(&layer));
        // A pinned strip takes no room inside the frame, so the pages start at the top and not 40
        // px down.
        QCOMPARE(x.frame->pages()->y(), 0);
        x.frame->toggleFocus();
        QVERIFY(x.frame->focusActive());
        QVERIFY(pinned->isVisibleTo(&layer)); // in focus mode as well
    }
    QVERIFY(!pinned); // removed with the shell
}

void DesktopFrameTest::sidebarChoicesReachTheShell()
{
    Framed x;
    DesktopSidebar *sidebar = x.frame->sidebar();
    QVERIFY(sidebar->entry(QStringLiteral("Dashboard"))->selected());
    // The entry is named after its destination, while its tooltip shows the shell's own tab label
    // and the digit of the shortcut, counted from one.
    QCOMPARE(sidebar->entry(QStringLiteral("Trading Bots"))->toolTip(), QStringLiteral("Trade Manager · 5"));
    sidebar->entry(QStringLiteral("Trading Bots"))->click();
    QCOMPARE(x.shell->tab(), 4);
    sidebar->entry(QStringLiteral("Smart Calendar"))->click();
    QCOMPARE(x.shell->extraPath(), std::optional<QString>(QStringLiteral("/app/smart-calendar")));
    // Entries are matched by path, so the query does not keep the entry from being marked.
    x.shell->openDesktop(QStringLiteral("Smart Calendar"), QStringLiteral("/app/smart-calendar?event=e1"));
    QVERIFY(sidebar->entry(QStringLiteral("Smart Calendar"))->selected());
    QVERIFY(!sidebar->entry(QStringLiteral("Trading Bots"))->selected());
    // The footer's toggle collapses the sidebar for ordinary pages.
    sidebar->findChild<QToolButton *>(QStringLiteral("sidebar-toggle"))->click();
    QCOMPARE(x.layout().value(u"rail"), QJsonValue(true));
    // The toggle only reports the wish; the collapsed state comes back to the sidebar as new
    // inputs after the preference has changed.
    QVERIFY(sidebar->inputs().collapsed);
}

// The test class is declared in a source file and not in a header, so its generated meta-object
// code has to be included here as well.
DEZ_TEST_MAIN(DesktopFrameTest)
#include "desktop_frame_test.moc"
