/*
 * Paints single overlays and shapes on a recording device of 800 by 400 and compares the recorded
 * calls with positions taken from a ChartGeometry of the same size. The geometries hold 120
 * one-minute bars, so a time of kT0 + 60 * i names bar i, and a test picks bars inside or outside
 * the view by their index. Colour texts are tested apart from that, without any canvas.
 */
#include "kelvaro_dez_next/terminal/chart_overlays.h"

#include "kelvaro_dez_next/terminal/chart_geometry.h"
#include "testing/recording_painter.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QPainter>
#include <QtTest>

using namespace dez::terminal;
using dez::testing::RecordedPaint;
using dez::testing::RecordingPaintDevice;

namespace {
constexpr double kT0 = 1'700'000'000;

// Bar i reaches from 99 + i to 101 + i. The last 90 of 120 bars, 30 to 119, thus span 129 to 220,
// and the prices of 150 to 170 used below lie inside that band.
QList<Bar> minuteBars(int n)
{
    QList<Bar> bars;
    for (int i = 0; i < n; ++i)
        bars.append(Bar{kT0 + 60.0 * i, 100.0 + i, 101.0 + i, 99.0 + i, 100.5 + i});
    return bars;
}

QJsonObject point(double time, double price)
{
    return QJsonObject{{QStringLiteral("time"), time}, {QStringLiteral("price"), price}};
}

// The key matters to the painter: one such as "profile:row:1" is placed differently. An empty key
// becomes "zone:1" so that the other tests get the ordinary placement.
QJsonObject overlay(const QString &type, QJsonArray points, QJsonObject properties = {}, const QString &key = QString())
{
    return QJsonObject{{QStringLiteral("key"), key.isEmpty() ? QStringLiteral("zone:1") : key},
                       {QStringLiteral("type"), type},
                       {QStringLiteral("points"), points},
                       {QStringLiteral("properties"), properties}};
}

// What one overlay or the shapes draw on a fresh canvas.
template <typename Draw> QList<RecordedPaint> drawn(Draw draw)
{
    RecordingPaintDevice device(QSize(800, 400));
    {
        // The block ends the painter before the calls are read; a QPainter must also not outlive
        // the device it paints on.
        QPainter canvas(&device);
        draw(canvas);
    }
    return device.calls();
}
} // namespace

class ChartOverlaysTest : public QObject {
    Q_OBJECT

