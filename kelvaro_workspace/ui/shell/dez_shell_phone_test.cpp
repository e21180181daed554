#include "kelvaro_workspace/ui/shell/dez_shell.h"

#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/floating_dez_navigation.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/pages/native_page.h"
#include "kelvaro_workspace/ui/shell/account_context_bar.h"
#include "kelvaro_workspace/ui/pages/desktop_feature_directory.h"
#include "kelvaro_workspace/ui/shell/desktop_frame.h"
#include "kelvaro_workspace/ui/shell/phone_trade_tabs.h"
#include "kelvaro_workspace/ui/shell/tavio_mobile_header.h"
#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QToolButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// At 844 high this lies above the 500 limit of the banner, so the terminal tab keeps it at this
// size.
const QSize kPhone(390, 844);

// The phone forms show only on a touch platform; the shell runs as on one of those unless told.
struct Phone {
    explicit Phone(QString path = QStringLiteral("/app/overview"), QSize size = kPhone,
                   DezPlatform platform = DezPlatform::android)
    {
        // Must come before the shell is made, because phoneLayout() asks for the running platform.
        setRunningPlatformForTesting(platform);
        fixture.signIn(QStringLiteral("acc-1"));
        config.store = fixture.store.get();
        config.path = std::move(path);
        // Tab 7 is left to the shell, so its own "more" page shows.
        config.tabPages = [](QWidget *, int tab, bool) -> QWidget * { return tab == 7 ? nullptr : new QWidget; };
        // The path goes into the object name, so a test can find the page it asked for, such as
        // "extra:/app/fund".
        config.extraPages = [](QWidget *, const QString &, const QString &path) -> QWidget * {
            auto *page = new QWidget;
            page->setObjectName(QStringLiteral("extra:") + path);
            return page;
        };
        shell = std::make_unique<OriginalDezShell>(config);
        shell->resize(size);
        shell->show();
    }
    // Texts from left to right, with the middle button in third position. The indices therefore
    // differ from dock->places(), which leaves the middle out: in this list 3 is Feed or History,
    // while dock->places()[3] is the last button. Without a dock the list is empty.
    QStringList places() const
    {
        FloatingDezNavigation *dock = shell->dock();
        if (!dock)
            return {};
        const QList<QAbstractButton *> side = dock->places();
        return {side[0]->text(), side[1]->text(), dock->middleButton()->text(), side[2]->text(), side[3]->text()};
    }
    // Gives an empty string when there is no body or no header, which is what the rows for tabs 1,
    // 3 and 5 expect.
    QString headerTitle() const
    {
        auto *header = shell->phoneBody() ? shell->phoneBody()->findChild<TavioMobileHeader *>() : nullptr;
        return header ? header->title()->text() : QString();
    }
    template <typename T> T *inBody() const { return shell->phoneBody() ? shell->phoneBody()->findChild<T *>() : nullptr; }
    void pressBack() const
    {
        // Sent straight to the shell, so focus plays no part and the key has been handled when the
        // call returns.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Back, Qt::NoModifier);
        QCoreApplication::sendEvent(shell.get(), &press);
    }

    ~Phone()
    {
        // The shell goes first, while the platform it was built for is still set and the store it
        // points to still exists. After that both global settings are cleared, so a test that went
        // wide doesn't leak into the next.
        shell.reset();
        setRunningPlatformForTesting(std::nullopt);
        setWideTouchLayout(false);
    }

    StoreFixture fixture;
    DezShellConfig config;
    std::unique_ptr<OriginalDezShell> shell;
};

} // namespace

class DezShellPhoneTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theDockLightsThePlaceOfEachTab_data();
    void theDockLightsThePlaceOfEachTab();
    void aNarrowWindowTakesThePhoneLayoutAndAWideOneTheFrame();
    void aDesktopWindowKeepsTheFrameAtEverySize_data();
    void aDesktopWindowKeepsTheFrameAtEverySize();
    void eachTabShowsItsOwnStrips_data();
    void eachTabShowsItsOwnStrips();
    void theSampleShowsHistoryAndItsBanner();
    void backStepsThroughTheShellOnlyWhileThereIsSomewhereToGo();
    void theFundOpensFullScreenOrPushedWithTheDock();
    void aDockTapOnAPushedPageClosesItFirst();
    void anExtraPageBackReturnsToTheFirstTab();
    void phonePagesArePushedAndATabPageClosesThem();
    void theMoreTabListsRowsOnThePhoneAndTheDirectoryOnTheDesktop();
    void aTabChangeFadesTheNewPageInOnlyOnThePhone();
    void aSwipeFromTheLeftEdgeStepsBackOnTabsOnly();
};

// Tabs 2 and 3 appear twice because their place depends on the flags: history moves from 3 to 1
// when the feed is in the bar, stats from 4 to 1 when chat is on.
void DezShellPhoneTest::theDockLightsThePlaceOfEachTab_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("feedInBar");
    QTest::addColumn<bool>("chat");
    QTest::addColumn<int>("place");
    QTest::newRow("home") << 0 << true << false << 0;
    QTest::newRow("positions") << 1 << true << false << 1;
    QTest::newRow("history, member") << 2 << true << false << 1;
    QTest::newRow("history, sample") << 2 << false << false << 3;
    QTest::newRow("stats without chat") << 3 << true << false << 4;
    QTest::newRow("stats with chat") << 3 << true << true << 1;
    QTest::newRow("bots") << 4 << true << false << 1;
    QTest::newRow("terminal") << 5 << true << false << 2;
    QTest::newRow("research") << 6 << true << false << 0;
    QTest::newRow("more") << 7 << false << true << 0;
}

void DezShellPhoneTest::theDockLightsThePlaceOfEachTab()
{
    QFETCH(int, tab);
    QFETCH(bool, feedInBar);
    QFETCH(bool, chat);
    QFETCH(int, place);
    QCOMPARE(dezDockPlace(tab, feedInBar, chat), place);
}

// Goes from wide to phone size and back in one shell, since the stack must survive both moves and
// end up visible inside the frame again.
void DezShellPhoneTest::aNarrowWindowTakesThePhoneLayoutAndAWideOneTheFrame()
{
    Phone x(QStringLiteral("/app/overview"), QSize(1200, 800));
    QVERIFY(!x.shell->phoneLayout());
    QVERIFY(x.shell->frame()->isVisible());
    QVERIFY(!x.shell->phoneBody());
    // A QPointer, because the switch drops this page. With a raw pointer, a new page allocated at
    // the same address could look like the old one.
    const QPointer<HeldPage> desktopDashboard = x.shell->heldPage(0);
    x.shell->resize(kPhone);
    QVERIFY(x.shell->phoneLayout());
    QVERIFY(x.shell->heldPage(0) != desktopDashboard.data()); // the dashboard is built for the phone
    QVERIFY(!x.shell->frame()->isVisible());
    QVERIFY(x.shell->phoneBody() && x.shell->phoneBody()->isVisible());
    // Signed in and without chat, the dock offers Feed in place of History and keeps Stats.
    QCOMPARE(x.places(), (QStringList{QStringLiteral("Home"), QStringLiteral("Trade"), QStringLiteral("Terminal"), QStringLiteral("Feed"),
                                      QStringLiteral("Stats")}));
    QCOMPARE(x.shell->dock()->selectedIndex(), 0);
    QVERIFY(x.shell->heldPage(0)->isVisible()); // the page stack now lies in the phone body
    x.shell->resize(1200, 800);
    QVERIFY(!x.shell->phoneLayout());
    QVERIFY(x.shell->frame()->isVisible());
    QVERIFY(x.shell->heldPage(0)->isVisible());
    QVERIFY(x.shell->frame()->isAncestorOf(x.shell->heldPage(0)));
}

