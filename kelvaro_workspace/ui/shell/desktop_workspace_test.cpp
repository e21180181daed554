/*
 * These tests exercise the shell's jump list, number-key shortcuts, clock, workspace scope and
 * header through their public interface. The destination tests build a list from a store fixture
 * and compare titles, sizes and positions, so a screen added, removed or moved changes the
 * expected numbers here. The widget tests show real windows, send key and mouse events, and read
 * the state back through accessors. For the jump list, a running task stands for the wait of the
 * caller: it has to finish on a choice, on a dismissal and on the loss of the window.
 */
#include "kelvaro_workspace/ui/shell/desktop_workspace.h"

#include "kelvaro_workspace/core/store/dez_store.h"
#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QLineEdit>
#include <QTimeZone>
#include <QToolButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// Keeps the order of the rows, so comparing the result checks the sequence as well as the
// membership.
QStringList titles(const QList<DesktopDestination> &rows)
{
    QStringList out;
    for (const DesktopDestination &row : rows)
        out.append(row.title);
    return out;
}

// Counts the times a widget is styled again.
struct StyleChanges : QObject {
    explicit StyleChanges(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Returning false passes the event on, so the widget is still styled as usual while being
        // counted.
        count += event->type() == QEvent::StyleChange ? 1 : 0;
        return false;
    }
    int count = 0;
};

} // namespace

// QtTest runs the private slots as tests and uses a slot ending in _data to feed rows to the test
// of the same name. Since the class has Q_OBJECT inside a .cpp, the moc include at the end of the
// file is required.
class DesktopWorkspaceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void queriesMatchEveryWordInTitleAndGroup_data();
    void queriesMatchEveryWordInTitleAndGroup();
    void communityRowsNeedASignedInMember();
    void numberKeysSelectTabsWithCtrlAndMeta();
    void theClockShowsPhnomPenhTimeAndUtcInItsTooltip();
    void theScopeTellsOnlyWhenAWatchedValueChanges();
    void theHeaderFitsItsButtonsToItsWidth_data();
    void theHeaderFitsItsButtonsToItsWidth();
    void theJumpListMovesWrapsAndChooses();
    void theJumpListSaysWhenNothingMatches();
};

void DesktopWorkspaceTest::queriesMatchEveryWordInTitleAndGroup_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("two words in either order") << "calendar smart" << QStringList{"Smart Calendar"};
    // None of these titles holds the word, so the rows can only match through their group.
    QTest::newRow("a group's name") << "membership"
                                    << QStringList{"Plans & Billing", "Private fund", "My Account", "All features"};
    QTest::newRow("a part of a group") << "trad"
                                       << QStringList{"Trading Accounts", "Trading Bots", "Scale Up", "MT5 Connection"};
    // Parts of words are enough: "bill" is found in "Billing" and "plan" in "Plans", in reverse
    // order.
    QTest::newRow("words of one title") << "bill plan" << QStringList{"Plans & Billing"};
    QTest::newRow("any case") << "JOURNAL" << QStringList{"Journal"};
    // Only spaces separate words, so the query remains one word with a tab in it, which no title
    // or group holds.
    QTest::newRow("a tab stays inside its word") << "smart\tcalendar" << QStringList{};
}

void DesktopWorkspaceTest::queriesMatchEveryWordInTitleAndGroup()
{
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    StoreFixture f;
    // Signing in comes first because "Private fund", expected for "membership", is listed only for
    // a member.
    f.signIn(QStringLiteral("acc-1"));
    QCOMPARE(titles(desktopJumpMatches(desktopDestinations(f.store.get()), query)), expected);
    // No words match everything, in the table's order.
    QCOMPARE(desktopJumpMatches(desktopDestinations(f.store.get()), QStringLiteral("   ")).size(), 23);
}

void DesktopWorkspaceTest::communityRowsNeedASignedInMember()
{
    StoreFixture f;
    QCOMPARE(desktopDestinations(f.store.get()).size(), 20);
    QVERIFY(!desktopFundOffered(f.store.get()));
    f.signIn(QStringLiteral("acc-1"));
    const QList<DesktopDestination> all = desktopDestinations(f.store.get());
    // The 20 rows for everyone plus the three community rows checked by name below.
    QCOMPARE(all.size(), 23);
    QVERIFY(titles(all).contains(QStringLiteral("Kelvaro Feed")));
    QCOMPARE(all.at(5).title, QStringLiteral("Terminal"));
    // A tab row carries a page number, while the Journal row just before it carries a route
    // instead.
    QCOMPARE(all.at(5).page, std::optional<int>(5));
    QCOMPARE(all.at(4).route, std::optional<QString>(QStringLiteral("/app/journal")));
    // The sample workspace hides the community rows again, bringing the list back to 20.
    f.store->startPreview();
    const QStringList sample = titles(desktopDestinations(f.store.get()));
    QCOMPARE(sample.size(), 20);
    for (const char *title : {"Kelvaro Feed", "Academy", "Private fund"})
        QVERIFY(!sample.contains(QString::fromUtf8(title)));
}

