#include "kelvaro_dez_next/accounts/account_readers.h"

#include "kelvaro_dez_next/accounts/dez_account.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"

#include <QJsonArray>

namespace dez::strict {

QJsonObject object(const QJsonValue &value)
{
    if (!value.isObject())
        throw FormatError(QString());
    return value.toObject();
}

QList<QJsonObject> objects(const QJsonValue &value, qsizetype max)
{
    if (!value.isArray())
        throw FormatError(QString());
    const QJsonArray list = value.toArray();
    if (list.size() > max)
        throw FormatError(QString());
    QList<QJsonObject> maps;
    maps.reserve(list.size());
    for (const QJsonValue &element : list)
        maps.append(object(element));
    return maps;
}

QString textValue(const QJsonValue &value, qsizetype max)
{
    if (!value.isString())
        throw FormatError(QString());
    const QString text = value.toString();
    if (text.size() > max || text.contains(QChar(0)))
        throw FormatError(QString());
    return text;
}

void exactAccount(const QJsonObject &answer, const DezAccount &account)
{
    const bool same = answer.value(u"login") == QJsonValue(account.login)
        && answer.value(u"server") == QJsonValue(account.server)
        && (!answer.contains(u"accountId") || answer.value(u"accountId") == QJsonValue(account.id));
    if (!same)
        throw FormatError(QStringLiteral("Account identity mismatch"));
}

qint64 count(const QJsonValue &value)
{
    if (!isJsonInteger(value) || value.toInteger() < 0)
        throw FormatError(QString());
    return value.toInteger();
}

bool isTrue(const QJsonValue &value)
{
    return value.isBool() && value.toBool();
}

} // namespace dez::strict