void DezShellPhoneTest::aDesktopWindowKeepsTheFrameAtEverySize_data()
{
    // The enum travels as an int and is cast back in the test.
    QTest::addColumn<int>("platform"); // a DezPlatform
    QTest::addColumn<QSize>("size");
    QTest::newRow("Linux, phone-sized") << int(DezPlatform::linuxOS) << kPhone;
    QTest::newRow("Windows, low and narrow") << int(DezPlatform::windows) << QSize(650, 500);
    QTest::newRow("macOS, phone-sized") << int(DezPlatform::macOS) << kPhone;
}

void DezShellPhoneTest::aDesktopWindowKeepsTheFrameAtEverySize()
{
    QFETCH(int, platform);
    QFETCH(QSize, size);
    // Starts wide and then shrinks, so the resize itself is tested and not only the first layout.
    Phone x(QStringLiteral("/app/overview"), QSize(1200, 800), DezPlatform(platform));
    x.shell->resize(size);
    QVERIFY(!x.shell->phoneLayout());
    QVERIFY(x.shell->frame()->isVisible());
    QVERIFY(!x.shell->phoneBody());
    QVERIFY(!wideTouchLayout()); // only a touch platform sets it
}

// The rows hold for a signed-in account without chat. Feed then takes the place of History, so
// tabs 1 to 3 all show the trade strip; tab 3 still lights place 4, because Stats stays in the
// dock.
void DezShellPhoneTest::eachTabShowsItsOwnStrips_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("accountBar");
    QTest::addColumn<bool>("tradeTabs");
    QTest::addColumn<bool>("botControl");
    QTest::addColumn<int>("lit");
    QTest::newRow("home") << 0 << QStringLiteral("Kelvaro Dez") << true << false << true << 0;
    QTest::newRow("positions") << 1 << QString() << false << true << false << 1;
    QTest::newRow("history") << 2 << QStringLiteral("Trade History") << false << true << false << 1;
    QTest::newRow("stats") << 3 << QString() << false << true << false << 4;
    QTest::newRow("bots") << 4 << QStringLiteral("Trade Manager") << true << false << true << 1;
    QTest::newRow("terminal") << 5 << QString() << false << false << false << 2;
    QTest::newRow("research") << 6 << QStringLiteral("Research") << false << false << false << 0;
    QTest::newRow("more") << 7 << QStringLiteral("Your workspace") << false << false << false << 0;
}

void DezShellPhoneTest::eachTabShowsItsOwnStrips()
{
    QFETCH(int, tab);
    QFETCH(QString, title);
    QFETCH(bool, accountBar);
    QFETCH(bool, tradeTabs);
    QFETCH(bool, botControl);
    QFETCH(int, lit);
    Phone x;
    x.shell->select(tab);
    QCOMPARE(x.headerTitle(), title);
    QCOMPARE(x.inBody<AccountContextBar>() != nullptr, accountBar);
    QCOMPARE(x.inBody<PhoneTradeTabs>() != nullptr, tradeTabs);
    auto *header = x.inBody<TavioMobileHeader>();
    // The fixture sets no botPanel, so the expected control comes from showBotControl alone, which
    // is true for tabs 0 and 4.
    QCOMPARE(header && header->botControl(), botControl);
    QCOMPARE(x.shell->dock()->selectedIndex(), lit);
    // Home is left out because its header gets no back action. History has both a header and the
    // strip and takes this branch, so the strip is clicked for tabs 1 and 3 only; the terminal has
    // neither.
    if (header && tab != 0) {
        QCOMPARE(header->leading()->toolTip(), QStringLiteral("Back"));
        header->leading()->click();
        QCOMPARE(x.shell->tab(), 0);
    } else if (auto *tabs = x.inBody<PhoneTradeTabs>()) {
        // Segments count from 0 and trade tabs from 1, so tab 3 is segment 2.
        QCOMPARE(tabs->index(), tab - 1);
        tabs->segments()[2]->click(); // "Stats"
        QCOMPARE(x.shell->tab(), 3);
    }
}