void DesktopWorkspaceTest::numberKeysSelectTabsWithCtrlAndMeta()
{
    QList<int> selected;
    const DesktopShortcuts map = desktopNavigationShortcuts([&selected](int tab) { selected.append(tab); });
    // Eight digits times two modifiers.
    QCOMPARE(map.size(), 16);
    // The map's value() gives an empty function for an unknown key, and calling that throws, so a
    // missing shortcut fails here. Tabs count from zero: key 3 selects tab 2, key 8 selects tab 7.
    map.value(QKeyCombination(Qt::MetaModifier, Qt::Key_3).toCombined())();
    map.value(QKeyCombination(Qt::ControlModifier, Qt::Key_3).toCombined())();
    map.value(QKeyCombination(Qt::ControlModifier, Qt::Key_8).toCombined())();
    QCOMPARE(selected, (QList<int>{2, 2, 7}));
    QVERIFY(!map.contains(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_3).toCombined()));
}

void DesktopWorkspaceTest::theClockShowsPhnomPenhTimeAndUtcInItsTooltip()
{
    // 03:05 UTC plus seven hours gives 10:05 in the clock's text.
    const QDateTime at(QDate(2026, 3, 2), QTime(3, 5), QTimeZone::utc());
    QCOMPARE(desktopClockText(at), QStringLiteral("10:05 UTC+7"));
    QCOMPARE(desktopClockTooltip(at), QStringLiteral("Cambodia time (Phnom Penh) · UTC 03:05"));
    DesktopHeaderClock clock;
    clock.show();
    QVERIFY(clock.ticking());
    clock.hide();
    QVERIFY(!clock.ticking()); // a clock that is gone stops its timer
}

void DesktopWorkspaceTest::theScopeTellsOnlyWhenAWatchedValueChanges()
{
    QWidget host;
    auto *scope = DesktopWorkspaceScope::install(&host);
    // Declared after its parent so that it is destroyed first; in the opposite order the host
    // would delete an object on the stack.
    QWidget child(&host);
    QCOMPARE(DesktopWorkspaceScope::maybeOf(&child), scope);
    QSignalSpy told(scope, &DesktopWorkspaceScope::changed);
    scope->update(false, [] {}, {}, false);
    QCOMPARE(told.size(), 0); // new callbacks alone
    scope->update(true, [] {}, {}, false);
    QCOMPARE(told.size(), 1);
    // The third callback goes from empty to set, which changes what studioOffered() reports, so
    // this one counts although replacing a set callback does not.
    scope->update(true, [] {}, [] {}, false);
    QCOMPARE(told.size(), 2);
    QVERIFY(scope->studioOffered());
    scope->update(true, [] {}, [] {}, true);
    QCOMPARE(told.size(), 3);
    scope->update(false, [] {}, [] {}, true); // leaving focus mode
    QCOMPARE(told.size(), 4);
    QWidget outside;
    QVERIFY(!DesktopWorkspaceScope::maybeOf(&outside));
}

void DesktopWorkspaceTest::theHeaderFitsItsButtonsToItsWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("bot");
    QTest::addColumn<bool>("wordMark");
    QTest::addColumn<bool>("hint");
    QTest::addColumn<bool>("labelledTerminal");
    QTest::addColumn<bool>("clock");
    QTest::newRow("1000 without a bot panel") << 1000 << false << true << true << true << false;
    // At the same width as the row above, the bot panel costs the terminal button its label.
    QTest::newRow("1000 with a bot panel") << 1000 << true << true << true << false << false;
    QTest::newRow("750 without") << 750 << false << false << false << false << false;
    QTest::newRow("1100 without") << 1100 << false << true << true << true << true;
    QTest::newRow("1439 with") << 1439 << true << true << true << true << false;
}

void DesktopWorkspaceTest::theHeaderFitsItsButtonsToItsWidth()
{
    QFETCH(int, width);
    QFETCH(bool, bot);
    QFETCH(bool, wordMark);
    QFETCH(bool, hint);
    QFETCH(bool, labelledTerminal);
    QFETCH(bool, clock);
    DesktopWorkspaceHeader header(nullptr, bot ? new QWidget : nullptr);
    DesktopHeaderInputs inputs;
    inputs.title = QStringLiteral("Dashboard");
    // Even an empty lambda counts as an action, so the terminal button appears; onBack stays unset
    // and its button stays hidden.
    inputs.onOpenTerminal = [] {};
    header.setInputs(inputs);
    header.resize(width, 40);
    header.show();
    QVERIFY(QTest::qWaitForWindowExposed(&header));
    QCOMPARE(header.wordMarkShown(), wordMark);
    QCOMPARE(header.search()->wide(), hint);
    QVERIFY(header.openTerminal()->isVisible());
    QCOMPARE(header.openTerminal()->toolButtonStyle() == Qt::ToolButtonTextBesideIcon, labelledTerminal);
    QCOMPARE(header.clock()->isVisible(), clock);
    QVERIFY(!header.backButton()->isVisible()); // no back action given
    QCOMPARE(header.botPanel() != nullptr, bot);
    // Another page's title, or a width that keeps the button's form, styles it no further.
    StyleChanges styled(header.openTerminal());
    inputs.title = QStringLiteral("Positions");
    header.setInputs(inputs);
    header.resize(width + 1, 40);
    // Delivers events still queued, so that a restyle that was merely posted would be counted
    // before the comparison.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(styled.count, 0);
}

