/*
 * Builds the list of merged accounts first and then picks one row from it, so whichever rule
 * decides, the caller gets the same merged shape. The picking rules run in a fixed order and the
 * first hit returns.
 */
#include "kelvaro_workspace/core/bots/selected_trading_account.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/store/dez_store.h"

namespace dez {

namespace {
QString text(const QJsonObject &o, QStringView key)
{
    return textValue(o.value(key), QString());
}

// A resource that holds no data reads as an empty object.
QJsonObject viewData(DezStore *store, const QString &key)
{
    const auto &data = store->resource(key)->data();
    return data ? *data : QJsonObject();
}
} // namespace

QJsonObject selectedTradingAccount(DezStore *store)
{
    if (!store)
        return {};
    const QJsonObject billing = viewData(store, QStringLiteral("billing"));
    const QList<QJsonObject> slots = objects(viewData(store, QStringLiteral("account-slots")).value(u"accounts"));
    QList<QJsonObject> rows;
    // row is a copy, so merging leaves the billing answer unchanged. On a shared key the slot's
    // value replaces the billing one, and an account without a slot is kept as it is.
    for (QJsonObject row : objects(billing.value(u"accounts"))) {
        for (const QJsonObject &slot : slots) {
            if (sameJson(slot.value(u"id"), row.value(u"id")) && sameJson(slot.value(u"login"), row.value(u"login"))
                && sameJson(slot.value(u"server"), row.value(u"server"))) {
                for (auto it = slot.begin(); it != slot.end(); ++it)
                    row.insert(it.key(), it.value());
                break;
            }
        }
        rows << row;
    }
    if (!store->accountId().isEmpty()) {
        for (const QJsonObject &row : rows) {
            if (text(row, u"id") == store->accountId())
                return row;
        }
        // An account set in the store is final: if no row has its id, the result is empty rather
        // than another account.
        return {};
    }
    const QJsonObject selected = object(billing.value(u"selected"));
    for (const QJsonObject &row : rows) {
        if (!selected.isEmpty() && sameJson(row.value(u"login"), selected.value(u"login"))
            && sameJson(row.value(u"server"), selected.value(u"server")))
            return row;
    }
    // This fallback matches the login alone, without the server, so the first row with that login
    // wins.
    const QString trading = store->member() ? text(*store->member(), u"trading_account") : QString();
    for (const QJsonObject &row : rows) {
        if (!trading.isEmpty() && text(row, u"login") == trading)
            return row;
    }
    for (const QJsonObject &row : rows) {
        if (text(row, u"status") == u"approved")
            return row;
    }
    return {};
}

} // namespace dez
