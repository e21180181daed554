#pragma once

#include "kelvaro_dez_next/tressane/signal_test_api.h"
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

// The one-time 0.01-lot signal test of one account: reads the existing test, pauses entries when
// they are on, prepares a broker check, opens the exact review and sends one real order on the
// member's confirmation, then follows the result. It never sends anything by itself, and a test
// that may have been sent is followed, never resent.
class SignalTestPage : public QWidget {
    Q_OBJECT
public:
    enum class Operation { refresh, prepare, openReview, send, pause };

    static constexpr int kFollowMs = 2000;
    static constexpr int kMaxFollows = 20;

    SignalTestPage(std::shared_ptr<const DezSignalTestApi> api, std::function<void()> onBack, QWidget *parent = nullptr);
    ~SignalTestPage() override;

    QCoro::Task<> action(Operation operation);
    void setSide(const QString &side);
    void setConsent(bool consent);
    void closeReview();
    void back();

    const std::optional<SignalTestState> &state() const { return m_state; }
    bool reviewOpen() const { return m_review != nullptr; }
    const QString &side() const { return m_side; }
    const std::optional<QString> &message() const { return m_message; }
    bool busy() const { return m_busy; }
    bool consent() const { return m_consent; }
    int follows() const { return m_follows; }
    const QTimer &followTimer() const { return *m_followTimer; }
    const QTimer &clock() const { return *m_clock; }
    QWidget *body() const { return m_body; }
    // The whole seconds the open review has left as the member sees them.
    static qint64 secondsLeft(qint64 expiresAtMs, qint64 nowMs);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool current(quint64 generation) const { return generation == m_generation; }
    QCoro::Task<> runOperation(Operation operation);
    void follow();
    void suspend();
    void lifecycleChanged(AppLifecycleState state);
    void tick();
    QString countdownText() const;
    void failureDialog(const QString &title, const QString &text);
    void run(Operation operation);
    void rebuild();
    QWidget *block(QWidget *parent);
    QWidget *reviewContents(QWidget *parent);

    std::shared_ptr<const DezSignalTestApi> m_api;
    std::function<void()> m_onBack;
    std::optional<SignalTestState> m_state;
    std::shared_ptr<SignalTestReview> m_review;
    QString m_side = QStringLiteral("buy");
    std::optional<QString> m_message;
    bool m_busy = false;
    bool m_consent = false;
    bool m_active = true;
    bool m_reviewShownInTime = false; // what the shown review's consent and confirm were built for
    quint64 m_generation = 0;
    int m_follows = 0;
    QTimer *m_followTimer;
    QTimer *m_clock;

    QVBoxLayout *m_content;
    QPointer<QWidget> m_body;
};

} // namespace dez
