/*
 * Checks the primitives drawn for the Fibonacci tools, down to exact points, labels and stacking
 * order. Tests build a drawing from anchors and optional fields, send it through project(), and
 * pick the result apart with ofKind(), levelLines() and primitiveTexts(). The expected numbers
 * rest on a viewport where x equals the time, y equals the price and the plot spans 1000 by 500.
 * Qt Test fills a table from a slot ending in _data, then runs the slot of the same name once per
 * row. Index checks depend on background fills coming first and the drawing's own text last.
 */
#include "kelvaro_workspace/core/native_chart/drawings/fibonacci_projection.h"

#include "testing/test_main.h"

#include "kelvaro_workspace/core/native_chart/drawings/drawing_test_viewport.h"

#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// Goes through the general entry point, so these tests also cover its choice of the Fibonacci
// construction. A test that needs another time mapping passes its own viewport.
QList<NativePrimitive> project(const NativeDrawing &d, const NativeDrawingViewport &v = identityViewport())
{
    return projectNativeDrawing(d, v);
}

// Callers adjust further flags on the returned copy. With no version named, the band test below
// finds level 0 at the second anchor, as the version 2 rows do.
NativeDrawing::Fields withLevels(QList<double> levels)
{
    NativeDrawing::Fields f;
    f.levels = std::move(levels);
    return f;
}

// The plain lines: no dashes or opacity of their own.
QList<QList<QPointF>> levelLines(const QList<NativePrimitive> &primitives)
{
    QList<QList<QPointF>> out;
    for (const NativePrimitive &p : ofKind(primitives, QStringLiteral("line"))) {
        // The dashed anchor line and the fan's 0.45-opacity grid are of kind "line" too; without
        // this filter they would shift the indexes the tests rely on.
        if (!p.style.dashed && !p.style.opacity)
            out.append(p.points);
    }
    return out;
}
} // namespace

class FibonacciProjectionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row is one anchor short, so the table pins the exact limit as well as the wording.
    void tooFewAnchorsFail_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<int>("anchors");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("retracement") << "fib_retracement" << 1 << "fib_retracement needs 2 anchors";
        QTest::newRow("trend extension") << "fib_trend_ext" << 2 << "fib_trend_ext needs 3 anchors";
        QTest::newRow("trend time") << "fib_trend_time" << 2 << "fib_trend_time needs 3 anchors";
        QTest::newRow("spiral") << "fib_spiral" << 1 << "fib_spiral needs 2 anchors";
    }
    void tooFewAnchorsFail()
    {
        QFETCH(QString, tool);
        QFETCH(int, anchors);
        QFETCH(QString, sentence);
        QList<NativeAnchor> points;
        // The anchors are finite and distinct, (100, 100) then (150, 120), which leaves their
        // count as the reason for the failure.
        for (int i = 0; i < anchors; ++i)
            points.append({100.0 + 50 * i, 100.0 + 20 * i});
        QCOMPARE(projectionFailure(testDrawing(tool, points)), sentence);
    }

    // Calls the Fibonacci projection directly: an empty optional says the tool belongs elsewhere,
    // which is not the same as an empty list or a thrown error. Three anchors rule out a shortage
    // as the cause.
    void otherToolsAreNotFibonacci()
    {
        QVERIFY(!projectNativeFibonacciDrawing(testDrawing(QStringLiteral("fib_channel"), {{1, 1}, {2, 2}, {3, 3}}),
                                               identityViewport()));
    }

    // The levels arrive unsorted with 0.5 twice, and come out as 0 then 0.5. Level 0 lies at the
    // second anchor's price 300 and 0.5 halfway back at 200, so the single band runs from y 300 to
    // y 200 and a repeated level adds neither a line, a label nor an empty band.
    void repeatedLevelsDrawOnceWithBandsBeneath()
    {
        const auto out = project(testDrawing(QStringLiteral("fib_retracement"), {{100, 100}, {300, 300}},
                                             withLevels({0.5, 0, 0.5})));
        QCOMPARE(out.first().kind, QStringLiteral("polygon"));
        QVERIFY(out.first().style.fill);
        QCOMPARE(out.first().points, (QList<QPointF>{{100, 300}, {300, 300}, {300, 200}, {100, 200}}));
        QCOMPARE(ofKind(out, QStringLiteral("polygon")).size(), 1);
        QCOMPARE(levelLines(out), (QList<QList<QPointF>>{{{100, 300}, {300, 300}}, {{100, 200}, {300, 200}}}));
        QCOMPARE(primitiveTexts(out), (QStringList{QStringLiteral("0.000 (300.000)"), QStringLiteral("0.500 (200.000)")}));
        QCOMPARE(out.last().points, (QList<QPointF>{{100, 100}, {300, 300}})); // the dashed anchor line on top
        QVERIFY(*out.last().style.dashed);
    }

    // The geometry version decides which anchor carries level 0, and reverse swaps the two. Stored
    // drawings of either version must keep their place, so the four combinations are pinned
    // separately.
    void retracementLevelZero_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("reverse");
        QTest::addColumn<double>("y");
        QTest::newRow("second geometry: at the second anchor") << 2 << false << 300.0;
        QTest::newRow("second geometry reversed: at the first") << 2 << true << 100.0;
        QTest::newRow("first geometry: at the first anchor") << 1 << false << 100.0;
        QTest::newRow("first geometry reversed: at the second") << 1 << true << 300.0;
    }
    void retracementLevelZero()
    {
        QFETCH(int, version);
        QFETCH(bool, reverse);
        QFETCH(double, y);
        // With a single level there is one plain line, and its y alone tells which anchor was
        // taken as the base.
        NativeDrawing::Fields f = withLevels({0});
        f.geometryVersion = version;
        f.reverse = reverse;
        const auto lines = levelLines(project(testDrawing(QStringLiteral("fib_retracement"), {{100, 100}, {300, 300}}, f)));
        QCOMPARE(lines, (QList<QList<QPointF>>{{{100, y}, {300, y}}}));
    }

    // Level 1 lies at the third price plus the move between the first two: 250 + (200 − 300) =
    // 150, or 250 + 100 = 350 when reversed. The segment starts at x 400 and is 200 − 100 = 100
    // wide, unless the extend flags stretch it to the plot edges at 0 and 1000.
    void trendExtensionRunsFromTheThirdAnchor_data()
    {
        QTest::addColumn<bool>("reverse");
        QTest::addColumn<bool>("extend");
        QTest::addColumn<QList<QPointF>>("levelOne");
        QTest::addColumn<QList<QPointF>>("band");
        // range −100 from 300 to 200; the segment is as wide as the first two anchors apart
        QTest::newRow("plain") << false << false << QList<QPointF>{{400, 150}, {500, 150}}
                               << QList<QPointF>{{400, 250}, {500, 250}, {500, 150}, {400, 150}};
        QTest::newRow("reversed") << true << false << QList<QPointF>{{400, 350}, {500, 350}}
                                  << QList<QPointF>{{400, 250}, {500, 250}, {500, 350}, {400, 350}};
        QTest::newRow("extended both ways") << false << true << QList<QPointF>{{0, 150}, {1000, 150}}
                                            << QList<QPointF>{{0, 250}, {1000, 250}, {1000, 150}, {0, 150}};
    }
    void trendExtensionRunsFromTheThirdAnchor()
    {
        QFETCH(bool, reverse);
        QFETCH(bool, extend);
        QFETCH(QList<QPointF>, levelOne);
        QFETCH(QList<QPointF>, band);
        NativeDrawing::Fields f = withLevels({0, 1});
        f.reverse = reverse;
        f.extendLeft = extend;
        f.extendRight = extend;
        // The third anchor sits apart from the first two, so a line wrongly based on either of
        // them would miss the expected points.
        const auto out = project(testDrawing(QStringLiteral("fib_trend_ext"), {{100, 300}, {200, 200}, {400, 250}}, f));
        QCOMPARE(levelLines(out).last(), levelOne);
        QCOMPARE(out.first().points, band);
        const auto texts = primitiveTexts(out);
        QVERIFY(texts.last().startsWith(QStringLiteral("1.000 (")));
    }

    // A zone lies at 10 + 20 · level, as the first two anchors are 20 apart: level 1 at 30, 1.618
    // at 42.36, 2 at 50. Level 60 is past the right edge at 1000 and gets neither line, label nor
    // band. Labels drop trailing zeros, unlike the three fixed decimals of the price levels.
    void timeZonesInThePlot()
    {
        const auto out = project(testDrawing(QStringLiteral("fib_timezone"), {{10, 100}, {30, 100}},
                                             withLevels({0, 1, 1.618, 2, 60})));
        QCOMPARE(primitiveTexts(out), (QStringList{"0", "1", "1.618", "2"})); // 60 lies at x 1210
        QList<double> xs;
        for (const auto &line : levelLines(out))
            xs.append(line.first().x());
        QCOMPARE(xs.size(), 4);
        // 1.618 has no exact binary form, so this position is compared with a tolerance.
        QVERIFY(qFuzzyCompare(xs[2], 42.36));
        // bands only between the zones shown, beneath everything
        QCOMPARE(out[1].points.first(), QPointF(30, 0)); // each band goes in front of the last
        // Four visible zones give three bands, stored from right to left: out[0] ends at zone 2,
        // out[1] starts at zone 1 and out[2] at zone 0. The lines follow from out[3].
        QCOMPARE(out[2].points.first(), QPointF(10, 0));
        QCOMPARE(out[3].kind, QStringLiteral("line"));
        QCOMPARE(out[0].points[2], QPointF(xs[3], 500));
    }

    // With no levels set the tool falls back to its own list. The last zone, 34, lands at 10 + 34
    // · 20 = 690, still inside the plot, so none is cut off.
    void defaultTimeZonesReadAsWholeNumbers()
    {
        const auto out = project(testDrawing(QStringLiteral("fib_timezone"), {{10, 100}, {30, 100}}));
        QCOMPARE(primitiveTexts(out), (QStringList{"0", "1", "2", "3", "5", "8", "13", "21", "34"}));
    }

    // The anchors at 0 and 120 seconds are two bars apart. Counted in bars, level 8 is bar 16, at
    // x 160. Counted in seconds it is time 960, which is bar 10 + 360 / 120 = 13, at x 130.
    void timeZonesCountBarsWhereTheChartMapsThem_data()
    {
        QTest::addColumn<bool>("inBars");
        QTest::addColumn<double>("x");
        QTest::newRow("bars") << true << 160.0;
        QTest::newRow("seconds") << false << 130.0;
    }
    void timeZonesCountBarsWhereTheChartMapsThem()
    {
        QFETCH(bool, inBars);
        QFETCH(double, x);
        // minute bars up to bar 10, two-minute bars after it; ten pixels a bar
        const auto barAt = [](double t) { return t < 600 ? t / 60 : 10 + (t - 600) / 120; };
        // The x mapping is uneven in both rows; they differ in whether the viewport also offers
        // the two bar functions. Those must be inverses of each other, or the zone would be placed
        // at another bar than the one counted.
        NativeDrawingViewport v = identityViewport();
        v.x = [barAt](double t) { return 10 * barAt(t); };
        if (inBars) {
            v.barIndexAtTime = barAt;
            v.timeAtBarIndex = [](double i) { return i < 10 ? 60 * i : 600 + (i - 10) * 120; };
        }
        const auto lines = levelLines(project(testDrawing(QStringLiteral("fib_timezone"), {{0, 100}, {120, 100}}, withLevels({8})), v));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().first().x(), x);
    }

    // The fan's box runs from (100, 400) to (300, 200). Level 0 puts a grid line at y 200, 0.5 one
    // at y 300, and the time level 0.5 one at x 200. Level 1.2 falls outside the box, so it has a
    // ray and a label but no grid line.
    void speedFanLevels()
    {
        NativeDrawing::Fields f = withLevels({0, 0.5, 1.2});
        f.timeLevels = QList<double>{0.5};
        // Without the background no fills are mixed into the output.
        f.showBackground = false;
        const auto out = project(testDrawing(QStringLiteral("fib_speed_resist_fan"), {{100, 400}, {300, 200}}, f));
        // level 0 lies on the diagonal "0": no ray or label of its own, but its grid line
        QCOMPARE(primitiveTexts(out), (QStringList{"0", "0.500", "1.200", "0.500"}));
        QList<QList<QPointF>> grid;
        for (const NativePrimitive &p : ofKind(out, QStringLiteral("line"))) {
            if (p.style.opacity == 0.45)
                grid.append(p.points);
        }
        QCOMPARE(grid, (QList<QList<QPointF>>{{{100, 200}, {300, 200}}, {{100, 300}, {300, 300}}, {{200, 400}, {200, 200}}}));
        // rays run from the origin to the plot border
        const auto rays = levelLines(out);
        // The diagonal, price levels 0.5 and 1.2, and the time level. The diagonal climbs one
        // pixel per pixel from (100, 400), so it leaves the plot at (500, 0).
        QCOMPARE(rays.size(), 4);
        QCOMPARE(rays[0], (QList<QPointF>{{100, 400}, {500, 0}}));
    }

    // One price level and an explicitly empty time list leave a single wedge between the diagonal
    // and the 0.5 ray. From (300, 200) they meet the left border at (0, 500) and (0, 350), so with
    // the origin the fill is a plain triangle.
    void speedFanBackgroundFollowsTheRayEnds()
    {
        NativeDrawing::Fields f = withLevels({0.5});
        f.timeLevels = QList<double>{};
        f.reverse = true; // the origin moves to the second anchor
        const auto out = project(testDrawing(QStringLiteral("fib_speed_resist_fan"), {{100, 400}, {300, 200}}, f));
        QCOMPARE(out.first().kind, QStringLiteral("polygon"));
        QCOMPARE(out.first().points.first(), QPointF(300, 200));
        QCOMPARE(out.first().points.size(), 3);
    }

    // Arcs keep the first anchor's x of 500, while the circle's quarter point is at 600, midway
    // between the anchors' 500 and 700. A half ring opens towards the second anchor, up or down; a
    // full one has its label at the bottom, at 150 + 100 = 250.
    void rings_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<bool>("fullCircles");
        QTest::addColumn<QPointF>("second");
        QTest::addColumn<int>("points");
        QTest::addColumn<QPointF>("quarter"); // ring(1) a quarter of the way round
        QTest::addColumn<QPointF>("labelOne");
        QTest::newRow("circles are full ellipses whatever fullCircles says")
            << "fib_circles" << false << QPointF(700, 200) << 129 << QPointF(600, 200) << QPointF(600, 200);
        QTest::newRow("arcs open downwards towards the second anchor")
            << "fib_speed_resist_arcs" << false << QPointF(500, 200) << 65 << QPointF(500, 200) << QPointF(500, 200);
        QTest::newRow("arcs open upwards") << "fib_speed_resist_arcs" << false << QPointF(500, 50) << 65 << QPointF(500, 50)
                                           << QPointF(500, 50);
        QTest::newRow("full arcs") << "fib_speed_resist_arcs" << true << QPointF(500, 50) << 129 << QPointF(500, 50)
                                   << QPointF(500, 250);
    }
    void rings()
    {
        QFETCH(QString, tool);
        QFETCH(bool, fullCircles);
        QFETCH(QPointF, second);
        QFETCH(int, points);
        QFETCH(QPointF, quarter);
        QFETCH(QPointF, labelOne);
        NativeDrawing::Fields f = withLevels({1, 0, -0.5, 0.5, 1});
        f.fullCircles = fullCircles;
        const auto out = project(testDrawing(tool, {{500, 150}, {second.x(), second.y()}}, f));
        const auto paths = ofKind(out, QStringLiteral("path"));
        QCOMPARE(paths.size(), 2); // 0.5 and 1; nothing at or below 0
        QCOMPARE(paths[1].points.size(), points);
        // Both shapes advance by the same angle per point, 128 steps for a full turn and 64 for a
        // half, so index 32 is a quarter turn in either.
        const QPointF at = paths[1].points[32];
        QVERIFY(std::abs(at.x() - quarter.x()) < 1e-9 && std::abs(at.y() - quarter.y()) < 1e-9);
        QCOMPARE(primitiveTexts(out), (QStringList{"0.500", "1.000"}));
        QCOMPARE(ofKind(out, QStringLiteral("text")).last().points.first(), labelOne);
        // the background is the largest ring, with the centre first for a half ring
        QCOMPARE(out.first().kind, QStringLiteral("polygon"));
        QCOMPARE(out.first().points.size(), points == 65 ? 66 : 129);
    }

    // The first primitive is the ray from the centre through the second anchor to the plot border.
    // The curve opens with the centre itself, so the point at step 0 has index 257 rather than
    // 256.
    void spiral()
    {
        const auto out = project(testDrawing(QStringLiteral("fib_spiral"), {{500, 250}, {600, 250}}));
        QCOMPARE(out[0].points, (QList<QPointF>{{500, 250}, {1000, 250}}));
        const QList<QPointF> &curve = out[1].points;
        QCOMPARE(curve.first(), QPointF(500, 250));
        QCOMPARE(curve[257], QPointF(600, 250)); // through the second anchor at step 0
        // it ends beyond twice the plot diagonal
        const QPointF last = curve.last() - QPointF(500, 250);
        QVERIFY(std::hypot(last.x(), last.y()) >= 2 * std::hypot(1000, 500));

        // With both anchors on one spot there is no radius to grow from: the line stays, the curve
        // is left out.
        const auto point = project(testDrawing(QStringLiteral("fib_spiral"), {{500, 250}, {500, 250}}));
        QCOMPARE(point.size(), 1);
        QCOMPARE(point[0].points, (QList<QPointF>{{500, 250}, {500, 250}}));
    }

    // The label is placed at the midpoint of the anchors, (550, 250), shifted by 4 right and 12
    // down.
    void textGoesBetweenTheFirstTwoAnchors()
    {
        NativeDrawing::Fields f;
        f.text = QStringLiteral("Swing");
        const auto out = project(testDrawing(QStringLiteral("fib_spiral"), {{500, 250}, {600, 250}}, f));
        QCOMPARE(out.last().style.text, QStringLiteral("Swing"));
        QCOMPARE(out.last().points.first(), QPointF(554, 262));
    }
};

// Q_OBJECT sits in a .cpp file, so the generated .moc has to be included after the complete class.
DEZ_TEST_MAIN(FibonacciProjectionTest)
#include "fibonacci_projection_test.moc"
