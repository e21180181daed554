/*
 * Runs a scripted HTTP and web-socket server inside the test's own event loop and logs what
 * clients send. Each request is logged and announced, then matched against the installed routes;
 * the chosen reply travels with its responder to answer(), which parks it, delays it, breaks it
 * off or writes it out. Web-socket upgrades leave that path early: their handshake waits in a list
 * until acceptSockets() pairs it with the finished connection and plays the path's script. The
 * server must be started before its origins are usable, and nothing is answered unless the event
 * loop turns.
 */
#include "testing/server_double.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QLocale>
#include <QTcpSocket>
#include <QTimeZone>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>

namespace dez::testing {

DoubleReply DoubleReply::passedOn()
{
    DoubleReply reply;
    reply.passOn = true;
    return reply;
}

DoubleReply DoubleReply::json(const QJsonValue &value, int status)
{
    DoubleReply r;
    r.status = status;
    // QJsonDocument holds only an object or an array at its top level, so any other value is
    // wrapped in an array and the brackets are cut off again: 5 becomes [5], and then 5.
    if (value.isObject())
        r.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        r.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else
        r.body = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    r.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    return r;
}

DoubleReply DoubleReply::text(const QByteArray &body, int status, const QByteArray &contentType)
{
    DoubleReply r;
    r.status = status;
    r.body = body;
    r.headers.append({QByteArrayLiteral("Content-Type"), contentType});
    return r;
}

// Appends without replacing, so giving a name twice sends that header twice. answer() adds
// Content-Length, or Connection for an unsized reply, by itself.
DoubleReply &DoubleReply::header(const QByteArray &name, const QByteArray &value)
{
    headers.append({name, value});
    return *this;
}

DoubleReply &DoubleReply::date(const QDateTime &time)
{
    return header(QByteArrayLiteral("Date"), ServerDouble::httpDate(time));
}

DoubleReply &DoubleReply::delayed(int ms)
{
    delayMs = ms;
    return *this;
}

DoubleReply &DoubleReply::held()
{
    hold = true;
    return *this;
}

DoubleReply &DoubleReply::withoutLength()
{
    unsized = true;
    return *this;
}

DoubleReply &DoubleReply::stalledAfter(int bytes)
{
    stallAfterBytes = bytes;
    return *this;
}

DoubleReply &DoubleReply::cutOff()
{
    cut = true;
    return *this;
}

QByteArray LoggedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool LoggedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// A body that is not valid JSON, or whose top level is not an object, gives an empty object.
QJsonObject LoggedRequest::json() const
{
    return QJsonDocument::fromJson(body).object();
}

DoubleSocket::DoubleSocket(std::unique_ptr<QWebSocket> socket, LoggedRequest handshake, QObject *parent)
    : QObject(parent)
    , m_socket(std::move(socket))
    , m_handshake(std::move(handshake))
{
    connect(m_socket.get(), &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        // Stored before the signal goes out, so a slot already finds this text at the end of
        // received().
        m_received.append(text);
        Q_EMIT messageReceived(text);
    });
    connect(m_socket.get(), &QWebSocket::disconnected, this, &DoubleSocket::disconnected);
}

// Defined here because the header only forward-declares QWebSocket, and unique_ptr needs the
// complete type to delete it.
DoubleSocket::~DoubleSocket() = default;

// Keeps one entry per received text, in order. A text that is not a JSON object becomes an empty
// object, so the indexes still line up with received().
QList<QJsonObject> DoubleSocket::receivedJson() const
{
    QList<QJsonObject> out;
    for (const QString &text : m_received)
        out.append(QJsonDocument::fromJson(text.toUtf8()).object());
    return out;
}

bool DoubleSocket::isOpen() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

int DoubleSocket::closeCode() const
{
    return m_socket->closeCode();
}

void DoubleSocket::send(const QString &text)
{
    m_lastSent = text;
    m_socket->sendTextMessage(text);
}

