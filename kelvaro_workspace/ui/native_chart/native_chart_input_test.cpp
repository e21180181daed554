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
        shown.chart->layoutNow();
        const QPoint from = shown.plot(0.3, 0.3);
        const QPoint to = shown.plot(0.7, 0.7);
        const QPoint middle = (from + to) / 2;
        const QImage before = shown.chart->grab().toImage();

        QTest::mousePress(shown.chart, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 20; ++step)
            QTest::mouseMove(shown.chart, from + (to - from) * step / 20);
        QVERIFY(state.drawings().isEmpty());
        const QImage drawing = shown.chart->grab().toImage();
        const QColor under = before.pixelColor(middle);
        const QColor ink(0x56, 0x79, 0xEF); // stands out on the light chart as it is
        const QColor seen = drawing.pixelColor(middle);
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
