#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace dez {

// The headers of an answer by lower-case name; repeated headers (Set-Cookie lines among them)
// are joined with commas.
using ResponseHeaders = QMap<QString, QString>;

// The server's session cookie, sent back unchanged in the Cookie header.
struct SessionCredential {
    QString name;
    QString value;

    static const QString kSecureName; // "__Secure-better-auth.session_token"
    static const QString kPlainName;  // "better-auth.session_token"

    bool valid() const;
    QString header() const { return name + u'=' + value; }

    // The one session cookie an answer sets, or none when it sets no session cookie. A doubtful
    // header is refused whole (throws FormatError "Invalid session cookie"): a second session
    // cookie, a cookie without Secure, HttpOnly and Path "/", a foreign Domain, or one that is
    // already expired.
    static std::optional<SessionCredential> fromHeaders(const ResponseHeaders &headers);

    friend bool operator==(const SessionCredential &, const SessionCredential &) = default;
};

} // namespace dez
