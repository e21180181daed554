/*
 * Answers the billing, insights and review GET paths of a server double from state the account
 * routes hold. The handlers read the public fields when a request arrives, so a change to them
 * shows in the next answer. Billing builds its answer directly, while the other two paths share
 * one function that checks the session, then the failing set, then picks the live or the history
 * answer. An answer stored for an account id wins; otherwise sample data is taken and adapted to
 * the account. The demo function creates the routes, ties their life to the server and fills in
 * the adjustments.
 */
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
        // An empty session cookie switches this check off. Otherwise the whole header must match,
        // so a request that sends a further cookie beside it also gets 401.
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
                                {QStringLiteral("slotActive"), account.value(u"slotActive")},
                                {QStringLiteral("connected"), connectedOf(account.value(u"id").toString())}});
        // The first approved account wins and later ones don't replace it: with pending, approved,
        // approved, the second is selected. With none approved, the answer carries an empty
        // object.
        if (selected.isEmpty() && account.value(u"status") == QJsonValue(QStringLiteral("approved")))
            selected = QJsonObject{{QStringLiteral("login"), account.value(u"login")},
                                   {QStringLiteral("server"), account.value(u"server")}};
    }
    QJsonObject answer{{QStringLiteral("accounts"), rows},
                       {QStringLiteral("selected"), selected},
                       {QStringLiteral("active"), m_accounts->active},
                       {QStringLiteral("serverTime"), m_accounts->serverNow()}};
    // Goes last, so an extra with a key set above, such as "active", replaces the computed value.
    for (auto it = billingExtras.begin(); it != billingExtras.end(); ++it)
        answer.insert(it.key(), it.value());
    return answer;
}

int WorkspaceHostRoutes::connectedOf(const QString &accountId) const
{
    // The MT5 link of the account, as its connection view tells it.
    const QJsonObject connection = m_accounts->mt5.value(accountId).value(u"connection").toObject();
    // An id without an MT5 entry has no state and so counts as 0.
    return connection.value(u"state") == QJsonValue(QStringLiteral("connected")) ? 1 : 0;
}

QJsonObject WorkspaceHostRoutes::liveAnswer(const QString &accountId) const
{
    // A stored answer goes out unchanged: neither the book nor the account's login and server is
    // written into it.
    if (live.contains(accountId))
        return live.value(accountId);
    // The sample book, as the broker account of the asked id reports it.
    QJsonObject answer = previewData(QStringLiteral("/api/account-insights/live"), deviceNow());
    // Calling an unset function would throw, hence the test first. A book that gives no value
    // keeps the sample positions, while an empty array replaces them with none.
    if (const std::optional<QJsonArray> held = book ? book(accountId) : std::nullopt) {
        QJsonArray positions;
        double floating = 0;
        for (const QJsonValue &value : *held) {
            const QJsonObject p = value.toObject();
            positions.append(QJsonObject{{QStringLiteral("ticket"), p.value(u"ticket")},
                                         {QStringLiteral("symbol"), p.value(u"symbol")},
                                         {QStringLiteral("side"), p.value(u"side")},
                                         {QStringLiteral("lots"), p.value(u"volume")},
                                         {QStringLiteral("profit"), p.value(u"profit")},
                                         {QStringLiteral("commission"), 0},
                                         {QStringLiteral("swap"), 0}});
            floating += p.value(u"profit").toDouble();
        }
        answer.insert(QStringLiteral("positions"), positions);
        QJsonObject info = answer.value(u"info").toObject();
        // Equity follows the listed positions: a balance of 10000 with profits of 120 and -45
        // gives 10075.
        info.insert(QStringLiteral("equity"), info.value(u"balance").toDouble() + floating);
        answer.insert(QStringLiteral("info"), info);
    }
    for (const QJsonObject &account : m_accounts->accounts) {
        if (account.value(u"id").toString() != accountId)
            continue;
        // Reads the info again from the answer, so the equity set from the book is kept. An id
        // that matches no account leaves the sample's login and server.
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
    QJsonObject answer = previewData(QStringLiteral("/api/mobile/review"), deviceNow());
    if (!adjustments.isEmpty()) {
        answer.insert(QStringLiteral("adjustments"), adjustments);
        answer.insert(QStringLiteral("adjustmentsComplete"), true);
    }
    return answer;
}

DoubleReply WorkspaceHostRoutes::accountView(const LoggedRequest &request, bool insights) const
{
    if (!m_accounts->sessionCookie.isEmpty() && request.header("cookie") != m_accounts->sessionCookie)
        return DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Sign in again.")}}, 401);
    const QString id = request.query.queryItemValue(QStringLiteral("accountId"));
    if (failing.contains(id))
        return DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Broker data is unavailable.")}}, 503);
    // On the insights path a missing or unknown mode falls to the history answer; the review path
    // gives history whatever its mode.
    const bool liveMode = insights && request.query.queryItemValue(QStringLiteral("mode")) == QStringLiteral("live");
    return DoubleReply::json(liveMode ? liveAnswer(id) : historyAnswer(id)).date(deviceNow());
}

WorkspaceHostRoutes &addWorkspaceHostDemo(ServerDouble &server, const AccountRoutes &accounts)
{
    // The demo's routes live as long as its server.
    auto *routes = new WorkspaceHostRoutes(server, accounts);
    // The reference returned below is valid only until the server is destroyed, and its holder
    // must not delete it.
    QObject::connect(&server, &QObject::destroyed, [routes] { delete routes; });
    // Oldest first, as the broker lists them: credits, a correction now and then, and charges.
    const QDate first = deviceNow().date().addDays(-70);
    // One entry a day, from 70 days ago to 7 days ago.
    for (int i = 0; i < 64; ++i) {
        // Corrections fall on 4, 13, 22 and so on, none of them a multiple of three, so they never
        // take a credit's place. The run starts credit, charge, charge, credit, correction,
        // charge.
        const QString kind = i % 9 == 4 ? QStringLiteral("Correction") : i % 3 == 0 ? QStringLiteral("Credit") : QStringLiteral("Broker charge");
        // Credits grow with the index, so entry 3 is 28; charges cycle through five amounts, so
        // entry 7 is -(1.2 + 2 * 0.35) = -1.9.
        const double amount = kind == u"Credit" ? 25.0 + i : kind == u"Correction" ? -12.5 : -(1.2 + (i % 5) * 0.35);
        routes->adjustments.append(QJsonObject{{QStringLiteral("kind"), kind},
                                               {QStringLiteral("day"), first.addDays(i).toString(Qt::ISODate)},
                                               {QStringLiteral("ticket"), 88410200 + i * 7},
                                               {QStringLiteral("amount"), amount}});
    }
    return *routes;
}

} // namespace dez::testing
