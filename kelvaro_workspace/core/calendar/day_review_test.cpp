/*
 * Checks the day review's wording and figures on small hand-made days. The trade helper builds
 * each trade, and leaving out its profit, swap or lots is how a test makes a figure unknown. The
 * first test runs title and focus over a table of days, while the second follows the counts, net,
 * win rate and volume through a pending, a mixed and an empty day.
 */
#include "kelvaro_workspace/core/calendar/day_review.h"

#include "testing/test_main.h"

#include <QtTest>

using namespace dez;

namespace {
// Commission is fixed at 0, so with the default swap a trade's result equals its profit. Passing
// std::nullopt for swap leaves the trade without a result, while missing lots affect volume only.
Trade trade(const QString &ticket, std::optional<double> profit, std::optional<double> swap = 0.0,
            std::optional<double> lots = 0.1)
{
    Trade t;
    t.ticket = ticket;
    t.symbol = QStringLiteral("XAUUSD");
    t.day = QStringLiteral("2026-03-04");
    t.lots = lots;
    t.profit = profit;
    t.commission = 0.0;
    t.swap = swap;
    return t;
}
} // namespace

class DayReviewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wordsOfTheDay_data()
    {
        QTest::addColumn<QList<Trade>>("trades");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("focus");
        const QString checklist = QStringLiteral(
            "Compare your entries and exits with your checklist, then note one process change to test in your next review.");
        QTest::newRow("quiet") << QList<Trade>{} << true << QStringLiteral("A quiet day") << QString();
        // The trade itself has all its figures; the caller's false is enough to hold the review
        // back.
        QTest::newRow("answer not complete") << QList<Trade>{trade(QStringLiteral("1"), 10)} << false
                                             << QStringLiteral("Review pending") << QString();
        // The opposite case: the caller says complete, but one missing swap overrules it.
        QTest::newRow("a trade without swap") << QList<Trade>{trade(QStringLiteral("1"), 10, std::nullopt)} << true
                                              << QStringLiteral("Review pending") << QString();
        QTest::newRow("sums to zero") << QList<Trade>{trade(QStringLiteral("1"), 25), trade(QStringLiteral("2"), -25)} << true
                                      << QStringLiteral("A balanced day") << checklist;
        QTest::newRow("winning") << QList<Trade>{trade(QStringLiteral("1"), 25)} << true << QStringLiteral("Winning Day")
                                 << QStringLiteral("Journal the entries and exits that worked, and check how closely "
                                                   "your execution matched your plan.");
        // The average loss of 30 exceeds the average win of 10, so this advice comes ahead of
        // naming the largest loss.
        QTest::newRow("losses outweigh winners")
            << QList<Trade>{trade(QStringLiteral("1"), 10), trade(QStringLiteral("2"), -30)} << true << QStringLiteral("A day to reflect")
            << QStringLiteral("Average losses exceeded average winners today. Compare planned risk with the losses "
                              "you actually accepted, and journal any difference.");
        // Without winners there are no averages to compare. Tickets 8 and 9 tie at -40, and the
        // first in list order must be named.
        QTest::newRow("only losers name the largest")
            << QList<Trade>{trade(QStringLiteral("7"), -10), trade(QStringLiteral("8"), -40), trade(QStringLiteral("9"), -40)} << true
            << QStringLiteral("A day to reflect")
            << QStringLiteral("Start with your largest loss: XAUUSD, ticket #8. Compare its entry, exit and position "
                              "size with your plan.");
    }
    void wordsOfTheDay()
    {
        QFETCH(QList<Trade>, trades);
        QFETCH(bool, complete);
        QFETCH(QString, title);
        QFETCH(QString, focus);
        const DayReview review(trades, complete);
        QCOMPARE(review.title(), title);
        QCOMPARE(review.focus(), focus);
    }

    void countsOnlyWhatIsKnown()
    {
        // The second trade lacks its swap, which makes the whole day pending although the flag is
        // true.
        const DayReview pending({trade(QStringLiteral("1"), 10), trade(QStringLiteral("2"), -5, std::nullopt, 0.25)}, true);
        QVERIFY(!pending.complete());
        QCOMPARE(pending.net(), std::nullopt);
        QCOMPARE(pending.winRate(), std::nullopt);
        // A pending day reports 0 for all three counts, even though the first trade alone would be
        // a win.
        QCOMPARE(pending.wins() + pending.losses() + pending.flat(), 0);
        // Lots do not depend on fees, so 0.1 + 0.25 is still known.
        QCOMPARE(pending.volume(), std::optional(0.35));
        QVERIFY(!pending.winning() && !pending.losing());

        // Covers a win, a flat trade and a loss. The last has no lots, so net is 10 + 0 - 4 = 6
        // while volume is unknown.
        const DayReview day({trade(QStringLiteral("1"), 10), trade(QStringLiteral("2"), 0), trade(QStringLiteral("3"), -4, 0.0, std::nullopt)}, true);
        QCOMPARE(day.net(), std::optional(6.0));
        QCOMPARE(day.wins(), 1);
        QCOMPARE(day.losses(), 1);
        QCOMPARE(day.flat(), 1);
        // Dereferenced so that QCOMPARE uses its tolerant comparison of doubles: 1.0 / 3 * 100 and
        // 100.0 / 3 may differ in the last bit.
        QCOMPARE(*day.winRate(), 100.0 / 3);
        QCOMPARE(day.volume(), std::nullopt);

        const DayReview quiet({}, true);
        // An empty complete day has a net and a volume of zero, but no win rate, because there is
        // nothing to divide by.
        QCOMPARE(quiet.net(), std::optional(0.0));
        QCOMPARE(quiet.winRate(), std::nullopt);
        QCOMPARE(quiet.volume(), std::optional(0.0));
    }
};

DEZ_TEST_GUILESS_MAIN(DayReviewTest)
#include "day_review_test.moc"
