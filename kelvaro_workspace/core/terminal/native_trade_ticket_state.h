#pragma once

#include "kelvaro_workspace/core/store/lifecycle_gates.h"
#include "kelvaro_workspace/core/trading/order_following.h"
#include "kelvaro_workspace/core/trading/send_outcome_lock.h"
#include "kelvaro_workspace/core/trading/trading_frame.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace dez {

class AbortTrigger;
class DezApi;
class DezStore;
class QuoteWatch;

// What a trade ticket is opened with. A ticket keeps one set for its life; a new set for the same
// place goes through NativeTradeTicketState::setArgs.
struct NativeTradeTicketArgs {
    DezStore *store = nullptr;
    QString instrument;
    bool quick = false;         // the compact quick-trade form
    bool positionsOnly = false; // only the position book
    bool embedded = false;      // a page scrolls the ticket
    bool active = true;         // visible: loads, the display timer and the quote pipe run only then
    std::optional<QJsonObject> position;   // a broker position to act on once the ticket is fresh
    std::optional<QJsonObject> protection; // a proposed {stop, target} for that position
    QString action;                        // "close", "partial", "modify", "breakeven" or ""
    QString symbol;                        // the broker symbol when known
    QString login;                         // "" accepts any account
    QString server;
};

// Asks the member to confirm.
using TicketConfirm = OutcomeConfirm;

// What the member chose in the dialog of a position change: stop and target as typed (none for a
// text that is no number), the close share in percent and the execution allowance in points.
struct PositionChoice {
    std::optional<double> stop;
    std::optional<double> target;
    double share = 50;
    int allowance = 20;
};

// The dialog of a position change, opened with the action and the start values (texts); none
// when the member leaves it without "Review with broker".
struct PositionDialogStart {
    QString action;
    QString title;
    QString text;
    QString stop;
    QString target;
    QString share;
    int allowance = 20;
};
using PositionDialog = std::function<QCoro::Task<std::optional<PositionChoice>>(PositionDialogStart start)>;

// The waits of a ticket. Tests shrink them; the system uses the defaults.
struct TradeTicketTiming {
    int displayMs = 1000;
    OrderFollowTiming follow;
};

// The seven text fields of a ticket.
enum class TicketField { amount, stop, rewardRisk, buyTarget, sellTarget, commission, slippage };

// The broker trade ticket of one instrument: the trading state read from the server and kept
// current by the quote pipe, the member's inputs, the review being prepared, its submission and
// the following of the order, and the changes of open positions. Screens draw it on changed().
//
// Every operation runs on the user-interface thread; awaits interleave. Late answers are dropped
// by comparing the symbol, the quote key and the generation, never by cancellation.
class NativeTradeTicketState : public QObject {
    Q_OBJECT
public:
    static const QString kAccountChanged;  // an answer for another account than the ticket's
    static const QString kNoStop;          // no usable stop for a review
    static const QString kReviewExpired;   // a pending preview that did not become one, or a lapsed review
    static const QString kQuoteNotFresh;   // the quote went stale while the confirmation was open
    static const QString kBookUnavailable; // the book is not ready and the answer says not why

    NativeTradeTicketState(NativeTradeTicketArgs args, TicketConfirm confirm, TradeTicketTiming timing = {},
                           QObject *parent = nullptr);
    ~NativeTradeTicketState() override;

    // --- Life ---
    // The first show: fills the fields, listens to the lifecycle, loads and starts the display timer.
    void show();
    void setArgs(NativeTradeTicketArgs args);
    // Ends every follow, the timer and the quote pipe; nothing is written afterwards.
    void close();
    bool shown() const { return m_shown && !m_closed; }
    void lifecycleChanged(AppLifecycleState state);

    // --- The member's inputs ---
    const NativeTradeTicketArgs &args() const { return m_args; }
    QString text(TicketField field) const { return m_fields.value(field); }
    // Every edit withdraws a prepared review and drops one still on its way.
    void setText(TicketField field, const QString &text);
    // A field's value moved without its text changing (its cursor or selection): like an edit, it
    // withdraws a prepared review and drops one still on its way.
    void fieldChanged();
    // The form's own check of the typed numbers before a review; the view that shows the fields sets it.
    void setFormCheck(std::function<bool()> check) { m_formCheck = std::move(check); }
    void setPositionDialog(PositionDialog dialog) { m_positionDialog = std::move(dialog); }
    void setSide(const QString &side);
    // Chooses a broker symbol and reads the trading state for it.
    void chooseSymbol(const QString &symbol);
    // The full form's switch between the quick and the advanced form.
    void chooseQuick(bool quick);
    void setProtectionOpen(bool open);
    // Withdraws the prepared review; nothing is sent.
    void cancelReview();

