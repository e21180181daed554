#pragma once

#include "testing/server_double.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace dez::testing {

class WorkspaceHostRoutes;

// The trade ticket's side of the Dez server on the server double: GET "/api/trading" (the trading
// state of the account named by the x-dez-account-id header or the accountId query; with
// mode=execution the same state for the follow, with mode=timing the read-only timing probe),
// POST "/api/trading" with the actions "preview", "submit", "quick", "position-confirm" (the
// chart's confirmed close or stop and target change of a listed position), "one-tap" and
// "manual-access", the grant renewal of "/api/trading/stream" and its web socket. Previews of
// position changes ("close", "modify") price the position given. Every account added trades gold
// on the maker's own route with manual trading on; tests edit the stored parts to script other
// states.
class TicketRoutes {
public:
    explicit TicketRoutes(ServerDouble &server);
    TicketRoutes(const TicketRoutes &) = delete;
    TicketRoutes &operator=(const TicketRoutes &) = delete;

    struct Account {
        QString login;
        QString server;
        QJsonObject manual;
        QJsonArray positions;
        QJsonArray history;
        // The closed trades of the book; a position closed on the chart joins them.
        QJsonArray closedTrades;
    };

    QString generation = QStringLiteral("5a0c3e52-7b1d-4f6e-9a84-0d2c6b1e3f70");
    QString provider = QStringLiteral("dez");
    QString broker = QStringLiteral("Kelvaro Markets");
    QStringList symbols{QStringLiteral("XAUUSD")};
    double bid = 2000;
    double spread = 0.3;
    qint64 previewLifetimeMs = 30000;
    // Previews answer {"pending": true} with a "checking" record that the next read shows in
    // this status (a "preview", or for example "rejected").
    bool pendingPreviews = false;
    QString pendingEnd = QStringLiteral("preview");
    // The status a submit or a one-tap order ends in, and its broker message.
    QString sendStatus = QStringLiteral("filled");
    QString sendMessage = QStringLiteral("Order filled.");
    // The status a confirmed position change ends in ("applied" for a change where this says
    // "filled"), and its broker message.
    QString confirmStatus = QStringLiteral("filled");
    QString confirmMessage = QStringLiteral("Done.");
    // Sends ("quick", "submit" and "position-confirm") that the desk records and books but whose answer is lost on
    // the way back: the client gets 502.
    int lostSendAnswers = 0;
    QHash<QString, Account> accounts;
    // Changes every trading answer just before it is sent.
    std::function<void(QJsonObject &)> editTrading;
    // Changes every preview record of a side ("preview", "quick") before it is kept and answered.
    std::function<void(QJsonObject &)> editPreview;
    // The read-only timing probe (GET with mode=timing): the account's login and server, the
    // round trip to the native connector and the server's stages, each {"name", "ms"}.
    int nativeRoundTripMs = 42;
    QJsonArray timingStages{QJsonObject{{QStringLiteral("name"), QStringLiteral("auth")}, {QStringLiteral("ms"), 3}},
                            QJsonObject{{QStringLiteral("name"), QStringLiteral("native")}, {QStringLiteral("ms"), 40}}};
    std::function<void(QJsonObject &)> editTiming;

    void addAccount(const QString &id, const QString &login, const QString &server);
    QJsonObject tradingAnswer(const QString &accountId, const QString &symbol) const;
    QJsonObject timingAnswer(const QString &accountId) const;
    // A position as the broker book lists it.
    static QJsonObject position(const QString &identifier, const QString &side, double volume, double openPrice,
                                double profit, double stopLoss = 0, double takeProfit = 0);

private:
    DoubleReply reply(const QJsonObject &body, int status = 200) const;
    DoubleReply post(const LoggedRequest &request);
    static QString accountOf(const LoggedRequest &request);

    ServerDouble *m_server;
};

// The demo's trading desk: every account of the list (maps with "id", "login" and "server")
// holds two gold positions and two closed gold trades, with a quote that moves every second on the trading stream. The
// routes live as long as the server.
TicketRoutes &addTicketDemo(ServerDouble &server, const QList<QJsonObject> &accounts);
// The workspace views' book of each of the desk's accounts is the one the desk manages, so that
// the dashboard and the positions page list the positions the trade ticket shows.
void showDeskBook(WorkspaceHostRoutes &host, const TicketRoutes &desk);

} // namespace dez::testing
