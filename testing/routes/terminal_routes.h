#pragma once

#include "testing/routes/account_routes.h"
#include "testing/server_double.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <utility>

namespace dez::testing {

// The compact terminal's reads and requests on the server double: "/api/broker-symbols",
// "/api/trading" (GET and the preview and submit POSTs), "/api/mobile/chart" (defaults and
// frames), "/api/workspace" preferences and the grant renewals of the trading sockets; the
// account, bot and automation answers come from the account routes inside. Every account added
// is ready for a manual order; tests edit the stored parts to script other states.
class TerminalRoutes {
public:
    static const QString kGeneration;

    TerminalRoutes(ServerDouble &server, QString ownerId);
    TerminalRoutes(const TerminalRoutes &) = delete;
    TerminalRoutes &operator=(const TerminalRoutes &) = delete;

    AccountRoutes accounts;
    QString generation = kGeneration;
    QHash<QString, QString> symbols; // broker symbol by instrument
    double bid = 2000;
    double spread = 0.3;
    QJsonObject manual;               // "manual" of every trading answer
    QHash<QString, QJsonArray> history; // request records by account id
    // Changes every trading answer just before it is sent.
    std::function<void(QJsonObject &)> editTrading;
    // The chart defaults ("kelvaro", "velmora", "strategy") of the seed read.
    QJsonObject chartDefaults;
    // Changes every chart answer just before it is sent.
    std::function<void(const QJsonObject &request, QJsonObject &answer)> editChart;
    // The status a submit ends in.
    QString submitStatus = QStringLiteral("filled");

    // Lists the account and gives its engine licence this generation and an applied command.
    void addAccount(const QString &id, const QString &login, const QString &server);
    QJsonObject tradingAnswer(const QString &accountId, const QString &symbol) const;
    QJsonObject chartAnswer(const QJsonObject &request) const;
    // One preview record as the server keeps it.
    QJsonObject previewRecord(const QString &id, const QJsonObject &input, qint64 lifetimeMs = 30000) const;
    // Turns the account's command channel on: the trading answers offer it, and its socket is ready
    // on open and answers each preview and submit as the POST would.
    void serveCommands(const QString &accountId);

private:
    DoubleReply reply(const QJsonObject &body, int status = 200) const;
    DoubleReply post(const LoggedRequest &request);
    // The answer to a preview or submit of the account, and its status.
    std::pair<QJsonObject, int> trade(const QString &accountId, const QJsonObject &body);
    QString loginOf(const QString &accountId) const;

    ServerDouble *m_server;
};

// The demo member's terminal data: one approved account trading gold with a moving quote. The
// routes live as long as the server.
TerminalRoutes &addTerminalDemoRoutes(ServerDouble &server);

// The length of one candle of a chart timeframe ("M5", "H1", "D"…); 300 for one it does not know.
qint64 timeframeSeconds(const QString &timeframe);

} // namespace dez::testing
