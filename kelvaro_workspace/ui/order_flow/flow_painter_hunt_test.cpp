/*
 * Paints stop hunts, stop zones and trade setups onto a recording device and compares the recorded
 * texts, rectangles and positions with values worked out by hand. A painting test builds a
 * HuntFrame, changes its study or inputs, then calls paint, which runs FlowPainter once and hands
 * back the device holding the calls. The frame ties one tick to one pixel, so expected coordinates
 * follow directly from prices and bar numbers. Changes must come before paint, because the device
 * holds only what that run drew.
 */
#include "kelvaro_workspace/ui/order_flow/flow_painter.h"

#include "kelvaro_workspace/core/order_flow/flow_formats.h"
#include "kelvaro_workspace/ui/order_flow/flow_labels.h"
#include "testing/recording_painter.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QPainter>
#include <QtTest>

#include <cmath>
#include <memory>
#include <optional>

using namespace dez::flow;
using namespace dez::testing;

namespace {
// A heat-map chart whose plot is the width less 64 px, one tick a pixel, over a study of 20 bars of
// one second (every bar from 1.90 to 2.10), the newest ending at 19.2 s.
struct HuntFrame {
    // The series carries just the bar at 19 s, while all twenty bars live in the study. Tests that
    // raise highs or place zones by bar number therefore change hunt and leave the series alone.
    FlowSeries series;
    FlowHuntStudy hunt;
    FlowPainterInputs in;
    QSize size;
    explicit HuntFrame(int width = 1064, double barWidth = 40) : size(width, 500)
    {
        series.applyV2(QJsonObject{{QStringLiteral("timeframe"), 1000},
                                   {QStringLiteral("group"), 10},
                                   {QStringLiteral("at"), 19000},
                                   {QStringLiteral("from"), 0},
                                   {QStringLiteral("bars"), QJsonArray{QJsonObject{{QStringLiteral("at"), 19000},
                                                                                   {QStringLiteral("open"), 200},
                                                                                   {QStringLiteral("high"), 210},
                                                                                   {QStringLiteral("low"), 190},
                                                                                   {QStringLiteral("close"), 205}}}}},
                       true);
        // Bar i opens at i seconds, so a bar number in a zone or setup converts directly to a
        // time: bar 10 opens at 10000 ms.
        for (int i = 0; i < 20; ++i)
            hunt.bars.append(FlowBar{.at = qint64(i) * 1000, .open = 200, .high = 210, .low = 190, .close = 205});
        hunt.nearDepth = 10;
        hunt.farDepth = 20;
        FlowLayout::Inputs li;
        // The right edge lies 0.2 s after the last bar opens. At 40 px a bar on a 1000 px plot,
        // bar 19 starts at 992 and bar 10 at 632.
        li.right = 19200;
        li.barWidth = barWidth;
        li.size = QSizeF(size);
        // A fixed zone keeps time texts independent of the machine's own setting.
        in.settings.timezone = QStringLiteral("UTC");
        in.settings.mode = QStringLiteral("heatmap");
        in.settings.strongLevels = false;
        in.settings.bubbles = false;
        in.layout = FlowLayout::compute(li, series, in.settings);
        // These replace the price range that compute chose. They have to follow it, because the
        // plot height is known only then; a range as tall as the plot makes one tick one pixel.
        in.layout.low = 0;
        in.layout.high = in.layout.plot.height();
        // Study prices count ticks and sizes count quantity steps, so 250 reads as 2.50 and 4000
        // as 4 XAU.
        in.snapshot = QJsonObject{{QStringLiteral("instrument"), QJsonObject{{QStringLiteral("tickSize"), 0.01},
                                                                           {QStringLiteral("quantityStep"), 0.001}}}};
        in.mode = QStringLiteral("heatmap");
        in.series = &series;
        in.hunt = &hunt;
    }
    // The inputs point at this object's own series and hunt. A copied frame would go on painting
    // the source's data, even after the source was gone.
    HuntFrame(const HuntFrame &) = delete;
    // Holds only while layout.low is 0 and a tick is a pixel; prices grow upwards and y downwards,
    // hence the subtraction.
    double y(double price) const { return in.layout.plot.bottom() - price; }
    double x(int bar) const { return in.layout.viewport.x(qint64(bar) * 1000); }
    // On return the unique_ptr moves but the device stays where it is, so canvas, destroyed
    // afterwards, still ends its painting on a live device.
    std::unique_ptr<RecordingPaintDevice> paint()
    {
        auto device = std::make_unique<RecordingPaintDevice>(size);
        QPainter canvas(device.get());
        FlowPainter(in).paint(canvas, QSizeF(size));
        return device;
    }
};

// A hunt of the buy stops over 2.50: bars 10 to 12 trade up to 2.80, the close back inside at bar 12.
FlowStopZone takenHigh(const QString &state)
{
    FlowStopZone zone;
    zone.high = true;
    zone.price = 250;
    zone.state = state;
    zone.touches = {2, 6};
    zone.huntedAt = 10;
    zone.rejectedAt = 12;
    // This number feeds the card's text only as far as the tests go; it does not move the bars. A
    // test that checks the drawn height also calls reach to lift the highs to 250 + 30 = 280.
    zone.beyond = 30;
    zone.burst = 2.44;
    return zone;
}

void reach(HuntFrame &frame, int from, int to, double high)
{
    // Both ends are included and must be bar numbers from 0 to 19. Only the highs move, so lows
    // and closes keep their values.
    for (int i = from; i <= to; ++i)
        frame.hunt.bars[i].high = high;
}

QList<RecordedPaint> textCalls(const RecordingPaintDevice &device, const QString &text)
{
    // Keeps each exact match in recorded order, so a test can tell one label from two and compare
    // their positions. The list is empty when the text was not drawn.
    QList<RecordedPaint> found;
    for (const RecordedPaint &call : device.calls(RecordedPaint::Text)) {
        if (call.text == text)
            found.append(call);
    }
    return found;
}

bool hasTextStartingWith(const RecordingPaintDevice &device, const QString &start)
{
    const QStringList texts = device.texts();
    return std::any_of(texts.cbegin(), texts.cend(), [&](const QString &t) { return t.startsWith(start); });
}

double labelWidth(const QString &text, double size, int weight)
{
    // Glyph widths depend on the installed font, so the width is measured through FlowLabels
    // rather than written as a number. Size and weight have to equal those the painter uses for
    // that label, or the expected position drifts.
    return FlowLabels::shared().get(text, Qt::black, size, weight)->width();
}

// A text run is placed on the paint engine's 1/64 px grid, so a start worked out from a label's width
// lands within a step of it.
bool onTextGrid(double drawn, double expected)
{
    return std::abs(drawn - expected) <= 1.0 / 64;
}

// Initialised before main runs, so FlowPalette::of has to work without an application object.
const QColor kInk = QColor::fromRgba(FlowPalette::of(true).ink);
} // namespace

