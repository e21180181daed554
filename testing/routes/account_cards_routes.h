#pragma once

#include "testing/server_double.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace dez::testing {

class AccountRoutes;

// The server change of an account on the server double: GET "/api/mt5?serverChange=1" answers the
// account's offer, POST "/api/mt5" with the action "change_server" moves the account when the body
// holds exactly the expected keys, names the account's login and current server, and picks a
// listed server that differs from it. Other requests to these paths go to the AccountRoutes.
class AccountCardRoutes {
public:
    struct Offer {
        QString broker;
        QStringList servers;
        bool allowed = true;
        QString reason;
    };

    AccountCardRoutes(ServerDouble &server, AccountRoutes &accounts);
    AccountCardRoutes(const AccountCardRoutes &) = delete;
    AccountCardRoutes &operator=(const AccountCardRoutes &) = delete;

    QHash<QString, Offer> offers; // by account id
    // The answer's "message" on a change; empty sends none.
    QString changedMessage;

    static QString accountOf(const LoggedRequest &request);

private:
    DoubleReply offer(const LoggedRequest &request) const;
    DoubleReply change(const LoggedRequest &request);
    QJsonObject account(const QString &id) const;

    AccountRoutes *m_accounts;
};

// The demo account's set-up journey (steps, an action, polling) and a server change offer.
void addAccountCardsDemo(ServerDouble &server, AccountRoutes &accounts);

} // namespace dez::testing
