#include "kelvaro_workspace/core/bots/selected_trading_account.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/store/dez_store.h"

namespace dez {

namespace {
QString idOf(const QJsonObject &record)
{
    return textValue(record.value(u"id"), QString());
}

QJsonObject merged(const QJsonObject &account, const QJsonObject &slots)
{
    QJsonObject out = account;
    for (const QJsonObject &row : objects(slots.value(u"accounts"))) {
        if (idOf(row) != idOf(account))
            continue;
        for (auto it = row.begin(); it != row.end(); ++it) {
            if (!out.contains(it.key()))
                out.insert(it.key(), it.value());
        }
    }
    return out;
}
} // namespace

QJsonObject selectedTradingAccount(const QJsonObject &billing, const QJsonObject &slots, const QString &accountId)
{
    QList<QJsonObject> accounts = objects(billing.value(u"accounts"));
    if (accounts.isEmpty())
        accounts = objects(slots.value(u"accounts"));
    const auto find = [&accounts](const QString &id) -> QJsonObject {
        for (const QJsonObject &a : accounts) {
            if (!id.isEmpty() && idOf(a) == id)
                return a;
        }
        return {};
    };
    QJsonObject chosen = find(accountId);
    if (chosen.isEmpty() && accountId.isEmpty()) {
        chosen = find(textValue(billing.value(u"selectedAccountId"), QString()));
        if (chosen.isEmpty()) {
            for (const QJsonObject &a : accounts) {
                if (a.value(u"status").toString() == u"approved") {
                    chosen = a;
                    break;
                }
            }
        }
    }
    return chosen.isEmpty() ? chosen : merged(chosen, slots);
}

QJsonObject selectedTradingAccount(DezStore *store)
{
    if (!store)
        return {};
    const auto billing = store->resource(QStringLiteral("billing"))->data();
    const auto slots = store->resource(QStringLiteral("account-slots"))->data();
    return selectedTradingAccount(billing.value_or(QJsonObject()), slots.value_or(QJsonObject()), store->accountId());
}

} // namespace dez
