// The signed update feed. The input is read twice: as an envelope under the built-in key, where
// nothing may get past the signature check, and as the payload of an envelope signed with a key
// of this program's own, so the date and release rules behind the check are reached too.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/server/dez_api_decode.h"
#include "kelvaro_workspace/core/updates/update_feed.h"
#include "platform/dez_origin.h"

#include <QDateTime>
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

void checkSigned(const QByteArray &payloadBytes)
{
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

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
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