// Goes through send(), so lastSent() holds the compact JSON text afterwards.
void DoubleSocket::sendJson(const QJsonObject &object)
{
    send(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

bool DoubleSocket::pingAnswered(int timeoutMs)
{
    bool answered = false;
    const QMetaObject::Connection pong =
        connect(m_socket.get(), &QWebSocket::pong, this, [&answered](quint64, const QByteArray &) { answered = true; });
    m_socket->ping();
    QDeadlineTimer deadline(timeoutMs);
    // Ends on the pong, on the deadline or as soon as the socket is no longer valid, so a client
    // that disconnects does not cost the whole timeout. Other slots and timers run while this loop
    // turns.
    while (!answered && !deadline.hasExpired() && m_socket->isValid())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // The lambda refers to a local variable, so the connection must be gone before this method
    // returns; a late pong would otherwise write to a dead stack slot.
    disconnect(pong);
    return answered;
}

void DoubleSocket::close(int code, const QString &reason)
{
    m_socket->close(QWebSocketProtocol::CloseCode(code), reason);
}

// An answer on its way out. It is shared by pointer because it may sit in the held list, in a
// timer's lambda or in the stalled list after handleRequest() has returned. The socket pointer
// turns null once the socket is deleted, which answer() checks before it writes.
struct ServerDouble::Pending {
    std::unique_ptr<QHttpServerResponder> responder;
    QPointer<QTcpSocket> socket;
    DoubleReply reply;
};

ServerDouble::ServerDouble(QObject *parent)
    : QAbstractHttpServer(parent)
{
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &ServerDouble::acceptSockets);
}

ServerDouble::~ServerDouble() = default;

bool ServerDouble::start()
{
    // Port 0 lets the system pick a free one, so several doubles can run side by side. listen()
    // returns 0 on failure.
    m_port = listen(QHostAddress::LocalHost, 0);
    return m_port != 0;
}

// Built from m_port, which is 0 until start() has succeeded.
QString ServerDouble::origin() const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(m_port);
}

QString ServerDouble::webSocketOrigin() const
{
    return QStringLiteral("ws://127.0.0.1:") + QString::number(m_port);
}

void ServerDouble::route(const QString &method, const QString &path, const DoubleReply &reply, const QUrlQuery &match)
{
    route(method, path, [reply](const LoggedRequest &) { return reply; }, match);
}

void ServerDouble::route(const QString &method, const QString &path, Handler handler, const QUrlQuery &match)
{
    // Inside a route scope the handler is wrapped, so a request that is not admitted yields a
    // passed-on reply and handleRequest() tries the earlier routes. The filter is copied into the
    // wrapper: a route installed in the scope stays narrowed after the scope has ended.
    if (m_admits) {
        handler = [admits = m_admits, inner = std::move(handler)](const LoggedRequest &request) {
            return admits(request) ? inner(request) : DoubleReply::passedOn();
        };
    }
    m_routes.append(Route{method.toUpper(), path, match, std::move(handler), false});
}

RouteScope::RouteScope(ServerDouble &server, std::function<bool(const LoggedRequest &)> admits)
    : m_server(&server)
{
    // There is a single filter slot, and the destructor clears it instead of restoring a previous
    // one, so a second scope on the same server would break the first. The server must outlive the
    // scope, which keeps a plain pointer to it.
    Q_ASSERT(!server.m_admits);
    server.m_admits = std::move(admits);
}

RouteScope::~RouteScope()
{
    m_server->m_admits = nullptr;
}

void ServerDouble::routeOnce(const QString &method, const QString &path, const DoubleReply &reply,
                             const QUrlQuery &match)
{
    m_routes.append(Route{method.toUpper(), path, match, [reply](const LoggedRequest &) { return reply; }, true});
}

// Drops the standing and the one-time routes alike; socket scripts, the log and held answers stay.
void ServerDouble::clearRoutes()
{
    m_routes.clear();
}

// One script per path: a second call for the same path replaces the first.
void ServerDouble::socketRoute(const QString &path, SocketScript script)
{
    m_socketScripts.insert(path, std::move(script));
}

QList<LoggedRequest> ServerDouble::requests(const QString &path) const
{
    QList<LoggedRequest> out;
    for (const auto &r : m_log) {
        if (r.path == path)
            out.append(r);
    }
    return out;
}

// Upper-cases the method as route() does, so "get" counts GET requests. Web-socket handshakes are
// in the log too and are counted like other requests.
int ServerDouble::count(const QString &method, const QString &path) const
{
    int n = 0;
    for (const auto &r : m_log) {
        if (r.path == path && r.method == method.toUpper())
            ++n;
    }
    return n;
}

int ServerDouble::heldCount() const
{
    return int(m_held.size());
}

bool ServerDouble::releaseOne()
{
    if (m_held.isEmpty())
        return false;
    auto pending = m_held.takeFirst();
    // Cleared first, or answer() would put the entry straight back into the held list and
    // releaseAll() would never end. A delay set on the same reply only starts to run now.
    pending->reply.hold = false;
    answer(pending);
    return true;
}

void ServerDouble::releaseAll()
{
    while (releaseOne()) {
    }
}

