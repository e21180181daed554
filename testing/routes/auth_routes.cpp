/*
 * Plays the sign-in service on a server double, with members and open sessions held in memory.
 * Signing in or up opens a session and hands its token out in a cookie; the session check and
 * sign-out find the session again from the Cookie header. The settings object is both what the
 * settings path serves and what the handlers obey, so one edit changes what clients are told and
 * how they are treated. Every answer carries a Date header from the device clock, which session
 * expiry is measured by too.
 */
#include "testing/routes/auth_routes.h"

#include "kelvaro_workspace/core/base/dez_session.h"
#include "kelvaro_workspace/core/base/time_source.h"

#include <QJsonValue>

namespace dez::testing {

namespace {
DoubleReply dated(DoubleReply reply)
{
    return reply.date(deviceNow());
}

DoubleReply failure(int status, const QString &code, const QString &message)
{
    return dated(DoubleReply::json(
        QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}, status));
}
} // namespace

// The handlers capture this object by plain pointer, so it has to stay alive for as long as the
// server may answer requests.
AuthRoutes::AuthRoutes(ServerDouble &server)
{
    const QString post = QStringLiteral("POST");
    server.route(QStringLiteral("GET"), QStringLiteral("/api/mobile/auth-settings"),
                 [this](const LoggedRequest &) { return dated(DoubleReply::json(settings)); });
    server.route(post, QStringLiteral("/api/auth/sign-in/email"),
                 [this](const LoggedRequest &r) { return signIn(r); });
    server.route(post, QStringLiteral("/api/auth/sign-up/email"),
                 [this](const LoggedRequest &r) { return signUp(r); });
    server.route(QStringLiteral("GET"), QStringLiteral("/api/auth/get-session"),
                 [this](const LoggedRequest &r) { return getSession(r); });
    // The two mail routes share one handler and differ only in the list that records the address,
    // the setting that allows the mail and the error code when it is off.
    server.route(post, QStringLiteral("/api/auth/send-verification-email"), [this](const LoggedRequest &r) {
        return mail(r, &verificationMails, "verificationMailAvailable", "EMAIL_VERIFICATION_UNAVAILABLE");
    });
    server.route(post, QStringLiteral("/api/auth/request-password-reset"), [this](const LoggedRequest &r) {
        return mail(r, &recoveryMails, "recoveryAvailable", "PASSWORD_RECOVERY_UNAVAILABLE");
    });
    server.route(post, QStringLiteral("/api/auth/sign-out"), [this](const LoggedRequest &r) { return signOut(r); });
}

void AuthRoutes::addMember(const AuthMember &member)
{
    m_members.append(member);
}

// Counts up before issuing, so no token is handed out twice: after number 4 comes
// session-token-5.signed. The lifetime is read at this moment, and a later change of
// sessionSeconds affects only sessions opened afterwards.
QString AuthRoutes::openSession(const QString &memberId)
{
    const QString token = QStringLiteral("session-token-%1.signed").arg(++m_issued);
    m_sessions.insert(token, OpenSession{memberId, deviceNow().addSecs(sessionSeconds)});
    return token;
}

// The attributes are given without a leading separator: name a, value b and attributes Path=/ make
// "a=b; Path=/". With no attributes the bare pair is returned.
QByteArray AuthRoutes::setCookie(const QString &name, const QString &value, const QByteArray &attributes)
{
    QByteArray line = name.toLatin1() + '=' + value.toLatin1();
    if (!attributes.isEmpty())
        line += "; " + attributes;
    return line;
}

QJsonObject AuthRoutes::sessionAnswer(const AuthMember &member, const QString &token, const QDateTime &expiresAt)
{
    const QJsonObject user{
        {QStringLiteral("id"), member.id},
        {QStringLiteral("email"), member.email},
        {QStringLiteral("emailVerified"), member.emailVerified},
        {QStringLiteral("name"), member.name},
    };
    // The session id is built from the first 16 characters of the token, so
    // session-token-12.signed gives session-of-session-token-12.
    const QJsonObject session{
        {QStringLiteral("id"), QString(QStringLiteral("session-of-") + token.left(16))},
        {QStringLiteral("token"), token},
        {QStringLiteral("userId"), member.id},
        {QStringLiteral("expiresAt"), isoUtcMillis(expiresAt)},
    };
    return QJsonObject{{QStringLiteral("session"), QJsonValue(session)}, {QStringLiteral("user"), QJsonValue(user)}};
}

// The challenge applies only while the settings ask for verification. Then the header must equal
// captchaToken exactly, and a missing header fails unless that token is empty.
bool AuthRoutes::challengeFailed(const LoggedRequest &request) const
{
    return settings.value(u"verificationRequired").toBool()
        && QString::fromUtf8(request.header("x-captcha-response")) != captchaToken;
}

// Ignores case and blanks around the address asked for. The result points into the member list, so
// it must not be used after a member has been added.
const AuthMember *AuthRoutes::memberByEmail(const QString &email) const
{
    for (const AuthMember &m : m_members) {
        if (m.email.compare(email.trimmed(), Qt::CaseInsensitive) == 0)
            return &m;
    }
    return nullptr;
}

const AuthMember *AuthRoutes::memberById(const QString &id) const
{
    for (const AuthMember &m : m_members) {
        if (m.id == id)
            return &m;
    }
    return nullptr;
}

