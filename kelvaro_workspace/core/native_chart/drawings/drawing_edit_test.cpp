/*
 * Checks handles, hit testing, distances, text boxes and text resizing, together with the thinning
 * of freehand strokes. Most tests are tables of input and expected result. Where a screen is
 * needed, the identity viewport lets time and price be read directly as x and y pixels, so the
 * anchors in the tables can be compared with pointer positions by eye. The hit tests share one
 * chart, whose drawings are placed so that overlaps, hidden drawings and drawings that cannot be
 * projected meet at chosen points; moving one of them can change several rows.
 */
#include "kelvaro_workspace/core/native_chart/drawings/drawing_edit.h"

#include "testing/test_main.h"

#include "kelvaro_workspace/core/native_chart/drawings/drawing_test_viewport.h"

#include <QtTest>

using namespace dez;
using namespace dez::testing;

// Makes the list known to Qt's meta-type system, through which the table columns and QFETCH pass
// their values.
Q_DECLARE_METATYPE(QList<dez::NativePrimitive>)

namespace {
// Gives each drawing its own id, by which the hit tests tell which one was found.
NativeDrawing named(const QString &id, const QString &tool, QList<NativeAnchor> anchors, NativeDrawing::Fields f = {})
{
    return NativeDrawing(id, tool, std::move(anchors), std::move(f));
}

NativeDrawing::Fields hidden()
{
    NativeDrawing::Fields f;
    f.visible = false;
    return f;
}

// Unfilled unless asked, so a row has to state when the inside of a polygon should count.
NativePrimitive primitive(const QString &kind, QList<QPointF> points, bool fill = false)
{
    NativePrimitiveStyle style;
    style.fill = fill;
    return NativePrimitive(kind, std::move(points), style);
}

// A chart of drawings in painting order, the last on top.
QList<NativeDrawing> chart()
{
    // "short" is 10 px long, so both its ends are within reach from the middle. "hidden" covers
    // parts of "box" and "top". "broken" has one anchor where a trend line needs two, and
    // "unknown" has no such tool; both lie on "floor", which must still be found beneath them.
    return {named(QStringLiteral("floor"), QStringLiteral("horizontal_line"), {{0, 450}}),
            named(QStringLiteral("line"), QStringLiteral("trend_line"), {{100, 100}, {300, 100}}),
            named(QStringLiteral("short"), QStringLiteral("trend_line"), {{400, 100}, {410, 100}}),
            named(QStringLiteral("box"), QStringLiteral("rectangle"), {{600, 200}, {800, 400}}),
            named(QStringLiteral("hidden"), QStringLiteral("rectangle"), {{700, 300}, {900, 420}}, hidden()),
            named(QStringLiteral("top"), QStringLiteral("rectangle"), {{760, 360}, {880, 410}}),
            named(QStringLiteral("broken"), QStringLiteral("trend_line"), {{50, 450}}),
            named(QStringLiteral("unknown"), QStringLiteral("no_such_tool"), {{50, 450}})};
}
} // namespace

class DrawingEditTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void handles_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QList<NativeAnchor>>("anchors");
        QTest::addColumn<int>("geometryVersion");
        QTest::addColumn<QList<NativeAnchor>>("handles");
        const NativeAnchor a{100, 10}, b{200, 20};
        // The midpoints come from time 150 and price 15, halfway between the two anchors.
        QTest::newRow("rectangle: corners, then edge midpoints")
            << "rectangle" << QList<NativeAnchor>{a, b} << 2
            << QList<NativeAnchor>{a, b, {200, 10}, {100, 20}, {150, 10}, {200, 15}, {150, 20}, {100, 15}};
        // A third anchor means the drawing is no longer treated as a box, and the anchors come
        // back as stored.
        QTest::newRow("rectangle of three anchors") << "rectangle" << QList<NativeAnchor>{a, b, {300, 30}} << 2
                                                    << QList<NativeAnchor>{a, b, {300, 30}};
        // The latest time, 160, belongs to the second anchor; the third moves from 150 to it, and
        // a fourth handle is added at the entry price.
        QTest::newRow("long position: entry, then the right edge")
            << "long_position" << QList<NativeAnchor>{{100, 50}, {160, 40}, {150, 70}} << 2
            << QList<NativeAnchor>{{100, 50}, {160, 40}, {160, 70}, {160, 50}};
        QTest::newRow("date range") << "date_range" << QList<NativeAnchor>{a, b} << 2
                                    << QList<NativeAnchor>{a, {200, 10}};
        QTest::newRow("price range") << "price_range" << QList<NativeAnchor>{a, b} << 2
                                     << QList<NativeAnchor>{a, {100, 20}};
        // The third handle is worked out: the second anchor's time with the price halfway between
        // 10 and 20.
        QTest::newRow("two-anchor pitchfan") << "pitchfan" << QList<NativeAnchor>{a, b} << 2
                                             << QList<NativeAnchor>{a, b, {200, 15}};
        // The same anchors with geometry version 1 stay as they are, with no handle added.
        QTest::newRow("two-anchor pitchfan of the first geometry") << "pitchfan" << QList<NativeAnchor>{a, b} << 1
                                                                   << QList<NativeAnchor>{a, b};
        // The middle handle is put between the two, at the second time and the first price, and
        // the stored end moves from index 1 to index 2.
        QTest::newRow("two-anchor sector") << "projection" << QList<NativeAnchor>{a, b} << 2
                                           << QList<NativeAnchor>{a, {200, 10}, b};
        // Five anchors in, four handles out: the fifth cannot be grabbed.
        QTest::newRow("double combo of five") << "elliott_double_combo"
                                              << QList<NativeAnchor>{a, b, {300, 30}, {400, 40}, {500, 50}} << 2
                                              << QList<NativeAnchor>{a, b, {300, 30}, {400, 40}};
        // Strokes are cut down to their ends above two points only; with two, both ways give the
        // same list.
        QTest::newRow("brush of two") << "brush" << QList<NativeAnchor>{a, b} << 2 << QList<NativeAnchor>{a, b};
        QTest::newRow("trend line") << "trend_line" << QList<NativeAnchor>{a, b} << 2 << QList<NativeAnchor>{a, b};
    }
    void handles()
    {
        QFETCH(QString, tool);
        QFETCH(QList<NativeAnchor>, anchors);
        QFETCH(int, geometryVersion);
        QFETCH(QList<NativeAnchor>, handles);
        NativeDrawing::Fields f;
        f.geometryVersion = geometryVersion;
        // Compared as whole lists, because a handle is later named by its index.
        QCOMPARE(nativeDrawingHandles(testDrawing(tool, anchors, f)), handles);
    }

    void longStrokesOfferTheirEnds()
    {
        QList<NativeAnchor> stroke;
        for (int i = 0; i < 500; ++i)
            stroke.append({double(i), double(i % 7)});
        // 500 points come down to two handles, (0, 0) and (499, 2), the last price being 499 % 7.
        QCOMPARE(nativeDrawingHandles(testDrawing(QStringLiteral("brush"), stroke)),
                 (QList<NativeAnchor>{stroke.first(), stroke.last()}));
    }

    void gannHandlesFollowTheScale()
    {
        NativeDrawing::Fields f;
        f.gannPricePerBar = 2;
        f.barIntervalSeconds = 60;
        const NativeDrawing d = testDrawing(QStringLiteral("gannbox_square"), {{0, 100}, {600, 50}}, f);
        // 600 seconds at 60 per bar are 10 bars, and at 2 per bar the price moves by 20. The
        // stored end lies below the start, so the handle goes down from 100 to 80.
        QCOMPARE(nativeDrawingHandles(d), (QList<NativeAnchor>{{0, 100}, {600, 80}}));
        // the chart's own bar count wins over the stored interval
        QCOMPARE(nativeDrawingHandles(d, [](double t) { return t / 120; }), (QList<NativeAnchor>{{0, 100}, {600, 90}}));
    }

    void volumeHandlesSitOnTheNearestClose_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<double>("y");
        // 30 from the bar at 200 and 70 from the one at 100, so the close of 30 is taken.
        QTest::newRow("nearer the later bar") << 170.0 << 30.0;
        QTest::newRow("halfway: the earlier bar") << 150.0 << 20.0;
    }
    void volumeHandlesSitOnTheNearestClose()
    {
        QFETCH(double, time);
        QFETCH(double, y);
        NativeDrawingViewport v = identityViewport();
        // The later bar stands first in the list, so the halfway row fails if the tie goes to
        // whichever bar is met first.
        v.bars = {Bar{200, 1, 1, 1, 30, 5}, Bar{100, 1, 1, 1, 20, 5}};
        const auto handles =
            nativeDrawingScreenHandles(testDrawing(QStringLiteral("anchored_vwap"), {{time, 400}}), v);
        // x stays at the anchor's own time and does not jump to the bar; the anchor's price of 400
        // is not used.
        QCOMPARE(handles, (QList<QPointF>{{time, y}}));
    }

    void sectorEndHandleRidesTheCircle()
    {
        // radius 100 from the first to the middle handle; the stored end lies 50 away at 45 degrees
        const auto handles = nativeDrawingScreenHandles(
            testDrawing(QStringLiteral("projection"), {{300, 300}, {400, 300}, {300 + 25 * M_SQRT2, 300 - 25 * M_SQRT2}}),
            identityViewport());
        // Checked before handles[2] is read.
        QCOMPARE(handles.size(), 3);
        // The stored offset is doubled from 25 * sqrt(2) to 50 * sqrt(2) on both axes, from 50 to
        // 100 px in length. The small margin allows for floating-point rounding.
        QVERIFY(std::abs(handles[2].x() - (300 + 50 * M_SQRT2)) < 1e-9);
        QVERIFY(std::abs(handles[2].y() - (300 - 50 * M_SQRT2)) < 1e-9);
    }

    void hits_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("drawing"); // empty: nothing hit
        QTest::addColumn<int>("handle");      // -1: the body
        // The pointer is straight below the first handle at (100, 100); exactly 14 still counts.
        QTest::newRow("handle 14 px away") << QPointF(100, 114) << "line" << "line" << 0;
        // The line itself is as far away as its handle here, so the second pass finds nothing
        // either.
        QTest::newRow("14.01 px misses handle and body") << QPointF(100, 114.01) << "line" << "" << -1;
        // The handles at 400 and 410 are both 5 px away, and index 1 wins.
        QTest::newRow("equally near handles: the later") << QPointF(405, 100) << "short" << "short" << 1;
        QTest::newRow("not selected: the body") << QPointF(405, 100) << "" << "short" << -1;
        // The handles of "line" are far away, so its selection does not keep the body of "short"
        // from being found.
        QTest::newRow("selected elsewhere: the body") << QPointF(405, 100) << "line" << "short" << -1;
        // 50 px from the nearest edges, so only the fill can make this a hit.
        QTest::newRow("inside a filled box") << QPointF(650, 250) << "" << "box" << -1;
        // The point is on the right edge of "box" and inside both "hidden" and "top"; "top" is the
        // last of the visible ones.
        QTest::newRow("overlap: the one painted last") << QPointF(800, 380) << "" << "top" << -1;
        // Inside "hidden" and "box", and about 28 px from the nearest corner of "top", which is
        // out of reach.
        QTest::newRow("hidden drawing passed over") << QPointF(740, 340) << "" << "box" << -1;
        // Exactly on a corner of "hidden". "top" is about 22 px away and "floor" 30, so nothing
        // else can answer.
        QTest::newRow("hidden selected drawing has no handles") << QPointF(900, 420) << "hidden" << "" << -1;
        // The pointer is on the only anchor of "broken" and "unknown", which are asked first and
        // passed over without an error.
        QTest::newRow("drawings that do not project are absent") << QPointF(50, 450) << "" << "floor" << -1;
    }
    void hits()
    {
        QFETCH(QPointF, point);
        QFETCH(QString, selected);
        QFETCH(QString, drawing);
        QFETCH(int, handle);
        // An empty text in the table stands for no selection and becomes nullopt.
        const auto hit = hitNativeDrawings(chart(), identityViewport(), point,
                                           selected.isEmpty() ? std::nullopt : std::optional<QString>(selected));
        QCOMPARE(hit ? hit->drawing.id() : QString(), drawing);
        // The handle is compared only after a hit; in rows that expect nothing the -1 is a filler.
        if (hit)
            QCOMPARE(hit->handle ? *hit->handle : -1, handle);
    }

    void labelsCatchThePointerOnlyWhenShown_data()
    {
        QTest::addColumn<bool>("showLabels");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<bool>("hit");
        // the label's box starts 39.2 px under the line's midpoint
        QTest::newRow("on the label") << true << QPointF(220, 300) << true;
        // The pointer is 50 px from the line at 250, so with the label left out nothing is within
        // reach.
        QTest::newRow("on a hidden label") << false << QPointF(220, 300) << false;
        // Hiding the labels must not hide the line.
        QTest::newRow("on the line, labels hidden") << false << QPointF(220, 250) << true;
    }
    void labelsCatchThePointerOnlyWhenShown()
    {
        QFETCH(bool, showLabels);
        QFETCH(QPointF, point);
        QFETCH(bool, hit);
        NativeDrawing::Fields f;
        f.text = QStringLiteral("Label");
        f.showLabels = showLabels;
        const auto found = hitNativeDrawings({testDrawing(QStringLiteral("trend_line"), {{100, 250}, {300, 250}}, f)},
                                             identityViewport(), point, std::nullopt);
        QCOMPARE(found.has_value(), hit);
    }

    void distances_data()
    {
        QTest::addColumn<QList<NativePrimitive>>("primitives");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<double>("distance");
        const QList<QPointF> triangle{{0, 0}, {100, 0}, {0, 100}};
        QTest::newRow("inside a filled triangle")
            << QList<NativePrimitive>{primitive(QStringLiteral("polygon"), triangle, true)} << QPointF(10, 20) << 0.0;
        // 10 px from the left edge and 20 from the one along y = 0. Without a fill the nearest
        // edge counts, not the inside.
        QTest::newRow("inside an unfilled triangle")
            << QList<NativePrimitive>{primitive(QStringLiteral("polygon"), triangle)} << QPointF(10, 20) << 10.0;
        // The nearest edge is the one from the last point back to the first, the diagonal, at 30 /
        // sqrt(2) or about 21.2.
        QTest::newRow("a polygon closes") << QList<NativePrimitive>{primitive(QStringLiteral("polygon"), {{0, 0}, {100, 0}, {100, 100}})}
                                          << QPointF(30, 60) << 30 / M_SQRT2;
        // The same points without the closing edge: 60 to the first segment and 70 to the second.
        QTest::newRow("a path stays open") << QList<NativePrimitive>{primitive(QStringLiteral("path"), {{0, 0}, {100, 0}, {100, 100}})}
                                           << QPointF(30, 60) << 60.0;
        // 3 px to the left and 4 above the corner, so the distance is 5.
        QTest::newRow("beside a text box")
            << QList<NativePrimitive>{primitive(QStringLiteral("text"), {{10, 10}, {50, 30}})} << QPointF(7, 6) << 5.0;
        QTest::newRow("inside a text box")
            << QList<NativePrimitive>{primitive(QStringLiteral("text"), {{10, 10}, {50, 30}})} << QPointF(20, 20) << 0.0;
        // With one point there is no box, and the text is measured as a point.
        QTest::newRow("a one-point text") << QList<NativePrimitive>{primitive(QStringLiteral("text"), {{10, 10}})}
                                          << QPointF(13, 14) << 5.0;
        // Past the end at (10, 0) the distance is taken to that end, 3 across and 4 down, and not
        // the 4 to the endless line.
        QTest::newRow("past a segment's end") << QList<NativePrimitive>{primitive(QStringLiteral("line"), {{0, 0}, {10, 0}})}
                                              << QPointF(13, 4) << 5.0;
        // 7 px to the first line and 2 to the second; the third has no points and must be skipped
        // without changing the result.
        QTest::newRow("the nearest of several")
            << QList<NativePrimitive>{primitive(QStringLiteral("line"), {{0, 0}, {10, 0}}),
                                      primitive(QStringLiteral("line"), {{0, 5}, {10, 5}}),
                                      primitive(QStringLiteral("line"), {}, false)}
            << QPointF(5, 7) << 2.0;
        QTest::newRow("nothing") << QList<NativePrimitive>{} << QPointF(0, 0) << qInf();
    }
    void distances()
    {
        QFETCH(QList<NativePrimitive>, primitives);
        QFETCH(QPointF, point);
        QFETCH(double, distance);
        // QCOMPARE allows a small relative difference between doubles, which the rows with square
        // roots need.
        QCOMPARE(nativeDrawingDistance(primitives, point), distance);
    }

    void textBoxes_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QList<NativeAnchor>>("anchors");
        QTest::addColumn<QRectF>("box"); // null: none
        // The box starts at the anchor and is 33.6 wide and 18.2 high, from the text size of 14.
        QTest::newRow("text") << "text" << QList<NativeAnchor>{{100, 100}} << QRectF(100, 100, 4 * 0.6 * 14, 1.3 * 14);
        // the text sits 6 and 4 px inside its box, which rises 1.3 × size + 20 above the anchor
        QTest::newRow("note") << "note" << QList<NativeAnchor>{{100, 200}}
                              << QRectF(118, 200 - 1.3 * 14 - 16, 4 * 0.6 * 14, 1.3 * 14);
        // Both anchors are good, so it is the tool that gives no box.
        QTest::newRow("not a text tool") << "rectangle" << QList<NativeAnchor>{{100, 100}, {200, 200}} << QRectF();
        // The tool has a text box, but the drawing cannot be projected, which is answered with no
        // box and not with an exception.
        QTest::newRow("callout without its second anchor") << "callout" << QList<NativeAnchor>{{100, 100}} << QRectF();
    }
    void textBoxes()
    {
        QFETCH(QString, tool);
        QFETCH(QList<NativeAnchor>, anchors);
        QFETCH(QRectF, box);
        const auto found = nativeDrawingTextBox(testDrawing(tool, anchors), identityViewport());
        QCOMPARE(found.value_or(QRectF()), box);
        // Told apart from a box that merely equals the default: a null rectangle in the table
        // means that no value may come back.
        QCOMPARE(found.has_value(), !box.isNull());
    }

    void textBoxNeverHasANegativeSize()
    {
        NativeDrawingViewport v = identityViewport();
        // A measured width of -5 must end as 0, while the height of 10 passes unchanged.
        v.measureText = [](const QString &, double) { return QSizeF(-5, 10); };
        const auto box = nativeDrawingTextBox(testDrawing(QStringLiteral("text"), {{100, 100}}), v);
        QCOMPARE(box, std::optional<QRectF>(QRectF(100, 100, 0, 10)));
        // The right edge is 100 and the bottom 110, each moved out by 8.
        QCOMPARE(nativeDrawingTextResizeHandle(*box), QPointF(108, 118));
    }

    void resizedTextSize_data()
    {
        QTest::addColumn<QPointF>("handle");
        QTest::addColumn<QPointF>("pointer");
        QTest::addColumn<double>("size");
        // text size 20, the box's origin at (0, 0)
        QTest::newRow("twice along the diagonal") << QPointF(10, 10) << QPointF(20, 20) << 40.0;
        // Projected on the diagonal, (20, 0) ends at (10, 10), which is the handle itself, so the
        // size stays at 20.
        QTest::newRow("across the diagonal") << QPointF(10, 10) << QPointF(20, 0) << 20.0;
        // The scale is -0.5 and the size -10, raised to the lower bound.
        QTest::newRow("back past the corner") << QPointF(10, 10) << QPointF(-5, -5) << 8.0;
        // Six times 20 would be 120, cut to the upper bound.
        QTest::newRow("beyond the largest") << QPointF(10, 10) << QPointF(60, 60) << 96.0;
        QTest::newRow("rounded half away from zero") << QPointF(40, 0) << QPointF(45, 0) << 23.0; // 22.5
        // The diagonal is about 0.7 px, under the limit of one, so the pointer is ignored.
        QTest::newRow("handle too near the origin") << QPointF(0.5, 0.5) << QPointF(60, 60) << 20.0;
    }
    void resizedTextSize()
    {
        QFETCH(QPointF, handle);
        QFETCH(QPointF, pointer);
        QFETCH(double, size);
        NativeDrawing::Fields f;
        f.textSize = 20;
        QCOMPARE(nativeResizedTextSize(testDrawing(QStringLiteral("text"), {{0, 0}}, f), QPointF(0, 0), handle, pointer), size);
    }

    void strokeSimplification_data()
    {
        QTest::addColumn<QList<QPointF>>("stroke");
        QTest::addColumn<QList<QPointF>>("kept");
        // Two points come back untouched, even when they are equal.
        QTest::newRow("two points") << QList<QPointF>{{0, 0}, {0, 0}} << QList<QPointF>{{0, 0}, {0, 0}};
        QTest::newRow("collinear") << QList<QPointF>{{0, 0}, {5, 0}, {10, 0}} << QList<QPointF>{{0, 0}, {10, 0}};
        // The limit is inclusive: a point exactly 0.4 px off goes, and the next row shows 0.41
        // staying.
        QTest::newRow("0.4 px off the chord") << QList<QPointF>{{0, 0}, {5, 0.4}, {10, 0}} << QList<QPointF>{{0, 0}, {10, 0}};
        QTest::newRow("0.41 px off the chord") << QList<QPointF>{{0, 0}, {5, 0.41}, {10, 0}}
                                               << QList<QPointF>{{0, 0}, {5, 0.41}, {10, 0}};
        // The middle point is 0.1 px off the endless line but about 10 px past the end of the
        // segment, so dropping it would lose the turn.
        QTest::newRow("distance to the segment, not the line")
            << QList<QPointF>{{0, 0}, {20, 0.1}, {10, 0}} << QList<QPointF>{{0, 0}, {20, 0.1}, {10, 0}};
        // First and last point are the same, so the chord has no length; the corners are 10 px or
        // more from it and must all remain.
        QTest::newRow("closed loop") << QList<QPointF>{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}
                                     << QList<QPointF>{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    }
    void strokeSimplification()
    {
        QFETCH(QList<QPointF>, stroke);
        QFETCH(QList<QPointF>, kept);
        QCOMPARE(simplifyNativeStroke(stroke), kept);
    }
};

DEZ_TEST_MAIN(DrawingEditTest)
#include "drawing_edit_test.moc"
