#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>

class QWidget;

namespace dez {

class DezStore;

// The trade ticket of an instrument in its quick-trade form, in a panel over the context's
// window; completes when the panel closes.
QCoro::Task<> tradeSheet(QWidget *context, DezStore *store, QString instrument);
// The trade ticket for one position ("close" or "modify"), bound to the position's symbol,
// login and server, with an optional proposed {stop, target}; completes when the panel closes.
QCoro::Task<> positionTradeSheet(QWidget *context, DezStore *store, QString instrument, QJsonObject position,
                                 QString action, std::optional<QJsonObject> protection = std::nullopt);

} // namespace dez
