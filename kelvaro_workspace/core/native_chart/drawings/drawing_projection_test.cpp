/*
 * Feeds small hand-made drawings to the projection and checks what comes back: primitive kinds in
 * painting order, exact points, texts or the failure. The shared viewport maps times and prices
 * straight to pixels, so expected coordinates can be worked out from the anchors by hand; cases
 * that need a pole, a squeezed time axis or a wider plot change a mapping or the width on their
 * own copy. Input limits and value texts are driven by data tables, geometry by single slots. The
 * count of stroke layouts carries on from call to call, so the brush case compares it with a
 * reading taken beforehand.
 */
#include "kelvaro_workspace/core/native_chart/drawings/drawing_projection.h"

#include "testing/test_main.h"

#include "kelvaro_workspace/core/native_chart/drawings/drawing_test_viewport.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawing_text.h"
#include "kelvaro_workspace/core/native_chart/drawings/remaining_projection.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"

#include <QtTest>

using namespace dez;

namespace {
using testing::primitiveKinds;

// Without a key the stroke cache stays off, so a test reuses layouts only when it passes a key on
// purpose.
NativeDrawingViewport viewport(std::optional<quint64> key = std::nullopt)
{
    NativeDrawingViewport v = testing::identityViewport();
    v.layoutKey = key;
    return v;
}

// Fields come in by value, so a test can go on changing its own copy between calls without
// touching drawings already made.
NativeDrawing drawing(const QString &tool, QList<NativeAnchor> anchors, NativeDrawing::Fields fields = {})
{
    return NativeDrawing(QStringLiteral("d1"), tool, std::move(anchors), std::move(fields));
}

// Gives the failure as text, so argument errors compare by their message and a tool that nothing
// projects compares as "unavailable".
QString failure(const NativeDrawing &d, const NativeDrawingViewport &v = viewport())
{
    return testing::projectionFailure(d, v);
}

} // namespace

