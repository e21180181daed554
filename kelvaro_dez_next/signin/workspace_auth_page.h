#pragma once

#include "kelvaro_dez_next/signin/windows_verification.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace dez {

class AuthField;
class BusyCircle;
class DezStore;
class DezText;

namespace workspace {

// What the page needs besides its store.
struct AuthPageOptions {
    ChallengeView::Factory challengeViews; // none gives the platform's web view
    int challengeStepLimitMs = WindowsVerification::kStepLimitMs;
};

// The workspace's own sign-in page: signs in, creates an account or asks for a reset link
// through the store's server client, and hands a new session to the store. The password stays
// in its field only while the page needs it and is never written to any store of its own.
class AuthPage : public QWidget {
    Q_OBJECT
public:
    enum class Mode { sent, recovery, signUp, signIn };

    // Wide at 980 logical pixels and more, when the height, with an open keyboard added back, is at least 600.
    static bool wideArrangement(QSize available, int keyboardInset);

    // The store must outlive the page.
    explicit AuthPage(DezStore *store, AuthPageOptions options = {}, QWidget *parent = nullptr);

    Mode mode() const;
    bool wide() const { return m_wide; }
    bool busy() const { return m_busy; }
    const QString &error() const { return m_error; }
    const QString &challengeToken() const { return m_token; }
    int challengeKey() const { return m_challengeKey; }
    WindowsVerification *challenge() const { return m_challenge; }
    const std::optional<QJsonObject> &settings() const { return m_settings; }

Q_SIGNALS:
    // The store took the new session; the route closes with true.
    void signedIn();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> readSettings();
    QCoro::Task<> submit();
    bool validate();
    bool setting(const char *key) const;
    void toggleSignUp();
    void renewChallenge();
    void arrange();
    void refresh();

    DezStore *m_store;
    AuthPageOptions m_options;
    QBoxLayout *m_row;
    QWidget *m_welcome;
    QWidget *m_content;
    QWidget *m_pills;
    DezText *m_eyebrow;
    DezText *m_heading;
    DezText *m_lead;
    QPushButton *m_returnButton;
    QWidget *m_card;
    AuthField *m_name;
    AuthField *m_email;
    AuthField *m_password;
    QAction *m_reveal;
    QPushButton *m_forgot;
    QVBoxLayout *m_challengeHolder;
    DezText *m_errorText;
    QPushButton *m_main;
    BusyCircle *m_mainBusy;
    QPushButton *m_toggle;
    QPushButton *m_theme;

    QPointer<WindowsVerification> m_challenge;
    std::optional<QJsonObject> m_settings;
    QString m_error;
    QString m_token;
    int m_challengeKey = 0;
    bool m_signUp = false;
    bool m_recovery = false;
    bool m_sent = false;
    bool m_busy = false;
    bool m_passwordHidden = true;
    bool m_wide = false;
};

} // namespace workspace

// Opens the workspace sign-in page for the store over the page stack of the context. True when
// the page closed itself after a sign-in, none when the member went back.
QCoro::Task<std::optional<bool>> showDezSignIn(QWidget *context, DezStore *store,
                                               workspace::AuthPageOptions options = {});

// Makes the trade ticket's "Sign in" open the workspace sign-in page over the ticket's page stack,
// and the "Sign in" of a shell given no sign-in of its own over the shell's.
void installTicketSignIn();

} // namespace dez
