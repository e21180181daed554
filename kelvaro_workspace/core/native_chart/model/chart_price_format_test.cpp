/*
 * Checks price texts, refused precisions, the precision table and the minimum-tick form in both
 * directions. Most tests come as a slot plus a _data slot of the same name: Qt Test runs the data
 * slot first, then the test once per row. Columns are fetched by name and type, so a new column
 * has to be declared, filled in each row and fetched alike.
 */
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/model/chart_price_format.h"
#include "testing/test_main.h"

#include <QtTest>

#include <limits>

using namespace dez;

class ChartPriceFormatTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void priceTexts_data()
    {
        QTest::addColumn<int>("digits");
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("text");
        // Rounding follows the decimal digits shown, not the base-2 value.
        QTest::newRow("1.005 half up") << 2 << "2" << 1.005 << "1.01";
        // The double nearest 2.675 lies slightly below it, so rounding the binary value would give
        // 2.67; the shortest decimal digits give 2.68.
        QTest::newRow("2.675 half up") << 2 << "2" << 2.675 << "2.68";
        // -0.4 hundredths round to zero, and the sign is decided after rounding.
        QTest::newRow("tiny negative loses its sign") << 2 << "2" << -0.004 << "0.00";
        QTest::newRow("negative half away from zero") << 2 << "2" << -0.005 << "-0.01";
        QTest::newRow("default uses the digits") << 3 << "default" << 1234.5 << "1234.500";
        // The 3 digits have no effect here, because the key fixes zero decimals.
        QTest::newRow("integer") << 3 << "integer" << 1234.5 << "1235";
        QTest::newRow("leading zero") << 2 << "3" << 0.5 << "0.500";
        QTest::newRow("scientific small") << 2 << "8" << 1e-7 << "0.00000010";
        QTest::newRow("huge integer") << 2 << "integer" << 1.5e21 << "1500000000000000000000";
        // Expects a 1 and 300 zeros, which are the shortest decimal digits of 1e300 and not the
        // exact binary value.
        QTest::newRow("huge with decimals") << 2 << "15" << 1e300
                                            << QString(QStringLiteral("1") + QString(300, u'0') + u'.'
                                                       + QString(15, u'0'));
        QTest::newRow("zero default 0 digits") << 0 << "default" << 0.0 << "0";
        // -0.0 < 0 is false, so no sign is written.
        QTest::newRow("negative zero") << 2 << "2" << -0.0 << "0.00";
        QTest::newRow("rounding carries") << 2 << "2" << 9.995 << "10.00";
        QTest::newRow("1/32") << 2 << "1/32" << 101.15625 << "101'05";
        QTest::newRow("1/2") << 2 << "1/2" << 101.5 << "101'1";
        // 3.99 times 4 is 15.96, which rounds to 16 quarters and so carries into the whole part.
        QTest::newRow("1/4 rounds up to whole") << 2 << "1/4" << 3.99 << "4'0";
        // 0.003 times 320 is 0.96, rounded to 1 and padded to the width of 319.
        QTest::newRow("1/320 pads three digits") << 2 << "1/320" << 0.003 << "0'001";
        QTest::newRow("1/32 negative") << 2 << "1/32" << -101.15625 << "-101'05";
        // 1e20 times 64 is beyond 64-bit integers, so this row depends on the digit-string
        // arithmetic.
        QTest::newRow("1/64 huge") << 2 << "1/64" << 1e20 << "100000000000000000000'00";
        // The key and digits are valid in both non-finite rows; an unsupported key would throw
        // before the price is looked at.
        QTest::newRow("not finite") << 2 << "2" << std::numeric_limits<double>::quiet_NaN() << "\u2014";
        QTest::newRow("infinite") << 2 << "1/2" << std::numeric_limits<double>::infinity() << "\u2014";
    }
    void priceTexts()
    {
        QFETCH(int, digits);
        QFETCH(QString, key);
        QFETCH(double, price);
        QFETCH(QString, text);
        QCOMPARE(nativeChartFormatPrice(digits, key, price), text);
    }

    void unsupportedPrecisionsFail_data()
    {
        QTest::addColumn<int>("digits");
        QTest::addColumn<QString>("key");
        QTest::newRow("key 16") << 2 << "16";
        QTest::newRow("default with 17 digits") << 17 << "default";
        // The key does not use the digits, yet a count above 16 is still refused.
        QTest::newRow("2 with 17 digits") << 17 << "2";
        QTest::newRow("negative digits") << -1 << "2";
        QTest::newRow("1/3") << 2 << "1/3";
        QTest::newRow("leading zero key") << 2 << "02";
        QTest::newRow("empty") << 2 << "";
    }
    void unsupportedPrecisionsFail()
    {
        QFETCH(int, digits);
        QFETCH(QString, key);
        try {
            // The price is a plain 1.0, so a failure can come from nothing but the digits or the
            // key.
            nativeChartFormatPrice(digits, key, 1.0);
            // Reached when nothing was thrown; QFAIL records the failure and leaves the slot.
            QFAIL("accepted");
        } catch (const FormatError &e) {
            QCOMPARE(e.sentence(), QStringLiteral("Choose a supported display precision."));
        }
    }

    void tableIsOrderedAndLabelled()
    {
        const auto &table = nativeChartPrecisions();
        // Default and integer, then 15 decimal keys, then 8 fractions.
        QCOMPARE(table.size(), 2 + 15 + 8);
        QCOMPARE(table.first().key, QStringLiteral("default"));
        // Index 2 follows "default" and "integer"; it and the next entry check the singular and
        // plural labels.
        QCOMPARE(table.at(2).label, QStringLiteral("1 decimal"));
        QCOMPARE(table.at(3).label, QStringLiteral("2 decimals"));
        QCOMPARE(table.last().key, QStringLiteral("1/320"));
    }

    void minTickRoundTrip_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("minTick");
        QTest::newRow("2") << "2" << "100,1,false";
        QTest::newRow("1/32") << "1/32" << "32,1,true";
        QTest::newRow("integer") << "integer" << "1,1,false";
        QTest::newRow("15") << "15" << "1000000000000000,1,false";
        QTest::newRow("default") << "default" << "default";
    }
    // Runs both directions on the same row, so a change to one form without the other fails here.
    void minTickRoundTrip()
    {
        QFETCH(QString, key);
        QFETCH(QString, minTick);
        QCOMPARE(nativeChartPrecisionMinTick(key), minTick);
        // The expected key is wrapped in an optional because QCOMPARE needs both sides to have the
        // same type.
        QCOMPARE(nativeChartPrecisionFromMinTick(minTick), std::optional<QString>(key));
    }

    void minTickOfUnknownKeyFails()
    {
        QVERIFY_THROWS_EXCEPTION(FormatError, nativeChartPrecisionMinTick(u"1/3"));
    }

    void minTickValuesNamingNothing_data()
    {
        QTest::addColumn<QJsonValue>("value");
        // Well formed, but 3 is not a listed denominator.
        QTest::newRow("3,1,true") << QJsonValue(QStringLiteral("3,1,true"));
        QTest::newRow("middle not 1") << QJsonValue(QStringLiteral("100,2,false"));
        QTest::newRow("four parts") << QJsonValue(QStringLiteral("100,1,false,x"));
        // A decimal tick must be a 1 followed by zeros alone.
        QTest::newRow("not a power of ten") << QJsonValue(QStringLiteral("200,1,false"));
        QTest::newRow("beyond 15 decimals") << QJsonValue(QStringLiteral("10000000000000000,1,false"));
        // A JSON number is refused before its value is considered; the form has to be a string.
        QTest::newRow("number") << QJsonValue(100);
        QTest::newRow("null") << QJsonValue(QJsonValue::Null);
    }
    void minTickValuesNamingNothing()
    {
        QFETCH(QJsonValue, value);
        QCOMPARE(nativeChartPrecisionFromMinTick(value), std::nullopt);
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
DEZ_TEST_GUILESS_MAIN(ChartPriceFormatTest)
#include "chart_price_format_test.moc"
