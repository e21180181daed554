/*
 * Checks which rows the Dez menu shows, what a tap does and how the menu follows its store. The
 * simpler tests construct a DezMenu or NotificationMenuItem directly; the others open the panel
 * with showDezMenu over a window and hold the coroutine in a RunningTask, whose finish confirms
 * that the panel has closed. The StoreFixture comes first in a test because menus and activities
 * keep plain pointers to its store, and locals are destroyed in reverse order.
 */
#include "kelvaro_workspace/ui/shell/dez_menu.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/social/member_activity.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "testing/routes/activity_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// The result follows the fixed list below, not the layout, so a comparison proves which rows exist
// but not where they stand on screen. A row whose name is missing from the list goes unnoticed.
QStringList rowNames(const DezMenu &menu)
{
    static const QStringList order{"menu-notifications", "chat-menu-entry", "feed-menu-entry", "menu-history",
                                   "menu-stats", "menu-trade-manager", "fund-menu-entry", "academy-menu-entry",
                                   "menu-research", "menu-journal", "menu-accounts", "menu-features",
                                   "menu-updates", "menu-appearance", "menu-sounds", "menu-voice", "menu-glass"};
    QStringList found;
    for (const QString &name : order) {
        if (menu.row(name))
            found.append(name);
    }
    return found;
}

} // namespace

// QTest runs the private slots as tests, except those ending in _data, which supply rows to the
// test of the same name.
class DezMenuTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theNotificationsRowCountsUnreadUpdates_data();
    void theNotificationsRowCountsUnreadUpdates();
    void communityRowsNeedASignedInMember();
    void rowsCloseThePanelBeforeTheyOpen();
    void turningSoundsOnShowsTheVoiceChoice();
    void theAppearanceRowSwitchesThemeAndCloses();
    void theMenuWearsThePanelsThemeWithoutASheetOfItsOwn();
};

void DezMenuTest::theNotificationsRowCountsUnreadUpdates_data()
{
    // The column names and types must match the QFETCH lines in the test, which look them up by
    // name at run time.
    QTest::addColumn<int>("unread");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("none") << 0 << QString() << QStringLiteral("Account updates and progress");
    QTest::newRow("one") << 1 << QStringLiteral("1") << QStringLiteral("1 unread updates");
    // The two texts part ways here: the badge stops at "99+" while the subtitle still gives the
    // full 100.
    QTest::newRow("a hundred") << 100 << QStringLiteral("99+") << QStringLiteral("100 unread updates");
}

void DezMenuTest::theNotificationsRowCountsUnreadUpdates()
{
    QFETCH(int, unread);
    QFETCH(QString, badge);
    QFETCH(QString, subtitle);
    StoreFixture f;
    // The prepared answers have to be in place before refresh asks the server for them.
    addActivityRoutes(f.server, unreadActivityItems(unread));
    f.signIn(QStringLiteral("acc-1"));
    MemberActivity activity(f.store.get());
    startDetached(activity.refresh());
    // The refresh runs detached, so its result is polled for. In the row that expects 0, the count
    // alone would be weak proof that loading is over, so the flag is tested too.
    QTRY_VERIFY(!activity.loading() && activity.unread() == unread);
    // Built only after loading has finished, because the item reads the unread count once, in its
    // constructor.
    NotificationMenuItem item({}, &activity);
    QCOMPARE(item.badgeText(), badge);
    QCOMPARE(item.subtitle(), subtitle);
    NotificationMenuItem none({}, nullptr);
    QCOMPARE(none.sizeHint(), QSize(0, 0));
}

void DezMenuTest::communityRowsNeedASignedInMember()
{
    StoreFixture f;
    f.signIn(QStringLiteral("acc-1"));
    // These are the fifteen names left without the notification and chat rows. The Voice row is
    // among them, so the fixture's store has to start with sounds on.
    const QStringList everyRow{"feed-menu-entry", "menu-history", "menu-stats", "menu-trade-manager", "fund-menu-entry",
                               "academy-menu-entry", "menu-research", "menu-journal", "menu-accounts", "menu-features",
                               "menu-updates", "menu-appearance", "menu-sounds", "menu-voice", "menu-glass"};
    DezMenuInputs inputs;
    inputs.store = f.store.get();
    {
        DezMenu menu(inputs);
        QCOMPARE(rowNames(menu), everyRow); // no activity, no chat: neither row
        QVERIFY(menu.row(QStringLiteral("fund-menu-lock"))); // no fund state seen yet
    }
    // The second menu is built after this call because membership is read only in the constructor;
    // a menu already open would keep its member rows.
    f.store->startPreview();
    DezMenu sample(inputs);
    QStringList expected = everyRow;
    // Three of the fifteen names go, and the twelve others must remain in a preview.
    for (const char *gone : {"feed-menu-entry", "fund-menu-entry", "academy-menu-entry"})
        expected.removeAll(QString::fromUtf8(gone));
    QCOMPARE(rowNames(sample), expected);
}

void DezMenuTest::rowsCloseThePanelBeforeTheyOpen()
{
    StoreFixture f;
    f.signIn(QStringLiteral("acc-1"));
    QWidget window;
    window.resize(1200, 800);
    window.show();
    QList<DezPage> pages;
    // Starts as true, so the last check passes only if the callback really ran and found no panel.
    bool panelOpenWhenCalled = true;
    DezMenuInputs inputs;
    inputs.store = f.store.get();
    inputs.navigate = [&](DezPage page) {
        pages.append(page);
        panelOpenWhenCalled = openDezPanel(&window) != nullptr;
    };
    RunningTask running(showDezMenu(&window, inputs));
    // Works without waiting, because showDezMenu has already put the menu into the window by the
    // time it suspends.
    auto *menu = window.findChild<DezMenu *>();
    QVERIFY(menu);
    // The row class is private to the menu's source file, so the test clicks through its
    // QAbstractButton base.
    qobject_cast<QAbstractButton *>(menu->row(QStringLiteral("menu-journal")))->click();
    QVERIFY(running.finish());
    QCOMPARE(pages, QList<DezPage>{DezPage::journal});
    QVERIFY(!panelOpenWhenCalled);
}

