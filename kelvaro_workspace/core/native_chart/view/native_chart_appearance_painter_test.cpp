/*
 * Runs the painting functions against a device that records the calls it gets, then compares the
 * recorded brushes, fonts, clips and line ends with expected values, so no pixels are compared.
 * Where calls are read back, the painter lives in an inner block and has ended before the device
 * is queried. Data tables hold the cases, and the expected colours of the background come from the
 * same conversion that the first test checks against fixed channels.
 */
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/model/chart_appearance.h"
#include "kelvaro_workspace/core/native_chart/view/native_chart_appearance_painter.h"
#include "testing/recording_painter.h"
#include "testing/test_main.h"

#include <QGradient>
#include <QPainter>
#include <QtTest>

using namespace dez;
using dez::testing::RecordedPaint;
using dez::testing::RecordingPaintDevice;

namespace {

// Sets just the three settings that decide between gradient and plain fill; the others keep their
// defaults.
NativeChartAppearance appearanceWith(int version, QString theme, bool gradient)
{
    NativeChartAppearance::Settings s;
    s.appearanceVersion = version;
    s.theme = std::move(theme);
    s.gradient = gradient;
    return NativeChartAppearance(s);
}

} // namespace

class NativeChartAppearancePainterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void colourTextsGiveTheirChannels()
    {
        // The last pair is the alpha: 0x80 is 128. Without it the colour is opaque, and hex digits
        // may be in either case.
        QCOMPARE(nativeChartColor(u"#ff000080"), QColor(255, 0, 0, 128));
        QCOMPARE(nativeChartColor(u"#12AB34"), QColor(0x12, 0xAB, 0x34, 255));
        // Catching by hand lets the test compare the message as well as the type of the failure.
        try {
            nativeChartColor(u"#abc");
            QFAIL("a three-digit colour was read");
        } catch (const FormatError &e) {
            QCOMPARE(e.sentence(), QStringLiteral("Use #RRGGBB or #RRGGBBAA."));
        }
    }

    void backgroundIsAGradientOnlyForNewOrCustomAppearances_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("gradient");
        QTest::addColumn<bool>("expectGradient");
        QTest::newRow("version 1 light") << 1 << "light" << true << false;
        // The custom theme is enough for a gradient even at version 1, and version 2 is enough
        // with another theme.
        QTest::newRow("version 1 custom") << 1 << "custom" << true << true;
        QTest::newRow("version 2") << 2 << "app" << true << true;
        // The switch wins over both other conditions.
        QTest::newRow("switch off") << 2 << "custom" << false << false;
    }
    void backgroundIsAGradientOnlyForNewOrCustomAppearances()
    {
        QFETCH(int, version);
        QFETCH(QString, theme);
        QFETCH(bool, gradient);
        QFETCH(bool, expectGradient);
        const NativeChartAppearance appearance = appearanceWith(version, theme, gradient);
        RecordingPaintDevice device(QSize(200, 100));
        {
            QPainter p(&device);
            paintNativeChartBackground(p, QRectF(0, 0, 200, 100), false, appearance);
        }
        // A single call shows that the gradient replaces the plain fill and is not laid over it.
        QCOMPARE(device.calls().size(), qsizetype(1));
        const QBrush brush = device.calls().first().brush;
        QCOMPARE(brush.gradient() != nullptr, expectGradient);
        if (expectGradient) {
            const auto stops = brush.gradient()->stops();
            // The first stop is the top of the canvas and the last one the bottom, so swapped
            // colours would fail here.
            QCOMPARE(stops.first().second, nativeChartColor(appearance.resolvedColor(u"gradientTop", false)));
            QCOMPARE(stops.last().second, nativeChartColor(appearance.resolvedColor(u"backgroundBottom", false)));
        } else {
            QCOMPARE(brush.color(), nativeChartColor(appearance.canvas(false)));
        }
    }

    void watermarkSizeFollowsThePlotAndItsLines_data()
    {
        QTest::addColumn<QSizeF>("plot");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("size");
        // Both the width and the height would allow 100 pixels here, 800 / 8 and 400 / 4, so the
        // upper limit of 96 decides.
        QTest::newRow("two lines, 800 x 400") << QSizeF(800, 400) << 2 << 96;
        QTest::newRow("three lines, 400 x 300") << QSizeF(400, 300) << 3 << 50;
        // 40 / 8 is only 5, which is raised to the lower limit of 8.
        QTest::newRow("one line, 40 x 40") << QSizeF(40, 40) << 1 << 8;
    }
    void watermarkSizeFollowsThePlotAndItsLines()
    {
        QFETCH(QSizeF, plot);
        QFETCH(int, lines);
        QFETCH(int, size);
        RecordingPaintDevice device(QSize(900, 500));
        // The plot starts away from the origin, so a clip or a centre that ignored its position
        // would show.
        const QRectF rect(QPointF(10, 20), plot);
        {
            QPainter p(&device);
            paintNativeChartWatermark(p, rect, QColor(80, 83, 94, 51), QStringList(lines, QStringLiteral("EURUSD")));
        }
        const auto texts = device.calls(RecordedPaint::Text);
        // Each line is expected as one recorded text, so a name that wrapped would raise the
        // count.
        QCOMPARE(texts.size(), qsizetype(lines));
        for (const auto &t : texts) {
            QCOMPARE(t.font.pixelSize(), size);
            QCOMPARE(t.font.weight(), QFont::Medium);
            // The recorded clip may be absent, so it is tested before it is read, and the message
            // prints what was found.
            QVERIFY2(t.clip && *t.clip == rect, qPrintable(t.clip ? QStringLiteral("%1,%2 %3x%4").arg(t.clip->x()).arg(t.clip->y()).arg(t.clip->width()).arg(t.clip->height()) : QStringLiteral("none")));
        }
    }
    void watermarkDrawsNothingWithoutRoomTextOrColour()
    {
        RecordingPaintDevice device;
        {
            QPainter p(&device);
            // One reason at a time: no lines, then no width, then a fully transparent colour.
            paintNativeChartWatermark(p, QRectF(0, 0, 300, 300), QColor(0, 0, 0, 80), {});
            paintNativeChartWatermark(p, QRectF(0, 0, 0, 300), QColor(0, 0, 0, 80), {QStringLiteral("A")});
            paintNativeChartWatermark(p, QRectF(0, 0, 300, 300), QColor(0, 0, 0, 0), {QStringLiteral("A")});
        }
        QVERIFY(device.calls().isEmpty());
    }

    void linesAreCutIntoTheirStyle_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("length");
        QTest::addColumn<QList<double>>("dashes"); // start, end pairs along the line
        // At width 2 a dash is 5 * 2 = 10 and a gap 4 * 2 = 8, so the second dash starts at 18 and
        // is cut at the line's end.
        QTest::newRow("dashed, width 2") << "dashed" << 2.0 << 20.0 << QList<double>{0, 10, 18, 20};
        // Dots are as long as the line is wide and three widths apart, which puts their starts at
        // 0, 4 and 8.
        QTest::newRow("dotted, width 1") << "dotted" << 1.0 << 10.0 << QList<double>{0, 1, 4, 5, 8, 9};
        QTest::newRow("solid") << "solid" << 1.0 << 10.0 << QList<double>{0, 10};
        QTest::newRow("width 0") << "dashed" << 0.0 << 10.0 << QList<double>{};
        QTest::newRow("no length") << "dotted" << 1.0 << 0.0 << QList<double>{};
        // The infinite length makes the end point infinite, and even a solid line is then left
        // out.
        QTest::newRow("not finite") << "solid" << 1.0 << qInf() << QList<double>{};
    }
    void linesAreCutIntoTheirStyle()
    {
        QFETCH(QString, style);
        QFETCH(double, width);
        QFETCH(double, length);
        QFETCH(QList<double>, dashes);
        RecordingPaintDevice device;
        {
            QPainter p(&device);
            paintNativeChartLine(p, QPointF(5, 7), QPointF(5 + length, 7), Qt::red, width, style);
        }
        const auto lines = device.calls(RecordedPaint::Line);
        // The expected list holds two numbers for each dash. An empty list thus asks for no lines,
        // and the loop below does not run.
        QCOMPARE(lines.size(), dashes.size() / 2);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QCOMPARE(lines[i].line.x1(), 5 + dashes[2 * i]);
            QCOMPARE(lines[i].line.x2(), 5 + dashes[2 * i + 1]);
            QCOMPARE(lines[i].pen.widthF(), width);
            QCOMPARE(lines[i].pen.color(), QColor(Qt::red));
            // The dashes of a line reach the engine in one call: a grid line is hundreds of them.
            QCOMPARE(lines[i].engineCall, lines[0].engineCall);
        }
    }
    void anUnknownStyleFailsBeforeTheWidthIsLookedAt()
    {
        RecordingPaintDevice device;
        QPainter p(&device);
        try {
            // Width 0 on its own would return quietly, so the exception proves that the style is
            // checked first.
            paintNativeChartLine(p, QPointF(0, 0), QPointF(10, 0), Qt::red, 0, u"wavy");
            QFAIL("an unknown style was drawn");
        } catch (const FormatError &e) {
            QCOMPARE(e.sentence(), QStringLiteral("Unknown chart line style."));
        }
    }
};

DEZ_TEST_MAIN(NativeChartAppearancePainterTest)
#include "native_chart_appearance_painter_test.moc"
