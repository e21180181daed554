/*
 * Plays both ends of the order-flow service: a client that fetches JSON and opens the live stream,
 * and the answers and frames a ServerDouble gives back. The client asks its session callback and
 * DezOrigin anew on each call, and turns transport failures, refused statuses and unreadable
 * bodies into flow::OrderFlowServerError. The demo side installs an access answer and a socket
 * script under the stream path the client opens. That script sends a snapshot on open, then
 * another when a view message asks for a different timeframe. The demo's figures come from fixed
 * formulas, so equal inputs give an equal document.
 */
#include "testing/routes/order_flow_routes.h"

#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/order_flow/flow_socket.h"
#include "kelvaro_workspace/core/server/socket_caps.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "platform/dez_origin.h"
#include "testing/server_double.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QWebSocket>

#include <algorithm>
#include <cmath>
#include <map>


namespace dez::testing {

// Shared by openOrderFlowStream and addOrderFlowDemo, so the client and the demo's socket route
// cannot drift apart.
const QString DoubleOrderFlowServer::kStreamPath = QStringLiteral("/api/order-flow/stream");

namespace {
bool sameOrigin(const QUrl &url, const QUrl &origin)
{
    return url.scheme() == origin.scheme() && url.host() == origin.host()
        && url.port(url.scheme() == u"https" || url.scheme() == u"wss" ? 443 : 80)
        == origin.port(origin.scheme() == u"https" || origin.scheme() == u"wss" ? 443 : 80);
}

// The origin joined with a path; a path that would lead to another host is refused.
QUrl joined(const QString &origin, const QString &path)
{
    const QUrl url(origin + path);
    if (!path.startsWith(u'/') || !url.isValid() || !sameOrigin(url, QUrl(origin)))
        throw flow::OrderFlowServerError(QStringLiteral("This request is not allowed."));
    return url;
}

QString webSocketOrigin(QString origin)
{
    if (origin.startsWith(u"https:"))
        return u"wss:" + origin.mid(6);
    if (origin.startsWith(u"http:"))
        return u"ws:" + origin.mid(5);
    return origin;
}
} // namespace

// Keeps the callback rather than a session, so a sign-in or sign-out takes effect on the next call
// without a new object.
DoubleOrderFlowServer::DoubleOrderFlowServer(PresentSession session)
    : m_session(std::move(session))
    , m_http(std::make_unique<NetworkHttpClient>())
{
}

// Defaulted here because the header only declares NetworkHttpClient, and unique_ptr needs the
// complete type to delete it.
DoubleOrderFlowServer::~DoubleOrderFlowServer() = default;

// Path and query are taken by value so that they live in the coroutine's frame while the request
// is under way. A failure, a refused path included, reaches the caller when the task is awaited.
QCoro::Task<QJsonObject> DoubleOrderFlowServer::get(QString path, QUrlQuery query)
{
    const QString origin = DezOrigin::current();
    HttpRequest request;
    request.url = joined(origin, path);
    // setQuery replaces the whole query, so an empty one is not set; a query already written into
    // the path then stays.
    if (!query.isEmpty())
        request.url.setQuery(query);
    request.setHeader("Accept", "application/json");
    request.setHeader("Origin", origin.toUtf8());
    // Without a valid session the request still goes out, only without a cookie, and the server
    // decides. openOrderFlowStream differs: it stops before connecting.
    if (const auto session = m_session(); session && session->valid())
        request.setHeader("Cookie", session->header().toUtf8());
    HttpResponse response;
    // Callers of the interface then have one error type to catch. No status is passed here, since
    // no answer arrived, unlike in the two throws below.
    try {
        auto sending = m_http->send(request);
        response = co_await std::move(sending);
    } catch (const HttpError &e) {
        throw flow::OrderFlowServerError(e.sentence());
    }
    if (response.status < 200 || response.status > 299)
        throw flow::OrderFlowServerError(QStringLiteral("The Dez server refused the request."), response.status);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(response.body, &error);
    // The caller is promised an object, so an empty body, broken JSON and a top-level array all
    // end here, even under a status of 200.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw flow::OrderFlowServerError(QStringLiteral("The Dez server's answer could not be read."), response.status);
    co_return doc.object();
}

QCoro::Task<std::unique_ptr<QWebSocket>> DoubleOrderFlowServer::openOrderFlowStream()
{
    const auto session = m_session();
    // Gives the caller the same 401 a server would, without opening a connection.
    if (!session || !session->valid())
        throw flow::OrderFlowServerError(QStringLiteral("Please sign in to Kelvaro Dez."), 401);
    const QString origin = DezOrigin::current();
    QUrl url = joined(webSocketOrigin(origin), kStreamPath);
    // The same id that flowInstrument uses by default. Change both together, or the stream asked
    // for and the documents sent will name different instruments.
    url.setQuery(QStringLiteral("instrument=wx_6t9319q4"));
    QNetworkRequest request(url);
    request.setRawHeader("Cookie", session->header().toUtf8());
    // The socket gets the http or https origin for its Origin header; only the address it connects
    // to uses the ws or wss form.
    auto socket = std::make_unique<QWebSocket>(origin);
    capIncoming(socket.get(), kStreamPath); // as the client's own opener does
    // The opening works on a raw pointer, while the unique_ptr in this coroutine's frame keeps the
    // socket alive across the wait. Ownership passes to the caller only at co_return.
    auto opening = flow::openFlowSocket(socket.get(), request, openTimeoutMs);
    const bool open = co_await std::move(opening);
    if (!open) {
        // A socket that connects after the time-out is closed with it.
        socket->abort();
        throw flow::OrderFlowServerError(QStringLiteral("The order-flow stream could not be opened."));
    }
    co_return socket;
}

DezSession flowSession(const QString &value)
{
    return DezSession{DezSession::kCookieName, value, deviceNow().addDays(1)};
}

// The defaults describe active access that ends 3600000 ms, one hour, after the device clock's
// present time.
QJsonObject flowAccessAnswer(const QJsonObject &changes)
{
    const qint64 now = deviceNowMillis();
    QJsonObject answer{
        {QStringLiteral("instrument"), flowInstrument()},
        {QStringLiteral("canOpen"), true},
        {QStringLiteral("external"), false},
        {QStringLiteral("serverTime"), now},
        {QStringLiteral("effectiveAccessUntil"), now + 3600000},
        {QStringLiteral("state"), QStringLiteral("active")},
    };
    // insert replaces a key that is already there, so a change wins over its default. A nested
    // object is replaced whole, not merged: a changed "instrument" must carry all of its own
    // fields.
    for (auto it = changes.begin(); it != changes.end(); ++it)
        answer.insert(it.key(), it.value());
    return answer;
}

void routeFlowAccess(ServerDouble &server, const QJsonObject &answer, int status)
{
    server.route(QStringLiteral("GET"), QStringLiteral("/api/order-flow"), DoubleReply::json(answer, status));
}

QString flowFrame(const QString &type, int protocol, qint64 sequence, const QJsonObject &data,
                  std::optional<qint64> base, const QString &mode)
{
    QJsonObject frame{{QStringLiteral("type"), type},
                      {QStringLiteral("sequence"), sequence},
                      {QStringLiteral("data"), data}};
    // Zero means no protocol key, while base is an optional, so a base of 0 is still written. An
    // empty mode is left out like a zero protocol.
    if (protocol)
        frame.insert(QStringLiteral("protocol"), protocol);
    if (base)
        frame.insert(QStringLiteral("base"), *base);
    if (!mode.isEmpty())
        frame.insert(QStringLiteral("mode"), mode);
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

// A tick of 0.01 is what turns the whole-number prices of the documents into money: 265000 ticks
// are 2650.00.
QJsonObject flowInstrument(const QString &id)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("tickSize"), 0.01},
                       {QStringLiteral("quantityStep"), 0.001}};
}

