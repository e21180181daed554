/*
 * Checks the calendar, its month toolbar and its page by what they show: texts, cell looks, button
 * results and the number of reads. Small builders make review rows as JSON and pass them through
 * Performance::fromJson, so the expected texts also cover the reading of an answer. The calendar
 * tests hand their inputs straight to the constructor or to setInputs; the page test goes the
 * longer way, from a routed server answer through the store to the day review. Expected amounts
 * are profit plus commission and swap, so they differ from the profits passed in.
 */
#include "kelvaro_workspace/ui/calendar/desktop_calendar.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"

#include "kelvaro_workspace/ui/calendar/day_review_dialog.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QToolButton>
#include <QVariantAnimation>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// One closed trade as the server sends it, with a fixed commission of -0.5, so a trade's net is
// its profit less 0.5: a profit of -3.0 is expected as -3.50. With swap false the field is left
// out altogether, which is not the same as a swap of zero: such a trade has no known result.
QJsonObject trade(const QString &day, double profit, const QString &ticket = QStringLiteral("1"), bool swap = true)
{
    QJsonObject t{{QStringLiteral("ticket"), ticket},           {QStringLiteral("symbol"), QStringLiteral("XAUUSD")},
                  {QStringLiteral("day"), day},                 {QStringLiteral("closedAt"), QString(day + QStringLiteral("T10:00:00"))},
                  {QStringLiteral("lots"), 0.1},                {QStringLiteral("profit"), profit},
                  {QStringLiteral("commission"), -0.5}};
    if (swap)
        t.insert(QStringLiteral("swap"), 0.0);
    return t;
}

// The complete flag is the server's own claim. Rows that cannot be fully read may still make the
// results unknown while it is true.
Performance performance(const QJsonArray &trades, bool complete = true)
{
    return Performance::fromJson(QJsonObject{{QStringLiteral("trades"), trades},
                                             {QStringLiteral("complete"), complete},
                                             {QStringLiteral("currency"), QStringLiteral("USD")}});
}

// Cash movements with nothing but a signed amount: above zero is money in, below zero is money
// out.
QList<QJsonObject> moves(std::initializer_list<double> amounts)
{
    QList<QJsonObject> rows;
    for (double amount : amounts)
        rows.append(QJsonObject{{QStringLiteral("amount"), amount}});
    return rows;
}

// This month starts on a Sunday and has 31 days, so its grid has no leading cells and is filled up
// from 31 to 35.
const QDate kMarch(2026, 3, 1);

} // namespace

