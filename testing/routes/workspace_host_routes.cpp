#include "testing/routes/workspace_host_routes.h"

#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/core/store/preview_data.h"
#include "testing/routes/account_routes.h"

#include <QJsonArray>
#include <QSet>

namespace dez::testing {

namespace {
const QString kGet = QStringLiteral("GET");
}

WorkspaceHostRoutes::WorkspaceHostRoutes(ServerDouble &server, const AccountRoutes &accounts)
    : m_accounts(&accounts)
{
    server.route(kGet, QStringLiteral("/api/billing"), [this](const LoggedRequest &request) {
        if (!m_accounts->sessionCookie.isEmpty() && request.header("cookie") != m_accounts->sessionCookie)
            return DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Sign in again.")}}, 401);
        return DoubleReply::json(billingAnswer()).date(deviceNow());
    });
    server.route(kGet, QStringLiteral("/api/account-insights"),
                 [this](const LoggedRequest &request) { return accountView(request, true); });
    server.route(kGet, QStringLiteral("/api/mobile/review"),
                 [this](const LoggedRequest &request) { return accountView(request, false); });
}

QJsonObject WorkspaceHostRoutes::billingAnswer() const
{
    QJsonArray rows;
    QJsonObject selected;
    for (const QJsonObject &account : m_accounts->accounts) {
        rows.append(QJsonObject{{QStringLiteral("id"), account.value(u"id")},
                                {QStringLiteral("login"), account.value(u"login")},
                                {QStringLiteral("server"), account.value(u"server")},
                                {QStringLiteral("broker"), account.value(u"broker")},
                                {QStringLiteral("status"), account.value(u"status")},
                                {QStringLiteral("slotActive"), account.value(u"slotActive")}});
        if (selected.isEmpty() && account.value(u"status") == QJsonValue(QStringLiteral("approved")))
            selected = QJsonObject{{QStringLiteral("login"), account.value(u"login")},
                                   {QStringLiteral("server"), account.value(u"server")}};
    }
    QJsonObject answer{{QStringLiteral("accounts"), rows},
                       {QStringLiteral("selected"), selected},
                       {QStringLiteral("active"), m_accounts->active},
                       {QStringLiteral("serverTime"), m_accounts->serverNow()}};
    for (auto it = billingExtras.begin(); it != billingExtras.end(); ++it)
        answer.insert(it.key(), it.value());
    return answer;
}

QJsonObject WorkspaceHostRoutes::liveAnswer(const QString &accountId) const
{
    if (live.contains(accountId))
        return live.value(accountId);
    // The sample book, as the broker account of the asked id reports it.
    QJsonObject answer = previewData(QStringLiteral("/api/account-insights/live"), deviceNow());
    for (const QJsonObject &account : m_accounts->accounts) {
        if (account.value(u"id").toString() != accountId)
            continue;
        QJsonObject info = answer.value(u"info").toObject();
        info.insert(QStringLiteral("login"), account.value(u"login"));
        info.insert(QStringLiteral("server"), account.value(u"server"));
        answer.insert(QStringLiteral("info"), info);
    }
    return answer;
}

QJsonObject WorkspaceHostRoutes::historyAnswer(const QString &accountId) const
{
    if (history.contains(accountId))
        return history.value(accountId);
    return previewData(QStringLiteral("/api/mobile/review"), deviceNow());
}

DoubleReply WorkspaceHostRoutes::accountView(const LoggedRequest &request, bool insights) const
{
    if (!m_accounts->sessionCookie.isEmpty() && request.header("cookie") != m_accounts->sessionCookie)
        return DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Sign in again.")}}, 401);
    const QString id = request.query.queryItemValue(QStringLiteral("accountId"));
    if (failing.contains(id))
        return DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Broker data is unavailable.")}}, 503);
    const bool liveMode = insights && request.query.queryItemValue(QStringLiteral("mode")) == QStringLiteral("live");
    return DoubleReply::json(liveMode ? liveAnswer(id) : historyAnswer(id)).date(deviceNow());
}

WorkspaceHostRoutes &addWorkspaceHostDemo(ServerDouble &server, const AccountRoutes &accounts)
{
    // The demo's routes live as long as its server.
    auto *routes = new WorkspaceHostRoutes(server, accounts);
    QObject::connect(&server, &QObject::destroyed, [routes] { delete routes; });
    return *routes;
}

} // namespace dez::testing