void DezMenuTest::turningSoundsOnShowsTheVoiceChoice()
{
    StoreFixture f;
    f.signIn(QStringLiteral("acc-1"));
    // Set before the menu opens, so that it starts without a Voice row.
    f.store->setSounds(false);
    QWidget window;
    window.resize(800, 400);
    window.show();
    DezMenuInputs inputs;
    inputs.store = f.store.get();
    RunningTask running(showDezMenu(&window, inputs));
    auto *menu = window.findChild<DezMenu *>();
    QVERIFY(!menu->row(DezMenu::kVoiceRowKey));
    menu->findChild<QCheckBox *>(QStringLiteral("menu-sounds"))->click();
    QVERIFY(f.store->sounds());
    // Checked without running the event loop: the rows are rebuilt within the click itself.
    QVERIFY(menu->row(DezMenu::kVoiceRowKey));
    QVERIFY(openDezPanel(&window)); // the panel stays open
    const QString voice = f.store->soundVoice();
    // Picks the opposite of the stored voice, "km" for "en" and "en" otherwise, so the test does
    // not depend on the default.
    const QString other = voice == u"en" ? QStringLiteral("km") : QStringLiteral("en");
    int notices = 0;
    // Connected only now, so the signal raised by turning sounds on is not counted.
    connect(f.store.get(), &DezStore::changed, menu, [&notices] { ++notices; });
    menu->findChild<QAbstractButton *>(QStringLiteral("sound-voice-") + voice)->click();
    QCOMPARE(notices, 0); // the voice already chosen changes nothing
    menu->findChild<QAbstractButton *>(QStringLiteral("sound-voice-") + other)->click();
    QCOMPARE(f.store->soundVoice(), other);
    menu->findChild<QCheckBox *>(QStringLiteral("menu-sounds"))->click();
    QVERIFY(!f.store->sounds());
    // Needs polling, because the replaced rows are removed with deleteLater and can still be found
    // by name until the event loop has run.
    QTRY_VERIFY(!menu->row(DezMenu::kVoiceRowKey));
    closeDezPanel(menu, QVariant());
    QVERIFY(running.finish());
}

void DezMenuTest::theAppearanceRowSwitchesThemeAndCloses()
{
    StoreFixture f;
    f.signIn(QStringLiteral("acc-1"));
    // Fixes the starting theme as dark, so the first title must be "Light appearance".
    if (!f.store->dark())
        f.store->toggleTheme();
    QWidget window;
    window.resize(1200, 800);
    window.show();
    DezMenuInputs inputs;
    inputs.store = f.store.get();
    {
        RunningTask running(showDezMenu(&window, inputs));
        auto *menu = window.findChild<DezMenu *>();
        auto *row = qobject_cast<QAbstractButton *>(menu->row(QStringLiteral("menu-appearance")));
        QVERIFY(row->findChild<QWidget *>(QStringLiteral("menu-row-title")));
        QCOMPARE(row->findChild<DezText *>(QStringLiteral("menu-row-title"))->text(), QStringLiteral("Light appearance"));
        row->click();
        QVERIFY(running.finish());
        QVERIFY(!f.store->dark());
    }
    RunningTask again(showDezMenu(&window, inputs));
    QTRY_VERIFY(window.findChild<DezMenu *>());
    DezMenu *menu = nullptr;
    // The closed menu may still be among the window's children, so the visible one is the one to
    // examine.
    for (DezMenu *one : window.findChildren<DezMenu *>()) {
        if (one->isVisible())
            menu = one;
    }
    QVERIFY(menu);
    QCOMPARE(menu->row(QStringLiteral("menu-appearance"))->findChild<DezText *>(QStringLiteral("menu-row-title"))->text(),
             QStringLiteral("Dark appearance"));
    closeDezPanel(menu, QVariant());
    QVERIFY(again.finish());
}

void DezMenuTest::theMenuWearsThePanelsThemeWithoutASheetOfItsOwn()
{
    StoreFixture f;
    f.signIn(QStringLiteral("acc-1"));
    QWidget window;
    const DezTheme &theme = dezTheme(true, true);
    // Installed before the menu opens, since the panel takes its theme from the place where it
    // opens.
    installDezTheme(&window, theme);
    window.resize(1200, 800);
    window.show();
    DezMenuInputs inputs;
    inputs.store = f.store.get();
    RunningTask running(showDezMenu(&window, inputs));
    auto *menu = window.findChild<DezMenu *>();
    QVERIFY(menu);
    // Delivers the events posted while the panel was being built, so that the font is read after
    // they have taken effect.
    QCoreApplication::sendPostedEvents();
    auto *sounds = menu->findChild<QCheckBox *>(QStringLiteral("menu-sounds"));
    // Compares addresses: the checkbox must resolve to the very theme object installed on the
    // window, not to an equal one.
    QCOMPARE(&dezThemeOf(sounds), &theme);
    QCOMPARE(sounds->font().family(), textFontFamily());
    // Styled by the panel's sheet alone: a sheet of the menu's own styled and measured every row again.
    QVERIFY(menu->styleSheet().isEmpty());
    closeDezPanel(menu, QVariant());
    QVERIFY(running.finish());
}

DEZ_TEST_MAIN(DezMenuTest)
#include "dez_menu_test.moc"
