#include "kelvaro_dez_next/auth/session_credential.h"

#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/http_date.h"
#include "platform/dez_origin.h"

#include <QNetworkCookie>
#include <QRegularExpression>

namespace dez {

const QString SessionCredential::kSecureName = QStringLiteral("__Secure-better-auth.session_token");
const QString SessionCredential::kPlainName = QStringLiteral("better-auth.session_token");

namespace {
const QString kInvalidCookie = QStringLiteral("Invalid session cookie");

bool sessionName(const QString &name)
{
    return name == SessionCredential::kSecureName || name == SessionCredential::kPlainName;
}

// One Set-Cookie value split as RFC 6265 section 5.2 does; the last of a repeated attribute wins.
struct SetCookie {
    QString name;
    QString value;
    bool secure = false;
    bool httpOnly = false;
    std::optional<QString> path;
    std::optional<QString> domain;
    std::optional<QString> maxAge;
    std::optional<QString> expires;
};

SetCookie parseSetCookie(const QString &text)
{
    SetCookie cookie;
    const qsizetype semicolon = text.indexOf(u';');
    const QString pair = semicolon < 0 ? text : text.left(semicolon);
    const qsizetype equals = pair.indexOf(u'=');
    cookie.name = pair.left(equals).trimmed();
    // Without "=" there is no value, so the cookie can never be a usable credential.
    cookie.value = equals < 0 ? QString() : pair.mid(equals + 1).trimmed();
    if (semicolon < 0)
        return cookie;
    const QStringList attributes = text.mid(semicolon + 1).split(u';');
    for (const QString &attribute : attributes) {
        const qsizetype eq = attribute.indexOf(u'=');
        const QString key = (eq < 0 ? attribute : attribute.left(eq)).trimmed().toLower();
        const QString value = eq < 0 ? QString() : attribute.mid(eq + 1).trimmed();
        if (key == u"secure")
            cookie.secure = true;
        else if (key == u"httponly")
            cookie.httpOnly = true;
        else if (key == u"path")
            cookie.path = value;
        else if (key == u"domain")
            cookie.domain = value;
        else if (key == u"max-age")
            cookie.maxAge = value;
        else if (key == u"expires")
            cookie.expires = value;
    }
    return cookie;
}

std::optional<QDateTime> cookieDate(const QString &text)
{
    if (auto date = parseHttpDate(text))
        return date;
    // Cookie dates are looser than HTTP dates (RFC 6265 section 5.1.1); Qt's cookie parser reads them.
    const auto parsed = QNetworkCookie::parseCookies("x=y; Expires=" + text.toLatin1());
    if (parsed.size() == 1 && parsed.first().expirationDate().isValid())
        return parsed.first().expirationDate();
    return std::nullopt;
}

bool acceptable(const SetCookie &cookie)
{
    if (!SessionCredential{cookie.name, cookie.value}.valid())
        return false;
    if (!cookie.secure || !cookie.httpOnly)
        return false;
    if (cookie.path != QStringLiteral("/"))
        return false;
    if (cookie.domain) {
        QString domain = cookie.domain->toLower();
        if (domain.startsWith(u'.'))
            domain.remove(0, 1);
        if (domain != DezOrigin::host().toLower())
            return false;
    }
    if (cookie.maxAge) {
        // A Max-Age that is not a whole number is doubtful too.
        static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("-?[0-9]{1,18}")));
        if (!digits.match(*cookie.maxAge).hasMatch() || cookie.maxAge->toLongLong() < 1)
            return false;
    }
    if (cookie.expires) {
        const auto expires = cookieDate(*cookie.expires);
        if (!expires || *expires <= DezClock::now())
            return false;
    }
    return true;
}
} // namespace

bool SessionCredential::valid() const
{
    if (!sessionName(name))
        return false;
    if (value.isEmpty() || value.size() > 4096)
        return false;
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u < 0x21 || u > 0x7E || u == u';' || u == u',')
            return false;
    }
    return true;
}

std::optional<SessionCredential> SessionCredential::fromHeaders(const ResponseHeaders &headers)
{
    const auto header = headers.constFind(QStringLiteral("set-cookie"));
    if (header == headers.constEnd())
        return std::nullopt;
    // Lines arrive joined with commas; a comma inside an Expires date is not followed by "name=".
    static const QRegularExpression split(QStringLiteral(",(?=\\s*[^;,\\s]+=)"));
    std::optional<SessionCredential> accepted;
    for (const QString &raw : header->split(split)) {
        const QString piece = raw.trimmed();
        const QString name = piece.left(piece.indexOf(u'=')).trimmed();
        if (!sessionName(name))
            continue;
        const SetCookie cookie = parseSetCookie(piece);
        if (accepted || !acceptable(cookie))
            throw FormatError(kInvalidCookie);
        accepted = SessionCredential{cookie.name, cookie.value};
    }
    return accepted;
}

} // namespace dez
