/*
 * Builds the JSON frames and answers that stand in for the trading server, and wires a real client
 * to a local server double for tests. The builders are plain functions of their arguments: they
 * keep no state and fill the rest with fixed figures. The fixture starts the server, builds a
 * signed-in client against its origin, and scripts the stream path. The command hub is available
 * once enableCommandChannel() has had the client read a trading answer that switches the channel
 * on.
 */
#include "testing/routes/trading_frames.h"

#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "testing/run_task.h"

#include <QJsonDocument>

namespace dez::testing {

// Compact output has no line breaks or padding, and QJsonObject keeps its keys sorted, so equal
// frames give equal text whatever order they were filled in.
QString frameText(const QJsonObject &frame)
{
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

// The time is converted as UTC, so the text ends in Z and does not vary with the time zone of the
// machine running the tests.
QString isoTime(qint64 epochMs)
{
    return QDateTime::fromMSecsSinceEpoch(epochMs, Qt::UTC).toString(Qt::ISODateWithMs);
}

// One time value fills both the numeric serverTime and the ISO text inside the quote, so by the
// frame's own clock the quote is brand new. The prices stay at 2931.5 and 2931.8 whatever symbol
// is passed.
QJsonObject quoteFrame(qint64 sequence, qint64 quoteTimeMs, const QString &symbol, const QString &login,
                       const QString &server)
{
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("quote")},
        {QStringLiteral("login"), login},
        {QStringLiteral("server"), server},
        {QStringLiteral("sequence"), sequence},
        {QStringLiteral("serverTime"), quoteTimeMs},
        {QStringLiteral("ready"), true},
        {QStringLiteral("transport"), QStringLiteral("websocket")},
        {QStringLiteral("market"),
         QJsonObject{
             {QStringLiteral("quote"),
              QJsonObject{{QStringLiteral("symbol"), symbol}, {QStringLiteral("bid"), 2931.5}, {QStringLiteral("ask"), 2931.8},
                          {QStringLiteral("time"), isoTime(quoteTimeMs)}}},
             {QStringLiteral("spec"), QJsonObject{{QStringLiteral("symbol"), symbol}, {QStringLiteral("digits"), 2}}},
         }},
    };
}

QJsonObject streamExecutionFrame(qint64 sequence, const QJsonArray &history, const QString &login, const QString &server)
{
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("execution")},
        {QStringLiteral("login"), login},
        {QStringLiteral("server"), server},
        {QStringLiteral("sequence"), sequence},
        {QStringLiteral("execution"), QJsonObject{{QStringLiteral("history"), history}}},
    };
}

QJsonObject commandReadyFrame(const QString &generation, qint64 lifetimeMs, const QString &login, const QString &server)
{
    // The clock of this frame is fixed, so the expiry depends on the lifetime alone: 30000 gives
    // 1773014730000. A zero or negative lifetime makes a frame that has already run out by its own
    // serverTime.
    const qint64 serverTime = 1773014700000;
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("command-ready")},
        {QStringLiteral("login"), login},
        {QStringLiteral("server"), server},
        {QStringLiteral("generation"), generation},
        {QStringLiteral("serverTime"), serverTime},
        {QStringLiteral("expiresAt"), serverTime + lifetimeMs},
    };
}

QJsonObject commandExecutionFrame(qint64 sequence, const QString &generation, const QJsonArray &history,
                                  const QString &login, const QString &server)
{
    // Starting from the stream's frame keeps both channels in one shape; the generation is the
    // sole addition.
    QJsonObject frame = streamExecutionFrame(sequence, history, login, server);
    frame.insert(QStringLiteral("generation"), generation);
    return frame;
}

QJsonObject orderRecord(const QString &id, const QString &status, const QString &phase, qint64 updatedAt)
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("status"), status},
        {QStringLiteral("phase"), phase},
        {QStringLiteral("updatedAt"), updatedAt},
        {QStringLiteral("result"), QJsonObject{{QStringLiteral("message"), QStringLiteral("Buy 0.10 XAUUSD")}}},
    };
}

