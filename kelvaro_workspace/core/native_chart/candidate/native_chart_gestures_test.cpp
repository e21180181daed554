#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_state.h"

#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_test_support.h"

#include "testing/test_main.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

using namespace dez;
using namespace dez::testing;

namespace {

using Part = NativeChartCandidateState::ChartPart;
// Bars 113 and 116 of the last ten on screen.
constexpr double kLineStart = 1700000100.0 + 300 * 113;
constexpr double kLineEnd = 1700000100.0 + 300 * 116;

void drainEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

NativeDrawing trendLine(const QString &id, bool locked = false)
{
    NativeDrawing::Fields fields;
    fields.locked = locked;
    return NativeDrawing(id, QStringLiteral("trend_line"), {{kLineStart, 2302.0}, {kLineEnd, 2305.0}}, fields);
}

// A mounted chart of 120 bars, ten on a 600 by 400 canvas, with a frame clock the test moves.
struct GestureChart {
    std::unique_ptr<NativeChartCandidateState> state;
    qint64 frame = 100000;
    int settingsOpened = 0;

    explicit GestureChart(const std::function<void(NativeChartCandidateParams &)> &adjust = {})
    {
        NativeChartCandidateParams p = chartParams();
        p.layoutRepository = std::make_shared<MemoryLayoutRepository>();
        if (adjust)
            adjust(p);
        NativeChartCandidateServices services;
        services.drawingSettings = [this](NativeDrawingSettingsRequest request) {
            ++settingsOpened;
            return keepDrawing(std::move(request));
        };
        state = std::make_unique<NativeChartCandidateState>(std::move(p), std::move(services));
        state->setFrameClock([this] { return frame; });
        state->mount();
        drainEvents();
        state->setChartSize(QSizeF(600, 400));
        state->view().update(120, 10, 0);
    }
    static QCoro::Task<std::optional<NativeDrawing>> keepDrawing(NativeDrawingSettingsRequest request)
    {
        co_return request.drawing;
    }
    NativeViewGeometry geometry() const
    {
        return NativeViewGeometry(state->params().bars, state->view(), QSizeF(600, 400), state->appearance(),
                                  state->params().precision);
    }
    QPointF at(double time, double price) const
    {
        const NativeViewGeometry g = geometry();
        return QPointF(g.x(time), g.y(price));
    }
    void tap(QPointF p, qint64 advanceMs = 0)
    {
        frame += advanceMs;
        state->pointerDown(0, p);
        state->tapUp(p, geometry());
        state->pointerUp(0);
    }
    // One pointer pressed at from, dragged to each point in turn and lifted.
    void drag(QPointF from, const QList<QPointF> &path)
    {
        const NativeViewGeometry g = geometry();
        state->pointerDown(0, from);
        state->scaleStart(path.constFirst(), {}, 1, g);
        for (const QPointF &p : path)
            state->scaleUpdate(p, {}, 1, 1, 1);
        state->scaleEnd();
        state->pointerUp(0);
    }
    void tool(const QString &id) { state->selectDrawingTool(id); }
    void palette(NativeDrawingPalette::Changes changes) { state->updateDrawingPalette(state->palette().copyWith(changes)); }
    NativeChartCandidateState *operator->() { return state.get(); }
};

NativeChartCandidateState::Key key(int code, Qt::KeyboardModifiers modifiers = {})
{
    NativeChartCandidateState::Key k;
    k.key = code;
    k.modifiers = modifiers;
    return k;
}

} // namespace

class NativeChartGesturesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aPointIsOnThePlotAxisOrTimeStrip_data()
    {
        QTest::addColumn<bool>("axisLeft");
        QTest::addColumn<QPointF>("canvas");
        QTest::addColumn<int>("part");
        QTest::newRow("plot, right axis") << false << QPointF(10, 10) << int(Part::plot);
        QTest::newRow("right axis") << false << QPointF(590, 10) << int(Part::price);
        QTest::newRow("time strip") << false << QPointF(10, 399) << int(Part::time);
        QTest::newRow("left axis") << true << QPointF(5, 10) << int(Part::price);
        QTest::newRow("plot right of a left axis") << true << QPointF(595, 10) << int(Part::plot);
    }
    void aPointIsOnThePlotAxisOrTimeStrip()
    {
        QFETCH(bool, axisLeft);
        QFETCH(QPointF, canvas);
        QFETCH(int, part);
        NativeChartAppearance::Settings settings;
        settings.scalePlacement = axisLeft ? QStringLiteral("left") : QStringLiteral("right");
        GestureChart chart([&settings](NativeChartCandidateParams &p) { p.initialAppearance = NativeChartAppearance(settings); });
        const NativeViewGeometry g = chart.geometry();
        const QPointF point = NativeChartCandidateState::chartPoint(canvas, g);
        QCOMPARE(int(NativeChartCandidateState::partAt(point, g)), part);
    }

    void aTapOnThePlotEdgeStillPlacesAnAnchor_data()
    {
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::addColumn<int>("anchors");
        QTest::newRow("x = W") << 0.0 << -200.0 << 1;
        QTest::newRow("x = W + 1") << 1.0 << -200.0 << 0;
        QTest::newRow("y = H") << -300.0 << 0.0 << 1;
        QTest::newRow("y = H + 1") << -300.0 << 1.0 << 0;
    }
    void aTapOnThePlotEdgeStillPlacesAnAnchor()
    {
        QFETCH(double, dx);
        QFETCH(double, dy);
        QFETCH(int, anchors);
        GestureChart chart;
        chart.tool(QStringLiteral("trend_line"));
        const NativeViewGeometry g = chart.geometry();
        chart.tap(QPointF(g.plotWidth() + dx, g.plotHeight() + dy));
        QCOMPARE(chart->draftAnchors().size(), anchors);
    }

    void aSecondTapOnADrawingIsADoubleTapWithinItsWindow_data()
    {
        QTest::addColumn<qint64>("afterMs");
        QTest::addColumn<double>("offset");
        QTest::addColumn<bool>("doubleTap");
        QTest::newRow("39 ms") << qint64(39) << 0.0 << false;
        QTest::newRow("40 ms") << qint64(40) << 0.0 << true;
        QTest::newRow("350 ms") << qint64(350) << 0.0 << true;
        QTest::newRow("351 ms") << qint64(351) << 0.0 << false;
        QTest::newRow("14 px away") << qint64(100) << 14.0 << true;
        QTest::newRow("14.5 px away") << qint64(100) << 14.5 << false;
    }
    void aSecondTapOnADrawingIsADoubleTapWithinItsWindow()
    {
        QFETCH(qint64, afterMs);
        QFETCH(double, offset);
        QFETCH(bool, doubleTap);
        GestureChart chart;
        chart->commitDrawings({trendLine(QStringLiteral("line"))});
        // Along the line, so both taps hit it.
        const QPointF first = chart.at(kLineStart + 450, 2303.5);
        const QPointF along = chart.at(kLineEnd, 2305.0) - chart.at(kLineStart, 2302.0);
        const QPointF unit = along / std::hypot(along.x(), along.y());
        chart.tap(first);
        QCOMPARE(chart->selectedDrawingId(), std::optional(QStringLiteral("line")));
        chart.tap(first + unit * offset, afterMs);
        drainEvents();
        QCOMPARE(chart.settingsOpened, doubleTap ? 1 : 0);
        if (doubleTap) {
            // A third quick tap after a double tap starts a new single tap.
            chart.tap(first, 100);
            drainEvents();
            QCOMPARE(chart.settingsOpened, 1);
        }
    }

    void aTapOnEmptyPlotDeselects()
    {
        GestureChart chart;
        chart->commitDrawings({trendLine(QStringLiteral("line"))});
        chart.tap(chart.at(kLineStart, 2302.0));
        QVERIFY(chart->selectedDrawingId());
        chart.tap(QPointF(20, 20), 1000);
        QVERIFY(!chart->selectedDrawingId());
    }

    void aQuickSecondTapFinishesAPathWithoutAVertex()
    {
        GestureChart chart;
        chart.tool(QStringLiteral("path"));
        chart.tap(QPointF(100, 100));
        chart.tap(QPointF(105, 100), 100); // one vertex placed: a quick tap adds the second
        QCOMPARE(chart->draftAnchors().size(), 2);
        chart.tap(QPointF(300, 200), 1000);
        QCOMPARE(chart->draftAnchors().size(), 3);
        chart.tap(QPointF(305, 205), 200);
        QCOMPARE(chart->draftAnchors().size(), 0);
        QCOMPARE(chart->drawings().size(), 1);
        QCOMPARE(chart->drawings().constFirst().anchors().size(), 3);
    }

    void aPolylineClosesOnItsFirstVertexFromThreeOn_data()
    {
        QTest::addColumn<int>("vertices");
        QTest::addColumn<bool>("closes");
        QTest::newRow("two vertices") << 2 << false;
        QTest::newRow("three vertices") << 3 << true;
    }
    void aPolylineClosesOnItsFirstVertexFromThreeOn()
    {
        QFETCH(int, vertices);
        QFETCH(bool, closes);
        GestureChart chart;
        chart.tool(QStringLiteral("polyline"));
        const QList<QPointF> points{QPointF(100, 100), QPointF(300, 100), QPointF(300, 300)};
        for (int v = 0; v < vertices; ++v)
            chart.tap(points.at(v), 1000);
        chart.tap(QPointF(105, 103), 1000);
        if (closes) {
            QCOMPARE(chart->drawings().size(), 1);
            QVERIFY(chart->drawings().constFirst().closed());
        } else {
            QCOMPARE(chart->draftAnchors().size(), vertices + 1);
        }
    }

    void theDraftHoldsAtMost2048Anchors()
    {
        GestureChart chart;
        chart.tool(QStringLiteral("path"));
        QList<NativeAnchor> anchors;
        for (int k = 0; k < 2048; ++k)
            anchors.append(NativeAnchor{kLineStart + k, 2300.0});
        NativeChartCandidateProbe::placeVertices(*chart.state, anchors);
        chart.tap(QPointF(200, 200), 5000);
        QCOMPARE(chart->draftAnchors().size(), 2048);
    }

    void aReplayPickTakesOnlyATappedBar()
    {
        QList<int> picked;
        GestureChart chart([&picked](NativeChartCandidateParams &p) {
            p.onPickReplayBar = [&picked](int index) { picked.append(index); };
        });
        // Three empty slots right of the newest bar.
        chart->view().update(120, 10, -3);
        chart.tool(QStringLiteral("trend_line"));
        const NativeViewGeometry g = chart.geometry();
        chart.tap(QPointF(g.plotWidth() - 5, 100));
        QVERIFY(picked.isEmpty());
        chart.tap(QPointF(g.xIndex(119), 100));
        QCOMPARE(picked, QList<int>{119});
        QVERIFY(chart->draftAnchors().isEmpty());
    }

    void aSecondPointerAbandonsAFreehandStroke()
    {
        GestureChart chart;
        chart.tool(QStringLiteral("brush"));
        const NativeViewGeometry g = chart.geometry();
        chart->pointerDown(0, QPointF(100, 100));
        chart->scaleStart(QPointF(110, 110), {}, 1, g);
        chart->scaleUpdate(QPointF(150, 130), {}, 1, 1, 1);
        QVERIFY(chart->strokeActive());
        chart->pointerDown(1, QPointF(300, 300));
        QVERIFY(!chart->strokeActive());
        chart->pointerUp(1);
        chart->scaleUpdate(QPointF(200, 150), {}, 1, 1, 1);
        chart->scaleEnd();
        chart->pointerUp(0);
        QVERIFY(chart->drawings().isEmpty());
        // The next fresh press draws again.
        chart.drag(QPointF(100, 100), {QPointF(110, 110), QPointF(200, 150), QPointF(260, 190)});
        QCOMPARE(chart->drawings().size(), 1);
        QCOMPARE(chart->drawings().constFirst().tool(), QStringLiteral("brush"));
    }

    void aPinchDuringADrawingDragCommitsNothing()
    {
        GestureChart chart;
        const NativeDrawing line = trendLine(QStringLiteral("line"));
        chart->commitDrawings({line});
        const QPointF on = chart.at(kLineStart + 450, 2303.5);
        const NativeViewGeometry g = chart.geometry();
        chart->pointerDown(0, on);
        chart->scaleStart(on + QPointF(5, 0), {}, 1, g);
        chart->scaleUpdate(on + QPointF(40, 0), {}, 1, 1, 1);
        QVERIFY(chart->dragResult());
        chart->pointerDown(1, QPointF(400, 300));
        chart->scaleUpdate(on + QPointF(60, 0), {}, 1.2, 1, 2);
        chart->scaleEnd();
        QCOMPARE(chart->drawings(), QList<NativeDrawing>{line});

        // Without the pinch the drag moves the line.
        chart->pointerUp(0);
        chart->pointerUp(1);
        chart->view().update(120, 10, 0); // the pinch moved the camera
        chart.drag(on, {on + QPointF(5, 0), on + QPointF(54, 0)});
        QVERIFY(chart->drawings().constFirst().anchors().constFirst().time > kLineStart);
    }

    void aPlotDragPansPriceOnlyPastFourPixels_data()
    {
        QTest::addColumn<double>("dy");
        QTest::addColumn<bool>("pricePanned");
        QTest::newRow("4 px") << 4.0 << false;
        QTest::newRow("4.5 px") << 4.5 << true;
    }
    void aPlotDragPansPriceOnlyPastFourPixels()
    {
        QFETCH(double, dy);
        QFETCH(bool, pricePanned);
        GestureChart chart;
        const NativeViewGeometry g = chart.geometry();
        const double low = g.low();
        const double high = g.high();
        const double offset = chart->view().rightOffset();
        chart.drag(QPointF(200, 200), {QPointF(203, 200), QPointF(254, 200 + dy)});
        QVERIFY(chart->view().rightOffset() > offset); // dragged right: older bars
        QCOMPARE(chart->view().priceRange().has_value(), pricePanned);
        if (pricePanned) {
            // The whole movement, its first 4 px included: dragging down shows higher prices.
            const double shift = dy / g.plotHeight() * (high - low);
            QVERIFY(chart->view().priceRange()->high() > high);
            QVERIFY(std::abs((chart->view().priceRange()->high() - high) - shift) / shift < 0.05);
        }
    }

    void anAxisDragZoomsWhateverTheTool_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::newRow("cursor") << QStringLiteral("cursor");
        QTest::newRow("trend line") << QStringLiteral("trend_line");
    }
    void anAxisDragZoomsWhateverTheTool()
    {
        QFETCH(QString, tool);
        GestureChart chart;
        chart.tool(tool);
        const NativeViewGeometry g = chart.geometry();
        const QPointF axis(g.plotWidth() + 10, 200);
        chart.drag(axis, {axis + QPointF(0, -3), axis + QPointF(0, -80)});
        QVERIFY(chart->view().priceRange());
        // Dragging up narrows the price span.
        QVERIFY(chart->view().priceRange()->high() - chart->view().priceRange()->low() < g.high() - g.low());
        QVERIFY(chart->drawings().isEmpty());

        // On the time strip a drag to the right shows fewer bars.
        const QPointF strip(200, g.plotHeight() + 5);
        chart.drag(strip, {strip + QPointF(3, 0), strip + QPointF(90, 0)});
        QVERIFY(chart->view().visibleBars() < 10 + 1e-9);
    }

    void aLongPressWithADrawingToolOnlyMovesTheCrosshair()
    {
        GestureChart chart;
        chart->commitDrawings({trendLine(QStringLiteral("line"))});
        chart.tool(QStringLiteral("trend_line"));
        const QPointF on = chart.at(kLineStart + 450, 2303.5);
        chart->longPressStart(on, {}, chart.geometry());
        QVERIFY(!chart->gestureActive());
        QCOMPARE(chart->crosshair(), std::optional(on));
        chart->longPressMove(on + QPointF(30, 0), {});
        QCOMPARE(chart->crosshair(), std::optional(on + QPointF(30, 0)));
        chart->longPressEnd();
        QVERIFY(!chart->dragResult());

        // With the cursor the long press drags the drawing.
        chart.tool(QStringLiteral("cursor"));
        chart->longPressStart(on, {}, chart.geometry());
        QVERIFY(chart->gestureActive());
        chart->longPressMove(on + QPointF(54, 0), {});
        chart->longPressEnd();
        QVERIFY(!chart->gestureActive());
        QVERIFY(chart->drawings().constFirst().anchors().constFirst().time > kLineStart);
    }

    void aTapOnAnOrderBlockOpensItOnlyWithLabels_data()
    {
        QTest::addColumn<bool>("showLabels");
        QTest::newRow("labels shown") << true;
        QTest::newRow("labels off") << false;
    }
    void aTapOnAnOrderBlockOpensItOnlyWithLabels()
    {
        QFETCH(bool, showLabels);
        GestureChart chart([showLabels](NativeChartCandidateParams &p) {
            p.showLabels = showLabels;
            p.orderBlocks = {NativeOrderBlock(kLineStart, kLineEnd, 2301, 2304, 0.6)};
        });
        QSignalSpy opened(chart.state.get(), &NativeChartCandidateState::orderBlockDetailsRequested);
        chart.tap(chart.at(kLineStart + 300, 2302.5));
        QCOMPARE(opened.size(), showLabels ? 1 : 0);
    }

    void theWheelZoomsPansOrScalesByWhereItTurns_data()
    {
        QTest::addColumn<QString>("wheel");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<bool>("overTime");
        QTest::addColumn<bool>("overPrice");
        QTest::addColumn<QString>("expected"); // "zoom", "pan" or "price"
        QTest::newRow("plot, zoom") << "zoom" << false << false << false << "zoom";
        QTest::newRow("plot, scroll") << "scroll" << false << false << false << "pan";
        QTest::newRow("time strip, scroll") << "scroll" << false << true << false << "zoom";
        QTest::newRow("shift over the plot") << "zoom" << true << false << false << "pan";
        QTest::newRow("shift over the price axis") << "zoom" << true << false << true << "price";
    }
    void theWheelZoomsPansOrScalesByWhereItTurns()
    {
        QFETCH(QString, wheel);
        QFETCH(bool, shift);
        QFETCH(bool, overTime);
        QFETCH(bool, overPrice);
        QFETCH(QString, expected);
        NativeChartAppearance::Settings settings;
        settings.wheel = wheel;
        GestureChart chart([&settings](NativeChartCandidateParams &p) { p.initialAppearance = NativeChartAppearance(settings); });
        chart->view().update(120, 40, 10);
        const NativeViewGeometry g = chart.geometry();
        const QPointF at(overPrice ? g.plotWidth() + 10 : 200, overTime ? g.plotHeight() + 5 : 150);
        chart->scrollChart(at, QPointF(0, 100), shift, g);
        const bool zoomed = std::abs(chart->view().visibleBars() - 40) > 1e-9;
        const bool panned = !zoomed && std::abs(chart->view().rightOffset() - 10) > 1e-9;
        QCOMPARE(zoomed, expected == u"zoom");
        QCOMPARE(panned, expected == u"pan");
        QCOMPARE(chart->view().priceRange().has_value(), expected == u"price");
        QVERIFY(chart->settlePending());
    }

    void aWheelDeltaCountsUpTo600()
    {
        GestureChart chart;
        chart->view().update(120, 100, 0);
        chart->scrollChart(QPointF(300, 150), QPointF(0, 5000), false, chart.geometry());
        const double far = chart->view().visibleBars();
        chart->view().update(120, 100, 0);
        chart->scrollChart(QPointF(300, 150), QPointF(0, 600), false, chart.geometry());
        QCOMPARE(far, chart->view().visibleBars());
        QVERIFY(std::abs(far - std::min(100 / std::exp(-1.8), 5000.0)) < 1e-6);
    }

    void aNonFiniteWheelChangesNothingButTheMeasurement()
    {
        GestureChart chart;
        chart.tool(QStringLiteral("brush"));
        const NativeViewGeometry g = chart.geometry();
        chart->pointerDown(0, QPointF(100, 100));
        chart->scaleStart(QPointF(110, 110), {}, 1, g);
        NativeChartCandidateProbe::measure(*chart.state, trendLine(QStringLiteral("measurement")));
        const double visible = chart->view().visibleBars();
        chart->scrollChart(QPointF(200, 100), QPointF(0, qInf()), false, g);
        QVERIFY(chart->strokeActive());
        QVERIFY(!chart->measurement());
        QCOMPARE(chart->view().visibleBars(), visible);

        // A finite wheel ends the stroke, and none starts again until every pointer is up.
        chart->scrollChart(QPointF(200, 100), QPointF(0, 50), false, g);
        QVERIFY(!chart->strokeActive());
        chart->scaleEnd();
        chart->scaleStart(QPointF(120, 120), {}, 1, g);
        QVERIFY(!chart->strokeActive());
        chart->scaleEnd();
        chart->pointerUp(0);
        QVERIFY(chart->drawings().isEmpty());
    }

    void theWheelReportsTheRangeOnceItRests()
    {
        QList<NativeChartTimeRange> reports;
        GestureChart chart([&reports](NativeChartCandidateParams &p) {
            p.onVisibleRangeChanged = [&reports](const NativeChartTimeRange &range) { reports.append(range); };
        });
        connect(chart.state.get(), &NativeChartCandidateState::frameRequested, chart.state.get(),
                [&chart] { chart->frameDrawn(); }, Qt::QueuedConnection);
        chart->frameDrawn(); // the frame the mount asked for
        drainEvents();
        reports.clear();
        chart->scrollChart(QPointF(300, 150), QPointF(0, 100), false, chart.geometry());
        QVERIFY(chart->settlePending());
        QTRY_COMPARE(reports.size(), 1);

        // A new identity in between: nothing is reported for the old one.
        chart->scrollChart(QPointF(300, 150), QPointF(0, 100), false, chart.geometry());
        NativeChartCandidateParams next = chart->params();
        next.instrument = QStringLiteral("EUR_USD");
        chart->update(next);
        QVERIFY(!chart->settlePending());
    }

    void escapeFinishesAPolylineOfTwoAndCancelsOne_data()
    {
        QTest::addColumn<int>("vertices");
        QTest::addColumn<int>("drawings");
        QTest::newRow("one point") << 1 << 0;
        QTest::newRow("two points") << 2 << 1;
    }
    void escapeFinishesAPolylineOfTwoAndCancelsOne()
    {
        QFETCH(int, vertices);
        QFETCH(int, drawings);
        GestureChart chart;
        chart.tool(QStringLiteral("polyline"));
        for (int v = 0; v < vertices; ++v)
            chart.tap(QPointF(100 + 150 * v, 100), 1000);
        QVERIFY(chart->handleKey(key(Qt::Key_Escape)));
        QCOMPARE(chart->drawings().size(), drawings);
        QVERIFY(chart->draftAnchors().isEmpty());
        QCOMPARE(chart->activeTool(), QStringLiteral("cursor"));
    }

    void undoAndRedoKeys_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<int>("drawingsAfter"); // after an undo that left none
        QTest::newRow("Control+Y redoes") << int(Qt::Key_Y) << int(Qt::ControlModifier) << true << 1;
        QTest::newRow("Meta+Y does nothing") << int(Qt::Key_Y) << int(Qt::MetaModifier) << false << 0;
        QTest::newRow("Control+Shift+Z redoes") << int(Qt::Key_Z) << int(Qt::ControlModifier | Qt::ShiftModifier) << true << 1;
        QTest::newRow("Control+Alt+Z does nothing") << int(Qt::Key_Z) << int(Qt::ControlModifier | Qt::AltModifier) << false << 0;
    }
    void undoAndRedoKeys()
    {
        QFETCH(int, code);
        QFETCH(int, modifiers);
        QFETCH(bool, handled);
        QFETCH(int, drawingsAfter);
        GestureChart chart;
        chart->commitDrawings({trendLine(QStringLiteral("line"))});
        QVERIFY(chart->handleKey(key(Qt::Key_Z, Qt::ControlModifier)));
        QVERIFY(chart->drawings().isEmpty());
        QCOMPARE(chart->handleKey(key(code, Qt::KeyboardModifiers(modifiers))), handled);
        QCOMPARE(chart->drawings().size(), drawingsAfter);
    }

    void deleteRemovesOnlyAnEditableSelection_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("paletteLocks");
        QTest::addColumn<bool>("typing");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("selected") << false << false << false << true;
        QTest::newRow("locked drawing") << true << false << false << false;
        QTest::newRow("palette locks") << false << true << false << false;
        QTest::newRow("typing in a text field") << false << false << true << false;
    }
    void deleteRemovesOnlyAnEditableSelection()
    {
        QFETCH(bool, locked);
        QFETCH(bool, paletteLocks);
        QFETCH(bool, typing);
        QFETCH(bool, deleted);
        GestureChart chart;
        chart->commitDrawings({trendLine(QStringLiteral("line"), locked)});
        NativeChartCandidateProbe::select(*chart.state, QStringLiteral("line"));
        if (paletteLocks) {
            NativeDrawingPalette::Changes changes;
            changes.lockDrawings = true;
            chart.palette(changes);
        }
        NativeChartCandidateState::Key del = key(Qt::Key_Delete);
        del.inTextField = typing;
        QCOMPARE(chart->handleKey(del), deleted);
        QCOMPARE(chart->drawings().isEmpty(), deleted);
        // One undo brings it back.
        if (deleted) {
            chart->handleKey(key(Qt::Key_Z, Qt::ControlModifier));
            QCOMPARE(chart->drawings().size(), 1);
        }
    }

    void keysUnderADialogOrRepeatedReachNothing()
    {
        GestureChart chart;
        chart.tool(QStringLiteral("trend_line"));
        NativeChartCandidateState::Key escape = key(Qt::Key_Escape);
        escape.pageCurrent = false;
        QVERIFY(!chart->handleKey(escape));
        escape.pageCurrent = true;
        escape.repeat = true;
        QVERIFY(!chart->handleKey(escape));
        QCOMPARE(chart->activeTool(), QStringLiteral("trend_line"));
    }
};

DEZ_TEST_MAIN(NativeChartGesturesTest)
#include "native_chart_gestures_test.moc"