QJsonObject flowDocument(qint64 at, const QJsonArray &bars, const QJsonArray &tape)
{
    return QJsonObject{{QStringLiteral("instrument"), flowInstrument()},
                       {QStringLiteral("at"), at},
                       {QStringLiteral("tradeState"), QStringLiteral("live")},
                       {QStringLiteral("bookReady"), true},
                       {QStringLiteral("lastBookReceivedAt"), at},
                       {QStringLiteral("timeframe"), 1000},
                       {QStringLiteral("group"), 10},
                       {QStringLiteral("from"), at},
                       {QStringLiteral("bars"), bars},
                       {QStringLiteral("tape"), tape}};
}

namespace {
// The demo's snapshot of the last 120 bars of a timeframe up to now; the book is sampled at most
// five times a bar, so long bars stay a small document.
QJsonObject demoDocument(qint64 nowMs, qint64 timeframe)
{
    // The timeframe is in milliseconds and must be above zero, because it is used as a divisor and
    // a modulus below. addOrderFlowDemo passes its constant or a value it has checked.
    const qint64 kTimeframe = timeframe;
    // Integer division floors the time to the start of the running bar: with 5000, a time of
    // 12345678 gives 12345000.
    const qint64 last = nowMs / kTimeframe * kTimeframe;
    // One book sample per second at least, or a fifth of the bar when that is longer: 5000 gives a
    // sample each 1000 ms, 60000 one each 12000 ms.
    const qint64 kHeatSpan = std::max<qint64>(1000, kTimeframe / 5);
    constexpr qint64 kHeatGroup = 2;
    QJsonArray bars;
    QJsonArray columns;
    QJsonArray quotes;
    double close = 265000; // 2650.00 at a tick of 0.01
    // The running VWAP and its deviation, the session's volume by row, and the session's range.
    double volumeSum = 0;
    double priceVolume = 0;
    double squareVolume = 0;
    // A std::map keeps the rows sorted by price, so the profile is written from the lowest row up.
    std::map<qint64, std::pair<double, double>> profile;
    double sessionHigh = close;
    double sessionLow = close;
    // The cumulative delta runs on from bar to bar.
    double cvd = 0;
    QList<double> highs;
    // Here i is the number of bars still to come after this one: 119 is the oldest bar and 0 the
    // running one. Each bar opens at the close before it, so the series has no gaps.
    for (int i = 119; i >= 0; --i) {
        const double open = close;
        // A slow swing with a wobble, so the range moves like a quiet session.
        close = open + std::round(std::sin(double(i) / 9.0) * 40 + std::cos(double(i) * 1.7) * 25);
        double high = std::max(open, close) + 15;
        // The fourth bar from the end runs the stops over the highs on a burst of buying and closes
        // back under them; the last three hold there, so the chart ends on a finished hunt.
        double buyVolume = 1200 + (i * 37) % 900;
        // By now highs holds the 116 earlier bars, so max_element never meets an empty list. With
        // a recent high of 265100, the fourth bar from the end reaches 265125 but closes at 265080
        // or lower. Its high is then appended too, so the last three bars are measured against
        // 265125 and stay below it.
        if (i <= 3) {
            const double recentHigh = *std::max_element(highs.cbegin(), highs.cend());
            close = std::min(close, recentHigh - 20);
            high = std::min(std::max(open, close) + 15, recentHigh - 5);
            if (i == 3) {
                high = recentHigh + 25;
                buyVolume = 7000;
            }
        }
        highs.append(high);
        const double low = std::min(open, close) - 15;
        const qint64 at = last - qint64(i) * kTimeframe;
        // Footprint rows of ten ticks, heavier near the close.
        QJsonArray rows;
        qint64 poc = 0;
        double pocVolume = -1;
        // A row is named by its lower edge: a low of 264985 falls into row 264980. The profile
        // uses the same keys, so rows of different bars add up.
        const qint64 firstRow = qint64(std::floor(low / 10)) * 10;
        // A strong bar leaves a stack of imbalances near where it started.
        const int stackFlag = close - open >= 30 ? 4 : open - close >= 30 ? 8 : 0;
        for (qint64 price = firstRow; price <= high; price += 10) {
            // The weight is 41 at the close, 21 ten ticks away and about 14 at twenty, so volume
            // gathers around the close and usually puts the bar's point of control near it.
            const double near = 1 + 40 / (1 + std::abs(double(price) - close) / 10);
            const double bid = std::round(near * (20 + (price / 10 + i) % 17));
            const double ask = std::round(near * (18 + (price / 10 + 2 * i) % 19));
            // A rising bar marks the three rows above its lowest one. A falling bar marks the
            // three below its top row: with a high of 265047 the top row is 265040, and rows
            // 265010, 265020 and 265030 carry the flag.
            const qint64 stackFrom = stackFlag == 4 ? firstRow + 10 : qint64(std::floor(high / 10)) * 10 - 30;
            const bool stacked = stackFlag && price >= stackFrom && price < stackFrom + 30;
            rows.append(QJsonArray{price, bid, ask, stacked ? stackFlag : 0});
            // The strict comparison keeps the lower row on a tie, and the start value of -1 lets
            // the first row count whatever it holds.
            if (bid + ask > pocVolume) {
                pocVolume = bid + ask;
                poc = price;
            }
            profile[price].first += bid;
            profile[price].second += ask;
            volumeSum += bid + ask;
            // Five ticks are added because a row is weighed at its middle, not at its lower edge.
            // These sums are not reset per bar, so VWAP and deviation cover the whole window so
            // far.
            priceVolume += (double(price) + 5) * (bid + ask);
            squareVolume += (double(price) + 5) * (double(price) + 5) * (bid + ask);
        }
        const double vwap = priceVolume / volumeSum;
        // The variance is the mean square less the square of the mean. Rounding can push it just
        // under zero, and the root would then be NaN, so it is held at zero.
        const double deviation = std::sqrt(std::max(squareVolume / volumeSum - vwap * vwap, 0.0));
        sessionHigh = std::max(sessionHigh, high);
        sessionLow = std::min(sessionLow, low);
        // Trades that went through as bubbles: mostly small, a large one every few bars.
        QJsonArray bubbles;
        for (int b = 0; b < 5; ++b) {
            const double size = (i + b) % 7 == 0 ? 18000 + (i * 311) % 20000 : 400 + ((i * 13 + b * 29) % 30) * 150;
            const qint64 price = qint64(std::round(low + (high - low) * double((b * 37 + i * 11) % 100) / 100));
            // Each bubble is the offset within the bar in milliseconds, price, size and side. The
            // modulus keeps the offset inside the bar, however short the timeframe.
            bubbles.append(QJsonArray{(b * 977 + i * 131) % kTimeframe, price, size, (i + b) % 3 == 0 ? 0 : 1});
        }
        const double sellVolume = 1100 + (i * 53) % 900;
        // Taken before the bar's own delta is added, so it equals the cvd of the bar before. For
        // the oldest bar, buying of 2003 less selling of 1107 moves it from 0 to 896.
        const double cvdOpen = cvd;
        cvd += buyVolume - sellVolume;
        bars.append(QJsonObject{{QStringLiteral("at"), at},
                                {QStringLiteral("bubbles"), bubbles},
                                {QStringLiteral("cvdOpen"), cvdOpen},
                                {QStringLiteral("cvd"), cvd},
                                {QStringLiteral("vwap"), std::round(vwap * 10) / 10},
                                {QStringLiteral("vwapSd"), std::round(deviation * 10) / 10},
                                {QStringLiteral("poc"), poc},
                                {QStringLiteral("open"), open},
                                {QStringLiteral("high"), high},
                                {QStringLiteral("low"), low},
                                {QStringLiteral("close"), close},
                                {QStringLiteral("buy"), buyVolume},
                                {QStringLiteral("sell"), sellVolume},
                                {QStringLiteral("rows"), rows}});
        // The book of each second: resting size fading away from the price, with a bid and an
        // ask wall that stand for a while.
        for (qint64 s = 0; s < kTimeframe; s += kHeatSpan) {
            const qint64 t = at + s;
            // The middle moves in a straight line from open to close. Opening at 265000 and
            // closing at 265050, the sample at 2000 of 5000 ms stands at 265020. Its base is
            // 264820, and 200 levels of two ticks reach up to 265218.
            const qint64 mid = qint64(open + (close - open) * double(s) / double(kTimeframe));
            const qint64 base = (mid - 200) / kHeatGroup * kHeatGroup;
            QByteArray levels(200, '\0');
            for (int r = 0; r < levels.size(); ++r) {
                const qint64 price = base + r * kHeatGroup;
                const double distance = std::abs(double(price) - double(mid));
                // Strength falls by 0.3 a tick, so a level 200 ticks away has lost 60. The last
                // term flickers between 0 and 28 with the level and the second.
                double strength = 120 - distance * 0.3 + double((r * 31 + t / 1000 * 7) % 29);
                // Orders gather at round prices, so the book shows lines of resting size.
                if (price % 50 == 0)
                    strength += 70;
                // The walls stand at fixed prices, 264880 and 265160, and do not follow the
                // middle, so they show only while the window covers them. Each takes three levels,
                // and 215 replaces the computed strength rather than adding to it.
                if (std::abs(double(price) - (265000 - 120)) < 3 || std::abs(double(price) - (265000 + 160)) < 3)
                    strength = 215;
                // Each level is one byte, so the value is clamped before the cast; beyond 255 it
                // would wrap round to a weak level.
                levels[r] = char(std::clamp(int(strength), 0, 255));
            }
            columns.append(QJsonArray{t, base, QString::fromLatin1(levels.toBase64())});
            quotes.append(QJsonArray{t, mid - 1, mid + 1});
        }
    }
    // The session's volume profile with its point of control and the rows around it that hold
    // seven tenths of the volume.
    QJsonArray profileRows;
    double total = 0;
    qint64 profilePoc = 0;
    double pocTotal = -1;
    for (const auto &[price, sides] : profile) {
        profileRows.append(QJsonArray{price, sides.first, sides.second});
        total += sides.first + sides.second;
        if (sides.first + sides.second > pocTotal) {
            pocTotal = sides.first + sides.second;
            profilePoc = price;
        }
    }
    qint64 vah = profilePoc;
    qint64 val = profilePoc;
    double inside = pocTotal;
    // A row that does not exist gives -1, less than any real volume, so the search below prefers
    // an existing row on the other side.
    const auto volumeAt = [&](qint64 price) {
        const auto found = profile.find(price);
        return found == profile.end() ? -1.0 : found->second.first + found->second.second;
    };
    // Grows the area from the point of control by the heavier neighbour, upwards on a tie. With a
    // total of 1000, a centre of 300, rows of 250 and 200 above and 180 below, it goes 300, 550,
    // 750 and stops past 700. The break ends the search when both sides have run out of rows.
    while (inside < total * 0.7) {
        const double up = volumeAt(vah + 10);
        const double down = volumeAt(val - 10);
        if (up < 0 && down < 0)
            break;
        if (up >= down) {
            vah += 10;
            inside += up;
        } else {
            val -= 10;
            inside += down;
        }
    }
    // The earlier session first, then the running one, which opens at the 265000 where the earlier
    // one closed.
    const QJsonArray sessions{
        QJsonObject{{QStringLiteral("open"), 264700}, {QStringLiteral("high"), sessionHigh + 60},
                    {QStringLiteral("low"), sessionLow - 80}, {QStringLiteral("close"), 265000}},
        QJsonObject{{QStringLiteral("open"), 265000}, {QStringLiteral("high"), sessionHigh},
                    {QStringLiteral("low"), sessionLow}, {QStringLiteral("close"), close}},
    };
    // A demand zone under the session and a supply zone over it, of the scalping timeframes.
    const qint64 nowSeconds = nowMs / 1000;
    const QString instrumentId = flowInstrument().value(u"id").toString();
    // Times in these levels are in seconds, not milliseconds as in the bars. A level of 900
    // seconds lists that timeframe once; another lists its own and 900.
    const auto strongLevel = [&](const QString &id, bool bull, double bottom, double top, int seconds) {
        return QJsonObject{{QStringLiteral("id"), id},
                           {QStringLiteral("instrumentId"), instrumentId},
                           {QStringLiteral("feedId"), QStringLiteral("gold-primary")},
                           {QStringLiteral("bull"), bull},
                           {QStringLiteral("timeframeSeconds"), seconds},
                           {QStringLiteral("top"), top},
                           {QStringLiteral("bottom"), bottom},
                           {QStringLiteral("from"), nowSeconds - 900},
                           {QStringLiteral("confirmedAt"), nowSeconds - 600},
                           {QStringLiteral("confluenceTimeframes"), seconds == 900 ? QJsonArray{900} : QJsonArray{seconds, 900}},
                           {QStringLiteral("reasons"), QJsonArray{QStringLiteral("Confirmed structure")}}};
    };
    const QJsonObject strongLevels{
        {QStringLiteral("enabled"), true},
        {QStringLiteral("instrumentId"), instrumentId},
        {QStringLiteral("feedId"), QStringLiteral("gold-primary")},
        {QStringLiteral("mode"), QStringLiteral("scalping")},
        {QStringLiteral("state"), QStringLiteral("ready")},
        {QStringLiteral("asOf"), nowSeconds},
        {QStringLiteral("coverage"),
         QJsonArray{QJsonObject{{QStringLiteral("timeframeSeconds"), 300}, {QStringLiteral("completedBars"), 240},
                                {QStringLiteral("state"), QStringLiteral("ready")}},
                    QJsonObject{{QStringLiteral("timeframeSeconds"), 900}, {QStringLiteral("completedBars"), 160},
                                {QStringLiteral("state"), QStringLiteral("ready")}}}},
        {QStringLiteral("levels"),
         QJsonArray{strongLevel(QStringLiteral("demo-demand"), true, sessionLow - 40, sessionLow + 10, 300),
                    strongLevel(QStringLiteral("demo-supply"), false, sessionHigh - 10, sessionHigh + 45, 900)}},
    };
    // The time and sales of the last minute, newest first, with a few large prints; and the book
    // around the last price.
    QJsonArray tape;
    // Ids fall and times step back 700 ms with k, so the 80 prints span 55.3 seconds. Prices stay
    // within five ticks of the last close.
    for (int k = 0; k < 80; ++k) {
        const double quantity = k % 9 == 4 ? 24000 + k * 100 : double(((k * 37) % 40 + 1) * 100);
        tape.append(QJsonArray{100000 - k, nowMs - k * 700, qint64(close) + (k * 7) % 11 - 5, quantity, (k * 5) % 3 == 0 ? 0 : 1});
    }
    QJsonArray bids;
    QJsonArray asks;
    // Bids start one tick under the close and asks one tick over it, so the book never crosses.
    // Every tenth level, from k = 6, holds an extra 60000.
    for (int k = 0; k < 40; ++k) {
        const double size = 2000 + ((k * 53) % 17) * 900 + (k % 10 == 6 ? 60000 : 0);
        bids.append(QJsonArray{qint64(close) - 1 - k, size});
        asks.append(QJsonArray{qint64(close) + 1 + k, size + ((k * 31) % 7) * 700});
    }
    const QJsonObject document{{QStringLiteral("instrument"), flowInstrument()},
                               {QStringLiteral("book"), QJsonObject{{QStringLiteral("bids"), bids}, {QStringLiteral("asks"), asks}}},
                               {QStringLiteral("profile"), QJsonObject{{QStringLiteral("rows"), profileRows},
                                                                       {QStringLiteral("poc"), profilePoc},
                                                                       {QStringLiteral("vah"), vah},
                                                                       {QStringLiteral("val"), val}}},
                               {QStringLiteral("sessions"), sessions},
                               {QStringLiteral("strongLevels"), strongLevels},
                               // How far back the record reaches: the window's trades and heat, and
                               // two more days of candles.
                               {QStringLiteral("coverage"),
                                QJsonObject{{QStringLiteral("tradesFrom"), last - 119 * kTimeframe},
                                            {QStringLiteral("candlesFrom"), last - 119 * kTimeframe - 2 * 86400000LL},
                                            {QStringLiteral("heatFrom"), last - 119 * kTimeframe}}},
                               {QStringLiteral("at"), nowMs},
                               {QStringLiteral("tradeState"), QStringLiteral("live")},
                               {QStringLiteral("bookReady"), true},
                               {QStringLiteral("lastBookReceivedAt"), nowMs},
                               {QStringLiteral("timeframe"), kTimeframe},
                               {QStringLiteral("group"), 10},
                               {QStringLiteral("from"), last - 119 * kTimeframe},
                               {QStringLiteral("bars"), bars},
                               {QStringLiteral("heat"), QJsonObject{{QStringLiteral("span"), kHeatSpan},
                                                                    {QStringLiteral("group"), kHeatGroup},
                                                                    {QStringLiteral("columns"), columns},
                                                                    {QStringLiteral("quotes"), quotes}}},
                               {QStringLiteral("tape"), tape}};
    return document;
}
} // namespace

