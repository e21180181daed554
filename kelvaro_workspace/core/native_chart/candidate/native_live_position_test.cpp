/*
 * Checks the price, text and layout functions of the live position layer against worked numbers.
 * position() builds a buy or a sell from a fixed JSON map, read against the identity of live(),
 * and lets a test replace or add fields. Most tests come in pairs: Qt Test runs a function once
 * for each row that its namesake ending in _data adds. Tick rounding is tested twice, first for
 * which input is refused and then for the exact double.
 */
#include "kelvaro_workspace/core/native_chart/candidate/native_live_position.h"

#include "testing/test_main.h"

#include <QtTest>

using namespace dez;

namespace {

NativeChartIdentity live()
{
    return NativeChartIdentity(QStringLiteral("o1"), QStringLiteral("a1"), QStringLiteral("XAUUSD"), QStringLiteral("M5"),
                               QStringLiteral("g1"), QStringLiteral("5001"), QStringLiteral("Demo-Server"));
}

NativeBrokerPosition position(const QString &side, QJsonObject extra = {})
{
    QJsonObject map{{QStringLiteral("login"), 5001},
                    {QStringLiteral("server"), QStringLiteral("Demo-Server")},
                    {QStringLiteral("chartInstrument"), QStringLiteral("XAUUSD")},
                    {QStringLiteral("identifier"), QStringLiteral("p-7")},
                    {QStringLiteral("ticket"), QStringLiteral("88120")},
                    {QStringLiteral("side"), side},
                    {QStringLiteral("symbol"), QStringLiteral("XAUUSD.m")},
                    {QStringLiteral("openPrice"), 2315.4},
                    {QStringLiteral("volume"), 0.1},
                    {QStringLiteral("tickSize"), 0.01}};
    // Inserting an existing key replaces its value, so extra can change a default as well as add a
    // field.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        map.insert(it.key(), it.value());
    // The result is dereferenced at once, so extra must leave a map that read() accepts.
    return *NativeBrokerPosition::read(map, live());
}

} // namespace

class NativeLivePositionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aMissingLevelIsSuggestedOnItsProtectingSide_data()
    {
        // Column names and types must match the QFETCH lines of the test, which looks the values
        // up by name.
        QTest::addColumn<QString>("side");
        QTest::addColumn<double>("stop");
        QTest::addColumn<double>("target");
        // 15 % of a 40-wide visible range beats 0.015 % of the entry.
        QTest::newRow("buy") << QStringLiteral("buy") << 2309.4 << 2321.4;
        // 40 × 0.15 is 6, against about 0.35 from the entry, so both lines lie 6 from the entry of
        // 2315.4; a sell swaps them.
        QTest::newRow("sell") << QStringLiteral("sell") << 2321.4 << 2309.4;
    }
    void aMissingLevelIsSuggestedOnItsProtectingSide()
    {
        QFETCH(QString, side);
        QFETCH(double, stop);
        QFETCH(double, target);
        const NativeBrokerPosition p = position(side);
        QCOMPARE(nativeLevelPrice(p, NativeProtectionLevel::stopLoss, std::nullopt, 2300, 2340), stop);
        QCOMPARE(nativeLevelPrice(p, NativeProtectionLevel::takeProfit, std::nullopt, 2300, 2340), target);
    }

    void aDraftOfThePositionShowsItsOwnLevel()
    {
        const NativeBrokerPosition p = position(QStringLiteral("buy"), {{QStringLiteral("stopLoss"), 2301.0}});
        // The draft has a stop only, and one that differs from the broker's 2301, so the result
        // tells which of the two was used.
        const NativeProtectionDraft draft{p, 2305.5, std::nullopt};
        QCOMPARE(nativeLevelPrice(p, NativeProtectionLevel::stopLoss, draft, 2300, 2340), 2305.5);
        // A snapshot with other terms is another position: its broker level shows.
        const NativeBrokerPosition moved = position(QStringLiteral("buy"), {{QStringLiteral("stopLoss"), 2302.0}});
        QCOMPARE(nativeLevelPrice(moved, NativeProtectionLevel::stopLoss, draft, 2300, 2340), 2302.0);
    }

    void theMoneyTextNeedsAProfitAndACurrency_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QString>("text");
        QTest::newRow("a gain") << QJsonObject{{QStringLiteral("profit"), 12.5}, {QStringLiteral("currency"), QStringLiteral("USD")}}
                                << QStringLiteral("+12.50 USD");
        // The expected text starts with U+2212, not with the ASCII hyphen.
        QTest::newRow("a loss") << QJsonObject{{QStringLiteral("profit"), -3.2}, {QStringLiteral("currency"), QStringLiteral("USD")}}
                                << QStringLiteral("\u22123.20 USD");
        QTest::newRow("no currency") << QJsonObject{{QStringLiteral("profit"), 1.0}} << QStringLiteral("P/L unavailable");
    }
    void theMoneyTextNeedsAProfitAndACurrency()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(QString, text);
        QCOMPARE(nativePositionMoney(position(QStringLiteral("buy"), extra)), text);
    }

    void aDraggedPriceLandsOnTheTickGrid_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("tick");
        QTest::addColumn<double>("rounded"); // 0: refused
        QTest::newRow("to the nearest tick") << 2309.437 << 0.01 << 2309.44;
        // 1.1312 / 0.25 is 4.52 steps, so 5, and 5 × 25 / 100 is 1.25.
        QTest::newRow("quarter ticks") << 1.1312 << 0.25 << 1.25;
        QTest::newRow("not above 0") << 0.0 << 0.01 << 0.0;
        // 2e14 steps would pass the limit on steps; the limit on the price refuses this one.
        QTest::newRow("beyond 10^12") << 2e12 << 0.01 << 0.0;
        // Here the price passes, and the 1e16 steps, over 9e15, are refused.
        QTest::newRow("too many ticks") << 1e11 << 1e-5 << 0.0;
        // A tick of 0 is a present value, so this row covers the check on its size, not the one
        // for an absent tick.
        QTest::newRow("no tick") << 2309.4 << 0.0 << 0.0;
    }
    void aDraggedPriceLandsOnTheTickGrid()
    {
        QFETCH(double, price);
        QFETCH(double, tick);
        QFETCH(double, rounded);
        const std::optional<double> got = nativeTickPrice(price, tick);
        // nativeTickPrice never returns 0, so 0 is free to mark a refusal.
        if (rounded == 0) {
            QVERIFY(!got);
            return;
        }
        QVERIFY(got);
        QVERIFY(qFuzzyCompare(*got, rounded));
    }

    // The tick's multiple is the decimal the member meant, not the binary product: 201010 × 0.01
    // is 2010.1000000000001, a price shown and sent with its tail. (A double QCOMPARE is fuzzy:
    // the shortest text says exactly which double it is.)
    void aDraggedPriceIsTheTicksMultipleExactly_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("tick");
        QTest::addColumn<QString>("text");
        QTest::newRow("0.01 at 2010.1") << 2010.0962 << 0.01 << QStringLiteral("2010.1");
        QTest::newRow("0.01 at 2010.07") << 2010.0712 << 0.01 << QStringLiteral("2010.07");
        QTest::newRow("0.01 at 2010.08") << 2010.0791 << 0.01 << QStringLiteral("2010.08");
        QTest::newRow("0.00001 at 1.08403") << 1.084031 << 0.00001 << QStringLiteral("1.08403");
        QTest::newRow("0.00001 at 1.08404") << 1.0840396 << 0.00001 << QStringLiteral("1.08404");
        // 2010.37 / 0.25 is 8041.48, so 8041 steps, and 8041 × 25 / 100 is 2010.25.
        QTest::newRow("0.25") << 2010.37 << 0.25 << QStringLiteral("2010.25");
        QTest::newRow("5") << 2012.6 << 5.0 << QStringLiteral("2015");
        QTest::newRow("0.1 at 2010.3") << 2010.31 << 0.1 << QStringLiteral("2010.3");
        // The plain product 7 × 0.1 is 0.7000000000000001, and the shortest text would show that
        // tail.
        QTest::newRow("0.1 at 0.7") << 0.69 << 0.1 << QStringLiteral("0.7");
        // A tick no short decimal states keeps the plain product.
        QTest::newRow("a third") << 2.4 << 1.0 / 3 << QString::number(7 * (1.0 / 3), 'g', QLocale::FloatingPointShortest);
    }
    void aDraggedPriceIsTheTicksMultipleExactly()
    {
        QFETCH(double, price);
        QFETCH(double, tick);
        QFETCH(QString, text);
        const std::optional<double> got = nativeTickPrice(price, tick);
        QVERIFY(got);
        QCOMPARE(QString::number(*got, 'g', QLocale::FloatingPointShortest), text);
        // Parsing the text must give the very same double; == allows no tolerance.
        QVERIFY(*got == text.toDouble());
    }

    void labelsStackApartAndStayAboveTheBottom_data()
    {
        QTest::addColumn<QList<double>>("ys");
        QTest::addColumn<QList<double>>("tops");
        // With labels 40 high, a line at 100 wants its top at 80; each following label sits 44
        // lower, whatever its own line asks for.
        QTest::newRow("close prices stack down") << QList<double>{100, 101, 102} << QList<double>{80, 124, 168};
        QTest::newRow("near the top start at 38") << QList<double>{0, 5, 10} << QList<double>{38, 82, 126};
        // Each label wants 356, the lowest place allowed. Stacked they start at 356, 400 and 444;
        // the last ends at 484, which is 88 past 396, so all three go up by 88.
        QTest::newRow("near the bottom pushed up together") << QList<double>{380, 381, 382} << QList<double>{268, 312, 356};
    }
    void labelsStackApartAndStayAboveTheBottom()
    {
        QFETCH(QList<double>, ys);
        QFETCH(QList<double>, tops);
        QCOMPARE(nativePositionLabelTops(ys, 40, 400), tops);
    }
};

DEZ_TEST_GUILESS_MAIN(NativeLivePositionTest)

#include "native_live_position_test.moc"
