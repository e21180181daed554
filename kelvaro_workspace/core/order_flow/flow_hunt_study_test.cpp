/*
 * Checks the hunt study at its limits: the fewest bars, the ages at which a hunt or set-up stops
 * being shown, and the prices and outcomes of set-ups. Some tests feed whole bar series to
 * flowHuntStudy, so that zones are found from the bars. Others go through setupsOf with hand-made
 * zones and areas, which leaves only flowHuntSetups and what it calls under test. The helpers
 * share one scene, a high taken at bar 19 and closed back at bar 20, and the expected numbers
 * follow from it. Bars are 1000 ms apart, so bar 19 has the time 19000.
 */
#include "kelvaro_workspace/core/order_flow/flow_hunt_study.h"

#include "kelvaro_workspace/core/order_flow/flow_test_bars.h"
#include "testing/test_main.h"

#include <QtTest>

#include <limits>

using namespace dez::flow;
using namespace dez::flow::testing;

namespace {
// No finite quantity reaches infinity, so tests that pass this get set-ups without a trigger.
constexpr double kNoBubble = std::numeric_limits<double>::infinity();

// A bar's high and low set for the follow of a set-up.
struct SetupBarMove {
    // Must be below the number of bars asked for, since setupBars writes to that bar directly.
    int index;
    double high;
    double low;
};

// Bars 0 to 20 close at 1000 with a range of 12; the later ones trade between 988 and 999.
QList<FlowBar> setupBars(int n, const QList<SetupBarMove> &moves = {})
{
    QList<FlowBar> bars = flatBars(n, 1006, 994, 1000);
    // These bars touch none of the prices that matter to the sell at 1000: the high of 999 stays
    // under the entry, which becomes the stop after target 1, and the low of 988 stays above
    // target 1 at 985. Only a bar given in moves can therefore change the outcome.
    for (int i = 21; i < n; ++i)
        bars[i] = studyBar(i, 999, 988, 995);
    // Applied last, so a move replaces the high and low set above. The close stays as it was, as
    // following a set-up reads only highs and lows.
    for (const SetupBarMove &m : moves) {
        bars[m.index].high = m.high;
        bars[m.index].low = m.low;
    }
    return bars;
}

// A high taken at bar 19 up to 1010 and closed back at bar 20, with a strong burst.
FlowStopZone takenHigh()
{
    // These values pass the checks of flowHuntSetups: burst 2 is over 1.5, and beyond 5 is over
    // 0.15 of the range, which is 1.8. Tests copy the zone and spoil one value at a time.
    FlowStopZone z;
    z.high = true;
    z.price = 1005;
    z.touches = {6};
    z.formedAt = 10;
    z.state = QStringLiteral("complete");
    z.huntedAt = 19;
    z.rejectedAt = 20;
    z.settledAt = 23;
    z.extreme = 1010;
    z.burst = 2;
    z.range = 12;
    z.beyond = 5;
    return z;
}

// Leaves rejectedAt unset, so such a zone never becomes a set-up itself and serves only as a
// possible second target. A huntedAt may be given to have it taken before or after the entry at
// bar 20.
FlowStopZone restingLow(double price, int formedAt = 10, std::optional<int> huntedAt = std::nullopt)
{
    FlowStopZone z;
    z.price = price;
    z.touches = {formedAt - 4};
    z.formedAt = formedAt;
    z.huntedAt = huntedAt;
    return z;
}

// The default times run from 0 to far past the last bar of these tests, so an area counts at any
// bar unless a test narrows them.
FlowZoneArea supply(double top, double bottom, qint64 confirmedAt = 0, qint64 seenAt = 1000000000)
{
    return FlowZoneArea{top, bottom, false, 900, confirmedAt, seenAt};
}

QList<FlowSetup> setupsOf(const QList<FlowBar> &bars, const QList<FlowStopZone> &zones,
                          const QList<FlowZoneArea> &areas, int window = 2, double largeBubble = kNoBubble)
{
    // The lookup ignores the bar index and returns every area. Rows that expect an area to be
    // refused for its times therefore rest on flowAreaAround, which is given the time of the
    // hunting bar.
    return flowHuntSetups(bars, zones, [&areas](int) { return areas; }, window, largeBubble);
}

// Descending swing highs over flat bars closing at 100: each price is a pivot at the given bar.
QList<FlowBar> swingHighs(int n, const QList<QPair<int, double>> &peaks)
{
    QList<FlowBar> bars = flatBars(n, 101, 99, 100);
    // Only the high is raised; lows and closes stay flat, so the peaks leave no swing low behind.
    for (const auto &peak : peaks)
        bars[peak.first].high = peak.second;
    return bars;
}

QList<double> prices(const QList<FlowStopZone> &zones)
{
    QList<double> out;
    for (const FlowStopZone &z : zones)
        out.append(z.price);
    return out;
}

// 110/90 bars closing at 100 with a swing high of 120 at bar 5, taken and closed back at bar 20 by
// a strong bar: a complete hunt settled at bar 23.
QList<FlowBar> completedHunt(int n)
{
    QList<FlowBar> bars = flatBars(n);
    bars[5].high = 120;
    bars[20].high = 125;
    // The larger buy volume is what makes bar 20 a strong bar. Without a strong burst the zone
    // would give no set-up.
    bars[20].buy = 30;
    return bars;
}
} // namespace