// Qt Test runs the private slots as tests, and a slot whose name ends in _data fills the rows for
// the slot of the same name without that ending. The two names must therefore be changed together.
class DesktopCalendarTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before the other slots, and a failure here keeps them from running.
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }

    void monthGrid_data()
    {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<int>("leading");
        QTest::addColumn<int>("cells");
        // A date in the middle of the month must give the same grid as its first day. The 28 days
        // fill four weeks exactly, so no fifth row may appear.
        QTest::newRow("February 2026 starts on a Sunday") << QDate(2026, 2, 14) << 0 << 28;
        // The longest case: 6 leading cells and 31 days make 37, which is filled up to six whole
        // weeks, 42.
        QTest::newRow("August 2026 starts on a Saturday") << QDate(2026, 8, 1) << 6 << 42;
        QTest::newRow("March 2026") << kMarch << 0 << 35;
    }
    void monthGrid()
    {
        QFETCH(QDate, month);
        QFETCH(int, leading);
        QFETCH(int, cells);
        const CalendarMonthGrid grid = CalendarMonthGrid::of(month);
        QCOMPARE(grid.leading, leading);
        QCOMPARE(grid.cells, cells);
        DesktopPnlCalendar calendar(performance({}), month, {}, QStringLiteral("a1"), {}, false);
        // Empty cells are not day cells: for August this expects 31, not 42.
        QCOMPARE(calendar.dayCells().size(), grid.days);
    }

    void incompleteAnswerShowsNoResults()
    {
        // The answer calls itself complete, but its second trade has no swap and its third has a
        // day that is no ISO date. The unknown results must come from the rows alone.
        DesktopPnlCalendar calendar(performance({trade(QStringLiteral("2026-03-03"), 20),
                                                 trade(QStringLiteral("2026-03-04"), 5, QStringLiteral("2"), false),
                                                 trade(QStringLiteral("4 March"), 9, QStringLiteral("3"))}),
                                    kMarch, {}, QStringLiteral("a1"), {}, false);
        // The count of closed trades needs no results, so it still shows all three, the one with
        // the unreadable day included, while the sums and the day counts show a dash.
        QCOMPARE(calendar.summaries(), (QStringList{QStringLiteral("—"), QStringLiteral("3"), QStringLiteral("—"),
                                                    QStringLiteral("—")}));
        QVERIFY(calendar.warningShown());
        // This day's own trade has all its amounts, yet its net is held back too: one unreadable
        // row puts the whole answer in doubt.
        QCOMPARE(calendar.dayNetText(QStringLiteral("2026-03-03")), QStringLiteral("—"));
        QCOMPARE(calendar.dayCell(QStringLiteral("2026-03-03"))->accessibleName(), QStringLiteral("2026-03-03, 1 trades"));
        // A day without trades has an empty text rather than a dash, so the dash keeps its meaning
        // of an unknown result.
        QCOMPARE(calendar.dayNetText(QStringLiteral("2026-03-05")), QString());
        QVERIFY(calendar.cash().isEmpty()); // no movements and not complete: no cash card
    }

    void daysAndTheirPanel()
    {
        QStringList reviewed;
        // The six trades of 10 March have profits from 10 to 15, together 75, less six commissions
        // of 0.5: 72.00. With the -3.50 of 2 March the month comes to 68.50, with one winning and
        // one losing day.
        QJsonArray trades{trade(QStringLiteral("2026-03-02"), -3.0)};
        for (int i = 0; i < 6; ++i)
            trades.append(trade(QStringLiteral("2026-03-10"), 10 + i, QString::number(100 + i)));
        DesktopPnlCalendar calendar(performance(trades), kMarch, [&](const QString &day) { reviewed << day; },
                                    QStringLiteral("a1"), {}, false);
        calendar.resize(1200, 900);
        calendar.show();
        QCOMPARE(calendar.summaries(), (QStringList{QStringLiteral("$68.50"), QStringLiteral("7"), QStringLiteral("1"),
                                                    QStringLiteral("1")}));
        QCOMPARE(calendar.dayNetText(QStringLiteral("2026-03-02")), QStringLiteral("-3.50"));
        QCOMPARE(calendar.dayNetText(QStringLiteral("2026-03-10")), QStringLiteral("+72.00"));
        // The latest day is chosen at first; four of its six trades are listed.
        QCOMPARE(calendar.panelDay(), QStringLiteral("2026-03-10"));
        // The line counts all six trades of the day, although fewer are listed below it.
        QCOMPARE(calendar.panelLine(), QStringLiteral("6 closed trades · $72.00"));
        QCOMPARE(calendar.panelTrades(), 4);
        calendar.reviewDayButton()->click();
        QCOMPARE(reviewed, QStringList{QStringLiteral("2026-03-10")});

        // A day without trades can be chosen as well. Its panel shows zeros, and the review button
        // is gone, not just disabled, so callers have to check the pointer for null.
        calendar.dayCell(QStringLiteral("2026-03-20"))->click();
        QCOMPARE(calendar.panelDay(), QStringLiteral("2026-03-20"));
        QCOMPARE(calendar.panelLine(), QStringLiteral("0 closed trades · $0.00"));
        QCOMPARE(calendar.panelTrades(), 0);
        QVERIFY(!calendar.reviewDayButton());

        // A new answer for the same month keeps the choice; another month forgets it.
        calendar.setInputs(performance(trades), kMarch, QStringLiteral("a1"), {}, false);
        QCOMPARE(calendar.panelDay(), QStringLiteral("2026-03-20"));
        // The same month for another account also drops the choice, and the panel falls back to
        // the latest day with trades.
        calendar.setInputs(performance(trades), kMarch, QStringLiteral("a2"), {}, false);
        QCOMPARE(calendar.panelDay(), QStringLiteral("2026-03-10"));
        // Without trades there is no latest day to fall back to, so the panel shows its prompt.
        calendar.setInputs(performance({}), QDate(2026, 4, 1), QStringLiteral("a2"), {}, false);
        QCOMPARE(calendar.panelDay(), QStringLiteral("Choose a day"));
        QCOMPARE(calendar.panelLine(), QStringLiteral("Select a calendar cell to review this period."));
    }

    // The cells grow with the member's text size, the empty ones as well.
    void cellsFollowTheTextScale_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("height");
        QTest::newRow("plain") << 1.0 << 92;
        // Twice the text size does not double the height: 92 grows to 162, so a part of it stays
        // fixed.
        QTest::newRow("twice") << 2.0 << 162;
    }
    void cellsFollowTheTextScale()
    {
        QFETCH(double, scale);
        QFETCH(int, height);
        // The text scale is a setting of the whole process. It is put back before the first
        // comparison, because a failing QCOMPARE returns at once and would leave the scale set for
        // the tests that follow.
        const PlatformAccessibility before = platformAccessibility();
        PlatformAccessibility scaled = before;
        scaled.textScale = scale;
        setPlatformAccessibility(scaled);
        DesktopPnlCalendar calendar(performance({trade(QStringLiteral("2026-03-02"), 4.0)}), kMarch, [](const QString &) {},
                                    QStringLiteral("a1"), {}, false);
        setPlatformAccessibility(before);
        QCOMPARE(calendar.dayCell(QStringLiteral("2026-03-02"))->minimumHeight(), height);
        // 20 March has no trades, so this covers a cell without a net text.
        QCOMPARE(calendar.dayCell(QStringLiteral("2026-03-20"))->minimumHeight(), height);
    }

    // A pick eases the border from the old cell to the new one; a new answer eases a day's colour.
    void cellsEaseIntoTheirNewLook()
    {
        DesktopPnlCalendar calendar(performance({trade(QStringLiteral("2026-03-10"), 4.0)}), kMarch, [](const QString &) {},
                                    QStringLiteral("a1"), {}, false);
        calendar.resize(1200, 900);
        calendar.show();
        const QString chosen = QStringLiteral("2026-03-10");
        const QString next = QStringLiteral("2026-03-20");
        QCOMPARE(calendar.dayCellSelection(chosen), 1.0); // shown as it is at first
        QCOMPARE(calendar.dayCellSelection(next), 0.0);
        const QColor plain = calendar.dayCellFill(next);

        calendar.dayCell(next)->click();
        // The cell is looked up again after the click, since a pick may replace the cells. Its
        // animation is found as a child object.
        auto *ease = calendar.dayCell(next)->findChild<QVariantAnimation *>();
        QVERIFY(ease);
        QCOMPARE(ease->duration(), 140);
        // Checked before the event loop runs again: both cells must still look as they did before
        // the click, or the change would be seen as a jump.
        QCOMPARE(calendar.dayCellSelection(next), 0.0);
        QCOMPARE(calendar.dayCellSelection(chosen), 1.0);
        QTRY_COMPARE(calendar.dayCellSelection(next), 1.0);
        QTRY_COMPARE(calendar.dayCellSelection(chosen), 0.0);

        // The same answer again changes nothing; a loss on the chosen day tints it by degrees.
        calendar.setInputs(performance({trade(QStringLiteral("2026-03-10"), 4.0)}), kMarch, QStringLiteral("a1"), {}, false);
        QCOMPARE(calendar.dayCellSelection(next), 1.0);
        QCOMPARE(calendar.dayCellFill(next), plain);
        // The loss falls on the chosen day, so its fill has to change while its border stays full.
        calendar.setInputs(performance({trade(QStringLiteral("2026-03-10"), 4.0), trade(next, -9.0, QStringLiteral("2"))}), kMarch,
                           QStringLiteral("a1"), {}, false);
        QCOMPARE(calendar.dayCellFill(next), plain);
        // A stopped animation has state 0. Waiting for that as well as for another colour makes
        // sure the next check sees the final look and not a step on the way.
        QTRY_VERIFY(calendar.dayCellFill(next) != plain && !calendar.dayCell(next)->findChild<QVariantAnimation *>()->state());
        QCOMPARE(calendar.dayCellSelection(next), 1.0);
    }

    // A month paints each look of a day once: the plain days, the gains, the losses, the chosen one.
    void daysOfOneLookShareTheirFrame()
    {
        DesktopPnlCalendar calendar(performance({trade(QStringLiteral("2026-03-10"), 4.0),
                                                 trade(QStringLiteral("2026-03-11"), -2.0, QStringLiteral("2")),
                                                 trade(QStringLiteral("2026-03-12"), 3.0, QStringLiteral("3"))}),
                                    kMarch, [](const QString &) {}, QStringLiteral("a1"), {}, false);
        calendar.resize(1200, 900);
        // The count runs over the whole process, so only the difference to this start value
        // belongs to this calendar.
        const int before = DesktopPnlCalendar::dayFramesDrawn();
        calendar.grab();
        const int drawn = DesktopPnlCalendar::dayFramesDrawn() - before;
        QVERIFY2(drawn <= 8, qPrintable(QStringLiteral("%1 frames for 31 days").arg(drawn)));
        // Painting the unchanged month once more must take every frame from those already drawn.
        calendar.grab();
        QCOMPARE(DesktopPnlCalendar::dayFramesDrawn() - before, drawn);
    }

    void cashMovements_data()
    {
        QTest::addColumn<QList<QJsonObject>>("rows");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QStringList>("shown");
        // Withdrawals are shown without their sign: 500 and 250 come in, 100 goes out, which
        // leaves 650.
        QTest::newRow("in and out") << moves({500, 250, -100}) << true
                                    << QStringList{QStringLiteral("$750.00"), QStringLiteral("$100.00"), QStringLiteral("$650.00")};
        // One movement is enough to show the card, but its sums stay unknown while others may be
        // missing.
        QTest::newRow("not complete") << moves({500}) << false
                                      << QStringList{QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("—")};
        QTest::newRow("complete without movements") << QList<QJsonObject>{} << true
                                                    << QStringList{QStringLiteral("$0.00"), QStringLiteral("$0.00"), QStringLiteral("$0.00")};
    }
    void cashMovements()
    {
        QFETCH(QList<QJsonObject>, rows);
        QFETCH(bool, complete);
        QFETCH(QStringList, shown);
        DesktopPnlCalendar calendar(performance({}), kMarch, {}, QStringLiteral("a1"), rows, complete);
        QCOMPARE(calendar.cash(), shown);
    }

    void toolbarStepsOverTheYear()
    {
        QList<QDate> asked;
        DesktopCalendarMonthToolbar toolbar(QDate(2026, 1, 1), [&](QDate month) { asked << month; });
        QCOMPARE(toolbar.monthText(), QStringLiteral("January 2026"));
        toolbar.previousButton()->click();
        // Setting the month must not call back, as the list below holds the two clicks alone. The
        // steps start from the month set last, here December, and cross the year in both
        // directions.
        toolbar.setMonth(QDate(2026, 12, 1));
        toolbar.nextButton()->click();
        QCOMPARE(asked, (QList<QDate>{QDate(2025, 12, 1), QDate(2027, 1, 1)}));
    }

    void pageShowsTheStoresMonthAndItsDayReview()
    {
        StoreFixture f;
        f.signIn(QStringLiteral("acc-1"));
        const QDate month = f.store->month().date();
        const QString day = QDate(month.year(), month.month(), 2).toString(QStringLiteral("yyyy-MM-dd"));
        // The route has to stand before the page is shown, because the page then starts to load.
        f.server.route(QStringLiteral("GET"), QStringLiteral("/api/mobile/review"),
                       DoubleReply::json(QJsonObject{{QStringLiteral("trades"), QJsonArray{trade(day, 40)}},
                                                     {QStringLiteral("complete"), true},
                                                     {QStringLiteral("cashFlowsComplete"), true},
                                                     {QStringLiteral("transactions"), QJsonArray()}}));
        QWidget window;
        window.resize(1300, 900);
        auto *page = new DesktopCalendarPage(f.store.get(), &window);
        page->resize(1300, 900);
        window.show();
        // The page has no calendar until its first answer has arrived.
        QTRY_VERIFY(page->calendar());
        QCOMPARE(page->calendar()->panelDay(), day);
        page->calendar()->reviewDayButton()->click();
        auto *panel = window.findChild<DayReviewPanel *>();
        QVERIFY(panel && panel->review());
        // The profit of 40 less the commission of 0.5.
        QCOMPARE(panel->review()->netText(), QStringLiteral("+39.50 USD"));
        panel->review()->continueButton()->click();

        // Counted after the first load, so that the step to the next month must account for
        // exactly one more read.
        const int reads = f.sent(QStringLiteral("/api/mobile/review"));
        page->toolbar()->nextButton()->click();
        // The store's month changes at once, while the read that follows is waited for.
        QCOMPARE(f.store->month().date(), QDate(month.year(), month.month(), 1).addMonths(1));
        QTRY_COMPARE(f.sent(QStringLiteral("/api/mobile/review")), reads + 1);
    }
};

// The .moc file is included below because this class with Q_OBJECT is declared in a .cpp file,
// where its meta-object code needs the full declaration.
DEZ_TEST_MAIN(DesktopCalendarTest)
#include "desktop_calendar_test.moc"
