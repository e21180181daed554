/*
 * Drives a FlowChart with hand-made events and direct calls, then checks what it leaves in its
 * layout, the controller and the shared cursor. Every test but the one without a snapshot starts
 * from a Rig, which feeds the controller one frame by hand, so pixel results can be worked out in
 * advance. By default the plot is 1000 px wide, a bar is 96 px and 1000 ms, and the live right
 * edge is at 2000 ms. Tests that write settings directly call rebuild() before they read the
 * layout, and values that arrive later are awaited with the QTRY macros.
 */
#include "kelvaro_workspace/ui/order_flow/flow_chart.h"

#include "kelvaro_workspace/core/order_flow/flow_preferences.h"
#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"
#include "kelvaro_workspace/ui/order_flow/flow_cursor.h"
#include "kelvaro_workspace/ui/order_flow/flow_painter.h"
#include "testing/routes/order_flow_routes.h"
#include "testing/test_main.h"

#include <QGestureEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QWebSocket>
#include <QtTest>

#include <cmath>

using namespace dez::flow;

namespace {
QCoro::Task<bool> closed()
{
    co_return false;
}
QCoro::Task<std::unique_ptr<QWebSocket>> noStream()
{
    co_return std::unique_ptr<QWebSocket>();
}

// A snapshot of one-second bars without bars, taken at a time.
QJsonObject snapshotFrame(qint64 at)
{
    const QJsonObject doc = dez::testing::flowDocument(at);
    return QJsonDocument::fromJson(dez::testing::flowFrame(QStringLiteral("snapshot"), 2, 1, doc).toUtf8()).object();
}

// Sees the tap-and-hold gesture end on the widget it watches, as the chart is told of it.
struct HoldSeen : QObject {
    bool seen = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Gesture) {
            QGesture *hold = static_cast<QGestureEvent *>(event)->gesture(Qt::TapAndHoldGesture);
            // gesture() gives null when the event carries no tap-and-hold, and a hold once seen
            // stays seen whatever gesture events follow.
            seen = seen || (hold && hold->state() == Qt::GestureFinished);
        }
        return false;
    }
};

// A chart on a controller that never connects and holds one empty snapshot: its geometry comes
// from the settings.
struct Rig {
    OrderFlowController controller{[] { return closed(); }, [] { return noStream(); },
                                   std::make_shared<MemoryFlowPreferences>(), [] { return true; }};
    FlowCursor cursor;
    // The chart stands last because it is built with the addresses of the two members above and
    // has to be destroyed before them.
    FlowChart chart;
    // The plot is 64 px narrower than the chart: the default 1064 gives 1000 and a width of 364
    // gives 300. A mode given here replaces the one in the settings for this chart.
    explicit Rig(bool compact = false, std::optional<QString> mode = std::nullopt,
                 std::optional<std::pair<double, double>> range = std::nullopt, int width = 1064)
        : chart(&controller, &cursor, compact, mode, range)
    {
        // The timeframe matches the one-second snapshot before the frame goes in. rebuild() comes
        // last, so its layout is made with the settings, the data and the size in place.
        controller.settings().mode = QStringLiteral("footprint");
        controller.settings().walls = false;
        controller.settings().timeframe = 1000;
        controller.accept(snapshotFrame(0));
        chart.resize(width, 500);
        chart.rebuild();
    }
    void send(QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
    {
        // A move names no changed button and lists the held ones in buttons; a release passes
        // NoButton there, as the left one is no longer down.
        QMouseEvent event(type, at, chart.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        // sendEvent() returns after the chart has handled the event, so a test can compare
        // straight away.
        QApplication::sendEvent(&chart, &event);
    }
};
} // namespace

class FlowChartTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void panIntoThePastPinsAndBackFollows()
    {
        Rig rig;
        const qint64 live = rig.chart.liveRightAt(96, 1000);
        // No bars and no gap for walls: the newest slot ends one bar before the 44 px live gap.
        QCOMPARE(live, qint64(2000));
        // 192 px at 96 px a bar is two bars, or 2000 ms back from 2000, which pins the right edge
        // at 0.
        rig.chart.panTime(192, 96, 1000);
        QCOMPARE(rig.controller.pinnedTo(), std::optional<qint64>(0));
        QCOMPARE(rig.chart.rightAt(96, 1000), qint64(0));
        rig.chart.panTime(-96, 96, 1000);
        QCOMPARE(rig.controller.pinnedTo(), std::optional<qint64>(1000));
        // 500 px is more than five bars, far beyond the live edge one bar ahead, so the pin goes
        // away instead of landing in the future.
        rig.chart.panTime(-500, 96, 1000);
        QCOMPARE(rig.controller.pinnedTo(), std::nullopt);
        QCOMPARE(rig.chart.rightAt(96, 1000), live);
    }

