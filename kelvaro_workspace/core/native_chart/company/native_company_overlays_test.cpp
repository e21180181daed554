/*
 * Paints small company answers into a recording device and compares the recorded lines,
 * rectangles, polygons, paths and texts with values worked out by hand. The helpers build the
 * JSON, read it against eight fixed bars and paint it through one linear mapping, so a time or
 * price turns into a pixel by simple arithmetic. Switch families, countdown texts and clipping are
 * also checked by calling their functions directly. Qt Test calls a function ending in _data
 * first, then runs its namesake once per row. The server time correction is shared between tests,
 * so it is reset around each one.
 */
#include "kelvaro_workspace/core/native_chart/company/native_company_overlays.h"

#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/native_chart/company/native_company_chart_data.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/chart_annotations.h"
#include "kelvaro_workspace/core/native_chart/view/chart_geometry.h"
#include "testing/fake_clock.h"
#include "testing/recording_painter.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QPainter>
#include <QtTest>

using namespace dez;
using dez::testing::FakeClock;
using dez::testing::RecordedPaint;
using dez::testing::recordedOfKind;
using dez::testing::recordedTexts;
using dez::testing::RecordingPaintDevice;

namespace {

// Matches the plot that geometry() describes, 800 wide and 400 high, so plot coordinates are also
// canvas coordinates.
const QSize kCanvas(800, 400);

// Eight bars at times 100, 200 and so on to 800, which the mapping of geometry() puts at x 0 to
// 700. Series given per bar, such as e200 below, need eight entries to line up with them.
QList<Bar> bars()
{
    QList<Bar> out;
    for (int i = 0; i < 8; ++i)
        out.append(Bar{100.0 + 100 * i, 2, 3, 1, 2, 0});
    return out;
}

// One pixel a second from time 100; a price p at y = 400 - 100 p.
NativeCompanyGeometry geometry()
{
    // Time 300 at price 2 lands on (200, 200), and price 1 on y 300. The expected coordinates in
    // the tests below follow from these two functions, so changing either means working them out
    // again.
    return NativeCompanyGeometry(bars(), 0, [](double t) { return t - 100; }, [](double p) { return 400 - 100 * p; }, 8,
                                 400, 4, 0, 800);
}

QJsonObject point(double time, double price)
{
    return QJsonObject{{QStringLiteral("time"), time}, {QStringLiteral("price"), price}};
}

// Leaving text out and passing JSON null are different here: the default Undefined adds no "text"
// member at all, while null would be stored as one.
QJsonObject overlay(const QString &key, const QString &type, QJsonArray points, QJsonObject properties = {},
                    const QJsonValue &text = QJsonValue::Undefined)
{
    QJsonObject o{{QStringLiteral("key"), key},
                  {QStringLiteral("type"), type},
                  {QStringLiteral("points"), points},
                  {QStringLiteral("properties"), properties}};
    if (!text.isUndefined())
        o.insert(QStringLiteral("text"), text);
    return o;
}

// Goes through the real reader instead of building the data by hand, so the paint tests also
// depend on how the answer is read. The overlays are inserted last and replace an "overlays"
// member that more may hold.
NativeCompanyChartData data(const QJsonArray &overlays, const QJsonObject &more = {})
{
    QJsonObject answer = more;
    answer.insert(QStringLiteral("overlays"), overlays);
    return NativeCompanyChartData::read(answer, bars());
}

// Paints in the dark theme with the default switches, where prior day and event horizon overlays
// are on. Pass placed to look at the label rectangles afterwards; without it they go into a local
// list and are lost.
QList<RecordedPaint> paint(const NativeCompanyChartData &company, const std::optional<QDateTime> &now = std::nullopt,
                           bool labels = true, QList<QRectF> *placed = nullptr)
{
    RecordingPaintDevice device(kCanvas);
    QList<QRectF> own;
    {
        // The inner block ends the painter before the device is read and before the device goes
        // away; a QPainter must not outlive the device it paints on.
        QPainter canvas(&device);
        paintNativeCompanyData(canvas, company, geometry(), true, now, placed ? *placed : own, labels, {});
    }
    return device.calls();
}

QStringList keys(const QList<QJsonObject> &overlays)
{
    QStringList out;
    for (const QJsonObject &o : overlays)
        out.append(o.value(u"key").toString());
    return out;
}

// With a text this makes a "text" overlay, otherwise a trend line. Both get the same two points,
// since the visibility tests look at keys and texts and not at positions.
QJsonObject keyed(const QString &key, const QJsonValue &text = QJsonValue::Undefined)
{
    return overlay(key, text.isUndefined() ? QStringLiteral("trend_line") : QStringLiteral("text"),
                   {point(100, 1), point(200, 1)}, {}, text);
}

} // namespace

class NativeCompanyOverlaysTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A test that calls DezTime::observe leaves a correction behind. Resetting on both sides keeps
    // the tests independent of the order they run in.
    void init() { DezTime::reset(); }
    void cleanup() { DezTime::reset(); }

    void theSwitchesShowTheirFamilies_data()
    {
        QTest::addColumn<NativeCompanyVisibility>("visibility");
        QTest::addColumn<QStringList>("shown");
        // "gaps:eh" counts as an event horizon through the text of "gaps:ehlabel", while "gaps:a"
        // has no label and stays an opening gap, which is off by default. The toolkit and other
        // families appear in all four rows, as no switch covers them.
        QTest::newRow("default: prior day and event horizon")
            << NativeCompanyVisibility{}
            << QStringList{"levels:a", "gaps:eh", "gaps:ehlabel", "toolkit:a", "other:a"};
        QTest::newRow("all off") << NativeCompanyVisibility{false, false, false, false, false}
                                 << QStringList{"toolkit:a", "other:a"};
        QTest::newRow("all on") << NativeCompanyVisibility{true, true, true, true, true}
                                << QStringList{"structure:a", "sessions:a", "levels:a", "gaps:a", "gaps:eh",
                                               "gaps:ehlabel", "toolkit:a", "other:a"};
        // The fifth switch alone brings back "gaps:a" but neither "gaps:eh" nor its label, so the
        // two gap families are told apart in both directions.
        QTest::newRow("opening gaps without event horizons")
            << NativeCompanyVisibility{false, false, false, false, true}
            << QStringList{"gaps:a", "toolkit:a", "other:a"};
    }
    void theSwitchesShowTheirFamilies()
    {
        QFETCH(NativeCompanyVisibility, visibility);
        QFETCH(QStringList, shown);
        const QList<QJsonObject> overlays{keyed("structure:a"), keyed("sessions:a"), keyed("levels:a"), keyed("gaps:a"),
                                          keyed("gaps:eh"), keyed("gaps:ehlabel", QStringLiteral("Event Horizon")),
                                          keyed("toolkit:a"), keyed("other:a")};
        // Comparing whole lists also checks that the result keeps the order of the input.
        QCOMPARE(keys(visibleNativeCompanyOverlays(overlays, visibility)), shown);
    }

    void aGapLabelOfTwoWordsMakesAnEventHorizon_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("horizon");
        QTest::newRow("title case") << QStringLiteral("Event Horizon") << true;
        // Letter case does not matter, a tab separates the words as well as a blank does, and more
        // text may follow them.
        QTest::newRow("upper case, tab, more words") << QStringLiteral("EVENT\thorizon 2350.5") << true;
        QTest::newRow("blanks around and between") << QStringLiteral("  event   horizon  ") << true;
        QTest::newRow("run together") << QStringLiteral("eventhorizon") << false;
        // The second word has to end after "horizon", so the plural is an ordinary gap label.
        QTest::newRow("a longer word") << QStringLiteral("Event horizons") << false;
        QTest::newRow("later in the text") << QStringLiteral("The event horizon") << false;
    }
    void aGapLabelOfTwoWordsMakesAnEventHorizon()
    {
        QFETCH(QString, label);
        QFETCH(bool, horizon);
        const QList<QJsonObject> overlays{keyed("gaps:g"), keyed("gaps:glabel", label)};
        // The fourth switch is event horizons and the fifth opening gaps. With just the fourth on,
        // a label that fails the match hides both overlays, giving 0, and one that matches shows
        // both, giving 2.
        const NativeCompanyVisibility horizonsOnly{false, false, false, true, false};
        // The shape follows its label's family.
        QCOMPARE(visibleNativeCompanyOverlays(overlays, horizonsOnly).size(), horizon ? 2 : 0);
    }

    void priorDayTextsSpellOutTheirLevel_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("PDH and more") << QStringLiteral("levels:h") << QStringLiteral("PDH 2350.1")
                                      << QStringLiteral("Previous Day High 2350.1");
        QTest::newRow("PDL alone") << QStringLiteral("levels:l") << QStringLiteral("PDL")
                                   << QStringLiteral("Previous Day Low");
        // The short name must stand as a word of its own: a letter or digit straight after it
        // leaves the text as it is, while the blank in "PDH 2350.1" lets it be replaced.
        QTest::newRow("followed by a letter") << QStringLiteral("levels:h") << QStringLiteral("PDHX") << QStringLiteral("PDHX");
        QTest::newRow("followed by a digit") << QStringLiteral("levels:h") << QStringLiteral("PDH2") << QStringLiteral("PDH2");
        QTest::newRow("lower case") << QStringLiteral("levels:h") << QStringLiteral("pdh") << QStringLiteral("pdh");
        QTest::newRow("later in the text") << QStringLiteral("levels:h") << QStringLiteral("Old PDH")
                                           << QStringLiteral("Old PDH");
        // The key decides as well as the text, so the same "PDH" outside the levels family is
        // shown unchanged.
        QTest::newRow("another family") << QStringLiteral("toolkit:h") << QStringLiteral("PDH") << QStringLiteral("PDH");
    }
    void priorDayTextsSpellOutTheirLevel()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        const QList<QJsonObject> overlays{keyed(key, text)};
        // The default switches are enough here, because they show the levels family and the
        // toolkit family has no switch. Each row therefore yields one overlay, and first() is
        // valid.
        const QList<QJsonObject> visible = visibleNativeCompanyOverlays(overlays, {});
        QCOMPARE(visible.first().value(u"text").toString(), shown);
        QCOMPARE(overlays.first().value(u"text").toString(), text); // the input is not changed
    }

    void countdownsReadHoursMinutesAndSeconds_data()
    {
        QTest::addColumn<double>("ahead");
        QTest::addColumn<bool>("clock");
        QTest::addColumn<QString>("text");
        // Part seconds are rounded up: 3661.2 becomes 3662, which is one hour, one minute and two
        // seconds. In the same way 0.4 still reads as one second and not as zero.
        QTest::newRow("3661.2 s") << 3661.2 << true << QStringLiteral("01:01:02");
        QTest::newRow("0.4 s") << 0.4 << true << QStringLiteral("00:00:01");
        // The limit of a day is inclusive and reads 24:00:00 without wrapping to zero; half a
        // second more gives an empty text.
        QTest::newRow("one day") << 86400.0 << true << QStringLiteral("24:00:00");
        QTest::newRow("beyond a day") << 86400.5 << true << QString();
        QTest::newRow("passed") << -0.5 << true << QString();
        QTest::newRow("without real-time analysis") << 60.0 << false << QString();
    }
    void countdownsReadHoursMinutesAndSeconds()
    {
        QFETCH(double, ahead);
        QFETCH(bool, clock);
        QFETCH(QString, text);
        // The 250 ms matter: if now were cut to whole seconds, the one-day row would lie 86400.25
        // seconds ahead and come out empty.
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'780'000'000'250, Qt::UTC);
        const double at = double(now.toMSecsSinceEpoch()) / 1000 + ahead;
        QCOMPARE(nativeCompanyCountdown(at, clock ? std::optional(now) : std::nullopt), text);
    }

    // The server sets countdownAt by its own clock; a device clock a minute behind used to add
    // that minute to every countdown.
    void countdownsCountAgainstTheServerCorrectedClock()
    {
        FakeClock device;
        // Reports a server time 60 seconds ahead of the device. The countdown ends 90 seconds
        // after the device time, so 30 seconds are left by the server's clock, where the device's
        // own clock would give 00:01:30.
        DezTime::observe(double(device.nowMillis() + 60'000), device.now());
        const double at = double(device.nowMillis()) / 1000 + 90;
        const NativeCompanyChartData company = data({overlay(
            QStringLiteral("toolkit:close"), QStringLiteral("text"), {point(300, 2)},
            {{QStringLiteral("countdownAt"), at}}, QStringLiteral("ignored"))});
        const QStringList live = recordedTexts(paint(company, nativeCompanyCountdownClock(true)));
        QVERIFY2(live.contains(QStringLiteral("00:00:30")), qPrintable(live.join(u',')));
        // With real-time analysis off there is no clock, and the overlay draws no text at all. It
        // does not fall back to the "ignored" text it carries.
        QVERIFY(recordedTexts(paint(company, nativeCompanyCountdownClock(false))).isEmpty());
    }

    // The chart view keeps its placed labels: a repaint of the same chart places none again, and
    // a countdown that moves on is laid out anew.
    void aRepaintKeepsThePlacedLabelsUntilTheirTextsChange()
    {
        FakeClock device;
        // Server and device agree here, so the 90 seconds set below read as 00:01:30 at the first
        // paint.
        DezTime::observe(double(device.nowMillis()), device.now());
        const double at = double(device.nowMillis()) / 1000 + 90;
        const NativeCompanyChartData company = data(
            {overlay(QStringLiteral("levels:pdh"), QStringLiteral("text"), {point(300, 2)}, {}, QStringLiteral("PDH")),
             overlay(QStringLiteral("swing:a"), QStringLiteral("text"), {point(400, 2.5)}, {}, QStringLiteral("Swing")),
             overlay(QStringLiteral("toolkit:close"), QStringLiteral("text"), {point(500, 1.5)},
                     {{QStringLiteral("countdownAt"), at}}, QStringLiteral("ignored"))});
        // Lives outside the lambda so that it survives from paint to paint. The list of placed
        // rectangles is new each time, as labels left from the last paint would otherwise count as
        // obstacles.
        ChartAnnotationCache labels;
        const auto paintKept = [&] {
            RecordingPaintDevice canvasDevice(kCanvas);
            QList<QRectF> placed;
            {
                QPainter canvas(&canvasDevice);
                // The mapping key is the same default value in each call, so the pane never counts
                // as changed and a new placement can come from the texts alone.
                paintNativeCompanyData(canvas, company, geometry(), true, nativeCompanyCountdownClock(true), placed, true,
                                       {}, &labels, NativeViewLayoutKey{});
            }
            return recordedTexts(canvasDevice.calls());
        };
        const QStringList first = paintKept();
        // The first paint that fills the cache must show the same texts as a paint without one.
        QCOMPARE(first, recordedTexts(paint(company, nativeCompanyCountdownClock(true))));
        QVERIFY2(first.contains(QStringLiteral("Previous Day High")) && first.contains(QStringLiteral("00:01:30")),
                 qPrintable(first.join(u',')));
        QCOMPARE(paintKept(), first);
        // Two paints have run by now but the labels were placed once, so the second one used the
        // kept placement.
        QCOMPARE(labels.placements(), 1);
        // One second turns 00:01:30 into 00:01:29. That single changed text is enough for a second
        // placement, and the repaint must not show the old one.
        device.advance(1000);
        QVERIFY(paintKept().contains(QStringLiteral("00:01:29")));
        QCOMPARE(labels.placements(), 2);
    }

    // The chart keeps what it read of an answer between paints: the same answer painted under
    // other switches or another theme shows what those show.
    void oneAnswerFollowsItsSwitchesAndThemeFromPaintToPaint()
    {
        const NativeCompanyChartData company = data(
            {overlay(QStringLiteral("levels:pdh"), QStringLiteral("text"), {point(300, 2)}, {}, QStringLiteral("PDH")),
             overlay(QStringLiteral("swing:a"), QStringLiteral("trend_line"), {point(100, 1), point(200, 1)},
                     {{QStringLiteral("linecolor"), QStringLiteral("#37bda0")}})});
        // Both parameters vary over one and the same company object, so something kept from an
        // earlier paint would show up as a wrong label or colour in a later one.
        const auto paintWith = [&company](bool priorDay, bool dark) {
            NativeCompanyVisibility visibility;
            visibility.priorDay = priorDay;
            RecordingPaintDevice device(kCanvas);
            QList<QRectF> placed;
            {
                QPainter canvas(&device);
                paintNativeCompanyData(canvas, company, geometry(), dark, std::nullopt, placed, true, visibility);
            }
            return device.calls();
        };
        const auto lineInks = [](const QList<RecordedPaint> &calls) {
            QStringList inks;
            for (const RecordedPaint &line : recordedOfKind(calls, RecordedPaint::Line))
                inks.append(line.pen.color().name());
            return inks;
        };
        QVERIFY(recordedTexts(paintWith(true, true)).contains(QStringLiteral("Previous Day High")));
        QVERIFY(!recordedTexts(paintWith(false, true)).contains(QStringLiteral("Previous Day High")));
        // Switching the family on again after it was off shows that the hidden state is not kept
        // either.
        QVERIFY(recordedTexts(paintWith(true, true)).contains(QStringLiteral("Previous Day High")));
        // The dark theme draws the overlay's own colour unchanged, while the light theme below
        // turns it into the darker #14856c. Comparing the full list also means that the trend line
        // is the single recorded line.
        QCOMPARE(lineInks(paintWith(true, true)), QStringList{QStringLiteral("#37bda0")});
        QCOMPARE(lineInks(paintWith(true, false)), QStringList{QStringLiteral("#14856c")});
    }

    void backgroundsAreBandsOfTwoPointsInsideThePlot_data()
    {
        QTest::addColumn<QJsonArray>("points");
        QTest::addColumn<bool>("band");
        QTest::newRow("two points") << QJsonArray{point(200, 0), point(300, 0)} << true;
        QTest::newRow("one point") << QJsonArray{point(200, 0)} << false;
        QTest::newRow("three points") << QJsonArray{point(200, 0), point(250, 0), point(300, 0)} << false;
        // Times 0 and 50 map to x -100 and -50, so no part of the band reaches the plot.
        QTest::newRow("wholly left of the plot") << QJsonArray{point(0, 0), point(50, 0)} << false;
    }
    void backgroundsAreBandsOfTwoPointsInsideThePlot()
    {
        QFETCH(QJsonArray, points);
        QFETCH(bool, band);
        // The overlay gives no colour, so the grey and its alpha checked below are the defaults
        // for a band.
        const NativeCompanyChartData company = data({overlay(QStringLiteral("sessions:asia"), QStringLiteral("rectangle"),
                                                             points, {{QStringLiteral("background"), true}})});
        RecordingPaintDevice device(kCanvas);
        {
            QPainter canvas(&device);
            paintNativeCompanyBackgrounds(canvas, company, true, [](double t) { return t - 100; }, 400, 800);
        }
        const QList<RecordedPaint> rects = device.calls(RecordedPaint::Rect);
        QCOMPARE(rects.size(), band ? 1 : 0);
        if (band) {
            // Times 200 and 300 map to x 100 and 200, a band 100 wide. The height is the whole
            // plot, whatever the prices of the points, which are 0 here.
            QCOMPARE(rects[0].rect, QRectF(100, 0, 100, 400));
            QCOMPARE(rects[0].brush.color().rgb(), QColor(0x78, 0x7b, 0x86).rgb());
            // An opacity of 13 percent of 255 is 33.15, which gives 33.
            QCOMPARE(rects[0].brush.color().alpha(), 33); // transparency 87
        }
        // Bands are never drawn again above the candles.
        QVERIFY(recordedOfKind(paint(company), RecordedPaint::Rect).isEmpty());
    }

    void aDashedHorizontalLineSpansThePlotFromItsFirstToItsLastPrice()
    {
        // Prices 1 and 2 map to y 300 and 200. Despite the type's name the line may slope: it
        // takes its heights from the two prices and its width from the plot, not from the times
        // 300 and 400.
        const NativeCompanyChartData company = data({overlay(QStringLiteral("levels:pdh"), QStringLiteral("horizontal_line"),
                                                             {point(300, 1), point(400, 2)},
                                                             {{QStringLiteral("linestyle"), 2}})});
        const QList<RecordedPaint> dashes = recordedOfKind(paint(company, std::nullopt, false), RecordedPaint::Line);
        QVERIFY(dashes.size() > 10);
        QCOMPARE(dashes.first().line.p1(), QPointF(0, 300));
        // The dashes run on towards the plot's right edge at the last price.
        const QPointF tail = dashes.last().line.p2();
        // The line falls 100 pixels over a width of 800, or one pixel in eight, so a dash ending
        // at x 400 must have y 250.
        QCOMPARE(tail.y(), 300 - tail.x() / 8);
        // The pattern can end in a gap, so the last dash need not touch the edge; it just has to
        // come within 8 pixels of it.
        QVERIFY(QLineF(tail, QPointF(800, 200)).length() < 8);
        QCOMPARE(dashes.first().line.length(), 4.0);
        QCOMPARE(dashes.first().pen.color().rgb(), QColor(0x0a, 0x84, 0xff).rgb());
    }

    void anArrowGetsAHeadUnlessItsTriangleIsShown_data()
    {
        QTest::addColumn<bool>("triangle");
        QTest::newRow("no triangle") << false;
        QTest::newRow("its triangle") << true;
    }
    void anArrowGetsAHeadUnlessItsTriangleIsShown()
    {
        QFETCH(bool, triangle);
        QJsonArray overlays{overlay(QStringLiteral("signal:a"), QStringLiteral("arrow_up"), {point(300, 2)})};
        if (triangle) {
            // The key is the arrow's key with "triangle" added, which ties the icon to its arrow.
            // It sits at time 500, away from the arrow at 300, so that the two marks can be told
            // apart.
            QJsonObject icon = overlay(QStringLiteral("signal:atriangle"), QStringLiteral("icon"), {point(500, 1)});
            icon.insert(QStringLiteral("icon"), 61656);
            overlays.append(icon);
        }
        const QList<RecordedPaint> marks = recordedOfKind(paint(data(overlays), std::nullopt, false), RecordedPaint::Polygon);
        // There is one polygon in both rows, and its centre tells which: x 200 is the head of the
        // arrow, x 400 the triangle that takes its place.
        QCOMPARE(marks.size(), 1);
        QCOMPARE(marks[0].rect.center().x(), triangle ? 400.0 : 200.0);
    }

    void theAverageBreaksWhereItHasNoPrice()
    {
        // One value for each of the eight bars, with the third missing.
        const QJsonObject more{{QStringLiteral("nativeShowEma"), true},
                               {QStringLiteral("e200"), QJsonArray{1, 1.5, QJsonValue::Null, 2, 2, 2, 2, 2}}};
        const QList<RecordedPaint> paths = recordedOfKind(paint(data({}, more), std::nullopt, false), RecordedPaint::Path);
        QCOMPARE(paths.size(), 1);
        QCOMPARE(paths[0].pen.color(), QColor(0xD6, 0xB7, 0x6B));
        // The gap lies inside a single path, so the stretches are counted by their moves: one
        // starts at the first bar and one at the fourth. Joining across the gap would give 1.
        int stretches = 0;
        for (int i = 0; i < paths[0].path.elementCount(); ++i)
            stretches += paths[0].path.elementAt(i).isMoveTo() ? 1 : 0;
        QCOMPARE(stretches, 2);
    }

    void orderBlockLabelsJoinThePlacedLabels()
    {
        const QJsonObject more{{QStringLiteral("shapes"),
                                QJsonArray{QJsonObject{{"group", "orders"}, {"kind", "box"}, {"from", 200},
                                                       {"bottom", 1}, {"top", 3}, {"buy", 62}}}}};
        // The overlay and the shape describe the same box, from time 200 between prices 1 and 3.
        const NativeCompanyChartData company =
            data({overlay(QStringLiteral("orders:z"), QStringLiteral("rectangle"), {point(200, 3), point(600, 1)})}, more);
        // Checked first, so that an empty list of labels below points to the painting and not to
        // the reading.
        QCOMPARE(company.orderBlocks().size(), 1);
        QList<QRectF> placed;
        paint(company, std::nullopt, true, &placed);
        QCOMPARE(placed.size(), 1);
    }

    void segmentsAreClippedToTheRectangle_data()
    {
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QPointF>("end");
        QTest::newRow("inside") << QPointF(10, 10) << QPointF(90, 50) << true << QPointF(10, 10) << QPointF(90, 50);
        QTest::newRow("across") << QPointF(-50, 50) << QPointF(150, 50) << true << QPointF(0, 50) << QPointF(100, 50);
        // Just the end outside is moved: the line leaves the rectangle at its corner (100, 100),
        // and the start stays as given.
        QTest::newRow("diagonal out") << QPointF(50, 50) << QPointF(150, 150) << true << QPointF(50, 50)
                                      << QPointF(100, 100);
        QTest::newRow("wholly outside") << QPointF(150, 10) << QPointF(200, 90) << false << QPointF() << QPointF();
        // A horizontal line never crosses the top or bottom edge, so this one at y 120 has to be
        // refused by its position alone, although its x range covers the rectangle.
        QTest::newRow("parallel, outside") << QPointF(-10, 120) << QPointF(110, 120) << false << QPointF() << QPointF();
        // An infinite end gives no segment, so no infinite or NaN coordinates come out of the
        // clipping.
        QTest::newRow("not finite") << QPointF(qInf(), 10) << QPointF(20, 10) << false << QPointF() << QPointF();
    }
    void segmentsAreClippedToTheRectangle()
    {
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(bool, kept);
        QFETCH(QPointF, start);
        QFETCH(QPointF, end);
        const auto clipped = clipNativeCompanySegment(from, to, QRectF(0, 0, 100, 100));
        QCOMPARE(clipped.has_value(), kept);
        // The start and end columns of refused rows are fillers and are not compared.
        if (kept) {
            QCOMPARE(clipped->first, start);
            QCOMPARE(clipped->second, end);
        }
    }
};

// The test class is declared in a .cpp file with Q_OBJECT, so the output of moc has to be included
// after it.
DEZ_TEST_MAIN(NativeCompanyOverlaysTest)
#include "native_company_overlays_test.moc"