// Takes the first cookie with the configured name and splits at the first equals sign, so a value
// may contain more of them: for the name a, "b=1; a=x=y" gives "x=y". Without a match the result
// is empty, which finds no session because issued tokens have text in them.
QString AuthRoutes::tokenOf(const LoggedRequest &request) const
{
    const QString cookies = QString::fromLatin1(request.header("cookie"));
    for (const QString &pair : cookies.split(u';')) {
        const QString trimmed = pair.trimmed();
        const qsizetype eq = trimmed.indexOf(u'=');
        if (eq > 0 && trimmed.left(eq) == cookieName)
            return trimmed.mid(eq + 1);
    }
    return {};
}

DoubleReply AuthRoutes::withSession(DoubleReply reply, const QString &token) const
{
    return reply.header("Set-Cookie", setCookie(cookieName, token, cookieAttributes));
}

// The order of the checks decides what a client learns. An unknown address and a wrong password
// get the same 401, and the unverified state is reported only when the password is right. A
// session is opened only after all checks, so a refusal leaves none behind.
DoubleReply AuthRoutes::signIn(const LoggedRequest &request)
{
    if (challengeFailed(request))
        return failure(400, QStringLiteral("CAPTCHA_FAILED"), QStringLiteral("Captcha verification failed"));
    const QJsonObject body = request.json();
    const AuthMember *member = memberByEmail(body.value(u"email").toString());
    if (!member || member->password != body.value(u"password").toString())
        return failure(401, QStringLiteral("INVALID_EMAIL_OR_PASSWORD"), QStringLiteral("Invalid email or password"));
    if (!member->emailVerified)
        return failure(403, QStringLiteral("EMAIL_NOT_VERIFIED"), QStringLiteral("Email not verified"));
    const QString token = openSession(member->id);
    // Built only to reuse its user part, which keeps the user the same here and in the session
    // check.
    const QJsonObject answer = sessionAnswer(*member, token, sessionExpiry(token));
    return withSession(dated(DoubleReply::json(QJsonObject{{QStringLiteral("redirect"), false},
                                                           {QStringLiteral("token"), token},
                                                           {QStringLiteral("user"), answer.value(u"user")}})),
                       token);
}

DoubleReply AuthRoutes::signUp(const LoggedRequest &request)
{
    if (challengeFailed(request))
        return failure(400, QStringLiteral("CAPTCHA_FAILED"), QStringLiteral("Captcha verification failed"));
    const QJsonObject body = request.json();
    const QString email = body.value(u"email").toString();
    if (memberByEmail(email))
        return failure(422, QStringLiteral("RESERVED_EMAIL"), QStringLiteral("User already exists"));
    // The number is one more than the current count, so with two members the new one is member-3.
    // The member starts verified only when sign-up needs no verification.
    AuthMember member{QStringLiteral("member-%1").arg(m_members.size() + 1), email,
                      body.value(u"password").toString(), body.value(u"name").toString(), !signUpNeedsVerification};
    m_members.append(member);
    // The member has been stored by now but gets no session or cookie. Signing in with the right
    // password then answers 403 as long as the member is unverified.
    if (signUpNeedsVerification)
        return dated(DoubleReply::json(QJsonObject{{QStringLiteral("verificationRequired"), true}}));
    const QString token = openSession(member.id);
    return withSession(dated(DoubleReply::json(QJsonObject{{QStringLiteral("token"), token}})), token);
}

DoubleReply AuthRoutes::getSession(const LoggedRequest &request)
{
    const QString token = tokenOf(request);
    const auto open = m_sessions.constFind(token);
    const AuthMember *member = open == m_sessions.constEnd() ? nullptr : memberById(open->memberId);
    // No cookie, an unknown token, a removed member and an expired session all get a JSON null,
    // not an error. A session that expires exactly now counts as expired.
    if (!member || open->expires <= deviceNow())
        return dated(DoubleReply::json(QJsonValue::Null));
    if (!renewOnCheck)
        return dated(DoubleReply::json(sessionAnswer(*member, token, open->expires)));
    // Renewal swaps the token: the old one is removed and a second check with it gets null.
    // Opening a session inserts into the hash and may invalidate the iterator found above, so only
    // the member, which lives in another list, is used from here on.
    const QString renewed = openSession(member->id);
    m_sessions.remove(token);
    return withSession(dated(DoubleReply::json(sessionAnswer(*member, renewed, sessionExpiry(renewed)))), renewed);
}

DoubleReply AuthRoutes::mail(const LoggedRequest &request, QStringList *sent, const char *availableKey,
                             const char *code)
{
    if (challengeFailed(request))
        return failure(400, QStringLiteral("CAPTCHA_FAILED"), QStringLiteral("Captcha verification failed"));
    // A setting that is missing or not a boolean reads as false, so the mail has to be switched on
    // explicitly.
    if (!settings.value(QLatin1String(availableKey)).toBool())
        return failure(503, QString::fromLatin1(code), QStringLiteral("Not available"));
    // The address is recorded as sent and not looked up among the members, so an unknown address
    // gets the same answer as a known one.
    sent->append(request.json().value(u"email").toString());
    return dated(DoubleReply::json(QJsonObject{{QStringLiteral("status"), true}}));
}

DoubleReply AuthRoutes::signOut(const LoggedRequest &request)
{
    // Removing an unknown or empty token does nothing, so signing out twice succeeds both times.
    m_sessions.remove(tokenOf(request));
    // The server clears its cookie on sign-out, as a browser would expect.
    return dated(DoubleReply::json(QJsonObject{{QStringLiteral("success"), true}}))
        .header("Set-Cookie", setCookie(cookieName, QString(), cookieAttributes + "; Max-Age=0"));
}

} // namespace dez::testing
