/*
 * Checks which server times DezTime accepts, how its offset follows from the recent samples, and
 * the UTC+7 display texts. The helper sample() feeds observe a server time a chosen distance from
 * a fixed moment of receipt, so the resulting sample equals that distance. The samples outlive a
 * test function, so init clears them before each function and data row.
 */
#include "kelvaro_workspace/core/base/dez_time.h"

#include "testing/fake_clock.h"
#include "testing/test_main.h"

#include <QtTest>

#include <limits>

using namespace dez;

namespace {
const QDateTime kReceived(QDate(2026, 3, 9), QTime(7, 5), Qt::UTC);

void sample(qint64 offsetMs)
{
    // Epoch milliseconds of this size fit exactly in a double, so no rounding enters the sample.
    DezTime::observe(QJsonValue(double(kReceived.toMSecsSinceEpoch() + offsetMs)), kReceived);
}

QDateTime utc(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
}
} // namespace

class DezTimeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { DezTime::reset(); }

    void unusableServerTimesChangeNothing_data()
    {
        QTest::addColumn<QJsonValue>("serverTime");
        QTest::newRow("text") << QJsonValue(QStringLiteral("1773039900000"));
        QTest::newRow("null") << QJsonValue(QJsonValue::Null);
        QTest::newRow("not finite") << QJsonValue(std::numeric_limits<double>::infinity());
        // The bounds themselves are refused: this value and the one in the next row are the
        // nearest whole numbers outside the accepted range.
        QTest::newRow("lower bound") << QJsonValue(1599999999999.0);
        QTest::newRow("upper bound") << QJsonValue(10000000000000.0);
    }
    void unusableServerTimesChangeNothing()
    {
        QFETCH(QJsonValue, serverTime);
        // A good sample comes first, so a refused value must leave both the sample count and a
        // nonzero offset as they were.
        sample(5000);
        DezTime::observe(serverTime, kReceived);
        QCOMPARE(DezTime::measured().size(), 1);
        QCOMPARE(DezTime::offsetMillis(), 5000LL);
    }

    void offsetIsTheLargestRecentSample_data()
    {
        QTest::addColumn<QList<qint64>>("samples");
        QTest::addColumn<qint64>("offset");
        // The largest is 1500, within the ignored 2000 ms, so the offset is 0 although the other
        // sample is further away.
        QTest::newRow("largest within 2 s") << QList<qint64>{1500, -3000} << 0LL;
        QTest::newRow("largest, not latest or mean") << QList<qint64>{2500, 2600, 2400} << 2600LL;
        // Six samples push out the 90000; the next row has just five and still keeps it.
        QTest::newRow("only the last five count") << QList<qint64>{90000, 3000, 3100, 3200, 3300, 3400} << 3400LL;
        QTest::newRow("five still counts the first") << QList<qint64>{90000, 3000, 3100, 3200, 3300} << 90000LL;
        // Largest is meant with its sign: -4000 wins over -5000, and its distance from zero is
        // above 2000, so it stays.
        QTest::newRow("all behind") << QList<qint64>{-5000, -4000} << -4000LL;
        QTest::newRow("exactly 2000") << QList<qint64>{2000} << 0LL;
        QTest::newRow("2001") << QList<qint64>{2001} << 2001LL;
    }
    void offsetIsTheLargestRecentSample()
    {
        QFETCH(QList<qint64>, samples);
        QFETCH(qint64, offset);
        for (qint64 s : samples)
            sample(s);
        QCOMPARE(DezTime::offsetMillis(), offset);
        QVERIFY(DezTime::measured().size() <= 5);
    }

    void nowAddsTheOffset()
    {
        testing::FakeClock clock;
        QCOMPARE(DezTime::now(), clock.now());
        sample(10000);
        QCOMPARE(DezTime::nowMillis(), clock.nowMillis() + 10000);
        QCOMPARE(DezTime::now(), clock.now().addSecs(10));
    }

    void fractionOfServerTimeIsDropped()
    {
        // The sample would be 5000.9 ms; the server time is cut to whole milliseconds before the
        // subtraction, which leaves 5000.
        DezTime::observe(QJsonValue(double(kReceived.toMSecsSinceEpoch() + 5000) + 0.9), kReceived);
        QCOMPARE(DezTime::offsetMillis(), 5000LL);
    }

    void displayTexts_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("clock");
        // 17:30 UTC plus seven hours is 00:30 on the next day, so day, month and year all change.
        QTest::newRow("crosses into the new year") << utc(2026, 12, 31, 17, 30) << "2027-01-01" << "00:30";
        QTest::newRow("just before midnight") << utc(2026, 12, 31, 16, 59) << "2026-12-31" << "23:59";
        QTest::newRow("padding") << utc(2026, 3, 9, 0, 5) << "2026-03-09" << "07:05";
        QTest::newRow("short year") << utc(987, 1, 1, 0, 0) << "987-01-01" << "07:00";
        // 12:00 at four hours behind UTC is 16:00 UTC, hence 23:00 on display.
        QTest::newRow("from another zone")
            << QDateTime(QDate(2026, 6, 1), QTime(12, 0), QTimeZone(-4 * 3600)) << "2026-06-01"
            << "23:00";
    }
    void displayTexts()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, date);
        QFETCH(QString, clock);
        QCOMPARE(cambodiaDate(time), date);
        QCOMPARE(cambodiaClock(time), clock);
        QCOMPARE(cambodiaStamp(time), date + u' ' + clock + QStringLiteral(" UTC+7"));
    }

    void fromMillis()
    {
        QCOMPARE(cambodiaStamp(cambodiaFromMillis(0)), QStringLiteral("1970-01-01 07:00 UTC+7"));
        QCOMPARE(cambodiaFromMillis(1.9), cambodiaFromMillis(1));
        testing::FakeClock clock(utc(2026, 12, 31, 17, 30));
        // QDateTime compares instants, so this holds whatever the offset; the next two checks
        // prove the wall-clock fields.
        QCOMPARE(cambodiaNow(), utc(2026, 12, 31, 17, 30));
        QCOMPARE(cambodiaNow().time(), QTime(0, 30));
        QCOMPARE(cambodiaDate(cambodiaNow()), QStringLiteral("2027-01-01"));
    }
};

DEZ_TEST_GUILESS_MAIN(DezTimeTest)
#include "dez_time_test.moc"
