/*
 * Answers the workspace's chart requests on the server double and feeds its live price sockets. A
 * POST with "historical" set gets a page of generated older candles; any other gets the current
 * candles with a quote, alert reports and, when set, the drawings revision. Each live answer
 * records its closing price, and the demo's socket feed moves its quotes around the price the
 * chart routes report. The demo setup joins these routes to a terminal and to the stored
 * documents, and ties their lifetime to the server.
 */
#include "testing/routes/workspace_chart_routes.h"

#include "kelvaro_workspace/core/base/time_source.h"
#include "testing/routes/chart_routes.h"
#include "testing/routes/document_routes.h"
#include "testing/routes/terminal_routes.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTimer>

#include <cmath>
#include <memory>

namespace dez::testing {

namespace {

// Each anchor is a pair of time in seconds and price, in that order. The drawing gets geometry
// version 2 and no levels; a caller that needs an older form changes the finished object.
QJsonObject demoDrawing(const QString &id, const QString &tool, const QList<QPair<double, double>> &anchors,
                        const QString &color, const QString &text = {})
{
    QJsonArray points;
    for (const auto &[time, price] : anchors)
        points.append(QJsonObject{{QStringLiteral("time"), time}, {QStringLiteral("price"), price}});
    return QJsonObject{{QStringLiteral("geometryVersion"), 2}, {QStringLiteral("id"), id},
                       {QStringLiteral("tool"), tool},         {QStringLiteral("anchors"), points},
                       {QStringLiteral("text"), text},         {QStringLiteral("color"), color},
                       {QStringLiteral("levels"), QJsonArray()}};
}

// A Gann box saved before the updated geometry (no version: the first one), which keeps its old
// construction until the member moves it on in its settings.
QJsonObject demoOldGannBox(double now, double bid)
{
    // The anchors lie 40 and 25 five-minute steps back, 12000 and 7500 seconds before now, and
    // span 6 in price, from 5 below the bid to 1 above it.
    QJsonObject box = demoDrawing(QStringLiteral("demo-gann"), QStringLiteral("gannbox"),
                                  {{now - 40 * 300, bid - 5}, {now - 25 * 300, bid + 1}}, QStringLiteral("#8e6bd8"));
    box.remove(QStringLiteral("geometryVersion"));
    box.insert(QStringLiteral("levels"), QJsonArray{0, 0.25, 0.5, 0.75, 1});
    return box;
}

// The gold market's drawing set, as another device of the member synced it.
QJsonObject demoMarketDrawings(double bid)
{
    // The integer division rounds the time down to a five-minute boundary, so every anchor falls
    // on the opening of an M5 candle: 100000 seconds becomes 99900. It has to happen before the
    // conversion to double, which would keep the fraction.
    const double now = double(deviceNowMillis() / 1000 / 300 * 300);
    return QJsonObject{
        {QStringLiteral("version"), 1},
        {QStringLiteral("drawings"),
         QJsonArray{demoDrawing(QStringLiteral("demo-support"), QStringLiteral("horizontal_line"), {{now - 30 * 300, std::round(bid - 4)}},
                                QStringLiteral("#26a69a"), QStringLiteral("Support")),
                    demoDrawing(QStringLiteral("demo-trend"), QStringLiteral("trend_line"),
                                {{now - 45 * 300, bid - 3}, {now - 10 * 300, bid + 2}}, QStringLiteral("#5679ef")),
                    demoDrawing(QStringLiteral("demo-note"), QStringLiteral("text"), {{now - 20 * 300, bid + 4}},
                                QStringLiteral("#f0b429"), QStringLiteral("Watch the London open")),
                    demoOldGannBox(now, bid)}}};
}

// The time is written in UTC with milliseconds, so 0 gives 1970-01-01T00:00:00.000Z.
QString isoTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

} // namespace

// The handlers hold this object's address and read its members at each request. Tests can
// therefore change the candles, prices and defaults after construction, but the object must stay
// in place for as long as the server answers.
WorkspaceChartRoutes::WorkspaceChartRoutes(ServerDouble &server)
{
    // The default source gives 60 candles in rising time, the last being the one that holds the
    // present moment. At 100000 seconds with a step of 300 they open from 82200 to 99900. An
    // instrument without a set price is charted at 1.
    candles = [this](const QJsonObject &request) {
        const QString timeframe = request.value(u"timeframe").toString();
        const qint64 step = timeframeSeconds(timeframe);
        const qint64 last = deviceNowMillis() / 1000 / step * step;
        QList<double> times;
        for (int i = 59; i >= 0; --i)
            times.append(double(last - i * step));
        return chartDocument(times, price.value(request.value(u"instrument").toString(), 1), timeframe);
    };
    server.route(QStringLiteral("GET"), QStringLiteral("/api/mobile/chart"),
                 [this](const LoggedRequest &) { return DoubleReply::json(studyDefaults); });
    server.route(QStringLiteral("POST"), QStringLiteral("/api/mobile/chart"), [this](const LoggedRequest &request) {
        const QJsonObject body = request.json();
        // A body without "historical" counts as a live request, because a missing value reads as
        // false.
        return DoubleReply::json(body.value(u"historical").toBool() ? historyAnswer(body) : chartAnswer(body));
    });
}

// Pages run backwards from the requested time and end at historyPage candles or at the start of
// history, whichever comes first, so the last page may be short or empty. Unless historyStart is
// set, history reaches 2000 steps back from the current candle.
QJsonObject WorkspaceChartRoutes::historyAnswer(const QJsonObject &request) const
{
    const QString instrument = request.value(u"instrument").toString();
    const QString timeframe = request.value(u"timeframe").toString();
    // The step is at least 1, because the divisions below would fail on a zero step.
    const qint64 step = std::max<qint64>(timeframeSeconds(timeframe), 1);
    const double start = historyStart.value_or(double(deviceNowMillis() / 1000 / step * step - 2000 * step));
    const double base = price.value(instrument, 1);
    const qint64 before = request.value(u"before").toInteger();
    QJsonArray candles;
    // "before" is exclusive: taking one second off keeps a candle that opens exactly then out of
    // the page. With a step of 300, a before of 900 starts at 600, while 1000 starts at 900. A
    // client can thus pass its oldest candle's time and get no duplicate.
    qint64 first = (before - 1) / step * step;
    for (int i = 0; i < historyPage && double(first - i * step) >= start; ++i) {
        // A gentle wave around the price, so an older stretch looks like a market.
        const qint64 time = first - i * step;
        // The wave depends only on the candle's time, so repeated or overlapping pages agree while
        // the price is unchanged. A close uses the next candle's wave value, so each candle opens
        // where the one before it closed. At a price of 2000 the wave swings by 4 either way and
        // the wicks add 0.8.
        const double wave = std::sin(double(time / step) / 9.0) * base * 0.002;
        const double open = base + wave;
        const double close = base + std::sin(double(time / step + 1) / 9.0) * base * 0.002;
        const QJsonObject candle{{QStringLiteral("time"), double(time)},
                                 {QStringLiteral("open"), open},
                                 {QStringLiteral("high"), std::max(open, close) + base * 0.0004},
                                 {QStringLiteral("low"), std::min(open, close) - base * 0.0004},
                                 {QStringLiteral("close"), close},
                                 {QStringLiteral("volume"), 100},
                                 {QStringLiteral("complete"), true}};
        // The loop goes from newest to oldest, so prepending leaves the page in rising time.
        candles.prepend(candle);
    }
    return QJsonObject{{QStringLiteral("instrument"), instrument},
                       {QStringLiteral("timeframe"), timeframe},
                       {QStringLiteral("candles"), candles}};
}

void addChartPriceDemo(ServerDouble &server, std::function<double(const QString &instrument)> priceOf)
{
    server.socketRoute(kChartPricePath, SocketScript{});
    // As a child of the server the timer goes with it, which keeps the server reference in the
    // handler valid.
    auto *feed = new QTimer(&server);
    // The counter is shared because the handler cannot change its own copies. It moves once per
    // tick, not per socket, so all sockets on one instrument with the same base get the same
    // quote.
    auto step = std::make_shared<qint64>(0);
    QObject::connect(feed, &QTimer::timeout, &server, [&server, priceOf = std::move(priceOf), step] {
        ++*step;
        for (DoubleSocket *socket : server.sockets(kChartPricePath)) {
            if (!socket->isOpen())
                continue;
            const QString instrument = socket->handshake().query.queryItemValue(QStringLiteral("instrument"));
            const double base = priceOf(instrument);
            // A price of zero or less means there is nothing to quote yet or any more, so the
            // socket stays open but silent for this tick.
            if (base <= 0)
                continue;
            // Prices above 100 get a spread of 0.3 and the others 0.00012. The bid swings by up to
            // two spreads, so at 2000 it stays between 1999.4 and 2000.6, and a full swing takes
            // about 19 ticks.
            const double spread = base > 100 ? 0.3 : 0.00012;
            const double bid = base + std::sin(double(*step) / 3.0) * spread * 2;
            socket->send(chartFrame(chartPriceFrame(instrument, bid, bid + spread, isoTime(deviceNowMillis()))));
        }
    });
    feed->start(1000);
}

// The candles come first, because the quote, the remembered close and the price alerts are all
// worked out from them. Fields of the same name that the candle source has already filled are
// overwritten.
QJsonObject WorkspaceChartRoutes::chartAnswer(const QJsonObject &request) const
{
    const QString instrument = request.value(u"instrument").toString();
    QJsonObject chart = candles(request);
    chart.insert(QStringLiteral("instrument"), instrument);
    const QJsonArray bars = chart.value(u"candles").toArray();
    // Without candles the set price stands in, or 1 when the instrument has none.
    const double close = bars.isEmpty() ? price.value(instrument, 1) : bars.last().toObject().value(u"close").toDouble();
    // The same spread rule as in the socket feed, so a quote keeps its width when the live prices
    // take over.
    const double spread = close > 100 ? 0.3 : 0.00012;
    m_lastClose.insert(instrument, close);
    chart.insert(QStringLiteral("quote"), QJsonObject{{QStringLiteral("instrument"), instrument},
                                                      {QStringLiteral("bid"), close},
                                                      {QStringLiteral("ask"), close + spread},
                                                      {QStringLiteral("tradeable"), tradeable},
                                                      {QStringLiteral("time"), isoTime(deviceNowMillis())}});
    // Reports worked out from the request's rules come first, then the scripted ones, which are
    // added to every live answer whatever its instrument or rules.
    QJsonArray report = priceAlerts(request, chart);
    for (const QJsonValue &entry : alerts)
        report.append(entry);
    chart.insert(QStringLiteral("alerts"), report);
    chart.insert(QStringLiteral("alertWatch"), alertWatch);
    // The field is left out while no revision is set, rather than sent as 0.
    if (drawingsRevision)
        chart.insert(QStringLiteral("drawingsRevision"), double(*drawingsRevision));
    return chart;
}

// Only enabled price rules for the requested instrument are reported, and a rule that names no
// instrument counts as belonging to it. The rules and cursors come from the request itself;
// nothing is remembered here between calls, so the client has to send back the cursors it was
// given.
QJsonArray WorkspaceChartRoutes::priceAlerts(const QJsonObject &request, const QJsonObject &chart) const
{
    const QJsonArray bars = chart.value(u"candles").toArray();
    if (bars.isEmpty())
        return {};
    const QJsonObject last = bars.last().toObject();
    const double time = last.value(u"time").toDouble();
    const QJsonObject cursors = request.value(u"cursors").toObject();
    QJsonArray report;
    for (const QJsonValue &value : request.value(u"rules").toArray()) {
        const QJsonObject rule = value.toObject();
        if (rule.value(u"kind").toString() != u"price" || !rule.value(u"enabled").toBool()
            || rule.value(u"instrument").toString(request.value(u"instrument").toString())
                   != request.value(u"instrument").toString())
            continue;
        const QJsonValue id = rule.value(u"id");
        // The cursors are keyed by text, so a numeric id such as 7 is looked up as "7". The report
        // returns the id in its original type.
        const QString idText = id.isString() ? id.toString() : QString::number(id.toInteger());
        const double level = rule.value(u"price").toDouble();
        const double seen = cursors.value(idText).toObject().value(u"time").toDouble(0);
        QJsonObject entry{{QStringLiteral("id"), id}, {QStringLiteral("cursor"), QJsonObject{{QStringLiteral("time"), time}}}};
        // The level must lie within the newest candle, ends included, and the cursor must be older
        // than that candle. For a candle at 900 from 1998 to 2002 and a level of 2000, a cursor of
        // 600 or none gives a message; the reported cursor is then 900, and sending it back keeps
        // the same candle from firing twice.
        if (seen < time && last.value(u"low").toDouble() <= level && level <= last.value(u"high").toDouble()) {
            // The message shows the market with a slash and the level with two decimals, as in
            // "XAU/USD reached 2000.00".
            const QString market = request.value(u"instrument").toString().replace(u'_', u'/');
            entry.insert(QStringLiteral("message"), QString(market + QStringLiteral(" reached ") + QString::number(level, 'f', 2)));
            entry.insert(QStringLiteral("price"), level);
        }
        // A rule that did not fire is reported too, with its cursor alone.
        report.append(entry);
    }
    return report;
}

// The terminal is held by reference and asked at every live chart request, so it must outlive the
// server's answers. The returned documents belong to the server and are valid only as long as it
// is.
DocumentRoutes &addWorkspaceChartDemo(ServerDouble &server, TerminalRoutes &terminal)
{
    // Both live as long as the server: the server's last child holds them.
    auto routes = std::make_shared<WorkspaceChartRoutes>(server);
    routes->candles = [&terminal](const QJsonObject &request) { return terminal.chartAnswer(request); };
    // The demo's snapshot walks up from 6 below the bid: its older history meets it there.
    routes->price.insert(QStringLiteral("XAU_USD"), terminal.bid - 6);
    // The demo server takes advanced strategy rules, so the research page can save them.
    routes->studyDefaults.insert(QStringLiteral("advancedRulesVersion"), 1);
    // The feed holds the routes weakly, so the holder below alone decides how long they live. Once
    // they are gone the price reads as 0 and the feed sends nothing.
    std::weak_ptr<WorkspaceChartRoutes> chart = routes;
    addChartPriceDemo(server, [chart](const QString &instrument) {
        const auto held = chart.lock();
        return held ? held->lastClose(instrument) : 0.0;
    });
    auto documents = std::make_shared<DocumentRoutes>(server);
    auto *holder = new QObject(&server);
    // The empty handler is there for its captures: the connection owns both objects and releases
    // them when the holder is destroyed with the server.
    QObject::connect(holder, &QObject::destroyed, [routes, documents] {});
    documents->set(QStringLiteral("preferences"), 1,
                   QJsonObject{{QStringLiteral("instrument"), QStringLiteral("XAU_USD")},
                               {QStringLiteral("timeframe"), QStringLiteral("M5")},
                               // The maker's studies and oscillator on, so the terminal chart shows them.
                               {QStringLiteral("kelvaroEnabled"), true},
                               {QStringLiteral("kelvaroOnChart"), true},
                               {QStringLiteral("oscillatorEnabled"), true},
                               {QStringLiteral("oscillatorOnChart"), true},
                               // The Darevid strategy's research rules and indicator targets (Tressane's are its demo's).
                               {QStringLiteral("darevidStrategy"),
                                QJsonObject{{QStringLiteral("balance"), 10000}, {QStringLiteral("riskMode"), QStringLiteral("percent")},
                                            {QStringLiteral("riskPercent"), 1}, {QStringLiteral("rr"), 3},
                                            {QStringLiteral("partialEnabled"), true},
                                            {QStringLiteral("partialLevels"),
                                             QJsonArray{QJsonObject{{QStringLiteral("rr"), 1}, {QStringLiteral("percent"), 33}},
                                                        QJsonObject{{QStringLiteral("rr"), 2}, {QStringLiteral("percent"), 33}}}},
                                            {QStringLiteral("breakevenEnabled"), false}, {QStringLiteral("breakevenRR"), 1}}},
                               {QStringLiteral("darevid"),
                                QJsonObject{{QStringLiteral("tp1"), 1}, {QStringLiteral("tp2"), 2}, {QStringLiteral("tp3"), 3}}}});
    // The gold price alert sits at the live price, which the newest candle always reaches (the
    // demo's candles end at the bid and the bid moves by cents), so it fires on the first chart
    // answer and again with each new candle; the momentum alert is one the server holds back.
    const QJsonObject goldAlert{{QStringLiteral("id"), QStringLiteral("demo-gold")},
                                {QStringLiteral("kind"), QStringLiteral("price")},
                                {QStringLiteral("instrument"), QStringLiteral("XAU_USD")},
                                {QStringLiteral("enabled"), true},
                                {QStringLiteral("repeat"), true},
                                {QStringLiteral("price"), std::round(terminal.bid)}};
    // An indicator rule is passed over by priceAlerts, so its only report is the scripted one
    // below.
    const QJsonObject heldAlert{{QStringLiteral("id"), QStringLiteral("demo-momentum")},
                                {QStringLiteral("kind"), QStringLiteral("indicator")},
                                {QStringLiteral("instrument"), QStringLiteral("XAU_USD")},
                                {QStringLiteral("timeframe"), QStringLiteral("M5")},
                                {QStringLiteral("enabled"), true},
                                {QStringLiteral("repeat"), true}};
    // The id has to equal the held rule's, since that is what links the hold reason to the rule.
    routes->alerts = QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("demo-momentum")},
                                            {QStringLiteral("hold"), kDemoHoldReason}}};
    documents->set(QStringLiteral("workspace"), 1,
                   QJsonObject{{QStringLiteral("rules"), QJsonArray{goldAlert, heldAlert}},
                               {QStringLiteral("history"), QJsonArray()}});
    // The set is stored at the revision the chart answers announce, or at 1 when they announce
    // none, so the two agree at the start. Its prices are fixed around the bid at setup and do not
    // follow later moves.
    documents->set(QStringLiteral("chart-drawings:XAU_USD"), routes->drawingsRevision.value_or(1),
                   demoMarketDrawings(terminal.bid));
    return *documents;
}

} // namespace dez::testing
