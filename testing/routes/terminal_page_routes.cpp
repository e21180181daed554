/*
 * Turns the plain terminal routes into a lively demo: ready accounts, three currency pairs beside
 * gold, an open position, drawn chart studies and a quote stream. addTerminalPageDemo copies the
 * usable accounts to the terminal and installs two callbacks, one editing trading answers and one
 * editing chart answers. A timer moves the prices and sends a frame to each open trading socket
 * whose account it finds. Callbacks and timer share one DemoPrices, so answers and stream quote
 * the same numbers. The terminal and the member routes are used by reference and must outlive
 * them.
 */
#include "testing/routes/terminal_page_routes.h"

#include "kelvaro_workspace/core/base/time_source.h"
#include "testing/routes/account_routes.h"
#include "testing/routes/terminal_routes.h"
#include "testing/routes/trading_frames.h"

#include <QJsonArray>
#include <QTimer>

#include <cmath>

#include <memory>

namespace dez::testing {

namespace {
// Where each broker symbol quotes; gold follows the terminal routes' own moving bid.
struct DemoPrices {
    // A symbol missing here is not an error: the trading answer is then left as it came, and the
    // stream falls back to the terminal's own bid and spread.
    QHash<QString, double> bid{{QStringLiteral("EURUSD"), 1.08421},
                               {QStringLiteral("GBPUSD"), 1.26547},
                               {QStringLiteral("USDJPY"), 151.326}};
    QHash<QString, double> spread{{QStringLiteral("EURUSD"), 0.00012},
                                  {QStringLiteral("GBPUSD"), 0.00015},
                                  {QStringLiteral("USDJPY"), 0.014}};
    qint64 sequence = 0;
};

// Prices are set off from the bid passed in, so the distance to the open price stays 2.5 and the
// fixed profit fits wherever gold moves. A bid of 2650 gives an open price of 2647.5, a stop loss
// of 2642 and a take profit of 2666.
QJsonObject demoPosition(double bid)
{
    return QJsonObject{{QStringLiteral("ticket"), 4810231},
                       {QStringLiteral("identifier"), 4810231},
                       {QStringLiteral("symbol"), QStringLiteral("XAUUSD")},
                       {QStringLiteral("side"), QStringLiteral("buy")},
                       {QStringLiteral("volume"), 0.05},
                       {QStringLiteral("openPrice"), bid - 2.5},
                       {QStringLiteral("profit"), 12.5},
                       {QStringLiteral("stopLoss"), bid - 8},
                       {QStringLiteral("takeProfit"), bid + 16}};
}

// The time is copied from an existing candle, so a drawing is anchored to a bar of the chart. The
// index must lie within the candles.
QJsonObject chartPoint(const QJsonArray &candles, qsizetype index, double price)
{
    return QJsonObject{{QStringLiteral("time"), candles.at(index).toObject().value(u"time")},
                       {QStringLiteral("price"), price}};
}

// The "text" key is added only for a non-empty text, so lines and shapes go out without it.
QJsonObject chartOverlay(const QString &key, const QString &type, QJsonArray points, QJsonObject properties,
                         const QString &text = QString())
{
    QJsonObject overlay{{QStringLiteral("key"), key},
                        {QStringLiteral("type"), type},
                        {QStringLiteral("points"), points},
                        {QStringLiteral("properties"), properties}};
    if (!text.isEmpty())
        overlay.insert(QStringLiteral("text"), text);
    return overlay;
}

// The demo's studies on the terminal chart: the concept study's average, an order zone with its
// note, the previous day's high, a structure line and a signal arrow, and Velmora's profile rows.
// Other markets trade at their own price, so their candles are the gold ones scaled.
void addDemoStudies(const QJsonObject &request, QJsonObject &answer, double bid, double scale)
{
    // Needs at least one candle, and 90 when "kelvaroEnabled" is set, since the drawings reach
    // back to index n - 90. The incoming candles supply their count and times; their prices are
    // replaced below.
    QJsonArray candles = answer.value(u"candles").toArray();
    const qsizetype n = candles.size();
    // A calm wave with some noise of its own per candle time, so reloads draw the same history.
    // The newest close lies near the live price.
    const auto swing = [](double time, qsizetype i) {
        // The noise depends on the minute alone and lies from -0.5 to below 0.5. Minute 1 leaves
        // 761 after the modulo and gives 0.261; minute 2 leaves 522 and gives 0.022.
        const double noise = double(qint64(time / 60) * 2654435761u % 1000) / 1000 - 0.5;
        return 2.4 * std::sin(double(i) * 0.09) + 1.1 * std::sin(double(i) * 0.31 + 1) + 0.5 * noise;
    };
    const double newest = candles.at(n - 1).toObject().value(u"time").toDouble();
    // The level is chosen so that the wave ends on the bid: with a bid of 2650 and a newest swing
    // of 1.5 the level is 2648.5, and adding the swing gives 2650 again.
    const double level = bid - swing(newest, n - 1);
    const auto wave = [&swing, level](double time, qsizetype i) { return level + swing(time, i); };
    QJsonArray e200;
    // Starts at the first close, so the first step in the loop leaves it unchanged and the line
    // begins on the candle.
    double average = wave(candles.at(0).toObject().value(u"time").toDouble(), 0) * scale;
    // Both start beyond any price, so the first candle sets them.
    double low = 1e300;
    double high = -1e300;
    for (qsizetype i = 0; i < n; ++i) {
        QJsonObject candle = candles.at(i).toObject();
        const double time = candle.value(u"time").toDouble();
        // Each candle opens at the close of the one before, which leaves no gaps. The first has no
        // neighbour, so its open comes from an imagined candle a minute earlier at index -1.
        const double open = (i == 0 ? wave(time - 60, -1) : wave(candles.at(i - 1).toObject().value(u"time").toDouble(), i - 1));
        const double close = wave(time, i);
        // Between 0.15 and 0.65, so high and low lie strictly outside open and close and the span
        // below is above zero.
        const double reach = 0.15 + std::abs(std::sin(time / 97)) * 0.5;
        candle.insert(QStringLiteral("open"), open * scale);
        candle.insert(QStringLiteral("close"), close * scale);
        candle.insert(QStringLiteral("high"), (std::max(open, close) + reach) * scale);
        candle.insert(QStringLiteral("low"), (std::min(open, close) - reach * 0.8) * scale);
        candles.replace(i, candle);
        // Moves by 2/21 of the gap, the weight of a 20-period exponential average: from 100, a
        // close of 121 leads to 102.
        average += (candle.value(u"close").toDouble() - average) * 2 / 21;
        e200.append(average);
        low = std::min(low, candle.value(u"low").toDouble());
        high = std::max(high, candle.value(u"high").toDouble());
    }
    const double span = high - low;
    QJsonArray overlays;
    if (request.value(u"kelvaroEnabled").toBool()) {
        // Heights are fractions of the visible span, so the drawings fit any market. With a low of
        // 2640 and a high of 2650 the zone runs from 2647.2 to 2648.8, and its label at 0.8 sits
        // in the middle, at 2648.
        overlays.append(chartOverlay(QStringLiteral("orders:demo-zone"), QStringLiteral("rectangle"),
                                     {chartPoint(candles, n - 40, low + span * 0.72), chartPoint(candles, n - 1, low + span * 0.88)},
                                     {{QStringLiteral("backgroundColor"), QStringLiteral("#37bda0")},
                                      {QStringLiteral("transparency"), 82}}));
        overlays.append(chartOverlay(QStringLiteral("orders:demo-zonelabel"), QStringLiteral("text"),
                                     {chartPoint(candles, n - 20, low + span * 0.8)},
                                     {{QStringLiteral("color"), QStringLiteral("#37bda0")}},
                                     QStringLiteral("Buyers: 62% | Sellers: 38%")));
        overlays.append(chartOverlay(QStringLiteral("levels:pdh"), QStringLiteral("horizontal_line"),
                                     {chartPoint(candles, n - 90, high - span * 0.04)},
                                     {{QStringLiteral("linecolor"), QStringLiteral("#d6b76b")}, {QStringLiteral("linestyle"), 2}}));
        overlays.append(chartOverlay(QStringLiteral("levels:pdhlabel"), QStringLiteral("text"),
                                     {chartPoint(candles, n - 70, high - span * 0.04)},
                                     {{QStringLiteral("color"), QStringLiteral("#d6b76b")}}, QStringLiteral("PDH")));
        // Both ends have the same price, so the line is flat; its label stands at n - 60, halfway
        // between them.
        overlays.append(chartOverlay(QStringLiteral("structure:bos"), QStringLiteral("trend_line"),
                                     {chartPoint(candles, n - 75, low + span * 0.3), chartPoint(candles, n - 45, low + span * 0.3)},
                                     {{QStringLiteral("linecolor"), QStringLiteral("#ed7c86")}}));
        overlays.append(chartOverlay(QStringLiteral("structure:boslabel"), QStringLiteral("text"),
                                     {chartPoint(candles, n - 60, low + span * 0.3)},
                                     {{QStringLiteral("color"), QStringLiteral("#ed7c86")}, {QStringLiteral("fontsize"), 9}},
                                     QStringLiteral("BOS")));
        QJsonObject mark = chartOverlay(QStringLiteral("signal:longtriangle"), QStringLiteral("icon"),
                                        {chartPoint(candles, n - 30, low + span * 0.12)},
                                        {{QStringLiteral("linecolor"), QStringLiteral("#37bda0")}});
        // Added afterwards because chartOverlay puts its extra values inside "properties", while
        // this one belongs beside "type".
        mark.insert(QStringLiteral("icon"), 61656);
        overlays.append(mark);
        overlays.append(chartOverlay(QStringLiteral("signal:long"), QStringLiteral("arrow_up"),
                                     {chartPoint(candles, n - 30, low + span * 0.1)},
                                     {{QStringLiteral("color"), QStringLiteral("#37bda0")}}, QStringLiteral("Long")));
    }
    if (request.value(u"velmoraEnabled").toBool()) {
        for (int row = 0; row < 12; ++row) {
            const double price = low + span * (0.1 + row * 0.07);
            // The length of the row in candles, from 4 to 14, drawn leftwards from the newest
            // candle. Rows 0 to 3 get 4, 11, 7 and 14, an uneven shape that is the same on each
            // load.
            const double weight = 4 + (row * 7) % 11;
            overlays.append(chartOverlay(QStringLiteral("profile:velmora:%1").arg(row), QStringLiteral("trend_line"),
                                         {chartPoint(candles, n - 1 - qsizetype(weight), price), chartPoint(candles, n - 1, price)},
                                         {{QStringLiteral("linecolor"), QStringLiteral("#9a50c8")}, {QStringLiteral("linewidth"), 1}}));
        }
    }
    // The candles were edited in a copy and have to be put back. "e200" holds one value per candle
    // in the same order.
    answer.insert(QStringLiteral("candles"), candles);
    answer.insert(QStringLiteral("e200"), e200);
    answer.insert(QStringLiteral("overlays"), overlays);
}

// Replaces just the two prices and keeps the quote's other fields. EURUSD at 1.08421 with a spread
// of 0.00012 asks 1.08433.
void priceQuote(QJsonObject &quote, double bid, double spread)
{
    quote.insert(QStringLiteral("bid"), bid);
    quote.insert(QStringLiteral("ask"), bid + spread);
}
} // namespace

void addTerminalPageDemo(ServerDouble &server, TerminalRoutes &terminal, AccountRoutes &members)
{
    // Registers the stream with a default script; the quotes come from the timer at the end.
    server.socketRoute(kTradingStreamPath, SocketScript{});
    // The hosted workspace's trading desk answers "/api/trading" in the demo (a later route wins):
    // the terminal's engine licence and stream frames carry that desk's generation.
    terminal.generation = QStringLiteral("5a0c3e52-7b1d-4f6e-9a84-0d2c6b1e3f70");
    auto prices = std::make_shared<DemoPrices>();
    // Becomes the first account that passes the check below, the one that shows the open position.
    QString readyAccount;
    for (const QJsonObject &account : members.accounts) {
        const QString id = account.value(u"id").toString();
        // Only approved accounts with an active slot reach the terminal. For these, the remote and
        // the suite are given the generation set above, so that both sides name the same one.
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
    // The callbacks read bid and generation through this pointer when they run, so later changes
    // to the terminal show up in them.
    TerminalRoutes *routes = &terminal;
    terminal.editTrading = [prices, routes, readyAccount](QJsonObject &answer) {
        const QString symbol = answer.value(u"quote").toObject().value(u"symbol").toString();
        if (prices->bid.contains(symbol)) {
            QJsonObject quote = answer.value(u"quote").toObject();
            priceQuote(quote, prices->bid.value(symbol), prices->spread.value(symbol));
            answer.insert(QStringLiteral("quote"), quote);
            QJsonObject spec = answer.value(u"spec").toObject();
            // Tick size, point and digits have to agree: 0.001 goes with 3 digits, 0.00001 with 5.
            // Without this a pair would keep the spec that came with the answer.
            const bool yen = symbol == u"USDJPY";
            spec.insert(QStringLiteral("tickSize"), yen ? 0.001 : 0.00001);
            spec.insert(QStringLiteral("point"), yen ? 0.001 : 0.00001);
            spec.insert(QStringLiteral("digits"), yen ? 3 : 5);
            answer.insert(QStringLiteral("spec"), spec);
        }
        // The position is in gold and priced from gold's bid, whichever symbol the answer quotes.
        if (answer.value(u"accountId").toString() == readyAccount)
            answer.insert(QStringLiteral("positions"), QJsonArray{demoPosition(routes->bid)});
    };

    // Settings offered as defaults. addDemoStudies does not read them; it looks at the two enabled
    // flags of the request.
    terminal.chartDefaults = QJsonObject{
        {QStringLiteral("kelvaro"), QJsonObject{{QStringLiteral("ema"), true},
                                                {QStringLiteral("structure"), QStringLiteral("CHoCH+")},
                                                {QStringLiteral("swingLength"), 50},
                                                {QStringLiteral("orderBlocks"), true},
                                                {QStringLiteral("mitigation"), QStringLiteral("Close")},
                                                {QStringLiteral("sessionOffset"), 0}}},
        {QStringLiteral("velmora"), QJsonObject{{QStringLiteral("profileBins"), 24},
                                                {QStringLiteral("dedupePct"), 0.25},
                                                {QStringLiteral("oversold"), 30},
                                                {QStringLiteral("divergence"), QStringLiteral("Regular")}}},
        {QStringLiteral("strategy"), QJsonObject()}};
    terminal.editChart = [prices, routes](const QJsonObject &request, QJsonObject &answer) {
        static const QHash<QString, QString> symbols{{QStringLiteral("EUR_USD"), QStringLiteral("EURUSD")},
                                                     {QStringLiteral("GBP_USD"), QStringLiteral("GBPUSD")},
                                                     {QStringLiteral("USD_JPY"), QStringLiteral("USDJPY")}};
        // Chart requests name a pair with an underscore, while the prices use the broker symbol.
        // An instrument missing from the table gives an empty symbol and scale 1, so it shows
        // gold's own prices.
        const QString symbol = symbols.value(request.value(u"instrument").toString());
        // The scale makes the newest close land on the pair's bid. With gold at 2650 EURUSD gets
        // 1.08421 / 2650, and the last close, 2650 before scaling, becomes 1.08421.
        addDemoStudies(request, answer, routes->bid, symbol.isEmpty() ? 1.0 : prices->bid.value(symbol) / routes->bid);
    };

    // Owned by the server double, so the ticking ends when that is destroyed.
    auto *feed = new QTimer(&server);
    QObject::connect(feed, &QTimer::timeout, &server, [&server, prices, routes, &members] {
        ++prices->sequence;
        // Repeats every five ticks with the factors 0, 2, -1, 1 and -2, which add up to zero, so
        // prices move but do not wander off over a long run.
        const double step = ((prices->sequence * 7) % 5 - 2) * 0.00002;
        for (auto it = prices->bid.begin(); it != prices->bid.end(); ++it)
            it.value() += it.key() == u"USDJPY" ? step * 100 : step;
        for (DoubleSocket *socket : server.sockets(kTradingStreamPath)) {
            // Account and symbol are taken from the query the socket was opened with, so each
            // socket gets frames for its own choice.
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
            // An account that is unknown or has no login gets no frame in this tick; the search
            // runs again on the next one.
            if (login.isEmpty())
                continue;
            // The sequence grows once per tick and is shared by the sockets, so one that joins
            // late starts at the current number.
            QJsonObject frame = quoteFrame(prices->sequence, deviceNowMillis(), symbol, login, serverName);
            frame.insert(QStringLiteral("generation"), routes->generation);
            QJsonObject market = frame.value(u"market").toObject();
            QJsonObject quote = market.value(u"quote").toObject();
            // A symbol without a demo price, such as gold, uses the terminal's current bid and
            // spread.
            priceQuote(quote, prices->bid.value(symbol, routes->bid), prices->spread.value(symbol, routes->spread));
            market.insert(QStringLiteral("quote"), quote);
            frame.insert(QStringLiteral("market"), market);
            socket->sendJson(frame);
        }
    });
    // One tick a second.
    feed->start(1000);
}

} // namespace dez::testing
