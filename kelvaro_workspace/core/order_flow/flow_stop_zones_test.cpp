#include "kelvaro_workspace/core/order_flow/flow_stop_zones.h"

#include "kelvaro_workspace/core/order_flow/flow_test_bars.h"
#include "testing/test_main.h"

#include <QtTest>

using namespace dez::flow;
using namespace dez::flow::testing;

namespace {
// A bar changed from the flat ones: its high, its close and its buy volume.
struct Change {
    int index;
    double high;
    double close;
    double buy = 10;
};

// 30 flat bars (high 110, low 90, close 100) with a swing high of 120 at bar 5, which forms a
// resting zone at bar 9, and the given changes.
QList<FlowBar> swingHigh(const QList<Change> &changes, int n = 30)
{
    QList<FlowBar> bars = flatBars(n);
    bars[5].high = 120;
    for (const Change &c : changes) {
        bars[c.index].high = c.high;
        bars[c.index].close = c.close;
        bars[c.index].buy = c.buy;
    }
    return bars;
}

const FlowHuntRules &seconds()
{
    return FlowHuntRules::forTimeframe(5000);
}

FlowStopZone zone(int touches, bool major, bool high, int cluster = 1)
{
    FlowStopZone z;
    z.high = high;
    for (int t = 0; t < touches; ++t)
        z.touches.append(t);
    z.major = major;
    z.cluster = cluster;
    return z;
}
} // namespace

Q_DECLARE_METATYPE(QList<Change>)

class FlowStopZonesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void averageRangeAndMedian()
    {
        QList<FlowBar> bars{studyBar(0, 104, 100, 102), studyBar(1, 103, 101, 102), studyBar(2, 110, 108, 109)};
        QCOMPARE(flowAverageRange(bars, 0), 4.0); // no bar before: the bar's own span
        // Bar 1 spans 2; bar 2 gaps up from 102 to a high of 110, a true range of 8.
        QCOMPARE(flowAverageRange(bars, 2), 5.0);
        QList<FlowBar> long_ = flatBars(30);
        long_[1].high = 1000; // more than 13 bars before the end is left out
        QCOMPARE(flowAverageRange(long_, 29), 20.0);
        QCOMPARE(flowAverageRange(long_, 14), (910.0 + 13 * 20) / 14);

        QCOMPARE(_median({}), 0.0);
        QCOMPARE(_median({5, 1, 3}), 3.0);
        QCOMPARE(_median({4, 1, 3, 2}), 2.5);
    }

    void rulesByTimeframe_data()
    {
        QTest::addColumn<qint64>("timeframe");
        QTest::addColumn<int>("span");
        QTest::addColumn<int>("huntBars");
        QTest::newRow("5 s") << qint64(5000) << 4 << 6;
        QTest::newRow("just under a minute") << qint64(59999) << 4 << 6;
        QTest::newRow("1 min") << qint64(60000) << 3 << 4;
        QTest::newRow("just under 5 min") << qint64(299999) << 3 << 4;
        QTest::newRow("5 min") << qint64(300000) << 3 << 3;
    }

    void rulesByTimeframe()
    {
        QFETCH(qint64, timeframe);
        QFETCH(int, span);
        QFETCH(int, huntBars);
        const FlowHuntRules &rules = FlowHuntRules::forTimeframe(timeframe);
        QCOMPARE(rules.span, span);
        QCOMPARE(rules.huntBars, huntBars);
        QCOMPARE(rules.majorSpan, span == 4 ? 10 : 8);
        QCOMPARE(rules.holdBars, span == 4 ? 3 : 2);
        QCOMPARE(rules.minBurst, 1.5);
    }

    void pivotsAndMerging()
    {
        QVERIFY(flowStudyStops(flatBars(30), seconds()).isEmpty()); // all highs alike: no pivot

        // Two equal highs in one window are both pivots, and the second joins the first zone.
        QList<FlowBar> twins = flatBars(30, 101, 99, 100);
        twins[5].high = 110;
        twins[7].high = 110;
        QList<FlowStopZone> zones = flowStudyStops(twins, seconds());
        QCOMPARE(zones.size(), 1);
        QCOMPARE(zones.first().touches, (QList<int>{5, 7}));
        QCOMPARE(zones.first().state, QStringLiteral("resting"));

        // With a small range the tolerance is 3: 2.9 apart merge at the higher price, 3.1 apart do not.
        for (const double second : {107.1, 106.9}) {
            QList<FlowBar> bars = flatBars(30, 101, 99, 100);
            bars[5].high = 110;
            bars[12].high = second;
            zones = flowStudyStops(bars, seconds());
            if (second > 107) {
                QCOMPARE(zones.size(), 1);
                QCOMPARE(zones.first().touches, (QList<int>{5, 12}));
                QCOMPARE(zones.first().price, 110.0);
                QCOMPARE(zones.first().formedAt, 9);
            } else {
                QCOMPARE(zones.size(), 2);
                QCOMPARE(zones.at(1).formedAt, 16);
            }
        }

        // A pivot near a zone that is already being hunted forms a zone of its own.
        QList<FlowBar> bars = swingHigh({{20, 121, 120.5}, {21, 115, 100}});
        zones = flowStudyStops(bars, seconds());
        QCOMPARE(zones.size(), 2);
        QCOMPARE(zones.first().touches, QList<int>{5});
        QCOMPARE(zones.at(1).price, 121.0);
        QCOMPARE(zones.at(1).touches, QList<int>{20});
        QCOMPARE(zones.at(1).formedAt, 24);
    }

    void aPivotOfTheWiderSpanIsMajor()
    {
        QList<FlowBar> bars = flatBars(25);
        bars[10].high = 120;
        const QList<FlowStopZone> zones = flowStudyStops(bars, seconds());
        QCOMPARE(zones.size(), 1);
        QVERIFY(zones.first().major);
        QCOMPARE(zones.first().strength(), 2);
        QCOMPARE(zones.first().label(), QStringLiteral("Major high"));
        bars.resize(20); // the wider window is not complete yet
        QVERIFY(!flowStudyStops(bars, seconds()).first().major);
    }

    void huntStates_data()
    {
        QTest::addColumn<QList<Change>>("changes");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("rejectedAt");
        QTest::addColumn<int>("settledAt");
        QTest::addColumn<double>("burst");
        // The hunts all begin at bar 20; the range before it is 20, so 0.15 of it is 3.
        QTest::newRow("closes back in the bar that trades through")
            << QList<Change>{{20, 125, 100, 30}} << QStringLiteral("complete") << 20 << 23 << 3.0;
        QTest::newRow("stays beyond for six bars")
            << QList<Change>{{20, 125, 122}, {21, 123, 122}, {22, 123, 122}, {23, 123, 122}, {24, 123, 122}, {25, 123, 122}}
            << QStringLiteral("broken") << -1 << 25 << 1.0;
        QTest::newRow("a close at the level is neither back nor beyond")
            << QList<Change>{{20, 125, 120}, {21, 121, 120}, {22, 115, 100}} << QStringLiteral("tapped") << 22 << 25
            << 1.0;
        QTest::newRow("closes beyond on the last bar of the hold")
            << QList<Change>{{20, 125, 100, 30}, {23, 121, 121}} << QStringLiteral("broken") << 20 << 23 << 3.0;
        QTest::newRow("closes beyond after the hold")
            << QList<Change>{{20, 125, 100, 30}, {24, 121, 121}} << QStringLiteral("complete") << 20 << 23 << 3.0;
        QTest::newRow("burst 1.5 and beyond exactly 0.15 of the range")
            << QList<Change>{{20, 123, 100, 15}} << QStringLiteral("complete") << 20 << 23 << 1.5;
        QTest::newRow("beyond short of 0.15 of the range")
            << QList<Change>{{20, 122.9, 100, 15}} << QStringLiteral("tapped") << 20 << 23 << 1.5;
        QTest::newRow("burst 1.4") << QList<Change>{{20, 123, 100, 14}} << QStringLiteral("tapped") << 20 << 23 << 1.4;
    }

    void huntStates()
    {
        QFETCH(QList<Change>, changes);
        QFETCH(QString, state);
        QFETCH(int, rejectedAt);
        QFETCH(int, settledAt);
        QFETCH(double, burst);
        const FlowStopZone z = flowStudyStops(swingHigh(changes), seconds()).first();
        QCOMPARE(z.price, 120.0);
        QCOMPARE(z.state, state);
        QCOMPARE(z.huntedAt.value_or(-1), 20);
        QCOMPARE(z.rejectedAt.value_or(-1), rejectedAt);
        QCOMPARE(z.settledAt.value_or(-1), settledAt);
        QCOMPARE(z.range, 20.0);
        QCOMPARE(z.usualVolume, 10.0);
        QCOMPARE(z.burst, burst);
        QCOMPARE(z.beyond, changes.first().high - 120);
        QCOMPARE(z.extreme, changes.first().high);
    }

    void withoutUsualVolumeItCountsAsOne()
    {
        QList<FlowBar> bars = swingHigh({{20, 125, 100, 3}});
        for (int i = 0; i < 20; ++i)
            bars[i].buy = 0;
        const FlowStopZone z = flowStudyStops(bars, seconds()).first();
        QCOMPARE(z.usualVolume, 1.0);
        QCOMPARE(z.burst, 3.0);
    }

    void highsTakenByOneBarFoldIntoTheStrongest()
    {
        // Descending swing highs: 130, then 125 twice (a strong zone), then 120; bar 30 takes all three.
        QList<FlowBar> bars = flatBars(34, 101, 99, 100);
        bars[5].high = 130;
        bars[12].high = 125;
        bars[17].high = 125;
        bars[23].high = 120;
        bars[30].high = 135;
        const QList<FlowStopZone> zones = flowStudyStops(bars, seconds());
        QCOMPARE(zones.size(), 3);
        const FlowStopZone &strong = zones.at(1);
        QCOMPARE(strong.touches, (QList<int>{12, 17}));
        QCOMPARE(strong.cluster, 3);
        QVERIFY(!strong.folded);
        QCOMPARE(strong.beyond, 15.0); // the largest of the group: 135 over 120
        QCOMPARE(strong.label(), QStringLiteral("2 highs + 2 more"));
        QVERIFY(zones.at(0).folded);
        QVERIFY(zones.at(2).folded);
        QCOMPARE(zones.at(0).cluster, 1);

        // Of equal strengths the lowest high stands for the group.
        bars[17].high = 101;
        const QList<FlowStopZone> equal = flowStudyStops(bars, seconds());
        QCOMPARE(equal.size(), 3);
        QVERIFY(!equal.at(2).folded);
        QCOMPARE(equal.at(2).label(), QStringLiteral("Swing high + 2 more"));
    }

    void labels_data()
    {
        QTest::addColumn<int>("touches");
        QTest::addColumn<bool>("major");
        QTest::addColumn<bool>("high");
        QTest::addColumn<int>("cluster");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("strength");
        QTest::newRow("major high") << 1 << true << true << 1 << QStringLiteral("Major high") << 2;
        QTest::newRow("swing low") << 1 << false << false << 1 << QStringLiteral("Swing low") << 1;
        QTest::newRow("four highs") << 4 << true << true << 1 << QStringLiteral("4 highs") << 4;
        QTest::newRow("two lows and one more") << 2 << false << false << 2 << QStringLiteral("2 lows + 1 more") << 2;
    }

    void labels()
    {
        QFETCH(int, touches);
        QFETCH(bool, major);
        QFETCH(bool, high);
        QFETCH(int, cluster);
        QFETCH(QString, label);
        QFETCH(int, strength);
        const FlowStopZone z = zone(touches, major, high, cluster);
        QCOMPARE(z.label(), label);
        QCOMPARE(z.strength(), strength);
    }

    void sizesNearAndBeyondTheLevel()
    {
        // Equal highs of 120 at bars 5 and 7, hunted at bar 20; footprint rows of 10 units.
        QList<FlowBar> bars = swingHigh({{20, 125, 100, 30}});
        bars[7].high = 120;
        const auto row = [](qint64 price, double bid, double ask) { return FlowRow{price, bid, ask, 0}; };
        bars[3].rows = {row(110, 1, 2)};
        bars[6].rows = {row(100, 4, 8), row(120, 16, 32), row(130, 64, 128), row(90, 256, 512)};
        bars[10].rows = {row(110, 1024, 1024)}; // no touch is this close
        bars[20].rows = {row(120, 1, 2), row(110, 4, 8)};
        QList<FlowStopZone> zones = flowStudyStops(bars, seconds());
        QCOMPARE(zones.first().touches, (QList<int>{5, 7}));
        flowSizeStops(bars, zones, 10);
        // Rows whose centre lies from 20 below the level to 10 above it; bar 6 counted once.
        QCOMPARE(zones.first().sizeNear, 3.0 + 12 + 48);
        QCOMPARE(zones.first().sizeBeyond, 2.0); // the asks above the level in the hunting bar

        QList<FlowStopZone> untouched = flowStudyStops(bars, seconds());
        flowSizeStops(bars, untouched, 0);
        QCOMPARE(untouched.first().sizeNear, 0.0);
    }
};

DEZ_TEST_GUILESS_MAIN(FlowStopZonesTest)
#include "flow_stop_zones_test.moc"
