#pragma once

#include <QJsonObject>
#include <QString>

namespace dez {

class DezStore;

// The account the workspace acts on, as a billing account merged with the account-slot row of the
// same id: the store's account when set, else the billing answer's selected one, else the first
// approved one; empty when none.
QJsonObject selectedTradingAccount(const QJsonObject &billing, const QJsonObject &slots, const QString &accountId);
// The same over the store's "billing" and "account-slots" views.
QJsonObject selectedTradingAccount(DezStore *store);

} // namespace dez
