/*
 * Checks the sample answers from three sides: trades follow the viewed month, unknown paths give
 * nothing, and only the time fields change between calls. Expected values are worked out again
 * here from the trade's index and not taken from the code under test. A fake clock makes the time
 * fields predictable where they are compared.
 */
#include "kelvaro_workspace/core/store/preview_data.h"

#include "kelvaro_workspace/core/base/json_readers.h"

#include "testing/fake_clock.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// Builds local midnight, so the date read back from the value is the one given here.
QDateTime local(int year, int month, int day = 1)
{
    return QDateTime(QDate(year, month, day), QTime(0, 0), Qt::LocalTime);
}
} // namespace

class PreviewDataTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The days 29 and 17 show that the day of the viewed month has no influence on the trades. The
    // March row needs a zero in front of the month.
    void tradesFallInTheViewedMonth_data()
    {
        QTest::addColumn<QDateTime>("month");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("February of a leap year") << local(2024, 2, 29) << QStringLiteral("2024-02-");
        QTest::newRow("December") << local(2025, 12, 17) << QStringLiteral("2025-12-");
        QTest::newRow("a single-digit month") << local(2026, 3) << QStringLiteral("2026-03-");
    }
    void tradesFallInTheViewedMonth()
    {
        QFETCH(QDateTime, month);
        QFETCH(QString, prefix);
        // Both paths must pass the same checks, since they share one answer.
        for (const QString &path : {QStringLiteral("/api/mobile/review"), QStringLiteral("/api/account-insights")}) {
            const QJsonObject answer = previewData(path, month);
            const QList<QJsonObject> trades = objects(answer.value(QStringLiteral("trades")));
            // Checked ahead of the loop, which indexes all twelve entries.
            QCOMPARE(trades.size(), 12);
            QCOMPARE(answer.value(QStringLiteral("complete")), QJsonValue(true));
            QCOMPARE(answer.value(QStringLiteral("transactions")), QJsonValue(QJsonArray()));
            for (int i = 0; i < 12; ++i) {
                // Pads the day to two digits in base 10: for i = 3 and the February row this gives
                // "2024-02-02".
                const QString day = prefix + QStringLiteral("%1").arg(i / 2 + 1, 2, 10, QLatin1Char('0'));
                QCOMPARE(trades[i].value(QStringLiteral("day")).toString(), day);
                QCOMPARE(trades[i].value(QStringLiteral("closedAt")).toString(), day + QStringLiteral("T12:30:00"));
                QCOMPARE(trades[i].value(QStringLiteral("ticket")).toString(), QStringLiteral("preview-%1").arg(i + 100));
            }
        }
    }

    void tradeValues()
    {
        const QList<QJsonObject> trades = objects(previewData(QStringLiteral("/api/mobile/review"), local(2026, 3)).value(QStringLiteral("trades")));
        // A second copy of the profits, so an accidental change to the sample's own table fails
        // here. For i = 4 the loop expects XAUUSD, Buy, -56, a net of -58.5 and the magic
        // 26081017.
        const double profits[] = {72, -34, 105, 48, -56, 91};
        for (int i = 0; i < 12; ++i) {
            const QJsonObject &trade = trades[i];
            QCOMPARE(trade.value(QStringLiteral("symbol")).toString(), i % 3 == 0 ? QStringLiteral("EURUSD") : QStringLiteral("XAUUSD"));
            QCOMPARE(trade.value(QStringLiteral("side")).toString(), i % 2 == 0 ? QStringLiteral("Buy") : QStringLiteral("Sell"));
            QCOMPARE(trade.value(QStringLiteral("profit")).toDouble(), profits[i % 6]);
            QCOMPARE(trade.value(QStringLiteral("net")).toDouble(), profits[i % 6] - 2.5);
            QCOMPARE(trade.value(QStringLiteral("magic")).toInteger(), i % 2 == 0 ? 26081017 : 0);
        }
    }

    // Near misses of real paths along with an unknown one: something added at the end is enough to
    // lose the match.
    void otherPathsAreEmpty_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("final slash") << QStringLiteral("/api/account/");
        QTest::newRow("with a query") << QStringLiteral("/api/billing?x=1");
        QTest::newRow("live without its suffix stays a review") << QStringLiteral("/api/account-insights/live/");
        QTest::newRow("unknown") << QStringLiteral("/api/fund");
    }
    void otherPathsAreEmpty()
    {
        QFETCH(QString, path);
        QCOMPARE(previewData(path, local(2026, 3)), QJsonObject());
    }

    void answersDifferOnlyInTheirTimes()
    {
        // Set up before the first answer is built, because every call reads the time anew.
        FakeClock clock(QDateTime(QDate(2026, 3, 9), QTime(10, 0), Qt::UTC));
        const QStringList paths = {QStringLiteral("/api/account"), QStringLiteral("/api/billing"),
                                   QStringLiteral("/api/account-insights/live"), QStringLiteral("/api/journal"),
                                   QStringLiteral("/api/bots")};
        for (const QString &path : paths) {
            const QJsonObject first = previewData(path, local(2026, 3));
            // Moves on once per path, so after the five paths the clock stands 25 seconds past its
            // start.
            clock.advance(5000);
            const QJsonObject second = previewData(path, local(2026, 3));
            // Two empty answers would also be equal, so this keeps the comparison below from
            // passing on a path that has no sample.
            QVERIFY2(!first.isEmpty(), qPrintable(path));
            // These two answers hold no time field and must match exactly; the others must differ
            // after five seconds.
            if (path == u"/api/account" || path == u"/api/billing")
                QCOMPARE(first, second);
            else
                QVERIFY(first != second);
        }
        // Taken after the loop, so it is the advanced time that the next answers must carry.
        const qint64 now = clock.nowMillis();
        QCOMPARE(previewData(QStringLiteral("/api/account-insights/live"), local(2026, 3)).value(QStringLiteral("checkedAt")).toInteger(), now);
        const QJsonObject licence = objects(previewData(QStringLiteral("/api/bots"), local(2026, 3)).value(QStringLiteral("licenses"))).value(0);
        // The LL is needed here as well: 30 * 86400000 is 2592000000, beyond the range of a 32-bit
        // int.
        QCOMPARE(object(licence.value(QStringLiteral("access"))).value(QStringLiteral("expiresAt")).toInteger(),
                 now + 30LL * 86400000);
    }

    // The selection names its account by login and server, so both must match the first account
    // listed.
    void sampleAccountSelectsItself()
    {
        const QJsonObject billing = previewData(QStringLiteral("/api/billing"), local(2026, 3));
        const QJsonObject selected = object(billing.value(QStringLiteral("selected")));
        const QJsonObject account = objects(billing.value(QStringLiteral("accounts"))).value(0);
        QCOMPARE(account.value(QStringLiteral("login")), selected.value(QStringLiteral("login")));
        QCOMPARE(account.value(QStringLiteral("server")), selected.value(QStringLiteral("server")));
        // Also catches an empty account list: value(0) would then give an empty object without a
        // status.
        QCOMPARE(account.value(QStringLiteral("status")).toString(), QStringLiteral("approved"));
        const QJsonObject member = object(previewData(QStringLiteral("/api/account"), local(2026, 3)).value(QStringLiteral("member")));
        QCOMPARE(member.value(QStringLiteral("id")).toString(), QStringLiteral("preview"));
    }
};

DEZ_TEST_GUILESS_MAIN(PreviewDataTest)
#include "preview_data_test.moc"
