/*
 * Checks how FeedPnl reads JSON and words the outcome, mostly through tables of small maps with
 * the text expected from each. Every map goes through the pnl helper and so through FeedPnl::of,
 * which means a row also depends on the reading rules. Tests whose wording depends on the current
 * day set a FakeClock first, at 03:00 UTC on 9 March 2026, which is 10:00 in UTC+7.
 */
#include "kelvaro_workspace/core/feed/feed_pnl.h"

#include "testing/fake_clock.h"
#include "testing/test_main.h"

#include <QJsonDocument>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// Text that does not parse to a JSON object becomes an empty map here, which FeedPnl::of refuses
// for want of a period. A typing slip in a row therefore shows up as no record, not as a parse
// error.
std::optional<FeedPnl> pnl(const QByteArray &json, const QString &broker = QString())
{
    return FeedPnl::of(QJsonDocument::fromJson(json).object(), broker);
}

// Builds the milliseconds from UTC parts, so rows state the moment in UTC while the expected text
// is seven hours later.
qint64 utc(int y, int m, int d, int h, int min)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC).toMSecsSinceEpoch();
}
} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data runs before its namesake and
// fills the table, and the test is then called once per row.
class FeedPnlTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsTheResultSentOrFromNet_data()
    {
        QTest::addColumn<QByteArray>("map");
        // An empty result in a row means that FeedPnl::of must refuse the map altogether.
        QTest::addColumn<QString>("result");
        QTest::newRow("week") << QByteArray(R"({"period":"week","result":"profit"})") << QString();
        QTest::newRow("no result, no net") << QByteArray(R"({"period":"day"})") << QString();
        // Text is not read as a number, so this map has neither a result nor a net to take one
        // from.
        QTest::newRow("net as text") << QByteArray(R"({"period":"day","net":"5"})") << QString();
        QTest::newRow("net -12") << QByteArray(R"({"period":"day","net":-12})") << QStringLiteral("loss");
        QTest::newRow("net 0") << QByteArray(R"({"period":"month","net":0})") << QStringLiteral("even");
        QTest::newRow("sent result wins") << QByteArray(R"({"period":"all","result":"profit","net":-5})") << QStringLiteral("profit");
        QTest::newRow("unknown result, net 3") << QByteArray(R"({"period":"all","result":"big","net":3})") << QStringLiteral("profit");
    }
    void readsTheResultSentOrFromNet()
    {
        QFETCH(QByteArray, map);
        QFETCH(QString, result);
        const auto read = pnl(map);
        // Compared before the result is read, so a refused map ends the check here or skips the
        // next one, and an empty optional is not dereferenced.
        QCOMPARE(read.has_value(), !result.isEmpty());
        if (read)
            QCOMPARE(read->result, result);
    }

    void readsCountsDaysAndAccountTolerantly()
    {
        // Each field breaks a different rule: a one-digit month, a fraction, a negative count, a
        // count sent as text, an account word in the wrong case and a fractional time. None of
        // them may cause the whole map to be refused.
        const auto read = pnl(R"({"period":"day","result":"even","fromDay":"2025-5-01","throughDay":"2025-05-02",
            "trades":3.9,"wins":-2,"losses":"1","account":"Real","checkedAt":12.7})",
                              QStringLiteral("Fallback"));
        QVERIFY(read);
        QCOMPARE(read->fromDay, QString());
        QCOMPARE(read->throughDay, QStringLiteral("2025-05-02"));
        QCOMPARE(read->trades, 3);
        QCOMPARE(read->wins, 0);
        QCOMPARE(read->losses, 0);
        // Tests that the optional is empty, not that it holds false; a demo account would hold
        // false and fail this check.
        QVERIFY(!read->real);
        QCOMPARE(read->broker, QStringLiteral("Fallback"));
        QCOMPARE(read->checkedAt, 12);
        // The broker is the fallback because the map names none, and no account part follows
        // because the flag is unset.
        QCOMPARE(read->seal(), QStringLiteral("Verified by Kelvaro Dez \u00B7 Fallback"));
        QCOMPARE(pnl(R"({"period":"day","result":"even","account":"demo","broker":"Exness"})")->seal(),
                 QStringLiteral("Verified by Kelvaro Dez \u00B7 Exness \u00B7 Demo account"));
    }

    void numberTexts()
    {
        QCOMPARE(feedPnlAmount(1234.5, QStringLiteral("USD")), QStringLiteral("+1,234.50 USD"));
        // The minus survives although the rounded digits are all zero, as the sign is chosen from
        // the unrounded value.
        QCOMPARE(feedPnlAmount(-0.001, QString()), QStringLiteral("-0.00"));
        QCOMPARE(feedPnlAmount(0, QString()), QStringLiteral("0.00"));
        QCOMPARE(feedPnlAmount(-1234567.891, QString()), QStringLiteral("-1,234,567.89"));
        QCOMPARE(feedPnlShare(66.666), QStringLiteral("66.7%"));
        QCOMPARE(feedPnlShare(50), QStringLiteral("50%"));
        // Shares outside 0 to 100 are pulled to the nearest end before they are written.
        QCOMPARE(feedPnlShare(120), QStringLiteral("100%"));
        QCOMPARE(feedPnlShare(-3), QStringLiteral("0%"));
        QCOMPARE(feedPnlFactor(1.5), QStringLiteral("1.50"));
        QCOMPARE(feedPnlFactor(12.34), QStringLiteral("12.3"));
        QCOMPARE(feedPnlFactor(150), QStringLiteral("150"));
    }

    void summaryAndStandingFollowTheAmountShown_data()
    {
        QTest::addColumn<QByteArray>("map");
        QTest::addColumn<bool>("showAmount");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("standing");
        QTest::newRow("amount") << QByteArray(R"({"period":"day","net":1234.5,"currency":"USD","trades":1,"wins":1})") << true
                                << QStringLiteral("+1,234.50 USD \u00B7 1 trade \u00B7 100% won") << QStringLiteral("+1,234.50 USD");
        // The result "profit" was derived from net while reading, so it is still there after the
        // amount is removed. The share is 2 / 3 * 100, rounded to 66.7.
        QTest::newRow("amount hidden") << QByteArray(R"({"period":"day","net":1234.5,"currency":"USD","trades":3,"wins":2})")
                                       << false << QStringLiteral("Profit \u00B7 3 trades \u00B7 66.7% won") << QStringLiteral("PROFIT");
        // With no trades and no sent rate there is nothing to divide, so the share is left out
        // instead of reading 0%.
        QTest::newRow("no trades") << QByteArray(R"({"period":"all","result":"even"})") << true
                                   << QStringLiteral("Flat \u00B7 0 trades") << QStringLiteral("FLAT");
        // A sent rate of 0 is a real value and is shown even though no trades were counted.
        QTest::newRow("server rate") << QByteArray(R"({"period":"all","result":"loss","winRate":0})") << true
                                     << QStringLiteral("Loss \u00B7 0 trades \u00B7 0% won") << QStringLiteral("LOSS");
    }
    void summaryAndStandingFollowTheAmountShown()
    {
        QFETCH(QByteArray, map);
        QFETCH(bool, showAmount);
        QFETCH(QString, summary);
        QFETCH(QString, standing);
        const FeedPnl shown = pnl(map)->withAmount(showAmount);
        QCOMPARE(shown.summary(), summary);
        QCOMPARE(shown.standing(), standing);
        // Hiding the amount must clear the currency as well.
        if (!showAmount)
            QCOMPARE(shown.currency, QString());
    }

    void headlineAndThroughNameThePeriod_data()
    {
        QTest::addColumn<QByteArray>("map");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("through");
        QTest::newRow("today") << QByteArray(R"({"period":"day","result":"even","fromDay":"2026-03-09"})")
                               << QStringLiteral("Today, 9 Mar") << QString();
        // Only the last day is sent, so the headline falls back to it. The year appears because
        // the day is not today.
        QTest::newRow("another day") << QByteArray(R"({"period":"day","result":"even","throughDay":"2026-03-08"})")
                                     << QStringLiteral("8 Mar 2026") << QString();
        // The malformed day is dropped on reading, which leaves no date to name.
        QTest::newRow("day without days") << QByteArray(R"({"period":"day","result":"even","fromDay":"2025-5-01"})")
                                          << QStringLiteral("One day") << QString();
        QTest::newRow("month, 30th of 31") << QByteArray(R"({"period":"month","result":"even","fromDay":"2026-01-01","throughDay":"2026-01-30"})")
                                           << QStringLiteral("January 2026") << QStringLiteral("through 30 Jan");
        QTest::newRow("month, last day") << QByteArray(R"({"period":"month","result":"even","fromDay":"2026-01-01","throughDay":"2026-01-31"})")
                                         << QStringLiteral("January 2026") << QString();
        QTest::newRow("month without days") << QByteArray(R"({"period":"month","result":"even"})") << QStringLiteral("One month")
                                            << QString();
        // All time has no month in its headline, so the note carries the year.
        QTest::newRow("all") << QByteArray(R"({"period":"all","result":"even","throughDay":"2026-03-01"})")
                             << QStringLiteral("All time") << QStringLiteral("through 1 Mar 2026");
        QTest::newRow("all, no through") << QByteArray(R"({"period":"all","result":"even"})") << QStringLiteral("All time") << QString();
    }
    void headlineAndThroughNameThePeriod()
    {
        QFETCH(QByteArray, map);
        QFETCH(QString, headline);
        QFETCH(QString, through);
        // Must stand before headline is called, since that compares the day with the current one.
        FakeClock clock(QDateTime(QDate(2026, 3, 9), QTime(3, 0), Qt::UTC)); // 10:00 on 9 Mar in UTC+7
        const auto read = pnl(map);
        QCOMPARE(read->headline(), headline);
        QCOMPARE(read->through(), through);
    }

    void asOfNamesTheDayUnlessItIsTodayInUtcPlus7_data()
    {
        QTest::addColumn<qint64>("checkedAt");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0LL << QString();
        // 01:05 UTC plus seven hours is 08:05 on the same day as the fake clock, so the date is
        // left out.
        QTest::newRow("today") << utc(2026, 3, 9, 1, 5) << QStringLiteral("As of 08:05");
        // 16:59 UTC on 8 Mar is 23:59 of 8 Mar in UTC+7: yesterday, though under 24 hours ago.
        QTest::newRow("yesterday") << utc(2026, 3, 8, 16, 59) << QStringLiteral("As of 8 Mar, 23:59");
        // The year is written because it differs from the clock's year; 02:00 UTC is 09:00 in
        // UTC+7.
        QTest::newRow("another year") << utc(2025, 12, 31, 2, 0) << QStringLiteral("As of 31 Dec 2025, 09:00");
    }
    void asOfNamesTheDayUnlessItIsTodayInUtcPlus7()
    {
        QFETCH(qint64, checkedAt);
        QFETCH(QString, text);
        FakeClock clock(QDateTime(QDate(2026, 3, 9), QTime(3, 0), Qt::UTC));
        FeedPnl read = *pnl(R"({"period":"day","result":"even"})");
        // Set on the record directly, so this test covers the wording alone and not the reading of
        // the time.
        read.checkedAt = checkedAt;
        QCOMPARE(read.asOf(), text);
    }

    void periodsAreOfferedInOrder()
    {
        QCOMPARE(FeedPnl::periods().size(), 3);
        QCOMPARE(FeedPnl::periods().at(1), std::make_pair(QStringLiteral("month"), QStringLiteral("This month")));
        QCOMPARE(pnl(R"({"period":"all","result":"loss"})")->title(), QStringLiteral("ALL-TIME P&L"));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the generated .moc must be included after
// it for its meta-object code to be built.
DEZ_TEST_GUILESS_MAIN(FeedPnlTest)
#include "feed_pnl_test.moc"
