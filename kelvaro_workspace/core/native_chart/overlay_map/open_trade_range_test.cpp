/*
 * Checks the price band that openTradeChartRange works out from open trades and recent bars: the
 * lowest and highest price found, widened on both sides by 18 % of their distance. Bars are filled
 * in the order time, open, high, low, close, with the last value left at 0.
 */
#include "kelvaro_workspace/core/native_chart/overlay_map/position_marks.h"

#include "testing/test_main.h"

#include <QtTest>

#include <limits>

using namespace dez;

class OpenTradeRangeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void noPricedTradeGivesNoBand()
    {
        // An openPrice of 0 counts as no price; as with an empty trade list, the bars alone then
        // make no band.
        const QList<Bar> bars{Bar{0, 1, 2, 0.5, 1.5, 0}};
        QVERIFY(!openTradeChartRange({QJsonObject{{QStringLiteral("openPrice"), 0}}}, bars));
        QVERIFY(!openTradeChartRange({}, bars));
    }

    void bandHoldsTradesAndTheLast48Bars()
    {
        QList<Bar> bars;
        bars.append(Bar{0, 100, 500, 1, 100, 0}); // 49th from the end: left out
        for (int i = 1; i <= 48; ++i)
            bars.append(Bar{double(i), 100, 102, 99, 101, 0});
        // The take profit of 110 lies above the 48 bars that count, yet the expected top stays
        // 102, while the stop at 95 does lower the bottom.
        const QJsonObject buy{{QStringLiteral("openPrice"), 100}, {QStringLiteral("stopLoss"), 95},
                              {QStringLiteral("takeProfit"), QStringLiteral("110")}};
        const auto band = openTradeChartRange({buy}, bars);
        QVERIFY(band);
        // lowest 95 (the stop), highest 102 (the bars); pad 18 % of 7
        QCOMPARE(band->min, 95 - 7 * 0.18);
        QCOMPARE(band->max, 102 + 7 * 0.18);
    }

    // A bar without a finite low or high leaves the band where the others put it.
    void barsWithoutFinitePricesAreSkipped_data()
    {
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("not a number") << nan << nan;
        QTest::newRow("infinite high") << 99.0 << inf;
        QTest::newRow("infinite low") << -inf << 102.0;
    }
    void barsWithoutFinitePricesAreSkipped()
    {
        QFETCH(double, low);
        QFETCH(double, high);
        QList<Bar> bars;
        for (int i = 0; i < 4; ++i)
            bars.append(Bar{double(i), 100, 102, 99, 101, 0});
        // Placed in the middle, so the finite bars on both sides must still count: 99 to 102, with
        // a pad of 0.54.
        bars.insert(2, Bar{10, 100, high, low, 101, 0});
        const auto band = openTradeChartRange({QJsonObject{{QStringLiteral("openPrice"), 100}}}, bars);
        QVERIFY(band);
        QCOMPARE(band->min, 99 - 3 * 0.18);
        QCOMPARE(band->max, 102 + 3 * 0.18);
    }

    void aFlatBandKeepsAMinimumPad()
    {
        // Lowest and highest are both 2000, so 18 % of the distance is 0 and the pad is held at
        // 0.5.
        const QList<Bar> bars{Bar{0, 2000, 2000, 2000, 2000, 0}};
        const auto band = openTradeChartRange({QJsonObject{{QStringLiteral("openPrice"), 2000}}}, bars);
        QVERIFY(band);
        QCOMPARE(band->min, 2000 - 0.5);
        QCOMPARE(band->max, 2000 + 0.5);
    }
};

DEZ_TEST_MAIN(OpenTradeRangeTest)
#include "open_trade_range_test.moc"
