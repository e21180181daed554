// The signed update feed. The input is read twice: as an envelope under the built-in key, where
// nothing may get past the signature check, and as the payload of an envelope signed with a key
// of this program's own, so the date and release rules behind the check are reached too. The
// updater then restores both as its saved feed at start: only a feed that verifies gives it a
// release, and any other leaves it as it was.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/server/dez_api_decode.h"
#include "kelvaro_workspace/core/updates/app_updater.h"
#include "kelvaro_workspace/core/updates/update_feed.h"
#include "platform/app_folders.h"
#include "platform/dez_origin.h"
#include "testing/run_task.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

#include <sodium.h>

using namespace dez;

namespace {
QByteArray g_public(crypto_sign_PUBLICKEYBYTES, '\0');
QByteArray g_secret(crypto_sign_SECRETKEYBYTES, '\0');

QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QJsonObject signedEnvelope(const QByteArray &payload)
{
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(payload.constData()), quint64(payload.size()),
                         reinterpret_cast<const unsigned char *>(g_secret.constData()));
    return QJsonObject{{QStringLiteral("schema"), 1},
                       {QStringLiteral("payload"), base64Url(payload)},
                       {QStringLiteral("signature"), base64Url(signature)}};
}

// The saved feed the updater finds at start, with the same bytes as its kept revision floor; an
// installed build of 0 keeps it off the network.
void restoreSaved(const QByteArray &saved)
{
    QFile file(QDir(AppUpdater::updatesDirectory()).filePath(QStringLiteral("checked-release.json")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fuzz::broken("the saved feed could not be laid");
    file.write(saved);
    file.close();
    QFile floor(QDir(AppFolders::support()).filePath(QStringLiteral("update-revision")));
    if (!floor.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fuzz::broken("the kept revision could not be laid");
    floor.write(saved);
    floor.close();
    AppUpdaterOptions options;
    options.installedRelease = [] { return InstalledRelease{QStringLiteral("1.0.0"), QStringLiteral("0")}; };
    AppUpdater updater(options);
    try {
        testing::runTask(updater.start(), 10000);
    } catch (const testing::TaskTimeout &) {
        fuzz::broken("the updater's start did not end");
    }
    fuzz::expect(updater.pending() ? updater.status() == UpdateStatus::available
                                   : updater.status() == UpdateStatus::idle || updater.status() == UpdateStatus::current,
                 "the updater's state does not follow its saved feed");
    fuzz::expect(updater.revision() >= 0, "the kept revision went below nothing");
}

void checkSigned(const QByteArray &payloadBytes)
{
    restoreSaved(QJsonDocument(signedEnvelope(payloadBytes)).toJson(QJsonDocument::Compact));
    try {
        const QJsonObject payload = verifyUpdateFeed(signedEnvelope(payloadBytes));
        (void)feedRevision(payload);
        for (const QString &platform : {QStringLiteral("windows"), QStringLiteral("mac"), QStringLiteral("android")}) {
            try {
                if (const auto release = releaseFor(payload, platform, 1))
                    (void)installerFileName(QUrl(release->value(QStringLiteral("url")).toString()));
            } catch (const FormatError &) {
            }
        }
    } catch (const FormatError &) {
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication(argc, argv);
    static QTemporaryDir folder;
    if (!folder.isValid())
        fuzz::broken("no folder for the saved feed");
    AppFolders::setOverride(folder.filePath(QStringLiteral("support")), folder.filePath(QStringLiteral("temporary")));
    if (sodium_init() < 0)
        fuzz::broken("libsodium did not start");
    unsigned char seed[crypto_sign_SEEDBYTES] = {7};
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char *>(g_public.data()),
                             reinterpret_cast<unsigned char *>(g_secret.data()), seed);
    DezOrigin::set(QStringLiteral("https://dez.kelvaro.com"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > fuzz::kMaxInput)
        return 0;
    const QByteArray input = fuzz::bytes(data, size);

    useUpdateSigningKeyForTests(QString());
    restoreSaved(input);
    if (const auto envelope = api::decodeJson(input); envelope && envelope->isObject()) {
        try {
            (void)verifyUpdateFeed(envelope->toObject());
            fuzz::broken("a feed no one signed was accepted");
        } catch (const FormatError &e) {
            fuzz::expect(e.sentence() == u"Invalid update feed" || e.sentence() == u"Update signature did not match Dez",
                         "an unsigned feed got past the signature check");
        }
    }

    useUpdateSigningKeyForTests(base64Url(g_public));
    checkSigned(input);
    // Dates written small are taken as offsets from now, so a seed stays fresh past its 90 days.
    if (const auto value = api::decodeJson(input); value && value->isObject()) {
        QJsonObject payload = value->toObject();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        bool moved = false;
        for (const QString &key : {QStringLiteral("issuedAt"), QStringLiteral("expiresAt")}) {
            const QJsonValue at = payload.value(key);
            if (at.isDouble() && std::abs(at.toDouble()) < 1e10) {
                payload.insert(key, double(now) + at.toDouble());
                moved = true;
            }
        }
        if (moved)
            checkSigned(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    }
    return 0;
}