    const ChartGeometry newest{minuteBars(120), QSizeF(800, 400), 90, 0};
    // The same bars and size with a right offset of 20, which takes the newest bar out of view.
    const ChartGeometry scrolledBack{minuteBars(120), QSizeF(800, 400), 90, 20};

private Q_SLOTS:
    void colourTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("#RRGGBB is opaque") << "#37bda0" << QColor::fromRgba(0xFF37BDA0);
        QTest::newRow("#AARRGGBB keeps its alpha") << "#80FF0000" << QColor::fromRgba(0x80FF0000);
        // Six digits without the # leave the top byte of the ARGB value at 0, so the colour is
        // fully transparent.
        QTest::newRow("without # the alpha is 0") << "0a84ff" << QColor::fromRgba(0x000A84FF);
        // Texts that do not read end in one opaque fallback colour, the same as in the two rows
        // further down for a short rgb() and an empty text.
        QTest::newRow("a name does not read") << "red" << QColor::fromRgba(0xFF0A84FF);
        QTest::newRow("rgba with opacity") << "rgba(20, 40, 60, 0.5)" << QColor::fromRgbF(20 / 255.f, 40 / 255.f, 60 / 255.f, 0.5f);
        // 300 is 256 + 44, so 44 is left of it; the value is not capped at 255.
        QTest::newRow("rgb keeps the low 8 bits") << "rgb(300, 0, 0)" << QColor(44, 0, 0);
        QTest::newRow("rgb with two numbers falls through") << "rgb(1, 2)" << QColor::fromRgba(0xFF0A84FF);
        QTest::newRow("empty") << "" << QColor::fromRgba(0xFF0A84FF);
    }
    void colourTexts()
    {
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        // rgba() brings both sides to 8 bits a channel. QColor keeps 16 bits, so comparing the
        // objects could fail on the colour made from fractions.
        QCOMPARE(overlayColor(text).rgba(), colour.rgba());
    }

    void inkDarkensOnlyTheExactPaleTexts()
    {
        QCOMPARE(overlayInk(QStringLiteral("#37bda0")).rgba(), 0xFF14856Cu);
        QCOMPARE(overlayInk(QStringLiteral("#d6b76b")).rgba(), 0xFF967326u);
        // The same colour as the first one, but in capitals: the match is on the exact text, so it
        // stays as it is.
        QCOMPARE(overlayInk(QStringLiteral("#37BDA0")).rgba(), 0xFF37BDA0u);
    }

    void rectangleFillTakesItsTransparency_data()
    {
        QTest::addColumn<QJsonValue>("transparency");
        QTest::addColumn<int>("alpha");
        // A transparency of 87 leaves an opacity of 0.13, and 0.13 * 255 = 33.15 rounds to an
        // alpha of 33. Values outside 0 to 100 end at the nearest limit: 120 gives alpha 0 and -50
        // gives 255.
        QTest::newRow("default 87") << QJsonValue() << qRound(0.13 * 255);
        QTest::newRow("120 is invisible") << QJsonValue(120) << 0;
        QTest::newRow("-50 is opaque") << QJsonValue(-50) << 255;
    }
    void rectangleFillTakesItsTransparency()
    {
        QFETCH(QJsonValue, transparency);
        QJsonObject properties{{QStringLiteral("backgroundColor"), QStringLiteral("#ff0000")}};
        // The null value of the first row means the property is left out, so that the painter's
        // own default is what gets tested.
        if (!transparency.isNull())
            properties.insert(QStringLiteral("transparency"), transparency);
        const auto calls = drawn([&](QPainter &c) {
            paintOverlay(c, newest, overlay(QStringLiteral("rectangle"),
                                            {point(kT0 + 60 * 100, 150), point(kT0 + 60 * 110, 160)}, properties));
        });
        // One call only: there is no separate one for an outline.
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].brush.color().red(), 255);
        QTEST(calls[0].brush.color().alpha(), "alpha");
    }

    void horizontalLineSpansThePlotWhateverItsTimes()
    {
        const auto calls = drawn([&](QPainter &c) {
            // The point lies 1,000,000 seconds before the first bar, far left of the view; only
            // its price may count.
            paintOverlay(c, newest, overlay(QStringLiteral("horizontal_line"), {point(kT0 - 1e6, 170)}));
        });
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].line.p1(), QPointF(0, newest.y(170)));
        QCOMPARE(calls[0].line.p2(), QPointF(newest.width(), newest.y(170)));
    }

    void dashesRunFourOnFourOff()
    {
        const auto calls = drawn([](QPainter &c) { paintDashedSegment(c, QPointF(0, 5), QPointF(10, 5)); });
        // Over 10 pixels the dash runs from 0 to 4, the gap from 4 to 8, and the second dash would
        // end at 12 but is cut at the segment's end.
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[0].line, QLineF(0, 5, 4, 5));
        QCOMPARE(calls[1].line, QLineF(8, 5, 10, 5));
        // A segment without length has no direction to step along and must draw nothing.
        QVERIFY(drawn([](QPainter &c) { paintDashedSegment(c, QPointF(3, 3), QPointF(3, 3)); }).isEmpty());
    }

    void overlaysWithoutAUsablePointOrOutOfViewDrawNothing_data()
    {
        QTest::addColumn<QJsonObject>("shown");
        QTest::newRow("no points") << overlay(QStringLiteral("trend_line"), {});
        QTest::newRow("price is a text") << overlay(QStringLiteral("trend_line"),
                                                    {QJsonObject{{QStringLiteral("time"), kT0}, {QStringLiteral("price"), QStringLiteral("1")}}});
        // Bars 0 and 1 of 120 are older than the 90 in view.
        QTest::newRow("both ends left of the plot") << overlay(QStringLiteral("trend_line"), {point(kT0, 150), point(kT0 + 60, 151)});
        QTest::newRow("a label type") << overlay(QStringLiteral("text"), {point(kT0 + 60 * 100, 150)});
    }
    void overlaysWithoutAUsablePointOrOutOfViewDrawNothing()
    {
        QFETCH(QJsonObject, shown);
        QVERIFY(drawn([&](QPainter &c) { paintOverlay(c, newest, shown); }).isEmpty());
    }

    void profileRowsHangFromTheAxisOnlyAtTheNewestBars()
    {
        const QJsonObject row = overlay(QStringLiteral("trend_line"), {point(kT0 + 60 * 100, 150), point(kT0 + 60 * 110, 150)},
                                        {}, QStringLiteral("profile:row:1"));
        const auto calls = drawn([&](QPainter &c) { paintOverlay(c, newest, row); });
        QCOMPARE(calls.size(), 1);
        // The row's times give only its length: bars 100 to 110 are ten steps. The factor is
        // min(1, 0.018 * 90) = min(1, 1.62) = 1 here, so the full ten steps remain. The right end
        // sits 3 pixels inside the plot's edge, wherever the times would fall.
        const double length = 10 * newest.step() * std::min(1.0, 0.018 * 90);
        QCOMPARE(calls[0].line.p2().x(), newest.width() - 3);
        QCOMPARE(calls[0].line.p1().x(), newest.width() - 3 - length);
        QVERIFY(drawn([&](QPainter &c) { paintOverlay(c, scrolledBack, row); }).isEmpty());
    }

    void iconsPointUpOnlyForTheUpGlyph()
    {
        QJsonObject up = overlay(QStringLiteral("icon"), {point(kT0 + 60 * 100, 150)});
        up.insert(QStringLiteral("icon"), 61656);
        // Both icons differ in this code alone, so the first corner tells them apart: 5 pixels
        // above the point or 5 below it, as y grows downwards.
        QJsonObject down = up;
        down.insert(QStringLiteral("icon"), 61655);
        const QPointF a(newest.x(kT0 + 60 * 100), newest.y(150));
        const auto upCalls = drawn([&](QPainter &c) { paintOverlay(c, newest, up); });
        const auto downCalls = drawn([&](QPainter &c) { paintOverlay(c, newest, down); });
        QCOMPARE(upCalls.size(), 1);
        QCOMPARE(upCalls[0].polygon.first(), a + QPointF(0, -5));
        QCOMPARE(downCalls[0].polygon.first(), a + QPointF(0, 5));
    }

    void boxesKeepAFaintFillAndTheirTopLine_data()
    {
        QTest::addColumn<double>("transparency");
        QTest::addColumn<int>("alpha");
        // Unlike a rectangle overlay, a box never vanishes or turns opaque at the ends of the
        // scale: 100 keeps an opacity of 0.02, an alpha of 5, and 0 stops at 0.7.
        QTest::newRow("100 still shows") << 100.0 << qRound(0.02 * 255);
        QTest::newRow("0 stays see-through") << 0.0 << qRound(0.7 * 255);
    }
    void boxesKeepAFaintFillAndTheirTopLine()
    {
        QFETCH(double, transparency);
        const QJsonObject box{{QStringLiteral("kind"), QStringLiteral("box")},   {QStringLiteral("from"), kT0 + 60 * 100},
                              {QStringLiteral("to"), kT0 + 60 * 110},            {QStringLiteral("top"), 160},
                              {QStringLiteral("bottom"), 150},                   {QStringLiteral("color"), QStringLiteral("#00ff00")},
                              {QStringLiteral("transparency"), transparency}, {QStringLiteral("label"), 1.25}};
        RecordingPaintDevice device(QSize(800, 400));
        {
            QPainter canvas(&device);
            paintShapes(canvas, newest, {box});
        }
        const auto rects = device.calls(RecordedPaint::Rect);
        QCOMPARE(rects.size(), 1);
        QTEST(rects[0].brush.color().alpha(), "alpha");
        const auto lines = device.calls(RecordedPaint::Line);
        // Of the four edges only the top one is drawn, at the price of 160 and not at the bottom's
        // 150.
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].line.p1().y(), lines[0].line.p2().y());
        QCOMPARE(lines[0].line.p1().y(), newest.y(160));
        // The label was given as a number and is still written out as text.
        QCOMPARE(device.texts(), QStringList{QStringLiteral("1.25")});
    }

    void shapesOutsideTheViewOrWithoutEndsAreSkipped()
    {
        // Without a "to" argument left out by hand, a shape always has both ends; the one lacking
        // its end is written out in full below.
        const auto shape = [](double from, double to) {
            return QJsonObject{{QStringLiteral("kind"), QStringLiteral("line")}, {QStringLiteral("from"), from},
                               {QStringLiteral("to"), to}, {QStringLiteral("price"), 150}};
        };
        // The time of bar 119, the newest; the shapes below are placed in minutes from it.
        const double last = kT0 + 60 * 119;
        RecordingPaintDevice device(QSize(800, 400));
        {
            QPainter canvas(&device);
            // In order: a line over bars 0 and 1, left of the view; one that starts 21 spacings
            // past the newest bar; one without an end; and one that starts at exactly 20.
            paintShapes(canvas, newest,
                        {shape(kT0, kT0 + 60), shape(last + 21 * 60, last + 30 * 60),
                         QJsonObject{{QStringLiteral("kind"), QStringLiteral("line")}, {QStringLiteral("from"), last}},
                         shape(last + 20 * 60, last + 25 * 60)});
        }
        // Only the last one: it starts within 20 bar spacings past the newest bar.
        QCOMPARE(device.calls(RecordedPaint::Line).size(), 1);
        // The count alone would not tell which line was drawn; its left end does.
        QCOMPARE(device.calls(RecordedPaint::Line)[0].line.p1().x(), newest.x(last + 20 * 60));
    }
};

DEZ_TEST_MAIN(ChartOverlaysTest)
#include "chart_overlays_test.moc"
