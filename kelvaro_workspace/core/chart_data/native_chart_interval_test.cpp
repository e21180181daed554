/*
 * Feeds a table of codes to the parser and compares the seconds; the rows sit mostly at its edges,
 * such as the 31-day limit, leading zeros and characters that only look like digits.
 */
#include "kelvaro_workspace/core/chart_data/native_chart_interval.h"

#include "testing/test_main.h"

#include <QtTest>

using namespace dez;

class NativeChartIntervalTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lengths_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("seconds"); // -1: none
        QTest::newRow("M1") << "M1" << 60;
        QTest::newRow("M5") << "M5" << 300;
        QTest::newRow("H4") << "H4" << 14400;
        QTest::newRow("bare D") << "D" << 86400;
        QTest::newRow("D1") << "D1" << 86400;
        QTest::newRow("bare W") << "W" << 604800;
        QTest::newRow("W1") << "W1" << 604800;
        QTest::newRow("leading zeros") << "M005" << 300;
        // The count is read as a number, however many zeros lead it.
        QTest::newRow("leading zeros past seven digits") << "M00000005" << 300;
        QTest::newRow("31 days behind zeros") << "M000044640" << 2678400;
        QTest::newRow("31 days in minutes") << "M44640" << 2678400;
        // 44641 minutes are 2678460 seconds, 60 above the limit.
        QTest::newRow("one minute more") << "M44641" << -1;
        // Five weeks are 35 days, or 3024000 seconds.
        QTest::newRow("W5 is over 31 days") << "W5" << -1;
        QTest::newRow("D31") << "D31" << 2678400;
        QTest::newRow("D32") << "D32" << -1;
        QTest::newRow("lower case") << "m5" << -1;
        QTest::newRow("zero") << "M0" << -1;
        // N is no digit, so the code is refused and not read as one minute.
        QTest::newRow("month code") << "MN1" << -1;
        QTest::newRow("bare H") << "H" << -1;
        QTest::newRow("bare M") << "M" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("sign") << "M+5" << -1;
        QTest::newRow("trailing blank") << "M5 " << -1;
        QTest::newRow("trailing line break") << "M5\n" << -1;
        // U+0665 is the Arabic-Indic five, which Unicode counts as a decimal digit; the parser
        // takes 0 to 9 alone.
        QTest::newRow("non-ASCII digit") << QStringLiteral("M\u0665") << -1;
        // Refused at the seventh digit, when the count becomes 9999999.
        QTest::newRow("huge number") << "M99999999999999999999999" << -1;
    }
    void lengths()
    {
        QFETCH(QString, code);
        QFETCH(int, seconds);
        const auto length = nativeChartIntervalSeconds(code);
        if (seconds < 0)
            QVERIFY2(!length, qPrintable(QString::number(length.value_or(0))));
        else
            QCOMPARE(length, std::optional<int>(seconds));
    }
};

DEZ_TEST_GUILESS_MAIN(NativeChartIntervalTest)
#include "native_chart_interval_test.moc"