// Lists the sockets in the order they were accepted and leaves out deleted ones. Closed sockets
// are still included; isOpen() tells them apart.
QList<DoubleSocket *> ServerDouble::sockets() const
{
    QList<DoubleSocket *> out;
    for (const auto &s : m_sockets) {
        if (s)
            out.append(s);
    }
    return out;
}

QList<DoubleSocket *> ServerDouble::sockets(const QString &path) const
{
    QList<DoubleSocket *> out;
    for (auto *s : sockets()) {
        if (s->path() == path)
            out.append(s);
    }
    return out;
}

// Converts to UTC because the pattern ends in a literal GMT: 12:30 at UTC+2 is written as 10:30:00
// GMT. The C locale keeps day and month names English on every machine.
QByteArray ServerDouble::httpDate(const QDateTime &time)
{
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")).toLatin1();
}

namespace {
QString methodText(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put: return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete: return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Post: return QStringLiteral("POST");
    case QHttpServerRequest::Method::Head: return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options: return QStringLiteral("OPTIONS");
    case QHttpServerRequest::Method::Patch: return QStringLiteral("PATCH");
    default: return QStringLiteral("OTHER");
    }
}

// The request may carry more items than the route asks for: a=1 accepts ?a=1&b=2, and an empty
// match accepts any query. Values are compared decoded, so percent-encoding makes no difference.
bool queryMatches(const QUrlQuery &match, const QUrlQuery &query)
{
    for (const auto &[key, value] : match.queryItems(QUrl::FullyDecoded)) {
        if (!query.hasQueryItem(key) || query.queryItemValue(key, QUrl::FullyDecoded) != value)
            return false;
    }
    return true;
}

// Whether a route of this method, path and query items takes the request.
bool routeTakes(const QString &method, const QString &path, const QUrlQuery &match, const LoggedRequest &request)
{
    return method == request.method && path == request.path && queryMatches(match, request.query);
}
} // namespace

// One-time routes come first, oldest first, so queued replies are used in the order they were
// added; then standing routes, newest first. With standing A, one-time B, standing C and one-time
// D installed in that order, the search goes B, D, C, A. The result points into m_routes and is
// valid only until that list changes; index is set only on a match.
const ServerDouble::Route *ServerDouble::findRoute(const LoggedRequest &request, int *index) const
{
    auto fits = [&](const Route &r) { return routeTakes(r.method, r.path, r.match, request); };
    for (int i = 0; i < m_routes.size(); ++i) {
        if (m_routes[i].once && fits(m_routes[i])) {
            *index = i;
            return &m_routes[i];
        }
    }
    for (int i = int(m_routes.size()) - 1; i >= 0; --i) {
        if (!m_routes[i].once && fits(m_routes[i])) {
            *index = i;
            return &m_routes[i];
        }
    }
    return nullptr;
}

bool ServerDouble::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    LoggedRequest logged;
    logged.method = methodText(request.method());
    logged.path = request.url().path();
    logged.query = request.query();
    logged.headers = request.headers();
    logged.body = request.body();
    logged.webSocket = request.value(QByteArrayLiteral("upgrade")).compare("websocket", Qt::CaseInsensitive) == 0;
    m_log.append(logged);
    // Sent after logging but before the route lookup, so a directly connected slot finds the
    // request in the log and can still install the route that answers it.
    Q_EMIT requestArrived(logged.method, logged.path);

    if (logged.webSocket) {
        const auto script = m_socketScripts.constFind(logged.path);
        if (script == m_socketScripts.constEnd() || script->refuse) {
            makeResponder(request, socket).write(QHttpServerResponder::StatusCode::Forbidden);
            return true;
        }
        // Writing nothing hands the connection over to the web-socket server.
        m_upgrades.append(logged);
        return true;
    }

    int index = -1;
    const Route *route = findRoute(logged, &index);
    auto pending = std::make_shared<Pending>();
    pending->responder = std::make_unique<QHttpServerResponder>(makeResponder(request, socket));
    pending->socket = socket;
    // Without a route, as when every route passes the request on, nothing answers it.
    pending->reply = DoubleReply::passedOn();
    if (route) {
        pending->reply = route->handler(logged);
        // Copied because removeAt() destroys the route that the pointer refers to.
        const bool once = route->once;
        if (once)
            m_routes.removeAt(index);
        // A route that passes a request on may still hold or delay the answer the earlier one gives.
        const bool hold = pending->reply.passOn && pending->reply.hold;
        const int delayMs = pending->reply.passOn ? pending->reply.delayMs : 0;
        // Walks down from the matched route through the older standing ones until a reply is not
        // passed on. With a match at index 4, indexes 3 to 0 are tried. A one-time route that
        // passes on gets no such walk and ends in the 404 below.
        for (int i = index - 1; pending->reply.passOn && !once && i >= 0; --i) {
            const Route &earlier = m_routes[i];
            if (!earlier.once && routeTakes(earlier.method, earlier.path, earlier.match, logged))
                pending->reply = earlier.handler(logged);
        }
        if (!pending->reply.passOn) {
            // Either side can hold the answer, and the longer delay wins rather than the sum: 200
            // ms on the passing route and 50 ms on the answering one give 200 ms.
            pending->reply.hold = pending->reply.hold || hold;
            pending->reply.delayMs = std::max(pending->reply.delayMs, delayMs);
        }
    }
    // This reply replaces the passed-on one entirely, so the 404 goes out without any hold or
    // delay.
    if (pending->reply.passOn)
        pending->reply = DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Not found")}}, 404);
    answer(pending);
    return true;
}

