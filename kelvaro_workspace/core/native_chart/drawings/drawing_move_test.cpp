/*
 * Drags sample drawings with moveNativeDrawing and compares the anchors that come back, over ten
 * daily bars with a weekend gap. TradingDays supplies the two conversions between time and bar
 * index, moved() hands them over together with the pointer's start and current anchors, and
 * drawingOf() builds the drawing to drag. Anchors are written as d.at(bar), so a case reads in
 * bars while the stored values are seconds. A slot ending in _data fills a table, and Qt Test runs
 * the slot of the same name once per row of it.
 */
#include "kelvaro_workspace/core/native_chart/drawings/drawing_move.h"

#include "kelvaro_workspace/core/native_chart/drawings/drawing_test_viewport.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"

#include "testing/failure_sentence.h"
#include "testing/test_main.h"

#include <QtTest>

#include <cmath>

using namespace dez;
using namespace dez::testing;

namespace {

constexpr double kDay = 86400;
constexpr double kMonday = 1704067200; // 2024-01-01 00:00 UTC

// Daily bars of two trading weeks: Monday to Friday, the weekend left out. Bar index and time map
// into each other as the chart geometry maps them: linear between bars, by the interval beyond.
struct TradingDays {
    // Seconds, strictly ascending. Indexes 0 to 4 are the first Monday to Friday and 5 to 9 the
    // second.
    QList<double> times;

    TradingDays()
    {
        // The week advances seven calendar days but five bars, so bar 5 lies three days after bar
        // 4 while its neighbours are one day apart.
        for (int week = 0; week < 2; ++week) {
            for (int day = 0; day < 5; ++day)
                times.append(kMonday + (week * 7 + day) * kDay);
        }
    }
    // The inverse of time(). Times before the first or after the last bar count in whole kDay
    // steps, so the result may be negative or above 9.
    double index(double time) const
    {
        const qsizetype n = times.size();
        if (time <= times.first())
            return (time - times.first()) / kDay;
        if (time >= times.last())
            return double(n - 1) + (time - times.last()) / kDay;
        // The search stops inside the list because the time is known to lie below the last bar.
        // Saturday 00:00 ends at i = 5 and gives 4 + 1/3, a third of the way through the three-day
        // gap.
        qsizetype i = 1;
        while (times[i] < time)
            ++i;
        return double(i - 1) + (time - times[i - 1]) / (times[i] - times[i - 1]);
    }
    // Fractional indexes are valid, and so are those outside the data: -2 gives the first Monday
    // minus two days.
    double time(double index) const
    {
        const qsizetype n = times.size();
        if (index < 0)
            return times.first() + index * kDay;
        if (index >= double(n - 1))
            return times.last() + (index - double(n - 1)) * kDay;
        // The guard above leaves an index below 9, so i is at most 8 and times[i + 1] exists.
        // Index 4.5 gives Friday plus 1.5 days, Saturday noon.
        const qsizetype i = qsizetype(std::floor(index));
        return times[i] + (times[i + 1] - times[i]) * (index - double(i));
    }
    double at(double index) const { return time(index); }
};

// Built on first use and kept until the program ends, so references to it, such as those in the
// lambdas of moved(), stay valid.
const TradingDays &days()
{
    static const TradingDays d;
    return d;
}

// The drag is the difference between start and current. Leaving out the handle moves the whole
// drawing.
NativeDrawing moved(const NativeDrawing &drawing, NativeAnchor start, NativeAnchor current,
                    std::optional<int> handle = std::nullopt)
{
    const TradingDays &d = days();
    return moveNativeDrawing(
        drawing, start, current, handle, [&d](double t) { return d.index(t); }, [&d](double i) { return d.time(i); });
}

// The id is fixed because the cases look at one drawing at a time. Tests that need a lock, a scale
// or a geometry version pass it in the fields.
NativeDrawing drawingOf(const QString &tool, QList<NativeAnchor> anchors, NativeDrawing::Fields fields = {})
{
    return NativeDrawing(QStringLiteral("d1"), tool, std::move(anchors), std::move(fields));
}

using Anchors = QList<NativeAnchor>;

} // namespace

// Makes the optional handle usable as a test data column and with QFETCH. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(std::optional<int>)

class DrawingMoveTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Thursday to Monday is two bars, not four days: both anchors move by bars.
    void aWholeLineMovesByBarsAcrossTheWeekendAndBeyondTheData()
    {
        const TradingDays &d = days();
        const NativeDrawing line = drawingOf(QStringLiteral("trend_line"), {{d.at(1), 100}, {d.at(3), 104}});
        // The pointer goes from bar 3 to bar 5 and up by 2, so bars 1 and 3 become 3 and 5, and
        // prices 100 and 104 become 102 and 106.
        const NativeDrawing across = moved(line, {d.at(3), 104}, {d.at(5), 106});
        QCOMPARE(across.anchors(), (Anchors{{d.at(3), 102}, {d.at(5), 106}}));
        // The anchors were two days apart and are now four, though still two bars: a shift in
        // seconds would have kept two days.
        QCOMPARE(across.anchors().at(1).time - across.anchors().at(0).time, 4 * kDay);
        QCOMPARE(across.id(), line.id());
        QCOMPARE(across.color(), line.color());

        // Past the last bar the times go on by the bar interval.
        const NativeDrawing future = moved(line, {d.at(1), 100}, {d.at(8), 100});
        // Seven bars on, bar 1 becomes 8 and bar 3 becomes 10, one past the last index 9 and so
        // one day after the last time.
        QCOMPARE(future.anchors(), (Anchors{{d.at(8), 100}, {d.times.last() + kDay, 104}}));

        // One handle of a plain drawing moves that anchor alone.
        const NativeDrawing end = moved(line, {d.at(3), 104}, {d.at(5), 101}, 1);
        // The other anchor keeps both its time and its price, even though the dragged one crosses
        // the weekend.
        QCOMPARE(end.anchors(), (Anchors{{d.at(1), 100}, {d.at(5), 101}}));
    }

    void boxHandlesKeepAMinimalExtent_data()
    {
        const TradingDays &d = days();
        QTest::addColumn<int>("handle");
        QTest::addColumn<NativeAnchor>("current");
        QTest::addColumn<Anchors>("expected");
        // The box spans bars 1 to 4 and prices 100 to 110; every drag starts at the handle itself.
        QTest::newRow("corner a") << 0 << NativeAnchor{d.at(0), 98} << Anchors{{d.at(0), 98}, {d.at(4), 110}};
        // A corner made of two anchors writes one coordinate into each: the time 6 goes to the
        // second anchor and the price 97 to the first.
        QTest::newRow("corner (b time, a price)") << 2 << NativeAnchor{d.at(6), 97}
                                                  << Anchors{{d.at(1), 97}, {d.at(6), 110}};
        // The pointer also travels to bar 7, but an edge at a price takes over the price alone.
        QTest::newRow("edge at a price moves no time") << 4 << NativeAnchor{d.at(7), 101}
                                                       << Anchors{{d.at(1), 101}, {d.at(4), 110}};
        // The smallest width expected when an edge lands on the opposite one: a billionth of the
        // former width of three days, about 0.00026 s. The second term scales with the time
        // itself, here about 0.0000017 s, so the first one wins.
        const double gap = std::max(3 * kDay * 1e-9, d.at(1) * 1e-15);
        QTest::newRow("edge at b time onto the opposite edge") << 5 << NativeAnchor{d.at(1), 105}
                                                               << Anchors{{d.at(1), 100}, {d.at(1) + gap, 110}};
        // Crossing over is allowed: the second anchor ends up left of the first and no gap is
        // added, since the width is not zero.
        QTest::newRow("edge at b time past the opposite edge") << 5 << NativeAnchor{d.at(0), 105}
                                                               << Anchors{{d.at(1), 100}, {d.at(0), 110}};
        // The same billionth applied to the height: 10 times 1e-9 is 1e-8.
        QTest::newRow("edge at b price onto the opposite edge") << 6 << NativeAnchor{d.at(2), 100}
                                                                << Anchors{{d.at(1), 100}, {d.at(4), 100 + 1e-8}};
    }
    void boxHandlesKeepAMinimalExtent()
    {
        QFETCH(int, handle);
        QFETCH(NativeAnchor, current);
        QFETCH(Anchors, expected);
        const TradingDays &d = days();
        const NativeDrawing box = drawingOf(QStringLiteral("rectangle"), {{d.at(1), 100}, {d.at(4), 110}});
        const NativeAnchor a{d.at(1), 100};
        const NativeAnchor b{d.at(4), 110};
        // Indexed by handle: 0 to 3 are the corners, 4 to 7 the middles of the edges. Bar 2.5 is
        // halfway between bars 1 and 4, and 105 halfway between 100 and 110.
        const QList<NativeAnchor> starts{a, b, {b.time, a.price}, {a.time, b.price}, {d.at(2.5), 100},
                                         {b.time, 105}, {d.at(2.5), 110}, {a.time, 105}};
        const NativeDrawing result = moved(box, starts[handle], current, handle);
        QCOMPARE(result.anchors().size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(result.anchors()[i].time, expected[i].time);
            QCOMPARE(result.anchors()[i].price, expected[i].price);
        }
    }

    void positionPlansKeepTheirLevelsOnTheirSides_data()
    {
        const TradingDays &d = days();
        QTest::addColumn<QString>("tool");
        QTest::addColumn<std::optional<int>>("handle");
        QTest::addColumn<NativeAnchor>("start");
        QTest::addColumn<NativeAnchor>("current");
        QTest::addColumn<Anchors>("expected");
        // Entry 100 at bar 1; long: stop 95, target 110; short: stop 105, target 90; both end at bar 3.
        const double gap = 100 * 1e-6;
        // The gap is a millionth of the entry price, 0.0001, so a stop pulled to 120 halts at
        // 99.9999, just under the entry.
        QTest::newRow("long stop dragged above the entry")
            << QStringLiteral("long_position") << std::optional(1) << NativeAnchor{d.at(3), 95}
            << NativeAnchor{d.at(3), 120} << Anchors{{d.at(1), 100}, {d.at(3), 100 - gap}, {d.at(3), 110}};
        QTest::newRow("long target dragged below the entry")
            << QStringLiteral("long_position") << std::optional(2) << NativeAnchor{d.at(3), 110}
            << NativeAnchor{d.at(3), 80} << Anchors{{d.at(1), 100}, {d.at(3), 95}, {d.at(3), 100 + gap}};
        // Moving away from the entry has no such limit: 900 is taken as it is.
        QTest::newRow("short stop dragged far up")
            << QStringLiteral("short_position") << std::optional(1) << NativeAnchor{d.at(3), 105}
            << NativeAnchor{d.at(3), 900} << Anchors{{d.at(1), 100}, {d.at(3), 900}, {d.at(3), 90}};
        QTest::newRow("short stop dragged below the entry")
            << QStringLiteral("short_position") << std::optional(1) << NativeAnchor{d.at(3), 105}
            << NativeAnchor{d.at(3), 50} << Anchors{{d.at(1), 100}, {d.at(3), 100 + gap}, {d.at(3), 90}};
        // Here the limit is zero and not the entry: the target halts at 0.0001, so the price stays
        // positive.
        QTest::newRow("short target dragged below zero")
            << QStringLiteral("short_position") << std::optional(2) << NativeAnchor{d.at(3), 90}
            << NativeAnchor{d.at(3), -40} << Anchors{{d.at(1), 100}, {d.at(3), 105}, {d.at(3), gap}};
        // Handle 3 is the common end of the stop and the target. It is held one second after the
        // entry, and both anchors receive that time.
        QTest::newRow("end dragged before the entry")
            << QStringLiteral("long_position") << std::optional(3) << NativeAnchor{d.at(3), 100}
            << NativeAnchor{d.at(-2), 100} << Anchors{{d.at(1), 100}, {d.at(1) + 1, 95}, {d.at(1) + 1, 110}};
        QTest::newRow("end dragged over the weekend")
            << QStringLiteral("long_position") << std::optional(3) << NativeAnchor{d.at(3), 100}
            << NativeAnchor{d.at(6), 100} << Anchors{{d.at(1), 100}, {d.at(6), 95}, {d.at(6), 110}};
        // A free drag of -600 would put the stop at -505. The shift is cut to 0.0001 - 95 =
        // -94.9999 for the whole plan, so the distances between the levels survive: 5.0001, 0.0001
        // and 15.0001. The two bars of the drag are applied in full.
        QTest::newRow("whole plan dragged far down")
            << QStringLiteral("long_position") << std::optional<int>() << NativeAnchor{d.at(2), 100}
            << NativeAnchor{d.at(4), -500}
            << Anchors{{d.at(3), 100 + (gap - 95)}, {d.at(5), 95 + (gap - 95)}, {d.at(5), 110 + (gap - 95)}};
        QTest::newRow("entry handle moves the whole plan")
            << QStringLiteral("long_position") << std::optional(0) << NativeAnchor{d.at(1), 100}
            << NativeAnchor{d.at(2), 101} << Anchors{{d.at(2), 101}, {d.at(4), 96}, {d.at(4), 111}};
    }
    void positionPlansKeepTheirLevelsOnTheirSides()
    {
        QFETCH(QString, tool);
        QFETCH(std::optional<int>, handle);
        QFETCH(NativeAnchor, start);
        QFETCH(NativeAnchor, current);
        QFETCH(Anchors, expected);
        const TradingDays &d = days();
        // The table names the tool but not the starting levels, so the stop and target have to be
        // picked to match the side described there.
        const bool longPlan = tool == u"long_position";
        const NativeDrawing plan =
            drawingOf(tool, {{d.at(1), 100}, {d.at(3), longPlan ? 95.0 : 105.0}, {d.at(3), longPlan ? 110.0 : 90.0}});
        const NativeDrawing result = moved(plan, start, current, handle);
        QCOMPARE(result.anchors().size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(result.anchors()[i].time, expected[i].time);
            QCOMPARE(result.anchors()[i].price, expected[i].price);
        }
    }

    void rangesShareOnePriceOrOneTime()
    {
        const TradingDays &d = days();
        // The stored second price 108 differs from the first on purpose, to show that a move
        // writes the shared price into both anchors.
        const NativeDrawing dates = drawingOf(QStringLiteral("date_range"), {{d.at(1), 100}, {d.at(3), 108}});
        // Its second handle sits at the first anchor's price: only the end time moves.
        QCOMPARE(moved(dates, {d.at(3), 100}, {d.at(6), 130}, 1).anchors(),
                 (Anchors{{d.at(1), 100}, {d.at(6), 100}}));
        // The first handle carries the price for both anchors but its own time alone, so the end
        // stays at bar 3.
        QCOMPARE(moved(dates, {d.at(1), 100}, {d.at(2), 97}, 0).anchors(), (Anchors{{d.at(2), 97}, {d.at(3), 97}}));

        // The mirror image of the date range: one time is shared and the prices are free. The
        // second handle therefore starts at bar 1, not at the stored bar 3.
        const NativeDrawing prices = drawingOf(QStringLiteral("price_range"), {{d.at(1), 100}, {d.at(3), 108}});
        QCOMPARE(moved(prices, {d.at(1), 108}, {d.at(7), 112}, 1).anchors(),
                 (Anchors{{d.at(1), 100}, {d.at(1), 112}}));
        QCOMPARE(moved(prices, {d.at(1), 100}, {d.at(4), 99}, 0).anchors(), (Anchors{{d.at(4), 99}, {d.at(4), 108}}));
    }

    void projectionsAndPitchfansStoreTheirDerivedAnchors()
    {
        const TradingDays &d = days();
        // Two anchors are stored, and the handles belong to a three-point shape. A move of one
        // handle writes out three anchors.
        const NativeDrawing projection = drawingOf(QStringLiteral("projection"), {{d.at(1), 100}, {d.at(3), 110}});
        // The derived middle point has the second anchor's time and the first one's price, bar 3
        // at 100. Dragged by one bar and +2 it becomes bar 4 at 102.
        const NativeDrawing middle = moved(projection, {d.at(3), 100}, {d.at(4), 102}, 1);
        QCOMPARE(middle.anchors(), (Anchors{{d.at(1), 100}, {d.at(4), 102}, {d.at(3), 110}}));
        // The end handle takes the pointer's anchor itself.
        const NativeDrawing end = moved(projection, {d.at(3), 110}, {d.at(5.5), 123}, 2);
        QCOMPARE(end.anchors(), (Anchors{{d.at(1), 100}, {d.at(3), 100}, {d.at(5.5), 123}}));

        // The derived third point of the fan starts at the second anchor's time, halfway between
        // the prices: 105. One bar on and 1 down gives bar 4 at 104.
        const NativeDrawing fan = drawingOf(QStringLiteral("pitchfan"), {{d.at(1), 100}, {d.at(3), 110}});
        QCOMPARE(moved(fan, {d.at(3), 105}, {d.at(4), 104}, 2).anchors(),
                 (Anchors{{d.at(1), 100}, {d.at(3), 110}, {d.at(4), 104}}));

        // A first-geometry pitchfan keeps its two stored anchors.
        NativeDrawing::Fields legacy;
        legacy.geometryVersion = 1;
        // With the older geometry version handle 1 is the stored second anchor itself, and no
        // third anchor may appear.
        const NativeDrawing old = drawingOf(QStringLiteral("pitchfan"), {{d.at(1), 100}, {d.at(3), 110}}, legacy);
        QCOMPARE(moved(old, {d.at(3), 110}, {d.at(4), 111}, 1).anchors(), (Anchors{{d.at(1), 100}, {d.at(4), 111}}));
    }

    void aGannBoxWithAFixedScaleKeepsItsRatio_data()
    {
        QTest::addColumn<double>("secondPrice");
        QTest::addColumn<double>("pointerPrice");
        QTest::addColumn<double>("expectedPrice");
        // 2 per bar: ten bars wide makes twenty high, in the box's own direction.
        QTest::newRow("rising box, pointer far below") << 104.0 << 10.0 << 120.0;
        QTest::newRow("falling box, pointer far above") << 96.0 << 500.0 << 80.0;
    }
    void aGannBoxWithAFixedScaleKeepsItsRatio()
    {
        QFETCH(double, secondPrice);
        QFETCH(double, pointerPrice);
        QFETCH(double, expectedPrice);
        const TradingDays &d = days();
        NativeDrawing::Fields scale;
        scale.gannPricePerBar = 2;
        scale.barIntervalSeconds = kDay;
        const NativeDrawing box = drawingOf(QStringLiteral("gannbox"), {{d.at(0), 100}, {d.at(2), secondPrice}}, scale);
        // The second handle sits where the scale puts it: two bars at 2 per bar are 4 above or
        // below 100, the sign following the stored second price.
        const double startPrice = 100 + (secondPrice > 100 ? 4 : -4);
        // The pointer price is far off in the opposite direction, so a result that followed it
        // would miss 120 or 80.
        const NativeDrawing wide = moved(box, {d.at(2), startPrice}, {d.at(10), pointerPrice}, 1);
        QCOMPARE(wide.anchors(), (Anchors{{d.at(0), 100}, {d.at(10), expectedPrice}}));
        QCOMPARE(wide.gannPricePerBar(), std::optional(2.0));

        // The first handle and a whole move shift both derived anchors.
        const Anchors shifted{{d.at(1), 101}, {d.at(3), startPrice + 1}};
        // One bar and +1: the derived corner at bar 2 moves to bar 3, and its price goes to 105
        // for the rising box or 97 for the falling one.
        QCOMPARE(moved(box, {d.at(0), 100}, {d.at(1), 101}, 0).anchors(), shifted);
        QCOMPARE(moved(box, {d.at(0), 100}, {d.at(1), 101}).anchors(), shifted);
    }

    void freehandLockedAndUnknownHandles()
    {
        const TradingDays &d = days();
        const NativeDrawing stroke =
            drawingOf(QStringLiteral("brush"), {{d.at(1), 100}, {d.at(1.5), 101}, {d.at(2), 103}});
        // Handle 1 does not bend a brush stroke: the whole stroke moves by one bar and +1. The
        // middle point keeps its half-bar offset, from 1.5 to 2.5.
        QCOMPARE(moved(stroke, {d.at(2), 103}, {d.at(3), 104}, 1).anchors(),
                 (Anchors{{d.at(2), 101}, {d.at(2.5), 102}, {d.at(3), 104}}));

        NativeDrawing::Fields locked;
        locked.locked = true;
        const NativeDrawing fixed = drawingOf(QStringLiteral("trend_line"), {{d.at(1), 100}, {d.at(3), 104}}, locked);
        // Handle 7 does not exist on a line, yet nothing is thrown: the lock counts before the
        // handle is checked.
        for (const std::optional<int> handle : {std::optional<int>(), std::optional(0), std::optional(7)})
            QCOMPARE(moved(fixed, {d.at(1), 100}, {d.at(4), 90}, handle), fixed);

        const NativeDrawing line = drawingOf(QStringLiteral("trend_line"), {{d.at(1), 100}, {d.at(3), 104}});
        // A line has handles 0 and 1, so these two values lie directly outside the range on either
        // side.
        for (const int handle : {-1, 2}) {
            QCOMPARE(failureSentence<NativeChartArgumentError>([&] { moved(line, {d.at(1), 100}, {d.at(2), 100}, handle); }),
                     QStringLiteral("Unknown drawing anchor"));
        }
        // A box stores two anchors but has eight handles, 0 to 7, which makes 8 the first invalid
        // one.
        const NativeDrawing box = drawingOf(QStringLiteral("rectangle"), {{d.at(1), 100}, {d.at(3), 104}});
        QCOMPARE(failureSentence<NativeChartArgumentError>([&] { moved(box, {d.at(1), 100}, {d.at(2), 100}, 8); }),
                 QStringLiteral("Unknown drawing anchor"));
    }
};

DEZ_TEST_GUILESS_MAIN(DrawingMoveTest)
#include "drawing_move_test.moc"