void DezShellPhoneTest::theSampleShowsHistoryAndItsBanner()
{
    Phone x;
    int signIns = 0;
    DezShellConfig config = x.config;
    config.onSignIn = [&signIns] { ++signIns; };
    x.shell->setConfig(config);
    // The preview takes the fund away, so Feed gives way to History and, with chat off, place 3
    // lights for tab 2.
    x.fixture.store->startPreview();
    x.shell->select(2);
    QCOMPARE(x.places()[3], QStringLiteral("History"));
    QCOMPARE(x.places()[4], QStringLiteral("Stats"));
    QCOMPARE(x.shell->dock()->selectedIndex(), 3);
    QVERIFY(!x.inBody<PhoneTradeTabs>()); // without chat the dock reaches History and Stats itself
    QVERIFY(x.shell->phoneBody()->findChild<QWidget *>(QStringLiteral("preview-banner")));
    x.shell->phoneBody()->findChild<QAbstractButton *>(QStringLiteral("preview-sign-in"))->click();
    // The shell's own handler ran, which means the click didn't go to the workspace sign-in page.
    QCOMPARE(signIns, 1);
    // This is the last button, not the one read as places()[3] above, since the dock's own list
    // skips the middle button.
    x.shell->dock()->places()[3]->click(); // "Stats"
    QCOMPARE(x.shell->tab(), 3);
    x.shell->select(5);
    QVERIFY(x.shell->phoneBody()->findChild<QWidget *>(QStringLiteral("preview-banner")));
    // 480 is under the limit of 500. The height counts when a body is built, so the test leaves
    // the terminal and selects it again before looking.
    x.shell->resize(390, 480); // a low screen keeps the terminal's room
    QVERIFY(x.shell->phoneLayout());
    x.shell->select(0);
    x.shell->select(5);
    QVERIFY(!x.shell->phoneBody()->findChild<QWidget *>(QStringLiteral("preview-banner")));
}

void DezShellPhoneTest::backStepsThroughTheShellOnlyWhileThereIsSomewhereToGo()
{
    Phone x;
    // On the first tab with no history, the key must fall through and leave the shell where it is.
    QVERIFY(!x.shell->canGoBack());
    x.pressBack();
    QCOMPARE(x.shell->tab(), 0);
    x.shell->select(3);
    x.shell->select(5);
    // The history now leads back through tab 3 to tab 0. Each press undoes one step, and at the
    // end both conditions of canGoBack() are false.
    QVERIFY(x.shell->canGoBack());
    x.pressBack();
    QCOMPARE(x.shell->tab(), 3);
    x.pressBack();
    QCOMPARE(x.shell->tab(), 0);
    QVERIFY(!x.shell->canGoBack());
}

void DezShellPhoneTest::theFundOpensFullScreenOrPushedWithTheDock()
{
    Phone x;
    x.shell->openDesktop(QStringLiteral("Private fund"), QStringLiteral("/app/fund"));
    QCOMPARE(x.shell->extraPath(), std::optional<QString>(QStringLiteral("/app/fund")));
    // The fund is one of two extra pages that bring their own way back, so no title bar is added;
    // the dock is missing because an extra page has none.
    QVERIFY(!x.shell->phoneBody()->findChild<QWidget *>(QStringLiteral("phone-title-bar")));
    QVERIFY(!x.shell->dock());
    QVERIFY(x.shell->extraView()->isVisible());
    x.shell->backPage();
    x.shell->openFund();
    // The shell itself is the first page of the stack, so one pushed page gives a depth of 2.
    QCOMPARE(x.shell->phonePages()->depth(), 2);
    QWidget *pushed = x.shell->phonePages()->topPage();
    QVERIFY(pushed->findChild<QWidget *>(QStringLiteral("extra:/app/fund")));
    QVERIFY(pushed->findChild<QWidget *>(QStringLiteral("fund-navigation-region")));
    // A pushed page lies above the shell and leaves its extra path unset, unlike the openDesktop()
    // route above.
    QVERIFY(!x.shell->extraPath());
}

