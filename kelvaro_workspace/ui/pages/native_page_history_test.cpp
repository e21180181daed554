/*
 * Runs a NativePage on a signed-in store and a test server with canned month answers, then checks
 * what the History, Calendar and Analytics pages show. Data goes from trade() and answer() into
 * the review route; HistoryFixture registers it and signs in, open() picks the month and builds
 * the page, and loaded() waits for a named widget. The cases then find widgets by object name and
 * compare their texts. Reads end later and rebuild parts of the page, so results are polled with
 * QTRY macros and widgets are looked up again after a rebuild. Platform, accessibility and
 * lifecycle settings outlive a case, so init() or a scope guard resets them.
 */
#include "kelvaro_workspace/ui/pages/native_page.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/calendar/desktop_calendar.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/metric_grid.h"
#include "kelvaro_workspace/ui/kit/trade_tile.h"
#include "kelvaro_workspace/ui/pages/desktop_trade_history.h"
#include "kelvaro_workspace/ui/terminal/history_adjustments.h"
#include "testing/fake_clock.h"
#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QMenu>
#include <QScopeGuard>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// The history, calendar and analytics cases all read this one route, so a single canned answer
// feeds whichever page is opened.
const QString kReview = QStringLiteral("/api/mobile/review");

// Builds one closed trade as the server would send it. The ticket is made of day and profit, so
// two trades with the same day and profit would share a ticket: 2025-03-04 with 20 gives
// T2025-03-0420.
QJsonObject trade(const QString &day, double profit, double commission = 0, double swap = 0, const QJsonValue &magic = QJsonValue())
{
    QJsonObject t{{QStringLiteral("ticket"), QString(QStringLiteral("T") + day + QString::number(profit))},
                  {QStringLiteral("symbol"), QStringLiteral("XAUUSD")},
                  {QStringLiteral("side"), QStringLiteral("buy")},
                  {QStringLiteral("day"), day},
                  {QStringLiteral("closedAt"), QString(day + QStringLiteral(" 10:00"))},
                  {QStringLiteral("lots"), 0.1},
                  {QStringLiteral("profit"), profit},
                  {QStringLiteral("commission"), commission},
                  {QStringLiteral("swap"), swap}};
    // A null or undefined magic leaves the key out, which is not the same as sending 0.
    // analyticsServerBlocks depends on this: 7 is counted as automated, 0 as manual and a missing
    // key as unclassified.
    if (!magic.isUndefined() && !magic.isNull())
        t.insert(QStringLiteral("magic"), magic);
    return t;
}

// An empty array with complete left true stands for a month known to have no trades. With complete
// false the same array means the totals cannot be trusted yet, and the pages show dashes in place
// of money.
QJsonObject answer(QJsonArray trades, bool complete = true)
{
    return QJsonObject{{QStringLiteral("trades"), trades}, {QStringLiteral("complete"), complete}, {QStringLiteral("currency"), QStringLiteral("USD")}};
}

// Every text shown inside the widget.
QStringList textsOf(const QWidget *widget)
{
    QStringList out;
    // Visibility is asked relative to the window, so a text counts unless it or a parent below the
    // window is hidden, whatever the state of the window itself. The order of the list matters to
    // tradesViewTotals, which expects a value straight after its label.
    for (const DezText *t : widget->findChildren<DezText *>())
        if (t->isVisibleTo(widget->window()))
            out.append(t->text());
    return out;
}

// A metric grid's values by their labels.
QHash<QString, QString> metricValues(QWidget *widget)
{
    QHash<QString, QString> values;
    // A widget of another type, or null, gives an empty hash, so the comparison in the calling
    // case fails on empty values instead of crashing here.
    auto *grid = qobject_cast<MetricGrid *>(widget);
    if (!grid)
        return values;
    for (const GlassCard *card : grid->cards()) {
        const QList<DezText *> texts = card->findChildren<DezText *>();
        // The first text of a card is taken as its label and the second as its value; a card with
        // fewer than two texts is left out.
        if (texts.size() >= 2)
            values.insert(texts.at(0)->text(), texts.at(1)->text());
    }
    return values;
}

// A missing widget and a widget with empty text both come back as an empty string.
// incompleteNotice uses this to say that no notice is shown, so a case that must tell the two
// apart has to call findChild itself.
QString textOf(const QWidget *widget, const QString &name)
{
    const auto *t = widget->findChild<DezText *>(name);
    return t ? t->text() : QString();
}

// Holds the signed-in store with its server double and the page under test. The page is built in
// open() and not in the constructor, so a case can still change routes or store settings before
// the first read.
struct HistoryFixture {
    StoreFixture f;
    // Declared after f because members are destroyed in reverse order: the page holds a plain
    // pointer to the store and must go first.
    std::unique_ptr<NativePage> page;