    void wheelStepZoomsTheModeWidth()
    {
        Rig rig;
        rig.chart.zoom(std::exp(0.15), 96);
        QCOMPARE(rig.controller.settings().widthFor(QStringLiteral("footprint")), 96 * std::exp(0.15));
    }

    void buildAsksForTheBarsItsWidthNeeds()
    {
        Rig rig;
        QVERIFY(rig.chart.layout());
        QCOMPARE(rig.chart.layout()->plot.width(), 1000.0);
        // ceil(1000 / 96) = 11 bars, times 1.6 plus 10 gives 28; written after the frame.
        QTRY_COMPARE(rig.controller.viewBarCount(), std::optional<int>(28));
        // The plain comparisons rely on the wait above, which lets the deferred write happen
        // first. The 333 heat columns are a third of the 1000 px plot, rounded down.
        QCOMPARE(rig.controller.viewPriceRows(), std::optional<int>(400));
        QCOMPARE(rig.controller.viewRows(), true);
        QCOMPARE(rig.controller.viewHeatColumns(), 333);
        QTRY_COMPARE(rig.controller.viewport(), std::optional(rig.chart.layout()->viewport));
    }

    void noSnapshotShowsNothing()
    {
        OrderFlowController controller{[] { return closed(); }, [] { return noStream(); },
                                       std::make_shared<MemoryFlowPreferences>(), [] { return true; }};
        FlowChart chart(&controller);
        chart.resize(600, 400);
        chart.rebuild();
        QVERIFY(!chart.layout());
    }

    void fixedRangeFillsThePlot_data()
    {
        QTest::addColumn<double>("slots");
        QTest::addColumn<double>("barWidth");
        QTest::newRow("ten timeframes") << 10.0 << 30.0;
        QTest::newRow("two timeframes still count three") << 2.0 << 100.0;
    }
    void fixedRangeFillsThePlot()
    {
        QFETCH(double, slots);
        QFETCH(double, barWidth);
        Rig rig(true, QStringLiteral("heatmap"), std::pair{50000.0, 50000.0 + slots * 1000 + 0.4}, 364);
        // In the first row the range ends at 60000.4, so the bar width is 300 / 10.0004, just
        // under 30, hence the tolerance on the next line. In the second row 2.0004 is raised to 3,
        // giving 100.
        QCOMPARE(rig.chart.layout()->viewport.barWidth, 300 / std::max((slots * 1000 + 0.4) / 1000, 3.0));
        QVERIFY(std::abs(rig.chart.layout()->viewport.barWidth - barWidth) < 0.02);
        QCOMPARE(rig.chart.layout()->viewport.rightAt, qint64(50000 + slots * 1000));
        // A pan leaves a fixed range where it is.
        rig.send(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
        rig.send(QEvent::MouseMove, {200, 100}, Qt::LeftButton);
        rig.send(QEvent::MouseButtonRelease, {200, 100}, Qt::NoButton);
        QCOMPARE(rig.controller.pinnedTo(), std::nullopt);
        QCOMPARE(rig.chart.layout()->viewport.rightAt, qint64(50000 + slots * 1000));
    }

    void ownModeKeepsItsOwnWidth()
    {
        Rig rig(false, QStringLiteral("heatmap"));
        // The settings still say footprint, but this chart was given heatmap, so it reads and
        // later zooms heatWidth and leaves barWidth at 96.
        rig.controller.settings().heatWidth = 12;
        rig.chart.rebuild();
        QCOMPARE(rig.chart.layout()->viewport.barWidth, 12.0);
        rig.chart.zoom(2, 12);
        QCOMPARE(rig.controller.settings().heatWidth, 24.0);
        QCOMPARE(rig.controller.settings().barWidth, 96.0);
    }

    void pointerWritesTheCursorTime()
    {
        Rig rig;
        const FlowViewport v = rig.chart.layout()->viewport;
        rig.chart.point({400, 100});
        QCOMPARE(rig.chart.crosshair(), std::optional<QPointF>(QPointF(400, 100)));
        // x = 400 is 600 px, or 6.25 bars, left of the plot's right edge, so the time is 2000 -
        // 6250 = -4250 ms.
        QCOMPARE(rig.cursor.value(), std::optional<double>(double(v.rightAt) - (1000 - 400) / v.barWidth * 1000));
        // Over the price column the crosshair stays but no time is under the pointer.
        rig.chart.point({1030, 100});
        QVERIFY(rig.chart.crosshair());
        QCOMPARE(rig.cursor.value(), std::nullopt);
        rig.chart.point({400, 100});
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&rig.chart, &leave);
        QCOMPARE(rig.chart.crosshair(), std::nullopt);
        QCOMPARE(rig.cursor.value(), std::nullopt);
    }

