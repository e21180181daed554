#pragma once

#include "kelvaro_dez_next/auth/session_credential.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace dez {

// The member behind a session.
struct AuthIdentity {
    QString id;    // 1 to 128 characters
    QString email; // as the server wrote it
    QString name;  // at most 100 characters; never stored, so empty after a restore
};

// A signed-in session of the Dez app. It has no value equality on purpose: the current session is
// the very record the sign-in controller holds; compare contents through encode().
struct AuthSession {
    SessionCredential credential;
    AuthIdentity identity;
    QDateTime expires;

    // The credential is usable and the expiry lies after the server-corrected clock.
    bool valid() const;

    // {"version", "name", "value", "owner", "email", "expires"} in that order; no display name.
    QString encode() const;
    // The stored session, or none for anything doubtful; never throws.
    static std::optional<AuthSession> decode(const std::optional<QString> &text);

    static constexpr qsizetype kMaxStoredLength = 7000;
};

// The one e-mail test of the sign-in code; callers trim the text first.
bool validEmail(const QString &text);

// An ISO-8601 date and time such as "2026-03-09T00:05:00.000Z" or "2026-03-09T07:05:00+07:00";
// without a zone the time is local. Fractions beyond milliseconds are cut off.
std::optional<QDateTime> parseIsoDateTime(const QString &text);

} // namespace dez