void ServerDouble::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

// Can run up to three times for one reply: it is parked while held, comes back through
// releaseOne(), waits for its delay, and comes back from the timer to be written. Each stage
// clears its own flag before the next call.
void ServerDouble::answer(std::shared_ptr<Pending> pending)
{
    if (pending->reply.hold) {
        m_held.append(pending);
        return;
    }
    if (pending->reply.delayMs > 0) {
        const int delay = pending->reply.delayMs;
        pending->reply.delayMs = 0;
        // The lambda's copy of the pointer keeps the responder alive during the wait. With this as
        // the context object, the timer does not fire once the server is destroyed.
        QTimer::singleShot(delay, this, [this, pending] { answer(pending); });
        return;
    }
    if (!pending->socket)
        return; // the client went away meanwhile
    if (pending->reply.cut) {
        pending->socket->abort();
        return;
    }
    auto &r = *pending->responder;
    r.writeStatusLine(QHttpServerResponder::StatusCode(pending->reply.status));
    for (const auto &[name, value] : std::as_const(pending->reply.headers))
        r.writeHeader(name, value);
    if (pending->reply.unsized)
        r.writeHeader(QByteArrayLiteral("Connection"), QByteArrayLiteral("close"));
    else
        r.writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(pending->reply.body.size()));
    if (pending->reply.stallAfterBytes >= 0) {
        r.writeBody(pending->reply.body.left(pending->reply.stallAfterBytes));
        m_stalled.append(pending); // keeps the answer open until the client gives up
        return;
    }
    r.writeBody(pending->reply.body);
    // With no length announced, closing the connection marks the end of the body.
    // disconnectFromHost() first sends what is still buffered, which abort() would discard.
    if (pending->reply.unsized)
        pending->socket->disconnectFromHost();
}

void ServerDouble::acceptSockets()
{
    while (hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> ws = nextPendingWebSocketConnection();
        const QString path = ws->requestUrl().path();
        const QString query = QUrlQuery(ws->requestUrl()).query(QUrl::FullyEncoded);
        LoggedRequest handshake;
        // Sockets of one path opened together (chat channels) are told apart by their query.
        for (int i = 0; i < m_upgrades.size(); ++i) {
            if (m_upgrades[i].path == path && m_upgrades[i].query.query(QUrl::FullyEncoded) == query) {
                handshake = m_upgrades.takeAt(i);
                break;
            }
        }
        // Falls back to the first waiting handshake of the same path when no query matched
        // exactly. The loop stops once one is taken, because its path is then set.
        for (int i = 0; handshake.path.isEmpty() && i < m_upgrades.size(); ++i) {
            if (m_upgrades[i].path == path)
                handshake = m_upgrades.takeAt(i);
        }
        // Ensures the socket has its path even if no logged handshake was found.
        handshake.path = path;
        // The server is the parent and so owns the socket; m_sockets only observes it.
        auto *socket = new DoubleSocket(std::move(ws), handshake, this);
        m_sockets.append(socket);
        const SocketScript script = m_socketScripts.value(path);
        if (script.onMessage) {
            connect(socket, &DoubleSocket::messageReceived, this,
                    [socket, handler = script.onMessage](const QString &text) { handler(socket, text); });
        }
        // Comes after the script's handler is connected and before the opening frames, so a slot
        // can attach to the socket before anything is sent. The script was copied above, so
        // replacing it from a slot does not affect this socket.
        Q_EMIT socketOpened(socket);
        for (const QString &frame : script.framesOnOpen)
            socket->send(frame);
        if (script.closeCode)
            socket->close(*script.closeCode, script.closeReason);
    }
}

} // namespace dez::testing
