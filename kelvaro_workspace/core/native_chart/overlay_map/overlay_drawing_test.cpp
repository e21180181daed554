/*
 * Checks how overlay maps and colour texts turn into colours, shapes and painted calls. Maps are
 * built from JSON, read through ChartOverlay::read or painted through paintOverlay, and the result
 * is judged in three ways: by the fields of the read overlay, by the calls a recording device
 * kept, or by the pixels of an image. Most slots are paired with a _data slot whose rows Qt Test
 * feeds to them one at a time. The fixed geometry is const, so no test can change what the next
 * one sees.
 */
#include "kelvaro_workspace/core/native_chart/overlay_map/overlay_drawing.h"

#include "kelvaro_workspace/core/native_chart/view/chart_geometry.h"
#include "testing/recording_painter.h"
#include "testing/test_main.h"

#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QtTest>

using namespace dez;
using dez::testing::RecordedPaint;
using dez::testing::RecordingPaintDevice;

namespace {
constexpr double kT0 = 1'700'000'000;

// Bar i stands at kT0 + 60 * i with prices around 100 + i, so 120 bars span 99 to 220 and the
// prices 150 to 160 used below fall inside.
QList<Bar> minuteBars(int n)
{
    QList<Bar> bars;
    for (int i = 0; i < n; ++i)
        bars.append(Bar{kT0 + 60.0 * i, 100.0 + i, 101.0 + i, 99.0 + i, 100.5 + i, 0});
    return bars;
}

QJsonObject point(double time, double price)
{
    return QJsonObject{{QStringLiteral("time"), time}, {QStringLiteral("price"), price}};
}
} // namespace

class OverlayDrawingTest : public QObject {
    Q_OBJECT

