#pragma once

#include "kelvaro_workspace/core/trading/order_following.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace dez {

class AbortTrigger;
class DezStore;

// What the terminal hands its position confirmation.
struct ChartPositionConfirmArgs {
    DezStore *store = nullptr;
    QString instrument;
    QJsonObject draft;
    std::function<void(const QJsonObject &)> onChanged;
    std::function<void(bool)> onBusy;
    std::function<void(const QList<QJsonObject> &)> onPositions;
    std::function<void()> onClose;
    // True while the drafted position still matches fresh broker data; none counts as true.
    std::function<bool()> canConfirm;
    // True while the draft's chart is still the one shown; none counts as true.
    std::function<bool()> contextCurrent;
    // The last known order of this draft when it was sent before, by an earlier card: the card
    // then only checks its status.
    std::optional<QJsonObject> sentOrder;
    // Told the order of the draft from the moment it leaves ({"status": "unknown"} at first).
    std::function<void(const QJsonObject &)> onSent;
};

// The chart positions of a trading answer read after a confirmed change: the entries of the
// position's symbol, completed as the trade dock completes them and observed at `nowMs`; none when
// the answer is of another login or server or its book is not ready.
std::optional<QList<QJsonObject>> confirmedChartPositions(const QJsonObject &answer, const QJsonObject &position,
                                                          const QString &instrument, qint64 nowMs);
// The order after a status check: the first entry of the answer's history with its id advances it.
QJsonObject checkedPositionOrder(const QJsonObject &order, const QJsonObject &answer);

// The chart's confirmation of one position draft: a close, or a new stop loss and take profit.
// It sends the change once as "position-confirm", follows it to the broker's result, refreshes
// the chart's positions, and from then on only checks the status of that same request. A new
// draft id starts it over.
class ChartPositionConfirmState : public QObject {
    Q_OBJECT
public:
    static const QString kAdvice;  // "Check broker status before another change. No automatic retry."
    static const QString kAccountChanged; // "Account changed. Follow the original broker result."
    static constexpr int kDefaultAllowance = 20;

    explicit ChartPositionConfirmState(ChartPositionConfirmArgs args, OrderFollowTiming follow = {},
                                       QObject *parent = nullptr);
    ~ChartPositionConfirmState() override;

    // New inputs; another draft id or instrument starts the card over.
    void setArgs(ChartPositionConfirmArgs args);
    const ChartPositionConfirmArgs &args() const { return m_args; }
    // The card went: following ends and later results are dropped.
    void close();
    bool closed() const { return m_closed; }

    // A price of a field: finite, from 0 to 1e12; 0 means no level.
    static std::optional<double> price(const QString &text);
    static bool unresolved(const QJsonObject &order);
    bool isClose() const;
    int precision() const;
    bool changed() const;
    bool valid() const;
    bool current() const;
    bool fresh() const;
    // Another send of the position's account waits for its outcome.
    bool accountLocked() const;
    // The confirm button can be pressed now (a first send or a status check).
    bool canSubmit() const;

    const QString &stopText() const { return m_stopText; }
    const QString &targetText() const { return m_targetText; }
    void setStopText(const QString &text);
    void setTargetText(const QString &text);
    int allowance() const { return m_allowance; }
    void setAllowance(int points);

    bool busy() const { return m_busy; }
    bool sent() const { return m_sent; }
    const QString &message() const { return m_message; }
    const std::optional<QJsonObject> &order() const { return m_order; }

    // The first send, or a status check of the sent request (recheck true).
    QCoro::Task<> send(bool recheck);
    // The confirm button: a first send before sending, a status check after.
    QCoro::Task<> submit();

Q_SIGNALS:
    void changedState();

private:
    void seed();
    void startOver();
    void endBusy();
    void noteSent();
    void edit();
    QJsonObject position() const;
    static QCoro::Task<> runSend(QPointer<ChartPositionConfirmState> self, bool recheck);
    static QCoro::Task<> refreshBook(QPointer<ChartPositionConfirmState> self, QJsonObject position, qint64 generation);

    ChartPositionConfirmArgs m_args;
    OrderFollowTiming m_follow;
    QString m_stopText;
    QString m_targetText;
    AbortTrigger *m_closedSignal = nullptr;
    bool m_closed = false;
    bool m_busy = false;
    bool m_sent = false;
    QString m_message;
    qint64 m_generation = 0;
    int m_allowance = kDefaultAllowance;
    std::optional<QJsonObject> m_order;
};

} // namespace dez
