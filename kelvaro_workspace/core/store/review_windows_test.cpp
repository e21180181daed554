/*
 * Tests the review windows at the points where the broker's day differs from the UTC day. Times
 * are given in UTC or with an explicit offset, or a FakeClock supplies the current time, so the
 * results do not depend on when or where the tests run. A table covers the periods, and further
 * tests cover calendar months, names and the filtering of history rows.
 */
#include "kelvaro_workspace/core/store/review_windows.h"

#include "testing/fake_clock.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

// Lets the test table carry the enum through addColumn and QFETCH. It stands outside any
// namespace, as the macro requires.
Q_DECLARE_METATYPE(dez::ReviewPeriod)

namespace {
QDateTime utc(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::UTC);
}
} // namespace

class ReviewWindowsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rangeOfAPeriod_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<ReviewPeriod>("period");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("through");
        // 18:30 UTC on Wednesday 5 March 2025 is Thursday 6 March for the broker.
        const QDateTime wednesday = utc(2025, 3, 5, 18, 30);
        QTest::newRow("today") << wednesday << ReviewPeriod::today << "2025-03-06" << "2025-03-06";
        // 6 March is a Thursday, so the week goes back three days to Monday 3 March.
        QTest::newRow("week") << wednesday << ReviewPeriod::week << "2025-03-03" << "2025-03-06";
        QTest::newRow("month") << wednesday << ReviewPeriod::month << "2025-03-01" << "2025-03-06";
        QTest::newRow("year") << wednesday << ReviewPeriod::year << "2025-01-01" << "2025-03-06";
        // 16:59:59 UTC is 23:59:59 for the broker, still Sunday, the seventh day, so the week
        // begins six days earlier. One second later, in the next row, it is Monday and the range
        // is a single day.
        QTest::newRow("Sunday 16:59 UTC ends its week") << utc(2025, 3, 9, 16, 59, 59) << ReviewPeriod::week << "2025-03-03" << "2025-03-09";
        QTest::newRow("Sunday 17:00 UTC opens a week") << utc(2025, 3, 9, 17) << ReviewPeriod::week << "2025-03-10" << "2025-03-10";
        QTest::newRow("month end before midnight UTC+7") << utc(2025, 2, 28, 16, 59) << ReviewPeriod::month << "2025-02-01" << "2025-02-28";
        // 17:00 UTC is midnight of 1 March for the broker, so the range jumps to the new month
        // although it is still February in UTC.
        QTest::newRow("month end at midnight UTC+7") << utc(2025, 2, 28, 17) << ReviewPeriod::month << "2025-03-01" << "2025-03-01";
        QTest::newRow("year end at midnight UTC+7") << utc(2025, 12, 31, 17) << ReviewPeriod::year << "2026-01-01" << "2026-01-01";
        QTest::newRow("leap day") << utc(2024, 2, 28, 17) << ReviewPeriod::today << "2024-02-29" << "2024-02-29";
        // 13:30 at five hours behind UTC is 18:30 UTC, the instant of the first rows, and must
        // give the same day.
        QTest::newRow("another zone, same instant")
            << QDateTime(QDate(2025, 3, 5), QTime(13, 30), QTimeZone(-5 * 3600)) << ReviewPeriod::today << "2025-03-06" << "2025-03-06";
    }
    void rangeOfAPeriod()
    {
        QFETCH(QDateTime, now);
        QFETCH(ReviewPeriod, period);
        QFETCH(QString, from);
        QFETCH(QString, through);
        const ReviewRange range(period, now);
        QCOMPARE(range.fromDay(), from);
        QCOMPARE(range.throughDay(), through);
        QCOMPARE(range.from().timeSpec(), Qt::UTC);
        QCOMPARE(range.through().time(), QTime(0, 0));
    }

    void rangeFollowsTheDeviceClock()
    {
        // The range below is built without a time, so it asks deviceNow(), and the fake clock has
        // to be in place before that.
        FakeClock clock(utc(2025, 3, 5, 18, 30));
        QCOMPARE(ReviewRange(ReviewPeriod::today).throughDay(), QStringLiteral("2025-03-06"));
    }

    void monthRanges()
    {
        // Sets today's broker day to 6 March 2025, the day at which month() cuts its ranges.
        FakeClock clock(utc(2025, 3, 5, 18, 30));
        // Local time does no harm here: month() takes year and month straight from the date-time
        // without converting it.
        const ReviewRange past = ReviewRange::month(QDateTime(QDate(2025, 2, 14), QTime(9, 0), Qt::LocalTime));
        QCOMPARE(past.fromDay(), QStringLiteral("2025-02-01"));
        QCOMPARE(past.throughDay(), QStringLiteral("2025-02-28"));
        const ReviewRange current = ReviewRange::month(QDateTime(QDate(2025, 3, 1), QTime(0, 0), Qt::LocalTime));
        // March would end on the 31st, which is after today, so the end is cut to the 6th.
        QCOMPARE(current.throughDay(), QStringLiteral("2025-03-06"));
        const ReviewRange future = ReviewRange::month(QDateTime(QDate(2025, 5, 1), QTime(0, 0), Qt::LocalTime));
        QCOMPARE(future.fromDay(), QStringLiteral("2025-05-01"));
        // The end, 31 May, is also cut to 6 March, which lies before the start on 1 May. No day
        // can satisfy both bounds, neither the first day nor the cut end.
        QVERIFY(future.through() < future.from());
        QVERIFY(!future.contains(QStringLiteral("2025-05-01")));
        QVERIFY(!future.contains(QStringLiteral("2025-03-06")));
    }

    void periodNames()
    {
        QCOMPARE(reviewPeriodName(ReviewPeriod::week), QStringLiteral("week"));
        QCOMPARE(reviewPeriodNamed(QStringLiteral("year")), std::optional(ReviewPeriod::year));
        QCOMPARE(reviewPeriodNamed(QStringLiteral("Year")), std::optional<ReviewPeriod>());
    }

    void historyViewKeepsTheRangesDays()
    {
        // The week runs from 3 to 6 March. Tickets 1 and 5 lie on its last and first day, 2 and 3
        // just outside it, and 4 has no day.
        const ReviewRange week(ReviewPeriod::week, utc(2025, 3, 5, 18, 30));
        const QJsonObject data{
            {QStringLiteral("net"), 12},
            {QStringLiteral("trades"),
             QJsonArray{QJsonObject{{QStringLiteral("day"), QStringLiteral("2025-03-06")}, {QStringLiteral("ticket"), 1}},
                        QJsonObject{{QStringLiteral("day"), QStringLiteral("2025-03-07")}, {QStringLiteral("ticket"), 2}},
                        QJsonObject{{QStringLiteral("day"), QStringLiteral("2025-03-02")}, {QStringLiteral("ticket"), 3}},
                        QJsonObject{{QStringLiteral("ticket"), 4}}, QStringLiteral("not a row"),
                        QJsonObject{{QStringLiteral("day"), QStringLiteral("2025-03-03")}, {QStringLiteral("ticket"), 5}}}},
            {QStringLiteral("transactions"), QJsonArray{QJsonObject{{QStringLiteral("day"), QStringLiteral("2025-03-04")}}}},
        };
        const QJsonObject view = reviewHistoryView(data, week);
        QCOMPARE(view.value(QStringLiteral("net")).toInt(), 12);
        QJsonArray tickets;
        for (const QJsonValue &trade : view.value(QStringLiteral("trades")).toArray())
            tickets.append(trade.toObject().value(QStringLiteral("ticket")));
        // Also shows that the kept rows stay in their original order.
        QCOMPARE(tickets, (QJsonArray{1, 5}));
        QCOMPARE(view.value(QStringLiteral("transactions")).toArray().size(), 1);
        QCOMPARE(view.value(QStringLiteral("fromDay")).toString(), QStringLiteral("2025-03-03"));
        QCOMPARE(view.value(QStringLiteral("throughDay")).toString(), QStringLiteral("2025-03-06"));
    }
};

DEZ_TEST_GUILESS_MAIN(ReviewWindowsTest)
#include "review_windows_test.moc"
