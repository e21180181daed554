// Order-flow frames (snapshots and sequenced updates of both protocol versions) through the
// controller's frame step, without a socket. The input is {"frames": [frames in arrival order]}, or
// one frame alone; its "settings" map is also read as a stored chart layout, which must read back
// as the same settings once written. The controller's own reader of frame texts is held to Qt's:
// the input itself as one frame text, and each frame as Qt writes it, must leave two controllers
// alike. The order-flow studies then run over what the frames left, and the chart actions move the
// chart to a big trade and back.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"
#include "kelvaro_workspace/core/order_flow/flow_hunt_study.h"
#include "kelvaro_workspace/core/order_flow/flow_lasting_walls.h"
#include "kelvaro_workspace/core/order_flow/flow_signals.h"
#include "kelvaro_workspace/core/order_flow/flow_strong_levels.h"
#include "kelvaro_workspace/core/order_flow/order_flow_server.h"
#include "testing/order_flow_same.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <limits>
#include <QWebSocket>

using namespace dez;
using namespace dez::flow;

namespace {
QCoro::Task<bool> granted()
{
    co_return true;
}

QCoro::Task<std::unique_ptr<QWebSocket>> noSocket()
{
    throw OrderFlowServerError(QStringLiteral("no socket while fuzzing"));
    co_return std::unique_ptr<QWebSocket>();
}

std::unique_ptr<OrderFlowController> fuzzController()
{
    return std::make_unique<OrderFlowController>([] { return granted(); }, [] { return noSocket(); },
                                                 std::make_shared<MemoryFlowPreferences>(), [] { return true; },
                                                 std::make_shared<ManualFlowTime>());
}

// The studies over what the frames left: they never fail and keep their own bounds.
void study(const OrderFlowController &controller, const QJsonObject &frame)
{
    const FlowStrongContext context = FlowStrongContext::read(object(frame.value(QStringLiteral("data"))));
    fuzz::expect(context.isUnavailable() || (context.levels.size() <= 4 && context.coverage.size() <= 3),
                 "strong levels past their bounds");
    for (const FlowStrongLevel &level : context.levels)
        fuzz::expect(level.bottom < level.top && level.from <= level.confirmedAt, "a strong level out of order");
    const FlowSeries &series = controller.series();
    const QList<FlowWall> &walls = controller.walls();
    fuzz::expect(walls.size() <= 6, "more than six walls");
    const QJsonObject snapshot = controller.snapshot().value_or(QJsonObject());
    (void)flowKeyLevels(snapshot, series, context.levels, walls);
    const auto lasting = flowLastingWalls(series, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    fuzz::expect(lasting.second.size() <= 34, "more than 34 lasting walls");
    fuzz::expect(flowBigTrades(series, controller.largeBubble()).size() <= 120, "more than 120 big trades");
    (void)flowLargeTrades(flowRows(snapshot.value(QStringLiteral("tape"))), controller.settings().largeTrade,
                          flowQuantityUnits(controller.snapshot()));
    (void)flowImbalanceSeries(controller.snapshot());

    fuzz::expect(controller.zoneAreas().size() <= 80, "more than 80 remembered areas");
    fuzz::expect(controller.largeTrades().size() <= 200, "more than 200 large trades");
    const FlowHuntStudy &hunt = controller.hunt();
    fuzz::expect(&controller.hunt() == &hunt, "the hunt study is worked out again without a change");
    fuzz::expect(hunt.bars.size() <= 600, "more than 600 bars hunted");
    fuzz::expect(hunt.above.size() <= 3 && hunt.below.size() <= 3, "more than three stop zones on a side");
    const int bars = int(hunt.bars.size());
    for (const FlowSetup &setup : hunt.setups) {
        fuzz::expect(setup.risk() > 0 && setup.enteredAt >= 0 && setup.enteredAt < bars, "a set-up out of its bars");
        fuzz::expect(!setup.endedAt() || (*setup.endedAt() > setup.enteredAt && *setup.endedAt() < bars),
                     "a set-up that ended outside its bars");
    }
    for (const auto &zones : {hunt.completed, hunt.broken}) {
        for (const FlowStopZone &zone : zones) {
            fuzz::expect(zone.settledAt && zone.huntedAt && *zone.huntedAt <= *zone.settledAt, "a settled zone out of order");
            (void)controller.zoneAreaOf(zone, hunt);
            (void)zone.label();
        }
    }
}

// The chart actions that pin the chart, over what the frames left.
void act(OrderFlowController &controller)
{
    const QList<FlowBigTrade> big = flowBigTrades(controller.series(), controller.largeBubble());
    if (!big.isEmpty()) {
        controller.showTrade(big.first());
        (void)controller.hunt();
        (void)controller.walls();
        controller.live();
    }
    controller.toggleTape();
    (void)controller.tape();
    controller.toggleTape();
}

void takeAlike(OrderFlowController &own, OrderFlowController &qt, const QString &text)
{
    const bool refused = testing::takeFlowTextBothWays(own, qt, text);
    QCoreApplication::processEvents();
    fuzz::expect(testing::flowDifference(own, qt, !refused).isEmpty(), "the frame reader and Qt's differ");
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size <= fuzz::kMaxInput) {
        auto own = fuzzController();
        auto qt = fuzzController();
        takeAlike(*own, *qt, QString::fromUtf8(fuzz::bytes(data, size)));
    }
    const auto parsed = fuzz::jsonInput(data, size);
    if (!parsed)
        return 0;
    const QJsonObject &input = *parsed;
    FlowSettings settings;
    settings.restore(object(input.value(QStringLiteral("settings"))));
    FlowSettings again;
    again.restore(settings.toStored().toObject());
    fuzz::expect(again == settings, "order-flow settings do not read back as stored");
    (void)settings.view();
    (void)settings.serverOptions();

    const QList<QJsonObject> frames = fuzz::framesOf(input);
    OrderFlowController controller([] { return granted(); }, [] { return noSocket(); },
                                   std::make_shared<MemoryFlowPreferences>(), [] { return true; },
                                   std::make_shared<ManualFlowTime>());
    for (const QJsonObject &frame : frames) {
        try {
            controller.accept(frame);
        } catch (const Failure &) {
            // A frame whose payload cannot be applied is refused.
        }
        QCoreApplication::processEvents();
        (void)controller.dataState();
        (void)controller.serverNow();
        study(controller, frame);
        act(controller);
    }
    controller.dispose();
    auto own = fuzzController();
    auto qt = fuzzController();
    for (const QJsonObject &frame : frames)
        takeAlike(*own, *qt, QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    own.reset();
    qt.reset();
    QCoreApplication::processEvents();
    return 0;
}
