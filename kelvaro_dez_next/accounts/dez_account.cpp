#include "kelvaro_dez_next/accounts/dez_account.h"

#include "kelvaro_dez_next/accounts/account_readers.h"
#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/base/failure.h"

#include <QRegularExpression>
#include <QSet>

#include <cstdlib>

namespace dez {

DezAccount DezAccount::fromJson(const QJsonObject &map)
{
    static const QRegularExpression idForm(QRegularExpression::anchoredPattern(QStringLiteral("[-A-Za-z0-9]{1,200}")));
    DezAccount account;
    account.id = strict::textValue(map.value(u"id"));
    if (!idForm.match(account.id).hasMatch())
        throw FormatError(QString());
    account.login = strict::textValue(map.value(u"login"));
    account.server = strict::textValue(map.value(u"server"));
    account.broker = strict::textValue(map.value(u"broker"));
    const QJsonValue status = map.value(u"status");
    account.approved = status.isString() && status.toString() == u"approved";
    const QJsonValue slot = map.value(u"slotActive");
    if (!slot.isBool())
        throw FormatError(QString());
    account.slotActive = slot.toBool();
    return account;
}

DezAccountRef AccountCatalog::account(const QString &id) const
{
    const qsizetype at = indexOf(id);
    return at < 0 ? nullptr : accounts.at(at);
}

qsizetype AccountCatalog::indexOf(const QString &id) const
{
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        if (accounts.at(i)->id == id)
            return i;
    }
    return -1;
}

bool AccountCatalog::holds(const DezAccountRef &account) const
{
    if (!account)
        return false;
    for (const DezAccountRef &own : accounts) {
        if (own.get() == account.get())
            return true;
    }
    return false;
}

AccountCatalog AccountCatalog::parse(const QJsonObject &answer, const AuthSession &session)
{
    if (answer.value(u"ownerId") != QJsonValue(session.identity.id))
        throw FormatError(QString());
    AccountCatalog catalog;
    catalog.ownerId = session.identity.id;
    QSet<QString> ids;
    QSet<QString> pairs;
    for (const QJsonObject &map : strict::objects(answer.value(u"accounts"), kMaxAccounts)) {
        auto account = std::make_shared<const DezAccount>(DezAccount::fromJson(map));
        catalog.accounts.append(std::move(account));
    }
    for (const DezAccountRef &account : catalog.accounts) {
        if (ids.contains(account->id))
            throw FormatError(QString());
        ids.insert(account->id);
    }
    for (const DezAccountRef &account : catalog.accounts) {
        const QString pair = account->login + u'|' + account->server;
        if (pairs.contains(pair))
            throw FormatError(QString());
        pairs.insert(pair);
    }
    const qint64 serverTime = strict::count(answer.value(u"serverTime"));
    if (std::llabs(DezClock::nowMillis() - serverTime) > kClockWindowMs)
        throw FormatError(QStringLiteral("Account status is not current"));
    const QJsonValue active = answer.value(u"active");
    if (!active.isBool())
        throw FormatError(QString());
    catalog.active = active.toBool();
    catalog.referral = strict::isTrue(answer.value(u"referral"));
    return catalog;
}

} // namespace dez
