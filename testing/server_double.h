#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>

class QWebSocket;

namespace dez::testing {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One scripted HTTP answer.
struct DoubleReply {
    int status = 200;
    HeaderList headers;
    QByteArray body;
    int delayMs = 0;   // answered after this many milliseconds
    bool hold = false; // answered only when the test releases it
    bool unsized = false;     // sent without Content-Length; the connection closes after the body
    int stallAfterBytes = -1; // stops after this many body bytes and keeps the connection open
    bool passOn = false;      // not this route's request: the earlier standing routes answer it
    bool cut = false;         // the connection is closed without any answer

    // The answer of a route that leaves a request to the routes installed before it.
    static DoubleReply passedOn();

    static DoubleReply json(const QJsonValue &value, int status = 200);
    static DoubleReply text(const QByteArray &body, int status = 200,
                            const QByteArray &contentType = QByteArrayLiteral("text/plain"));
    DoubleReply &header(const QByteArray &name, const QByteArray &value);
    DoubleReply &date(const QDateTime &time);
    DoubleReply &delayed(int ms);
    DoubleReply &held();
    DoubleReply &withoutLength();
    DoubleReply &stalledAfter(int bytes);
    DoubleReply &cutOff();
};

// One request as the double received it.
struct LoggedRequest {
    QString method;
    QString path;
    QUrlQuery query;
    HeaderList headers;
    QByteArray body;
    bool webSocket = false;

    // The first header of that name (case-insensitive); empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    QJsonObject json() const;
};

// The server end of one web socket the client opened.
class DoubleSocket : public QObject {
    Q_OBJECT
public:
    DoubleSocket(std::unique_ptr<QWebSocket> socket, LoggedRequest handshake, QObject *parent);
    ~DoubleSocket() override;

    const QString &path() const { return m_handshake.path; }
    const LoggedRequest &handshake() const { return m_handshake; }
    const QStringList &received() const { return m_received; }
    // The last text sent to the client; empty before the first.
    const QString &lastSent() const { return m_lastSent; }
    QList<QJsonObject> receivedJson() const;
    bool isOpen() const;
    // The close code the client sent, once the socket has closed.
    int closeCode() const;

    void send(const QString &text);
    void sendJson(const QJsonObject &object);
    void close(int code = 1000, const QString &reason = {});
    // Pings the client after everything sent so far and turns the event loop until it answers:
    // the client has then read every earlier frame. False when no answer came in time.
    bool pingAnswered(int timeoutMs = 30000);

Q_SIGNALS:
    void messageReceived(const QString &text);
    void disconnected();

private:
    std::unique_ptr<QWebSocket> m_socket;
    LoggedRequest m_handshake;
    QStringList m_received;
    QString m_lastSent;
};

// A script for the web sockets opened on one path.
struct SocketScript {
    QStringList framesOnOpen;
    std::optional<int> closeCode; // closes right after the frames
    QString closeReason;
    bool refuse = false;          // answers the upgrade with 403 instead
    // Called with every text the client sends.
    std::function<void(DoubleSocket *, const QString &)> onMessage;
};

// The Dez server double: scripted HTTP routes and web sockets on one loopback port, with a
// log of everything the client sent.
class ServerDouble : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Handler = std::function<DoubleReply(const LoggedRequest &)>;

    explicit ServerDouble(QObject *parent = nullptr);
    ~ServerDouble() override;

    // Listens on 127.0.0.1 with a port the system chooses; false when it could not.
    bool start();
    quint16 port() const { return m_port; }
    QString origin() const;          // http://127.0.0.1:port
    QString webSocketOrigin() const; // ws://127.0.0.1:port

    // Every request with that method and path (and, when given, those query items) gets the reply.
    // A later route for the same request wins over an earlier one.
    void route(const QString &method, const QString &path, const DoubleReply &reply, const QUrlQuery &match = {});
    void route(const QString &method, const QString &path, Handler handler, const QUrlQuery &match = {});
    // Answers the next matching request only, before any standing route; several queue up.
    // (A route scope does not narrow these.)
    void routeOnce(const QString &method, const QString &path, const DoubleReply &reply, const QUrlQuery &match = {});
    void clearRoutes();

    void socketRoute(const QString &path, SocketScript script);

    const QList<LoggedRequest> &requests() const { return m_log; }
    QList<LoggedRequest> requests(const QString &path) const;
    int count(const QString &method, const QString &path) const;
    void clearLog() { m_log.clear(); }

    int heldCount() const;
    // Sends the oldest held answer; false when none is held.
    bool releaseOne();
    void releaseAll();

    QList<DoubleSocket *> sockets() const;
    QList<DoubleSocket *> sockets(const QString &path) const;

    static QByteArray httpDate(const QDateTime &time);

Q_SIGNALS:
    void requestArrived(const QString &method, const QString &path);
    void socketOpened(dez::testing::DoubleSocket *socket);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    friend class RouteScope;

    struct Route {
        QString method;
        QString path;
        QUrlQuery match;
        Handler handler;
        bool once = false;
    };
    struct Pending;

    void acceptSockets();
    const Route *findRoute(const LoggedRequest &request, int *index) const;
    void answer(std::shared_ptr<Pending> pending);

    quint16 m_port = 0;
    QList<Route> m_routes;
    QHash<QString, SocketScript> m_socketScripts;
    QList<LoggedRequest> m_log;
    QList<std::shared_ptr<Pending>> m_held;
    QList<std::shared_ptr<Pending>> m_stalled;
    QList<LoggedRequest> m_upgrades;
    QList<QPointer<DoubleSocket>> m_sockets;
    std::function<bool(const LoggedRequest &)> m_admits;
};

// While it lives, the standing routes installed on its server answer only the requests it admits
// (one member's, say); every other request goes on to the routes installed before, as if these
// were not there. Scopes do not nest.
class RouteScope {
public:
    RouteScope(ServerDouble &server, std::function<bool(const LoggedRequest &)> admits);
    ~RouteScope();
    RouteScope(const RouteScope &) = delete;
    RouteScope &operator=(const RouteScope &) = delete;

private:
    ServerDouble *m_server;
};

} // namespace dez::testing
