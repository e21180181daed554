#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace dez {

// The maker's Ed25519 update-signing public key: 32 bytes written as base64url without padding.
// A build constant, never a setting: whoever could change it could ship any installer.
inline constexpr char kUpdateSigningKey[] = "V03eksaz99yjylfrmtAWUwV6pf9NlgpqGC6UgOUyRhw";

// Tests sign their feeds with a key pair of their own; an empty text restores the built-in key.
void useUpdateSigningKeyForTests(const QString &base64url);

// Limits of the signed feed.
inline constexpr qint64 kMaxFeedPayloadBytes = 65536;
inline constexpr qint64 kMaxFeedIssuedAheadMs = 300000;     // 5 minutes of clock drift
inline constexpr qint64 kMaxFeedSpanMs = 7776000000;        // 90 days
inline constexpr qint64 kMaxInstallerBytes = 167772160;     // 160 MiB
inline constexpr int kMaxReleaseNotes = 12;
inline constexpr int kMaxReleaseNoteLength = 500;

// Base64url with or without padding (standard-alphabet characters are accepted too); none when
// the text is not base64.
std::optional<QByteArray> decodeBase64Url(const QString &text);

// Checks the envelope's signature over the exact payload bytes and the payload's dates, and gives
// the payload. Throws FormatError with "Invalid update feed", "Update signature did not match Dez"
// or "Update feed expired or has invalid dates". Times are the device's own clock.
QJsonObject verifyUpdateFeed(const QJsonObject &envelope);

// The release entry of the platform when it is available and newer than the installed build, else
// none. An entry that counts and breaks a rule throws FormatError (its fields are not checked
// when the entry does not count).
std::optional<QJsonObject> releaseFor(const QJsonObject &payload, const QString &platform, qint64 installedBuild);

// The installer's file name: the last path segment of its address, decoded. Throws FormatError
// "Invalid installer metadata" for a name that could leave the updates folder or hide itself.
QString installerFileName(const QUrl &url);

// The revision of a verified payload as an integer (fraction dropped).
qint64 feedRevision(const QJsonObject &payload);

} // namespace dez
