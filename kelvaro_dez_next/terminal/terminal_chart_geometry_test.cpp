/*
 * Checks the chart's arithmetic on fixed candles: which bars are in view, where a time or price
 * lands, and what happens without data or room. Each test builds a ChartGeometry from bars, canvas
 * size, visible bar count and scroll offset and reads the results; no widget is involved. Most
 * expected numbers follow from the 800 × 400 canvas and 120 one-minute bars, so changing either
 * means working them out again.
 */
#include "kelvaro_dez_next/terminal/chart_geometry.h"

#include "testing/test_main.h"

#include <QtTest>

using namespace dez::terminal;

namespace {
// n candles a minute apart from t0, each spanning price ± 1 around 100 + i.
QList<Bar> minuteBars(int n, double t0 = 1'700'000'000)
{
    QList<Bar> bars;
    for (int i = 0; i < n; ++i)
        bars.append(Bar{t0 + 60.0 * i, 100.0 + i, 101.0 + i, 99.0 + i, 100.5 + i});
    return bars;
}
const QSizeF kCanvas(800, 400); // plot 736 × 372, 17 future slots at 90 bars
} // namespace

class ChartGeometryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void visibleWindowFollowsZoomAndScroll_data()
    {
        QTest::addColumn<int>("bars");
        QTest::addColumn<double>("visibleBars");
        QTest::addColumn<double>("rightOffset");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        // 120 bars plus 17 future slots make 137; the last 90 of them begin at 137 - 90 = 47.
        QTest::newRow("newest view keeps the future slots empty") << 120 << 90.0 << 0.0 << 47 << 120;
        // Ten bars back the window starts at 37 and would reach 127, so end stops at the 120 bars
        // there are.
        QTest::newRow("scrolled back ten bars") << 120 << 90.0 << 10.0 << 37 << 120;
        QTest::newRow("scrolled to the oldest bar") << 120 << 90.0 << 47.0 << 0 << 90;
        // An offset of 500 is cut to the largest one, 47, and gives the same window as the row
        // above.
        QTest::newRow("past the largest offset") << 120 << 90.0 << 500.0 << 0 << 90;
        QTest::newRow("fewer bars than slots") << 10 << 90.0 << 0.0 << 0 << 10;
        QTest::newRow("fractional zoom") << 120 << 69.2 << 0.0 << 63 << 120;
    }
    void visibleWindowFollowsZoomAndScroll()
    {
        QFETCH(int, bars);
        QFETCH(double, visibleBars);
        QFETCH(double, rightOffset);
        const ChartGeometry g(minuteBars(bars), kCanvas, visibleBars, rightOffset);
        QTEST(g.start(), "start");
        QTEST(g.end(), "end");
        QCOMPARE(g.visible().size(), qsizetype(g.end() - g.start()));
        QCOMPARE(g.visible().first(), g.bars()[g.start()]);
        QCOMPARE(g.showsNewest(), g.end() == bars);
    }

    void largestOffsetPutsTheOldestBarInTheFirstSlot()
    {
        const QList<Bar> bars = minuteBars(120);
        const double most = ChartGeometry::maximumOffset(bars.size(), kCanvas, 90);
        QCOMPARE(most, 47.0);
        const ChartGeometry g(bars, kCanvas, 90, most);
        QCOMPARE(g.start(), 0);
        QCOMPARE(g.x(bars.first().time), 0.5 * g.step());
        // Ten bars and the future slots fit into 90 slots, so there is nothing to scroll.
        QCOMPARE(ChartGeometry::maximumOffset(10, kCanvas, 90), 0.0);
    }

    void timesMapToSlotCentresAndExtrapolateOutside()
    {
        const QList<Bar> bars = minuteBars(120);
        const ChartGeometry g(bars, kCanvas, 90, 0);
        QCOMPARE(g.step(), 736.0 / 90);
        QCOMPARE(g.x(bars[g.start()].time), 0.5 * g.step());
        // Half a minute after bar 60 is position 60.5; less the start of 47 plus half a slot, that
        // is 14 steps from the left edge.
        QCOMPARE(g.x(bars[60].time + 30), (60.5 - g.start() + 0.5) * g.step());
        QCOMPARE(g.x(bars.last().time + 120), (121.0 - g.start() + 0.5) * g.step());

        // One bar gives no spacing to measure, and 300 seconds then count as one slot.
        const ChartGeometry one(minuteBars(1), kCanvas, 90, 0);
        QCOMPARE(one.x(bars.first().time + 300) - one.x(bars.first().time), one.step());
        QCOMPARE(one.x(bars.first().time - 600) - one.x(bars.first().time), -2 * one.step());
    }

    void priceBandFollowsTheCandlesInView()
    {
        const ChartGeometry g(minuteBars(120), kCanvas, 90, 0);
        // Visible bars 47…119: lows from 146, highs up to 220; 8 % of the range on each side.
        QCOMPARE(g.min(), 146 - 0.08 * 74);
        // 8 % of 74 is 5.92, so the band runs from 140.08 to 225.92. The highest price maps to y =
        // 0, as y grows downwards.
        QCOMPARE(g.max(), 220 + 0.08 * 74);
        QCOMPARE(g.y(g.max()), 0.0);
        QCOMPARE(g.y(g.min()), g.height());

        // A flat candle has no range, yet the band must keep some height, or mapping a price to y
        // would divide by zero.
        const ChartGeometry flat({Bar{1e9, 5, 5, 5, 5}}, kCanvas, 90, 0);
        QVERIFY(flat.min() < 5 && flat.max() > 5);
        QVERIFY(std::abs(flat.max() - 5.0000008) < 1e-12 && std::abs(flat.min() - 4.9999992) < 1e-12);
    }

    void emptyAndTinyCanvasesStayUsable()
    {
        const ChartGeometry none({}, kCanvas, 90, 0);
        QCOMPARE(none.start(), 0);
        QCOMPARE(none.end(), 0);
        QVERIFY(none.visible().isEmpty());
        // Without bars the band is 0 to 1 with the same 8 % margins.
        QCOMPARE(none.min(), -0.08);
        QCOMPARE(none.max(), 1.08);
        QCOMPARE(none.x(1e9), 0.0);

        // The plot is 64 narrower and 28 lower than the canvas, which would be negative here; both
        // sizes stop at 1.
        const ChartGeometry tiny(minuteBars(5), QSizeF(40, 20), 90, 0);
        QCOMPARE(tiny.width(), 1.0);
        QCOMPARE(tiny.height(), 1.0);
    }
};

DEZ_TEST_GUILESS_MAIN(ChartGeometryTest)
#include "terminal_chart_geometry_test.moc"
