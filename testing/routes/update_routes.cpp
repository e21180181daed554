/*
 * Builds signed release feeds and runs one AppUpdater against them. A payload becomes compact
 * JSON, the signer signs those bytes, and the envelope goes out on the server double's feed route,
 * at the origin the fixture has set. The signing key and the origin live outside the fixture, so
 * both are in place before the updater is made and are put back only after it is gone.
 */
#include "testing/routes/update_routes.h"

#include "kelvaro_workspace/core/updates/update_feed.h"
#include "platform/dez_origin.h"

#include "testing/run_task.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <sodium.h>

namespace dez::testing {

QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

UpdateSigner::UpdateSigner(bool trusted)
    : m_trusted(trusted)
    , m_public(crypto_sign_PUBLICKEYBYTES, '\0')
    , m_secret(crypto_sign_SECRETKEYBYTES, '\0')
{
    // A negative result is the only failure: sodium_init answers 1 when the library already runs,
    // so several signers can be made in one process.
    if (sodium_init() < 0)
        qFatal("libsodium could not start");
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(m_public.data()),
                        reinterpret_cast<unsigned char *>(m_secret.data()));
    if (m_trusted)
        useUpdateSigningKeyForTests(publicKey());
}

UpdateSigner::~UpdateSigner()
{
    if (m_trusted)
        useUpdateSigningKeyForTests({});
}

QString UpdateSigner::publicKey() const
{
    return base64Url(m_public);
}

QByteArray UpdateSigner::sign(const QByteArray &payload) const
{
    QByteArray signature(crypto_sign_BYTES, '\0');
    // No length is asked for, because a detached Ed25519 signature always fills crypto_sign_BYTES.
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(payload.constData()), quint64(payload.size()),
                         reinterpret_cast<const unsigned char *>(m_secret.constData()));
    return signature;
}

QJsonObject UpdateSigner::envelope(const QJsonObject &payload) const
{
    return envelopeOver(QJsonDocument(payload).toJson(QJsonDocument::Compact));
}

// The signature covers the raw bytes, not their base64url text. Taking bytes also lets a test sign
// a payload that is not compact JSON, or not JSON at all.
QJsonObject UpdateSigner::envelopeOver(const QByteArray &payloadBytes) const
{
    return QJsonObject{{QStringLiteral("schema"), 1},
                       {QStringLiteral("payload"), base64Url(payloadBytes)},
                       {QStringLiteral("signature"), base64Url(sign(payloadBytes))}};
}

// With nowMs 100000000 the payload is issued at 99940000, a minute earlier, and expires at
// 186400000. Without a windows entry "platforms" is still sent, as an empty object.
QJsonObject updatePayload(qint64 nowMs, qint64 revision, const QJsonObject &windows)
{
    QJsonObject platforms;
    if (!windows.isEmpty())
        platforms.insert(QStringLiteral("windows"), windows);
    return QJsonObject{{QStringLiteral("schema"), 1},
                       {QStringLiteral("issuedAt"), nowMs - 60000},
                       {QStringLiteral("expiresAt"), nowMs + 86400000},
                       {QStringLiteral("revision"), revision},
                       {QStringLiteral("platforms"), platforms}};
}

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The checksum and size are taken from the installer given here, so a download matches them only
// when the route serves the same bytes.
QJsonObject windowsRelease(const QString &origin, qint64 build, const QByteArray &installer, const QString &path)
{
    return QJsonObject{{QStringLiteral("available"), true},
                       {QStringLiteral("build"), build},
                       {QStringLiteral("version"), QStringLiteral("2.4.0")},
                       {QStringLiteral("notes"), QJsonArray{QStringLiteral("Faster charts"), QStringLiteral("Safer updates")}},
                       {QStringLiteral("url"), QString(origin + path)},
                       {QStringLiteral("sha256"), sha256Hex(installer)},
                       {QStringLiteral("bytes"), qint64(installer.size())}};
}

UpdateFixture::UpdateFixture(std::optional<QString> build)
{
    // The server has to run first, since its origin goes into DezOrigin and into the release URLs.
    if (!server.start())
        qFatal("the server double did not start");
    DezOrigin::set(server.origin());
    AppUpdaterOptions options;
    options.installedRelease = [build] { return InstalledRelease{QStringLiteral("2.3.9"), build}; };
    // launcherOpens is read at each launch, so a test can change the outcome after the updater is
    // made.
    options.launcher = [this](const QUrl &url) {
        launched.append(url);
        return launcherOpens;
    };
    options.chunkGapMs = 300;
    options.headLimitMs = 2000;
    options.feedLimitMs = 2000;
    options.checkIntervalMs = 50;
    updater = std::make_unique<AppUpdater>(options);
}

UpdateFixture::~UpdateFixture()
{
    // The updater goes while the server, folders and signing key still exist; the members are
    // destroyed only after this body.
    updater->dispose();
    updater.reset();
    DezOrigin::set(DezOrigin::kDefault);
}

QJsonObject UpdateFixture::envelope(qint64 revision, const QJsonObject &windows) const
{
    return signer.envelope(updatePayload(clock.nowMillis(), revision, windows));
}

void UpdateFixture::serveFeed(const QJsonObject &envelope)
{
    server.route(QStringLiteral("GET"), kFeedPath, DoubleReply::json(envelope));
}

void UpdateFixture::serveInstaller(const DoubleReply &reply)
{
    server.route(QStringLiteral("GET"), kInstallerPath, reply);
}

QString UpdateFixture::updates() const
{
    return QDir(folders.support()).filePath(QStringLiteral("updates"));
}

// Hidden files count too, and the names come sorted; a folder that does not exist gives an empty
// list.
QStringList UpdateFixture::updateFiles() const
{
    return QDir(updates()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QByteArray UpdateFixture::savedFeed() const
{
    QFile file(QDir(updates()).filePath(QStringLiteral("checked-release.json")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool UpdateFixture::startWithRelease(const QJsonObject &entry)
{
    // The feed must be in place before the start, which makes the first check. An empty entry
    // means the default release, build 41 over the installed 40.
    serveFeed(envelope(5, entry.isEmpty() ? release() : entry));
    runTask(updater->start());
    return updater->status() == UpdateStatus::available;
}

} // namespace dez::testing