// Qt Test calls a slot ending in _data first and then runs its namesake once per row. The names
// and types in QFETCH must match the columns added there, or the run aborts.
class FlowPainterHuntTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void timesAndDurations_data()
    {
        // Rows stream plain literals into the QString columns, and Qt reads them as UTF-8. The
        // file has to stay in UTF-8 for the multiplication sign to match.
        QTest::addColumn<double>("multiple");
        QTest::addColumn<QString>("times");
        QTest::newRow("just under ten rounds up to ten with a decimal") << 9.96 << "10.0×";
        QTest::newRow("ten and more without decimals") << 10.0 << "10×";
        QTest::newRow("one decimal below ten") << 2.44 << "2.4×";
    }
    void timesAndDurations()
    {
        QFETCH(double, multiple);
        QFETCH(QString, times);
        QCOMPARE(FlowPainter::times(multiple), times);
        // 18 bars of 5 s make 90 s, which already reads in minutes (1.5 rounds up).
        QCOMPARE(FlowPainter::lasted(18, 5000), QStringLiteral("2 min"));
        // 17 bars of 5 s make 85 s, which still reads in seconds.
        QCOMPARE(FlowPainter::lasted(17, 5000), QStringLiteral("85 s"));
    }

    void featuredHuntCard_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("back");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        // The time back inside counts both end bars: 10, 11 and 12 make three bars of one second.
        // A hunt that has closed back inside still reads as in progress until its state is
        // complete.
        QTest::newRow("closed back inside, still to hold") << "rejected" << true << true << "HUNT IN PROGRESS"
                                                           << "0.30 beyond · burst 2.4× usual · back inside in 3 s";
        QTest::newRow("complete and recent") << "complete" << false << true << "HUNT COMPLETE"
                                             << "0.30 beyond · burst 2.4× usual · back inside in 3 s";
        QTest::newRow("still beyond the level") << "hunting" << true << false << "HUNT IN PROGRESS"
                                                << "0.30 beyond · burst 2.4× usual";
    }
    void featuredHuntCard()
    {
        QFETCH(QString, state);
        QFETCH(bool, active);
        QFETCH(bool, back);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        HuntFrame frame;
        FlowStopZone zone = takenHigh(state);
        if (!back)
            zone.rejectedAt.reset();
        // Lifts the three hunt bars to 280, which fixes the frame's top. The zone then goes into
        // current or recent, so the card is tested from both places.
        reach(frame, 10, 12, 280);
        (active ? frame.hunt.current : frame.hunt.recent) = zone;
        const auto device = frame.paint();
        QVERIFY(device->text(title));
        QVERIFY(device->text(detail));
        QVERIFY(device->text(QStringLiteral("Buy stops above 2.50 · ") + zone.label()));
        // The frame runs from the hunt's first bar to the close back inside, or to the last bar.
        const QColor accent = state == u"complete" ? kInk : QColor::fromRgba(FlowPalette::kGold);
        // The card's frame is recognised by its accent colour together with its 1.25 px pen. A
        // later match replaces an earlier one, and QVERIFY leaves the test before an empty
        // optional could be read.
        std::optional<RecordedPaint> box;
        for (const RecordedPaint &call : device->calls(RecordedPaint::Rect)) {
            if (call.pen.color() == accent && qFuzzyCompare(call.pen.widthF(), 1.25))
                box = call;
        }
        QVERIFY(box);
        QCOMPARE(box->rect.left(), frame.x(10) - 3);
        // Bar 12 starts at 712, so a hunt that is back inside ends at 712 + 43 = 755. One still
        // beyond ends at bar 19, at 1035, past the 1000 px plot: the recorder is expected to hold
        // the whole rectangle.
        QCOMPARE(box->rect.right(), frame.x(back ? 12 : 19) + 40 + 3);
        QCOMPARE(box->rect.top(), frame.y(280) - 3);
        QCOMPARE(box->rect.bottom(), frame.y(250) + 3);
    }

    void scrolledOffHuntKeepsTheOtherFlags()
    {
        HuntFrame frame(1064, 100); // ten bars in view: 9.2 s to 19.2 s
        FlowStopZone featured = takenHigh(QStringLiteral("hunting"));
        // Bar 5 opens at 5 s, left of the view's start at 9.2 s, so the featured hunt gets neither
        // card nor flag. The completed one at bars 15 and 16 must still get its own.
        featured.huntedAt = 5;
        featured.rejectedAt.reset();
        frame.hunt.current = featured;
        FlowStopZone done = takenHigh(QStringLiteral("complete"));
        done.huntedAt = 15;
        done.rejectedAt = 16;
        reach(frame, 15, 16, 300);
        frame.hunt.completed = {done};
        const auto device = frame.paint();
        QVERIFY(!device->text(QStringLiteral("HUNT IN PROGRESS")));
        QVERIFY(!device->text(QStringLiteral("Broke through")));
        const QList<RecordedPaint> flags = textCalls(*device, QStringLiteral("Hunt complete"));
        QCOMPARE(flags.size(), 1);
        // Centred over the furthest bar (the later of two equal highs), just above its high.
        const double w = labelWidth(QStringLiteral("Hunt complete"), 10, 600) + 12;
        // Bar 16 starts at 680 and is 100 px wide, so its middle is 730. The flag is the label
        // plus 6 px on either side, and the text begins after the left 6 px.
        QVERIFY2(onTextGrid(flags.first().baseline.x(), frame.x(16) + 50 - w / 2 + 6),
                 qPrintable(QString::number(flags.first().baseline.x(), 'f', 6)));
    }

    void narrowPlotShowsLess_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("more");
        // The plot is 64 px narrower than the chart, so these widths give 519 and 520 px, one on
        // each side of the limit.
        QTest::newRow("519 px plot") << 583 << false;
        QTest::newRow("520 px plot") << 584 << true;
    }
    void narrowPlotShowsLess()
    {
        QFETCH(int, width);
        QFETCH(bool, more);
        HuntFrame frame(width, 20);
        reach(frame, 10, 12, 280);
        frame.hunt.current = takenHigh(QStringLiteral("rejected"));
        FlowStopZone resting;
        resting.price = 120;
        resting.sizeNear = 4000;
        frame.hunt.below = {resting};
        FlowSetup current;
        current.enteredAt = 13;
        // Entry 240 and stop 260 put 20 ticks at risk. Target 1 at 220 is 20 ticks away, hence
        // 1.0R in the wide label.
        current.entry = 240;
        current.stop = 260;
        current.targets = {220, 200};
        current.sell = true;
        current.outcome = QStringLiteral("open");
        FlowSetup earlier = current;
        earlier.enteredAt = 4;
        earlier.outcome = QStringLiteral("stopped");
        earlier.stoppedAt = 6;
        // The open setup stands both in the list and in hunt.setup, while the earlier one stands
        // only in the list and gets the outcome flag that narrow plots drop.
        frame.hunt.setups = {earlier, current};
        frame.hunt.setup = current;
        const auto device = frame.paint();
        QCOMPARE(bool(device->text(QStringLiteral("HUNT IN PROGRESS"))), more);
        QCOMPARE(bool(device->text(QStringLiteral("4 XAU"))), more);
        QVERIFY(device->text(QStringLiteral("Sell stops · ") + resting.label()));
        QCOMPARE(bool(device->text(QStringLiteral("Sell · stopped"))), more);
        QVERIFY(device->text(QStringLiteral("SELL 2.40")));
        QVERIFY(device->text(QStringLiteral("Stop 2.60")));
        QVERIFY(device->text(more ? QStringLiteral("Target 1 · 2.20 · 1.0R") : QStringLiteral("Target 1 · 2.20")));
    }

    void openSetupChipsEndBesideTheLastBar_data()
    {
        QTest::addColumn<double>("depthWidth");
        QTest::newRow("room on the right") << 0.0;
        QTest::newRow("book column in the way") << 300.0;
    }
    void openSetupChipsEndBesideTheLastBar()
    {
        QFETCH(double, depthWidth);
        HuntFrame frame(1064, 20);
        frame.in.layout.depthWidth = depthWidth;
        FlowSetup setup;
        setup.enteredAt = 15;
        setup.entry = 200;
        setup.stop = 180;
        setup.targets = {220, 240};
        setup.outcome = QStringLiteral("open");
        frame.hunt.setups = {setup};
        frame.hunt.setup = setup;
        const auto device = frame.paint();
        const QRectF plot = frame.in.layout.plot;
        // Without a book column the end is min(996, 1112) = 996 and the chips' right side 990.
        // With a 300 px column they are 696 and 690, so the chips move left by the column's full
        // width.
        const double end = std::min(plot.right() - depthWidth - 4, frame.x(19) + 20 + 96);
        const double anchor = std::min(end - 4, plot.right() - depthWidth - 6 - 4);
        const QString entry = QStringLiteral("BUY 2.00");
        const QList<RecordedPaint> calls = textCalls(*device, entry);
        QCOMPARE(calls.size(), 1);
        QVERIFY2(onTextGrid(calls.first().baseline.x(), anchor - labelWidth(entry, 10, 600) - 6),
                 qPrintable(QString::number(calls.first().baseline.x(), 'f', 6)));
        QVERIFY(device->text(QStringLiteral("Stop 1.80")));
        QVERIFY(device->text(QStringLiteral("Target 1 · 2.20 · 1.0R")));
        // An open setup is told by its price chips, so the outcome word must not appear as a flag.
        QVERIFY(!device->text(QStringLiteral("Open")));
    }

    void zoneLabelsKeepApart_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("drawn");
        QTest::newRow("room for the shifted label") << 1064 << 2;
        QTest::newRow("shifted label would leave the plot") << 364 << 1;
    }
    void zoneLabelsKeepApart()
    {
        QFETCH(int, width);
        QFETCH(int, drawn);
        HuntFrame frame(width, 20);
        FlowStopZone upper;
        upper.high = true;
        upper.price = 310;
        // Copying keeps everything but the price equal, so both zones have the same label and one
        // search finds both.
        FlowStopZone lower = upper;
        lower.price = 300; // its row lies 10 px under the first
        FlowStopZone off = upper;
        off.high = false;
        off.price = frame.in.layout.high + 5; // above the plot, its band reaching down into it
        frame.hunt.above = {off, upper, lower};
        const QString name = QStringLiteral("Buy stops · ") + upper.label();
        const auto device = frame.paint();
        const QList<RecordedPaint> labels = textCalls(*device, name);
        QCOMPARE(labels.size(), drawn);
        // Both texts are equally wide and a shift of 190 whole pixels keeps the same place on the
        // text grid, so the comparison can be exact.
        if (drawn == 2)
            QCOMPARE(labels.at(1).baseline.x(), labels.at(0).baseline.x() - 190);
        // The zone above the plot is the only low one, so a label for it would be the only text
        // starting this way.
        QVERIFY(!hasTextStartingWith(*device, QStringLiteral("Sell stops")));
    }

    void tinyPlotStillPaints()
    {
        // The flag is wider than the room: the clamp keeps it at the left edge instead of failing.
        HuntFrame frame(150, 4);
        FlowStopZone broken = takenHigh(QStringLiteral("broken"));
        broken.huntedAt = 18;
        broken.rejectedAt.reset();
        frame.hunt.broken = {broken};
        const auto device = frame.paint();
        const QList<RecordedPaint> flags = textCalls(*device, QStringLiteral("Broke through"));
        QCOMPARE(flags.size(), 1);
        // The left margin of 4 px and the padding of 6 px are whole numbers, so no grid tolerance
        // is needed.
        QCOMPARE(flags.first().baseline.x(), frame.in.layout.plot.left() + 4 + 6);
    }

    void legendRows_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("lasting");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("zones only") << 1064 << false << QStringList{QStringLiteral("STOP ZONES")};
        QTest::newRow("with lasting walls") << 1064 << true
                                            << QStringList{QStringLiteral("STOP ZONES"), QStringLiteral("LARGE RESTING ORDERS")};
        QTest::newRow("plot under 760 px") << 823 << true << QStringList{};
    }
    void legendRows()
    {
        QFETCH(int, width);
        QFETCH(bool, lasting);
        QFETCH(QStringList, titles);
        HuntFrame frame(width);
        if (lasting) {
            // A default wall is enough: the legend row depends on the list not being empty. The
            // threshold of 49.6 must show as 50.
            frame.in.lasting = {FlowLastingWall{}};
            frame.in.lastingThreshold = 49.6;
        }
        const auto device = frame.paint();
        // Titles are gathered in the order of this loop, not in painting order, so the expected
        // lists have to follow it.
        QStringList seen;
        for (const QString &title : {QStringLiteral("STOP ZONES"), QStringLiteral("LARGE RESTING ORDERS")}) {
            if (device->text(title))
                seen << title;
        }
        QCOMPARE(seen, titles);
        if (titles.size() == 2) {
            QVERIFY(hasTextStartingWith(*device, QStringLiteral("from 50 XAU at one price")));
            // The last row sits 12 px above the plot's bottom, the one before 16 px higher.
            const RecordedPaint *zones = device->text(QStringLiteral("STOP ZONES"));
            const RecordedPaint *walls = device->text(QStringLiteral("LARGE RESTING ORDERS"));
            QCOMPARE(walls->baseline.y() - zones->baseline.y(), 16.0);
        }
    }
};

// The Q_OBJECT class is declared in a source file, so the generated moc code has to be included
// below it; without that the meta-object would not link.
DEZ_TEST_MAIN(FlowPainterHuntTest)
#include "flow_painter_hunt_test.moc"
