#include "testing/routes/terminal_page_routes.h"

#include "kelvaro_workspace/core/base/time_source.h"
#include "testing/routes/account_routes.h"
#include "testing/routes/terminal_routes.h"
#include "testing/routes/trading_frames.h"

#include <QTimer>

#include <memory>

namespace dez::testing {

namespace {
// Where each broker symbol quotes; gold follows the terminal routes' own moving bid.
struct DemoPrices {
    QHash<QString, double> bid{{QStringLiteral("EURUSD"), 1.08421},
                               {QStringLiteral("GBPUSD"), 1.26547},
                               {QStringLiteral("USDJPY"), 151.326}};
    QHash<QString, double> spread{{QStringLiteral("EURUSD"), 0.00012},
                                  {QStringLiteral("GBPUSD"), 0.00015},
                                  {QStringLiteral("USDJPY"), 0.014}};
    qint64 sequence = 0;
};

QJsonObject demoPosition(double bid)
{
    return QJsonObject{{QStringLiteral("ticket"), 4810231},
                       {QStringLiteral("identifier"), 4810231},
                       {QStringLiteral("symbol"), QStringLiteral("XAUUSD")},
                       {QStringLiteral("side"), QStringLiteral("buy")},
                       {QStringLiteral("volume"), 0.05},
                       {QStringLiteral("stopLoss"), bid - 8},
                       {QStringLiteral("takeProfit"), bid + 16}};
}

void priceQuote(QJsonObject &quote, double bid, double spread)
{
    quote.insert(QStringLiteral("bid"), bid);
    quote.insert(QStringLiteral("ask"), bid + spread);
}
} // namespace

void addTerminalPageDemo(ServerDouble &server, TerminalRoutes &terminal, AccountRoutes &members)
{
    server.socketRoute(kTradingStreamPath, SocketScript{});
    auto prices = std::make_shared<DemoPrices>();
    QString readyAccount;
    for (const QJsonObject &account : members.accounts) {
        const QString id = account.value(u"id").toString();
        if (account.value(u"status").toString() != u"approved" || !account.value(u"slotActive").toBool())
            continue;
        if (readyAccount.isEmpty())
            readyAccount = id;
        terminal.accounts.accounts.append(account);
        terminal.history.insert(id, QJsonArray());
        members.editRemote(id, [&terminal](QJsonObject &remote) {
            remote.insert(QStringLiteral("generation"), terminal.generation);
            remote.insert(QStringLiteral("command"), QJsonObject{{QStringLiteral("status"), QStringLiteral("applied")}});
        });
        members.editSuite(id, [&terminal](QJsonObject &suite) {
            suite.insert(QStringLiteral("generation"), terminal.generation);
        });
    }
    TerminalRoutes *routes = &terminal;
    terminal.editTrading = [prices, routes, readyAccount](QJsonObject &answer) {
        const QString symbol = answer.value(u"quote").toObject().value(u"symbol").toString();
        if (prices->bid.contains(symbol)) {
            QJsonObject quote = answer.value(u"quote").toObject();
            priceQuote(quote, prices->bid.value(symbol), prices->spread.value(symbol));
            answer.insert(QStringLiteral("quote"), quote);
            QJsonObject spec = answer.value(u"spec").toObject();
            const bool yen = symbol == u"USDJPY";
            spec.insert(QStringLiteral("tickSize"), yen ? 0.001 : 0.00001);
            spec.insert(QStringLiteral("point"), yen ? 0.001 : 0.00001);
            spec.insert(QStringLiteral("digits"), yen ? 3 : 5);
            answer.insert(QStringLiteral("spec"), spec);
        }
        if (answer.value(u"accountId").toString() == readyAccount)
            answer.insert(QStringLiteral("positions"), QJsonArray{demoPosition(routes->bid)});
    };

    auto *feed = new QTimer(&server);
    QObject::connect(feed, &QTimer::timeout, &server, [&server, prices, routes, &members] {
        ++prices->sequence;
        const double step = ((prices->sequence * 7) % 5 - 2) * 0.00002;
        for (auto it = prices->bid.begin(); it != prices->bid.end(); ++it)
            it.value() += it.key() == u"USDJPY" ? step * 100 : step;
        for (DoubleSocket *socket : server.sockets(kTradingStreamPath)) {
            const QUrlQuery &query = socket->handshake().query;
            const QString id = query.queryItemValue(QStringLiteral("accountId"));
            const QString symbol = query.queryItemValue(QStringLiteral("symbol"));
            QString login;
            QString serverName;
            for (const QJsonObject &account : members.accounts) {
                if (account.value(u"id").toString() == id) {
                    login = account.value(u"login").toString();
                    serverName = account.value(u"server").toString();
                }
            }
            if (login.isEmpty())
                continue;
            QJsonObject frame = quoteFrame(prices->sequence, deviceNowMillis(), symbol, login, serverName);
            frame.insert(QStringLiteral("generation"), routes->generation);
            QJsonObject market = frame.value(u"market").toObject();
            QJsonObject quote = market.value(u"quote").toObject();
            priceQuote(quote, prices->bid.value(symbol, routes->bid), prices->spread.value(symbol, routes->spread));
            market.insert(QStringLiteral("quote"), quote);
            frame.insert(QStringLiteral("market"), market);
            socket->sendJson(frame);
        }
    });
    feed->start(1000);
}

} // namespace dez::testing