// Qt Test runs the private slots; a slot ending in _data fills the table for its namesake, which
// then runs once per row. As Q_OBJECT stands in a .cpp, the .moc include must stay below the
// class.
class DrawingProjectionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void badViewportsComeFirst_data()
    {
        // Column names and types must match the QFETCH calls in the test slot, or the fetch fails
        // at run time.
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<QString>("tool");
        QTest::newRow("width 0") << 0.0 << 500.0 << "trend_line";
        QTest::newRow("negative height, volume tool") << 1000.0 << -1.0 << "anchored_vwap";
        // This row has two faults at once. On a good viewport the tool would be "unavailable", so
        // the expected message shows that the viewport is checked before the tool is looked up.
        QTest::newRow("infinite width, unknown tool") << qInf() << 500.0 << "no_such_tool";
    }
    void badViewportsComeFirst()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(QString, tool);
        NativeDrawingViewport v = viewport();
        v.width = width;
        v.height = height;
        QCOMPARE(failure(drawing(tool, {{10, 10}, {20, 20}}), v), QStringLiteral("Finite positive viewport required"));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<int>("anchors");
        QTest::addColumn<QString>("failure");
        QTest::newRow("one-anchor trend line") << "trend_line" << 1 << "trend_line needs 2 anchors";
        QTest::newRow("one-anchor highlighter") << "highlighter" << 1 << "highlighter needs 2 anchors";
        QTest::newRow("two-anchor curve") << "curve" << 2 << "curve needs 3 anchors";
        QTest::newRow("three-anchor double curve") << "double_curve" << 3 << "double_curve needs 4 anchors";
        QTest::newRow("two-anchor pitchfork") << "pitchfork" << 2 << "pitchfork needs 3 anchors";
        // Has two anchors, so the unknown name is the cause and not a short anchor list.
        QTest::newRow("unknown tool") << "no_such_tool" << 2 << "unavailable";
    }
    void failures()
    {
        QFETCH(QString, tool);
        QFETCH(int, anchors);
        // The anchors run (10, 10), (20, 15), (30, 20): distinct and finite, which leaves their
        // number or the tool as the reason to fail.
        QList<NativeAnchor> list;
        for (int i = 0; i < anchors; ++i)
            list.append(NativeAnchor{10.0 + 10 * i, 10.0 + 5 * i});
        // QTEST compares with the "failure" column of the current row; the call beside it is the
        // helper of the same name.
        QTEST(failure(drawing(tool, list)), "failure");
    }

    void aPointAtInfinityFailsTheDrawing()
    {
        NativeDrawingViewport v = viewport();
        // Has a pole at price 50: the first anchor divides by zero and lands at infinity, the
        // second maps to 1 / 10 = 0.1. One bad point is enough to fail the whole drawing.
        v.y = [](double p) { return 1 / (p - 50); };
        QCOMPARE(failure(drawing(QStringLiteral("trend_line"), {{10, 50}, {20, 60}}), v),
                 QStringLiteral("Non-finite projected geometry"));
    }

    void toolsWithoutGeometryShowOnlyTheirText()
    {
        QVERIFY(projectNativeDrawing(drawing(QStringLiteral("cursor"), {{10, 10}}), viewport()).isEmpty());
        NativeDrawing::Fields f;
        f.text = QStringLiteral("A");
        const auto out = projectNativeDrawing(drawing(QStringLiteral("cursor"), {{10, 10}}, f), viewport());
        QCOMPARE(primitiveKinds(out), QStringList{QStringLiteral("text")});
        // The text box starts 4 pixels right of the anchor and 2.8 text sizes below it: 10 + 39.2
        // = 49.2.
        QCOMPARE(out[0].points[0], QPointF(14, 10 + 2.8 * 14));
    }

    void trendLinesClipToThePlot()
    {
        // Continued to the right, this line would enter the plot at about y = 26.7. Nothing may be
        // drawn, because neither end is extended and the segment stops at x = -20.
        QVERIFY(projectNativeDrawing(drawing(QStringLiteral("trend_line"), {{-50, 10}, {-20, 20}}), viewport()).isEmpty());
        NativeDrawing::Fields f;
        f.extendLeft = true;
        f.extendRight = true;
        const auto both = projectNativeDrawing(drawing(QStringLiteral("trend_line"), {{100, 100}, {200, 100}}, f), viewport());
        QCOMPARE(both.size(), 1);
        QCOMPARE(both[0].points, (QList<QPointF>{{0, 100}, {1000, 100}}));
        // Equal points give no direction for clipping or for a head, so the bare segment is
        // returned instead of three lines.
        const auto same = projectNativeDrawing(drawing(QStringLiteral("arrow"), {{100, 100}, {100, 100}}), viewport());
        QCOMPARE(same.size(), 1);
        QCOMPARE(same[0].points, (QList<QPointF>{{100, 100}, {100, 100}}));
        // an arrow's head is at its second point, two 9-pixel strokes
        const auto arrow = projectNativeDrawing(drawing(QStringLiteral("arrow"), {{100, 100}, {200, 100}}), viewport());
        // The shaft comes first, then the two head strokes, both starting at the tip.
        QCOMPARE(arrow.size(), 3);
        QCOMPARE(arrow[1].points[0], QPointF(200, 100));
        QVERIFY(std::abs(QLineF(arrow[1].points[0], arrow[1].points[1]).length() - 9) < 1e-9);
    }

    void valueTexts_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<double>("fromPrice");
        QTest::addColumn<double>("toPrice");
        QTest::addColumn<double>("toTime");
        QTest::addColumn<QString>("text");
        QTest::newRow("info line") << "info_line" << 100.0 << 101.5 << 200.0 << "\u0394 1.500";
        // Screen y grows downwards, so going from 200 to 100 rises on screen: 100 pixels across
        // and 100 up make +45 degrees.
        QTest::newRow("45 degrees up on screen") << "trend_angle" << 200.0 << 100.0 << 200.0 << "45.0\u00b0";
        // The percentage is taken from the starting price: -50 / 200 = -25%.
        QTest::newRow("price range down") << "price_range" << 200.0 << 150.0 << 200.0 << "\u0394 -50.000 (-25.00%)";
        // Below 1 the text switches from 3 to 6 decimals, so small differences keep their digits.
        QTest::newRow("a small difference") << "info_line" << 100.0 << 100.5 << 200.0 << "\u0394 0.500000";
        QTest::newRow("ninety minutes") << "date_range" << 100.0 << 100.0 << 100.0 + 5400 << "1 h 30 min";
    }
    void valueTexts()
    {
        QFETCH(QString, tool);
        QFETCH(double, fromPrice);
        QFETCH(double, toPrice);
        QFETCH(double, toTime);
        QFETCH(QString, text);
        NativeDrawingViewport v = viewport();
        // Puts the date range's end, time 5500, at pixel 900, inside the plot. The ends are then
        // 800 pixels apart, so "1 h 30 min" can come only from the anchor times, 5400 seconds
        // apart.
        v.x = [](double t) { return t < 1000 ? t : 900.0; };
        QCOMPARE(testing::primitiveTexts(projectNativeDrawing(drawing(tool, {{100, fromPrice}, {toTime, toPrice}}), v)), QStringList{text});
    }

    void aRangeFromPriceZeroHasNoPercentage()
    {
        // A percentage would divide by the starting price of 0, so that part of the text is left
        // out.
        QCOMPARE(testing::primitiveTexts(projectNativeDrawing(drawing(QStringLiteral("price_range"), {{100, 0}, {200, 10}}), viewport())),
                 QStringList{QStringLiteral("\u0394 10.000")});
    }

    void elapsedTexts_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        // 90001 = 86400 + 3600 + 1; the two larger units are kept and the second is dropped.
        QTest::newRow("a day, an hour and a second") << 90001.0 << "1 d 1 h";
        QTest::newRow("an hour") << 3600.0 << "1 h";
        QTest::newRow("125 seconds") << 125.0 << "2 min 5 s";
        // The sign is ignored: 3661 seconds are 1 h, 1 min and 1 s, of which the last is dropped.
        QTest::newRow("backwards") << -3661.0 << "1 h 1 min";
        // Rounding to whole seconds comes before the split into units; the other way round this
        // would read "60 s".
        QTest::newRow("59.6 seconds") << 59.6 << "1 min";
        QTest::newRow("0.4 seconds") << 0.4 << "0 s";
    }
    void elapsedTexts()
    {
        QFETCH(double, seconds);
        QTEST(nativeElapsedLabel(seconds), "text");
    }

    void textsAreEstimatedWithoutAMeasurer()
    {
        NativeDrawing::Fields f;
        f.text = QStringLiteral("ab\nabcd");
        f.textSize = 10;
        const auto two = projectNativeDrawing(drawing(QStringLiteral("text"), {{10, 10}}, f), viewport());
        // The longest line has 4 characters: 0.6 × 10 × 4 = 24 wide, and two lines are 1.3 × 10 ×
        // 2 = 26 high.
        QCOMPARE(two[0].points[1] - two[0].points[0], QPointF(24, 26));
        f.text = QString(200, u'x');
        f.textSize = 14;
        const auto wide = projectNativeDrawing(drawing(QStringLiteral("text"), {{10, 10}}, f), viewport());
        // Uncapped, the estimate would be 0.6 × 14 × 200 = 1680.
        QCOMPARE(wide[0].points[1].x() - wide[0].points[0].x(), 600.0);
        NativeDrawingViewport measured = viewport();
        measured.measureText = measureNativeDrawingText;
        const auto real = projectNativeDrawing(drawing(QStringLiteral("text"), {{10, 10}}, f), measured);
        // A measured width depends on the fonts installed, so just the upper limit can be checked.
        QVERIFY(real[0].points[1].x() - real[0].points[0].x() <= 600);
    }

    void noteFallbacks()
    {
        const auto note = projectNativeDrawing(drawing(QStringLiteral("note"), {{100, 100}}), viewport());
        const auto balloon = projectNativeDrawing(drawing(QStringLiteral("balloon"), {{100, 100}}), viewport());
        QCOMPARE(testing::primitiveTexts(note), QStringList{QStringLiteral("Note")});
        QCOMPARE(testing::primitiveTexts(balloon), QStringList{QStringLiteral("Note")});
        QCOMPARE(note.size(), balloon.size() + 2); // the folded corner
        QCOMPARE(testing::primitiveTexts(projectNativeDrawing(drawing(QStringLiteral("text"), {{1, 1}}), viewport())),
                 QStringList{QStringLiteral("Text")});
        const auto priceNote = projectNativeDrawing(drawing(QStringLiteral("price_note"), {{100, 100}}), viewport());
        // The first primitive starts 20 pixels right of the anchor and 36 above it.
        QCOMPARE(priceNote[0].points[0], QPointF(120, 64));
    }

    void brushStrokes()
    {
        // The stroke runs from x = -10 to -29.99, left of the plot by more than the margin, so it
        // must vanish despite its 2000 points.
        QList<NativeAnchor> left;
        for (int i = 0; i < 2000; ++i)
            left.append(NativeAnchor{-10.0 - i * 0.01, 100.0 + i % 7});
        QVERIFY(projectNativeDrawing(drawing(QStringLiteral("brush"), left), viewport()).isEmpty());

        // Points lie half a pixel apart in x. Near the crests they are closer than 1.5 pixels and
        // get dropped; on the steep parts they are about 2 pixels apart, so thinning there is left
        // to the simplification.
        QList<NativeAnchor> wave;
        for (int i = 0; i < 2000; ++i)
            wave.append(NativeAnchor{i * 0.5, 250 + 100 * std::sin(i / 50.0)});
        const NativeDrawing brush = drawing(QStringLiteral("brush"), wave);
        const quint64 before = nativeStrokeLayoutsComputed();
        const auto first = projectNativeDrawing(brush, viewport(7));
        const auto again = projectNativeDrawing(brush, viewport(7));
        // Two projections under the same key add one layout: the second was answered from the
        // cache.
        QCOMPARE(nativeStrokeLayoutsComputed(), before + 1);
        QCOMPARE(first[0].points, again[0].points);
        QVERIFY(first[0].points.size() < 2000);
        // The first point survives thinning and simplification: sin 0 = 0 gives y = 250.
        QCOMPARE(first[0].points.first(), QPointF(0, 250));
        projectNativeDrawing(brush, viewport(8));
        QCOMPARE(nativeStrokeLayoutsComputed(), before + 2);
        // Two panes showing the same drawing each keep their layout: painting them in turn lays
        // nothing out again.
        projectNativeDrawing(brush, viewport(7));
        projectNativeDrawing(brush, viewport(8));
        // Had key 8 pushed out the layout of key 7, the last two calls would have brought the
        // count to before + 4.
        QCOMPARE(nativeStrokeLayoutsComputed(), before + 2);
        const auto highlighter = projectNativeDrawing(drawing(QStringLiteral("highlighter"), wave), viewport());
        QCOMPARE(highlighter[0].style.opacity, std::optional<double>(0.35));
    }

    void curves()
    {
        const auto plain = projectNativeDrawing(drawing(QStringLiteral("curve"), {{100, 100}, {300, 100}, {200, 0}}), viewport());
        QCOMPARE(primitiveKinds(plain), (QStringList{QStringLiteral("polygon"), QStringLiteral("path")}));
        // 48 segments have 49 points. The path ends at the second anchor; the third one bends the
        // curve.
        QCOMPARE(plain[1].points.size(), 49);
        QCOMPARE(plain[1].points.last(), QPointF(300, 100));
        NativeDrawing::Fields f;
        // The same three points, but with the bend placed second. This version yields the path
        // alone, without the background polygon seen above.
        f.geometryVersion = 1;
        const auto first = projectNativeDrawing(drawing(QStringLiteral("curve"), {{100, 100}, {200, 0}, {300, 100}}, f), viewport());
        QCOMPARE(primitiveKinds(first), QStringList{QStringLiteral("path")});
        NativeDrawingViewport tall = viewport();
        tall.width = 2000;
        NativeDrawing::Fields longer;
        longer.extendRight = true;
        // With no background polygon in front of it, the path is the first primitive, so
        // extended[0] is the curve itself.
        longer.showBackground = false;
        const auto extended =
            projectNativeDrawing(drawing(QStringLiteral("curve"), {{100, 100}, {110, 100}, {105, 90}}, longer), tall);
        // 32 × 17 = 544 segments, hence 545 points.
        QCOMPARE(extended[0].points.size(), int(std::ceil(32 * 17.0)) + 1);
    }

    void positionTools()
    {
        // Entry 200, stop 150 and target 300 risk 50 to gain 100, hence 2.00. Both later anchors
        // lie before the entry in time, which would give the boxes a negative width; the right
        // edge is held at 100 + 1 instead.
        const auto valid =
            projectNativeDrawing(drawing(QStringLiteral("long_position"), {{100, 200}, {50, 150}, {60, 300}}), viewport());
        QCOMPARE(primitiveKinds(valid), (QStringList{QStringLiteral("polygon"), QStringLiteral("polygon"),
                                                     QStringLiteral("line"), QStringLiteral("text")}));
        QCOMPARE(valid[0].points[1], QPointF(101, 200)); // never narrower than 1 px
        QCOMPARE(testing::primitiveTexts(valid), QStringList{QStringLiteral("R:R 2.00")});
        // A long position's stop must lie below its entry; 210 is above 200, so the message
        // replaces the boxes, the line and the ratio.
        const auto invalid =
            projectNativeDrawing(drawing(QStringLiteral("long_position"), {{100, 200}, {150, 210}, {150, 300}}), viewport());
        QCOMPARE(testing::primitiveTexts(invalid), QStringList{QStringLiteral("Invalid setup: review entry, stop and target")});
        QCOMPARE(invalid.size(), 1);
    }

    void cyclicLinesStayAboutOnePerColumn()
    {
        NativeDrawingViewport v = viewport();
        // Lines one second apart fall half a pixel apart, which would make about 2000 over a plot
        // 1000 pixels wide.
        v.x = [](double t) { return t / 2; };
        const auto lines = projectNativeDrawing(drawing(QStringLiteral("cyclic_lines"), {{0, 10}, {1, 10}}), v);
        QVERIFY(!lines.isEmpty());
        QVERIFY(lines.size() <= 1001);
        // The anchors are half a pixel apart, too close for a wave to be drawn.
        QVERIFY(projectNativeDrawing(drawing(QStringLiteral("sine_line"), {{100, 10}, {100.5, 20}}), viewport()).isEmpty());
    }

    void channelsAndForks()
    {
        // a base line through one time is offset sideways
        const auto channel = projectNativeDrawing(
            drawing(QStringLiteral("parallel_channel"), {{100, 100}, {100, 200}, {150, 120}}), viewport());
        // Moving a vertical base line up or down would leave it on itself, so the parallel takes
        // its shift from the third point's x: 150 - 100 = 50.
        QCOMPARE(channel[2].points, (QList<QPointF>{{150, 100}, {150, 200}}));
        NativeDrawing::Fields f;
        // One pair of tines comes from these five levels: the repeated 1 is drawn once, and 0, -1
        // and 5 add none.
        f.levels = QList<double>{1, 1, 0, -1, 5};
        const auto fork =
            projectNativeDrawing(drawing(QStringLiteral("pitchfork"), {{100, 250}, {300, 150}, {300, 350}}, f), viewport());
        // two dashed handles, the median, one pair of tines, the polygon
        QCOMPARE(primitiveKinds(fork), (QStringList{QStringLiteral("line"), QStringLiteral("line"), QStringLiteral("line"),
                                                    QStringLiteral("line"), QStringLiteral("line"),
                                                    QStringLiteral("polygon")}));
        // The median runs through y = 250, halfway between the second and third anchors, so the
        // level 1 tine starts on the second anchor, 100 above it.
        QCOMPARE(fork[3].points[0], QPointF(300, 150));
    }

    void gannAndSectors()
    {
        // Both anchors share a price, so the box has no height to divide and the hint is all that
        // is drawn.
        const auto flat = projectNativeDrawing(drawing(QStringLiteral("gannbox"), {{100, 100}, {200, 100}}), viewport());
        QCOMPARE(testing::primitiveTexts(flat), QStringList{QStringLiteral("Set distinct time and price points")});
        QCOMPARE(flat.size(), 1);
        NativeDrawing::Fields f;
        f.gannPricePerBar = 2;
        f.barIntervalSeconds = 60;
        const auto anchors =
            nativeGannDrawingAnchors(drawing(QStringLiteral("gannbox"), {{0, 100}, {600, 50}}, f));
        // 600 seconds at 60 a bar make ten bars, and 100 - 10 × 2 = 80. The second anchor's own
        // price, 50, merely tells that the box goes down.
        QCOMPARE(anchors[1].price, 80.0); // ten bars down at 2 a bar
        // a third point just past the start direction sweeps a small angle
        const auto sector =
            projectNativeDrawing(drawing(QStringLiteral("projection"), {{100, 100}, {200, 100}, {200, 99}}), viewport());
        // The third point is about 0.57 degrees off the start direction, which is 1 pixel at a
        // distance of 100, so the last point must stay close to y = 100.
        QVERIFY(std::abs(sector.last().points.last().y() - 100) < 2);
    }

    void raysBeyondThePlotDrawNothing()
    {
        NativeDrawing::Fields f;
        f.levels = QList<double>{1};
        const auto fork = projectNativeDrawing(
            drawing(QStringLiteral("pitchfork"), {{1100, 250}, {1200, 200}, {1200, 300}}, f), viewport());
        // The handles are kept although all three anchors lie right of the plot. Median and tines
        // start beyond x = 1000 and run further right, so clipping leaves nothing of them.
        QCOMPARE(primitiveKinds(fork).count(QStringLiteral("line")), 2); // only the handles; median and tines point away
    }
};

DEZ_TEST_MAIN(DrawingProjectionTest)
#include "drawing_projection_test.moc"
