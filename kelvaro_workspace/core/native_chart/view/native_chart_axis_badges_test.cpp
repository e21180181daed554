/*
 * Checks how paintNativeChartAxisBadges places, drops and colours price badges by painting onto a
 * recording device. Each test paints inside an inner block, so the QPainter is destroyed and
 * painting has ended before the recorded calls are read. Rounded boxes come back as path calls,
 * connectors as line calls and labels as text calls.
 */
#include "kelvaro_workspace/core/native_chart/view/native_chart_axis_badges.h"
#include "testing/recording_painter.h"
#include "testing/test_main.h"

#include <QPainter>
#include <QtTest>

using namespace dez;
using dez::testing::RecordedPaint;
using dez::testing::RecordingPaintDevice;

namespace {

constexpr double kTextSize = 10; // one badge line is 13 pixels, a one-line box 17
constexpr double kAxisX = 400;
constexpr double kAxisWidth = 78;

struct Box {
    double top;
    double height;
};

// The rounded badge boxes in the order they were drawn.
QList<Box> boxes(const RecordingPaintDevice &device)
{
    QList<Box> found;
    for (const auto &call : device.calls(RecordedPaint::Path))
        found.append({call.rect.top(), call.rect.height()});
    return found;
}

// The key doubles as the badge's single text line, so texts() on the device tells which badge was
// drawn and the box is one line high.
NativeChartAxisBadge badge(QString key, double y, int priority = 0, QColor color = QColor(0x28, 0x64, 0xED))
{
    return {key, y, {key}, color, priority};
}

} // namespace

class NativeChartAxisBadgesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Two badges want y 200. The first stays centred on its price, with its top at 200 - 8.5 =
    // 191.5; the second starts below it after a gap of 2, at 210.5.
    void badgesAtOnePricePushEachOtherApart()
    {
        RecordingPaintDevice device;
        {
            QPainter p(&device);
            paintNativeChartAxisBadges(p, {badge(QStringLiteral("last"), 200), badge(QStringLiteral("study"), 200)},
                                       true, kTextSize, 400, kAxisWidth, kAxisX);
        }
        const auto drawn = boxes(device);
        QCOMPARE(drawn.size(), qsizetype(2));
        QCOMPARE(drawn[0].top, 200 - 17 / 2.0);
        QCOMPARE(drawn[1].top, drawn[0].top + 17 + 2);
        // only the pushed badge points back at its price
        const auto connectors = device.calls(RecordedPaint::Line);
        QCOMPARE(connectors.size(), qsizetype(1));
        // The connector runs from the true price at the axis edge to the middle of the moved box,
        // here from (400, 200) to (403, 219).
        QCOMPARE(connectors[0].line.p1(), QPointF(kAxisX, 200));
        QCOMPARE(connectors[0].line.p2(), QPointF(kAxisX + 3, drawn[1].top + 17 / 2.0));
        // Boxes are inset by 2 pixels on both sides of the axis: left 402, width 74.
        for (const auto &call : device.calls(RecordedPaint::Path)) {
            QCOMPARE(call.rect.left(), kAxisX + 2);
            QCOMPARE(call.rect.width(), kAxisWidth - 4);
        }
    }

    // Two boxes and their gap need 17 + 2 + 17 = 36 pixels, more than the plot height of 30, so
    // one has to go. The survivor is listed second, which shows that priority decides and not list
    // order.
    void aShortPaneKeepsOnlyTheHigherPriority()
    {
        RecordingPaintDevice device;
        {
            QPainter p(&device);
            paintNativeChartAxisBadges(p, {badge(QStringLiteral("low"), 10, 1), badge(QStringLiteral("high"), 10, 5)},
                                       true, kTextSize, 30, kAxisWidth, kAxisX);
        }
        QCOMPARE(boxes(device).size(), qsizetype(1));
        QCOMPARE(device.texts(), QStringList{QStringLiteral("high")});
    }

    void withoutTheSwitchBadgesMayOverlap()
    {
        RecordingPaintDevice device;
        {
            QPainter p(&device);
            paintNativeChartAxisBadges(p, {badge(QStringLiteral("a"), 200), badge(QStringLiteral("b"), 200)}, false,
                                       kTextSize, 400, kAxisWidth, kAxisX);
        }
        const auto drawn = boxes(device);
        QCOMPARE(drawn.size(), qsizetype(2));
        QCOMPARE(drawn[0].top, drawn[1].top);
        QVERIFY(device.calls(RecordedPaint::Line).isEmpty());
    }

    // The plot spans y 0 to 400, so -1 and 401 lie just outside it. The check covers recorded
    // calls of every kind, not just boxes.
    void badgesWithoutLinesOrOutsideThePlotAreLeftOut()
    {
        RecordingPaintDevice device;
        {
            QPainter p(&device);
            NativeChartAxisBadge empty = badge(QStringLiteral("empty"), 100);
            empty.lines.clear();
            paintNativeChartAxisBadges(p, {empty, badge(QStringLiteral("above"), -1), badge(QStringLiteral("below"), 401)},
                                       true, kTextSize, 400, kAxisWidth, kAxisX);
        }
        QVERIFY(device.calls().isEmpty());
    }

    // Opaque colours must reach the box unchanged. The translucent row has alpha 0, so nothing of
    // its white remains and the fill is the plain axis grey, which takes white ink.
    void textContrastsWithTheBox_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("ink");
        QTest::newRow("white") << QColor(Qt::white) << QColor(Qt::white) << QColor(0x0F, 0x0F, 0x0F);
        QTest::newRow("dark blue") << QColor(0x10, 0x20, 0x80) << QColor(0x10, 0x20, 0x80) << QColor(Qt::white);
        QTest::newRow("translucent white over the axis grey")
            << QColor(255, 255, 255, 0) << QColor(0x20, 0x20, 0x20) << QColor(Qt::white);
    }
    void textContrastsWithTheBox()
    {
        QFETCH(QColor, color);
        QFETCH(QColor, fill);
        QFETCH(QColor, ink);
        RecordingPaintDevice device;
        {
            QPainter p(&device);
            paintNativeChartAxisBadges(p, {badge(QStringLiteral("k"), 100, 0, color)}, true, kTextSize, 400,
                                       kAxisWidth, kAxisX);
        }
        QCOMPARE(device.calls(RecordedPaint::Path).first().brush.color(), fill);
        const auto text = device.calls(RecordedPaint::Text).first();
        QCOMPARE(text.pen.color(), ink);
        QCOMPARE(text.font.family(), QStringLiteral("Roboto"));
    }
};

DEZ_TEST_MAIN(NativeChartAxisBadgesTest)
#include "native_chart_axis_badges_test.moc"
