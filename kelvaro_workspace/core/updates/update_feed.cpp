/*
 * Checks a signed update feed and picks the release that one platform may install from it.
 * verifyUpdateFeed has to come first: releaseFor and feedRevision read the payload it returns and
 * check no signature themselves. Broken data is thrown as FormatError, whereas having nothing
 * newer to offer is an ordinary empty result. The key override is state shared by the whole
 * process and is read anew at every verification.
 */
#include "kelvaro_workspace/core/updates/update_feed.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/outside_name.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "platform/dez_origin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <sodium.h>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

// Returned by reference so that useUpdateSigningKeyForTests writes the same string that
// signingKeyText reads.
QString &keyOverride()
{
    static QString key;
    return key;
}

QString signingKeyText()
{
    const QString &override = keyOverride();
    return override.isEmpty() ? QString::fromLatin1(kUpdateSigningKey) : override;
}

bool signatureHolds(const QByteArray &payload, const QByteArray &signature, const QByteArray &key)
{
    // sodium_init gives 0 on first success, 1 when the library is already initialised and -1 on
    // failure, so both 0 and 1 count as ready. The static makes the call happen once.
    static const bool ready = sodium_init() >= 0;
    // The verify call takes bare pointers for signature and key and assumes 64 and 32 bytes; a
    // shorter array would be read past its end.
    if (!ready || signature.size() != crypto_sign_BYTES || key.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       reinterpret_cast<const unsigned char *>(payload.constData()),
                                       quint64(payload.size()),
                                       reinterpret_cast<const unsigned char *>(key.constData()))
        == 0;
}

double numberOr(const QJsonValue &value, double fallback)
{
    return number(value).value_or(fallback);
}

// Text that does not parse, or whose top level is not an object, becomes an empty object.
// verifyUpdateFeed then reads its schema as 0 and refuses it.
QJsonObject parsedObject(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    return document.isObject() ? document.object() : QJsonObject();
}

bool notesValid(const QJsonValue &notes)
{
    // Notes are optional, so a missing or null field passes, but any other value must be an array
    // of strings. The length limit counts UTF-16 units, not bytes.
    if (notes.isUndefined() || notes.isNull())
        return true;
    if (!notes.isArray())
        return false;
    const QJsonArray list = notes.toArray();
    if (list.size() > kMaxReleaseNotes)
        return false;
    for (const QJsonValue &note : list) {
        if (!note.isString() || note.toString().size() > kMaxReleaseNoteLength)
            return false;
    }
    return true;
}

// The installer's extension for a platform name.
QString installerExtension(const QString &platform)
{
    if (platform == u"windows")
        return QStringLiteral(".exe");
    if (platform == u"mac")
        return QStringLiteral(".dmg");
    return QStringLiteral(".apk");
}

const QString kInvalidMetadata = QStringLiteral("Invalid installer metadata");

// Dot segments would let a signed address point outside "/downloads/" once resolved.
bool hasDotSegment(const QString &encodedPath)
{
    // Split before decoding, so that an encoded slash does not start a new segment; each segment
    // is then decoded, so "%2e%2e" is recognised as "..".
    const QStringList segments = encodedPath.split(u'/');
    for (const QString &segment : segments) {
        const QString decoded = QUrl::fromPercentEncoding(segment.toUtf8());
        if (decoded == u"." || decoded == u"..")
            return true;
    }
    return false;
}

} // namespace

void useUpdateSigningKeyForTests(const QString &base64url)
{
    keyOverride() = base64url;
}

