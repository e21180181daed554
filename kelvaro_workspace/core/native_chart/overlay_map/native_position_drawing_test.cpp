/*
 * Paints position drawings onto a recording device and checks the calls that come back: texts,
 * rectangles, strokes, dashes and handles. position() builds the drawing, viewport() fixes the
 * scale and paint() joins them, so expected pixels follow from the prices: the entry at 2350 lies
 * at y 500, the target at 2380 at y 200 and the default stop at 2340 at y 600. Slots ending in
 * _data supply the rows for the slot of the same name. The slots share no painted state; each
 * makes its own device.
 */
#include "kelvaro_workspace/core/native_chart/overlay_map/native_position_drawing.h"

#include "testing/recording_painter.h"
#include "testing/test_main.h"

#include <QPainter>
#include <QtTest>

using namespace dez;
using dez::testing::RecordedPaint;
using dez::testing::RecordingPaintDevice;

namespace {
const QColor kDarkCanvas(0x13, 0x17, 0x22);

// 1000 × 800: a time is its own x, and each unit of price below 2400 is 10 pixels down.
NativeDrawingViewport viewport()
{
    NativeDrawingViewport v;
    v.width = 1000;
    v.height = 800;
    v.x = [](double t) { return t; };
    v.y = [](double p) { return (2400 - p) * 10; };
    return v;
}

// The anchors go in as entry, stop, target: the entry at the left time, the other two at the right
// one. Entry and target prices are fixed, so a caller moves only the stop.
NativeDrawing position(double from, double to, NativeDrawing::Fields fields = {}, double stop = 2340,
                       const QString &tool = QStringLiteral("long_position"))
{
    return NativeDrawing(QStringLiteral("p1"), tool, {{from, 2350}, {to, stop}, {to, 2380}}, fields);
}

// The device is held by pointer so that its address stays the same when the result moves out of
// paint(), where a painter is still bound to it.
struct Painted {
    bool answered = false;
    std::unique_ptr<RecordingPaintDevice> device = std::make_unique<RecordingPaintDevice>(QSize(1000, 800));
};

Painted paint(const NativeDrawing &d, bool selected = false, bool showLabels = true, QColor canvas = kDarkCanvas)
{
    Painted out;
    // Declared after out, so the painter is destroyed first and painting has ended before the
    // caller reads the recorded calls.
    QPainter painter(out.device.get());
    out.answered = paintNativePositionDrawing(painter, d, viewport(), canvas, true, 2, selected, showLabels);
    return out;
}
} // namespace

class NativePositionDrawingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void labelsByVisibleWidth_data()
    {
        QTest::addColumn<double>("to");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QStringList>("labels");
        // The target is 30 above the entry and the stop 10 below: 30 / 2350 is 1.28 %, 10 / 2350
        // is 0.43 %, and 30 / 10 gives the ratio 3.00. The loss carries the minus sign U+2212, not
        // a hyphen.
        QTest::newRow("400 pixels") << 500.0 << QString()
                                    << QStringList{"Target 2380.00 · +30.00 (1.28%)", "Entry 2350.00 · R:R 1:3.00",
                                                   "Stop 2340.00 · \u221210.00 (0.43%)"};
        QTest::newRow("200 pixels, compact") << 300.0 << QString() << QStringList{"TP 2380.00", "2350.00 · 3.00R", "SL 2340.00"};
        QTest::newRow("note trimmed") << 300.0 << "  Plan A " << QStringList{"TP 2380.00", "Plan A · 2350.00 · 3.00R", "SL 2340.00"};
        QTest::newRow("note of spaces") << 300.0 << "   " << QStringList{"TP 2380.00", "2350.00 · 3.00R", "SL 2340.00"};
    }
    void labelsByVisibleWidth()
    {
        QFETCH(double, to);
        QFETCH(QString, note);
        QFETCH(QStringList, labels);
        NativeDrawing::Fields fields;
        fields.text = note;
        const Painted p = paint(position(100, to, fields));
        QVERIFY(p.answered);
        // Compares the whole list, so the order target, entry, stop is checked too;
        // labelsSitOutsideTheirZones picks its labels by that order.
        QCOMPARE(p.device->texts(), labels);
    }

    // Profit and loss labels stand outside their zones; the entry label under its line.
    void labelsSitOutsideTheirZones()
    {
        const Painted p = paint(position(100, 500));
        const QStringList texts = p.device->texts();
        const RecordedPaint *target = p.device->text(texts[0]);
        const RecordedPaint *entry = p.device->text(texts[1]);
        const RecordedPaint *stop = p.device->text(texts[2]);
        // The baseline is the foot of the text, so a target label more than 4 pixels above the
        // zone's top at 200 lies wholly outside it. The other two must have their baselines below
        // the lines at 500 and 600.
        QVERIFY(target->baseline.y() < 200 - 4);
        QVERIFY(entry->baseline.y() > 500 + 4);
        QVERIFY(stop->baseline.y() > 600 + 4);
        QCOMPARE(entry->font.family(), QStringLiteral("Roboto"));
        QCOMPARE(entry->font.weight(), QFont::DemiBold);
        QCOMPARE(target->pen.color(), QColor(0x53, 0xD9, 0xB5));
    }

    void aNarrowSliverKeepsZonesButNoLabels()
    {
        // The position is 300 pixels wide but only x 0 to 30 is on the canvas. A fully visible one
        // of 200 pixels still has labels, so it is the visible width that decides.
        const Painted p = paint(position(-270, 30));
        QVERIFY(p.answered);
        QVERIFY(p.device->texts().isEmpty());
        QCOMPARE(p.device->calls(RecordedPaint::Rect).size(), 2);
        QCOMPARE(p.device->calls(RecordedPaint::Polygon).size(), 3);
        QVERIFY(paint(position(100, 500), false, false).device->texts().isEmpty()); // the chart's switch off
    }

    void notAPositionIsLeftToTheGenericPainter_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<int>("anchors");
        QTest::addColumn<double>("stop");
        QTest::newRow("stop dragged above entry") << "long_position" << 3 << 2360.0;
        // A target of 2380 above the entry and a stop of 2340 below it make a long plan, which a
        // short must refuse.
        QTest::newRow("short with a long's prices") << "short_position" << 3 << 2340.0;
        QTest::newRow("four anchors") << "long_position" << 4 << 2340.0;
        // Three anchors with valid long prices: here the tool name alone must cause the refusal.
        QTest::newRow("trend line") << "trend_line" << 3 << 2340.0;
    }
    void notAPositionIsLeftToTheGenericPainter()
    {
        QFETCH(QString, tool);
        QFETCH(int, anchors);
        QFETCH(double, stop);
        // The fourth point is used only by the row with four anchors; mid() cuts it off for the
        // others.
        QList<NativeAnchor> points{{100, 2350}, {500, stop}, {500, 2380}, {600, 2390}};
        const Painted p = paint(NativeDrawing(QStringLiteral("p1"), tool, points.mid(0, anchors)));
        QVERIFY(!p.answered);
        // Returning false is not enough: anything already painted would remain under the generic
        // drawing.
        QVERIFY(p.device->calls().isEmpty());
    }

    void zonesFillOnlyWithBackground()
    {
        const Painted filled = paint(position(100, 500));
        const auto rects = filled.device->calls(RecordedPaint::Rect);
        QCOMPARE(rects.size(), 2);
        // The profit zone comes first, from the target at y 200 down to the entry at 500; the loss
        // zone then runs from 500 to the stop at 600.
        QCOMPARE(rects[0].rect, QRectF(QPointF(100, 200), QPointF(500, 500)));
        QVERIFY(qAbs(rects[0].brush.color().alphaF() - 0.12) < 1e-3); // the fill opacity, in 16-bit alpha
        QCOMPARE(rects[1].rect, QRectF(QPointF(100, 500), QPointF(500, 600)));
        NativeDrawing::Fields bare;
        bare.showBackground = false;
        bare.color = QStringLiteral("#1a1f2b"); // about the canvas's own colour
        const Painted outlines = paint(position(100, 500, bare));
        QVERIFY(outlines.device->calls(RecordedPaint::Rect).isEmpty());
        const auto strokes = outlines.device->calls(RecordedPaint::Polygon);
        // Without fills the three strokes remain: two zone outlines and, last, the entry line.
        QCOMPARE(strokes.size(), 3);
        QCOMPARE(strokes[0].opacity, 0.7);
        QCOMPARE(strokes[2].pen.color(), QColor(0xE8, 0xED, 0xF5)); // the ink held against a dark canvas
    }

    // 5-pixel dashes every 9 pixels, the same at width 3; the entry line is 400 long, so its last
    // dash starts at 396 and is cut to 4.
    void dashedStrokesAreFivePixelDashes()
    {
        NativeDrawing::Fields fields;
        fields.dashed = true;
        fields.lineWidth = 3;
        fields.color = QStringLiteral("#f0b90b");
        const Painted p = paint(position(100, 500, fields));
        const auto paths = p.device->calls(RecordedPaint::Path);
        QCOMPARE(paths.size(), 3);
        const RecordedPaint &entry = paths[2];
        // A QPen dash pattern is measured in pen widths, so 5 units at width 3 would give 15
        // pixels. The lengths checked below must stay in pixels whatever the width.
        QCOMPARE(entry.pen.widthF(), 3.0);
        QCOMPARE(entry.pen.color(), QColor(0xf0, 0xb9, 0x0b));
        QList<double> lengths;
        QList<double> starts;
        // Each dash of a straight line is a pair of elements, a move and a line. Subtracting 100,
        // the entry's x, gives starts counted from the line's own beginning.
        for (int i = 0; i + 1 < entry.path.elementCount(); i += 2) {
            const auto a = entry.path.elementAt(i);
            const auto b = entry.path.elementAt(i + 1);
            starts.append(a.x - 100);
            lengths.append(b.x - a.x);
        }
        // Starts run 0, 9, 18 up to 44 × 9 = 396, which makes 45 dashes within 400 pixels.
        QCOMPARE(starts.size(), 45);
        QCOMPARE(starts[1], 9.0);
        QCOMPARE(lengths.first(), 5.0);
        QCOMPARE(starts.last(), 396.0);
        QCOMPARE(lengths.last(), 4.0);
        // A dash that meets a zone corner turns it: the outline is one contour of dashes.
        QVERIFY(paths[0].path.elementCount() > 0);
    }

    void selectedShowsFourHandles()
    {
        QVERIFY(paint(position(100, 500)).device->calls(RecordedPaint::Ellipse).isEmpty());
        const auto rings = paint(position(100, 500), true).device->calls(RecordedPaint::Ellipse);
        // Two ellipses for each of the four handles; the first is 12 pixels across and centred on
        // the entry anchor at (100, 500).
        QCOMPARE(rings.size(), 8);
        QCOMPARE(rings[0].rect, QRectF(94, 494, 12, 12));
        QCOMPARE(rings[0].brush.color(), QColor(0x19, 0x23, 0x2D));
        QCOMPARE(rings[3].rect.center(), QPointF(500, 600)); // the stop at the latest time
        QCOMPARE(rings[7].pen.widthF(), 2.0);
    }
};

// The class with Q_OBJECT is declared in a .cpp, so the moc output has to be included after it.
DEZ_TEST_MAIN(NativePositionDrawingTest)
#include "native_position_drawing_test.moc"
