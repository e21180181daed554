#include "kelvaro_workspace/core/trading/trading_frame.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/trading/trading_state_merge.h"

namespace dez {

TradingFrame TradingFrame::of(const QJsonObject &map)
{
    TradingFrame frame;
    frame.map = map;
    const QJsonValue type = map.value(u"type");
    if (type == QJsonValue(QStringLiteral("execution")))
        frame.kind = Kind::execution;
    else if (type == QJsonValue(QStringLiteral("quote")))
        frame.kind = Kind::quote;
    frame.login = map.value(u"login");
    frame.server = map.value(u"server");
    frame.sequence = map.value(u"sequence");
    frame.serverTime = map.value(u"serverTime");
    if (frame.kind == Kind::execution) {
        frame.execution = object(map.value(u"execution"));
        return frame;
    }
    const QJsonObject market = object(map.value(u"market"));
    frame.quote = object(market.value(u"quote"));
    frame.spec = object(market.value(u"spec"));
    frame.symbol = frame.quote.value(u"symbol");
    frame.timeMs = tradingTimeMillis(frame.quote.value(u"time"));
    frame.account = market.value(u"account");
    frame.orders = market.value(u"orders");
    frame.pendingControls = market.value(u"pendingControls");
    frame.positionControls = market.value(u"positionControls");
    const QJsonValue positions = market.value(u"positions");
    if (positions.isArray())
        frame.positions = positions.toArray();
    frame.ready = map.value(u"ready");
    frame.transport = map.value(u"transport");
    return frame;
}

void TradingFrame::convertPositions()
{
    if (kind == Kind::quote && positions && !converted)
        converted = tradingPositions(*positions);
}

} // namespace dez