void DezShellPhoneTest::aDockTapOnAPushedPageClosesItFirst()
{
    Phone x;
    x.shell->select(5);
    x.shell->openAcademy();
    QCOMPARE(x.shell->phonePages()->depth(), 2);
    QWidget *academy = x.shell->phonePages()->topPage();
    QCOMPARE(academy->findChild<DezText *>(QStringLiteral("phone-title"))->text(), QStringLiteral("Academy"));
    // The pushed page carries a dock of its own, separate from shell->dock(), so it is found
    // through the region's name.
    auto *dock = academy->findChild<QWidget *>(QStringLiteral("academy-navigation-region"))->findChild<FloatingDezNavigation *>();
    // The academy is no dock place, so nothing is lit.
    QCOMPARE(dock->selectedIndex(), -1);
    dock->places()[0]->click(); // "Home"
    QCOMPARE(x.shell->phonePages()->depth(), 1);
    QCOMPARE(x.shell->tab(), 0);
    // On the feed, its own place does nothing; another place closes it.
    x.shell->openFeed();
    QWidget *feed = x.shell->phonePages()->topPage();
    auto *feedDock = feed->findChild<QWidget *>(QStringLiteral("feed-navigation-region"))->findChild<FloatingDezNavigation *>();
    QCOMPARE(feedDock->selectedIndex(), 3);
    // Index 2 among the side buttons is place 3, the feed, because the middle button holds place
    // 2. The tap is ignored, so the same dock can be used again below.
    feedDock->places()[2]->click();
    QCOMPARE(x.shell->phonePages()->depth(), 2);
    feedDock->places()[1]->click(); // "Trade"
    QCOMPARE(x.shell->phonePages()->depth(), 1);
    QCOMPARE(x.shell->tab(), 1);
}

void DezShellPhoneTest::anExtraPageBackReturnsToTheFirstTab()
{
    // The shell starts on the extra page, so there is no earlier tab and back has to end on tab 0.
    Phone x(QStringLiteral("/app/affiliates"));
    QCOMPARE(x.shell->phoneBody()->findChild<DezText *>(QStringLiteral("phone-title"))->text(), QStringLiteral("Affiliates"));
    auto *back = x.shell->phoneBody()->findChild<QToolButton *>(QStringLiteral("phone-title-back"));
    QCOMPARE(back->toolTip(), QStringLiteral("Back"));
    back->click();
    QVERIFY(!x.shell->extraPath());
    QCOMPARE(x.shell->tab(), 0);
    QVERIFY(x.shell->dock());
}

void DezShellPhoneTest::phonePagesArePushedAndATabPageClosesThem()
{
    Phone x;
    x.shell->navigate(DezPage::accounts);
    QCOMPARE(x.shell->phonePages()->depth(), 2);
    QWidget *top = x.shell->phonePages()->topPage();
    QCOMPARE(top->findChild<DezText *>(QStringLiteral("phone-title"))->text(), QStringLiteral("Trading Accounts"));
    QVERIFY(top->findChild<NativePage *>(QStringLiteral("native-page-accounts")));
    QVERIFY(!x.shell->extraPath()); // pushed, not an extra page
    x.shell->navigate(DezPage::journal);
    QCOMPARE(x.shell->phonePages()->depth(), 3);
    // Positions is a tab and not a page to push, so it must clear both pages, from depth 3 to 1,
    // before tab 1 can be seen.
    x.shell->navigate(DezPage::positions);
    QCOMPARE(x.shell->phonePages()->depth(), 1);
    QCOMPARE(x.shell->tab(), 1);
}

void DezShellPhoneTest::theMoreTabListsRowsOnThePhoneAndTheDirectoryOnTheDesktop()
{
    // Tab 7 is the one tab for which the fixture returns null, so the shell's own page is under
    // test here.
    Phone x;
    x.shell->select(7);
    QVERIFY(x.shell->heldPage(7)->findChild<QWidget *>(QStringLiteral("more-row:History")));
    QVERIFY(!x.shell->heldPage(7)->findChild<DesktopFeatureDirectory *>());
    x.shell->resize(1200, 800);
    // The switch drops the held page, so the slot may be empty for a while. QTRY_VERIFY keeps the
    // event loop running and tests for null until the new page is there.
    QTRY_VERIFY(x.shell->heldPage(7) && x.shell->heldPage(7)->findChild<DesktopFeatureDirectory *>());
    QVERIFY(!x.shell->heldPage(7)->findChild<QWidget *>(QStringLiteral("more-row:History")));
}

