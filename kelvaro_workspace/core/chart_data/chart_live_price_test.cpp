/*
 * Feeds ticks at chosen distances from a fixed ten o'clock candle into the live price and compares
 * the candles it returns. The free function is tested through a table of inputs, and the class
 * through sequences in which the held tick, the live candle and the identity of the history list
 * carry over from one call to the next. The order of calls inside a test is therefore part of what
 * it checks.
 */
#include "kelvaro_workspace/core/chart_data/chart_live_price.h"

#include "testing/test_main.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace dez;

namespace {
constexpr double kTen = 1773050400; // 2026-03-09 10:00:00 UTC
constexpr double kMinute = 60;

// Bid and ask lie half a spread to either side, so their average leads back to the wanted mid
// price.
ChartPriceTick tickAt(double time, double mid, double spread = 0.2)
{
    return ChartPriceTick{QStringLiteral("XAU_USD"), mid - spread / 2, mid + spread / 2, time};
}

// Five-minute history whose last candle opens at 10:00.
QList<Bar> history()
{
    return {Bar{kTen - 5 * kMinute, 99, 101, 98, 100, 7}, Bar{kTen, 100, 102, 99, 101, 5}};
}
} // namespace

class ChartLivePriceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void onlyLaterTicksAreTaken()
    {
        ChartLivePrice live;
        QVERIFY(live.add(tickAt(kTen + 10, 100)));
        QVERIFY(!live.add(tickAt(kTen + 10, 105))); // the same time
        QVERIFY(!live.add(tickAt(kTen + 9, 105)));
        QCOMPARE(live.heldTick()->time, kTen + 10);
        // Times are compared as fractions of a second without rounding, so a microsecond later is
        // late enough.
        QVERIFY(live.add(tickAt(kTen + 10.000001, 105)));
    }

    void aTickPastTheLastCandleOpensANewOne()
    {
        ChartLivePrice live;
        const QList<Bar> bars = history();
        // 450 s is one and a half candles of 300 s. Rounded down that is one, so the new candle
        // opens at 10:05 and not at the time of the tick.
        live.add(tickAt(kTen + 7.5 * kMinute, 100.5));
        const QList<Bar> drawn = live.bars(bars, "M5", kTen);
        QCOMPARE(drawn.size(), 3);
        QCOMPARE(drawn.back(), (Bar{kTen + 5 * kMinute, 100.5, 100.5, 100.5, 100.5, 0}));

        live.add(tickAt(kTen + 8 * kMinute, 103));
        const QList<Bar> later = live.bars(bars, "M5", kTen);
        QCOMPARE(later.size(), 3);
        // 480 s still falls in the 10:05 candle. Its open and low stay at 100.5 from the first
        // tick, while high and close move to 103; this works because the live candle is remembered
        // between calls.
        QCOMPARE(later.back(), (Bar{kTen + 5 * kMinute, 100.5, 103, 100.5, 103, 0}));
        QCOMPARE(later[1], bars[1]); // the history is not touched

        // Two whole candles later the live candle rolls over again.
        live.add(tickAt(kTen + 10 * kMinute, 102));
        QCOMPARE(live.bars(bars, "M5", kTen).back(), (Bar{kTen + 10 * kMinute, 102, 102, 102, 102, 0}));
    }

    void aTickInsideTheLastCandleUpdatesIt()
    {
        ChartLivePrice live;
        live.add(tickAt(kTen + 3 * kMinute, 103));
        QList<Bar> drawn = live.bars(history(), "M5", kTen);
        QCOMPARE(drawn.size(), 2);
        QCOMPARE(drawn.back(), (Bar{kTen, 100, 103, 99, 103, 5}));
        live.add(tickAt(kTen + 4 * kMinute, 98));
        drawn = live.bars(history(), "M5", kTen);
        // history() builds a new list on each call, so the live candle with its high of 103 is
        // dropped and the tick is applied to the server's candle again. The high is back at 102,
        // and the low falls from 99 to 98.
        QCOMPARE(drawn.back(), (Bar{kTen, 100, 102, 98, 98, 5}));
    }

    void liveBarRules_data()
    {
        QTest::addColumn<QString>("timeframe");
        QTest::addColumn<double>("rawLastTime");
        QTest::addColumn<double>("mid");
        QTest::addColumn<double>("tickTime");
        QTest::addColumn<double>("opens"); // the live candle's time; not a number: none
        // A value that is not a number marks the rows that expect no candle; a real opening time
        // could not be confused with it.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("usable") << "M5" << kTen << 100.0 << kTen + 1 << kTen;
        QTest::newRow("M5, the next candle") << "M5" << kTen << 100.0 << kTen + 7.5 * kMinute << kTen + 5 * kMinute;
        QTest::newRow("M5 behind zeros") << "M00000005" << kTen << 100.0 << kTen + 7.5 * kMinute
                                         << kTen + 5 * kMinute;
        // 59 minutes is less than the 3600 s of the candle, so the tick belongs to the last one
        // and its opening time stays.
        QTest::newRow("H1 holds the tick") << "H1" << kTen << 100.0 << kTen + 59 * kMinute << kTen;
        QTest::newRow("no length") << "X" << kTen << 100.0 << kTen + 1 << nan;
        QTest::newRow("mid zero") << "M5" << kTen << 0.0 << kTen + 1 << nan;
        QTest::newRow("mid not a number") << "M5" << kTen << nan << kTen + 1 << nan;
        QTest::newRow("tick before the candle") << "M5" << kTen << 100.0 << kTen - 1 << nan;
        QTest::newRow("daily, same day") << "D" << kTen << 100.0 << kTen + 3600 << kTen;
        // One full day after the raw time would open a new candle, which is refused for the exact
        // code "D". "D1" in the next row has the same length but is not covered by that rule.
        QTest::newRow("daily, next day") << "D" << kTen << 100.0 << kTen + 86400 << nan;
        QTest::newRow("D1 may open a day") << "D1" << kTen << 100.0 << kTen + 86400 << kTen + 86400;
    }
    void liveBarRules()
    {
        QFETCH(QString, timeframe);
        QFETCH(double, rawLastTime);
        QFETCH(double, mid);
        QFETCH(double, tickTime);
        QFETCH(double, opens);
        const Bar last{kTen, 100, 102, 99, 101, 5};
        const std::optional<Bar> bar = chartLiveBar(last, std::nullopt, timeframe, rawLastTime, mid, tickTime);
        QCOMPARE(bar.has_value(), !std::isnan(opens));
        if (bar)
            QCOMPARE(bar->time, opens);
    }

    void dailyCandlesComeFromTheServerOnly()
    {
        // The daily candle is stamped at midnight; the server's raw time of it is the evening before.
        const double midnight = 20521 * 86400.0;
        const QList<Bar> daily{Bar{midnight, 100, 102, 99, 101, 5}};
        ChartLivePrice live;
        // Measured from the raw time, the tick is 86400 + 60 s late, which is one whole day, so no
        // live candle is made. Measured from the midnight stamp it would be 75660 s and seem to
        // fall in the same day.
        live.add(tickAt(midnight - 3 * 3600 + 86400 + 60, 104)); // past the end of that day
        QCOMPARE(live.bars(daily, "D", midnight - 3 * 3600), daily);
    }

    void restShowsThePlainHistory()
    {
        ChartLivePrice live;
        const QList<Bar> bars = history();
        live.add(tickAt(kTen + 6 * kMinute, 100));
        QCOMPARE(live.bars(bars, "M5", kTen).size(), 3);
        live.rest();
        QCOMPARE(live.bars(bars, "M5", kTen), bars);
        // Resting keeps the held tick, so the one that ends it must still be later than the
        // six-minute tick.
        live.add(tickAt(kTen + 7 * kMinute, 100));
        QCOMPARE(live.bars(bars, "M5", kTen).size(), 3);
        live.clear();
        QCOMPARE(live.bars(bars, "M5", kTen), bars);
    }

    void redrawsWithoutNewsCopyNothing()
    {
        ChartLivePrice live;
        const QList<Bar> bars = history();
        live.add(tickAt(kTen + 6 * kMinute, 100));
        const QList<Bar> first = live.bars(bars, "M5", kTen);
        const QList<Bar> again = live.bars(bars, "M5", kTen);
        QVERIFY(again.isSharedWith(first));

        // An edited history is a new list, even in the same variable.
        QList<Bar> edited = bars;
        const QList<Bar> before = live.bars(edited, "M5", kTen);
        // The live price holds a copy of this list, so writing to it detaches "edited" and gives
        // it data of its own. Without that held copy the change could go unnoticed and the old
        // candles would be drawn.
        edited.last().close = 150;
        edited.last().high = 150;
        QVERIFY(!live.bars(edited, "M5", kTen).isSharedWith(before));
        // Index 1 is the history's own last candle. The live candle follows it at index 2, so the
        // edited close must show through unchanged.
        QCOMPARE(live.bars(edited, "M5", kTen)[1].close, 150.0);
    }

    void aNewHistoryPastTheTickIsDrawnAsItIs()
    {
        ChartLivePrice live;
        live.add(tickAt(kTen + 6 * kMinute, 100.5));
        QCOMPARE(live.bars(history(), "M5", kTen).size(), 3);
        // The next chart answer has the 10:05 candle itself, stamped after the held tick.
        QList<Bar> fresh = history();
        fresh.append(Bar{kTen + 5 * kMinute, 100, 104, 97, 103, 9});
        // The raw time is half a minute after the held tick, so the tick cannot move this candle.
        // The earlier live candle has the same opening time and gives way to the server's one.
        QCOMPARE(live.bars(fresh, "M5", kTen + 6.5 * kMinute), fresh);
        // While the tick lies inside it, the tick still moves that candle.
        QList<Bar> next = history();
        next.append(fresh.back());
        // Now the tick is 60 s into the candle. Its mid of 100.5 lies between the low of 97 and
        // the high of 104, so the close alone changes, and the server's volume of 9 is kept.
        QCOMPARE(live.bars(next, "M5", kTen + 5 * kMinute).back(), (Bar{kTen + 5 * kMinute, 100, 104, 97, 100.5, 9}));
    }
};

DEZ_TEST_GUILESS_MAIN(ChartLivePriceTest)
#include "chart_live_price_test.moc"
