/*
 * Checks how stored candles become bars, and how a replay over such bars moves, opens practice
 * positions and closes them. Small builders make the candles, the bars and a two-bar replay
 * standing on a close of 100, so the expected prices can be worked out by hand. The snapshot tests
 * look at the bars and at the times they are known by; the replay tests choose a candle, open a
 * position and then step, jump or close. A replay changes as it is used, so the order of calls
 * within a test is part of what is tested.
 */
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"
#include "kelvaro_workspace/core/native_chart/model/chart_replay.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;

namespace {
// The last argument is a JSON value rather than a bool, so a test can pass text in its place and
// see that the candle is left out.
QJsonObject candle(double time, double open, double high, double low, double close, double volume = 10,
                   QJsonValue complete = true)
{
    return QJsonObject{{QStringLiteral("time"), time},   {QStringLiteral("open"), open},
                       {QStringLiteral("high"), high},   {QStringLiteral("low"), low},
                       {QStringLiteral("close"), close}, {QStringLiteral("volume"), volume},
                       {QStringLiteral("complete"), complete}};
}

QJsonObject snapshot(const QString &timeframe, const QJsonArray &candles)
{
    return QJsonObject{{QStringLiteral("timeframe"), timeframe}, {QStringLiteral("candles"), candles}};
}

// The volume is fixed at 1; no expected result of the replay tests depends on it.
Bar bar(double time, double open, double high, double low, double close)
{
    return Bar{time, open, high, low, close, 1};
}

// A replay whose candle 0 closes at 100, with the candle to test after it.
NativeChartReplay fromHundred(const Bar &next)
{
    NativeChartReplay replay({bar(60, 100, 100, 100, 100), next});
    // Has to come before open(), which refuses an order while no candle is chosen. The entry price
    // is then this candle's close, 100.
    replay.select(0);
    return replay;
}

// Gives the message of a refused order, or an empty string for an accepted one, in which case the
// replay holds the position afterwards. Only FormatError is caught; another exception passes
// through to the test.
QString openFailure(NativeChartReplay &replay, NativeReplaySide side, std::optional<double> stop,
                    std::optional<double> target, double quantity)
{
    try {
        replay.open(side, stop, target, quantity);
        return {};
    } catch (const FormatError &e) {
        return e.sentence();
    }
}
} // namespace

// The four types that the data table of exits() stores in its columns besides plain double.
Q_DECLARE_METATYPE(dez::Bar)
Q_DECLARE_METATYPE(dez::NativeReplaySide)
Q_DECLARE_METATYPE(dez::NativeReplayExit)
Q_DECLARE_METATYPE(std::optional<double>)

class ChartReplayTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void candlesFromASnapshot()
    {
        const auto prepared = nativeReplayCandles(snapshot(
            QStringLiteral("M5"),
            {candle(1600, 3, 4, 2, 3), candle(1000, 1, 2, 1, 2), candle(1300, 2, 3, 1, 2),
             // Incomplete, complete only as text, broken and without a time: all left out.
             candle(1900, 3, 4, 2, 3, 10, false), candle(2200, 3, 4, 2, 3, 10, QStringLiteral("true")),
             candle(2500, 3, 2, 4, 3), candle(std::numeric_limits<double>::quiet_NaN(), 3, 4, 2, 3),
             QStringLiteral("not a candle"),
             // Sent again: the later one wins.
             candle(1300, 2, 5, 1, 4)}));
        QCOMPARE(prepared.bars.size(), 3);
        QCOMPARE(prepared.bars.at(0), (Bar{1000, 1, 2, 1, 2, 10}));
        QCOMPARE(prepared.bars.at(1), (Bar{1300, 2, 5, 1, 4, 10}));
        // The first two bars are known once their successor starts, at 1300 and 1600. The last is
        // known at the end of its own five minutes: 1600 + 300 = 1900.
        QCOMPARE(prepared.knownBefore, (QList<qint64>{1300, 1600, 1900}));
        // Without a known timeframe the last candle is complete a second after it starts.
        const auto unknown = nativeReplayCandles(snapshot(QStringLiteral("MN1"), {candle(10.5, 1, 1, 1, 1)}));
        // The fraction is dropped: 10.5 + 1 = 11.5 is given as 11.
        QCOMPARE(unknown.knownBefore, QList<qint64>{11});
    }

    void dailyCandlesOfOneDayMerge()
    {
        // 23:00 UTC and 01:00 UTC of the next day are one day's candle, at its midnight.
        const double midnight = 20000 * 86400.0;
        // The candle an hour before midnight starts on the earlier date, yet it belongs to the bar
        // stamped with the midnight after it. The one at midnight - 86400 stays a bar of its own.
        const auto prepared = nativeReplayCandles(snapshot(
            QStringLiteral("D"), {candle(midnight - 86400, 9, 10, 8, 9, 5), candle(midnight - 3600, 10, 12, 9, 11, 20),
                                  candle(midnight + 3600, 11, 13, 7, 8, 30)}));
        QCOMPARE(prepared.bars.size(), 2);
        QCOMPARE(prepared.bars.at(0), (Bar{midnight - 86400, 9, 10, 8, 9, 5}));
        // The earlier part's open, the later part's close, both parts' extremes and volume.
        QCOMPARE(prepared.bars.at(1), (Bar{midnight, 10, 13, 7, 8, 50}));
        // The day before was complete when the first part began; the merged day when the last ends.
        QCOMPARE(prepared.knownBefore, (QList<qint64>{qint64(midnight - 3600), qint64(midnight + 3600 + 86400)}));
    }

    void constructionAndSteps()
    {
        const QList<Bar> bars{bar(60, 1, 1, 1, 1), bar(120, 2, 2, 2, 2), bar(180, 3, 3, 3, 3)};
        // A single bar is refused, and so are two known times for three bars.
        QVERIFY_THROWS_EXCEPTION(NativeChartArgumentError, NativeChartReplay({bars.at(0)}));
        QVERIFY_THROWS_EXCEPTION(NativeChartArgumentError, NativeChartReplay(bars, {1, 2}));
        NativeChartReplay replay(bars, {120, 180, 240});
        // While no candle is chosen the whole list is visible and advance() has nothing to move
        // from.
        QCOMPARE(replay.visible(), bars);
        QVERIFY(!replay.advance());
        QVERIFY(!replay.select(3));
        QVERIFY(!replay.select(-1));
        // The visible part ends with the chosen candle, so choosing index 1 shows two bars. The
        // refused indices 3 and -1 just before it chose nothing.
        QVERIFY(replay.select(1));
        QCOMPARE(replay.visible(), bars.mid(0, 2));
        QVERIFY(replay.advance());
        QCOMPARE(replay.current(), std::optional<int>(2));
        QVERIFY(!replay.advance());
        QCOMPARE(replay.visible(), bars);
    }

    void selectingClosesThePosition()
    {
        // Bar i closes at 100 + i, so a position opened on index 4 enters at 104.
        QList<Bar> bars;
        for (int i = 0; i < 8; ++i)
            bars.append(bar(60.0 * (i + 1), 100 + i, 100 + i, 100 + i, 100 + i));
        NativeChartReplay replay(bars);
        replay.select(4);
        replay.open(NativeReplaySide::buy, std::nullopt, std::nullopt, 2);
        // The jump to index 5 closes the position at 104, the close of the candle it was opened
        // on, and not at 105. The result is therefore 0 even with a quantity of 2.
        QVERIFY(replay.select(5));
        QVERIFY(!replay.position());
        QCOMPARE(replay.lastExit(), (NativeReplayExitRecord{0, 104, NativeReplayExit::market}));
        QCOMPARE(replay.visible().size(), 6);
        QCOMPARE(replay.closedCount(), 1);
    }

    void exits_data()
    {
        // The rows below must give their values in this column order, and exits() fetches them by
        // these names.
        QTest::addColumn<NativeReplaySide>("side");
        QTest::addColumn<std::optional<double>>("stop");
        QTest::addColumn<std::optional<double>>("target");
        QTest::addColumn<Bar>("next");
        QTest::addColumn<NativeReplayExit>("reason");
        QTest::addColumn<double>("price");
        const auto buy = NativeReplaySide::buy, sell = NativeReplaySide::sell;
        const std::optional<double> s99 = 99, t105 = 105, none;
        // The candle opens at 98, already below the stop, so the exit is at the open and not at
        // 99: a loss of 2.
        QTest::newRow("gap through the stop") << buy << s99 << t105 << bar(120, 98, 99, 97, 98) << NativeReplayExit::stop << 98.0;
        // The same holds in the other direction: an open of 106 beyond the target of 105 gives the
        // better price, a gain of 6.
        QTest::newRow("gap through the target") << buy << s99 << t105 << bar(120, 106, 107, 106, 107)
                                                << NativeReplayExit::target << 106.0;
        // Both levels lie within the candle. The open is 1 away from the low and 5 from the high,
        // so the low is taken to come first and the stop fills at its own price.
        QTest::newRow("both, the low nearer") << buy << s99 << t105 << bar(120, 100, 105, 99, 102)
                                              << NativeReplayExit::stop << 99.0;
        // Here the high is 1 away from the open and the low 5, so the target is reached first,
        // although the candle ends far below the stop.
        QTest::newRow("both, the high nearer") << buy << s99 << std::optional<double>(101) << bar(120, 100, 101, 95, 96)
                                               << NativeReplayExit::target << 101.0;
        // A high of exactly 105 is enough to reach the target; the low of 100 stays above the
        // stop.
        QTest::newRow("only the target") << buy << s99 << t105 << bar(120, 101, 105, 100, 104) << NativeReplayExit::target
                                         << 105.0;
        // The low goes on to 98, but the open was above the stop, so the exit is at 99.
        QTest::newRow("only the stop") << buy << s99 << none << bar(120, 100, 104, 98, 99) << NativeReplayExit::stop << 99.0;
        // High and low are both 2 away from the open. The sell then leaves at its target below,
        // not at its stop above.
        QTest::newRow("sell, both at equal distances") << sell << std::optional<double>(102) << std::optional<double>(98)
                                                       << bar(120, 100, 102, 98, 100) << NativeReplayExit::target << 98.0;
        // For a sell the stop lies above the entry; an open of 103 beyond 102 fills at 103, a loss
        // of 3.
        QTest::newRow("sell gaps through its stop") << sell << std::optional<double>(102) << none
                                                    << bar(120, 103, 104, 101, 101) << NativeReplayExit::stop << 103.0;
    }
    void exits()
    {
        QFETCH(NativeReplaySide, side);
        QFETCH(std::optional<double>, stop);
        QFETCH(std::optional<double>, target);
        QFETCH(Bar, next);
        QFETCH(NativeReplayExit, reason);
        QFETCH(double, price);
        NativeChartReplay replay = fromHundred(next);
        replay.open(side, stop, target, 1);
        QVERIFY(replay.advance());
        QVERIFY(!replay.position());
        QCOMPARE(toString(replay.lastExit()->reason), toString(reason));
        QCOMPARE(replay.lastExit()->price, price);
        // The entry is 100 and the quantity 1, so the result is the plain price difference, with
        // its sign turned for a sell.
        QCOMPARE(replay.realized(), side == NativeReplaySide::buy ? price - 100 : 100 - price);
    }

    void aCandleInsideTheLevelsKeepsThePosition()
    {
        // The high of 104 stays under the target of 105 and the low of 99.5 above the stop of 99.
        NativeChartReplay replay = fromHundred(bar(120, 100, 104, 99.5, 103));
        replay.open(NativeReplaySide::buy, 99.0, 105.0, 2);
        QVERIFY(replay.advance());
        QVERIFY(replay.position());
        // Measured at the close of the new candle: (103 - 100) * 2 = 6, on top of a starting
        // balance of 10,000.
        QCOMPARE(replay.unrealized(), 6.0);
        QCOMPARE(replay.equity(), 10006.0);
        replay.close();
        // Closing only moves the 6 from unrealized to realized, so the equity must not change.
        QCOMPARE(replay.equity(), 10006.0);
        QCOMPARE(replay.lastExit(), (NativeReplayExitRecord{6, 103, NativeReplayExit::market}));
    }

    void refusedOrders()
    {
        NativeChartReplay replay = fromHundred(bar(120, 100, 101, 99, 100));
        const QString stopSide = QStringLiteral("Place the stop on the protective side of the current price.");
        const QString targetSide = QStringLiteral("Place the target on the profit side of the current price.");
        const QString quantity = QStringLiteral("Enter a quantity from above zero through one billion units.");
        QCOMPARE(openFailure(replay, NativeReplaySide::buy, std::nullopt, std::nullopt, 0), quantity);
        QCOMPARE(openFailure(replay, NativeReplaySide::buy, std::nullopt, std::nullopt, 1.5e9), quantity);
        // A stop equal to the current price is refused as well; it has to lie strictly on the
        // losing side.
        QCOMPARE(openFailure(replay, NativeReplaySide::buy, 100.0, std::nullopt, 1), stopSide);
        // The target of 90 would be fine for a sell at 100, so the message can only come from the
        // stop.
        QCOMPARE(openFailure(replay, NativeReplaySide::sell, 99.0, 90.0, 1), stopSide);
        QCOMPARE(openFailure(replay, NativeReplaySide::sell, std::nullopt, 101.0, 1), targetSide);
        // The stop is checked first.
        QCOMPARE(openFailure(replay, NativeReplaySide::buy, -1.0, 90.0, 1), stopSide);
        // None of the refusals above may leave a position behind, or the accepted order that
        // follows would fail.
        QVERIFY(!replay.position());
        // One billion itself is still allowed, and the empty string means that the order was
        // accepted. The position stays open for the checks that follow.
        QCOMPARE(openFailure(replay, NativeReplaySide::buy, 99.0, 101.0, 1e9), QString());
        QCOMPARE(openFailure(replay, NativeReplaySide::buy, std::nullopt, std::nullopt, 1),
                 QStringLiteral("Choose a candle and close any practice position first."));
        // A refused change leaves the levels as they were; both may be removed.
        QVERIFY_THROWS_EXCEPTION(FormatError, replay.updateProtection(std::nullopt, 99.0));
        QCOMPARE(replay.position()->target, std::optional<double>(101));
        replay.updateProtection(std::nullopt, std::nullopt);
        QCOMPARE(replay.position(), (NativeReplayPosition{NativeReplaySide::buy, 1e9, 100, std::nullopt, std::nullopt}));
        QCOMPARE(toString(NativeReplayExit::stop), QStringLiteral("NativeReplayExit.stop"));

        // A replay without a chosen candle refuses with the same message as one that already holds
        // a position.
        NativeChartReplay unchosen({bar(60, 1, 1, 1, 1), bar(120, 1, 1, 1, 1)});
        QCOMPARE(openFailure(unchosen, NativeReplaySide::buy, std::nullopt, std::nullopt, 1),
                 QStringLiteral("Choose a candle and close any practice position first."));
        QCOMPARE(unchosen.equity(), 10000.0);
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so its generated moc code has to be included
// here, after the class.
DEZ_TEST_APPLESS_MAIN(ChartReplayTest)
#include "chart_replay_test.moc"