// Qt Test passes data columns through QVariant, so these types must be known as metatypes. The
// macro has to stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(QList<SetupBarMove>)
Q_DECLARE_METATYPE(FlowStopZone)
Q_DECLARE_METATYPE(FlowZoneArea)

class FlowHuntStudyTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fewerThanTwelveBarsGiveTheEmptyStudy()
    {
        const auto empty = flowHuntStudy(flatBars(11), {}, 10, 5000, kNoBubble);
        // Compares pointers: too few bars must give the one shared study, not merely an equal one.
        QVERIFY(empty == FlowHuntStudy::empty());
        QVERIFY(empty->bars.isEmpty());
        // The shared study is built with the rules for timeframe 0, so this holds only while 0 and
        // 5000 lead to the same rules.
        QCOMPARE(empty->rules, FlowHuntRules::forTimeframe(5000));
        QVERIFY(!empty->last());
        const auto study = flowHuntStudy(flatBars(12), {}, 10, 60000, kNoBubble);
        QVERIFY(study != FlowHuntStudy::empty());
        QCOMPARE(study->bars.size(), 12);
        QCOMPARE(study->rules, FlowHuntRules::forTimeframe(60000));
        // Indexes outside the bars are clamped: -3 reads bar 0, and 1000 reads bar 11, the last of
        // twelve.
        QCOMPARE(study->timeOf(-3), qint64(0));
        QCOMPARE(study->timeOf(1000), qint64(11000));
        QCOMPARE(study->last(), std::optional<double>(100));
    }

    // Qt Test runs a function ending in _data before the test of the same name and then calls that
    // test once per row.
    void triggerWindow_data()
    {
        QTest::addColumn<qint64>("timeframe");
        QTest::addColumn<int>("window");
        QTest::newRow("1 s") << qint64(1000) << 90;
        QTest::newRow("5 s") << qint64(5000) << 18;
        QTest::newRow("1 min: 1.5 rounds to 2") << qint64(60000) << 2;
        // 90000 / 300000 is 0.3 and rounds to 0, so this row checks the lower bound of 2.
        QTest::newRow("5 min") << qint64(300000) << 2;
    }

    void triggerWindow()
    {
        QFETCH(qint64, timeframe);
        QFETCH(int, window);
        QCOMPARE(flowHuntWindow(timeframe), window);
    }

    void strongZonesAreShownBeforeNearerWeakOnes()
    {
        // Prices that come twice, such as 180 at bars 5 and 10, make one strong zone, while 102
        // with its single peak is weak. Three zones fit, so all are shown, highest first.
        const auto three = flowHuntStudy(swingHighs(35, {{5, 180}, {10, 180}, {15, 150}, {20, 150}, {25, 102}}), {}, 10,
                                         5000, kNoBubble);
        QCOMPARE(prices(three->above), (QList<double>{180, 150, 102}));
        QVERIFY(three->below.isEmpty());
        const auto four = flowHuntStudy(swingHighs(55, {{5, 250}, {10, 250}, {15, 220}, {20, 220}, {25, 180}, {30, 180},
                                                        {35, 150}, {40, 150}, {45, 102}}),
                                        {}, 10, 5000, kNoBubble);
        // Four strong zones compete for three places. 250 is the farthest from the close of 100
        // and drops out, and 102 is left out although it is only 2 away.
        QCOMPARE(prices(four->above), (QList<double>{220, 180, 150}));
    }

    void aCompletedHuntIsRecentFor24Bars_data()
    {
        QTest::addColumn<int>("bars");
        QTest::addColumn<bool>("recent");
        // With 48 bars the last index is 47, and 47 - 23 is 24, still within the limit; one more
        // bar makes it 25.
        QTest::newRow("settled 24 bars before the last") << 48 << true;
        QTest::newRow("settled 25 bars before the last") << 49 << false;
    }

    void aCompletedHuntIsRecentFor24Bars()
    {
        QFETCH(int, bars);
        QFETCH(bool, recent);
        const auto study = flowHuntStudy(completedHunt(bars), {}, 10, 5000, kNoBubble);
        QCOMPARE(study->completed.size(), 1);
        QCOMPARE(study->completed.first().settledAt, std::optional<int>(23));
        QCOMPARE(study->recent.has_value(), recent);
        QVERIFY(!study->current);
        QCOMPARE(prices(study->above), QList<double>{125}); // the hunting bar's own swing high
        QVERIFY(study->setups.isEmpty()); // no areas, no set-ups
        QCOMPARE(study->nearDepth, 10.0); // 0.43 of a range of 20 rounds to 9, raised to the group
        // 0.84 of a range of 20 rounds to 17, raised to twice the group.
        QCOMPARE(study->farDepth, 20.0);
        // With a group of 1 the lower bounds are only 1 and 2, so the rounded shares of the range,
        // 8.6 and 16.8, show through.
        const auto fine = flowHuntStudy(completedHunt(bars), {}, 1, 5000, kNoBubble);
        QCOMPARE(fine->nearDepth, 9.0);
        QCOMPARE(fine->farDepth, 17.0);
    }

    void theStudyBuildsSetUpsInRememberedAreas_data()
    {
        QTest::addColumn<int>("bars");
        QTest::addColumn<bool>("shown");
        // The entry is at bar 20 and the last of 81 bars is 80, exactly 60 later. The set-up stays
        // in setups either way; only the single one to show is dropped.
        QTest::newRow("entered 60 bars before the last") << 81 << true;
        QTest::newRow("entered 61 bars before the last") << 82 << false;
    }

    void theStudyBuildsSetUpsInRememberedAreas()
    {
        QFETCH(int, bars);
        QFETCH(bool, shown);
        // The hunt and the entry fall on the same bar here, number 20, at time 20000. The area
        // reaches from 115 to 126 and so holds the extreme of 125.
        const auto study = flowHuntStudy(completedHunt(bars), {supply(126, 115)}, 10, 5000, kNoBubble);
        QCOMPARE(study->setups.size(), 1);
        const FlowSetup &setup = study->setups.first();
        QVERIFY(setup.sell);
        QCOMPARE(setup.enteredAt, 20);
        QCOMPARE(setup.entry, 100.0);
        QCOMPARE(setup.stop, 130.0);
        QCOMPARE(setup.area, supply(126, 115));
        QCOMPARE(study->setup.has_value(), shown);
        // An area remembered only after the hunt does not count.
        QVERIFY(flowHuntStudy(completedHunt(bars), {supply(126, 115, 20001)}, 10, 5000, kNoBubble)->setups.isEmpty());
    }

    void setUpsQualify_data()
    {
        QTest::addColumn<FlowStopZone>("zone");
        QTest::addColumn<FlowZoneArea>("area");
        QTest::addColumn<bool>("setUp");
        const FlowStopZone z = takenHigh();
        QTest::newRow("a strong hunt in a supply area") << z << supply(1012, 992) << true;
        FlowStopZone weak = z;
        weak.burst = 1.4;
        QTest::newRow("burst 1.4") << weak << supply(1012, 992) << false;
        FlowStopZone shallow = z;
        shallow.beyond = 1.7;
        // The limit is 0.15 of 12, which is 1.8, so 1.7 just misses it.
        QTest::newRow("beyond under 0.15 of the range") << shallow << supply(1012, 992) << false;
        FlowStopZone hunting = z;
        hunting.rejectedAt.reset();
        QTest::newRow("never closed back") << hunting << supply(1012, 992) << false;
        QTest::newRow("a demand area") << z << FlowZoneArea{1012, 992, true, 900, 0, 1000000000} << false;
        QTest::newRow("top 8 below the extreme, 20 high: margin 10") << z << supply(1002, 982) << true;
        QTest::newRow("top 12 below the extreme, 20 high") << z << supply(998, 978) << false;
        QTest::newRow("confirmed after the hunting bar") << z << supply(1012, 992, 19001) << false;
        QTest::newRow("last seen before the hunting bar") << z << supply(1012, 992, 0, 18999) << false;
        FlowStopZone wrongSide = z;
        wrongSide.extreme = 990; // the stop would sit below a sell entry
        // An extreme of 990 plus the pad of 5 puts the stop at 995, below the entry of 1000. The
        // area reaches down to 980 so that 990 still lies in it and the stop alone decides.
        QTest::newRow("a stop on the winning side") << wrongSide << supply(1012, 980) << false;
    }

    void setUpsQualify()
    {
        QFETCH(FlowStopZone, zone);
        QFETCH(FlowZoneArea, area);
        QFETCH(bool, setUp);
        QCOMPARE(setupsOf(setupBars(40), {zone}, {area}).size(), setUp ? 1 : 0);
    }

    void aSellSetUpsPricesAndFollow_data()
    {
        QTest::addColumn<int>("bars");
        QTest::addColumn<QList<SetupBarMove>>("moves");
        QTest::addColumn<QString>("outcome");
        // The target columns hold the bar at which each target was reached, not its price; -1
        // stands for no value in all four columns.
        QTest::addColumn<int>("target1");
        QTest::addColumn<int>("target2");
        QTest::addColumn<int>("stoppedAt");
        QTest::addColumn<int>("endedAt");
        QTest::newRow("open") << 40 << QList<SetupBarMove>{} << QStringLiteral("open") << -1 << -1 << -1 << -1;
        QTest::newRow("80 bars after the entry are not all there") << 100 << QList<SetupBarMove>{} << QStringLiteral("open")
                                                                   << -1 << -1 << -1 << -1;
        // Entered at bar 20, the 80 bars to follow end at index 100, which exists only from 101
        // bars on.
        QTest::newRow("ran out") << 101 << QList<SetupBarMove>{} << QStringLiteral("ran out") << -1 << -1 << -1 << -1;
        QTest::newRow("stopped") << 40 << QList<SetupBarMove>{{23, 1015, 990}} << QStringLiteral("stopped") << -1 << -1
                                 << 23 << 23;
        // Bar 22 touches both 1015 and 985. As the stop is tested first, no hit is recorded.
        QTest::newRow("stop and target 1 in one bar: stopped")
            << 40 << QList<SetupBarMove>{{22, 1015, 985}} << QStringLiteral("stopped") << -1 << -1 << 22 << 22;
        // Once target 1 was reached at bar 22 the stop stands at the entry, so a high of 1000 at
        // bar 25 is enough to end the trade.
        QTest::newRow("target 1, then back at the entry")
            << 40 << QList<SetupBarMove>{{22, 999, 985}, {25, 1000, 990}} << QStringLiteral("target 1") << 22 << -1 << 25
            << 25;
        // The high of 1001 passes the entry in the bar that reaches target 1, when the stop is
        // still 1015. Later highs of 999 do not touch the entry, so stoppedAt stays empty and the
        // end is bar 22.
        QTest::newRow("target 1 and back at the entry in one bar")
            << 40 << QList<SetupBarMove>{{22, 1001, 985}} << QStringLiteral("target 1") << 22 << -1 << -1 << 22;
        QTest::newRow("target 2") << 40 << QList<SetupBarMove>{{22, 999, 985}, {24, 999, 970}}
                                  << QStringLiteral("target 2") << 22 << 24 << -1 << 24;
        // A low of 960 is under both 985 and 970, so the two hits share a bar.
        QTest::newRow("both targets in one bar") << 40 << QList<SetupBarMove>{{22, 999, 960}}
                                                 << QStringLiteral("target 2") << 22 << 22 << -1 << 22;
    }

    void aSellSetUpsPricesAndFollow()
    {
        QFETCH(int, bars);
        QFETCH(QList<SetupBarMove>, moves);
        QFETCH(QString, outcome);
        QFETCH(int, target1);
        QFETCH(int, target2);
        QFETCH(int, stoppedAt);
        QFETCH(int, endedAt);
        const QList<FlowSetup> setups = setupsOf(setupBars(bars, moves), {takenHigh()}, {supply(1012, 992)});
        QCOMPARE(setups.size(), 1);
        const FlowSetup &s = setups.first();
        // Entry 1000, extreme 1010, a range of 12 at the entry: pad 3 raised to 5.
        QVERIFY(s.sell);
        QCOMPARE(s.enteredAt, 20);
        QCOMPARE(s.entry, 1000.0);
        QCOMPARE(s.stop, 1015.0);
        // The other prices follow from this distance: 1000 - 15 is target 1, and 1000 - 30 the
        // second target.
        QCOMPARE(s.risk(), 15.0);
        QCOMPARE(s.targets[0], 985.0);
        QCOMPARE(s.targets[1], 970.0); // no low zone to aim at: two risks away
        QCOMPARE(s.outcome, outcome);
        QCOMPARE(s.hits[0].value_or(-1), target1);
        QCOMPARE(s.hits[1].value_or(-1), target2);
        QCOMPARE(s.stoppedAt.value_or(-1), stoppedAt);
        QCOMPARE(s.endedAt().value_or(-1), endedAt);
    }

    void theSecondTargetIsTheNearestUntakenLowWellPastTheFirst()
    {
        FlowStopZone sameSide = restingLow(975);
        sameSide.high = true;
        const QList<FlowStopZone> zones{takenHigh(),
                                        restingLow(960),
                                        restingLow(982), // not 0.3 of a risk past target 1
                                        restingLow(950),
                                        restingLow(977, 25), // formed after the entry
                                        restingLow(979, 10, 18), // taken before the entry
                                        restingLow(978, 10, 30), // taken only after the entry
                                        sameSide};
        const QList<FlowSetup> setups = setupsOf(setupBars(40), zones, {supply(1012, 992)});
        QCOMPARE(setups.size(), 1);
        // The limit is 985 - 0.3 * 15 = 980.5. Both 982 and 979 are nearer than 978, but the first
        // does not pass the limit and the second was already taken at bar 18.
        QCOMPARE(setups.first().targets[1], 978.0);
    }

    void oneHuntGivesOneSetUpAndSetUpsGoByEntry()
    {
        // Same bar and side as the first zone, so both have the key "19s" and the one listed first
        // is kept, which the last check confirms. Being folded does not matter to flowHuntSetups.
        FlowStopZone twin = takenHigh();
        twin.price = 1004;
        twin.folded = true;
        // Listed last but entered first, at bar 16, which shows that the result is sorted by entry
        // and not by the order of the zones.
        FlowStopZone earlier = takenHigh();
        earlier.huntedAt = 15;
        earlier.rejectedAt = 16;
        const QList<FlowSetup> setups = setupsOf(setupBars(40), {takenHigh(), twin, earlier}, {supply(1012, 992)});
        QCOMPARE(setups.size(), 2);
        QCOMPARE(setups.at(0).enteredAt, 16);
        QCOMPARE(setups.at(1).enteredAt, 20);
        QCOMPARE(setups.at(1).zone, takenHigh());
    }

    void theTriggerIsTheFirstLargeBubbleAgainstTheStops()
    {
        QList<FlowBar> bars = setupBars(40);
        bars[19].bubbles = {FlowBubble{19000, 1008, 500, true}}; // a buyer: with the stops
        bars[21].bubbles = {FlowBubble{21000, 1000, 50, false}, FlowBubble{21100, 999, 150, false}};
        bars[22].bubbles = {FlowBubble{22000, 998, 300, false}};
        // The search covers bars 19 to 22. The buyer of 500 is on the wrong side, the sale of 50
        // is under 100, and the sale of 300 comes after the one of 150.
        const QList<FlowSetup> setups = setupsOf(bars, {takenHigh()}, {supply(1012, 992)}, 2, 100);
        QCOMPARE(setups.first().trigger, std::optional<FlowBubble>(FlowBubble{21100, 999, 150, false}));
        // The window ends two bars after the entry.
        QList<FlowBar> late = setupBars(40);
        late[23].bubbles = {FlowBubble{23000, 998, 300, false}};
        QVERIFY(!setupsOf(late, {takenHigh()}, {supply(1012, 992)}, 2, 100).first().trigger);
        // The same bubbles give no trigger when the size asked for is infinite.
        QVERIFY(!setupsOf(bars, {takenHigh()}, {supply(1012, 992)}, 2, kNoBubble).first().trigger);
    }
};

// The .moc include at the end is needed because the Q_OBJECT class is declared in a .cpp file and
// not in a header.
DEZ_TEST_GUILESS_MAIN(FlowHuntStudyTest)
#include "flow_hunt_study_test.moc"
