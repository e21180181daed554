/*
 * Turns a session into one JSON text for storage and back, and holds the e-mail and date parsers
 * this needs. decode trusts nothing in the text: size, JSON, version, field types, date and
 * finally the contents are checked in turn, and the first failure gives no session. An expired
 * session is refused as well, because decode ends with valid().
 */
#include "kelvaro_dez_next/auth/auth_session.h"

#include "kelvaro_workspace/core/base/ordered_json.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/base/dez_session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>

namespace dez {

bool AuthSession::valid() const
{
    // The comparison is strict: a session whose expiry equals the current time is already invalid.
    return credential.valid() && expires.isValid() && expires > DezClock::now();
}

QString AuthSession::encode() const
{
    const OrderedJson stored{
        {QStringLiteral("version"), 1},
        {QStringLiteral("name"), credential.name},
        {QStringLiteral("value"), credential.value},
        {QStringLiteral("owner"), identity.id},
        {QStringLiteral("email"), identity.email},
        {QStringLiteral("expires"), isoUtcMillis(expires)},
    };
    return QString::fromUtf8(stored.compactJson());
}

std::optional<AuthSession> AuthSession::decode(const std::optional<QString> &text)
{
    // The length is tested before any parsing; a text of exactly 7000 characters still passes.
    if (!text || text->size() > kMaxStoredLength)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject stored = document.object();
    const QJsonValue version = stored.value(u"version");
    // The type test refuses a version written as the string "1".
    if (!version.isDouble() || version.toDouble() != 1)
        return std::nullopt;
    const QJsonValue name = stored.value(u"name");
    const QJsonValue value = stored.value(u"value");
    const QJsonValue owner = stored.value(u"owner");
    const QJsonValue email = stored.value(u"email");
    const QJsonValue expiresText = stored.value(u"expires");
    if (!name.isString() || !value.isString() || !owner.isString() || !email.isString() || !expiresText.isString())
        return std::nullopt;
    const auto expires = parseIsoDateTime(expiresText.toString());
    if (!expires)
        return std::nullopt;
    AuthSession session{SessionCredential{name.toString(), value.toString()},
                        AuthIdentity{owner.toString(), email.toString(), QString()}, *expires};
    const qsizetype idLength = session.identity.id.size();
    if (!session.valid() || idLength < 1 || idLength > 128 || !validEmail(session.identity.email))
        return std::nullopt;
    return session;
}

bool validEmail(const QString &text)
{
    // anchoredPattern: a plain "$" would also match before a trailing line break.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("[^\\s@]+@[^\\s@]+\\.[^\\s@]+")),
                                         QRegularExpression::UseUnicodePropertiesOption);
    // The length goes first, so the pattern does not run on overlong text.
    return text.size() <= 254 && form.match(text).hasMatch();
}

std::optional<QDateTime> parseIsoDateTime(const QString &text)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral(
        "([0-9]{4})-([0-9]{2})-([0-9]{2})[Tt ]([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:[.,]([0-9]{1,9}))?)?"
        "\\s*([Zz]|[+-][0-9]{2}(?::?[0-9]{2})?)?")));
    const auto match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // An optional group that did not match is captured as empty text, and toInt() makes that 0.
    // "2026-03-09T00:05Z" therefore gets 0 seconds.
    auto part = [&](int i) { return match.captured(i).toInt(); };
    const QString fraction = match.captured(7);
    // Padding, then cutting to three digits, gives milliseconds: "5" becomes "500", and "1239"
    // becomes "123". Without the padding "5" would count as 5 ms.
    const int millis = fraction.isEmpty() ? 0 : QString(fraction + QStringLiteral("00")).left(3).toInt();
    const QDate date(part(1), part(2), part(3));
    const QTime time(part(4), part(5), part(6), millis);
    // The pattern checks digits and not ranges, so month 13 or hour 24 is caught here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QString zone = match.captured(8);
    if (zone.isEmpty())
        return QDateTime(date, time, Qt::LocalTime);
    if (zone.compare(u"z", Qt::CaseInsensitive) == 0)
        return QDateTime(date, time, Qt::UTC);
    const QString digits = zone.mid(1).remove(u':');
    const int hours = digits.left(2).toInt();
    const int minutes = digits.size() > 2 ? digits.mid(2).toInt() : 0;
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    // "+07:00" gives 25200 seconds, so 07:05 there is returned as 00:05 UTC. "-0530" gives -19800.
    const int seconds = (zone.startsWith(u'-') ? -1 : 1) * (hours * 3600 + minutes * 60);
    return QDateTime(date, time, QTimeZone(seconds)).toUTC();
}

} // namespace dez
