// The terminal page's live price: one subscription to the chart price hub of the store's server
// client while the chart is a live snapshot, and the live candle on the bars it draws.
#include "kelvaro_workspace/core/terminal/workspace_terminal_page_state.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/chart_data/chart_history.h"
#include "kelvaro_workspace/core/chart_data/live_chart_price_stream.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/store/dez_store.h"

namespace dez {

// runLoad sets m_snapshotLive only after a server answer, so a sample chart does not pass even
// when every page condition holds.
bool TerminalPageState::chartIsLive()
{
    if (m_setup || !m_active || !m_readsAllowed || m_closed)
        return false;
    if (m_covered || m_replay || m_browsingHistory || m_showingCachedView || m_chartAccessDenied)
        return false;
    if (!nativeIdentity())
        return false;
    return m_snapshotLive;
}

// Each successful server snapshot restarts m_liveWindowTimer, so the price stops being wanted once
// snapshots stay away for kLiveWindowMs.
bool TerminalPageState::livePriceWanted()
{
    return chartIsLive() && m_liveWindowTimer.isActive();
}

QString TerminalPageState::wantedLiveInstrument()
{
    return !m_closed && livePriceWanted() ? m_instrument : QString();
}

void TerminalPageState::redraw()
{
    Q_EMIT changed();
    checkLivePrice();
}

void TerminalPageState::checkLivePrice()
{
    // Several redraws in one event loop turn queue a single sync, which reads the wanted
    // instrument only when it runs.
    if (m_liveSyncQueued || m_closed || wantedLiveInstrument() == m_livePriceInstrument)
        return;
    m_liveSyncQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_liveSyncQueued = false;
        syncLivePrice();
    });
}

void TerminalPageState::syncLivePrice()
{
    const QString wanted = wantedLiveInstrument();
    if (wanted == m_livePriceInstrument) {
        // The price is wanted again before the delayed close ran, so the subscription that is
        // still open carries on.
        m_livePriceCloseTimer.stop();
        return;
    }
    // Another instrument replaces the subscription at once; only the change to no instrument waits
    // below.
    if (!wanted.isEmpty() || m_closed) {
        openLivePrice(wanted);
        return;
    }
    // A brief pause (a failed snapshot, a cached view) does not reconnect the socket.
    if (!m_livePriceCloseTimer.isActive()) {
        // Without this, each pause would add one more handler to the same timer.
        m_livePriceCloseTimer.disconnect();
        connect(&m_livePriceCloseTimer, &QTimer::timeout, this, [this] {
            if (!(!m_closed && livePriceWanted() && m_instrument == m_livePriceInstrument))
                openLivePrice(QString());
        });
        m_livePriceCloseTimer.start(m_timing.livePriceCloseMs);
    }
}

void TerminalPageState::openLivePrice(const QString &instrument)
{
    m_livePriceCloseTimer.stop();
    m_livePriceSubscription.reset();
    // Recorded even when no watch can be opened, so checkLivePrice sees no difference and does not
    // queue again.
    m_livePriceInstrument = instrument;
    if (instrument.isEmpty() || !m_store || !m_store->api())
        return;
    m_livePriceSubscription = chartPrices(m_store->api())->watch(instrument);
    connect(m_livePriceSubscription.get(), &ChartPriceWatch::tick, this, &TerminalPageState::onChartPrice);
}

void TerminalPageState::onChartPrice(const ChartPriceTick &tick)
{
    if (m_closed || !livePriceWanted())
        return;
    if (tick.instrument == m_instrument && m_livePrice.add(tick))
        Q_EMIT liveBarsChanged();
}

QList<Bar> TerminalPageState::withLivePrice(const QList<Bar> &bars)
{
    const bool live = chartIsLive();
    const QString key = m_instrument + u':' + m_timeframe;
    // Ticks are kept for one key such as XAU_USD:M5; a switch, or a chart that is no longer live,
    // drops them.
    if (m_liveBarsKey != key || !live) {
        m_liveBarsKey = key;
        m_livePrice.clear();
    }
    if (!live || bars.isEmpty())
        return bars;
    const QJsonArray candles = m_chart.value(u"candles").toArray();
    if (candles.isEmpty())
        return bars;
    const std::optional<double> last = number(candles.last().toObject().value(u"time"));
    if (!last)
        return bars;
    // The live price may only extend the snapshot's own last candle, so bars that end at another
    // time come back unchanged.
    if (chartCandleTime(m_timeframe, *last) != bars.last().time)
        return bars;
    return m_livePrice.bars(bars, m_timeframe, *last);
}

} // namespace dez
