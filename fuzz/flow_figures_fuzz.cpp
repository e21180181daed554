// The figures of the order-flow screens: a snapshot's instrument steps ("snapshot", or none for
// the defaults) and the raw values the frames carry ("values"), written as quantities, prices,
// cells, times and days in the zone asked ("zone"). Each is a text the screen can show, never
// empty, whatever the steps say.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/order_flow/flow_formats.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

using namespace dez;
using namespace dez::flow;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parsed = fuzz::jsonInput(data, size);
    if (!parsed)
        return 0;
    const QJsonObject &input = *parsed;
    std::optional<QJsonObject> snapshot;
    if (input.value(u"snapshot").isObject())
        snapshot = input.value(u"snapshot").toObject();
    const QString zone = input.value(u"zone").toString();
    const double step = flowQuantityStep(snapshot.value_or(QJsonObject()));
    fuzz::expect(std::isfinite(step), "a quantity step that is no number");
    QJsonArray values = input.value(u"values").toArray();
    if (values.size() > 200)
        values = QJsonArray();
    for (const QJsonValue &value : values) {
        fuzz::expect(!flowQuantity(value, snapshot).isEmpty(), "a quantity without a text");
        fuzz::expect(!flowPrice(value, snapshot).isEmpty(), "a price without a text");
        fuzz::expect(!flowCell(value.toDouble(), step).isEmpty(), "a cell without a text");
        (void)flowTime(value, zone);
        (void)flowTime(value, zone, false);
        fuzz::expect(!flowDay(value, zone).isEmpty(), "a day without a text");
        for (const bool dark : {false, true})
            (void)flowSideColor(qint64(std::clamp(value.toDouble(), -9.0e18, 9.0e18)), dark);
    }
    return 0;
}
