#pragma once

#include "kelvaro_dez_next/auth/sign_in_controller.h"
#include "kelvaro_dez_next/signin/security_challenge.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QTimer;
class QVBoxLayout;

namespace dez {

class AuthField;
class AuthMessage;
class BusyCircle;
class DezText;

// What the sign-in page needs from the rest of the application.
struct AuthPageOptions {
    // The web views of the security challenge; none gives the platform's.
    ChallengeView::Factory challengeViews;
    int challengeStepLimitMs = SecurityChallenge::kStepLimitMs;
    // Makes the offline sample workspace from the packaged sample settings; its exit action
    // brings the page back. Without it the page offers no sample.
    std::function<QWidget *(QJsonObject settings, std::function<void()> exit)> sample;
};

// The promotional panel beside the sign-in card on wide windows.
class AuthWelcome : public QWidget {
    Q_OBJECT
public:
    explicit AuthWelcome(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The Dez app's own sign-in page: signing in, creating an account, recovery and verification
// e-mails, reconnecting a saved session that could not be checked, the security challenge when
// the server asks for it, and the way into the offline sample. It does no networking of its own:
// every action is an operation of the controller, and every message is the controller's.
class AuthPage : public QWidget {
    Q_OBJECT
public:
    enum class Mode { reconnect, checkEmail, recovery, createAccount, signIn };

    static Mode modeFor(AuthStage stage, bool recovery, bool createAccount);
    // Wide at 1080 logical pixels and more, when the height, with an open on-screen keyboard
    // added back, is at least 650.
    static bool wideArrangement(QSize available, int keyboardInset);

    // The controller must outlive the page.
    explicit AuthPage(AuthController *controller, AuthPageOptions options = {}, QWidget *parent = nullptr);
    ~AuthPage() override;

    Mode mode() const;
    bool wide() const { return m_wide; }
    QWidget *card() const { return m_card; }
    SecurityChallenge *challenge() const { return m_challenge; }
    const QString &challengeToken() const { return m_token; }
    int challengeGeneration() const { return m_challengeGeneration; }
    bool sampleShown() const { return bool(m_sample); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool busy() const { return m_controller->busy(); }
    QCoro::Task<> submit();
    QCoro::Task<> openSample();
    void receiveToken(const QString &token);
    void resetChallenge();
    void backToSignIn();
    void forgotPassword();
    void toggleCreateAccount();
    void openPrivacyPolicy();
    void closeSample();
    bool validate();
    void showSnack(const QString &text);
    void placeSnack();
    bool nameShown() const;
    bool passwordShown() const;
    void arrange();
    void refresh();
    void refreshChallenge(bool wanted);

    AuthController *m_controller;
    AuthPageOptions m_options;
    QStackedLayout *m_pages;
    QWidget *m_main;
    QScrollArea *m_scroll;
    QWidget *m_content;
    QBoxLayout *m_row;
    AuthWelcome *m_welcome;
    QWidget *m_card;

    DezText *m_heading;
    DezText *m_lead;
    AuthMessage *m_message;
    QWidget *m_reconnect;
    QWidget *m_form;
    AuthField *m_name;
    AuthField *m_email;
    AuthField *m_password;
    QAction *m_revealPassword;
    QWidget *m_challengeRow;
    QPushButton *m_refreshChallenge;
    QVBoxLayout *m_challengeHolder;
    QWidget *m_offline;
    QPushButton *m_retryConnection;
    QPushButton *m_mainButton;
    BusyCircle *m_mainBusy;
    QWidget *m_links;
    QPushButton *m_back;
    QPushButton *m_forgot;
    QPushButton *m_toggle;
    QPushButton *m_explore;
    QWidget *m_sampleNote;
    QWidget *m_snack;
    DezText *m_snackText;
    QTimer *m_snackTimer;

    QPointer<SecurityChallenge> m_challenge;
    QPointer<QWidget> m_sample;
    QString m_token;
    int m_challengeGeneration = 0;
    bool m_createAccount = false;
    bool m_recovery = false;
    bool m_passwordHidden = true;
    bool m_sampleOpening = false;
    bool m_wide = false;
    std::optional<QJsonObject> m_sampleSettings;
};

} // namespace dez
