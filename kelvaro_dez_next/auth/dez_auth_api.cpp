/*
 * Signs members in and up, checks sessions, requests mails and signs out over one request gate.
 * authenticate() sends the e-mail and password, takes the session cookie from the answer and
 * passes it to check(), which asks the server whose session it is; verify() enters check()
 * directly with a known session. An AuthSession is thus built in one place, after the server's
 * answer has passed the tests there. The client keeps no state besides the pointer to the gate, so
 * storing a result is up to the caller.
 */
#include "kelvaro_dez_next/auth/dez_auth_api.h"

#include "kelvaro_dez_next/auth/dez_transport.h"
#include "kelvaro_workspace/core/base/dez_clock.h"

namespace dez {

namespace {
const QString kNoSession = QStringLiteral("No secure session was returned. Verify your email, then sign in again.");
const QString kUnverified = QStringLiteral("Sign in again with a verified email address.");
const QString kIdentity = QStringLiteral("The session identity could not be verified. Sign in again.");

bool flag(const QJsonObject &object, const char *key)
{
    // toBool() turns a missing key or a text such as "yes" into false, so the type is tested
    // first.
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isBool())
        throw FormatError(QStringLiteral("Invalid authentication settings"));
    return value.toBool();
}

// The first 100 characters, never cutting a character in two.
QString displayName(const QJsonValue &value)
{
    if (!value.isString())
        return {};
    QString name = value.toString();
    if (name.size() > 100) {
        // Sizes count UTF-16 units. With 99 letters and an emoji (101 units) index 99 is the first
        // half of a pair, so 99 units are kept and the emoji is dropped whole.
        const qsizetype cut = name.at(99).isHighSurrogate() ? 99 : 100;
        name.truncate(cut);
    }
    return name;
}

QCoro::Task<> sendMail(const DezTransport *transport, QString path, QString email, QString captcha)
{
    DezRequest call;
    call.method = QStringLiteral("POST");
    call.body = OrderedJson{{QStringLiteral("email"), email}};
    call.captcha = captcha;
    auto sending = transport->request(path, call);
    co_await std::move(sending); // the answer's content does not matter
}
} // namespace

AuthSettings AuthSettings::fromJson(const QJsonObject &object)
{
    AuthSettings settings;
    settings.verificationRequired = flag(object, "verificationRequired");
    flag(object, "emailVerificationRequired"); // checked, not kept
    settings.recoveryAvailable = flag(object, "recoveryAvailable");
    settings.verificationMailAvailable = flag(object, "verificationMailAvailable");
    return settings;
}

DezAuthApi::DezAuthApi(const DezTransport &transport)
    : m_transport(&transport)
{
}

QCoro::Task<AuthSettings> DezAuthApi::settings() const
{
    const DezTransport *transport = m_transport;
    auto reading = transport->request(QStringLiteral("/api/mobile/auth-settings"));
    const DezResponse response = co_await std::move(reading);
    co_return AuthSettings::fromJson(response.data);
}

QCoro::Task<std::optional<AuthSession>> DezAuthApi::authenticate(QString captcha, QString email,
                                                                 std::optional<QString> name, QString password) const
{
    // After the first co_await the gate is reached through this copy, not through the member.
    const DezTransport *transport = m_transport;
    // The trimmed address is both sent and later compared with the server's; the password goes out
    // as typed.
    const QString typedEmail = email.trimmed();
    OrderedJson body{{QStringLiteral("email"), typedEmail},
                     {QStringLiteral("password"), password},
                     {QStringLiteral("rememberMe"), true}};
    if (name)
        body.insert(QStringLiteral("name"), name->trimmed());
    DezRequest call;
    call.method = QStringLiteral("POST");
    call.body = body;
    call.captcha = captcha;
    // An empty name is still a name and leads to sign-up; std::nullopt alone means sign-in.
    const QString path = name ? QStringLiteral("/api/auth/sign-up/email") : QStringLiteral("/api/auth/sign-in/email");
    auto sending = transport->request(path, call);
    const DezResponse response = co_await std::move(sending);

    // The member must open the e-mailed link first; a cookie sent along is not trusted.
    if (name && response.data.value(u"verificationRequired") == QJsonValue(true))
        co_return std::nullopt;
    const std::optional<SessionCredential> credential = SessionCredential::fromHeaders(response.headers);
    if (!credential)
        throw AuthFailure(kNoSession);
    // No member id is known yet, so the check ties the session to the typed address alone.
    auto checking = check(transport, *credential, typedEmail, std::nullopt);
    co_return co_await std::move(checking);
}

