/*
 * Checks the adjustments card against histories built in memory: how many pages a list makes, when
 * the card shows at all, and which page it shows once the list got shorter. Each click on a pager
 * button rebuilds the card, so the tests ask the card for the button again before every click.
 */
#include "kelvaro_workspace/ui/terminal/history_adjustments.h"

#include "testing/test_main.h"

#include <QJsonArray>
#include <QPushButton>
#include <QtTest>

using namespace dez;

namespace {
// Tickets run from 1 to count and each amount is -1.5 times the ticket, so a row's text tells
// which entry it came from. The flag is a QJsonValue and goes into the object as given.
QJsonObject history(int count, QJsonValue complete = true)
{
    QJsonArray list;
    for (int i = 1; i <= count; ++i)
        list.append(QJsonObject{{QStringLiteral("kind"), QStringLiteral("Credit")},
                                {QStringLiteral("day"), QStringLiteral("2026-03-04")},
                                {QStringLiteral("ticket"), i},
                                {QStringLiteral("amount"), -1.5 * i}});
    return QJsonObject{{QStringLiteral("adjustments"), list}, {QStringLiteral("adjustmentsComplete"), complete}};
}
} // namespace

class HistoryAdjustmentsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pages_data()
    {
        // The two counts lie on either side of the page size, where a rounding mistake in pages()
        // would show.
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("pages");
        QTest::newRow("exactly 50") << 50 << 1;
        QTest::newRow("51") << 51 << 2;
    }
    void pages()
    {
        QFETCH(int, count);
        QFETCH(int, pages);
        HistoryAdjustments card(history(count), QStringLiteral("USD"), QStringLiteral("a1:2026-03:month"));
        QCOMPARE(card.pages(), pages);
        // The first page is full in both cases; the 51st entry falls on the second page.
        QCOMPARE(card.rows().size(), 50);
        // Newest first: the answer's last row leads.
        QCOMPARE(card.rows().constFirst(), QStringLiteral("Credit|2026-03-04 · #%1|-$%2").arg(count).arg(1.5 * count, 0, 'f', 2));
        // A single page has no pager and therefore a null button, which is why that case returns
        // before the click.
        QCOMPARE(bool(card.nextButton()), pages > 1);
        if (pages == 1)
            return;
        card.nextButton()->click();
        QTRY_COMPARE(card.shownPage(), 1);
        QCOMPARE(card.pagerText(), QStringLiteral("51–51 of 51"));
        QCOMPARE(card.rows().size(), 1);
        QVERIFY(!card.nextButton()->isEnabled());
    }

    // Three cases: no "adjustments" key, an empty complete list, and an empty incomplete one. The
    // last alone shows a card, with the notice and no rows.
    void whatIsShown()
    {
        HistoryAdjustments none(QJsonObject{{QStringLiteral("adjustmentsComplete"), false}}, QStringLiteral("USD"), QString());
        QVERIFY(!none.shown());
        HistoryAdjustments empty(history(0), QStringLiteral("USD"), QString());
        QVERIFY(!empty.shown());
        HistoryAdjustments incomplete(history(0, false), QStringLiteral("USD"), QString());
        QVERIFY(incomplete.shown());
        QVERIFY(incomplete.incompleteNoticeShown());
        QVERIFY(incomplete.rows().isEmpty());
    }

    // A refresh of the same account, month and period makes the card again on the page it stood
    // on (the history page hands it back); a shorter list shows its last page.
    void aShorterListShowsItsLastPage()
    {
        // 120 entries make three pages, so two clicks reach the last one, page 2.
        HistoryAdjustments card(history(120), QStringLiteral("USD"), QStringLiteral("k"));
        int chosen = -1;
        connect(&card, &HistoryAdjustments::pageChosen, this, [&chosen](int page) { chosen = page; });
        card.nextButton()->click();
        QTRY_COMPARE(card.shownPage(), 1);
        card.nextButton()->click();
        QTRY_COMPARE(card.shownPage(), 2);
        QCOMPARE(chosen, 2);
        HistoryAdjustments refreshed(history(60), QStringLiteral("USD"), QStringLiteral("k"));
        refreshed.setPage(chosen);
        // The page asked for stays 2, while 60 entries have pages 0 and 1 and so show page 1.
        QCOMPARE(refreshed.page(), 2);
        QCOMPARE(refreshed.shownPage(), 1);
        QCOMPARE(refreshed.pagerText(), QStringLiteral("51–60 of 60"));
        // One click is enough to reach page 0, because Previous counts from the shown page.
        refreshed.previousButton()->click();
        QTRY_COMPARE(refreshed.shownPage(), 0);
    }
};

DEZ_TEST_MAIN(HistoryAdjustmentsTest)
#include "history_adjustments_test.moc"
