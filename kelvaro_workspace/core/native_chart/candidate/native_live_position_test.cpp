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
    for (auto it = extra.begin(); it != extra.end(); ++it)
        map.insert(it.key(), it.value());
    return *NativeBrokerPosition::read(map, live());
}

} // namespace

class NativeLivePositionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aMissingLevelIsSuggestedOnItsProtectingSide_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<double>("stop");
        QTest::addColumn<double>("target");
        // 15 % of a 40-wide visible range beats 0.015 % of the entry.
        QTest::newRow("buy") << QStringLiteral("buy") << 2309.4 << 2321.4;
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
        QTest::newRow("quarter ticks") << 1.1312 << 0.25 << 1.25;
        QTest::newRow("not above 0") << 0.0 << 0.01 << 0.0;
        QTest::newRow("beyond 10^12") << 2e12 << 0.01 << 0.0;
        QTest::newRow("too many ticks") << 1e11 << 1e-5 << 0.0;
        QTest::newRow("no tick") << 2309.4 << 0.0 << 0.0;
    }
    void aDraggedPriceLandsOnTheTickGrid()
    {
        QFETCH(double, price);
        QFETCH(double, tick);
        QFETCH(double, rounded);
        const std::optional<double> got = nativeTickPrice(price, tick);
        if (rounded == 0) {
            QVERIFY(!got);
            return;
        }
        QVERIFY(got);
        QVERIFY(qFuzzyCompare(*got, rounded));
    }

    void labelsStackApartAndStayAboveTheBottom_data()
    {
        QTest::addColumn<QList<double>>("ys");
        QTest::addColumn<QList<double>>("tops");
        QTest::newRow("close prices stack down") << QList<double>{100, 101, 102} << QList<double>{80, 124, 168};
        QTest::newRow("near the top start at 38") << QList<double>{0, 5, 10} << QList<double>{38, 82, 126};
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