QCoro::Task<AuthSession> DezAuthApi::verify(AuthSession session) const
{
    // Passing the known id refuses a session that now belongs to another member, even under the
    // same address.
    auto checking = check(m_transport, session.credential, session.identity.email, session.identity.id);
    co_return co_await std::move(checking);
}

QCoro::Task<AuthSession> DezAuthApi::check(const DezTransport *transport, SessionCredential credential, QString email,
                                           std::optional<QString> expectedId)
{
    DezRequest call;
    call.credential = credential;
    auto reading = transport->request(QStringLiteral("/api/auth/get-session"), call);
    const DezResponse response = co_await std::move(reading);

    const QJsonValue userValue = response.data.value(u"user");
    const QJsonValue sessionValue = response.data.value(u"session");
    // toObject() gives an empty object for any other type, so the reads below yield undefined
    // values, which the type tests then catch.
    const QJsonObject user = userValue.toObject();
    const QJsonObject session = sessionValue.toObject();
    const QJsonValue id = user.value(u"id");
    const QJsonValue serverEmail = user.value(u"email");
    const QJsonValue expiresAt = session.value(u"expiresAt");
    // Comparing with QJsonValue(true) refuses a missing flag and the text "true" alike.
    if (!userValue.isObject() || !sessionValue.isObject() || user.value(u"emailVerified") != QJsonValue(true)
        || !id.isString() || !serverEmail.isString() || !expiresAt.isString())
        throw AuthFailure(kUnverified, QString(), 401);

    const QString memberId = id.toString();
    const QString memberEmail = serverEmail.toString();
    const auto expires = parseIsoDateTime(expiresAt.toString());
    // One reading serves both ends of the expiry window. At 9 March 00:05 an expiry up to 17 March
    // 00:05 is accepted, a second later is not, and an expiry equal to now is refused.
    const QDateTime now = DezClock::now();
    // The order matters: expires is tested before it is dereferenced. The e-mail comparison
    // ignores case, while the session's userId must equal the user's id exactly.
    const bool matches = memberId.size() >= 1 && memberId.size() <= 128 && validEmail(memberEmail)
        && memberEmail.toLower() == email.trimmed().toLower() && session.value(u"userId") == QJsonValue(memberId)
        && (!expectedId || memberId == *expectedId) && expires && *expires > now
        && *expires <= now.addSecs(kMaxSessionSeconds);
    if (!matches)
        throw AuthFailure(kIdentity, QString(), 401);

    // The server may renew the cookie while it checks the session.
    const std::optional<SessionCredential> renewed = SessionCredential::fromHeaders(response.headers);
    // Without a new cookie the one that was sent stays in use. The address is kept as the server
    // spells it, not as it was typed.
    co_return AuthSession{renewed.value_or(credential),
                          AuthIdentity{memberId, memberEmail, displayName(user.value(u"name"))}, *expires};
}

QCoro::Task<> DezAuthApi::sendVerification(QString email, QString captcha) const
{
    auto sending = sendMail(m_transport, QStringLiteral("/api/auth/send-verification-email"), email, captcha);
    co_await std::move(sending);
}

QCoro::Task<> DezAuthApi::recover(QString email, QString captcha) const
{
    auto sending = sendMail(m_transport, QStringLiteral("/api/auth/request-password-reset"), email, captcha);
    co_await std::move(sending);
}

QCoro::Task<> DezAuthApi::revoke(AuthSession session) const
{
    DezRequest call;
    call.method = QStringLiteral("POST");
    call.body = OrderedJson();
    // The session is a copy: the caller's record still holds the cookie afterwards and has to be
    // dropped there.
    call.credential = session.credential;
    auto sending = m_transport->request(QStringLiteral("/api/auth/sign-out"), call);
    co_await std::move(sending); // the answer's content does not matter
}

} // namespace dez
