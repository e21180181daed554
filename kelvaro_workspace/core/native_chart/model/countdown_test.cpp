/*
 * Checks the countdown text for timeframes at chosen moments of a candle, and the timeframes and
 * times that must give none. Each row states the milliseconds since the candle opened, and the
 * test builds the current time from them.
 */
#include "kelvaro_workspace/core/native_chart/model/countdown.h"

#include "testing/test_main.h"

#include <QtTest>

#include <limits>

using namespace dez;

class CountdownTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void countdowns_data()
    {
        QTest::addColumn<QString>("timeframe");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<QString>("text");
        // 0.8 seconds remain and are rounded up to 1, so an open candle never shows 00:00.
        QTest::newRow("M5 nearly closed") << "M5" << 299'200LL << "00:01";
        QTest::newRow("M5 just opened") << "M5" << 0LL << "05:00";
        QTest::newRow("M1 mid") << "M1" << 30'500LL << "00:30";
        QTest::newRow("H1 below an hour") << "H1" << 1'000LL << "59:59";
        QTest::newRow("H4 two hours in") << "H4" << 7'200'000LL << "2:00:00";
        // 43,200 minus 3,661 seconds leaves 39,539, which is 10 hours, 58 minutes and 59 seconds.
        QTest::newRow("H12 with minutes") << "H12" << 3'661'000LL << "10:58:59";
        QTest::newRow("M5 at the period") << "M5" << 300'000LL << QString();
        QTest::newRow("M5 before the bar") << "M5" << -1LL << QString();
        QTest::newRow("D1") << "D1" << 1'000LL << QString();
        QTest::newRow("W1") << "W1" << 1'000LL << QString();
        QTest::newRow("M0") << "M0" << 0LL << QString();
        QTest::newRow("lower case") << "m5" << 1'000LL << QString();
        // A pattern ending in a plain $ would accept this line break; the fully anchored one does
        // not.
        QTest::newRow("trailing line break") << "M5\n" << 1'000LL << QString();
        QTest::newRow("non-ASCII digit") << "M\u0665" << 1'000LL << QString();
    }
    void countdowns()
    {
        QFETCH(QString, timeframe);
        QFETCH(qint64, elapsedMs);
        QFETCH(QString, text);
        const double barTime = 1'709'604'000;
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(qint64(barTime) * 1000 + elapsedMs, Qt::UTC);
        const auto countdown = nativeCandleCountdown(timeframe, now, barTime);
        QCOMPARE(countdown.value_or(QString()), text);
        // Tells no countdown apart from an empty text, which value_or makes look alike.
        QCOMPARE(countdown.has_value(), !text.isEmpty());
    }

    void unusableBarTime()
    {
        QCOMPARE(nativeCandleCountdown(u"M5", QDateTime::currentDateTimeUtc(), std::numeric_limits<double>::quiet_NaN()),
                 std::nullopt);
    }
};

DEZ_TEST_GUILESS_MAIN(CountdownTest)
#include "countdown_test.moc"
