#pragma once

#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/auth/dez_auth_api.h"
#include "kelvaro_dez_next/auth/secure_session_vault.h"
#include "kelvaro_workspace/core/base/write_chain.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace dez {

class SecureStore;

// The visible stage of the sign-in state.
enum class AuthStage { signedOut, restoring, working, verified, verifyEmail, unavailable };

// The waits of the controller. Tests shrink them; the system uses the defaults.
struct AuthControllerLimits {
    int vaultReadLimitMs = 5000; // a secure store that has not answered by then counts as unusable
    double expiryScale = 1.0;    // multiplies the wait of the expiry timer
};

// The sign-in state holder of the Dez app: one per run. It restores the saved session, signs in
// and up, asks for verification and recovery e-mails, checks the session again, and ends it on
// the device before the server. It keeps one session in memory and the same session, encoded,
// in the secure vault. No operation throws: every outcome is a stage and a sentence. Every
// operation that starts work raises the generation, and a result that returns for an older
// generation is dropped, so an overtaken operation never leaves a stale state behind.
class AuthController : public QObject {
    Q_OBJECT
public:
    // Called just before a saved session (returning false) or the current one (returning true)
    // is checked with the server.
    using CheckingHook = std::function<void(const AuthSession &session, bool returning)>;
    // Called after a session ended on the device (the session, when there was one).
    using EndedHook = std::function<QCoro::Task<>(std::optional<AuthSession> session, bool expired)>;

    // The client and the store must outlive the controller.
    AuthController(const DezAuthApi &api, SecureStore &store, AuthControllerLimits limits = {},
                   QObject *parent = nullptr);
    ~AuthController() override;

    void setOnChecking(CheckingHook hook) { m_onChecking = std::move(hook); }
    void setOnEnded(EndedHook hook) { m_onEnded = std::move(hook); }

    // Restores the saved session: at start, and as the retry of the unavailable stage.
    QCoro::Task<> initialize();
    // Signs in when name is none, signs up otherwise.
    QCoro::Task<> submit(QString captcha, QString email, std::optional<QString> name, QString password);
    // Sends the verification e-mail, or the password-reset e-mail when recovery is true.
    QCoro::Task<> emailAction(QString email, QString captcha, bool recovery);
    // Leaves a notice or the verify-e-mail stage for the plain form.
    void showSignIn();
    // Ends the session on this device, then on the server. Never ignored.
    QCoro::Task<> signOut(bool expired = false);
    // signOut(expired) only while `session` is still the controller's own record: a store of an
    // earlier session never ends the member's next one.
    static QCoro::Task<> signOutIfCurrent(QPointer<AuthController> auth, std::shared_ptr<const AuthSession> session,
                                          bool expired);
    // Checks the current session with the server again.
    QCoro::Task<> revalidate();

    AuthStage stage() const { return m_stage; }
    const std::optional<AuthSettings> &settings() const { return m_settings; }
    const std::optional<AuthSession> &session() const { return m_session; }
    // The current session as one record: a new record each time a session is accepted, so a
    // holder of an earlier record (also of the same member) can tell it is no longer current.
    std::shared_ptr<const AuthSession> sessionRecord() const { return m_session ? m_record : nullptr; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &notice() const { return m_notice; }
    bool checking() const { return m_checking; }
    bool clearPending() const { return m_clearPending; }
    // A check runs, or the stage is working or restoring.
    bool busy() const;
    quint64 generation() const { return m_generation; }
    const SecureSessionVault &vault() const { return m_vault; }
    // The wait left before the session ends by itself, when the expiry timer runs.
    std::optional<int> expiryInMs() const;

Q_SIGNALS:
    // Every change of the state above, once per change.
    void changed();

private:
    static QCoro::Task<> writeStep(QPointer<AuthController> self, SecureSessionVault vault, quint64 generation,
                                   QString text);
    static QCoro::Task<> clearStep(SecureSessionVault vault);

    QCoro::Task<> storeWrite(quint64 generation, QString text);
    QCoro::Task<> storeClear();
    QCoro::Task<> accept(quint64 generation, AuthSession fresh, std::optional<QString> storedText);
    QCoro::Task<> ended(std::optional<AuthSession> session, bool expired);
    void checkingHook(const AuthSession &session, bool returning);
    void quietRevoke(const std::optional<AuthSession> &session);
    void armExpiry(const QDateTime &expires);
    bool current(quint64 generation) const { return generation == m_generation; }
    void notify();

    const DezAuthApi *m_api;
    SecureSessionVault m_vault;
    AuthControllerLimits m_limits;
    AuthStage m_stage = AuthStage::signedOut;
    std::optional<AuthSettings> m_settings;
    std::optional<AuthSession> m_session;
    std::shared_ptr<const AuthSession> m_record;
    std::optional<QString> m_error;
    std::optional<QString> m_notice;
    quint64 m_generation = 0;
    bool m_clearPending = false;
    bool m_checking = false;
    WriteChain m_storeChain;
    QTimer m_expiryTimer;
    CheckingHook m_onChecking;
    EndedHook m_onEnded;
};

} // namespace dez
