#include "kelvaro_workspace/ui/order_flow/flow_chart.h"

#include "kelvaro_workspace/core/order_flow/flow_preferences.h"
#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"
#include "testing/test_main.h"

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

// A chart on a controller that never connects: its bars come from nowhere, its geometry from the settings.
struct Rig {
    OrderFlowController controller{[] { return closed(); }, [] { return noStream(); },
                                   std::make_shared<MemoryFlowPreferences>(), [] { return true; }};
    FlowChart chart{&controller};
    Rig()
    {
        controller.settings().mode = QStringLiteral("footprint");
        controller.settings().walls = false;
        controller.settings().timeframe = 1000;
        chart.resize(1064, 500);
        chart.rebuild();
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
        rig.chart.panTime(192, 96, 1000);
        QCOMPARE(rig.controller.pinnedTo(), std::optional<qint64>(0));
        QCOMPARE(rig.chart.rightAt(96, 1000), qint64(0));
        rig.chart.panTime(-96, 96, 1000);
        QCOMPARE(rig.controller.pinnedTo(), std::optional<qint64>(1000));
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
        QCOMPARE(rig.controller.viewPriceRows(), std::optional<int>(400));
        QCOMPARE(rig.controller.viewRows(), true);
        QCOMPARE(rig.controller.viewHeatColumns(), 333);
        QTRY_COMPARE(rig.controller.viewport(), std::optional(rig.chart.layout()->viewport));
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
        QCOMPARE(rig.chart.depthWidthFor(plotWidth), depth);
        QCOMPARE(rig.chart.liveGapFor(plotWidth), gap);
    }
};

DEZ_TEST_MAIN(FlowChartTest)
#include "flow_chart_test.moc"