std::optional<QByteArray> decodeBase64Url(const QString &text)
{
    QByteArray normal = text.toLatin1();
    // Both alphabets are brought to the base64url one, so a single decoder setting serves either
    // spelling.
    normal.replace('+', '-');
    normal.replace('/', '_');
    while (normal.endsWith('='))
        normal.chop(1);
    // Four characters carry three bytes, so one left over holds just 6 bits and cannot make a
    // byte. A 32-byte key without padding has 43 characters: 43 % 4 is 3, and one '=' brings it to
    // 44.
    if (normal.size() % 4 == 1)
        return std::nullopt;
    while (normal.size() % 4 != 0)
        normal.append('=');
    // Without the abort flag Qt skips characters outside the alphabet and decodes the rest, so
    // damaged text would still give bytes.
    auto result = QByteArray::fromBase64Encoding(normal, QByteArray::Base64UrlEncoding
                                                             | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

QJsonObject verifyUpdateFeed(const QJsonObject &envelope)
{
    const auto payload = decodeBase64Url(textValue(envelope.value(QStringLiteral("payload")), QString()));
    // The size limit applies to the decoded bytes and comes before the signature check. A missing
    // schema reads as 0 and is refused.
    if (!payload || payload->size() > kMaxFeedPayloadBytes || numberOr(envelope.value(QStringLiteral("schema")), 0) != 1)
        throw FormatError(QStringLiteral("Invalid update feed"));

    const auto signature = decodeBase64Url(textValue(envelope.value(QStringLiteral("signature")), QString()));
    const auto key = decodeBase64Url(signingKeyText());
    if (!signature || !key || !signatureHolds(*payload, *signature, *key))
        throw FormatError(QStringLiteral("Update signature did not match Dez"));

    // Parsed only once the signature has held, and from the same bytes it covers, so no field of
    // an unsigned payload is acted on.
    const QJsonObject body = parsedObject(*payload);
    const double issuedAt = numberOr(body.value(QStringLiteral("issuedAt")), 0);
    const double expiresAt = numberOr(body.value(QStringLiteral("expiresAt")), 0);
    const double now = double(deviceNowMillis());
    // With now at 1000000000, an issuedAt of 1000300000 still passes and 1000300001 does not. An
    // expiresAt equal to now already counts as expired, and so does a missing one, which reads as
    // 0.
    if (numberOr(body.value(QStringLiteral("schema")), 0) != 1 || issuedAt > now + double(kMaxFeedIssuedAheadMs)
        || expiresAt <= now || expiresAt - issuedAt > double(kMaxFeedSpanMs)
        || numberOr(body.value(QStringLiteral("revision")), 0) < 1)
        throw FormatError(QStringLiteral("Update feed expired or has invalid dates"));
    return body;
}

qint64 feedRevision(const QJsonObject &payload)
{
    // Truncation drops the fraction, so 7.9 gives 7. A payload without a revision gives 0, below
    // the minimum of 1 that verifyUpdateFeed demands.
    const double revision = std::trunc(numberOr(payload.value(QStringLiteral("revision")), 0));
    // Far beyond any real revision; keeps the conversion defined.
    return qint64(std::clamp(revision, -9.0e15, 9.0e15));
}

std::optional<QJsonObject> releaseFor(const QJsonObject &payload, const QString &platform, qint64 installedBuild)
{
    const QJsonObject entry = object(object(payload.value(QStringLiteral("platforms"))).value(platform));
    if (entry.isEmpty())
        return std::nullopt;
    const QJsonValue available = entry.value(QStringLiteral("available"));
    // The build must be strictly greater: with build 41 installed, an entry for 41 gives none and
    // one for 42 goes on. The text "true" does not count as available, since only a real boolean
    // does.
    if (!available.isBool() || !available.toBool()
        || !(numberOr(entry.value(QStringLiteral("build")), 0) > double(installedBuild)))
        return std::nullopt;

    // Anchored at both ends, so "1.4.2" matches but "1.4" and "1.4.2-beta" do not.
    static const QRegularExpression versionPattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+\\.[0-9]+\\.[0-9]+")));
    const QJsonValue version = entry.value(QStringLiteral("version"));
    if (!version.isString() || !versionPattern.match(version.toString()).hasMatch())
        throw FormatError(QStringLiteral("Invalid release version"));
    if (!notesValid(entry.value(QStringLiteral("notes"))))
        throw FormatError(QStringLiteral("Invalid release notes"));

    const QString urlText = entry.value(QStringLiteral("url")).toString();
    if (platform == u"ios") {
        // No TestFlight address is configured for this desktop build.
        throw FormatError(QStringLiteral("Invalid TestFlight destination"));
    }

    const QUrl origin = DezOrigin::currentUrl();
    // Strict mode makes malformed text an invalid address; the default tolerant mode would try to
    // repair it.
    const QUrl url(urlText, QUrl::StrictMode);
    // http only where the Dez origin itself is a loopback http origin (tests and the demo).
    const bool schemeOk = url.scheme() == u"https" || (url.scheme() == u"http" && origin.scheme() == u"http");
    if (urlText.isEmpty() || !url.isValid() || !schemeOk || url.hasFragment() || !url.userInfo().isEmpty())
        throw FormatError(QStringLiteral("Invalid update address"));

    static const QRegularExpression digestPattern(QRegularExpression::anchoredPattern(QStringLiteral("[a-f0-9]{64}")));
    const QString path = url.path(QUrl::FullyEncoded);
    const QJsonValue digest = entry.value(QStringLiteral("sha256"));
    const double bytes = numberOr(entry.value(QStringLiteral("bytes")), 0);
    // The origin, folder and extension rules work on the encoded path. The digest must be 64
    // lowercase hex digits, so uppercase is refused. A missing size reads as 0 and fails, while
    // exactly kMaxInstallerBytes passes.
    if (!DezOrigin::sameOrigin(url, origin) || !path.startsWith(u"/downloads/") || !path.endsWith(installerExtension(platform))
        || url.hasQuery() || hasDotSegment(path) || !digest.isString()
        || !digestPattern.match(digest.toString()).hasMatch() || !(bytes > 0)
        || bytes > double(kMaxInstallerBytes))
        throw FormatError(kInvalidMetadata);
    installerFileName(url); // refuses a name that would leave the updates folder
    return entry;
}

QString installerFileName(const QUrl &url)
{
    // Cutting the encoded path keeps an escaped slash inside the last segment, where the check
    // after decoding finds it: "/downloads/a%2Fb.exe" gives "a/b.exe" and is refused. Decoding
    // first would have yielded a harmless-looking "b.exe".
    const QString path = url.path(QUrl::FullyEncoded);
    const QString segment = path.mid(path.lastIndexOf(u'/') + 1);
    const QString name = QUrl::fromPercentEncoding(segment.toUtf8());
    // Control, bidirectional and other invisible characters could make the saved installer read
    // as another kind of file.
    const bool hidden = withoutInvisibles(name) != name;
    // An address ending in a slash has an empty last segment and is refused here. The length is
    // measured in UTF-8 bytes, so a name with accented letters reaches the limit with fewer
    // characters.
    if (name.isEmpty() || name.startsWith(u'.') || name.contains(u"..") || name.contains(u'/')
        || name.contains(u'\\') || hidden || name.toUtf8().size() > kLongestFileNameBytes)
        throw FormatError(kInvalidMetadata);
    return name;
}

} // namespace dez