void DesktopWorkspaceTest::theJumpListMovesWrapsAndChooses()
{
    StoreFixture f;
    f.signIn(QStringLiteral("acc-1"));
    QWidget window;
    window.resize(1200, 800);
    window.show();
    // These lists are captured by reference and must outlive the tasks, so they are declared ahead
    // of them.
    QList<int> selected;
    QStringList opened;
    auto open = [&opened](const QString &title, const QString &path) { opened.append(title + u'@' + path); };
    auto select = [&selected](int tab) { selected.append(tab); };
    {
        RunningTask running(showDesktopJump(&window, open, select, f.store.get()));
        auto *list = window.findChild<DesktopJumpList *>();
        QVERIFY(list);
        QCOMPARE(list->highlighted(), std::optional<int>(0));
        // With 23 rows the indexes run from 0 to 22, so one step up from 0 lands on 22.
        QTest::keyClick(list->field(), Qt::Key_Up); // from the first to the last
        QCOMPARE(list->highlighted(), std::optional<int>(22));
        QTest::keyClick(list->field(), Qt::Key_Down);
        QCOMPARE(list->highlighted(), std::optional<int>(0));
        // Moves to row 1 first; otherwise the return to 0 after typing would prove nothing.
        QTest::keyClick(list->field(), Qt::Key_Down);
        QTest::keyClicks(list->field(), QStringLiteral("term"));
        QCOMPARE(list->highlighted(), std::optional<int>(0)); // typing starts at the first match again
        QTest::keyClick(list->field(), Qt::Key_Return);
        QVERIFY(running.finish());
        // "Terminal" is the first match for "term", and its row holds page 5, so select is called
        // and open is not.
        QCOMPARE(selected, QList<int>{5});
    }
    {
        RunningTask running(showDesktopJump(&window, open, select, f.store.get()));
        auto *list = window.findChild<DesktopJumpList *>();
        QVERIFY(list);
        QVERIFY(list->field()->text().isEmpty()); // every opening starts empty
        QTest::keyClicks(list->field(), QStringLiteral("journal"));
        // Each row is a button whose object name ends in the destination's title.
        auto *row = list->findChild<QToolButton *>(QStringLiteral("desktop-jump-Journal"));
        QVERIFY(row);
        row->click();
        QVERIFY(running.finish());
        QCOMPARE(opened, QStringList{QStringLiteral("Journal@/app/journal")});
    }
    RunningTask running(showDesktopJump(&window, open, select, f.store.get()));
    auto *list = window.findChild<DesktopJumpList *>();
    QTest::keyClick(list->field(), Qt::Key_Escape);
    QVERIFY(running.finish());
    // Both counts are left from the two rounds above; Escape closes the list without adding a
    // choice.
    QCOMPARE(selected.size(), 1);
    QCOMPARE(opened.size(), 1);
}

void DesktopWorkspaceTest::theJumpListSaysWhenNothingMatches()
{
    StoreFixture f;
    QWidget window;
    window.resize(1200, 800);
    window.show();
    int chosen = 0;
    RunningTask running(showDesktopJump(
        &window, [&chosen](const QString &, const QString &) { ++chosen; }, [&chosen](int) { ++chosen; }, f.store.get()));
    auto *list = window.findChild<DesktopJumpList *>();
    QTest::keyClicks(list->field(), QStringLiteral("Zz  Top"));
    // The message quotes the query as typed, with both spaces kept.
    QCOMPARE(list->emptyText(), QStringLiteral("No screen matches “Zz  Top”."));
    QVERIFY(!list->highlighted());
    // Stepping through an empty list has to be harmless, as there is no row count to wrap around.
    QTest::keyClick(list->field(), Qt::Key_Down);
    QTest::keyClick(list->field(), Qt::Key_Up);
    QTest::keyClick(list->field(), Qt::Key_Return);
    QVERIFY(!running.done()); // Enter without a match leaves it open
    QCOMPARE(chosen, 0);
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(5, 5)); // the barrier
    QVERIFY(running.finish());
    QCOMPARE(chosen, 0);
    // A window that goes with the list open ends the wait too.
    auto *doomed = new QWidget;
    doomed->resize(800, 600);
    doomed->show();
    RunningTask gone(showDesktopJump(doomed, {}, {}, f.store.get()));
    // Deleting the window destroys the list as its child, without Escape or a click; the task must
    // still be told and finish.
    delete doomed;
    QVERIFY(gone.finish());
}

DEZ_TEST_MAIN(DesktopWorkspaceTest)
#include "desktop_workspace_test.moc"
