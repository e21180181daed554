#include "kelvaro_workspace/core/order_flow/flow_large_trade_watch.h"

#include "kelvaro_workspace/core/order_flow/flow_readers.h"

#include <algorithm>
#include <map>

namespace dez::flow {

void FlowLargeTradeWatch::scan(const QList<FlowTapePrint> &prints, double minimum, double units, bool silent)
{
    if (prints.isEmpty())
        return;
    qint64 maxId = -1;
    for (const FlowTapePrint &print : prints)
        maxId = std::max(maxId, flowTruncateOrZero(print.order));
    const bool alerting = !silent && m_lastTapeId >= 0 && maxId >= m_lastTapeId;
    const QList<FlowLargeTrade> found = flowLargeTrades(prints, minimum, units);
    if (!found.isEmpty()) {
        const auto keyOf = [](const FlowLargeTrade &trade) -> QString {
            return QString::number(trade.at) + u':' + trade.side;
        };
        std::map<QString, FlowLargeTrade> index;
        for (const FlowLargeTrade &trade : m_trades)
            index.insert_or_assign(keyOf(trade), trade);
        for (const FlowLargeTrade &trade : found) {
            const QString key = keyOf(trade);
            if (alerting && !index.count(key) && trade.id > m_lastTapeId)
                ++m_alerts;
            index.insert_or_assign(key, trade);
        }
        m_trades.clear();
        for (auto &entry : index)
            m_trades.append(std::move(entry.second));
        std::stable_sort(m_trades.begin(), m_trades.end(), [](const FlowLargeTrade &a, const FlowLargeTrade &b) {
            return a.at != b.at ? a.at > b.at : a.id > b.id;
        });
        if (m_trades.size() > kKept)
            m_trades.resize(kKept);
    }
    m_lastTapeId = maxId;
}

bool FlowLargeTradeWatch::takeAlertSound(qint64 nowMs)
{
    // A clock set back counts as time passed: the alerts would otherwise stay mute until it caught up.
    if (m_lastSound && nowMs >= *m_lastSound && nowMs - *m_lastSound < kSoundGapMs)
        return false;
    m_lastSound = nowMs;
    return true;
}

} // namespace dez::flow
