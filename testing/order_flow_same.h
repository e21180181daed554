#pragma once

// Whether two order-flow controllers took their frames alike: the state a member sees, the merged
// snapshot and everything in the series. Used to hold the frame reader to Qt's reader.

#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"
#include "kelvaro_workspace/core/server/dez_api_decode.h"

#include <QString>

namespace dez::testing {

inline bool sameFlowBar(const flow::FlowBar &a, const flow::FlowBar &b)
{
    return a.at == b.at && a.kind == b.kind && a.open == b.open && a.high == b.high && a.low == b.low
        && a.close == b.close && a.buy == b.buy && a.sell == b.sell && a.cvd == b.cvd && a.cvdOpen == b.cvdOpen
        && a.vwap == b.vwap && a.vwapSd == b.vwapSd && a.maxDelta == b.maxDelta && a.minDelta == b.minDelta
        && a.poc == b.poc && a.isFinal == b.isFinal && a.rows == b.rows && a.bubbles == b.bubbles
        && a.raw.object() == b.raw.object();
}

// The first difference found, or an empty text when there is none. Without the state, only what
// the frames left in the controller's data counts (one side may have been told of a fault).
inline QString flowDifference(const flow::OrderFlowController &a, const flow::OrderFlowController &b,
                              bool withState = true)
{
    if (withState && (a.state() != b.state() || a.message() != b.message() || a.dataMode() != b.dataMode()))
        return QStringLiteral("state: %1 / %2").arg(a.state(), b.state());
    if (a.snapshot() != b.snapshot())
        return QStringLiteral("snapshot");
    const flow::FlowSeries &x = a.series();
    const flow::FlowSeries &y = b.series();
    if (x.revision() != y.revision() || x.heatRevision() != y.heatRevision() || x.protocol() != y.protocol()
        || x.at() != y.at() || x.from() != y.from() || x.barCount() != y.barCount() || x.timeframe() != y.timeframe()
        || x.group() != y.group() || x.heatSpan() != y.heatSpan() || x.heatGroup() != y.heatGroup())
        return QStringLiteral("series shape");
    if (x.coverage() != y.coverage() || x.sessions() != y.sessions())
        return QStringLiteral("coverage or sessions");
    if (x.columns() != y.columns() || x.quotes() != y.quotes() || x.live() != y.live())
        return QStringLiteral("heat");
    if (x.bars().size() != y.bars().size())
        return QStringLiteral("bar count");
    for (auto i = x.bars().begin(), j = y.bars().begin(); i != x.bars().end(); ++i, ++j) {
        if (i->first != j->first || !sameFlowBar(i->second, j->second))
            return QStringLiteral("bar at %1").arg(i->first);
    }
    return {};
}

// Gives one frame's text to one controller through its own reader and, decoded by Qt, to the other;
// true when Qt's reader or the payload refused it.
inline bool takeFlowTextBothWays(flow::OrderFlowController &own, flow::OrderFlowController &qt, const QString &text)
{
    own.acceptText(text);
    const std::optional<QJsonValue> decoded = api::decodeJson(text.toUtf8());
    if (!decoded)
        return true;
    try {
        qt.accept(decoded->isObject() ? decoded->toObject() : QJsonObject());
    } catch (const std::exception &) {
        return true;
    }
    return false;
}

} // namespace dez::testing
