#pragma once

#include "testing/server_double.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

namespace dez::testing {

class AccountRoutes;
class WorkspaceHostRoutes;

// The trading accounts of the Tools page on the server double, over the answers an AccountRoutes
// and a WorkspaceHostRoutes keep:
//   POST "/api/accounts"          "request" (broker, login, server, note) lists a pending account;
//                                 "activate" and "release" (id) add and drop its included slot;
//   GET "/api/accounts/summary"   the account routes' summary with "capacity", "occupied" and each
//                                 row's set-up extras;
//   GET "/api/accounts/removal"   the review of an account (query accountId, optional requestId):
//                                 ready, with a review token good for 90 seconds and the job of the
//                                 request id when there is one; each read moves a job on a step
//                                 (queued, cleanup, complete), and a complete job frees the slot;
//   POST "/api/accounts/removal"  takes exactly ownerId, accountId, requestId, confirm true and the
//                                 review, and answers the queued job; the same request id again
//                                 answers the job it already made.
class TradingAccountsRoutes {
public:
    // Installs the routes; they must not outlive this object nor the routes it reads.
    TradingAccountsRoutes(ServerDouble &server, AccountRoutes &accounts, WorkspaceHostRoutes &host);
    ~TradingAccountsRoutes();
    TradingAccountsRoutes(const TradingAccountsRoutes &) = delete;
    TradingAccountsRoutes &operator=(const TradingAccountsRoutes &) = delete;

    int capacity = 3;
    // Merged into the summary row of the account with that id (progress, nextAction, title,
    // detail, working, observer_state, email_status, last_seen).
    QHash<QString, QJsonObject> summaryExtras;
    // The removal jobs by request id.
    QHash<QString, QJsonObject> jobs;
    int removalPosts = 0;

private:
    DoubleReply accountAction(const LoggedRequest &request);
    void dress(QJsonObject &answer) const;
    DoubleReply review(const LoggedRequest &request);
    DoubleReply removal(const LoggedRequest &request);
    QJsonArray slotRows() const;
    void setSlot(const QString &accountId, bool held);

    AccountRoutes *m_accounts;
    WorkspaceHostRoutes *m_host;
};

// The demo's trading accounts: a capacity of three slots, set-up progress for every account, and
// one more approved account whose included slot can be released or removed.
void addTradingAccountsDemo(ServerDouble &server, AccountRoutes &accounts, WorkspaceHostRoutes &host);

} // namespace dez::testing
