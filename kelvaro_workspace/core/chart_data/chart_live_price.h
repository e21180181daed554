#pragma once

#include "kelvaro_workspace/core/chart_data/bar.h"
#include "kelvaro_workspace/core/chart_data/live_chart_price_stream.h"

#include <QList>
#include <QString>

#include <optional>

namespace dez {

// The live candle at the right end of a chart's history: continues the candle the tick falls in,
// or opens a new one at the mid price when the tick is past it. None when the timeframe has no
// length, the mid or the tick time is unusable, the tick is older than the last candle, or the tick
// would open a new daily candle (daily candles come from the server only).
std::optional<Bar> chartLiveBar(const Bar &last, const std::optional<Bar> &live, const QString &timeframe,
                                double rawLastTime, double mid, double tickTime);

// The live candle builder one chart screen keeps. It is fed the quote of each chart answer and
// every tick of its stream, and gives the candles to draw.
class ChartLivePrice {
public:
    // False, changing nothing, when the tick is not later than the one held.
    bool add(const ChartPriceTick &tick);
    // No live candle until the next tick (the answer at hand has no quote).
    void rest();
    void clear();

    // The history with the live candle in place of, or after, its last candle. rawLastTime is the
    // server's time of the last candle before daily stamping. Called on every redraw: while
    // neither the history list (the same list, not an equal one) nor the tick changed, it gives
    // back the list it gave before without copying.
    QList<Bar> bars(const QList<Bar> &history, const QString &timeframe, double rawLastTime);

    const std::optional<ChartPriceTick> &heldTick() const { return m_tick; }

private:
    void forget();

    std::optional<ChartPriceTick> m_tick;
    std::optional<QList<Bar>> m_history;  // held, so an edit of the caller's list detaches it
    std::optional<QList<Bar>> m_returned;
    std::optional<Bar> m_live;
    bool m_changed = false;
    bool m_resting = false;
};

} // namespace dez