    const ChartGeometry geometry{minuteBars(120), QSizeF(800, 400), 90, 0};

private Q_SLOTS:
    void colourTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRgb>("argb");
        QTest::newRow("#RRGGBB is opaque") << "#0a84ff" << QRgb(0xFF0A84FF);
        // Half of 255 is 127.5, so 127 and 128 (0x80) are both fair roundings; the check allows
        // one step of difference for this.
        QTest::newRow("rgba keeps its opacity") << "rgba(10, 132, 255, 0.5)" << QRgb(0x800A84FF);
        QTest::newRow("an opacity above 1 is opaque") << "rgba(10, 132, 255, 1.7)" << QRgb(0xFF0A84FF);
        QTest::newRow("a negative opacity is clear") << "rgba(10, 132, 255, -3)" << QRgb(0x000A84FF);
        // The component keeps its low eight bits, 256 & 0xFF = 0, and is not held at 255, which
        // would give red.
        QTest::newRow("256 wraps to black") << "rgb(256, 0, 0)" << QRgb(0xFF000000);
        QTest::newRow("two numbers are no colour") << "rgb(1, 2)" << QRgb(0xFF0A84FF);
        QTest::newRow("a name is no colour") << "blue" << QRgb(0xFF0A84FF);
        QTest::newRow("alpha first") << "#80FF0000" << QRgb(0x80FF0000);
        // Without a "#" no opaque byte is put in front, so the alpha 0x80 comes from the digits
        // themselves.
        QTest::newRow("sixteen digits keep the low bits") << "0000000080ff0000" << QRgb(0x80FF0000);
        // Its low 32 bits equal those of the row above, yet 32 digits exceed the limit of 16 and
        // the default colour comes back instead.
        QTest::newRow("a longer number is not hexadecimal") << "#00000000000000000000000080ff0000" << QRgb(0xFF0A84FF);
    }
    void colourTexts()
    {
        QFETCH(QString, text);
        QFETCH(QRgb, argb);
        const QColor colour = overlayColor(text);
        QCOMPARE(colour.rgb() & 0xFFFFFF, argb & 0xFFFFFF);
        QVERIFY2(std::abs(colour.alpha() - int(qAlpha(argb))) <= 1, qPrintable(QString::number(colour.alpha())));
    }

    void themeInks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QRgb>("rgb");
        QTest::newRow("gold stays on dark") << "#d6b76b" << true << QRgb(0xFFD6B76B);
        QTest::newRow("gold darkens on light") << "#d6b76b" << false << QRgb(0xFF967326);
        QTest::newRow("green lightens on dark") << "#14856c" << true << QRgb(0xFF37BDA0);
        // The replacement looks for the exact lower-case text, so this gold passes unreplaced to
        // overlayColor even on the light theme.
        QTest::newRow("upper case is not replaced") << "#D6B76B" << false << QRgb(0xFFD6B76B);
    }
    void themeInks()
    {
        QFETCH(QString, text);
        QFETCH(bool, dark);
        QTEST(overlayInk(text, dark).rgba(), "rgb");
    }

    void rectangleIsOutlinedOnlyInSixDigitColours_data()
    {
        QTest::addColumn<QString>("color");
        QTest::addColumn<bool>("outlined");
        QTest::newRow("six digits") << "#14856c" << true;
        QTest::newRow("eight digits") << "#8014856c" << false;
        QTest::newRow("rgb form") << "rgb(1, 2, 3)" << false;
        // In many regular expressions "$" also matches before a final line break; this row demands
        // that the whole text be the colour.
        QTest::newRow("six digits and a line break") << "#14856c\n" << false;
    }
    void rectangleIsOutlinedOnlyInSixDigitColours()
    {
        QFETCH(QString, color);
        QFETCH(bool, outlined);
        // The corners stand on bars 100 and 110: 6000 / 60 = 100 and 6600 / 60 = 110.
        const QJsonObject rectangle{
            {QStringLiteral("type"), QStringLiteral("rectangle")},
            {QStringLiteral("points"), QJsonArray{point(kT0 + 6000, 150), point(kT0 + 6600, 160)}},
            {QStringLiteral("properties"), QJsonObject{{QStringLiteral("color"), color}}}};
        RecordingPaintDevice device(QSize(800, 400));
        {
            // The inner scope ends the painter before the recorded calls are read.
            QPainter canvas(&device);
            paintOverlay(canvas, geometry, rectangle, true);
        }
        const auto rects = device.calls(RecordedPaint::Rect);
        // The fill is recorded first and the outline second, so a colour that gives no outline
        // leaves a single rectangle.
        QCOMPARE(rects.size(), outlined ? 2 : 1);
        // 13 % of 255 is 33.15, which gives 33.
        QCOMPARE(rects[0].brush.color().alpha(), 33); // the default 87 % transparency
        if (outlined)
            QCOMPARE(rects[1].pen.color().rgb(), QColor::fromRgb(0x37BDA0).rgb()); // through the dark ink
    }

    // A line colour that is not a text counts as missing: the overlay's `color` draws it.
    void aLineColourThatIsNoTextFallsBackToColour_data()
    {
        QTest::addColumn<QJsonObject>("properties");
        QTest::addColumn<QRgb>("ink");
        const QJsonObject colour{{QStringLiteral("color"), QStringLiteral("#112233")}};
        // Each call inserts into its own copy of the properties, so a line colour from one row
        // doesn't reach the next.
        const auto with = [&colour](const QJsonValue &line) {
            QJsonObject properties = colour;
            properties.insert(QStringLiteral("linecolor"), line);
            return properties;
        };
        QTest::newRow("a text") << with(QStringLiteral("#445566")) << QRgb(0xFF445566);
        QTest::newRow("absent") << colour << QRgb(0xFF112233);
        QTest::newRow("null") << with(QJsonValue::Null) << QRgb(0xFF112233);
        // 4478310 equals 0x445566, the value of the text in the first row; as a number it is still
        // passed over.
        QTest::newRow("a number") << with(4478310) << QRgb(0xFF112233);
        QTest::newRow("a list") << with(QJsonArray{QStringLiteral("#445566")}) << QRgb(0xFF112233);
        QTest::newRow("true") << with(true) << QRgb(0xFF112233);
        QTest::newRow("null without a colour") << QJsonObject{{QStringLiteral("linecolor"), QJsonValue::Null}}
                                               << QRgb(0xFF0A84FF);
    }
    void aLineColourThatIsNoTextFallsBackToColour()
    {
        QFETCH(QJsonObject, properties);
        QFETCH(QRgb, ink);
        const QJsonArray points{point(kT0 + 600, 150), point(kT0 + 1200, 155)};
        // The three kinds share the ink field, so one loop holds them to the same fallback.
        for (const QString &type : {QStringLiteral("trend_line"), QStringLiteral("polyline"), QStringLiteral("icon")}) {
            const ChartOverlay overlay = ChartOverlay::read(QJsonObject{{QStringLiteral("type"), type},
                                                                        {QStringLiteral("points"), points},
                                                                        {QStringLiteral("properties"), properties}});
            // One data row covers three types, so the message names the type and the ink it got.
            QVERIFY2(overlay.shape(false).ink.rgba() == ink,
                     qPrintable(type + u' ' + overlay.shape(false).ink.name(QColor::HexArgb)));
        }
    }

    // An overlay is read once, when its frame arrives, for either theme; words read again (a
    // countdown's) change the caption they show.
    // A dashed line whose ends lie far off the canvas dashes only what shows, in the same pattern
    // as a line that starts on the canvas at a whole number of dashes from it.
    void aDashedLineReachingFarOffTheCanvasEnds_data()
    {
        QTest::addColumn<double>("reach");
        QTest::addColumn<bool>("samePattern");
        // 1e7 and 1e15 are both multiples of the 8-pixel period, so a dash begins exactly at x = 0
        // and the picture must equal that of a line starting there.
        QTest::newRow("ten million pixels") << 1e7 << true;
        QTest::newRow("a million billion pixels") << 1e15 << true;
        // Neighbouring doubles near 1e300 lie far more than 8 apart, so no phase can be expected;
        // the call must still return and draw dashes.
        QTest::newRow("past every whole step") << 1e300 << false;
    }
    void aDashedLineReachingFarOffTheCanvasEnds()
    {
        QFETCH(double, reach);
        QFETCH(bool, samePattern);
        const auto draw = [](QPointF from, QPointF to) {
            QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter canvas(&image);
            // The flat cap keeps a dash 4 pixels long, where a square cap would lengthen it at
            // both ends. At y = 20.5 the 1-pixel pen covers exactly pixel row 20, which is the row
            // counted below.
            canvas.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::FlatCap));
            paintDashedSegment(canvas, from, to);
            return image;
        };
        const QImage far = draw(QPointF(-reach, 20.5), QPointF(reach, 20.5));
        int inked = 0;
        for (int x = 0; x < far.width(); ++x)
            inked += far.pixelColor(x, 20) != Qt::white;
        // No ink would mean the line was lost, and ink in all 200 columns would mean a solid line.
        QVERIFY(inked > 0 && inked < far.width());
        if (samePattern)
            QCOMPARE(far, draw(QPointF(0, 20.5), QPointF(200, 20.5)));
    }

    void oneReadServesBothThemesAndNewWords()
    {
        const QJsonArray points{point(kT0 + 600, 150), point(kT0 + 1200, 155)};
        const ChartOverlay line = ChartOverlay::read(QJsonObject{
            {QStringLiteral("key"), QStringLiteral("swing:1")},
            {QStringLiteral("type"), QStringLiteral("trend_line")},
            {QStringLiteral("points"), points},
            {QStringLiteral("properties"), QJsonObject{{QStringLiteral("linecolor"), QStringLiteral("#14856c")},
                                                       {QStringLiteral("linestyle"), 2}}}});
        QCOMPARE(line.shape(false).kind, OverlayShape::Kind::trendLine);
        QCOMPARE(line.shape(false).ink.rgba(), QRgb(0xFF14856C));
        // The same read gives #14856c for light and its lighter replacement for dark, so a change
        // of theme needs no second read.
        QCOMPARE(line.shape(true).ink.rgba(), QRgb(0xFF37BDA0));
        QVERIFY(line.shape(true).dashed);
        QCOMPARE(line.shape(true).last, QPointF(kT0 + 1200, 155));

        ChartOverlay arrow = ChartOverlay::read(QJsonObject{
            {QStringLiteral("key"), QStringLiteral("velmoraBullAx:1")},
            {QStringLiteral("type"), QStringLiteral("arrow_up")},
            {QStringLiteral("points"), points},
            {QStringLiteral("text"), QStringLiteral("00:04:59")},
            {QStringLiteral("properties"), QJsonObject{{QStringLiteral("color"), QStringLiteral("#37bda0")}}}});
        // An arrow counts as words, so its main shape is none and its triangle is kept apart in
        // arrowShape.
        QCOMPARE(arrow.shape(true).kind, OverlayShape::Kind::none);
        QCOMPARE(arrow.arrowShape(true).kind, OverlayShape::Kind::icon);
        QVERIFY(arrow.arrowShape(true).up);
        // The replacement also works the other way: the light green #37bda0 darkens to #14856C on
        // the light theme.
        QCOMPARE(arrow.ink(false).rgba(), QRgb(0xFF14856C));
        QVERIFY(!arrow.caption);
        // "00:04:59" doesn't read as a caption, while the new words do. setText must therefore
        // read the caption again, or the arrow would keep its empty one.
        arrow.setText(QStringLiteral("BuAx+\nD:+1.2K"));
        QVERIFY(arrow.caption);
        QCOMPARE(arrow.caption->detail, QStringLiteral("\u0394 +1.2K"));
    }
};

// The .moc include after this line brings in the meta-object code of a Q_OBJECT class declared in
// a .cpp file; without it the test doesn't link.
DEZ_TEST_MAIN(OverlayDrawingTest)
#include "overlay_drawing_test.moc"
