#pragma once

#include "kelvaro_workspace/core/order_flow/flow_signals.h"

#include <QList>

#include <optional>

namespace dez::flow {

// The large trades of the tape as the controller keeps them between frames, newest first, and the
// count of new ones that the screen sounds an alert for.
class FlowLargeTradeWatch {
public:
    static constexpr int kKept = 200;
    static constexpr qint64 kSoundGapMs = 30000;

    const QList<FlowLargeTrade> &trades() const { return m_trades; }
    int alerts() const { return m_alerts; }
    void clear() { m_trades.clear(); }
    // Takes in the tape prints of the present document; a silent scan, and the first one of all,
    // counts no alerts.
    void scan(const QList<FlowTapePrint> &prints, double minimum, double units, bool silent);
    // Whether an alert may sound at this wall-clock time, at most one per 30 s; a yes is recorded.
    bool takeAlertSound(qint64 nowMs);

private:
    QList<FlowLargeTrade> m_trades;
    int m_alerts = 0;
    qint64 m_lastTapeId = -1;
    std::optional<qint64> m_lastSound;
};

} // namespace dez::flow
