// The trading answers the chart's position confirmation reads: the refreshed book after a change
// and the execution history of a status check. The input is {"answer": the trading answer,
// "position": the drafted position, "order": the order known before the check}.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/terminal/chart_position_confirm_state.h"

using namespace dez;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parsed = fuzz::jsonInput(data, size);
    if (!parsed)
        return 0;
    const QJsonObject answer = object(parsed->value(QStringLiteral("answer")));
    const QJsonObject position = object(parsed->value(QStringLiteral("position")));
    const QJsonObject order = object(parsed->value(QStringLiteral("order")));
    if (const auto positions = confirmedChartPositions(answer, position, QStringLiteral("XAU_USD"), 1773014700000)) {
        fuzz::expect(positions->size() <= objects(answer.value(QStringLiteral("positions"))).size(),
                     "positions grew in the refresh");
        for (const QJsonObject &entry : *positions)
            fuzz::expect(entry.value(QStringLiteral("chartInstrument")) == QJsonValue(QStringLiteral("XAU_USD")),
                         "a refreshed position lost its chart");
    }
    const QJsonObject checked = checkedPositionOrder(order, answer);
    fuzz::expect(checked.value(QStringLiteral("id")) == order.value(QStringLiteral("id")), "the check changed the order id");
    return 0;
}
