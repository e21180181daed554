#pragma once

#include "kelvaro_workspace/core/trading/order_following.h"
#include "kelvaro_workspace/core/trading/send_outcome_lock.h"
#include "kelvaro_workspace/core/trading/trading_frame.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace dez {

class AbortTrigger;
class DezStore;
class QuoteWatch;

// What the terminal hands its quick-trade dock.
struct ChartTradeDockArgs {
    DezStore *store = nullptr;
    QString instrument;
    bool active = false;
    // The quick-trade settings of the account ("manual" of the terminal's preferences).
    QJsonObject manual;
    std::function<void(const QList<QJsonObject> &)> onPositions;
    std::function<void(const QList<QJsonObject> &)> onClosedTrades;
    std::function<void(const QJsonObject &)> onManual;
};

// The waits of a dock. Tests shrink them; the system uses the defaults.
struct ChartTradeDockTiming {
    int tickMs = 1000;
    int pollMs = 3000;
    int saveMs = 400;
    OrderFollowTiming follow;
};

// The dock's text fields.
enum class DockField { riskValue, stopDistance, buyTarget, sellTarget };

// The terminal's quick-trade dock: the account's trading state read every few seconds and kept
// current by the quote stream of the broker symbol, Buy and Sell that each send one request, a
// held preview that is confirmed once, and the member's quick-trade settings. Screens draw it on
// changed(). Results of earlier work are dropped by the generation number, never by cancelling.
class ChartTradeDockState : public QObject {
    Q_OBJECT
public:
    static const QString kReconnecting; // "Trade channel reconnecting"
    static const QString kNoPoint;      // a stop distance without the contract's point

    explicit ChartTradeDockState(ChartTradeDockArgs args, ChartTradeDockTiming timing = {}, QObject *parent = nullptr);
    ~ChartTradeDockState() override;

    // --- Life ---
    // First shown: fills the fields, starts the timers and reads after the first frame.
    void show();
    void setArgs(ChartTradeDockArgs args);
    // Ends following, timers and the quote stream; nothing is written afterwards.
    void close();
    bool shown() const { return m_shown && !m_closed; }
    const ChartTradeDockArgs &args() const { return m_args; }

    // --- Reading and following ---
    QCoro::Task<> load();
    void watch();
    bool chartOnly() const;
    bool sample() const;

    // --- Inputs ---
    QString text(DockField field) const;
    void setText(DockField field, const QString &text);
    const QString &riskMode() const { return m_riskMode; }
    void setRiskMode(const QString &mode);
    // The chart's display switches ("showPositions", "showHistory"): reported at once.
    void setDisplay(const QString &key, bool shown);
    bool display(const QString &key) const;
    void cancelReview();
    // {"buyTargetPrice", "sellTargetPrice"}: 0 for a blank field, NaN for one that is no number.
    QJsonObject targetSettings() const;

    // --- Requests ---
    // With a side a new preview (or a one-tap order); without one the held review's confirmation.
    QCoro::Task<> trade(QString side = {});
    // The stop price for a side from the stop distance, 0 without a distance; none when the
    // distance cannot be priced (no quote price, no contract point).
    std::optional<double> stopPrice(const QString &side) const;

    // A send of the account whose outcome is not known, from this dock or any other screen of the
    // account, keeps Buy, Sell and Confirm locked (the account's SendOutcomeLock). The member may
    // end the lock after a read since the send came back without its result: the dismissal reads
    // once more and asks.
    void setConfirm(OutcomeConfirm confirm) { m_confirm = std::move(confirm); }
    bool outcomeOpen() const { return m_lock && m_lock->open(); }
    bool outcomeChecked() const { return m_lock && m_lock->checked(); }
    bool canDismissOutcome() const { return outcomeChecked() && m_confirm && !m_busy && !m_loading && shown(); }
    QCoro::Task<> dismissOutcome();

    // --- State ---
    const QString &symbol() const { return m_symbol; }
    const QString &status() const { return m_status; }
    const QString &message() const { return m_message; }
    const QJsonObject &review() const { return m_review; }
    const QJsonObject &trading() const { return m_trading; }
    bool busy() const { return m_busy; }
    bool loading() const { return m_loading; }
    bool connected() const { return m_connected; }
    qint64 generation() const { return m_generation; }
    const QString &streamKey() const { return m_streamKey; }
    bool streamOpen() const { return bool(m_quotes); }
    bool saveWaiting() const { return m_saveTimer.isActive(); }

    bool freshQuote() const;
    bool pendingResult() const;
    bool ready() const;
    double size() const;
    double stopDistance() const;
    // The side's take-profit sentence in lots mode with a fresh quote, else empty.
    QString targetError(const QString &side) const;
    // Whole seconds left of the held review (rounded up); 0 once it expired.
    int reviewSecondsLeft() const;
    // The line under the controls.
    QString statusLine() const;
    // The positions of the dock's symbol as the chart draws them.
    QList<QJsonObject> chartPositions() const;

Q_SIGNALS:
    void changed();

private:
    // `force` reads even while the stream is up and the last read is recent.
    static QCoro::Task<> runLoad(QPointer<ChartTradeDockState> self, bool force);
    static QCoro::Task<> runTrade(QPointer<ChartTradeDockState> self, QString side);
    void leaveChartOnly();
    void resetForInstrument();
    void dropStream();
    void quoteFrame(const QString &key, const TradingFrame &frame);
    void save();
    void report(const QList<QJsonObject> &positions) const;
    SendOutcomeLocks *locks() const;
    // Follows the lock of the account the last read named.
    void bindLock();
    bool lots() const { return m_riskMode != u"percent"; }

    ChartTradeDockArgs m_args;
    QPointer<DezStore> m_store;
    ChartTradeDockTiming m_timing;
    OutcomeConfirm m_confirm;
    QPointer<SendOutcomeLock> m_lock;
    QMetaObject::Connection m_lockWatch;

    QString m_riskValue;
    QString m_stopDistance;
    QString m_buyTarget;
    QString m_sellTarget;
    QString m_riskMode = QStringLiteral("lots");
    QString m_symbol;
    QString m_status;
    QString m_message;
    QJsonObject m_review;
    bool m_busy = false;
    AbortTrigger *m_closedSignal = nullptr;
    qint64 m_generation = 0;
    QTimer m_tickTimer;
    QTimer m_saveTimer;
    QTimer m_pollTimer;
    QJsonObject m_trading;
    std::unique_ptr<QuoteWatch> m_quotes;
    QString m_streamKey;
    bool m_connected = false;
    std::optional<QDateTime> m_loadedAt;
    bool m_loading = false;
    bool m_shown = false;
    bool m_closed = false;
};

} // namespace dez
