// Order-flow frames (snapshots and sequenced updates of both protocol versions) through the
// controller's frame step, without a socket. The input is {"frames": [frames in arrival order]}, or
// one frame alone; its "settings" map is also read as a stored chart layout, which must read back
// as the same settings once written. The controller's own reader of frame texts is held to Qt's:
// the input itself as one frame text, and each frame as Qt writes it, must leave two controllers
// alike.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"
#include "kelvaro_workspace/core/order_flow/order_flow_server.h"
#include "testing/order_flow_same.h"

#include <QCoreApplication>
#include <QJsonDocument>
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
