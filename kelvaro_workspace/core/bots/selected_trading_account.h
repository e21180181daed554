#pragma once

#include <QJsonObject>
#include <QString>

namespace dez {

class DezStore;

// The account the workspace acts on: the billing account merged with its account-slot row (same id,
// login and server); the store's account when set, else the billing answer's selected one, else the
// member's trading account, else the first approved one; empty when none.
QJsonObject selectedTradingAccount(DezStore *store);

} // namespace dez
