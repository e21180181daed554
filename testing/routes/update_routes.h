#pragma once

#include "kelvaro_workspace/core/updates/app_updater.h"
#include "testing/fake_clock.h"
#include "testing/server_double.h"
#include "testing/temp_folders.h"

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

inline const QString kFeedPath = QStringLiteral("/api/mobile/updates");
inline const QString kInstallerPath = QStringLiteral("/downloads/KelvaroDezSetup.exe");

// One updater against the server double, with a fake clock, fresh folders and a test key pair;
// installed as 2.3.9 build 40 unless told otherwise, with short network limits.
struct UpdateFixture {
    TempFolders folders;
    FakeClock clock;
    UpdateSigner signer;
    ServerDouble server;
    QList<QUrl> launched;
    bool launcherOpens = true;
    QByteArray installer = QByteArray(300000, 'k') + QByteArrayLiteral("end");
    std::unique_ptr<AppUpdater> updater;

    explicit UpdateFixture(std::optional<QString> build = QStringLiteral("40"));
    ~UpdateFixture();

    QJsonObject release(qint64 build = 41) const { return windowsRelease(server.origin(), build, installer); }
    QJsonObject envelope(qint64 revision, const QJsonObject &windows) const;
    void serveFeed(const QJsonObject &envelope);
    void serveInstaller(const DoubleReply &reply);
    QString updates() const;
    QStringList updateFiles() const;
    QByteArray savedFeed() const;
    int feedRequests() const { return server.count(QStringLiteral("GET"), kFeedPath); }
    // Starts with release 41 pending from a first check; false when it did not come.
    bool startWithRelease(const QJsonObject &release = {});
};

} // namespace dez::testing