    void dragPansAndMovesTheCursor()
    {
        Rig rig;
        rig.send(QEvent::MouseButtonPress, {500, 100}, Qt::LeftButton);
        rig.send(QEvent::MouseMove, {692, 130}, Qt::LeftButton);
        QCOMPARE(rig.controller.pinnedTo(), std::optional<qint64>(0)); // two 96 px bars back from 2000
        QCOMPARE(rig.chart.priceOffset(), 30.0);
        const FlowViewport v = rig.chart.layout()->viewport;
        // The cursor time has to be worked out after the pan: with the right edge now at 0, 308 px
        // to its left is about -3208 ms.
        QCOMPARE(rig.cursor.value(), std::optional<double>(double(v.rightAt) - (1000 - 692) / v.barWidth * 1000));
        rig.send(QEvent::MouseButtonRelease, {692, 130}, Qt::NoButton);
    }

    void longPressThenMoveMovesTheCrosshair()
    {
        Rig rig;
        // The hold is recognised from a press left standing, so the window is exposed and the
        // filter installed before the press, or the end of the gesture could be missed.
        rig.chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rig.chart));
        HoldSeen hold;
        rig.chart.installEventFilter(&hold);
        QTest::mousePress(&rig.chart, Qt::LeftButton, {}, QPoint(300, 100));
        QTRY_VERIFY(hold.seen); // past the hold time
        rig.send(QEvent::MouseMove, {360, 130}, Qt::LeftButton);
        QCOMPARE(rig.chart.crosshair(), std::optional<QPointF>(QPointF(360, 130)));
        QCOMPARE(rig.controller.pinnedTo(), std::nullopt); // no pan
        QCOMPARE(rig.chart.priceOffset(), 0.0);
        rig.send(QEvent::MouseButtonRelease, {360, 130}, Qt::NoButton);
        QCOMPARE(rig.chart.crosshair(), std::nullopt);
        QCOMPARE(rig.cursor.value(), std::nullopt);
    }

    void priceScaleStretchesAndDoubleClickResets()
    {
        Rig rig;
        const double span = rig.chart.layout()->high - rig.chart.layout()->low;
        // x = 1030 lies in the price column, right of the 1000 px plot. Dragging 100 px down there
        // gives exp(0.6), about 1.82, or 0.006 in the exponent per pixel.
        rig.send(QEvent::MouseButtonPress, {1030, 100}, Qt::LeftButton);
        rig.send(QEvent::MouseMove, {1030, 200}, Qt::LeftButton);
        rig.send(QEvent::MouseButtonRelease, {1030, 200}, Qt::NoButton);
        QCOMPARE(rig.chart.priceStretch(), std::exp(0.6));
        QVERIFY(rig.chart.layout()->high - rig.chart.layout()->low > span);
        rig.send(QEvent::MouseButtonDblClick, {1030, 200}, Qt::LeftButton);
        QCOMPARE(rig.chart.priceStretch(), 1.0);
        QCOMPARE(rig.chart.priceOffset(), 0.0);
    }

    void newViewportRevisionResetsTheView()
    {
        Rig rig;
        rig.send(QEvent::MouseButtonPress, {1030, 100}, Qt::LeftButton);
        rig.send(QEvent::MouseMove, {1030, 150}, Qt::LeftButton);
        rig.send(QEvent::MouseButtonRelease, {1030, 150}, Qt::NoButton);
        // A crosshair and a cursor time are set first, so that finding them empty after live()
        // shows they were cleared.
        rig.chart.point({300, 100});
        rig.controller.live();
        QCOMPARE(rig.chart.priceStretch(), 1.0);
        QCOMPARE(rig.chart.crosshair(), std::nullopt);
        QCOMPARE(rig.cursor.value(), std::nullopt);
    }

    void compactChartNeverPublishesItsViewport()
    {
        Rig rig(true);
        // Waiting for the bar count first shows that the deferred write has run, so an empty
        // viewport below is not just a write still to come.
        QTRY_VERIFY(rig.controller.viewBarCount());
        QCOMPARE(rig.controller.viewport(), std::nullopt);
    }

    void lookFollowsTheVisualSettingsOnly()
    {
        Rig rig;
        const int look = rig.chart.look();
        rig.controller.settings().timeframe = 60000;
        QCOMPARE(rig.chart.look(), look);
        rig.controller.settings().sellColor = 0xFFEBA45B;
        QVERIFY(rig.chart.look() != look);
    }

    void heatImageFollowsNewHeatNotSmallPans()
    {
        Rig rig(false, QStringLiteral("heatmap"));
        rig.controller.settings().hunt = false;
        const auto heatFrame = [](qint64 sequence, qint64 at, char strength) {
            QJsonArray columns;
            for (qint64 t = at - 30000; t <= at; t += 1000)
                columns.append(QJsonArray{t, 0, QString::fromLatin1(QByteArray(100, strength).toBase64())});
            QJsonObject doc = dez::testing::flowDocument(at);
            doc.insert(QStringLiteral("heat"), QJsonObject{{QStringLiteral("span"), 1000},
                                                           {QStringLiteral("group"), 2},
                                                           {QStringLiteral("columns"), columns}});
            // Sequence 10 opens with a snapshot; any other number is an update that names the one
            // before it, so 11 follows 10.
            const QString text = sequence == 10
                                     ? dez::testing::flowFrame(QStringLiteral("snapshot"), 2, sequence, doc)
                                     : dez::testing::flowFrame(QStringLiteral("update"), 2, sequence, doc, sequence - 1);
            return QJsonDocument::fromJson(text.toUtf8()).object();
        };
        rig.controller.accept(heatFrame(10, 60000, char(90)));
        rig.chart.rebuild();
        QTRY_VERIFY(rig.chart.heatImage());
        const auto first = rig.chart.heatImage();
        QCOMPARE(rig.chart.painter()->inputs().image, first);
        // A pan of one bar stays within the image's block of four columns.
        QCOMPARE(rig.chart.layout()->viewport.barWidth, 10.0);
        rig.chart.panTime(10, 10, 1000);
        rig.chart.rebuild();
        // No render may be under way here, otherwise the unchanged image below could simply be the
        // old one awaiting its replacement.
        QVERIFY(!rig.chart.heatBusy());
        QCOMPARE(rig.chart.heatImage(), first);
        rig.controller.accept(heatFrame(11, 61000, char(120)));
        rig.chart.rebuild();
        QTRY_VERIFY(rig.chart.heatImage() != first);
    }

    void depthColumnAndLiveGap_data()
    {
        QTest::addColumn<bool>("walls");
        QTest::addColumn<double>("plotWidth");
        QTest::addColumn<double>("depth");
        QTest::addColumn<double>("gap");
        QTest::newRow("no walls") << false << 1000.0 << 0.0 << 44.0;
        QTest::newRow("wide") << true << 1000.0 << 54.0 << 158.0;
        QTest::newRow("narrow") << true << 400.0 << 34.0 << 80.0;
        QTest::newRow("too narrow for depth") << true << 200.0 << 0.0 << 44.0;
    }
    void depthColumnAndLiveGap()
    {
        QFETCH(bool, walls);
        QFETCH(double, plotWidth);
        QFETCH(double, depth);
        QFETCH(double, gap);
        Rig rig;
        rig.controller.settings().walls = walls;
        // Both functions work from the width given and the current settings, so no resize or
        // rebuild is needed. At 200 px there is no depth column, and the gap is the same 44 px as
        // without walls.
        QCOMPARE(rig.chart.depthWidthFor(plotWidth), depth);
        QCOMPARE(rig.chart.liveGapFor(plotWidth), gap);
    }
};

DEZ_TEST_MAIN(FlowChartTest)
#include "flow_chart_test.moc"
