#pragma once

#include "testing/server_double.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace dez::testing {

// An Ed25519 key pair made for one test; while a trusted one lives the update feed trusts its
// public key.
class UpdateSigner {
public:
    explicit UpdateSigner(bool trusted = true);
    ~UpdateSigner();
    UpdateSigner(const UpdateSigner &) = delete;
    UpdateSigner &operator=(const UpdateSigner &) = delete;

    QString publicKey() const; // base64url without padding
    QByteArray sign(const QByteArray &payload) const;
    // The envelope {"schema": 1, "payload", "signature"} over the payload's compact JSON.
    QJsonObject envelope(const QJsonObject &payload) const;
    QJsonObject envelopeOver(const QByteArray &payloadBytes) const;

private:
    bool m_trusted;
    QByteArray m_public;
    QByteArray m_secret;
};

QString base64Url(const QByteArray &bytes);

// A feed payload valid for a day from the time given, with the windows entry when not empty.
QJsonObject updatePayload(qint64 nowMs, qint64 revision, const QJsonObject &windows);

// A windows release entry for an installer served at origin + path.
QJsonObject windowsRelease(const QString &origin, qint64 build, const QByteArray &installer,
                           const QString &path = QStringLiteral("/downloads/KelvaroDezSetup.exe"));

QString sha256Hex(const QByteArray &bytes);

} // namespace dez::testing