void DezShellPhoneTest::aTabChangeFadesTheNewPageInOnlyOnThePhone()
{
    // A page without the effect, or no page at all, counts as fully opaque.
    const auto opacity = [](QWidget *page) {
        auto *effect = page ? qobject_cast<QGraphicsOpacityEffect *>(page->graphicsEffect()) : nullptr;
        return effect ? effect->opacity() : 1.0;
    };
    Phone x;
    x.shell->select(2);
    // Checked straight after select(), before the event loop can advance the animation, so this is
    // the value the fade starts from.
    QCOMPARE(opacity(x.shell->heldPage(2)), 0.6);
    QTRY_VERIFY(!x.shell->heldPage(2)->graphicsEffect()); // fully in, the page draws as itself again
    // Back and an extra page change the page without a fade.
    x.shell->backPage();
    QVERIFY(!x.shell->heldPage(0)->graphicsEffect());
    x.shell->openDesktop(QStringLiteral("Scale Up"), QStringLiteral("/app/scale-up"));
    QVERIFY(!x.shell->heldPage(0)->graphicsEffect());

    const PlatformAccessibility plain = platformAccessibility();
    PlatformAccessibility still = plain;
    still.reducedMotion = true;
    setPlatformAccessibility(still);
    x.shell->select(3);
    // Restored before the check, because a failing QVERIFY returns from the test at once and would
    // leave reduced motion on for the tests that follow.
    setPlatformAccessibility(plain);
    QVERIFY(!x.shell->heldPage(3)->graphicsEffect());

    x.shell->resize(1200, 800); // the desktop frame does not fade its pages
    QVERIFY(!x.shell->phoneLayout());
    x.shell->select(1);
    QVERIFY(!x.shell->heldPage(1)->graphicsEffect());
}

void DezShellPhoneTest::aSwipeFromTheLeftEdgeStepsBackOnTabsOnly()
{
    Phone x;
    const auto swipe = [&x] {
        // Mouse events go to the deepest child under the point, as real input would, so the
        // gesture has to work over the page and not just on the bare body. The child is looked up
        // on each swipe because stepping back replaces the body.
        QWidget *under = x.shell->phoneBody()->childAt(8, x.shell->phoneBody()->height() / 2);
        // A failure here returns from the lambda only; the test goes on to its next line.
        QVERIFY(under);
        const QPoint from = under->mapFrom(x.shell->phoneBody(), QPoint(8, x.shell->phoneBody()->height() / 2));
        QTest::mousePress(under, Qt::LeftButton, {}, from);
        QTest::mouseMove(under, from + QPoint(60, 2));
        // The drag starts 8 pixels from the left edge and travels 130 to the right with 4 of
        // vertical drift, so it reads as a sideways movement.
        QTest::mouseMove(under, from + QPoint(130, 4));
        QTest::mouseRelease(under, Qt::LeftButton, {}, from + QPoint(130, 4));
    };
    x.shell->select(3);
    x.shell->select(5);
    swipe();
    QCOMPARE(x.shell->tab(), 3);
    swipe();
    QCOMPARE(x.shell->tab(), 0);
    QVERIFY(!x.shell->canGoBack());
    // Nowhere to go: the swipe leaves the shell as it is.
    swipe();
    QCOMPARE(x.shell->tab(), 0);
    QVERIFY(x.shell->history().isEmpty());
    // An extra page is not stepped back by the swipe.
    x.shell->select(2);
    x.shell->openDesktop(QStringLiteral("Scale Up"), QStringLiteral("/app/scale-up"));
    swipe();
    QCOMPARE(x.shell->extraPath(), std::optional<QString>(QStringLiteral("/app/scale-up")));
}

// The test class is declared in a .cpp file, so its generated meta-object code has to be included
// at the end of that file for Q_OBJECT to link.
DEZ_TEST_MAIN(DezShellPhoneTest)
#include "dez_shell_phone_test.moc"