    // Both routes are registered before signIn, so a read that signing in may start already finds
    // its answer. The default month is complete and has no trades.
    explicit HistoryFixture(const QJsonObject &month = answer({}))
    {
        f.server.route(QStringLiteral("GET"), QStringLiteral("/api/billing"), DoubleReply::json(QJsonObject{}));
        f.server.route(QStringLiteral("GET"), kReview, DoubleReply::json(month));
        f.signIn(QStringLiteral("acc-1"));
    }
    void open(DezPage which, QDate month = QDate(2025, 3, 1))
    {
        // The month is set before the page exists, so the page's first read is already for this
        // month. Setting it afterwards could add a second read and upset the cases that count
        // requests.
        f.store->setMonth(QDateTime(month, QTime(0, 0)));
        page = std::make_unique<NativePage>(f.store.get(), which, true, true, [](DezPage) {});
        // The theme and size are in place before show(), so the first layout already has the
        // desktop width that most cases expect.
        installDezTheme(page.get(), dezTheme(false, true, runningPlatform()));
        page->resize(1280, 900);
        page->show();
    }
    QWidget *loaded(const QString &name)
    {
        QWidget *found = nullptr;
        // On a timeout QTRY_VERIFY leaves the enclosing function with a plain return, which does
        // not compile in a function that returns a pointer. The lambda gives it a void function to
        // leave; the failure is recorded and the caller gets null.
        [&] { QTRY_VERIFY((found = page->findChild<QWidget *>(name)) != nullptr); }();
        return found;
    }
    void showTrades()
    {
        auto *menu = page->findChild<QToolButton *>(QStringLiteral("history-view-menu"));
        QVERIFY(menu);
        // Triggers the second entry of the view menu directly, without opening the menu, so the
        // case depends on the order of the actions: index 1 must stay the "Trades" view.
        menu->menu()->actions().at(1)->trigger();
        // Waits for the switch, so callers may look for widgets of the Trades view next. A failure
        // here returns from this helper and not from the calling case.
        QTRY_VERIFY(!page->calendarView());
    }
};

} // namespace

