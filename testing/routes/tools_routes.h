#pragma once

#include "testing/server_double.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace dez::testing {

class AccountRoutes;
class WorkspaceHostRoutes;

// The Tools page's requests on the server double, over the answers an AccountRoutes keeps:
//   POST "/api/account"  the referral request (and its resubmission with the member's updatedAt);
//   POST "/api/mt5"      "connect", "reconnect", "retry_login" and "disconnect" of the account named
//                        by the x-dez-account-id header, each with exactly the keys it takes;
//                        "change_server" goes on to the routes installed before;
//   GET "/api/mt5"       the account's answer, by header or query; after a connect each read
//                        moves the hosted set-up one step on (queued, installing, checking,
//                        connected); the server change offer goes on to the routes before;
//   POST "/api/billing"  "quote": the plan's monthly cents times months and slots, less 5 % for
//                        3 months and 15 % for 12; other actions go on to the routes before.
// A connect never keeps the password: the routes note only that one came.
class ToolsRoutes {
public:
    struct Refusal {
        int status = 422;
        QString error;
    };

    // Installs the routes; they must not outlive this object, nor the account routes.
    ToolsRoutes(ServerDouble &server, AccountRoutes &accounts);
    ToolsRoutes(const ToolsRoutes &) = delete;
    ToolsRoutes &operator=(const ToolsRoutes &) = delete;

    // The plans the quote knows, by id: "price_cents".
    QHash<QString, QJsonObject> plans;
    // The next connect is refused with this answer.
    std::optional<Refusal> refuseConnect;
    // The next referral request is refused with this answer.
    std::optional<Refusal> refuseRequest;
    int connects = 0;
    int passwordsSeen = 0;

    // An MT5 answer whose password form is open: approved, service ready, set-up available, no
    // connection yet (what the hosted workspace's gate checks before it lets a connect out).
    static QJsonObject openMt5(const QString &id, const QString &login, const QString &server, const QString &broker);

private:
    DoubleReply mt5Action(const LoggedRequest &request);
    DoubleReply readMt5(const LoggedRequest &request);
    DoubleReply requestAccess(const LoggedRequest &request);
    DoubleReply quote(const LoggedRequest &request) const;

    AccountRoutes *m_accounts;
    QHash<QString, int> m_steps; // set-up steps left to read, by account id
};

// The price the double quotes for a plan record, a term and a slot count: the monthly cents
// times months and slots, less 5 % for 3 months and 15 % for 12; none for a term or count it
// does not sell; the coupon "DEZ10" takes 10 % more off as an affiliate discount.
struct QuotedPrice {
    qint64 amount = 0;
    qint64 savings = 0;
    qint64 discount = 0;
};
std::optional<QuotedPrice> quotedPrice(const QJsonObject &plan, const QJsonValue &months, const QJsonValue &quantity,
                                       const QJsonValue &coupon = {});

// The demo's Tools page: an account whose MT5 password form is open and moves on after a connect,
// a saved sign-in that can be reconnected or disconnected, and two published membership plans.
void addToolsDemo(ServerDouble &server, AccountRoutes &accounts, WorkspaceHostRoutes &host);

} // namespace dez::testing
