#pragma once

#include "testing/server_double.h"

#include <QHash>
#include <QSet>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace dez::testing {

class AccountRoutes;

// The workspace views a hosted workspace reads on the server double: "/api/billing" (the member's
// accounts, from the account routes' summary list), "/api/account-insights" (the live account
// with mode "live", a home period with mode "history") and "/api/mobile/review" (a month or all
// history). Answers are kept per account id; an account without one gets the sample answers.
// A failing account answers 503 on the insights and review paths until it is cleared.
class WorkspaceHostRoutes {
public:
    // Installs the routes; the routes must not outlive this object, nor the account routes.
    WorkspaceHostRoutes(ServerDouble &server, const AccountRoutes &accounts);
    WorkspaceHostRoutes(const WorkspaceHostRoutes &) = delete;
    WorkspaceHostRoutes &operator=(const WorkspaceHostRoutes &) = delete;

    QHash<QString, QJsonObject> live;
    QHash<QString, QJsonObject> history;
    QSet<QString> failing;
    // Further fields of the billing answer (plans, access, slots).
    QJsonObject billingExtras;
    // The broker book of an account that another double keeps (the trading desk's positions),
    // so that the live view lists the positions the trade ticket shows; none leaves the sample's.
    std::function<std::optional<QJsonArray>(const QString &accountId)> book;
    // The broker adjustments the sample history answers carry (credits, corrections, charges);
    // none leaves them out, as the sample answer does.
    QJsonArray adjustments;

    QJsonObject billingAnswer() const;
    QJsonObject liveAnswer(const QString &accountId) const;
    QJsonObject historyAnswer(const QString &accountId) const;

private:
    DoubleReply accountView(const LoggedRequest &request, bool insights) const;
    int connectedOf(const QString &accountId) const;

    const AccountRoutes *m_accounts;
};

// The demo's workspace views: the demo member's ready account shows a balance, two open
// positions, a month of trades and more broker adjustments than one page of them holds.
WorkspaceHostRoutes &addWorkspaceHostDemo(ServerDouble &server, const AccountRoutes &accounts);

} // namespace dez::testing
