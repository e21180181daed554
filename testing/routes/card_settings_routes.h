#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace dez::testing {

class ServerDouble;

// The member's trader card settings on "/api/kelvaro-feed": GET with card=1 answers `settings`
// ({"parts", "published", "show", "accountId", "accounts"}); POST "card-settings" checks the body
// as the server does, keeps the choice and answers {"published", "show", "accountId"}, or 400
// with `refusal` when one is set. Other requests are passed on to the routes installed before.
struct CardSettingsRoutes {
    QJsonObject settings;
    QString refusal;
};

CardSettingsRoutes &addCardSettingsRoutes(ServerDouble &server, CardSettingsRoutes routes);

// The demo's settings: all six parts offered, the card published for the first account with its
// curve, activity and markets; a server whose name holds "Demo" is a demo account.
CardSettingsRoutes demoCardSettings(const QList<QJsonObject> &accounts);

} // namespace dez::testing
