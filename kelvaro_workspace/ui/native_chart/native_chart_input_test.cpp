#include "kelvaro_workspace/ui/native_chart/native_chart_candidate.h"

#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_test_support.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_header.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace dez;
using namespace dez::testing;

namespace {

// A chart on screen with its camera at ten bars, not following the newest.
struct ShownChart {
    QWidget window;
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
        chart->layoutNow();
        chart->state().view().update(120, 10, 0);
    }
    // A point of the plot in the chart widget's coordinates.
    QPoint plot(double fx, double fy) const
    {
        const double top = chart->header() ? chart->header()->rowsHeight() : 0;
        const double height = chart->height() - top;
        return QPointF(fx * chart->width() * 0.8, top + fy * height * 0.8).toPoint();
    }
};

} // namespace

class NativeChartInputTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aMouseDragPansTheChartAndAClickPlacesAnAnchor()
    {
        ShownChart shown;
        NativeChartCandidateState &state = shown.chart->state();
        const double offset = state.view().rightOffset();
        const QPoint from = shown.plot(0.4, 0.5);
        QTest::mousePress(shown.chart, Qt::LeftButton, {}, from);
        QTest::mouseMove(shown.chart, from + QPoint(20, 0));
        QTest::mouseMove(shown.chart, from + QPoint(120, 0));
        QTest::mouseRelease(shown.chart, Qt::LeftButton, {}, from + QPoint(120, 0));
        QVERIFY(state.view().rightOffset() > offset);
        QVERIFY(!state.gestureActive());

        state.selectDrawingTool(QStringLiteral("trend_line"));
        QTest::mouseClick(shown.chart, Qt::LeftButton, {}, shown.plot(0.3, 0.4));
        QCOMPARE(state.draftAnchors().size(), 1);
        QTest::mouseClick(shown.chart, Qt::LeftButton, {}, shown.plot(0.6, 0.5));
        QCOMPARE(state.drawings().size(), 1);
    }

    void theWheelZoomsAndTheKeysUndo()
    {
        ShownChart shown;
        NativeChartCandidateState &state = shown.chart->state();
        state.view().update(120, 40, 0);
        const QPointF at = shown.plot(0.5, 0.5);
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
        QVERIFY(state.selectedDrawingId());
        QTest::keyClick(shown.chart, Qt::Key_Delete);
        QVERIFY(state.drawings().isEmpty());
        QTest::keyClick(shown.chart, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(state.drawings().size(), 1);
    }
};

DEZ_TEST_MAIN(NativeChartInputTest)
#include "native_chart_input_test.moc"
