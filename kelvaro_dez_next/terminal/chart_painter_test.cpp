/*
 * Checks the chart painter through the paint calls it makes, and the paint cache through real
 * images. Picture paints once, in its constructor, onto a recording device of 800 by 400; the
 * tests then search that device for texts, lines, paths and ellipses. The helper painter()
 * supplies defaults, so a test names only what it varies. On this canvas the plot takes 736 by
 * 372, which is where the coordinates in the tests come from.
 */
#include "kelvaro_dez_next/terminal/chart_painter.h"

#include "kelvaro_dez_next/terminal/chart_annotations.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "testing/recording_painter.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QPainter>
#include <QtTest>

using namespace dez::terminal;
using dez::testing::RecordedPaint;
using dez::testing::RecordingPaintDevice;

namespace {
constexpr double kMidnight = 1'700'006'400; // 2023-11-15 00:00 UTC
const QSizeF kCanvas(800, 400);

// Prices rise by 1 from bar to bar: bar i opens at 100 + i and closes at 100.5 + i, so a test can
// work out a price from an index. Each call builds a list with a buffer of its own, which matters
// where the painter compares bars by address.
QList<Bar> fiveMinuteBars(int n, double start = kMidnight)
{
    QList<Bar> bars;
    for (int i = 0; i < n; ++i)
        bars.append(Bar{start + 300.0 * i, 100.0 + i, 101.0 + i, 99.0 + i, 100.5 + i});
    return bars;
}

// An undefined kelvaroEnabled leaves the key out, so that a missing switch can be tested beside
// true and false.
QJsonObject studies(QJsonValue kelvaroEnabled, bool ema)
{
    QJsonObject s{{QStringLiteral("kelvaro"), QJsonObject{{QStringLiteral("ema"), ema}}},
                  {QStringLiteral("velmora"), QJsonObject()},
                  {QStringLiteral("velmoraEnabled"), true}};
    if (!kelvaroEnabled.isUndefined())
        s.insert(QStringLiteral("kelvaroEnabled"), kelvaroEnabled);
    return s;
}

struct Picture {
    std::unique_ptr<RecordingPaintDevice> device = std::make_unique<RecordingPaintDevice>(QSize(800, 400));

    explicit Picture(const NativeChartPainter &painter)
    {
        // The QPainter ends with the constructor while the device lives on in the struct, so the
        // recorded calls can be read afterwards.
        QPainter canvas(device.get());
        painter.paint(canvas, kCanvas);
    }
    // Paths stroked in the moving-average ink.
    QList<RecordedPaint> averages() const
    {
        QList<RecordedPaint> found;
        for (const RecordedPaint &call : device->calls(RecordedPaint::Path)) {
            // The average is recognised by its pen colour alone: if the drawing code takes another
            // ink, this list is empty and the average tests fail.
            if (call.pen.color().rgba() == 0xFF967326u)
                found.append(call);
        }
        return found;
    }
};

// By default 90 bars are in view up to the newest one, and the concept switch is on while its
// average is not asked for, so no average is drawn.
NativeChartPainter painter(QList<Bar> bars, QJsonObject chart = {}, QJsonObject s = studies(true, false),
                           std::optional<QPointF> crosshair = std::nullopt, double rightOffset = 0,
                           QList<QJsonObject> positions = {})
{
    return NativeChartPainter(ChartGeometry(std::move(bars), kCanvas, 90, rightOffset), std::move(chart), std::move(s),
                              crosshair, 3, std::move(positions));
}
} // namespace

class ChartPainterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void emptyChartShowsOnlyGridAndPrices()
    {
        const Picture picture(painter({}));
        // Without bars the price scale runs from -0.080 to 1.080, and six equal steps of about
        // 0.193 give the seven prices. No times appear, since there is no bar to count them from.
        QCOMPARE(picture.device->texts(),
                 (QStringList{QStringLiteral("1.080"), QStringLiteral("0.887"), QStringLiteral("0.693"),
                              QStringLiteral("0.500"), QStringLiteral("0.307"), QStringLiteral("0.113"),
                              QStringLiteral("-0.080")}));
        // Seven price lines and five time lines: the time grid is drawn even though it has no
        // labels here.
        QCOMPARE(picture.device->calls(RecordedPaint::Line).size(), 7 + 5);
    }

    void timesAreInUtcPlusSevenAndRunPastTheNewestBar()
    {
        // 20 bars from midnight UTC: the first grid line shows 07:00, the last lies in the future slots.
        const Picture picture(painter(fiveMinuteBars(20)));
        const QStringList texts = picture.device->texts();
        QVERIFY(texts.contains(QStringLiteral("07:00")));
        // Bar index floor(4 × 90 / 4) = 90 is 70 bars past the newest (index 19): 07:00 + 90 × 5 minutes.
        QVERIFY(texts.contains(QStringLiteral("14:30")));
        const RecordedPaint *last = picture.device->text(QStringLiteral("14:30"));
        // The text starts at least 35 pixels before the plot's right edge at 736, which leaves it
        // room although its grid line belongs to the last slot in view.
        QVERIFY(last->baseline.x() <= 736 - 35);
    }

    void lastPriceShowsOnlyWithinThePlot()
    {
        QList<Bar> bars = fiveMinuteBars(200);
        const Picture atNewest(painter(bars));
        // The newest of the 200 bars is bar 199, which closes at 100.5 + 199 = 299.5.
        QVERIFY(atNewest.device->text(QStringLiteral("299.500")));
        // Scrolled back 100 bars: the newest close lies above the band of the candles in view.
        const Picture back(painter(bars, {}, studies(true, false), std::nullopt, 100));
        // With the newest 100 bars scrolled away, the view ends near bar 99, whose high is 101 +
        // 99 = 200, so 299.5 is far off the scale.
        QVERIFY(!back.device->text(QStringLiteral("299.500")));
    }

    void crosshairStaysInsideThePlot()
    {
        const Picture picture(painter(fiveMinuteBars(50), {}, studies(true, false), QPointF(760, 120)));
        bool vertical = false;
        bool horizontal = false;
        for (const RecordedPaint &line : picture.device->calls(RecordedPaint::Line)) {
            // The pointer at x 760 is right of the plot, which ends at 736. The line is still
            // recorded with its full coordinates, so the test has to look at the clip to know that
            // it stays hidden.
            if (line.line == QLineF(760, 0, 760, 372)) {
                vertical = true;
                QCOMPARE(line.clip, std::optional<QRectF>(QRectF(0, 0, 736, 372)));
            }
            // The horizontal line needs no clip check: it already ends at the plot's width and not
            // at the canvas's.
            horizontal = horizontal || line.line == QLineF(0, 120, 736, 120);
        }
        QVERIFY(vertical && horizontal);
    }

    void movingAverageFollowsTheConceptSwitch_data()
    {
        QTest::addColumn<QJsonValue>("enabled");
        QTest::addColumn<bool>("ema");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("on and asked for") << QJsonValue(true) << true << true;
        QTest::newRow("switched off") << QJsonValue(false) << true << false;
        // A missing switch counts as on; only an explicit false turns the average off.
        QTest::newRow("switch missing") << QJsonValue(QJsonValue::Undefined) << true << true;
        QTest::newRow("not asked for") << QJsonValue(true) << false << false;
    }
    void movingAverageFollowsTheConceptSwitch()
    {
        QFETCH(QJsonValue, enabled);
        QFETCH(bool, ema);
        QJsonArray e200;
        for (int i = 0; i < 50; ++i)
            e200.append(100.0 + i);
        const Picture picture(painter(fiveMinuteBars(50), {{QStringLiteral("e200"), e200}}, studies(enabled, ema)));
        QTEST(!picture.averages().isEmpty(), "drawn");
    }

    void shortAverageEndsAtItsLastValueAndSkipsGaps()
    {
        const QList<Bar> bars = fiveMinuteBars(50);
        // Index 1 holds a text instead of a number and forms the gap. The values then run to index
        // 29 while the bars run to 49, so the list is also shorter than the chart.
        QJsonArray e200{100.0, QStringLiteral("n/a"), 102.0};
        for (int i = 3; i < 30; ++i)
            e200.append(100.0 + i);
        const NativeChartPainter p = painter(bars, {{QStringLiteral("e200"), e200}}, studies(true, true));
        const Picture picture(p);
        QCOMPARE(picture.averages().size(), 1);
        const QPainterPath path = picture.averages().first().path;
        // Thirty entries less the gap leave 29 path elements. Element 0 belongs to bar 0, element
        // 1 already to bar 2 with 102, and element 28 to bar 29 with 129. The single path shows
        // that the line bridges the gap instead of breaking there.
        QCOMPARE(path.elementCount(), 29);
        QCOMPARE(QPointF(path.elementAt(1)), QPointF(p.geometry().x(bars[2].time), p.geometry().y(102)));
        QCOMPARE(QPointF(path.elementAt(28)), QPointF(p.geometry().x(bars[29].time), p.geometry().y(129)));
    }

    void shapesGiveWayToAnyOverlayOrPositionLine_data()
    {
        QTest::addColumn<bool>("overlay");
        QTest::addColumn<bool>("position");
        QTest::addColumn<bool>("shapes");
        QTest::newRow("nothing else") << false << false << true;
        QTest::newRow("an overlay") << true << false << false;
        QTest::newRow("a position line") << false << true << false;
    }
    void shapesGiveWayToAnyOverlayOrPositionLine()
    {
        QFETCH(bool, overlay);
        QFETCH(bool, position);
        const QList<Bar> bars = fiveMinuteBars(50);
        const QJsonObject callout{{QStringLiteral("kind"), QStringLiteral("callout")}, {QStringLiteral("time"), bars[40].time},
                                  {QStringLiteral("price"), 140}, {QStringLiteral("label"), QStringLiteral("Sweep")}};
        QJsonObject chart{{QStringLiteral("shapes"), QJsonArray{callout}}};
        if (overlay) {
            // This overlay has neither points nor a text. Its mere presence in the list is what
            // makes the shapes give way.
            chart.insert(QStringLiteral("overlays"),
                         QJsonArray{QJsonObject{{QStringLiteral("key"), QStringLiteral("x")}, {QStringLiteral("type"), QStringLiteral("text")}}});
        }
        QList<QJsonObject> positions;
        if (position)
            positions.append(QJsonObject{{QStringLiteral("openPrice"), 140}, {QStringLiteral("side"), QStringLiteral("buy")}});
        const Picture picture(painter(bars, chart, studies(true, false), std::nullopt, 0, positions));
        // The callout shows itself by its label and by an ellipse. Both are held against the same
        // column, so neither part may stay behind when the shapes give way.
        QTEST(picture.device->text(QStringLiteral("Sweep")) != nullptr, "shapes");
        QTEST(!picture.device->calls(RecordedPaint::Ellipse).isEmpty(), "shapes");
    }

    void repaintOnlyWhenThePictureCanDiffer()
    {
        const QList<Bar> bars = fiveMinuteBars(50);
        const QJsonObject chart{{QStringLiteral("receivedAt"), 1000}};
        const QJsonObject p1{{QStringLiteral("ticket"), 1}, {QStringLiteral("openPrice"), 120}};
        const auto make = [&](QList<Bar> b, double visible, QJsonObject c, QJsonObject s, std::optional<QPointF> cross,
                              int precision, QList<QJsonObject> positions) {
            return NativeChartPainter(ChartGeometry(std::move(b), kCanvas, visible, 0), std::move(c), std::move(s), cross,
                                      precision, std::move(positions));
        };
        const NativeChartPainter old = make(bars, 90, chart, studies(true, true), std::nullopt, 3, {p1});
        // The list bars is copied, not rebuilt, so both painters share one buffer and the
        // comparison by address finds them the same.
        QVERIFY(!make(bars, 90, chart, studies(true, true), std::nullopt, 3, {p1}).shouldRepaint(old));
        // Study settings the painter does not draw keep the picture.
        QJsonObject otherSettings = studies(true, true);
        otherSettings.insert(QStringLiteral("velmora"), QJsonObject{{QStringLiteral("length"), 9}});
        QVERIFY(!make(bars, 90, chart, otherSettings, std::nullopt, 3, {p1}).shouldRepaint(old));

        // These bars have the same values but a new buffer, and that alone asks for a repaint. The
        // lines after it change one input each against old.
        QVERIFY(make(fiveMinuteBars(50), 90, chart, studies(true, true), std::nullopt, 3, {p1}).shouldRepaint(old));
        QVERIFY(make(bars, 60, chart, studies(true, true), std::nullopt, 3, {p1}).shouldRepaint(old));
        QVERIFY(make(bars, 90, {{QStringLiteral("receivedAt"), 2000}}, studies(true, true), std::nullopt, 3, {p1}).shouldRepaint(old));
        QVERIFY(make(bars, 90, chart, studies(false, true), std::nullopt, 3, {p1}).shouldRepaint(old));
        QVERIFY(make(bars, 90, chart, studies(true, false), std::nullopt, 3, {p1}).shouldRepaint(old));
        QVERIFY(make(bars, 90, chart, studies(true, true), QPointF(1, 1), 3, {p1}).shouldRepaint(old));
        QVERIFY(make(bars, 90, chart, studies(true, true), std::nullopt, 5, {p1}).shouldRepaint(old));
        QVERIFY(make(bars, 90, chart, studies(true, true), std::nullopt, 3, {}).shouldRepaint(old));
        QJsonObject moved = p1;
        // The ticket stays the same and only the price moves, which shows that positions are
        // compared by their whole content and not by their number.
        moved.insert(QStringLiteral("openPrice"), 121);
        QVERIFY(make(bars, 90, chart, studies(true, true), std::nullopt, 3, {moved}).shouldRepaint(old));
    }

    void aCrosshairMovePaintsOverTheKeptPicture()
    {
        const QList<Bar> bars = fiveMinuteBars(120);
        const double t = kMidnight + 300 * 100;
        QJsonArray overlays;
        // Ten of the 40 overlays are trend lines and 30 are texts. Their times run from bar 100 to
        // bar 111 (i % 9 is at most 8, plus 3) and their prices from 200 to 205, so they crowd one
        // corner in view and the labels have to be placed around each other.
        for (int i = 0; i < 40; ++i)
            overlays.append(QJsonObject{
                {QStringLiteral("key"), QStringLiteral("levels:%1").arg(i)},
                {QStringLiteral("type"), i % 4 == 0 ? QStringLiteral("trend_line") : QStringLiteral("text")},
                {QStringLiteral("text"), QStringLiteral("Level %1").arg(i)},
                {QStringLiteral("points"), QJsonArray{QJsonObject{{QStringLiteral("time"), t + 300 * (i % 9)},
                                                                  {QStringLiteral("price"), 200.0 + i % 5}},
                                                      QJsonObject{{QStringLiteral("time"), t + 300 * (i % 9 + 3)},
                                                                  {QStringLiteral("price"), 201.0 + i % 5}}}}});
        const QJsonObject frame{{QStringLiteral("receivedAt"), 1000}, {QStringLiteral("overlays"), overlays}};
        const QJsonObject position{{QStringLiteral("ticket"), 1}, {QStringLiteral("openPrice"), 205}};
        const auto make = [&](const QJsonObject &chart, std::optional<QPointF> at, double rightOffset = 0) {
            return painter(bars, chart, studies(true, true), at, rightOffset, {position});
        };
        ChartPaintCache cache;
        // The image is not cleared between paints: the chart's opaque background covers the whole
        // canvas each time, so no trace of an earlier crosshair may remain.
        QImage kept(kCanvas.toSize(), QImage::Format_ARGB32_Premultiplied);
        const auto paintKept = [&](const NativeChartPainter &p) {
            QPainter canvas(&kept);
            canvas.setRenderHint(QPainter::Antialiasing);
            cache.paint(canvas, p, kCanvas);
        };
        paintKept(make(frame, QPointF(100, 100)));
        paintKept(make(frame, QPointF(300, 200)));
        paintKept(make(frame, std::nullopt));
        paintKept(make(frame, QPointF(420, 150)));
        // Four paints, with the crosshair moved, gone and back again, share one drawing of the
        // lower layer and one placement of the labels.
        QCOMPARE(cache.pictures(), 1);
        QCOMPARE(cache.labels().placements(), 1);
        // Makes sure that there are labels at all; otherwise the count of placements would prove
        // little.
        QVERIFY(!chartAnnotations(make(frame, {}).geometry(), dez::objects(frame.value(u"overlays"))).isEmpty());

        // The same picture as painting everything afresh.
        QImage direct(kCanvas.toSize(), QImage::Format_ARGB32_Premultiplied);
        {
            // The inner block ends this painter before the image is compared.
            QPainter canvas(&direct);
            canvas.setRenderHint(QPainter::Antialiasing);
            make(frame, QPointF(420, 150)).paint(canvas, kCanvas);
        }
        // Compared pixel by pixel. Both sides use antialiasing, which the cache has to copy from
        // the canvas to the painter of its own image for this to hold.
        QCOMPARE(kept, direct);

        // A new frame with the same labels draws the picture again and keeps their places.
        QJsonObject next = frame;
        next.insert(QStringLiteral("receivedAt"), 2000);
        paintKept(make(next, QPointF(420, 150)));
        QCOMPARE(cache.pictures(), 2);
        QCOMPARE(cache.labels().placements(), 1);
        // A scrolled view places them again.
        paintKept(make(next, QPointF(420, 150), 4));
        // An offset of 4 bars moves each label's anchor, so here the kept places no longer fit,
        // unlike with the new frame above.
        QCOMPARE(cache.pictures(), 3);
        QCOMPARE(cache.labels().placements(), 2);
    }
};

DEZ_TEST_MAIN(ChartPainterTest)
#include "chart_painter_test.moc"
