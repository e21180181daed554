#include "kelvaro_workspace/core/native_chart/drawings/position_plan.h"

#include "testing/test_main.h"

#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"

#include <QtTest>

using namespace dez;

namespace {
QString failureOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const NativeChartArgumentError &e) {
        return e.sentence();
    }
    return QString();
}
} // namespace

class PositionPlanTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void distancesAndRatio()
    {
        const NativePositionPlan plan(NativePlanSide::Long, 100, 99, 103);
        QCOMPARE(plan.stopDistance(), 1.0);
        QCOMPARE(plan.stopPercent(), 1.0);
        QCOMPARE(plan.targetDistance(), 3.0);
        QCOMPARE(plan.targetPercent(), 3.0);
        QCOMPARE(plan.rewardToRisk(), 3.0);
        QCOMPARE(nativePlanSideText(NativePlanSide::Short), QStringLiteral("NativePlanSide.short"));
    }

    void wrongSidesAreRefused_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<double>("entry");
        QTest::addColumn<double>("stop");
        QTest::addColumn<double>("target");
        QTest::newRow("long stop at entry") << 0 << 100.0 << 100.0 << 103.0;
        QTest::newRow("short target above") << 1 << 100.0 << 101.0 << 102.0;
        QTest::newRow("entry 0") << 0 << 0.0 << -1.0 << 3.0;
        QTest::newRow("not a number") << 1 << 100.0 << qQNaN() << 90.0;
    }
    void wrongSidesAreRefused()
    {
        QFETCH(int, side);
        QFETCH(double, entry);
        QFETCH(double, stop);
        QFETCH(double, target);
        QCOMPARE(failureOf([&] { NativePositionPlan(NativePlanSide(side), entry, stop, target); }),
                 QStringLiteral("Stop and target must be on the correct entry sides"));
    }

    void estimates_data()
    {
        QTest::addColumn<double>("stop");
        QTest::addColumn<double>("equity");
        QTest::addColumn<double>("risk");
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("riskAmount");
        QTest::addColumn<double>("rewardAmount");
        QTest::newRow("one lot") << 99.0 << 10000.0 << 1.0 << 1.0 << 1.0 << 100.0 << 300.0;
        QTest::newRow("capped") << 99.9999 << 10000.0 << 1.0 << 1.0 << 100.0 << 1.0 << 30000.0;
        QTest::newRow("below the minimum") << 99.0 << 1.0 << 0.5 << 1.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("a step kept against rounding") << 99.0 << 2900.0 << 1.0 << 1.0 << 0.29 << 29.0 << 87.0;
        QTest::newRow("all of it") << 99.0 << 10000.0 << 100.0 << 1.0 << 100.0 << 10000.0 << 30000.0;
        // a contract worth twice the account currency risks the same money with half the size
        QTest::newRow("currency rate") << 99.0 << 10000.0 << 1.0 << 2.0 << 0.5 << 100.0 << 300.0;
    }
    void estimates()
    {
        QFETCH(double, stop);
        QFETCH(double, equity);
        QFETCH(double, risk);
        QFETCH(double, rate);
        QFETCH(double, quantity);
        QFETCH(double, riskAmount);
        QFETCH(double, rewardAmount);
        const NativePositionPlan plan(NativePlanSide::Long, 100, stop, 103);
        const NativePlanEstimate e = plan.estimate(NativePlanInstrument(0.01, 100, rate), equity, risk);
        QVERIFY2(std::abs(e.quantity - quantity) < 1e-9, qPrintable(QString::number(e.quantity, 'g', 17)));
        QVERIFY2(std::abs(e.riskAmount - riskAmount) < 1e-6, qPrintable(QString::number(e.riskAmount, 'g', 17)));
        QVERIFY2(std::abs(e.rewardAmount - rewardAmount) < 1e-6, qPrintable(QString::number(e.rewardAmount, 'g', 17)));
        QVERIFY(!e.marginVerified);
    }

    void ticksAndRefusedInputs()
    {
        const NativePositionPlan plan(NativePlanSide::Long, 100, 99, 103);
        const NativePlanEstimate e = plan.estimate(NativePlanInstrument(), 10000, 1);
        QVERIFY(std::abs(e.stopTicks - 100) < 1e-9);
        QVERIFY(std::abs(e.targetTicks - 300) < 1e-9);
        for (double risk : {0.0, 100.01, qInf()})
            QCOMPARE(failureOf([&] { plan.estimate(NativePlanInstrument(), 10000, risk); }),
                     QStringLiteral("Finite account size, risk and margin required"));
        QCOMPARE(failureOf([] { NativePlanInstrument(0.01, 100, 0); }),
                 QStringLiteral("Valid instrument and currency metadata required"));
    }

    void newPositionDrawings_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<double>("risk");
        QTest::addColumn<double>("stop");
        QTest::addColumn<double>("target");
        QTest::newRow("capped at 24 %") << "long_position" << 20.0 << 38.0 << 74.0;
        QTest::newRow("raised to the floor") << "long_position" << 0.00001 << 50 - 0.00005 << 50 + 0.0001;
        QTest::newRow("short") << "short_position" << 1.0 << 51.0 << 48.0;
    }
    void newPositionDrawings()
    {
        QFETCH(QString, tool);
        QFETCH(double, risk);
        QFETCH(double, stop);
        QFETCH(double, target);
        const NativeDrawing d = createNativePositionDrawing(NativeAnchor{1000, 50}, QStringLiteral("p1"), tool, risk, 600);
        QCOMPARE(d.anchors().size(), 3);
        QCOMPARE(d.anchors()[1].time, 1600.0);
        QCOMPARE(d.anchors()[2].time, 1600.0);
        QVERIFY(std::abs(d.anchors()[1].price - stop) < 1e-12);
        QVERIFY(std::abs(d.anchors()[2].price - target) < 1e-12);
        QCOMPARE(failureOf([] {
                     createNativePositionDrawing(NativeAnchor{1000, 50}, QStringLiteral("p"), QStringLiteral("ray"), 1, 1);
                 }),
                 QStringLiteral("A finite positive planning range is required"));
    }
};

DEZ_TEST_MAIN(PositionPlanTest)
#include "position_plan_test.moc"
