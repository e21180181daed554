#pragma once

#include "kelvaro_dez_next/accounts/dez_account.h"
#include "kelvaro_dez_next/terminal/chart_models.h"
#include "kelvaro_dez_next/terminal/terminal_records.h"
#include "kelvaro_workspace/core/store/lifecycle_gates.h"
#include "kelvaro_workspace/core/trading/trading_frame.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace dez {
struct AuthSession;
class QuoteWatch;
class SendOutcomeLock;
class SendOutcomeLocks;
} // namespace dez

namespace dez::terminal {

class DezTerminalApi;

// What the broker review keeps while it is open: the request, state and session of the moment it
// opened, and the dialog's own consent, submit and error.
struct ReviewKeep {
    TradeIntent intent;
    TerminalState state;
    std::shared_ptr<const AuthSession> session;
    bool consent = false;
    bool submitting = false;
    std::optional<QString> error;
};

// The state of the compact terminal page: it loads the account state and the chart of one
// market, follows the live stream, refreshes on its timers while the application is resumed,
// and runs the member's preview, review, submit and dismissal through the terminal client.
// Answers and frames of an earlier market, account, session or lifecycle period are dropped by
// three generation counters. Every change is told by changed().
class TerminalPageState : public QObject {
    Q_OBJECT
public:
    using SessionRef = std::shared_ptr<const AuthSession>;

    static const QString kGeneric;
    static constexpr double kInitialBars = 90;

    // The client must outlive the state. `locks` are the send locks of the member's accounts,
    // which the other screens of the account read too; without them the state keeps its own.
    TerminalPageState(DezTerminalApi &api, SessionRef session, AccountCatalog catalog, DezAccountRef account,
                      std::shared_ptr<SendOutcomeLocks> locks = {}, QObject *parent = nullptr);
    ~TerminalPageState() override;

    // Lifecycle: the first show, new arguments, the application's lifecycle, removal.
    void start();
    void setArguments(SessionRef session, AccountCatalog catalog, DezAccountRef account);
    void lifecycleChanged(AppLifecycleState state);
    void close();

    QCoro::Task<> boot();
    // Reads the account state and follows or settles the saved request. Only the member
    // (byMember) may clear an entry nobody can read.
    QCoro::Task<> loadBook(bool byMember = false);
    QCoro::Task<> loadChart();
    void listen(const TerminalState &state);
    void stopStreams();
    void schedule();
    QCoro::Task<> refreshFence();
    QCoro::Task<> changeMarket(QString instrument);
    QCoro::Task<> changeFrame(QString timeframe);
    // The refresh action of the page: the account state, and the seed again when it failed.
    QCoro::Task<> refresh();

    // The ticket.
    QCoro::Task<> prepare(QString side, std::optional<QJsonObject> position = std::nullopt);
    QCoro::Task<> dismiss();
    void setLotsField(const QString &text) { setField(m_lotsField, text); }
    void setStopField(const QString &text) { setField(m_stopField, text); }
    void setTargetField(const QString &text) { setField(m_targetField, text); }
    void setAllowanceField(const QString &text) { setField(m_allowanceField, text); }
    void setTab(int tab);

    // The broker review.
    bool canReview() const;
    // Keeps the request, state and session for the dialog; false when no review may open.
    bool openReview();
    void setConsent(bool consent);
    void closeReview();
    // The member dismissed the review: it closes and the book is read again.
    void leaveReview();
    QCoro::Task<> submit();
    const std::optional<ReviewKeep> &review() const { return m_review; }

    // A send of the account from another screen waits for its outcome: nothing is prepared or
    // submitted meanwhile.
    bool accountLocked() const;
    // The lock is held by a send of another screen, not by this page's own submit, which its
    // saved request follows.
    bool lockedElsewhere() const;
    // A read since that send came back still showed no result of it: the member may end the lock.
    bool outcomeChecked() const;
    bool canDismissOutcome() const;
    // Asks the member through `confirm`; the page sets it.
    void setConfirm(std::function<QCoro::Task<bool>(QString, QString, QString)> confirm) { m_confirm = std::move(confirm); }
    // Reads the book once more, then ends the account's lock at the member's word.
    QCoro::Task<> dismissOutcome();

    // The sentence of a failure, as every part of the page shows it.
    static QString message(std::exception_ptr failure);

    // The quote the dock and the ticket show: the live one, else the state's, else empty.
    QJsonObject shownQuote() const;

