#include "testing/routes/order_flow_routes.h"

#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/order_flow/flow_socket.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "platform/dez_origin.h"
#include "testing/server_double.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QWebSocket>

#include <algorithm>
#include <cmath>


namespace dez::testing {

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

DoubleOrderFlowServer::DoubleOrderFlowServer(PresentSession session)
    : m_session(std::move(session))
    , m_http(std::make_unique<NetworkHttpClient>())
{
}

DoubleOrderFlowServer::~DoubleOrderFlowServer() = default;

QCoro::Task<QJsonObject> DoubleOrderFlowServer::get(QString path, QUrlQuery query)
{
    const QString origin = DezOrigin::current();
    HttpRequest request;
    request.url = joined(origin, path);
    if (!query.isEmpty())
        request.url.setQuery(query);
    request.setHeader("Accept", "application/json");
    request.setHeader("Origin", origin.toUtf8());
    if (const auto session = m_session(); session && session->valid())
        request.setHeader("Cookie", session->header().toUtf8());
    HttpResponse response;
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
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw flow::OrderFlowServerError(QStringLiteral("The Dez server's answer could not be read."), response.status);
    co_return doc.object();
}

QCoro::Task<std::unique_ptr<QWebSocket>> DoubleOrderFlowServer::openOrderFlowStream()
{
    const auto session = m_session();
    if (!session || !session->valid())
        throw flow::OrderFlowServerError(QStringLiteral("Please sign in to Kelvaro Dez."), 401);
    const QString origin = DezOrigin::current();
    QUrl url = joined(webSocketOrigin(origin), kStreamPath);
    url.setQuery(QStringLiteral("instrument=wx_6t9319q4"));
    QNetworkRequest request(url);
    request.setRawHeader("Cookie", session->header().toUtf8());
    auto socket = std::make_unique<QWebSocket>(origin);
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
    if (protocol)
        frame.insert(QStringLiteral("protocol"), protocol);
    if (base)
        frame.insert(QStringLiteral("base"), *base);
    if (!mode.isEmpty())
        frame.insert(QStringLiteral("mode"), mode);
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

QJsonObject flowInstrument(const QString &id)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("tickSize"), 0.01},
                       {QStringLiteral("quantityStep"), 0.001}};
}

void addOrderFlowDemo(ServerDouble &server, qint64 nowMs)
{
    routeFlowAccess(server, flowAccessAnswer({{QStringLiteral("effectiveAccessUntil"), nowMs + 86400000}}));
    constexpr qint64 kTimeframe = 5000;
    const qint64 last = nowMs / kTimeframe * kTimeframe;
    QJsonArray bars;
    double close = 265000; // 2650.00 at a tick of 0.01
    for (int i = 119; i >= 0; --i) {
        const double open = close;
        // A slow swing with a wobble, so the range moves like a quiet session.
        close = open + std::round(std::sin(double(i) / 9.0) * 40 + std::cos(double(i) * 1.7) * 25);
        bars.append(QJsonObject{{QStringLiteral("at"), last - qint64(i) * kTimeframe},
                                {QStringLiteral("open"), open},
                                {QStringLiteral("high"), std::max(open, close) + 15},
                                {QStringLiteral("low"), std::min(open, close) - 15},
                                {QStringLiteral("close"), close},
                                {QStringLiteral("buy"), 1200 + (i * 37) % 900},
                                {QStringLiteral("sell"), 1100 + (i * 53) % 900}});
    }
    const QJsonObject document{{QStringLiteral("instrument"), flowInstrument()},
                               {QStringLiteral("at"), nowMs},
                               {QStringLiteral("tradeState"), QStringLiteral("live")},
                               {QStringLiteral("bookReady"), true},
                               {QStringLiteral("lastBookReceivedAt"), nowMs},
                               {QStringLiteral("timeframe"), kTimeframe},
                               {QStringLiteral("group"), 10},
                               {QStringLiteral("from"), last - 119 * kTimeframe},
                               {QStringLiteral("bars"), bars},
                               {QStringLiteral("tape"), QJsonArray()}};
    SocketScript script;
    script.framesOnOpen = {flowFrame(QStringLiteral("snapshot"), 2, 1, document, {}, QStringLiteral("simulated"))};
    server.socketRoute(DoubleOrderFlowServer::kStreamPath, script);
}

} // namespace dez::testing
