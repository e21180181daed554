#pragma once

#include "testing/server_double.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace dez::testing {

struct AuthMember {
    QString id;
    QString email;
    QString password;
    QString name;
    bool emailVerified = true;
};

// The Dez server's sign-in service on the server double: "/api/mobile/auth-settings" and the
// "/api/auth/..." paths, with members, open sessions and their cookies. Tests change the fields
// to script other answers, or put a routeOnce in front of a path for a single odd answer.
class AuthRoutes {
public:
    // Installs the routes; the routes must not outlive this object.
    explicit AuthRoutes(ServerDouble &server);
    AuthRoutes(const AuthRoutes &) = delete;
    AuthRoutes &operator=(const AuthRoutes &) = delete;

    QJsonObject settings{
        {QStringLiteral("verificationRequired"), false},
        {QStringLiteral("emailVerificationRequired"), true},
        {QStringLiteral("recoveryAvailable"), true},
        {QStringLiteral("verificationMailAvailable"), true},
    };
    QString captchaToken = QStringLiteral("solved-challenge"); // the one token accepted while required
    bool signUpNeedsVerification = false;
    QString cookieName = QStringLiteral("__Secure-better-auth.session_token");
    QByteArray cookieAttributes = QByteArrayLiteral("Path=/; HttpOnly; Secure; SameSite=Lax");
    qint64 sessionSeconds = 7 * 24 * 3600;
    bool renewOnCheck = false; // get-session sets a new cookie

    void addMember(const AuthMember &member);
    const QList<AuthMember> &members() const { return m_members; }
    // Opens a session as a sign-in does and gives its token (the cookie value).
    QString openSession(const QString &memberId);
    bool sessionOpen(const QString &token) const { return m_sessions.contains(token); }
    QDateTime sessionExpiry(const QString &token) const { return m_sessions.value(token).expires; }
    // The member of the request's open session; empty without one.
    QString memberOf(const LoggedRequest &request) const { return m_sessions.value(tokenOf(request)).memberId; }

    QStringList verificationMails;
    QStringList recoveryMails;

    static QByteArray setCookie(const QString &name, const QString &value, const QByteArray &attributes);
    // The get-session answer of a member.
    static QJsonObject sessionAnswer(const AuthMember &member, const QString &token, const QDateTime &expiresAt);

private:
    struct OpenSession {
        QString memberId;
        QDateTime expires;
    };

    DoubleReply signIn(const LoggedRequest &request);
    DoubleReply signUp(const LoggedRequest &request);
    DoubleReply getSession(const LoggedRequest &request);
    DoubleReply mail(const LoggedRequest &request, QStringList *sent, const char *availableKey, const char *code);
    DoubleReply signOut(const LoggedRequest &request);

    bool challengeFailed(const LoggedRequest &request) const;
    const AuthMember *memberByEmail(const QString &email) const;
    const AuthMember *memberById(const QString &id) const;
    QString tokenOf(const LoggedRequest &request) const;
    DoubleReply withSession(DoubleReply reply, const QString &token) const;

    QList<AuthMember> m_members;
    QHash<QString, OpenSession> m_sessions;
    int m_issued = 0;
};

} // namespace dez::testing
