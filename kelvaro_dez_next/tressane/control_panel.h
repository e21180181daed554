#pragma once

#include "kelvaro_dez_next/accounts/dez_account.h"
#include "kelvaro_dez_next/tressane/tressane_api.h"
#include "kelvaro_dez_next/tressane/tressane_controls.h"
#include "kelvaro_workspace/core/store/lifecycle_gates.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QTimer;
class QVBoxLayout;

namespace dez {

class DezTressaneControlApi;
struct AuthSession;

// The card through which the member selects Tressane on an account with entries paused, reviews
// and confirms a Start of automatic entries, and pauses new entries. One control runs at a time;
// each result or refusal lands in one status line, and nothing is ever sent again on its own.
class TressaneControlPanel : public QWidget {
    Q_OBJECT
public:
    using OnChanged = std::function<void(const TressaneSettings &)>;
    enum class Control { prepareSelection, select, prepareStart, start, pause };
    enum class PendingMessage { start, pause };

    static constexpr int kFastPollMs = 1000;
    static constexpr int kSlowPollMs = 15000;
    static constexpr int kFastPolls = 20;
    static constexpr int kStartReviewSeconds = 120;
    static constexpr int kSelectionReviewSeconds = 30;

    // The client must outlive the panel.
    TressaneControlPanel(const DezTressaneControlApi &controlApi, std::shared_ptr<const AuthSession> session,
                         AccountCatalog catalog, TressaneSettings settings, OnChanged onChanged,
                         bool reviewStartOnOpen, QWidget *parent = nullptr);
    ~TressaneControlPanel() override;

    // The host built the panel again: another session or snapshot starts over with a fresh read.
    void setInputs(std::shared_ptr<const AuthSession> session, AccountCatalog catalog, TressaneSettings settings);

    QCoro::Task<> refresh(bool statusOnly = false);
    QCoro::Task<> action(Control control);
    void cancel();
    void setConsent(bool consent);

    const TressaneSettings &settings() const { return m_settings; }
    const std::optional<TressaneControlState> &controlState() const { return m_controlState; }
    bool reviewOpen() const { return m_review != nullptr; }
    bool selecting() const { return m_selecting; }
    bool busy() const { return m_busy; }
    bool consent() const { return m_consent; }
    bool expired() const { return m_expired; }
    int secondsLeft() const { return m_secondsLeft; }
    int statusPolls() const { return m_statusPolls; }
    const std::optional<QString> &message() const { return m_message; }
    const QTimer &pollTimer() const { return *m_pollTimer; }
    const QTimer &expiryTimer() const { return *m_expiryTimer; }
    // What the card shows now; built again on every change.
    QWidget *body() const { return m_body; }

private:
    bool current(quint64 generation) const { return generation == m_generation; }
    QCoro::Task<> runControl(Control control);
    void schedule();
    void armExpiry();
    void tick();
    void acknowledgeControlMessage();
    void suspend();
    void lifecycleChanged(AppLifecycleState state);
    void outcome(const QString &title, const QString &text);
    void changed();
    void rebuild();
    void buildBody();
    QWidget *controlsBody(QWidget *parent);
    QWidget *selectionReview(QWidget *parent);
    QWidget *startReview(QWidget *parent);
    QWidget *cancelButton(QWidget *parent);
    QWidget *consentBox(const QString &label, bool enabled, QWidget *parent);
    void run(Control control);

    // The home owns the client; the panel may sit in an overlay that outlives the home by a turn.
    QPointer<const DezTressaneControlApi> m_controlApi;
    std::shared_ptr<const AuthSession> m_session;
    AccountCatalog m_catalog;
    OnChanged m_onChanged;
    bool m_reviewStartOnOpen;

    std::optional<TressaneControlState> m_controlState;
    std::shared_ptr<TressaneStartReview> m_review;
    TressaneSettings m_settings;
    bool m_busy = false;
    bool m_consent = false;
    bool m_selecting = false;
    bool m_expired = false;
    bool m_active = true;
    bool m_statusBusy = false;
    int m_statusPolls = 0;
    int m_secondsLeft = 0;
    int m_ticks = 0;
    int m_window = 0;
    std::optional<QString> m_message;
    std::optional<PendingMessage> m_pendingMessage;
    QTimer *m_pollTimer;
    QTimer *m_expiryTimer;
    quint64 m_generation = 0;
    bool m_autoReviewed = false;

    QVBoxLayout *m_layout;
    QPointer<QWidget> m_body;
};

} // namespace dez
