/*
 * Adds scripted streaming to the server double, along with a port that never answers, an in-memory
 * session vault and a ready session for client tests. A request that matches a stream route is
 * logged apart, gets its head written straight to the socket, and has its body pieces sent by
 * timers. Everything else falls through to the base class.
 */
#include "testing/routes/api_routes.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/time_source.h"

#include <QHttpServerRequest>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace dez::testing {

// Status and ending keep their defaults, and the caller may change them on the returned value. As
// no Content-Length is set, the pieces go out chunked.
StreamReply StreamReply::ndjson(QList<StreamPiece> pieces)
{
    StreamReply reply;
    reply.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-ndjson")});
    reply.pieces = std::move(pieces);
    return reply;
}

void ApiServerDouble::streamRoute(const QString &method, const QString &path, StreamReply reply)
{
    streamRoute(method, path, [reply](const LoggedRequest &) { return reply; });
}

void ApiServerDouble::streamRoute(const QString &method, const QString &path, StreamHandler handler)
{
    // The key is the upper-case method, a space and the path, for example "GET /api/x", and
    // handleRequest builds the same. Registering a key again replaces its handler.
    m_streams.insert(method.toUpper() + u' ' + path, std::move(handler));
}

bool ApiServerDouble::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const QString path = request.url().path();
    QString method;
    switch (request.method()) {
    case QHttpServerRequest::Method::Get: method = QStringLiteral("GET"); break;
    case QHttpServerRequest::Method::Post: method = QStringLiteral("POST"); break;
    case QHttpServerRequest::Method::Put: method = QStringLiteral("PUT"); break;
    // Other methods leave the name empty and go to the base class, so only GET, POST and PUT can
    // be streamed.
    default: break;
    }
    const auto found = m_streams.constFind(method + u' ' + path);
    if (method.isEmpty() || found == m_streams.constEnd())
        return ServerDouble::handleRequest(request, socket);

    LoggedRequest logged;
    logged.method = method;
    logged.path = path;
    logged.query = request.query();
    logged.headers = request.headers();
    logged.body = request.body();
    // Logged before the handler runs, so the handler already finds its own request in streamed().
    m_streamed.append(logged);

    const StreamReply reply = (*found)(logged);
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
    for (const auto &[name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    // A scripted Content-Length sends the pieces as they are, so a break-off leaves the body
    // visibly short; otherwise the pieces go in chunked coding.
    bool sized = false;
    for (const auto &header : reply.headers)
        sized = sized || header.first.compare("content-length", Qt::CaseInsensitive) == 0;
    head += sized ? QByteArray("Connection: close\r\n\r\n") : QByteArray("Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
    socket->write(head);

    // The client may hang up while pieces are still waiting. The guarded pointer turns null when
    // the socket is deleted, and the later timers then do nothing.
    QPointer<QTcpSocket> target(socket);
    int at = 0;
    for (const StreamPiece &piece : reply.pieces) {
        // Delays add up: pieces of 10, 20 and 5 ms are sent at 10, 30 and 35 ms, and the ending
        // follows at 36.
        at += piece.delayMs;
        // A chunk starts with its size in hexadecimal, so 26 bytes begin with 1a. A chunked piece
        // needs at least one byte, because size 0 marks the end of the body.
        const QByteArray chunk =
            sized ? piece.bytes : QByteArray::number(piece.bytes.size(), 16) + "\r\n" + piece.bytes + "\r\n";
        QTimer::singleShot(at, this, [target, chunk] {
            if (target)
                target->write(chunk);
        });
    }
    const StreamReply::End end = reply.end;
    QTimer::singleShot(at + 1, this, [target, end, sized] {
        if (!target)
            return;
        if (end == StreamReply::End::Complete) {
            if (!sized)
                target->write("0\r\n\r\n");
            target->disconnectFromHost();
        } else if (end == StreamReply::End::BreakOff) {
            // abort() discards unsent data, so the flush comes first to hand the pieces already
            // written to the system.
            target->flush();
            target->abort();
        }
    });
    return true;
}

bool SilentServer::start()
{
    // Port 0 lets the system pick a free port, so origin() is meaningful only after start() has
    // returned true.
    return listen(QHostAddress::LocalHost, 0);
}

QString SilentServer::origin() const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(serverPort());
}

QCoro::Task<std::optional<QString>> MemoryVault::read()
{
    if (failing)
        throw StateError(QStringLiteral("The vault is locked."));
    std::optional<QString> copy = text; // QCoro moves out of a returned lvalue
    co_return copy;
}

QCoro::Task<> MemoryVault::write(QString value)
{
    if (failing)
        throw StateError(QStringLiteral("The vault is locked."));
    // The failure check comes first, so a failed write changes neither the text nor the log. The
    // log keeps earlier values even after clear().
    text = value;
    written.append(value);
    co_return;
}

QCoro::Task<> MemoryVault::clear()
{
    if (failing)
        throw StateError(QStringLiteral("The vault is locked."));
    text.reset();
    ++clears;
    co_return;
}

std::shared_ptr<const DezSession> validSession(const QString &value)
{
    return std::make_shared<const DezSession>(
        DezSession{DezSession::kCookieName, value, deviceNow().addDays(1)});
}

} // namespace dez::testing
