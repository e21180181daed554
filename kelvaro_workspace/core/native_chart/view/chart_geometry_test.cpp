/*
 * Checks the chart's coordinate system with plain numbers, without painting anything. Most cases
 * use a 1064 by 428 canvas, which leaves a 1000 by 400 plot once the axis and the time strip are
 * taken off; 100 slots then make each slot 10 pixels wide. One helper supplies the bars, so
 * expected prices and times follow directly from a bar's index. The cases go from the choice of
 * the visible window to the mappings between time, price and pixels, and end with a subclass that
 * replaces those mappings.
 */
#include "kelvaro_workspace/core/native_chart/view/chart_geometry.h"

#include "testing/test_main.h"

#include <QtTest>

using namespace dez;

namespace {

// Five-minute bars from t0, each one price unit higher than the last.
QList<Bar> rising(int count, double t0 = 1'700'000'000)
{
    // The index can be read back from a price: bar 418 opens at 518.0 and has its low at 517.5.
    QList<Bar> bars;
    for (int i = 0; i < count; ++i)
        bars.append({t0 + 300.0 * i, 100.0 + i, 100.5 + i, 99.5 + i, 100.2 + i, 1});
    return bars;
}

} // namespace

class ChartGeometryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void futureSlotsKeepTheEmptyAreaBetweenItsBounds_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("slots");
        QTest::addColumn<int>("expected");
        // The axis takes 64 of the 100 pixels, so 132 pixels would be far more than the 36 left
        // and the 42% limit applies. Fractions round up: 0.264 * 50 = 13.2 gives 14, and 0.42 * 20
        // = 8.4 gives 9.
        QTest::newRow("narrow plot takes 42%") << 100.0 << 100.0 << 42;
        QTest::newRow("wide plot keeps 18%") << 1000.0 << 100.0 << 18;
        QTest::newRow("132 pixels cap") << 564.0 << 50.0 << 14; // 132 / 500 = 0.264
        QTest::newRow("canvas narrower than the axis") << 10.0 << 20.0 << 9;
    }
    void futureSlotsKeepTheEmptyAreaBetweenItsBounds()
    {
        QFETCH(double, width);
        QFETCH(double, slots);
        QFETCH(int, expected);
        QCOMPARE(ChartGeometry::futureSlots(QSizeF(width, 300), slots), expected);
    }

    void windowFollowsTheOffset_data()
    {
        QTest::addColumn<int>("bars");
        QTest::addColumn<double>("offset");
        QTest::addColumn<int>("start");
        // The end is exclusive. At offset 0 the window starts at 500 + 18 - 100 = 418, so 82 bars
        // and 18 empty slots share the plot; at offset 100 bars fill all the slots.
        QTest::addColumn<int>("end");
        // 1064 wide: plot 1000, 100 slots, 18 future slots.
        QTest::newRow("newest end") << 500 << 0.0 << 418 << 500;
        QTest::newRow("scrolled back") << 500 << 100.0 << 318 << 418;
        // The offset is held at 418, the largest that still has a bar in the first slot.
        QTest::newRow("offset beyond the history") << 500 << 10'000.0 << 0 << 100;
        QTest::newRow("fewer bars than slots") << 30 << 0.0 << 0 << 30;
        QTest::newRow("no bars") << 0 << 0.0 << 0 << 0;
    }
    void windowFollowsTheOffset()
    {
        QFETCH(int, bars);
        QFETCH(double, offset);
        QFETCH(int, start);
        QFETCH(int, end);
        const ChartGeometry g(rising(bars), QSizeF(1064, 428), 100, offset);
        QCOMPARE(g.start(), start);
        QCOMPARE(g.end(), end);
        QCOMPARE(g.visible().size(), qsizetype(end - start));
        if (end > start)
            QCOMPARE(g.visible().first().time, g.bars()[start].time);
    }

    void priceBandPadsTheVisibleBars()
    {
        const ChartGeometry g(rising(500), QSizeF(1064, 428), 100, 0);
        // visible bars 418 … 499: lows from 517.5, highs to 599.5
        const double pad = 0.08 * (599.5 - 517.5);
        QCOMPARE(g.min(), 517.5 - pad);
        QCOMPARE(g.max(), 599.5 + pad);
        // QCOMPARE's tolerance for doubles is relative, so a comparison with 0 has to match
        // exactly.
        QCOMPARE(g.y(g.max()), 0.0);
        QCOMPARE(g.y(g.min()), g.height());

        // Without bars the band is 0 to 1 plus the same 8% padding, and the lookups answer 0 or an
        // empty text.
        const ChartGeometry none({}, QSizeF(1064, 428), 100, 0);
        QCOMPARE(none.min(), -0.08);
        QCOMPARE(none.max(), 1.08);
        QCOMPARE(none.x(1'700'000'000), 0.0);
        QCOMPARE(none.point(QPointF(50, 0)).time, 0.0);
        QCOMPARE(none.detail(QPointF(50, 50)), QString());

        // Equal highs and lows still give a band of some height, as a span of zero would leave the
        // price scale nothing to divide by.
        QList<Bar> flat{{1000, 5, 5, 5, 5, 0}, {1300, 5, 5, 5, 5, 0}};
        const ChartGeometry level(flat, QSizeF(1064, 428), 100, 0);
        QVERIFY(qAbs(level.min() - (5 - 8e-7)) < 1e-12);
        QVERIFY(qAbs(level.max() - (5 + 8e-7)) < 1e-12);

        // A band that is passed in is taken as it is, without padding.
        const ChartGeometry given(rising(500), QSizeF(1064, 428), 100, 0, PriceRange{10, 20});
        QCOMPARE(given.prices(), (PriceRange{10, 20}));
    }

    void timesMapToSlotCentresAndBack()
    {
        const QList<Bar> bars = rising(500);
        const ChartGeometry g(bars, QSizeF(1064, 428), 100, 0);
        QCOMPARE(g.step(), 10.0);
        // Bar 418 is in slot 0, whose centre is at 5. The time 150 seconds after bar 419 is
        // halfway between the centres at 15 and 25, hence 20.
        QCOMPARE(g.x(bars[418].time), 5.0);
        QCOMPARE(g.x(bars[419].time + 150), 20.0);
        // after the newest bar the last spacing extrapolates
        QCOMPARE(g.x(bars.last().time + 600), (499 - 418 + 2 + 0.5) * 10.0);
        const ChartPoint p = g.point(QPointF(20, 0));
        QCOMPARE(p.time, bars[419].time + 150);
        QCOMPARE(p.price, g.max());
        // beyond the newest bar the point answers the newest bar's time
        QCOMPARE(g.point(QPointF(990, 0)).time, bars.last().time);

        // a weekend gap falls proportionally between its neighbours
        QList<Bar> gap{{0, 1, 2, 0, 1, 0}, {300, 1, 2, 0, 1, 0}, {3300, 1, 2, 0, 1, 0}};
        // 1800 is midway between 300 and 3300, so its index is 1.5 and, with the window starting
        // at 0, its x is 20.
        const ChartGeometry g2(gap, QSizeF(1064, 428), 100, 0);
        QCOMPARE(g2.x(1800), (1.5 - g2.start() + 0.5) * g2.step());
    }

    void aSingleBarExtrapolatesFiveMinutesPerSlot()
    {
        const QList<Bar> one{{10'000, 1, 2, 0, 1, 0}};
        // One bar has no neighbour to take a spacing from, so 300 seconds count as one slot, both
        // before and after it.
        const ChartGeometry g(one, QSizeF(1064, 428), 100, 0);
        QCOMPARE(g.x(10'300) - g.x(10'000), g.step());
        QCOMPARE(g.x(10'000) - g.x(9'400), 2 * g.step());
    }

    void detailDescribesTheBarUnderThePointer_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<QString>("text");
        QTest::newRow("first visible") << 5.0 << "O 518.000  H 518.500\nL 517.500  C 518.200";
        // Points outside the bars take the nearest visible one: bar 418 on the left, bar 499 over
        // the empty slots on the right.
        QTest::newRow("left of the plot") << -40.0 << "O 518.000  H 518.500\nL 517.500  C 518.200";
        QTest::newRow("right of the last bar") << 995.0 << "O 599.000  H 599.500\nL 598.500  C 599.200";
    }
    void detailDescribesTheBarUnderThePointer()
    {
        QFETCH(double, x);
        QFETCH(QString, text);
        const ChartGeometry g(rising(500), QSizeF(1064, 428), 100, 0);
        QCOMPARE(g.detail(QPointF(x, 10)), text);
    }

    void offsetForTimeCentresItsBarWithinTheHistory()
    {
        const QList<Bar> bars = rising(500);
        const QSizeF size(1064, 428);
        QCOMPARE(ChartGeometry::maximumOffset(500, size, 100), 418.0);
        QCOMPARE(ChartGeometry::maximumOffset(10, size, 100), 0.0);
        // Bar 250 belongs in the middle of 100 slots, so the window starts at 200 and the offset
        // is 418 - 200 = 218.
        const double middle = ChartGeometry::offsetForTime(bars, size, bars[250].time, 100);
        const ChartGeometry centred(bars, size, 100, middle);
        QCOMPARE(centred.start() + 50, 250);
        QCOMPARE(ChartGeometry::offsetForTime(bars, size, bars.last().time + 1e6, 100), 0.0);
        QCOMPARE(ChartGeometry::offsetForTime(bars, size, 0, 100), 418.0);
        QCOMPARE(ChartGeometry::offsetForTime({}, size, 0, 100), 0.0);
    }

    void priceBandPansAndZooms_data()
    {
        QTest::addColumn<double>("factor");
        QTest::addColumn<double>("anchor");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::newRow("twice around the middle") << 2.0 << 0.5 << 102.5 << 107.5;
        QTest::newRow("anchored at the bottom") << 2.0 << 0.0 << 100.0 << 105.0;
        // An anchor of 3 counts as 1, the top, so 110 stays put while the span halves to 5.
        QTest::newRow("anchor clamped") << 2.0 << 3.0 << 105.0 << 110.0;
        // The span is kept between 1e-7 and 1e12, which also covers the division by a factor of 0.
        QTest::newRow("factor 0 widest band") << 0.0 << 0.5 << 105 - 5e11 << 105 + 5e11;
        QTest::newRow("narrowest band") << 1e12 << 0.5 << 105 - 5e-8 << 105 + 5e-8;
    }
    void priceBandPansAndZooms()
    {
        QFETCH(double, factor);
        QFETCH(double, anchor);
        QFETCH(double, min);
        QFETCH(double, max);
        const PriceRange zoomed = PriceRange{100, 110}.zoom(factor, anchor);
        QCOMPARE(zoomed.min, min);
        QCOMPARE(zoomed.max, max);
    }
    void panMovesByOneSpanPerPlotHeight()
    {
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        QCOMPARE(PriceRange({100, 110}).pan(400, 400), (PriceRange{110, 120}));
        QCOMPARE(PriceRange({100, 110}).pan(-100, 400), (PriceRange{97.5, 107.5}));
    }

    void companyGeometryMapsThroughTheChartView()
    {
        const QList<Bar> bars = rising(500);
        const NativeCompanyGeometry g(
            bars, 400, [](double t) { return t / 1000; }, [](double p) { return -p; }, 100, 400, 610, 500, 1000);
        // The size is rebuilt from the plot by adding the axis and the time strip: 1000 + 64 by
        // 400 + 28.
        QCOMPARE(g.size(), QSizeF(1064, 428));
        QCOMPARE(g.start(), 400);
        QCOMPARE(g.prices(), (PriceRange{500, 610}));
        QCOMPARE(g.x(2000), 2.0);
        QCOMPARE(g.y(42), -42.0);
        // Painters that hold only the base type must reach the lent mappings too, which relies on
        // x being virtual.
        const ChartGeometry &base = g;
        QCOMPARE(base.x(3000), 3.0);
    }
};

DEZ_TEST_GUILESS_MAIN(ChartGeometryTest)
#include "chart_geometry_test.moc"
