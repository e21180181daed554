/*
 * Turns price ticks into a live candle at the end of a history. add() keeps the newest tick, and
 * bars() passes it with the history's last candle to chartLiveBar, then stores both the candle and
 * the list it returns for the next redraw.
 */
#include "kelvaro_workspace/core/chart_data/chart_live_price.h"

#include "kelvaro_workspace/core/chart_data/native_chart_interval.h"

#include <algorithm>
#include <cmath>

namespace dez {

std::optional<Bar> chartLiveBar(const Bar &last, const std::optional<Bar> &live, const QString &timeframe,
                                double rawLastTime, double mid, double tickTime)
{
    const auto length = nativeChartIntervalSeconds(timeframe);
    if (!length)
        return std::nullopt;
    // The negated comparison also refuses a rawLastTime that is not a number.
    if (!std::isfinite(mid) || mid <= 0 || !std::isfinite(tickTime) || !(tickTime >= rawLastTime))
        return std::nullopt;
    const double d = *length;
    const double k = std::floor((tickTime - rawLastTime) / d); // whole candles after the last one
    if (k > 0 && timeframe == u"D")
        return std::nullopt;
    // The distance is measured from the raw time but added to the stamped one. For M5, a tick 450
    // s after the raw time gives k = 1 and a candle 300 s after the last.
    const double t = last.time + d * k;

    std::optional<Bar> base;
    if (live && live->time == t)
        base = live;
    else if (k == 0)
        base = last;
    if (!base)
        return Bar{t, mid, mid, mid, mid, 0};
    return Bar{t, base->open, std::max(base->high, mid), std::min(base->low, mid), mid, base->volume};
}

bool ChartLivePrice::add(const ChartPriceTick &tick)
{
    if (m_tick && !(tick.time > m_tick->time))
        return false;
    m_tick = tick;
    m_resting = false;
    m_changed = true;
    return true;
}

void ChartLivePrice::rest()
{
    if (m_tick) {
        m_resting = true;
        m_changed = true;
    }
}

void ChartLivePrice::clear()
{
    m_tick.reset();
    forget();
    m_changed = false;
    m_resting = false;
}

void ChartLivePrice::forget()
{
    m_returned.reset();
    m_history.reset();
    m_live.reset();
}

QList<Bar> ChartLivePrice::bars(const QList<Bar> &history, const QString &timeframe, double rawLastTime)
{
    if (history.isEmpty() || !m_tick || m_resting) {
        forget();
        return history;
    }
    // Holding a copy keeps the shared data alive, so a caller's edit must detach and the test
    // turns false.
    const bool sameList = m_history && m_history->isSharedWith(history);
    if (sameList && !m_changed)
        return m_returned ? *m_returned : history;

    m_changed = false;
    m_history = history;
    const Bar &last = history.constLast();
    const double mid = (m_tick->bid + m_tick->ask) / 2;
    if (!sameList && m_live && !(m_live->time > last.time))
        m_live.reset(); // the new history holds that candle itself now

    if (const auto live = chartLiveBar(last, m_live, timeframe, rawLastTime, mid, m_tick->time))
        m_live = live;
    else if (!sameList)
        m_live.reset();

    if (!m_live) {
        m_returned.reset();
        return history;
    }
    QList<Bar> out = history;
    if (out.constLast().time == m_live->time)
        out.last() = *m_live;
    else
        out.append(*m_live);
    m_returned = out;
    return out;
}

} // namespace dez