// Login and server are JSON values rather than strings, so a caller can pass null for an account
// without an identity. `now` stamps both the answer and its quote, which keeps the two in step.
QJsonObject tradingStateAnswer(const QString &accountId, const QJsonValue &login, const QJsonValue &server, qint64 now,
                               const QString &generation, const QJsonObject &manual, const QString &symbol, double bid,
                               double spread, const QJsonArray &history)
{
    return QJsonObject{
        {QStringLiteral("accountId"), accountId},
        {QStringLiteral("login"), login},
        {QStringLiteral("server"), server},
        {QStringLiteral("serverTime"), now},
        {QStringLiteral("generation"), generation},
        {QStringLiteral("bookReady"), true},
        {QStringLiteral("manual"), manual},
        {QStringLiteral("account"),
         QJsonObject{{QStringLiteral("balance"), 10000.0}, {QStringLiteral("equity"), 10012.5},
                     {QStringLiteral("freeMargin"), 9800.0}, {QStringLiteral("currency"), QStringLiteral("USD")},
                     {QStringLiteral("tradeAllowed"), true}, {QStringLiteral("investorMode"), false}}},
        {QStringLiteral("quote"),
         QJsonObject{{QStringLiteral("symbol"), symbol}, {QStringLiteral("ask"), bid + spread},
                     {QStringLiteral("bid"), bid}, {QStringLiteral("time"), isoTime(now)}}},
        {QStringLiteral("spec"),
         QJsonObject{{QStringLiteral("symbol"), symbol}, {QStringLiteral("tickSize"), 0.01},
                     {QStringLiteral("point"), 0.01}, {QStringLiteral("minVolume"), 0.01},
                     {QStringLiteral("maxVolume"), 100}, {QStringLiteral("volumeStep"), 0.01},
                     {QStringLiteral("digits"), 2}, {QStringLiteral("stopsLevel"), 0}}},
        {QStringLiteral("positions"), QJsonArray()},
        {QStringLiteral("pendingOrders"), QJsonArray()},
        {QStringLiteral("history"), history},
        {QStringLiteral("baskets"), QJsonArray()},
        {QStringLiteral("positionControls"), 1},
        {QStringLiteral("pendingControls"), 1},
        {QStringLiteral("riskManager"), QJsonObject{{QStringLiteral("enabled"), false}}},
    };
}

QJsonObject previewOrderRecord(const QString &id, const QString &generation, const QJsonObject &input, qint64 now, double bid,
                               double spread, qint64 lifetimeMs)
{
    // A sell is priced at the bid; a buy, or an input with no side, is priced at the ask. With bid
    // 2900 and spread 0.5, a buy enters at 2900.5.
    const double entry = input.value(u"side").toString() == u"sell" ? bid : bid + spread;
    // Missing or non-numeric inputs fall back to fixed values: volume 0.1 and a stop 5 below the
    // entry. A buy at 2900.5 without a stop gets stop 2895.5 and target 2910.5, the same
    // one-to-two ratio as the fixed risk of 50 and reward of 100.
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("generation"), generation},
        {QStringLiteral("status"), QStringLiteral("preview")},
        {QStringLiteral("phase"), QStringLiteral("check")},
        {QStringLiteral("createdAt"), now},
        {QStringLiteral("updatedAt"), now},
        {QStringLiteral("expiresAt"), now + lifetimeMs},
        {QStringLiteral("input"), input},
        {QStringLiteral("plan"),
         QJsonObject{{QStringLiteral("entry"), entry}, {QStringLiteral("volume"), input.value(u"riskValue").toDouble(0.1)},
                     {QStringLiteral("stop"), input.value(u"stop").toDouble(entry - 5)},
                     {QStringLiteral("target"), entry + 10}, {QStringLiteral("risk"), 50.0},
                     {QStringLiteral("reward"), 100.0}, {QStringLiteral("spread"), spread},
                     {QStringLiteral("slippage"), 0.0}, {QStringLiteral("commission"), 0.0},
                     {QStringLiteral("margin"), 40.0}}},
        {QStringLiteral("result"), QJsonObject()},
    };
}

TradingFixture::TradingFixture(CommandHubTiming timing)
{
    // The server has to be started before its origin is read for the client's options. A failed
    // start does not throw here; the result stays in `started` for the test to check.
    started = server.start();
    DezApiOptions options;
    options.origin = server.origin();
    // The fixture keeps its own pointer to this vault, so a test can look at what the client
    // stored. It is separate from the vault handed to the client's constructor below.
    options.tradingVault = tradingVault;
    options.commandChannel = tradingCommandHubs(std::move(timing));
    api = std::make_unique<DezApi>(std::make_shared<NetworkHttpClient>(), std::make_shared<MemoryVault>(), std::move(options));
    api->setSession(validSession());
    api->setAccountId(kTradingAccount);
    server.socketRoute(kTradingStreamPath, SocketScript{});
}

TradingFixture::~TradingFixture()
{
    // The client is torn down while the server double and the vault still exist. Reverse member
    // order would do the same today; the explicit reset keeps it true if the members are
    // rearranged.
    api.reset();
}

bool TradingFixture::enableCommandChannel(const QString &generation)
{
    // This answer is queued for a single read, and its login and server are the constants that the
    // frame builders use by default, so later frames match the account.
    server.routeOnce(QStringLiteral("GET"), QStringLiteral("/api/trading"),
                     DoubleReply::json(QJsonObject{
                         {QStringLiteral("login"), kTradingLogin},
                         {QStringLiteral("server"), kTradingServer},
                         {QStringLiteral("generation"), generation},
                         {QStringLiteral("manual"), QJsonObject{{QStringLiteral("enabled"), true}, {QStringLiteral("commandChannel"), true}}},
                     }));
    try {
        runTask(api->get(QStringLiteral("/api/trading")));
    } catch (const std::exception &) {
        return false;
    }
    // A read that succeeds is not enough: the result is true when the client holds a trading
    // command hub afterwards.
    return hub() != nullptr;
}

TradingCommandHub *TradingFixture::hub() const
{
    // Gives null both when the client has no command events object and when that object is of
    // another type.
    return qobject_cast<TradingCommandHub *>(api->commandEvents());
}

} // namespace dez::testing
