#pragma once

#include "kelvaro_dez_next/accounts/dez_account.h"
#include "kelvaro_dez_next/setup/native_setup_progress.h"
#include "kelvaro_workspace/core/store/lifecycle_gates.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;
class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace dez {

struct AuthSession;
class DezNativeSetupApi;
class DezText;
class GlassCard;
class SetupScaffold;

// The waits of the page. Tests shrink them; the system uses the defaults.
struct NativeSetupPageOptions {
    double timerScale = 1.0; // multiplies every armed wait
};

// The Dez app's page "Set up all Bots": connects one approved, paid MT5 account to the member's
// Dez host once. It shows the account's saved operation as four steps, follows it while the
// server works, and sends a set-up only on the member's press after a fresh confirmation. A
// failed set-up is never sent again: the page reads the saved operation and follows it when it
// is there. Reads run only while the application is resumed.
class NativeSetupPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSideBySideWidth = 880;
    static constexpr int kMaxRefreshes = 120;

    // The client must outlive the page. onOpenConnection may be empty.
    NativeSetupPage(const DezNativeSetupApi &api, std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                    DezAccountRef account, std::function<void()> onBack,
                    std::function<void()> onOpenConnection = {}, NativeSetupPageOptions options = {},
                    QWidget *parent = nullptr);
    ~NativeSetupPage() override;

    // The opener shows the page again; the same session object and the same account change nothing.
    void reopen(std::shared_ptr<const AuthSession> session, AccountCatalog catalog, DezAccountRef account,
                std::function<void()> onOpenConnection = {});

    static QString setupReason(const QString &code);

    const DezAccountRef &account() const { return m_account; }
    const std::optional<NativeSetupProgress> &progress() const { return m_progress; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &notice() const { return m_notice; }
    bool loading() const { return m_loading; }
    bool confirmed() const { return m_confirmed; }
    bool resumed() const { return m_resumed; }
    int refreshes() const { return m_refreshes; }
    const std::optional<QString> &requestId() const { return m_requestId; }
    // The unscaled wait of the armed read, or none.
    std::optional<int> armedMs() const;
    bool readyNow() const;
    bool runningNow() const;
    int step() const;
    bool sideBySide() const { return m_sideBySide; }

    SetupScaffold *scaffold() const { return m_scaffold; }
    QLineEdit *passwordField() const { return m_password; }
    QCheckBox *confirmBox() const { return m_confirm; }
    QPushButton *setupButton() const { return m_setupButton; }
    QPushButton *refreshButton() const { return m_refreshButton; }
    QWidget *progressCard() const;
    QWidget *mainCard() const;
    // Every text the page shows now, top to bottom.
    QStringList shownTexts() const;

    QCoro::Task<> load();
    QCoro::Task<> setup();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleRefresh();
    void lifecycleChanged(AppLifecycleState state);
    bool current(quint64 generation) const { return !m_closed && generation == m_loadGeneration; }
    void refresh();
    void fillCards();
    // The counter and the set-up button, which follow the field and the tick without a rebuild.
    void updateControls();
    void arrange();
    void buildProgress(QVBoxLayout *column);
    void buildMain(QVBoxLayout *column);
    QList<QWidget *> heldControls() const;
    void holdControls();
    void keepLeftControls();

    const DezNativeSetupApi *m_api;
    std::shared_ptr<const AuthSession> m_session;
    AccountCatalog m_catalog;
    DezAccountRef m_account;
    std::function<void()> m_onBack;
    std::function<void()> m_onOpenConnection;
    NativeSetupPageOptions m_options;

    std::optional<NativeSetupProgress> m_progress;
    std::optional<QString> m_error;
    std::optional<QString> m_notice;
    bool m_loading = false;
    bool m_confirmed = false;
    bool m_resumed = true;
    quint64 m_loadGeneration = 0;
    int m_refreshes = 0;
    std::optional<int> m_armedMs;
    std::optional<QString> m_requestId;
    bool m_started = false;
    bool m_closed = false;
    bool m_sideBySide = false;

    SetupScaffold *m_scaffold;
    QTimer *m_timer;
    QBoxLayout *m_cards;
    GlassCard *m_progressCard;
    GlassCard *m_mainCard;
    // Kept across rebuilds: the password is never copied out of its field.
    QLineEdit *m_password;
    DezText *m_counter;
    QCheckBox *m_confirm;
    QPushButton *m_setupButton;
    QPushButton *m_refreshButton;
    QPushButton *m_backButton;
    QPushButton *m_connectionButton;
};

} // namespace dez
