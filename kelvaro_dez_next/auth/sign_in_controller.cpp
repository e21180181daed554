/*
 * Runs restore, sign-in, mail requests, re-checks and sign-out as coroutines that share one stage,
 * one session and one vault. An operation takes a generation number, publishes its stage through
 * notify, awaits the server or the vault, and then tests that the controller still exists and its
 * number is still current before it changes state. A session becomes current through accept, which
 * writes the vault before it sets the memory. Vault writes and clears are queued on m_storeChain.
 * signOut does not test busy, so it can overtake the other operations, whose late results then
 * find their number outdated.
 */
#include "kelvaro_dez_next/auth/sign_in_controller.h"

#include "kelvaro_dez_next/auth/auth_failure.h"
#include "kelvaro_dez_next/auth/time_limit.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_clock.h"

#include <climits>

namespace dez {

namespace {
// Serves twice: as the message of the 401 that accept throws for an invalid session, and as the
// notice after signOut(true).
const QString kExpired = QStringLiteral("Your session expired. Sign in again.");
// Goes together with m_clearPending and the unavailable stage, in initialize and in signOut.
const QString kNotCleared = QStringLiteral("Secure storage could not be cleared. Unlock this device and retry sign-out.");
// Shown by initialize when the check fails without a refusal; failures that are not an AuthFailure
// show kStorageNotOpened instead.
const QString kSavedNotChecked =
    QStringLiteral("Your saved session could not be checked. Reconnect and retry, or sign out on this device.");
const QString kStorageNotOpened = QStringLiteral("Secure sign-in storage could not be opened. Retry after unlocking this device.");
const QString kPrepare = QStringLiteral("Connect to the internet to prepare secure sign-in.");
const QString kBadInput = QStringLiteral("Enter a valid email and password. New passwords need 12–128 characters.");
const QString kRetryPrepare = QStringLiteral("Connect to the internet and retry preparing secure sign-in.");
const QString kCompleteChallenge = QStringLiteral("Complete the security verification before continuing.");
const QString kSignUpMail = QStringLiteral(
    "If this address can be registered, a verification email is on its way. Open its link, then return to sign in.");
const QString kMismatch = QStringLiteral("The returned account did not match your sign-in.");
const QString kNotSaved = QStringLiteral("Your sign-in could not be saved securely. Retry after unlocking this device.");
const QString kBadEmail = QStringLiteral("Enter a valid email address.");
const QString kServiceUnavailable = QStringLiteral("This email service is temporarily unavailable.");
const QString kRecoverySent =
    QStringLiteral("If this account is eligible, a recovery email is on its way. Follow its link, then return to sign in.");
const QString kVerificationSent =
    QStringLiteral("If this address needs verification, an email is on its way. Open its link, then return to sign in.");
const QString kMailFailed = QStringLiteral("Dez could not complete the email request. Please try again.");
const QString kSignedOut = QStringLiteral("Signed out on this device.");
const QString kServerSignOutUnconfirmed = QStringLiteral(
    "Signed out on this device. Server sign-out could not be confirmed; the saved session was removed.");
const QString kIdentityChanged = QStringLiteral("The signed-in identity changed. Sign in again.");
const QString kNotVerified = QStringLiteral("Your session could not be verified. Reconnect and retry before continuing.");
const QString kVerificationUnfinished =
    QStringLiteral("Secure session verification could not finish. Retry after unlocking this device.");

// A challenge token as the sign-in requests may carry it.
bool usableCaptcha(const QString &captcha)
{
    // A token of 2048 UTF-16 units passes, one of 2049 does not. The callers ask this only when
    // the loaded settings require a verification.
    return !captcha.isEmpty() && captcha.size() <= 2048 && !captcha.contains(u'\r') && !captcha.contains(u'\n');
}

// Separates a session the server rejects from a check that merely failed: 401 and 403 lead to
// clearing the saved text, while a 503 leaves it for a later retry. accept throws 401 itself, so a
// session that expired locally takes the same path.
bool refused(const AuthFailure &failure)
{
    return failure.status() == 401 || failure.status() == 403;
}
} // namespace

AuthController::AuthController(const DezAuthApi &api, SecureStore &store, AuthControllerLimits limits, QObject *parent)
    : QObject(parent)
    , m_api(&api)
    , m_vault(SecureSessionVault::kSessionKey, store)
    , m_limits(limits)
{
    // One wait per accepted session: accept starts the timer again, which replaces a wait that
    // still runs.
    m_expiryTimer.setSingleShot(true);
    connect(&m_expiryTimer, &QTimer::timeout, this, [this] {
        // The outcome is a stage and a sentence; signOut throws nothing.
        startDetached(signOut(true));
    });
}

AuthController::~AuthController() = default;

bool AuthController::busy() const
{
    // m_checking is tested apart from the stage because revalidate keeps the stage at verified
    // while it waits for the server.
    return m_checking || m_stage == AuthStage::working || m_stage == AuthStage::restoring;
}

std::optional<int> AuthController::expiryInMs() const
{
    // An inactive QTimer reports -1 as its remaining time, which a caller could take for a wait.
    if (!m_expiryTimer.isActive())
        return std::nullopt;
    return m_expiryTimer.remainingTime();
}

// Directly connected slots run before this returns, so callers set stage, error and notice first.
// Dropping the record here spares the places that reset m_session from doing it; holders of the
// shared pointer keep their copy.
void AuthController::notify()
{
    if (!m_session)
        m_record.reset();
    Q_EMIT changed();
}

// Static, with a guarded pointer and its own vault value, so a step still in the queue does not
// need a living controller.
QCoro::Task<> AuthController::writeStep(QPointer<AuthController> self, SecureSessionVault vault, quint64 generation,
                                        QString text)
{
    // A queued write of a session that a newer operation overtook is skipped, so a sign-out is
    // never followed by a late write of the old session.
    if (!self || !self->current(generation))
        co_return;
    auto writing = vault.write(text);
    co_await std::move(writing);
}

// Takes no generation, unlike writeStep: a clear runs even when a newer operation has begun,
// because removing the saved text is still wanted then.
QCoro::Task<> AuthController::clearStep(SecureSessionVault vault)
{
    auto clearing = vault.clear();
    co_await std::move(clearing);
}

// The generation is tested when the step gets its turn, not when it is queued. A skipped write
// ends without an exception, so accept must test current again afterwards.
QCoro::Task<> AuthController::storeWrite(quint64 generation, QString text)
{
    // The lambda only calls a static coroutine, which copies its arguments into its own frame.
    // Were the lambda itself the coroutine, its captures would be gone once the closure is
    // destroyed.
    auto step = m_storeChain.run<void>(
        [self = QPointer(this), vault = m_vault, generation, text] { return writeStep(self, vault, generation, text); });
    co_await std::move(step);
}

// A failing removal reaches the caller as an exception; the callers turn it into a stage or into
// m_clearPending.
QCoro::Task<> AuthController::storeClear()
{
    auto step = m_storeChain.run<void>([vault = m_vault] { return clearStep(vault); });
    co_await std::move(step);
}

void AuthController::checkingHook(const AuthSession &session, bool returning)
{
    // Calling an empty std::function would throw std::bad_function_call, so a missing hook is
    // skipped.
    if (!m_onChecking)
        return;
    try {
        m_onChecking(session, returning);
    } catch (const std::exception &) {
        // The hook only warms caches; its failure must not change the sign-in.
    }
}

// initialize starts this detached while signOut awaits it, so the session is passed by value.
// Nothing of the controller is touched after the hook returns.
QCoro::Task<> AuthController::ended(std::optional<AuthSession> session, bool expired)
{
    if (!m_onEnded)
        co_return;
    try {
        auto hook = m_onEnded(std::move(session), expired);
        co_await std::move(hook);
    } catch (const std::exception &) {
        // The hook only drops caches of the ended session; the sign-out goes on regardless.
    }
}

void AuthController::quietRevoke(const std::optional<AuthSession> &session)
{
    // submit may get here before authenticate returned a session; then there is nothing to close.
    if (!session)
        return;
    // Nobody holds this session any more; a server that cannot be reached changes nothing here.
    startDetached(m_api->revoke(*session));
}

// Measures with DezClock and not with the device clock directly. An expiry already past gives 0,
// so the timer fires on the next pass of the event loop.
void AuthController::armExpiry(const QDateTime &expires)
{
    const qint64 left = qMax<qint64>(0, DezClock::now().msecsTo(expires));
    const double scaled = double(left) * m_limits.expiryScale;
    // QTimer counts milliseconds in an int, so the wait is cut at 2147483647 ms, about 24.8 days.
    // A wait of 30 days, 2592000000 ms, would not fit.
    m_expiryTimer.start(int(qMin<double>(scaled, INT_MAX)));
}

// Stores first and sets the memory last, so a failed write leaves no session in memory that the
// vault lacks. It does not notify; the caller does that once its own flags are set.
QCoro::Task<> AuthController::accept(quint64 generation, AuthSession fresh, std::optional<QString> storedText)
{
    QPointer self(this);
    if (!current(generation))
        co_return;
    if (!fresh.valid())
        throw AuthFailure(kExpired, QString(), 401);
    const QString encoding = fresh.encode();
    // The name is compared besides the encoded text, so a changed name alone also leads on to the
    // comparison with storedText.
    if (!m_session || !m_session->valid() || m_session->encode() != encoding
        || m_session->identity.name != fresh.identity.name) {
        // initialize passes the text it has just read, so an unchanged session is not written
        // again. The other callers pass nullopt, which is unequal to any text and leads to a
        // write.
        if (storedText != encoding) {
            auto writing = storeWrite(generation, encoding);
            co_await std::move(writing);
            if (!self)
                co_return;
        }
    }
    // Needed although the write succeeded: an overtaken write is skipped silently and also arrives
    // here.
    if (!current(generation))
        co_return;
    // The write may have taken a while, so the session is tested for expiry once more before it
    // becomes current.
    if (!fresh.valid())
        throw AuthFailure(kExpired, QString(), 401);
    m_session = fresh;
    m_record = std::make_shared<const AuthSession>(fresh);
    m_stage = AuthStage::verified;
    m_error.reset();
    m_notice.reset();
    armExpiry(fresh.expires);
}

QCoro::Task<> AuthController::initialize()
{
    if (busy())
        co_return;
    QPointer self(this);
    const quint64 g = ++m_generation;
    m_stage = AuthStage::restoring;
    m_session.reset();
    m_error.reset();
    // Otherwise the timer of the previous session could start a sign-out in the middle of the
    // restore.
    m_expiryTimer.stop();
    notify();

    std::optional<AuthSession> decoded;
    std::optional<AuthFailure> authFailure;
    bool otherFailure = false;
    try {
        // An earlier clear that failed is finished before the vault is read, so the session that
        // was meant to go is not restored. If it fails again, the flag stays set and the stage
        // becomes unavailable.
        if (m_clearPending) {
            auto clearing = storeClear();
            co_await std::move(clearing);
            if (!self)
                co_return;
            m_clearPending = false;
        }
        // A store that does not answer in time ends in the generic catch below, like a store that
        // fails.
        auto reading = withinTime(m_vault.read(), m_limits.vaultReadLimitMs);
        const std::optional<QString> text = co_await std::move(reading);
        if (!self || !current(g))
            co_return;
        decoded = AuthSession::decode(text);
        // Text that no longer yields a session, such as damaged or expired text, is removed here,
        // without an error and without asking the server.
        if (text && !decoded) {
            auto clearing = storeClear();
            co_await std::move(clearing);
            if (!self || !current(g))
                co_return;
        }
        if (!decoded) {
            m_stage = AuthStage::signedOut;
            notify();
        } else {
            checkingHook(*decoded, false);
            auto verifying = m_api->verify(*decoded);
            AuthSession fresh = co_await std::move(verifying);
            if (!self)
                co_return;
            auto accepting = accept(g, std::move(fresh), text);
            co_await std::move(accepting);
            if (!self)
                co_return;
            if (current(g))
                notify();
        }
    } catch (const AuthFailure &failure) {
        // The failure is only noted here, because co_await is not allowed inside a catch handler
        // and the clean-up below has to await.
        authFailure = failure;
    } catch (const std::exception &) {
        otherFailure = true;
    }
    if (!self)
        co_return;

    if (authFailure && refused(*authFailure)) {
        if (!current(g))
            co_return;
        // The hook runs beside the clear; its outcome does not change the restore.
        startDetached(ended(decoded, true));
        bool cleared = true;
        try {
            auto clearing = storeClear();
            co_await std::move(clearing);
        } catch (const std::exception &) {
            cleared = false;
        }
        if (!self || !current(g))
            co_return;
        if (cleared) {
            m_stage = AuthStage::signedOut;
            m_error = authFailure->message();
        } else {
            // The flag blocks submit and makes the next initialize begin with the clear.
            m_clearPending = true;
            m_stage = AuthStage::unavailable;
            m_error = kNotCleared;
        }
        notify();
        co_return;
    }
    if (authFailure || otherFailure) {
        if (!current(g))
            co_return;
        // The vault is left alone on this path, so a retry can still restore the saved session.
        m_stage = AuthStage::unavailable;
        m_error = authFailure ? kSavedNotChecked : kStorageNotOpened;
        notify();
        co_return;
    }

    bool settingsFailed = false;
    try {
        auto loading = m_api->settings();
        const AuthSettings loaded = co_await std::move(loading);
        if (!self)
            co_return;
        // When loading fails, settings from an earlier run stay in place.
        if (current(g))
            m_settings = loaded;
    } catch (const std::exception &) {
        settingsFailed = true;
    }
    if (!self || !current(g))
        co_return;
    // A restored member does not need the sign-in settings, so the failure is shown only when
    // nobody is signed in.
    if (settingsFailed && !m_session)
        m_error = kPrepare;
    notify();
}

// Checks the input, asks the server for a session and hands it to accept. If a session was opened
// but cannot be kept, for whatever reason, quietRevoke closes it on the server.
QCoro::Task<> AuthController::submit(QString captcha, QString email, std::optional<QString> name, QString password)
{
    if (busy() || m_session || m_clearPending)
        co_return;
    QPointer self(this);
    const QString trimmed = email.trimmed();
    bool acceptable = validEmail(trimmed) && !password.isEmpty() && password.size() <= 128;
    // The lower limit of 12 applies to new passwords. An 11-character password is still sent when
    // signing in, because an existing account may have one.
    if (name)
        acceptable = acceptable && !name->trimmed().isEmpty() && name->size() <= 80 && password.size() >= 12;
    // Rejected input changes neither stage nor generation, so the form stays as it is and just
    // shows the sentence.
    if (!acceptable) {
        m_error = kBadInput;
        notify();
        co_return;
    }
    if (!m_settings || (m_settings->verificationRequired && !usableCaptcha(captcha))) {
        m_error = m_settings ? kCompleteChallenge : kRetryPrepare;
        notify();
        co_return;
    }

    const quint64 g = ++m_generation;
    m_stage = AuthStage::working;
    m_notice.reset();
    m_error.reset();
    notify();

    std::optional<AuthSession> returned;
    std::optional<AuthFailure> authFailure;
    bool otherFailure = false;
    try {
        auto authenticating = m_api->authenticate(captcha, email, name, password);
        returned = co_await std::move(authenticating);
        if (!self)
            co_return;
        // The server has opened a session that this overtaken request may not install, and the
        // newer operation knows nothing of it.
        if (!current(g)) {
            quietRevoke(returned);
            co_return;
        }
        // No session and no failure means that the sign-up waits for the link in the e-mail.
        if (!returned) {
            m_stage = AuthStage::verifyEmail;
            m_notice = kSignUpMail;
            notify();
            co_return;
        }
        if (returned->identity.email.toLower() != trimmed.toLower())
            throw AuthFailure(kMismatch, QString(), 401);
        // Passed as a copy, because returned is still needed for a revoke if accept fails or is
        // overtaken.
        auto accepting = accept(g, *returned, std::nullopt);
        co_await std::move(accepting);
        if (!self)
            co_return;
        if (!current(g))
            quietRevoke(returned);
    } catch (const AuthFailure &failure) {
        authFailure = failure;
    } catch (const std::exception &) {
        otherFailure = true;
    }
    if (!self)
        co_return;

    if (authFailure || otherFailure) {
        // A session the server opened but nobody holds is closed again, even when a newer
        // operation overtook this one.
        quietRevoke(returned);
        if (!current(g))
            co_return;
        if (authFailure) {
            m_stage = authFailure->code() == QStringLiteral("EMAIL_NOT_VERIFIED") ? AuthStage::verifyEmail
                                                                                 : AuthStage::signedOut;
            m_error = authFailure->message();
        } else {
            // A failure that is not an AuthFailure may come from the vault write, which may have
            // left something behind, so the vault is cleared.
            bool cleared = true;
            try {
                auto clearing = storeClear();
                co_await std::move(clearing);
            } catch (const std::exception &) {
                cleared = false;
            }
            if (!self || !current(g))
                co_return;
            if (!cleared)
                m_clearPending = true;
            m_session.reset();
            m_stage = m_clearPending ? AuthStage::unavailable : AuthStage::signedOut;
            m_error = kNotSaved;
        }
    }
    if (current(g))
        notify();
}

QCoro::Task<> AuthController::emailAction(QString email, QString captcha, bool recovery)
{
    if (busy() || m_session)
        co_return;
    QPointer self(this);
    const QString trimmed = email.trimmed();
    if (!validEmail(trimmed)) {
        m_error = kBadEmail;
        notify();
        co_return;
    }
    if (!m_settings || (m_settings->verificationRequired && !usableCaptcha(captcha))) {
        m_error = m_settings ? kCompleteChallenge : kRetryPrepare;
        notify();
        co_return;
    }
    // The test above has returned when m_settings is empty, so it can be read here.
    if (!(recovery ? m_settings->recoveryAvailable : m_settings->verificationMailAvailable)) {
        m_error = kServiceUnavailable;
        notify();
        co_return;
    }

    const quint64 g = ++m_generation;
    m_stage = AuthStage::working;
    m_notice.reset();
    m_error.reset();
    notify();

    std::optional<QString> failureText;
    try {
        auto sending = recovery ? m_api->recover(trimmed, captcha) : m_api->sendVerification(trimmed, captcha);
        co_await std::move(sending);
    } catch (const AuthFailure &failure) {
        // An AuthFailure brings its own sentence; other exceptions get the general one.
        failureText = failure.message();
    } catch (const std::exception &) {
        failureText = kMailFailed;
    }
    if (!self || !current(g))
        co_return;
    if (failureText) {
        m_stage = AuthStage::signedOut;
        m_error = failureText;
    } else if (recovery) {
        m_stage = AuthStage::signedOut;
        m_notice = kRecoverySent;
    } else {
        m_stage = AuthStage::verifyEmail;
        m_notice = kVerificationSent;
    }
    notify();
}

void AuthController::showSignIn()
{
    if (busy())
        return;
    ++m_generation;
    m_notice.reset();
    m_error.reset();
    m_stage = AuthStage::signedOut;
    notify();
}

QCoro::Task<> AuthController::signOutIfCurrent(QPointer<AuthController> auth,
                                               std::shared_ptr<const AuthSession> session, bool expired)
{
    // Compares the record pointers and not their contents, so an equal session that was accepted
    // again counts as a different one.
    if (auth && session && auth->sessionRecord() == session)
        co_await auth->signOut(expired);
}

QCoro::Task<> AuthController::signOut(bool expired)
{
    QPointer self(this);
    // Copied before the reset below, because the hook and the revoke still need the session.
    const std::optional<AuthSession> remembered = m_session;
    const quint64 g = ++m_generation;
    m_expiryTimer.stop();
    m_session.reset();
    // The overtaken revalidate will find its number outdated and leave this flag alone, so it must
    // be dropped here or busy would stay true.
    m_checking = false;
    m_stage = AuthStage::working;
    m_notice.reset();
    m_error.reset();
    notify();

    bool cleared = true;
    try {
        auto clearing = storeClear();
        co_await std::move(clearing);
    } catch (const std::exception &) {
        cleared = false;
    }
    if (!self)
        co_return;
    if (!current(g)) {
        // A newer sign-out took over the screens; this session must still end on the server.
        quietRevoke(remembered);
        co_return;
    }
    if (cleared) {
        m_clearPending = false;
        m_stage = AuthStage::signedOut;
        m_notice = expired ? kExpired : kSignedOut;
    } else {
        m_clearPending = true;
        m_stage = AuthStage::unavailable;
        m_error = kNotCleared;
    }
    // The screens change here and do not wait for the hook or the network.
    notify();

    auto ending = ended(remembered, expired);
    co_await std::move(ending);
    if (!self || !remembered)
        co_return;
    bool revoked = true;
    try {
        auto revoking = m_api->revoke(*remembered);
        co_await std::move(revoking);
    } catch (const std::exception &) {
        revoked = false;
    }
    if (!self)
        co_return;
    // The sentence claims that the saved session was removed, so it is used only after a
    // successful clear and while no newer operation owns the notice.
    if (!revoked && current(g) && !m_clearPending) {
        m_notice = kServerSignOutUnconfirmed;
        notify();
    }
}

QCoro::Task<> AuthController::revalidate()
{
    if (busy() || m_stage != AuthStage::verified || !m_session)
        co_return;
    QPointer self(this);
    // A sign-out can empty m_session during the wait, so the comparison below works on a copy.
    const AuthSession held = *m_session;
    const quint64 g = ++m_generation;
    m_checking = true;
    notify();

    std::optional<AuthFailure> authFailure;
    bool otherFailure = false;
    try {
        checkingHook(held, true);
        auto verifying = m_api->verify(held);
        AuthSession fresh = co_await std::move(verifying);
        if (!self)
            co_return;
        if (current(g)) {
            // The addresses are compared exactly here, unlike in submit: a change of letter case
            // alone also ends the session.
            if (fresh.identity.id != held.identity.id || fresh.identity.email != held.identity.email)
                throw AuthFailure(kIdentityChanged, QString(), 401);
            auto accepting = accept(g, std::move(fresh), std::nullopt);
            co_await std::move(accepting);
            if (!self)
                co_return;
        }
    } catch (const AuthFailure &failure) {
        authFailure = failure;
    } catch (const std::exception &) {
        otherFailure = true;
    }
    if (!self)
        co_return;

    if ((authFailure || otherFailure) && current(g)) {
        if (authFailure && refused(*authFailure)) {
            // signOut raises the generation and sets the final stage, so this operation has
            // nothing left to report.
            auto signingOut = signOut(true); // clears the check itself
            co_await std::move(signingOut);
            co_return;
        }
        // The saved session stays in the vault, so initialize can restore it.
        m_session.reset();
        m_stage = AuthStage::unavailable;
        m_error = authFailure ? kNotVerified : kVerificationUnfinished;
    }
    // Success and failure meet here; dropping the flag before notify lets listeners see the new
    // stage and the end of the check together.
    if (current(g)) {
        m_checking = false;
        notify();
    }
}

} // namespace dez

#include "moc_sign_in_controller.cpp"
