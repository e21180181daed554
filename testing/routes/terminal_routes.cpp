/*
 * Plays the server side of a trading terminal: handlers registered on a server double answer from
 * fields that a test can edit between requests. Previews and submits run through the same code
 * whether they come by POST or over the command socket, and both work on the records kept per
 * account, which trading reads are then given. Charts, order records and quotes start from one
 * shared bid. Accounts must be added before the command socket is set up, because its opening
 * frame is built from their details. The demo setup adds one account and a timer that moves the
 * bid and sends it to the open streams.
 */
#include "testing/routes/terminal_routes.h"

#include "kelvaro_workspace/core/base/time_source.h"
#include "testing/routes/trading_frames.h"

#include <QJsonDocument>
#include <QTimer>

#include <memory>

namespace dez::testing {

namespace {
const QString kGet = QStringLiteral("GET");
const QString kPost = QStringLiteral("POST");
} // namespace

qint64 timeframeSeconds(const QString &timeframe)
{
    // D and D1 are two names for the same day length. The fallback for an unknown name must stay
    // above zero, because chartAnswer divides by the result.
    static const QHash<QString, qint64> seconds = {
        {QStringLiteral("M1"), 60},     {QStringLiteral("M5"), 300},   {QStringLiteral("M15"), 900},
        {QStringLiteral("M30"), 1800},  {QStringLiteral("H1"), 3600},  {QStringLiteral("H4"), 14400},
        {QStringLiteral("D"), 86400},   {QStringLiteral("D1"), 86400}};
    return seconds.value(timeframe, 300);
}

const QString TerminalRoutes::kGeneration = QStringLiteral("0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9");

// The handlers capture this and read the fields when a request arrives, so edits made after
// construction show in the next answer. The object must outlive the last request the server hands
// to them.
TerminalRoutes::TerminalRoutes(ServerDouble &server, QString ownerId)
    : accounts(server, std::move(ownerId))
    , m_server(&server)
{
    symbols = {{QStringLiteral("XAU_USD"), QStringLiteral("XAUUSD")},
               {QStringLiteral("EUR_USD"), QStringLiteral("EURUSD")},
               {QStringLiteral("GBP_USD"), QStringLiteral("GBPUSD")},
               {QStringLiteral("USD_JPY"), QStringLiteral("USDJPY")}};
    manual = QJsonObject{{QStringLiteral("released"), true}, {QStringLiteral("ready"), true},
                         {QStringLiteral("enabled"), true},  {QStringLiteral("protocol"), 2},
                         {QStringLiteral("commandChannel"), false}};
    server.route(kGet, QStringLiteral("/api/broker-symbols"), [this](const LoggedRequest &r) {
        const QString symbol = symbols.value(r.query.queryItemValue(QStringLiteral("instrument")));
        // An instrument that is not in the table gives a null "mapped" rather than an error, so
        // emptying or changing symbols is enough to script an unmapped market.
        return reply(QJsonObject{{QStringLiteral("mapped"), symbol.isEmpty() ? QJsonValue() : QJsonValue(symbol)},
                                 {QStringLiteral("candidates"), QJsonArray()}});
    });
    server.route(kGet, QStringLiteral("/api/trading"), [this](const LoggedRequest &r) {
        const QString id = r.query.queryItemValue(QStringLiteral("accountId"));
        // loginOf gives a null string when no account has this id, which is what separates an
        // unknown account from a listed one here.
        if (loginOf(id).isNull())
            return reply(QJsonObject{{QStringLiteral("error"), QStringLiteral("Account not found")}}, 404);
        return reply(tradingAnswer(id, r.query.queryItemValue(QStringLiteral("symbol"))));
    });
    server.route(kPost, QStringLiteral("/api/trading"), [this](const LoggedRequest &r) { return post(r); });
    chartDefaults = QJsonObject{{QStringLiteral("kelvaro"), QJsonObject{{QStringLiteral("length"), 20}}},
                                {QStringLiteral("velmora"), QJsonObject{{QStringLiteral("length"), 14}}},
                                {QStringLiteral("strategy"), QJsonObject()}};
    server.route(kGet, QStringLiteral("/api/mobile/chart"), [this](const LoggedRequest &) { return reply(chartDefaults); });
    server.route(kPost, QStringLiteral("/api/mobile/chart"),
                 [this](const LoggedRequest &r) { return reply(chartAnswer(r.json())); });
    server.route(kGet, QStringLiteral("/api/workspace"), [this](const LoggedRequest &) {
        return reply(QJsonObject{{QStringLiteral("key"), QStringLiteral("preferences")},
                                 {QStringLiteral("revision"), 0},
                                 {QStringLiteral("value"), QJsonObject()}});
    });
    // The socket paths also answer a plain GET, and that is where a client renews its grant. The
    // socket script for commands is registered separately, in serveCommands.
    for (const QString &path : {kTradingStreamPath, kTradingCommandsPath}) {
        server.route(kGet, path, [this](const LoggedRequest &) {
            return reply(QJsonObject{{QStringLiteral("grant"), QStringLiteral("grant-renewed")}});
        });
    }
}

DoubleReply TerminalRoutes::reply(const QJsonObject &body, int status) const
{
    // The reply date comes from the device clock, while the times inside most bodies come from
    // accounts.serverNow().
    return DoubleReply::json(body, status).date(deviceNow());
}

QString TerminalRoutes::loginOf(const QString &accountId) const
{
    for (const QJsonObject &account : accounts.accounts) {
        if (account.value(u"id").toString() == accountId)
            return account.value(u"login").toString();
    }
    return QString();
}

void TerminalRoutes::addAccount(const QString &id, const QString &login, const QString &server)
{
    accounts.addAccount(id, login, server);
    // The account is added first because both edits find it by id. They write the generation held
    // when they run, whereas trading answers read the field afresh, so a generation changed later
    // makes the two differ.
    accounts.editRemote(id, [this](QJsonObject &remote) {
        remote.insert(QStringLiteral("generation"), generation);
        remote.insert(QStringLiteral("command"), QJsonObject{{QStringLiteral("status"), QStringLiteral("applied")}});
    });
    accounts.editSuite(id, [this](QJsonObject &suite) { suite.insert(QStringLiteral("generation"), generation); });
    // Starts the account with no records; adding the same id again drops the ones it had.
    history.insert(id, QJsonArray());
}

QJsonObject TerminalRoutes::tradingAnswer(const QString &accountId, const QString &symbol) const
{
    QJsonObject login;
    for (const QJsonObject &account : accounts.accounts) {
        if (account.value(u"id").toString() == accountId)
            login = account;
    }
    QJsonObject answer = tradingStateAnswer(accountId, login.value(u"login"), login.value(u"server"), accounts.serverNow(),
                                            generation, manual, symbol, bid, spread, history.value(accountId));
    // Runs last, so the hook sees the complete answer and can override any part of it.
    if (editTrading)
        editTrading(answer);
    return answer;
}

QJsonObject TerminalRoutes::previewRecord(const QString &id, const QJsonObject &input, qint64 lifetimeMs) const
{
    return previewOrderRecord(id, generation, input, accounts.serverNow(), bid, spread, lifetimeMs);
}

DoubleReply TerminalRoutes::post(const LoggedRequest &request)
{
    const auto [answer, status] = trade(request.query.queryItemValue(QStringLiteral("accountId")), request.json());
    return reply(answer, status);
}

void TerminalRoutes::serveCommands(const QString &accountId)
{
    // The flag sits in the one manual object that all accounts share, so every trading answer
    // offers the channel from now on, while the socket trades only for accountId.
    manual.insert(QStringLiteral("commandChannel"), true);
    QJsonObject account;
    for (const QJsonObject &a : accounts.accounts) {
        if (a.value(u"id").toString() == accountId)
            account = a;
    }
    SocketScript script;
    // The ready frame is built once, now: login, server and generation keep the values they have
    // at this call. An account that is not yet listed would leave login and server empty.
    script.framesOnOpen = {frameText(commandReadyFrame(generation, 300000, account.value(u"login").toString(),
                                                       account.value(u"server").toString()))};
    script.onMessage = [this, accountId](DoubleSocket *socket, const QString &text) {
        const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
        // Text that does not parse as a JSON object becomes an empty object, has no type and is
        // dropped here without an answer.
        if (frame.value(u"type") != QJsonValue(QStringLiteral("command")))
            return;
        const auto [answer, status] = trade(accountId, frame.value(u"request").toObject());
        // The requestId is echoed so that the client can match the result to its command. A status
        // of 200 gives ok true with the order as "value"; 409 gives ok false with the error text
        // and the status.
        QJsonObject result{{QStringLiteral("type"), QStringLiteral("command-result")},
                           {QStringLiteral("requestId"), frame.value(u"requestId")},
                           {QStringLiteral("ok"), status < 400}};
        if (status < 400) {
            result.insert(QStringLiteral("value"), answer.value(u"order"));
        } else {
            result.insert(QStringLiteral("error"), answer.value(u"error"));
            result.insert(QStringLiteral("status"), status);
        }
        socket->sendJson(result);
    };
    m_server->socketRoute(kTradingCommandsPath, std::move(script));
}

std::pair<QJsonObject, int> TerminalRoutes::trade(const QString &accountId, const QJsonObject &body)
{
    const QString id = body.value(u"id").toString();
    // This is a copy, so both branches have to insert the changed array back into history for
    // later reads to see it.
    QJsonArray records = history.value(accountId);
    const QString action = body.value(u"action").toString();
    if (action == u"preview") {
        const QJsonObject record = previewRecord(id, body.value(u"input").toObject());
        records.append(record);
        history.insert(accountId, records);
        return {QJsonObject{{QStringLiteral("order"), record}}, 200};
    }
    // The action is part of the loop condition: for anything but a submit the body never runs and
    // control falls through to the 409, the same answer an unknown id gets.
    for (qsizetype i = 0; action == u"submit" && i < records.size(); ++i) {
        QJsonObject record = records.at(i).toObject();
        if (record.value(u"id").toString() != id)
            continue;
        record.insert(QStringLiteral("status"), submitStatus);
        record.insert(QStringLiteral("phase"), QStringLiteral("send"));
        record.insert(QStringLiteral("updatedAt"), accounts.serverNow());
        record.insert(QStringLiteral("result"), QJsonObject{{QStringLiteral("message"), QStringLiteral("Order filled.")}});
        records.replace(i, record);
        history.insert(accountId, records);
        return {QJsonObject{{QStringLiteral("order"), record}}, 200};
    }
    return {QJsonObject{{QStringLiteral("error"), QStringLiteral("Unknown broker request.")}}, 409};
}

QJsonObject TerminalRoutes::chartAnswer(const QJsonObject &request) const
{
    const QString timeframe = request.value(u"timeframe").toString();
    const qint64 step = timeframeSeconds(timeframe);
    // Integer division rounds down to the start of the running candle: at second 1000123 with M5,
    // 1000123 / 300 is 3333, so last is 999900.
    qint64 last = deviceNowMillis() / 1000 / step * step;
    // A history page ends before the time it was asked for, as the server's do.
    const qint64 oldest = last - 2000 * step; // the history the demo holds
    const bool historical = request.value(u"historical").toBool();
    // Subtracting one keeps the page strictly before the requested time even when that time is
    // itself a candle start: before 999900 gives 999899 / 300 = 3332, so last becomes 999600. The
    // oldest limit was taken earlier and still counts from the present.
    if (historical && request.value(u"before").isDouble())
        last = std::min(last, (request.value(u"before").toInteger() - 1) / step * step);
    QJsonArray candles;
    double close = bid - 6;
    for (int i = 119; i >= 0; --i) {
        // Near the start of the history a page gets shorter, and past it the page is empty, which
        // tells a client to stop paging back.
        if (last - i * step < oldest)
            continue;
        const double open = close;
        // The step depends only on i and runs through +0.35, -0.35, +0.70, 0 and -0.70 from i =
        // 119 on. Each five steps cancel out, so with a bid of 2000 a full page starts and ends
        // near 1994.
        close = open + ((i * 7) % 5 - 2) * 0.35;
        // High and low reach 0.4 beyond the body: open 1994 and close 1994.35 give 1994.75 and
        // 1993.6. Only the newest candle of a page that is not historical is marked as still
        // running.
        candles.append(QJsonObject{{QStringLiteral("time"), double(last - i * step)},
                                   {QStringLiteral("open"), open},
                                   {QStringLiteral("high"), std::max(open, close) + 0.4},
                                   {QStringLiteral("low"), std::min(open, close) - 0.4},
                                   {QStringLiteral("close"), close},
                                   {QStringLiteral("volume"), 100 + i},
                                   {QStringLiteral("complete"), i > 0 || historical}});
    }
    QJsonObject answer{{QStringLiteral("instrument"), request.value(u"instrument")},
                       {QStringLiteral("timeframe"), timeframe},
                       {QStringLiteral("receivedAt"), accounts.serverNow()},
                       {QStringLiteral("candles"), candles},
                       {QStringLiteral("overlays"), QJsonArray()},
                       {QStringLiteral("shapes"), QJsonArray()}};
    if (editChart)
        editChart(request, answer);
    return answer;
}

TerminalRoutes &addTerminalDemoRoutes(ServerDouble &server)
{
    // Lives as long as the server: the holder is its child.
    auto routes = std::make_shared<TerminalRoutes>(server, QStringLiteral("demo-member"));
    routes->addAccount(QStringLiteral("demo-account"), QStringLiteral("5001234"), QStringLiteral("Kelvaro-Demo"));
    auto *feed = new QTimer(&server);
    // The empty slot does nothing when called; its capture keeps routes alive for as long as this
    // connection exists, which ends with the timer.
    QObject::connect(feed, &QObject::destroyed, [routes] {});
    // Shared because the timer lambda holds its captures as constants and could not count in a
    // plain copy. The first frame carries 1.
    auto sequence = std::make_shared<qint64>(0);
    QObject::connect(feed, &QTimer::timeout, &server, [&server, routes, sequence] {
        ++*sequence;
        // The moves repeat every five ticks as 0, +0.10, -0.05, +0.05 and -0.10, so a bid of 2000
        // returns to about 2000 and never drifts away. HTTP answers read the same field and so
        // agree with the stream.
        routes->bid += ((*sequence * 7) % 5 - 2) * 0.05;
        QJsonObject frame = quoteFrame(*sequence, deviceNowMillis(), routes->symbols.value(QStringLiteral("XAU_USD")));
        // JSON values are copies, so the quote is changed first and then put back into the market,
        // and the market into the frame.
        QJsonObject market = frame.value(u"market").toObject();
        QJsonObject quote = market.value(u"quote").toObject();
        quote.insert(QStringLiteral("bid"), routes->bid);
        quote.insert(QStringLiteral("ask"), routes->bid + routes->spread);
        market.insert(QStringLiteral("quote"), quote);
        frame.insert(QStringLiteral("market"), market);
        // All stream sockets get this same gold frame, whatever their handshake asked for.
        for (DoubleSocket *socket : server.sockets(kTradingStreamPath))
            socket->sendJson(frame);
    });
    feed->start(1000);
    return *routes;
}

} // namespace dez::testing