    // --- State ---
    const QString &symbol() const { return m_symbol; }
    const QString &side() const { return m_side; }
    const QString &sizing() const { return m_sizing; }
    const QJsonObject &trading() const { return m_trading; }
    const QJsonObject &reviewed() const { return m_reviewed; }
    const std::optional<QDateTime> &receivedAt() const { return m_receivedAt; }
    const std::optional<QDateTime> &reviewedAt() const { return m_reviewedAt; }
    const std::optional<QDateTime> &bookAt() const { return m_bookAt; }
    const std::optional<QString> &bookError() const { return m_bookError; }
    const std::optional<QString> &error() const { return m_error; }
    bool busy() const { return m_busy; }
    bool loading() const { return m_loading; }
    // An outcome is open: this ticket's, or the account's from any screen.
    bool unresolved() const { return m_unresolved || outcomeOpen(); }
    bool protectionOpen() const { return m_protectionOpen; }
    bool quick() const { return m_quick; }
    bool resumed() const { return m_resumed; }
    bool accountChanged() const { return m_accountChanged; }
    bool positionActionStarted() const { return m_positionActionStarted; }
    bool streamConnected() const { return m_streamConnected; }
    const QString &quoteKey() const { return m_quoteKey; }
    qint64 generation() const { return m_generation; }
    qint64 ticks() const { return m_ticks; }
    bool displayRunning() const { return m_display.isActive(); }
    bool sampleWorkspace() const;

    // --- The trading state ---
    QCoro::Task<> load(bool background = false);
    QCoro::Task<QJsonObject> snapshot();
    void watchQuotes();
    bool fresh() const;
    bool own() const;
    QJsonObject manual() const;
    void scheduleDisplay();
    void suspendDisplay();

    // --- Sizing and take profit ---
    void selectSizing(const QString &sizing);
    QJsonObject directionTargets() const;
    QString targetError(const QString &side) const;
    std::optional<double> stopFor(const QString &side) const;
    QString amount(const QJsonValue &value) const;
    QString currency() const;

    // --- Review, submission and following ---
    // Whole seconds the prepared review can still be confirmed; below 1 it has expired.
    int reviewSecondsLeft() const;
    QCoro::Task<> review(QString side = {});
    QCoro::Task<QJsonObject> prepared(QJsonObject answer, qint64 generation);
    QCoro::Task<QJsonObject> observeOrder(QJsonObject order, qint64 generation);
    QCoro::Task<> followExecution(QJsonObject order, qint64 generation);
    QCoro::Task<> submit(QJsonObject plan);
    // A send of the account whose outcome is not known, from this ticket or any other screen of
    // the account, keeps the ticket locked (the account's SendOutcomeLock, bound at each read). The
    // member may end the lock only after a read since the send came back without that result: the
    // dismissal reads once more and asks for confirmation first.
    bool outcomeOpen() const { return m_lock && m_lock->open(); }
    bool outcomeChecked() const { return m_lock && m_lock->checked(); }
    bool canDismissOutcome() const { return outcomeChecked() && !m_busy && !m_loading; }
    QCoro::Task<> dismissOutcome();
    QCoro::Task<> oneTap();
    QCoro::Task<> access();

    // --- The position book ---
    bool bookCurrent() const;
    bool canManage() const;
    QCoro::Task<> manage(QJsonObject position, QString action, bool prepared = false,
                         std::optional<QJsonObject> protection = std::nullopt);

Q_SIGNALS:
    // Redraw.
    void changed();
    // A position review starts: the ticket's list goes back to its top.
    void scrollToTop();

private:
    void markAccountChange();
    void apply(const QJsonObject &answer, qint64 read);
    bool historyOpen() const;
    void streamConnected(const QString &key, bool connected);
    void quoteArrived(const QString &key, const TradingQuoteFrame &frame);
    void executionArrived(const QString &key, const TradingExecutionFrame &frame);
    void displayTick();
    void startPositionAction();
    QCoro::Task<> clearStoreSession();
    QCoro::Task<QJsonObject> postTrading(QJsonObject body);
    QCoro::Task<> accountSwitch(QString action, QString flag, QString title, QString text, QString button);
    DezApi *api() const;
    SendOutcomeLocks *locks() const;
    // Follows the lock of the account the last read named.
    void bindLock();
    QString login() const;
    QString server() const;

    NativeTradeTicketArgs m_args;
    QPointer<DezStore> m_store;
    TicketConfirm m_confirm;
    TradeTicketTiming m_timing;
    std::function<bool()> m_formCheck;
    PositionDialog m_positionDialog;

    QHash<TicketField, QString> m_fields;
    QString m_symbol;
    QString m_side = QStringLiteral("buy");
    QString m_sizing = QStringLiteral("lots");
    QJsonObject m_trading;
    QJsonObject m_reviewed;
    std::optional<QDateTime> m_receivedAt;
    std::optional<QDateTime> m_reviewedAt;
    std::optional<QDateTime> m_bookAt;
    std::optional<QString> m_bookError;
    bool m_busy = false;
    bool m_loading = false;
    bool m_unresolved = false;
    QPointer<SendOutcomeLock> m_lock;
    QMetaObject::Connection m_lockWatch;
    // The lock and id of this ticket's last send, which its following settles.
    QPointer<SendOutcomeLock> m_sentLock;
    QString m_sentId;
    bool m_protectionOpen = false;
    QHash<QString, QString> m_amountBySizing;
    std::optional<QString> m_error;
    QTimer m_display;
    std::unique_ptr<QuoteWatch> m_quoteWatch;
    QString m_quoteKey;
    bool m_streamConnected = false;
    std::optional<ExecutionClock> m_clock;
    AbortTrigger *m_closedSignal = nullptr;
    qint64 m_generation = 0;
    qint64 m_ticks = 0;
    bool m_resumed = true;
    bool m_quick = false;
    bool m_accountChanged = false;
    bool m_positionActionStarted = false;
    bool m_shown = false;
    bool m_closed = false;
    QMetaObject::Connection m_lifecycle;
};

} // namespace dez