    const SessionRef &session() const { return m_session; }
    const AccountCatalog &catalog() const { return m_catalog; }
    const DezAccountRef &account() const { return m_account; }
    const QString &instrument() const { return m_instrument; }
    const QString &timeframe() const { return m_timeframe; }
    const std::optional<TerminalState> &state() const { return m_state; }
    const std::optional<TerminalSeed> &seed() const { return m_seed; }
    const std::optional<ChartFrame> &chart() const { return m_chart; }
    const QJsonObject &kelvaroSettings() const { return m_kelvaroSettings; }
    const QJsonObject &velmoraSettings() const { return m_velmoraSettings; }
    const QJsonObject &strategySettings() const { return m_strategySettings; }
    const QJsonObject &liveQuote() const { return m_liveQuote; }
    bool kelvaroVisible() const { return m_kelvaroVisible; }
    bool velmoraVisible() const { return m_velmoraVisible; }
    bool kelvaroEnabled() const { return m_kelvaroEnabled; }
    bool velmoraEnabled() const { return m_velmoraEnabled; }
    bool live() const { return m_live; }
    bool bookLoading() const { return m_bookLoading; }
    bool chartLoading() const { return m_chartLoading; }
    bool busy() const { return m_busy; }
    bool pending() const { return m_pending; }
    bool streamConnected() const { return m_streamConnected; }
    bool accessRefused() const { return m_accessRefused; }
    quint64 bookGeneration() const { return m_bookGeneration; }
    quint64 chartGeneration() const { return m_chartGeneration; }
    const std::optional<QString> &bookError() const { return m_bookError; }
    const std::optional<QString> &chartError() const { return m_chartError; }
    const std::optional<TradeIntent> &intent() const { return m_intent; }
    const QString &lotsField() const { return m_lotsField; }
    const QString &stopField() const { return m_stopField; }
    const QString &targetField() const { return m_targetField; }
    const QString &allowanceField() const { return m_allowanceField; }
    int tab() const { return m_tab; }
    bool streaming() const { return m_watch != nullptr; }
    // The delays of the armed timers, or none.
    std::optional<int> refreshArmedMs() const;
    std::optional<int> chartArmedMs() const;

    // The chart view, changed by the chart card; told by viewChanged().
    double visibleBars() const { return m_visibleBars; }
    double rightOffset() const { return m_rightOffset; }
    double scaleStartBars() const { return m_scaleStartBars; }
    const std::optional<QPointF> &crosshair() const { return m_crosshair; }
    void setVisibleBars(double bars);
    void setRightOffset(double offset);
    void setScaleStartBars(double bars) { m_scaleStartBars = bars; }
    void setCrosshair(std::optional<QPointF> point);
    // Back to 90 bar slots at the newest bar, without a crosshair.
    void resetView();
    // The study controls of the chart card.
    void setStudyShown(const QString &key, bool shown);
    void setStudyOnChart(const QString &key, bool onChart);
    void setStudySettings(const QString &key, QJsonObject settings);

Q_SIGNALS:
    void changed();
    // Only the chart view moved (zoom, scroll, crosshair): the canvas repaints, the page stays.
    void viewChanged();
    // The kept review ended (closed or submitted); an open dialog closes.
    void reviewEnded();

private:
    SendOutcomeLock *accountLock() const;
    void watchLock();
    // A seed answer that still belongs to this page, or its failure.
    struct SeedOutcome {
        bool current = false;
        std::exception_ptr failure;
    };
    QCoro::Task<SeedOutcome> fetchSeed();
    // A seed that failed is asked again on refresh and resume, then the chart follows.
    QCoro::Task<> retrySeed();
    void frameArrived(quint64 generation, const TerminalState &opened, const TradingFrame &frame);
    void setField(QString &field, const QString &text);
    bool shown() const { return !m_closed; }

    DezTerminalApi *m_api;
    std::shared_ptr<SendOutcomeLocks> m_locks;
    QMetaObject::Connection m_lockWatch;
    // The request this page submitted, which holds the account's lock until its journal lets it go.
    QString m_sentId;
    SessionRef m_session;
    AccountCatalog m_catalog;
    DezAccountRef m_account;

    QString m_instrument = QStringLiteral("XAU_USD");
    QString m_timeframe = QStringLiteral("M1");
    std::optional<TerminalState> m_state;
    std::optional<TerminalSeed> m_seed;
    std::optional<ChartFrame> m_chart;
    QJsonObject m_kelvaroSettings;
    QJsonObject m_velmoraSettings;
    QJsonObject m_strategySettings;
    QJsonObject m_liveQuote;
    bool m_kelvaroVisible = true;
    bool m_velmoraVisible = true;
    bool m_kelvaroEnabled = true;
    bool m_velmoraEnabled = true;
    bool m_live = true;
    bool m_bookLoading = false;
    bool m_chartLoading = false;
    bool m_seedLoading = false;
    bool m_busy = false;
    bool m_pending = false;
    bool m_streamConnected = false;
    bool m_accessRefused = false;
    quint64 m_bookGeneration = 0;
    quint64 m_chartGeneration = 0;
    quint64 m_streamGeneration = 0;
    quint64 m_seedGeneration = 0;
    std::optional<QString> m_bookError;
    std::optional<QString> m_chartError;
    std::optional<TradeIntent> m_intent;
    QString m_lotsField = QStringLiteral("0.01");
    QString m_stopField = QStringLiteral("5000");
    QString m_targetField = QStringLiteral("2");
    QString m_allowanceField = QStringLiteral("20");
    int m_tab = 0;
    double m_visibleBars = kInitialBars;
    double m_rightOffset = 0;
    double m_scaleStartBars = kInitialBars;
    std::optional<QPointF> m_crosshair;
    std::optional<ReviewKeep> m_review;
    std::function<QCoro::Task<bool>(QString, QString, QString)> m_confirm;

    QTimer *m_refreshTimer;
    QTimer *m_chartTimer;
    QTimer *m_ticker;
    std::unique_ptr<QuoteWatch> m_watch;
    bool m_started = false;
    bool m_closed = false;
};

} // namespace dez::terminal
