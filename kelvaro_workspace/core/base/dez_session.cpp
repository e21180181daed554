/*
 * Decides whether a session cookie can be used and writes it as compact JSON for storage. The
 * validity check covers the name, the value and the expiry, while encoding checks nothing, so
 * callers ask valid() themselves.
 */
#include "kelvaro_workspace/core/base/dez_session.h"

#include "kelvaro_workspace/core/base/time_source.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace dez {

const QString DezSession::kSecureCookieName = QStringLiteral("__Secure-better-auth.session_token");
const QString DezSession::kCookieName = QStringLiteral("better-auth.session_token");

bool DezSession::valid() const
{
    if (name != kSecureCookieName && name != kCookieName)
        return false;
    if (value.isEmpty() || value.size() > 4096)
        return false;
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        // Printable ASCII without the space passes; semicolon and comma are refused because they
        // act as separators in cookie headers.
        if (u < 0x21 || u > 0x7E || u == u';' || u == u',')
            return false;
    }
    // A cookie expiring at this very millisecond is already invalid.
    return expires.isValid() && expires > deviceNow();
}

QString isoUtcMillis(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
}

QString DezSession::encode() const
{
    const QJsonObject stored{
        {QStringLiteral("name"), name},
        {QStringLiteral("value"), value},
        {QStringLiteral("expires"), isoUtcMillis(expires)},
    };
    return QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact));
}

} // namespace dez
