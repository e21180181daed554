#pragma once

#include "kelvaro_dez_next/auth/auth_session.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace dez {

class DezTransport;

// The sign-in settings of the Dez server.
struct AuthSettings {
    bool verificationRequired = false;      // a solved security challenge must go with sign-in requests
    bool recoveryAvailable = false;         // password recovery may be requested
    bool verificationMailAvailable = false; // a verification e-mail may be requested

    // Throws FormatError "Invalid authentication settings" unless all four flags are true or false.
    static AuthSettings fromJson(const QJsonObject &object);

    friend bool operator==(const AuthSettings &, const AuthSettings &) = default;
};

// The client of the Dez server's sign-in service. A session is trusted only after the server
// confirmed it with a verified e-mail address, the expected member and a bounded expiry. Every
// call goes through the request gate and fails with its AuthFailure; a malformed Set-Cookie
// header fails with the FormatError "Invalid session cookie".
class DezAuthApi {
public:
    static constexpr qint64 kMaxSessionSeconds = 691200; // 8 days

    // The gate must outlive the client.
    explicit DezAuthApi(const DezTransport &transport);

    QCoro::Task<AuthSettings> settings() const;
    // Signs in when name is none, signs up otherwise. None when the sign-up needs the e-mailed
    // link opened first.
    QCoro::Task<std::optional<AuthSession>> authenticate(QString captcha, QString email, std::optional<QString> name,
                                                         QString password) const;
    // Checks a known session again; the result is a new record (the server may renew the cookie).
    QCoro::Task<AuthSession> verify(AuthSession session) const;
    QCoro::Task<> sendVerification(QString email, QString captcha) const;
    QCoro::Task<> recover(QString email, QString captcha) const;
    QCoro::Task<> revoke(AuthSession session) const;

private:
    static QCoro::Task<AuthSession> check(const DezTransport *transport, SessionCredential credential, QString email,
                                          std::optional<QString> expectedId);

    const DezTransport *m_transport;
};

} // namespace dez
