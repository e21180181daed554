/*
 * Drives a NativeChartCandidate on screen with simulated mouse, touch, touch pad, wheel and key
 * events, and checks the result through the chart's state. The freehand test also compares pixels
 * of the drawn widget. Every test builds its own ShownChart, which waits until the window is
 * exposed and the layout is done, because the plot points are computed from the laid-out size.
 * Gestures are sent as press, moves and release, and gestureActive shows whether one is still open
 * afterwards.
 */
#include "kelvaro_workspace/ui/native_chart/native_chart_candidate.h"

#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_test_support.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_header.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QApplication>
#include <QMenu>
#include <QNativeGestureEvent>
#include <QTouchEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace dez;
using namespace dez::testing;

namespace {

// A chart on screen with its camera at ten bars, not following the newest.
struct ShownChart {
    QWidget window;
    // The layout hands the chart to window as its child, so window deletes it and the pointer is
    // good for as long as the ShownChart.
    NativeChartCandidate *chart = nullptr;

    ShownChart()
    {
        window.resize(900, 700);
        auto *layout = new QVBoxLayout(&window);
        NativeChartCandidateParams p = chartParams(120);
        p.layoutRepository = std::make_shared<MemoryLayoutRepository>();
        chart = new NativeChartCandidate(p);
        layout->addWidget(chart);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Lays out at once, so that paneLayout and the header height are settled before a test
        // asks for a point.
        chart->layoutNow();
        chart->state().view().update(120, 10, 0);
    }
    // A point of the plot in the chart widget's coordinates.
    QPoint plot(double fx, double fy) const
    {
        const double top = chart->header() ? chart->header()->rowsHeight() : 0;
        const double height = chart->height() - top;
        // The factor 0.8 keeps fractions up to 1 clear of the right and bottom edges, the price
        // scale among them. For a chart 880 wide and 680 high with a header of 40, plot(0.5, 0.5)
        // is (352, 296).
        return QPointF(fx * chart->width() * 0.8, top + fy * height * 0.8).toPoint();
    }
};

} // namespace

class NativeChartInputTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A long press on the price scale opens the scale's menu, as a secondary click there does,
    // and starts no crosshair drag.
    void aLongPressOnThePriceScaleOpensItsMenu()
    {
        ShownChart shown;
        const QRectF main = shown.chart->paneLayout().main;
        // Six pixels in from the right edge of main lies on the price scale, which is still inside
        // main, so beginPress takes the press.
        const QPoint axis = QPointF(main.right() - 6, main.top() + main.height() * 0.3).toPoint();
        QTest::mousePress(shown.chart, Qt::LeftButton, {}, axis);
        QMenu *menu = nullptr;
        // The retry keeps the event loop running, which the long press timer needs in order to
        // fire while the button stays down.
        QTRY_VERIFY((menu = shown.chart->findChild<QMenu *>(QStringLiteral("native-price-scale-menu"))));
        QVERIFY(!shown.chart->state().gestureActive());
        menu->close();
        // startLongPress has already ended the press, so this late release must leave the state as
        // it is.
        QTest::mouseRelease(shown.chart, Qt::LeftButton, {}, axis);
        QVERIFY(!shown.chart->state().gestureActive());
    }

    // Two fingers, or the touch pad's pinch, zoom time around their middle.
    void aPinchZoomsTime_data()
    {
        QTest::addColumn<bool>("touchPad");
        QTest::addColumn<double>("apart"); // the fingers' spread at the end over the start
        QTest::addColumn<bool>("fewerBars");
        QTest::newRow("fingers apart") << false << 2.0 << true;
        QTest::newRow("fingers together") << false << 0.5 << false;
        QTest::newRow("touch pad apart") << true << 2.0 << true;
        QTest::newRow("touch pad together") << true << 0.5 << false;
    }
    void aPinchZoomsTime()
    {
        QFETCH(bool, touchPad);
        QFETCH(double, apart);
        QFETCH(bool, fewerBars);
        ShownChart shown;
        NativeChartCandidateState &state = shown.chart->state();
        // Fifty of 120 bars leaves room to zoom in as well as out.
        state.view().update(120, 50, 0);
        const QPoint middle = shown.plot(0.5, 0.5);
        if (touchPad) {
            const QPointingDevice *pad = QPointingDevice::primaryPointingDevice();
            const QPointF local(middle);
            const QPointF global = shown.chart->mapToGlobal(local);
            // The handler multiplies by 1 + value, so a single event of apart - 1 gives the whole
            // scale: 0.5 is sent as -0.5. The end event is what closes the gesture.
            for (auto [type, value] : {std::pair{Qt::BeginNativeGesture, 0.0}, std::pair{Qt::ZoomNativeGesture, apart - 1},
                                       std::pair{Qt::EndNativeGesture, 0.0}}) {
                QNativeGestureEvent gesture(type, pad, 2, local, local, global, value, QPointF());
                QCoreApplication::sendEvent(shown.chart, &gesture);
            }
        } else {
            // Static, so the rows of this test share one touch device instead of registering
            // another each time.
            static QPointingDevice *fingers = QTest::createTouchDevice();
            const QPoint step(40, 0);
            // Both fingers land in one event, 40 pixels either side of the middle, so the pinch
            // begins without a press before it. Moving them to 80 or 20 pixels gives a scale of 2
            // or 0.5.
            QTest::touchEvent(shown.chart, fingers).press(0, middle - step).press(1, middle + step);
            QTest::touchEvent(shown.chart, fingers).move(0, middle - step * apart).move(1, middle + step * apart);
            QVERIFY(state.gestureActive());
            QTest::touchEvent(shown.chart, fingers).release(0, middle - step * apart).release(1, middle + step * apart);
        }
        QVERIFY(!state.gestureActive());
        QCOMPARE(state.view().visibleBars() < 50, fewerBars);
        // A view that never changed would also give false for "fewer than 50" and pass the rows
        // that zoom out; this rules it out.
        QVERIFY(state.view().visibleBars() != 50);
    }

    // A second finger during a drag of a drawing drops the drag; the end of the pinch commits nothing.
    void aPinchDuringADrawingDragCommitsNothing()
    {
        ShownChart shown;
        NativeChartCandidateState &state = shown.chart->state();
        state.selectDrawingTool(QStringLiteral("trend_line"));
        QTest::mouseClick(shown.chart, Qt::LeftButton, {}, shown.plot(0.3, 0.4));
        QTest::mouseClick(shown.chart, Qt::LeftButton, {}, shown.plot(0.6, 0.5));
        QCOMPARE(state.drawings().size(), 1);
        // With the tool back at the cursor, the drag below moves the drawing instead of placing
        // another anchor.
        QCOMPARE(state.activeTool(), QStringLiteral("cursor"));
        const QList<NativeAnchor> placed = state.drawings().first().anchors();
        static QPointingDevice *fingers = QTest::createTouchDevice();
        // Halfway between the two clicks, (0.3, 0.4) and (0.6, 0.5), and so on the line itself.
        const QPoint on = shown.plot(0.45, 0.45);
        const QPoint other = shown.plot(0.8, 0.8);
        QTest::touchEvent(shown.chart, fingers).press(0, on);
        QTest::touchEvent(shown.chart, fingers).move(0, on + QPoint(30, 10));
        QTest::touchEvent(shown.chart, fingers).move(0, on + QPoint(60, 20));
        // Shows that the finger really took hold of the drawing; otherwise the checks after the
        // pinch would hold for no reason.
        QVERIFY(state.dragResult());
        // The first finger is sent as stationary so that the event carries both points, and
        // touch() counts two fingers down where there was one.
        QTest::touchEvent(shown.chart, fingers).stationary(0).press(1, other);
        QTest::touchEvent(shown.chart, fingers).move(0, on + QPoint(40, 20)).move(1, other + QPoint(20, 0));
        QVERIFY(!state.dragResult());
        QTest::touchEvent(shown.chart, fingers).release(0, on + QPoint(40, 20)).release(1, other + QPoint(20, 0));
        QVERIFY(!state.gestureActive());
        QCOMPARE(state.drawings().first().anchors(), placed);
    }

    // A touch the system takes back ends the gesture it began.
    void aCancelledTouchEndsTheGesture()
    {
        ShownChart shown;
        NativeChartCandidateState &state = shown.chart->state();
        static QPointingDevice *fingers = QTest::createTouchDevice();
        const QPoint from = shown.plot(0.4, 0.5);
        QTest::touchEvent(shown.chart, fingers).press(0, from);
        QTest::touchEvent(shown.chart, fingers).move(0, from + QPoint(60, 0));
        QTest::touchEvent(shown.chart, fingers).move(0, from + QPoint(120, 0));
        // Without this check the last one would also pass if no drag had ever begun.
        QVERIFY(state.gestureActive());
        // The event carries no points. cancelTouch works from the ids the chart recorded at the
        // press.
        QTouchEvent cancel(QEvent::TouchCancel, fingers);
        QCoreApplication::sendEvent(shown.chart, &cancel);
        QVERIFY(!state.gestureActive());
    }

    // The same button gives two outcomes: travel past the drag distance pans, while a press and
    // release on one spot is a tap that places an anchor.
    void aMouseDragPansTheChartAndAClickPlacesAnAnchor()
    {
        ShownChart shown;
        NativeChartCandidateState &state = shown.chart->state();
        const double offset = state.view().rightOffset();
        const QPoint from = shown.plot(0.4, 0.5);
        QTest::mousePress(shown.chart, Qt::LeftButton, {}, from);
        // The first move crosses the drag distance and starts the drag there; the second, 100
        // pixels further, is what pans.
        QTest::mouseMove(shown.chart, from + QPoint(20, 0));
        QTest::mouseMove(shown.chart, from + QPoint(120, 0));
        QTest::mouseRelease(shown.chart, Qt::LeftButton, {}, from + QPoint(120, 0));
        // Dragging to the right raises the right offset.
        QVERIFY(state.view().rightOffset() > offset);
        QVERIFY(!state.gestureActive());

        state.selectDrawingTool(QStringLiteral("trend_line"));
        QTest::mouseClick(shown.chart, Qt::LeftButton, {}, shown.plot(0.3, 0.4));
        QCOMPARE(state.draftAnchors().size(), 1);
        QTest::mouseClick(shown.chart, Qt::LeftButton, {}, shown.plot(0.6, 0.5));
        QCOMPARE(state.drawings().size(), 1);
    }

    // The stroke shows under the pointer while it is drawn, before it becomes a drawing.
    void aFreehandStrokeShowsWhileItIsDrawn_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<double>("opacity");
        QTest::newRow("brush") << QStringLiteral("brush") << 1.0;
        QTest::newRow("highlighter") << QStringLiteral("highlighter") << 0.35;
    }
    void aFreehandStrokeShowsWhileItIsDrawn()
    {
        QFETCH(QString, tool);
        QFETCH(double, opacity);
        ShownChart shown;
        NativeChartCandidateState &state = shown.chart->state();
        state.selectDrawingTool(tool);
        // Settles whatever choosing the tool changes in the layout before points are taken and the
        // first image is grabbed.
        shown.chart->layoutNow();
        const QPoint from = shown.plot(0.3, 0.3);
        const QPoint to = shown.plot(0.7, 0.7);
        const QPoint middle = (from + to) / 2;
        const QImage before = shown.chart->grab().toImage();

        QTest::mousePress(shown.chart, Qt::LeftButton, {}, from);
        // Multiplying before dividing keeps rounding from adding up: step 10 falls on the middle
        // that is sampled, and step 20 exactly on the end point.
        for (int step = 1; step <= 20; ++step)
            QTest::mouseMove(shown.chart, from + (to - from) * step / 20);
        // Nothing is committed yet, so the ink in the next image comes from the stroke in
        // progress.
        QVERIFY(state.drawings().isEmpty());
        const QImage drawing = shown.chart->grab().toImage();
        const QColor under = before.pixelColor(middle);
        const QColor ink(0x56, 0x79, 0xEF); // stands out on the light chart as it is
        const QColor seen = drawing.pixelColor(middle);
        // Mixes ink over the earlier colour by the tool's opacity and allows 12 either way per
        // channel. Red 255 under ink of 86 at 0.35 should give about 196, so 184 to 207 pass.
        const auto near = [opacity](double was, double inked, double got) {
            return std::abs(was + (inked - was) * opacity - got) <= 12;
        };
        QVERIFY2(near(under.red(), ink.red(), seen.red()) && near(under.green(), ink.green(), seen.green())
                     && near(under.blue(), ink.blue(), seen.blue()),
                 qPrintable(seen.name() + u" over " + under.name()));

        QTest::mouseRelease(shown.chart, Qt::LeftButton, {}, to);
        QCOMPARE(state.drawings().size(), qsizetype(1));
        QCOMPARE(state.drawings().constFirst().tool(), tool);
    }

    void theWheelZoomsAndTheKeysUndo()
    {
        ShownChart shown;
        NativeChartCandidateState &state = shown.chart->state();
        state.view().update(120, 40, 0);
        const QPointF at = shown.plot(0.5, 0.5);
        // One notch down with an empty pixel delta, so the handler falls back to the angle and
        // turns -120 into 120.
        QWheelEvent down(at, shown.chart->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(shown.chart, &down);
        QVERIFY(down.isAccepted());
        QVERIFY(state.view().visibleBars() > 40); // turned down: zoomed out
        QVERIFY(state.settlePending());

        state.selectDrawingTool(QStringLiteral("trend_line"));
        QTest::mouseClick(shown.chart, Qt::LeftButton, {}, shown.plot(0.3, 0.4));
        QTest::mouseClick(shown.chart, Qt::LeftButton, {}, shown.plot(0.6, 0.5));
        QCOMPARE(state.drawings().size(), 1);
        // The finished drawing stays selected, and that selection is what Delete removes.
        QVERIFY(state.selectedDrawingId());
        QTest::keyClick(shown.chart, Qt::Key_Delete);
        QVERIFY(state.drawings().isEmpty());
        // Undo brings back the deleted drawing, so the count returns to one.
        QTest::keyClick(shown.chart, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(state.drawings().size(), 1);
    }
};

DEZ_TEST_MAIN(NativeChartInputTest)
#include "native_chart_input_test.moc"