void addOrderFlowDemo(ServerDouble &server, qint64 nowMs)
{
    // Written over the default hour, and counted from nowMs rather than from the device clock.
    routeFlowAccess(server, flowAccessAnswer({{QStringLiteral("effectiveAccessUntil"), nowMs + 86400000}}));
    constexpr qint64 kDemoTimeframe = 5000;
    SocketScript script;
    // The snapshot is built once, at installation, so each new connection starts from the same
    // document with sequence 1.
    script.framesOnOpen = {flowFrame(QStringLiteral("snapshot"), 2, 1, demoDocument(nowMs, kDemoTimeframe), {},
                                     QStringLiteral("simulated"))};
    // A view of another timeframe (a linked small chart's) gets a snapshot of that timeframe.
    script.onMessage = [nowMs](DoubleSocket *socket, const QString &text) {
        // Text that is not a JSON object parses to an empty object, has no type and is ignored
        // like any other message that is not a view.
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        if (message.value(u"type").toString() != u"view")
            return;
        const qint64 timeframe = message.value(u"options").toObject().value(u"timeframe").toInteger(kDemoTimeframe);
        // What a connection shows is kept as properties on its own socket, so views on other
        // sockets do not disturb it. An unset property reads as 0, which stands for the timeframe
        // of the opening snapshot.
        const qint64 shown = socket->property("demoTimeframe").toLongLong();
        // A view that keeps the timeframe gets no new snapshot. Zero and negative values stop
        // here, before demoDocument would divide by them.
        if (timeframe <= 0 || timeframe == (shown ? shown : kDemoTimeframe))
            return;
        // The opening frame used sequence 1 without setting the property, so the first change
        // sends 2 and the next 3.
        const qint64 sequence = std::max<qint64>(socket->property("demoSequence").toLongLong(), 1) + 1;
        socket->setProperty("demoTimeframe", timeframe);
        socket->setProperty("demoSequence", sequence);
        socket->send(flowFrame(QStringLiteral("snapshot"), 2, sequence, demoDocument(nowMs, timeframe), {},
                               QStringLiteral("simulated")));
    };
    server.socketRoute(DoubleOrderFlowServer::kStreamPath, script);
}

} // namespace dez::testing