// QtTest runs the private slots in the order they are declared. A slot with the suffix _data fills
// the rows for the slot of the same name, which then runs once per row and reads the columns with
// QFETCH.
class NativePageHistoryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first case. If the fonts fail to load, QtTest skips the cases, since
    // checks on row heights would be measured with the wrong font.
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }
    // Runs before each case and each data row. AppLifecycle is one shared instance, so a hidden or
    // resumed state left by one case would otherwise reach the next.
    void init() { AppLifecycle::instance().reset(); }

    void tradesViewTotals_data()
    {
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("net");
        // Both rows have no trades, so completeness alone decides the net: a complete empty month
        // is a true zero, while an incomplete one has an unknown net and shows a dash. The count
        // of closed trades reads 0 in both.
        QTest::newRow("complete") << true << QStringLiteral("$0.00");
        QTest::newRow("incomplete") << false << QStringLiteral("\u2014");
    }
    void tradesViewTotals()
    {
        QFETCH(bool, complete);
        QFETCH(QString, net);
        HistoryFixture x(answer({}, complete));
        x.open(DezPage::history);
        x.loaded(QStringLiteral("calendar-card"));
        // Checked before showTrades(), while the calendar view is up, so the later check that the
        // chooser exists proves that the switch of view brought it.
        QVERIFY(!x.page->findChild<QWidget *>(QStringLiteral("history-month-picker")));
        x.showTrades();
        QWidget *metrics = x.loaded(QStringLiteral("history-metrics"));
        const QStringList shown = textsOf(metrics);
        QCOMPARE(shown.at(shown.indexOf(QStringLiteral("Net result")) + 1), net);
        QCOMPARE(shown.at(shown.indexOf(QStringLiteral("Closed trades")) + 1), QStringLiteral("0"));
        QCOMPARE(textOf(x.page.get(), QStringLiteral("history-no-trades")), QStringLiteral("No closed trades in this month."));
        // The month chooser is there only in the "Trades" view.
        QVERIFY(x.page->findChild<QWidget *>(QStringLiteral("history-month-picker")));
        // The next check does not wait, so setCalendarView() must have taken the chooser out of
        // the page's widget tree by the time it returns.
        x.page->setCalendarView(true);
        QVERIFY(!x.page->findChild<QWidget *>(QStringLiteral("history-month-picker")));
    }

    void incompleteNotice_data()
    {
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("shown");
        // A warning that carries this phrase, here in capitals and amid other words, shows no
        // notice at all. Other wording is passed through unchanged, and an empty warning falls
        // back to the page's own sentence.
        QTest::newRow("sync notice") << QStringLiteral("Still WAITING FOR BROKER HISTORY now") << QString();
        QTest::newRow("other warning") << QStringLiteral("Two trades lack swap.") << QStringLiteral("Two trades lack swap.");
        QTest::newRow("empty") << QString()
                               << QStringLiteral("History is incomplete. Net totals will appear when every trade and fee is available.");
    }
    void incompleteNotice()
    {
        QFETCH(QString, warning);
        QFETCH(QString, shown);
        // The month is marked incomplete in all rows, so the warning text is the one thing that
        // varies.
        QJsonObject month = answer({}, false);
        month.insert(QStringLiteral("warning"), warning);
        HistoryFixture x(month);
        x.open(DezPage::history);
        x.loaded(QStringLiteral("calendar-card"));
        QCOMPARE(textOf(x.page.get(), QStringLiteral("history-incomplete")), shown);
    }

    void cashMovements_data()
    {
        QTest::addColumn<QJsonArray>("movements");
        QTest::addColumn<bool>("cashComplete");
        QTest::addColumn<bool>("card");
        QTest::addColumn<QStringList>("totals");
        QTest::addColumn<int>("rows");
        // One deposit of 500 and withdrawals of -200 and -50. The withdrawals are shown as the
        // positive sum $250.00, and the net is 500 - 250 = $250.00, so the last two totals match
        // by coincidence of the numbers.
        const QJsonArray three{QJsonObject{{QStringLiteral("kind"), QStringLiteral("Deposit")}, {QStringLiteral("day"), QStringLiteral("2025-03-02")}, {QStringLiteral("amount"), 500}},
                               QJsonObject{{QStringLiteral("kind"), QStringLiteral("Withdrawal")}, {QStringLiteral("day"), QStringLiteral("2025-03-05")}, {QStringLiteral("amount"), -200}},
                               QJsonObject{{QStringLiteral("kind"), QStringLiteral("Withdrawal")}, {QStringLiteral("day"), QStringLiteral("2025-03-09")}, {QStringLiteral("amount"), -50}}};
        const QString dash = QStringLiteral("\u2014");
        QTest::newRow("complete") << three << true << true << QStringList{"$500.00", "$250.00", "$250.00"} << 3;
        // Incomplete cash flows turn the three totals into dashes, but the rows already received
        // are still listed.
        QTest::newRow("not complete") << three << false << true << QStringList{dash, dash, dash} << 3;
        // With no movements the complete flag decides whether the card exists: unknown cash flows
        // show no card, while a month known to have none shows the card with three zeros and the
        // cash-none text.
        QTest::newRow("none, not complete") << QJsonArray{} << false << false << QStringList{} << 0;
        QTest::newRow("none, complete") << QJsonArray{} << true << true << QStringList{"$0.00", "$0.00", "$0.00"} << 0;
    }
    void cashMovements()
    {
        QFETCH(QJsonArray, movements);
        QFETCH(bool, cashComplete);
        QFETCH(bool, card);
        QFETCH(QStringList, totals);
        QFETCH(int, rows);
        QJsonObject month = answer({});
        month.insert(QStringLiteral("transactions"), movements);
        month.insert(QStringLiteral("cashFlowsComplete"), cashComplete);
        HistoryFixture x(month);
        x.open(DezPage::history);
        x.loaded(QStringLiteral("calendar-card"));
        QWidget *cash = x.page->findChild<QWidget *>(QStringLiteral("history-cash"));
        QCOMPARE(cash != nullptr, card);
        // The comparison above has already passed, so a null card here is the expected result of
        // the row and there is nothing more to check.
        if (!cash)
            return;
        // The extra parentheses are needed because the preprocessor would split the braced list at
        // its commas and hand QCOMPARE too many arguments.
        QCOMPARE((QStringList{textOf(cash, "cash-Deposits"), textOf(cash, "cash-Withdrawals"), textOf(cash, "cash-Net deposits")}), totals);
        QCOMPARE(int(cash->findChildren<QWidget *>(QStringLiteral("cash-row")).size()), rows);
        QCOMPARE(cash->findChild<DezText *>(QStringLiteral("cash-none")) != nullptr, movements.isEmpty());
    }

    void tradesTableNewestFirst()
    {
        QJsonObject missing = trade(QStringLiteral("2025-03-04"), 20);
        // The key is removed and not set to 0, because a swap of zero is a known fee and a missing
        // one is not.
        missing.remove(QStringLiteral("swap"));
        // The older trade is sent first, so finding the 4th in row 0 proves that the table sorts
        // and does not just keep the server's order.
        HistoryFixture x(answer({trade(QStringLiteral("2025-03-03"), 10, -1, -0.5), missing}, false));
        x.open(DezPage::history);
        x.loaded(QStringLiteral("calendar-card"));
        x.showTrades();
        auto *table = qobject_cast<QTableWidget *>(x.loaded(QStringLiteral("desktop-trade-history"))->findChild<QTableWidget *>());
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(0, 3)->text(), QStringLiteral("2025-03-04 10:00"));
        // The trade without a swap shows a dash here and in column 7 as well: with one fee
        // unknown, its net is not shown.
        QCOMPARE(table->item(0, 6)->text(), QStringLiteral("\u2014"));
        QCOMPARE(table->item(0, 7)->text(), QStringLiteral("\u2014"));
        QCOMPARE(table->item(1, 2)->text(), QStringLiteral("0.1"));
        // 10 - 1 - 0.5 = 8.50. The whole month is marked incomplete, yet a row whose own fees are
        // all present still shows its net.
        QCOMPARE(table->item(1, 7)->text(), QStringLiteral("$8.50"));
        // Whole lots keep one decimal, in line with the 0.1 of the row above.
        QCOMPARE(tradeLotsText(1), QStringLiteral("1.0"));
        // The ticket under the symbol is shown, not cut away.
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("XAUUSD\n#T2025-03-0420"));
        // The cell holds two lines, symbol and ticket, so the row must be at least two line
        // spacings high. The check is polled because the height need not be settled at the first
        // look.
        QTRY_VERIFY(table->rowHeight(0) >= 2 * QFontMetrics(table->font()).lineSpacing());
    }

    void calendarGrid_data()
    {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<int>("cells");
        QTest::addColumn<int>("blanks");
        // Weeks start on Sunday and the grid is filled to whole weeks. February 2026 has 28 days
        // from a Sunday and needs no blanks. March 2025 starts on a Saturday: 6 blanks before, 31
        // days, then 5 blanks after, so 42 cells with 11 blanks.
        QTest::newRow("February 2026 starts on a Sunday") << QDate(2026, 2, 1) << 28 << 0;
        QTest::newRow("March 2025 starts on a Saturday") << QDate(2025, 3, 1) << 42 << 11;
    }
    void calendarGrid()
    {
        QFETCH(QDate, month);
        QFETCH(int, cells);
        QFETCH(int, blanks);
        HistoryFixture x;
        x.open(DezPage::history, month);
        QWidget *grid = x.loaded(QStringLiteral("calendar-card-grid"));
        // Every button in the grid counts as a day, so adding another kind of button inside it
        // would break this sum.
        const int days = int(grid->findChildren<QAbstractButton *>().size());
        const int empty = int(grid->findChildren<QWidget *>(QStringLiteral("calendar-card-blank")).size());
        QCOMPARE(days + empty, cells);
        QCOMPARE(empty, blanks);
    }

    // The day cells grow when the text scale makes 11-point text larger than 16 points.
    // On a phone the History page is the account picker and the phone trade history, titled by the
    // billing view's broker and login, which reads the month's trades itself.
    void thePhoneHistoryListsTheAccountsTrades_data()
    {
        QTest::addColumn<QJsonArray>("accounts");
        QTest::addColumn<QString>("title");
        QTest::newRow("a listed account")
            << QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("acc-1")},
                                      {QStringLiteral("broker"), QStringLiteral("Exness")},
                                      {QStringLiteral("login"), QStringLiteral("5100231")}}}
            << QStringLiteral("Exness · 5100231");
        // Without a matching account the title falls back to a fixed text, but the two trades must
        // be listed all the same.
        QTest::newRow("no such account") << QJsonArray{} << QStringLiteral("Selected trading account");
    }
    void thePhoneHistoryListsTheAccountsTrades()
    {
        QFETCH(QJsonArray, accounts);
        QFETCH(QString, title);
        // Set before open(), which asks for the running platform when it installs the theme and
        // builds the page.
        setRunningPlatformForTesting(DezPlatform::android);
        // The guard also runs when a failed check returns early. It is declared before the fixture
        // and so runs after it, which means the page is destroyed while the platform is still the
        // one it was built for.
        const auto restore = qScopeGuard([] { setRunningPlatformForTesting(std::nullopt); });
        HistoryFixture x(answer({trade(QStringLiteral("2025-03-03"), 10), trade(QStringLiteral("2025-03-04"), -5)}));
        // Replaces the fixture's empty billing answer. It comes before open(), so the page reads
        // the account list of this row.
        x.f.server.route(QStringLiteral("GET"), QStringLiteral("/api/billing"),
                         DoubleReply::json(QJsonObject{{QStringLiteral("accounts"), accounts}}));
        x.open(DezPage::history);
        QWidget *phone = x.loaded(QStringLiteral("phone-history-acc-1"));
        QTRY_VERIFY(textsOf(phone).contains(title));
        QTRY_COMPARE(phone->findChildren<TradeTile *>().size(), 2);
        // Newest first: the loss of the 4th above the gain of the 3rd.
        QVERIFY(phone->findChildren<TradeTile *>().constFirst()->resultText()->text().contains(u'5'));
        // The desktop's view menu and calendar card must both be absent, and the month must have
        // been read once in all, not once by the page and again by the phone list.
        QVERIFY(!x.page->findChild<QToolButton *>(QStringLiteral("history-view-menu")));
        QVERIFY(!x.page->findChild<QWidget *>(QStringLiteral("calendar-card")));
        QCOMPARE(x.f.server.count(QStringLiteral("GET"), kReview), 1);
    }

    void calendarCellsFollowTheTextScale_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("height");
        QTest::newRow("plain text") << 1.0 << 60;
        // The limit is on the scaled size: 11 × 1.45 = 15.95 stays at 60 px, while 11 × 1.5 = 16.5
        // passes 16 and gives 80 px.
        QTest::newRow("11 points made 15.95") << 1.45 << 60;
        QTest::newRow("11 points made 16.5") << 1.5 << 80;
    }
    void calendarCellsFollowTheTextScale()
    {
        QFETCH(double, scale);
        QFETCH(int, height);
        // A copy of the current settings is kept and just the text scale is changed in a second
        // copy, so the guard can put back exactly what was there.
        const PlatformAccessibility plain = platformAccessibility();
        PlatformAccessibility large = plain;
        large.textScale = scale;
        setPlatformAccessibility(large);
        // Declared before the fixture so that the settings are restored after the page is gone,
        // and also when a check fails early.
        const auto restore = qScopeGuard([plain] { setPlatformAccessibility(plain); });
        HistoryFixture x;
        x.open(DezPage::history, QDate(2025, 3, 1));
        QWidget *grid = x.loaded(QStringLiteral("calendar-card-grid"));
        QAbstractButton *day = grid->findChild<QAbstractButton *>(QStringLiteral("calendar-day-2025-03-01"));
        QVERIFY(day);
        QCOMPARE(day->height(), height);
        // Blank cells must grow along with the day cells, or the rows of the grid would no longer
        // line up.
        QCOMPARE(grid->findChild<QWidget *>(QStringLiteral("calendar-card-blank"))->height(), height);
    }

    void calendarDays_data()
    {
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("lossDay");
        QTest::addColumn<QString>("flatDay");
        QTest::addColumn<QString>("wins");
        QTest::addColumn<QString>("losses");
        // Wins and losses count days and not trades: the 5th is the one winning day and the 3rd
        // the one losing day, while the 4th nets zero and counts as neither.
        QTest::newRow("complete") << true << QStringLiteral("-30") << QStringLiteral("+0") << QStringLiteral("1W") << QStringLiteral("1L");
        // An incomplete month hides each money figure and the win and loss counts, but the numbers
        // of trades stay, as the checks below on "2 trades" and "6 trades" hold for both rows.
        QTest::newRow("incomplete") << false << QStringLiteral("\u2014") << QStringLiteral("\u2014") << QStringLiteral("\u2014W")
                                    << QStringLiteral("\u2014L");
    }
    void calendarDays()
    {
        QFETCH(bool, complete);
        QFETCH(QString, lossDay);
        QFETCH(QString, flatDay);
        QFETCH(QString, wins);
        QFETCH(QString, losses);
        // The 3rd nets 50 - 80 = -30, the 4th 25 - 5 - 20 = 0 and the 5th 125. The trade with the
        // day "5 March" fits no cell and adds no winning day, yet it is in the totals: 6 trades
        // and -30 + 0 + 125 + 10 = 105.
        HistoryFixture x(answer({trade("2025-03-03", 50), trade("2025-03-03", -80), trade("2025-03-04", 25, -5), trade("2025-03-04", -20),
                                 trade("2025-03-05", 125), trade("5 March", 10)},
                                complete));
        x.open(DezPage::history);
        QWidget *cardWidget = x.loaded(QStringLiteral("calendar-card"));
        auto *loss = cardWidget->findChild<QAbstractButton *>(QStringLiteral("calendar-day-2025-03-03"));
        auto *flat = cardWidget->findChild<QAbstractButton *>(QStringLiteral("calendar-day-2025-03-04"));
        QVERIFY(loss && flat);
        QVERIFY(loss->accessibleName().startsWith(QStringLiteral("2025-03-03, 2 trades, ")));
        // The accessible name is split at ", ": part 0 is the date, part 1 the trade count, and
        // the rest from part 2 on is the day's net as full money.
        QCOMPARE(loss->accessibleName().section(QStringLiteral(", "), 2), complete ? QStringLiteral("-$30.00") : QStringLiteral("\u2014"));
        QCOMPARE(flat->accessibleName().section(QStringLiteral(", "), 2), complete ? QStringLiteral("$0.00") : QStringLiteral("\u2014"));
        QCOMPARE(textOf(cardWidget, QStringLiteral("calendar-card-trades")), QStringLiteral("6 trades"));
        QCOMPARE(textOf(cardWidget, QStringLiteral("calendar-card-wins")), wins);
        QCOMPARE(textOf(cardWidget, QStringLiteral("calendar-card-losses")), losses);
        QCOMPARE(textOf(cardWidget, QStringLiteral("calendar-card-net")), complete ? QStringLiteral("$105.00") : QStringLiteral("\u2014"));
        // The cell itself carries a short form of the net, in whole units with a sign. A flat day
        // reads +0, so zero takes the plus sign.
        QCOMPARE(loss->property("net").toString(), lossDay);
        QCOMPARE(flat->property("net").toString(), flatDay);
    }

    void calendarMonthButtonsStepTheStore()
    {
        HistoryFixture x;
        // Starts in January so that one step back must also change the year.
        x.open(DezPage::history, QDate(2025, 1, 1));
        auto *previous = qobject_cast<QToolButton *>(x.loaded(QStringLiteral("calendar-card-previous")));
        QCOMPARE(textOf(x.page.get(), QStringLiteral("calendar-card-month")), QStringLiteral("January\n2025"));
        previous->click();
        QTRY_COMPARE(x.f.store->month().date(), QDate(2024, 12, 1));
        // The new month is read as the page rebuilds for it.
        QTRY_VERIFY(x.f.server.requests(kReview).constLast().query.queryItemValue(QStringLiteral("month"))
                    == QStringLiteral("2024-12"));
    }

    // The Trades view's month chooser goes back freely but never past the present month.
    void tradesViewMonthStopsAtThePresent()
    {
        // Uses the program's own clock and the local date, so the test and the page agree on the
        // present month even where local time and UTC fall in different months.
        const QDate today = deviceNow().toLocalTime().date();
        const QDate present(today.year(), today.month(), 1);
        HistoryFixture x;
        x.open(DezPage::history, present);
        x.showTrades();
        // Finds the button by its tooltip afresh on each call, because a change of month can
        // rebuild the chooser and leave an old pointer dangling. Returns null while there is no
        // chooser or no such button.
        const auto step = [&x](const QString &tip) -> QAbstractButton * {
            auto *months = x.page->findChild<QWidget *>(QStringLiteral("history-month-picker"));
            for (QAbstractButton *b : months ? months->findChildren<QAbstractButton *>() : QList<QAbstractButton *>())
                if (b->toolTip() == tip)
                    return b;
            return nullptr;
        };
        QTRY_VERIFY(step(QStringLiteral("Next month")));
        QVERIFY(!step(QStringLiteral("Next month"))->isEnabled());
        step(QStringLiteral("Previous month"))->click();
        QTRY_COMPARE(x.f.store->month().date(), present.addMonths(-1));
        // The null check comes first, as the button can be missing for a moment during the
        // rebuild. One month back, the way forward is open again.
        QTRY_VERIFY(step(QStringLiteral("Next month")) && step(QStringLiteral("Next month"))->isEnabled());
    }

    // The member's day stays chosen while the month's answer is read again, and goes with a
    // step to another month.
    void theChosenDayOutlivesANewAnswerOfTheMonth()
    {
        HistoryFixture x(answer({trade(QStringLiteral("2025-03-03"), 10), trade(QStringLiteral("2025-03-05"), 20)}));
        x.open(DezPage::calendar);
        // A QPointer turns null when its widget is destroyed, so waiting for !calendar below
        // proves that the old calendar has gone before the new one is looked up.
        QPointer calendar = qobject_cast<DesktopPnlCalendar *>(x.loaded(QStringLiteral("desktop-pnl-calendar")));
        QVERIFY(calendar);
        // With nothing chosen yet, the latest day with trades is selected.
        QCOMPARE(calendar->selectedDay(), std::optional<QString>(QStringLiteral("2025-03-05")));
        calendar->dayCell(QStringLiteral("2025-03-03"))->click();
        QCOMPARE(calendar->panelDay(), QStringLiteral("2025-03-03"));

        // The new answer adds the 6th, a later day than the rest. A calendar that chose afresh
        // would land there, so staying on the 3rd shows that the member's choice was carried over.
        x.f.server.route(QStringLiteral("GET"), kReview,
                         DoubleReply::json(answer({trade(QStringLiteral("2025-03-03"), 10), trade(QStringLiteral("2025-03-05"), 20),
                                                   trade(QStringLiteral("2025-03-06"), 5)})));
        // The load runs on without being waited for; the wait for the old calendar to vanish is
        // what marks its arrival.
        startDetached(x.f.store->loadHistory(true));
        QTRY_VERIFY(!calendar);
        calendar = qobject_cast<DesktopPnlCalendar *>(x.loaded(QStringLiteral("desktop-pnl-calendar")));
        // Shows that the calendar now up was built from the new answer, so the checks on the
        // chosen day are not made on old data.
        QCOMPARE(calendar->dayNetText(QStringLiteral("2025-03-06")), QStringLiteral("+5.00"));
        QCOMPARE(calendar->selectedDay(), std::optional<QString>(QStringLiteral("2025-03-03")));
        QCOMPARE(calendar->panelDay(), QStringLiteral("2025-03-03"));

        // There and back again: the month shown is the latest day's.
        x.page->findChild<DesktopCalendarMonthToolbar *>()->previousButton()->click();
        QTRY_COMPARE(x.f.store->month().date(), QDate(2025, 2, 1));
        QTRY_VERIFY(!calendar);
        calendar = qobject_cast<DesktopPnlCalendar *>(x.loaded(QStringLiteral("desktop-pnl-calendar")));
        // February must have been asked for before the step forward, so that the way back to March
        // really leaves a month that was being read.
        QTRY_VERIFY(x.f.server.requests(kReview).constLast().query.queryItemValue(QStringLiteral("month")) == QStringLiteral("2025-02"));
        x.page->findChild<DesktopCalendarMonthToolbar *>()->nextButton()->click();
        QTRY_COMPARE(x.f.store->month().date(), QDate(2025, 3, 1));
        QTRY_VERIFY(!calendar);
        calendar = qobject_cast<DesktopPnlCalendar *>(x.loaded(QStringLiteral("desktop-pnl-calendar")));
        // The choice of the 3rd was dropped with the change of month, so March opens on its latest
        // day, which is now the 6th.
        QCOMPARE(calendar->selectedDay(), std::optional<QString>(QStringLiteral("2025-03-06")));
    }

    void theAdjustmentsPageOutlivesANewAnswerOfTheMonth()
    {
        QJsonArray adjustments;
        // 120 entries at 50 a page make three pages: 1–50, 51–100 and 101–120. The middle one is
        // distinct from both the start and the end.
        for (int i = 0; i < 120; ++i)
            adjustments.append(QJsonObject{{QStringLiteral("kind"), QStringLiteral("Credit")},
                                           {QStringLiteral("day"), QStringLiteral("2025-03-04")},
                                           {QStringLiteral("ticket"), i},
                                           {QStringLiteral("amount"), 1.0}});
        QJsonObject month = answer({trade(QStringLiteral("2025-03-03"), 10)});
        month.insert(QStringLiteral("adjustments"), adjustments);
        month.insert(QStringLiteral("adjustmentsComplete"), true);
        month.insert(QStringLiteral("month"), QStringLiteral("2025-03"));
        HistoryFixture x(month);
        x.open(DezPage::history);
        QPointer card = qobject_cast<HistoryAdjustments *>(x.loaded(QStringLiteral("history-adjustments")));
        QVERIFY(card && card->nextButton());
        card->nextButton()->click();
        QTRY_COMPARE(card->pagerText(), QStringLiteral("51–100 of 120"));

        // Just the trades differ from the first answer, so the page rebuilds around the same 120
        // adjustments and the place in the list still has a meaning.
        month.insert(QStringLiteral("trades"), QJsonArray{trade(QStringLiteral("2025-03-03"), 10), trade(QStringLiteral("2025-03-05"), 20)});
        x.f.server.route(QStringLiteral("GET"), kReview, DoubleReply::json(month));
        startDetached(x.f.store->loadHistory(true));
        QTRY_VERIFY(!card);
        card = qobject_cast<HistoryAdjustments *>(x.loaded(QStringLiteral("history-adjustments")));
        QCOMPARE(card->pagerText(), QStringLiteral("51–100 of 120"));

        // Another month starts again on the first page.
        month.insert(QStringLiteral("month"), QStringLiteral("2025-02"));
        // The route is set before setMonth(), so the read that the new month starts gets the
        // February answer.
        x.f.server.route(QStringLiteral("GET"), kReview, DoubleReply::json(month));
        x.f.store->setMonth(QDateTime(QDate(2025, 2, 1), QTime(0, 0)));
        QTRY_VERIFY(!card);
        card = qobject_cast<HistoryAdjustments *>(x.loaded(QStringLiteral("history-adjustments")));
        QCOMPARE(card->pagerText(), QStringLiteral("1–50 of 120"));
    }

    void desktopLoadsEachKeyOnce()
    {
        HistoryFixture x;
        x.open(DezPage::history);
        QTRY_COMPARE(x.f.sent(kReview), 1);
        x.loaded(QStringLiteral("calendar-card"));
        // Rebuilds on the same key start nothing; a resume makes the page look again, and the
        // answer is young enough to keep.
        x.page->setCalendarView(false);
        AppLifecycle::instance().notify(AppLifecycleState::hidden);
        AppLifecycle::instance().notify(AppLifecycleState::resumed);
        QVERIFY(x.f.laterReadAnswered()); // a look started by the resume has reached the double by then
        // A count that must stay at 1 cannot be polled, since that would pass at once. The line
        // before gives a point by which an extra read would have been seen.
        QCOMPARE(x.f.sent(kReview), 1);
    }

    void resumeReadsAnOldAnswerAgain()
    {
        // Declared before the fixture, so the fake clock is in force when the month's answer is
        // read and is still there when the page is destroyed.
        FakeClock clock;
        HistoryFixture x;
        x.open(DezPage::history);
        QTRY_COMPARE(x.f.sent(kReview), 1);
        x.loaded(QStringLiteral("calendar-card"));
        // Back in the front after the month's answer aged past 20 s: the page reads it again.
        clock.advance(NativePage::kMonthMaxAgeMs + 1);
        AppLifecycle::instance().notify(AppLifecycleState::hidden);
        AppLifecycle::instance().notify(AppLifecycleState::resumed);
        QTRY_COMPARE(x.f.sent(kReview), 2);
    }

    void analyticsFigures_data()
    {
        QTest::addColumn<QJsonArray>("trades");
        QTest::addColumn<QStringList>("figures");
        QTest::addColumn<QStringList>("coach");
        const QString dash = QStringLiteral("\u2014");
        // Two of three trades win, 66.7%. Profit factor is 130 / 50 = 2.60. The running sum goes
        // 100, 50, 80, so the drawdown is 50, and 80 / 3 = 26.67. The average winner is 65, the
        // payoff 65 / 50 = 1.30, and the break-even rate 1 / (1 + 1.30) = 43.5%.
        QTest::newRow("three trades") << QJsonArray{trade("2025-03-03", 100), trade("2025-03-04", -50), trade("2025-03-05", 30)}
                                      << QStringList{"66.7%", "2.60", "$50.00", "$26.67"}
                                      << QStringList{"$65.00", "-$50.00", "1.30\u00D7", "43.5%"};
        // Without a loss there is nothing to divide by, so profit factor, average loss, payoff and
        // break-even rate are dashes, not zero or infinity.
        QTest::newRow("only winners") << QJsonArray{trade("2025-03-03", 10), trade("2025-03-04", 20)}
                                      << QStringList{"100.0%", dash, "$0.00", "$15.00"} << QStringList{"$15.00", dash, dash, dash};
        // The drawdown counts from a starting sum of zero, so a first trade of -40 already gives
        // $40.00. Profit factor is 0 / 40 = 0.00, a real figure, while payoff and break-even rate
        // need both a winner and a loser.
        QTest::newRow("a first loss") << QJsonArray{trade("2025-03-03", -40)} << QStringList{"0.0%", "0.00", "$40.00", "-$40.00"}
                                      << QStringList{dash, "-$40.00", dash, dash};
    }
    void analyticsFigures()
    {
        QFETCH(QJsonArray, trades);
        QFETCH(QStringList, figures);
        QFETCH(QStringList, coach);
        HistoryFixture x(answer(trades));
        x.open(DezPage::analytics);
        const QHash<QString, QString> shownFigures = metricValues(x.loaded(QStringLiteral("analytics-figures")));
        const QHash<QString, QString> shownCoach = metricValues(x.loaded(QStringLiteral("coach-figures")));
        // A label that is not on the page gives an empty string, which matches none of the
        // expected values, so a renamed or lost figure fails the comparison.
        const auto valueAfter = [](const QHash<QString, QString> &shown, const char *name) { return shown.value(QString::fromUtf8(name)); };
        QCOMPARE((QStringList{valueAfter(shownFigures, "Win rate"), valueAfter(shownFigures, "Profit factor"),
                              valueAfter(shownFigures, "Realized drawdown"), valueAfter(shownFigures, "Expectancy / trade")}),
                 figures);
        QCOMPARE((QStringList{valueAfter(shownCoach, "Average winner"), valueAfter(shownCoach, "Average loss"),
                              valueAfter(shownCoach, "Win/loss payoff"), valueAfter(shownCoach, "Break-even win rate")}),
                 coach);
        QCOMPARE(textOf(x.page.get(), QStringLiteral("coach-title")), QStringLiteral("A clearer view of your edge"));
        QVERIFY(x.page->findChild<QWidget *>(QStringLiteral("analytics-curve")));
    }

    void analyticsSummary_data()
    {
        QTest::addColumn<bool>("allHistory");
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QString>("summary");
        QTest::newRow("month") << false << QJsonObject{} << QStringLiteral("0 closed trades this month.");
        QTest::newRow("all, no dates") << true << QJsonObject{} << QStringLiteral("0 closed trades in saved history.");
        QTest::newRow("all, dates") << true
                                    << QJsonObject{{QStringLiteral("fromDay"), QStringLiteral("2024-01-02")}, {QStringLiteral("throughDay"), QStringLiteral("2025-03-07")}}
                                    << QStringLiteral("0 closed trades · Jan 2, 2024 – Mar 7, 2025.");
    }
    void analyticsSummary()
    {
        QFETCH(bool, allHistory);
        QFETCH(QJsonObject, extra);
        QFETCH(QString, summary);
        QJsonObject data = answer({});
        // The day range is added to the answer itself, as the page takes the dates of the summary
        // from the server's data and not from the trades, of which there are none.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            data.insert(it.key(), it.value());
        HistoryFixture x(data);
        // Set before open(), so the first request already asks for the right period.
        x.f.store->setAnalyticsAllHistory(allHistory);
        x.open(DezPage::analytics);
        x.loaded(QStringLiteral("coach-summary"));
        QCOMPARE(textOf(x.page.get(), QStringLiteral("coach-summary")), summary);
        QCOMPARE(textOf(x.page.get(), QStringLiteral("coach-title")), QStringLiteral("No closed trades in this range"));
        // The first request is checked. By month the period parameter is absent or empty; for all
        // history it is "all", and then there is no month to choose, so the chooser is gone too.
        QCOMPARE(x.f.server.requests(kReview).constFirst().query.queryItemValue(QStringLiteral("period")),
                 allHistory ? QStringLiteral("all") : QString());
        QCOMPARE(x.page->findChild<QWidget *>(QStringLiteral("analytics-month-picker")) != nullptr, !allHistory);
    }

    // The month chooser stands beside the range chips from 590 px and under them below, also
    // after the window is resized.
    void theMonthChooserFollowsTheWidth()
    {
        HistoryFixture x;
        x.open(DezPage::analytics);
        x.loaded(QStringLiteral("analytics-month-picker"));
        // Gives 1 when the chooser starts at or below the chip's lower edge, 0 when it stands
        // higher, and -1 while either is missing or the chooser is hidden, so a half-built page
        // matches neither expected value. Both positions are mapped to the page because the two
        // widgets need not share a parent.
        const auto under = [&x] {
            QWidget *picker = x.page->findChild<QWidget *>(QStringLiteral("analytics-month-picker"));
            QWidget *chip = x.page->findChild<QWidget *>(QStringLiteral("range-by-month"));
            if (!picker || !chip || !picker->isVisible())
                return -1;
            return picker->mapTo(x.page.get(), QPoint()).y() >= chip->mapTo(x.page.get(), QPoint()).y() + chip->height() ? 1 : 0;
        };
        x.page->resize(660, 900);
        QTRY_COMPARE(under(), 0);
        // Across 590 only: nothing else of the page changes its form there.
        x.page->resize(600, 900);
        QTRY_COMPARE(under(), 1);
        x.page->resize(660, 900);
        QTRY_COMPARE(under(), 0);
    }

    void analyticsServerBlocks()
    {
        // The three trades differ in their magic: 7, 0 and none. Each lands in a group of its own,
        // so the nets of 10, -4 and 1 checked at the end show which group took which trade.
        QJsonObject data = answer({trade("2025-03-03", 10, 0, 0, 7), trade("2025-03-04", -4, 0, 0, 0), trade("2025-03-05", 1)});
        data.insert(QStringLiteral("coach"), QJsonObject{{QStringLiteral("score"), 72}, {QStringLiteral("label"), QStringLiteral("Steady")},
                                                         {QStringLiteral("dimensions"), QJsonArray{QJsonObject{{QStringLiteral("label"), QStringLiteral("Risk")}, {QStringLiteral("value"), 60}}}},
                                                         {QStringLiteral("findings"), QJsonArray{QJsonObject{{QStringLiteral("sample"), QStringLiteral("3 trades")}, {QStringLiteral("severity"), QStringLiteral("note")}},
                                                                                                 QJsonObject{{QStringLiteral("sample"), QStringLiteral("2 trades")}, {QStringLiteral("severity"), QStringLiteral("critical")}}}}});
        HistoryFixture x(data);
        x.open(DezPage::analytics);
        x.loaded(QStringLiteral("analytics-coach"));
        QCOMPARE(textOf(x.page.get(), QStringLiteral("coach-dimension")), QStringLiteral("Risk · 60/100"));
        const auto pills = x.page->findChildren<Pill *>(QStringLiteral("finding-pill"));
        QCOMPARE(pills.size(), 2);
        // Findings keep the server's order, and the severity picks the colour: blue for a note,
        // red for critical. The expected tone is resolved through the pill itself, so it follows
        // the theme the pill is drawn in.
        QCOMPARE(pills.at(0)->colour(), dezTone(pills.at(0), argb(tone::accentBlue)));
        QCOMPARE(pills.at(1)->colour(), dezTone(pills.at(1), argb(tone::lossRed)));
        // No "behavior" key: no journal card.
        QVERIFY(!x.page->findChild<QWidget *>(QStringLiteral("analytics-behavior")));
        QCOMPARE(textOf(x.page.get(), QStringLiteral("source-net-Automated")), QStringLiteral("$10.00"));
        QCOMPARE(textOf(x.page.get(), QStringLiteral("source-net-Manual")), QStringLiteral("-$4.00"));
        QCOMPARE(textOf(x.page.get(), QStringLiteral("source-net-Unclassified")), QStringLiteral("$1.00"));
    }
};

DEZ_TEST_MAIN(NativePageHistoryTest)
#include "native_page_history_test.moc"
