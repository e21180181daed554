#include "kelvaro_workspace/core/server/dez_socket_opener.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/server/socket_caps.h"
#include "platform/dez_origin.h"

#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <coroutine>

namespace dez {

namespace {
const QString kSignIn = QStringLiteral("Please sign in to Kelvaro Dez.");
const QString kElsewhere = QStringLiteral("The live connection to Kelvaro Dez could not be opened.");

// The socket address of a path on the Dez origin, or none when the joined address would lead
// anywhere else (a path such as "@host" changes the host of a joined text).
std::optional<QUrl> socketAddress(const QString &path, const QUrlQuery &query)
{
    const QString originText = DezOrigin::current();
    const QUrl origin(originText);
    QString scheme;
    if (origin.scheme() == u"https")
        scheme = QStringLiteral("wss");
    else if (origin.scheme() == u"http")
        scheme = QStringLiteral("ws");
    else
        return std::nullopt;
    if (!path.startsWith(u'/'))
        return std::nullopt;
    QUrl joined(scheme + originText.mid(origin.scheme().size()) + path, QUrl::StrictMode);
    if (!joined.isValid() || joined.scheme() != scheme || joined.host().compare(origin.host(), Qt::CaseInsensitive) != 0
        || joined.port(-1) != origin.port(-1) || !joined.userInfo().isEmpty() || joined.hasQuery()
        || joined.hasFragment())
        return std::nullopt;
    joined.setQuery(query);
    return joined;
}

std::unique_ptr<QWebSocket> openSocket(const std::optional<DezSession> &session, const QString &path,
                                       const QUrlQuery &query)
{
    if (!session || !session->valid())
        throw StateError(kSignIn);
    const auto address = socketAddress(path, query);
    if (!address)
        throw StateError(kElsewhere);
    QNetworkRequest request(*address);
    request.setRawHeader(QByteArrayLiteral("Cookie"), session->header().toUtf8());
    // The socket sends the origin as its Origin header.
    auto socket = std::make_unique<QWebSocket>(DezOrigin::current());
    capIncoming(socket.get(), address->path());
    socket->open(request);
    return socket;
}

// Resumes its coroutine from the socket's own signal, before any frame of the open socket is
// delivered, or when the limit passes.
class OpenedAwaiter {
public:
    OpenedAwaiter(QWebSocket *socket, std::chrono::milliseconds limit)
        : m_socket(socket)
        , m_limit(limit)
    {
    }
    bool await_ready() const { return !m_socket || m_socket->state() == QAbstractSocket::ConnectedState; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        // The flag outlives the awaiter: once set, no callback touches the awaiter again (the
        // resumed coroutine may already have destroyed it).
        auto done = std::make_shared<bool>(false);
        auto *context = new QObject;
        auto finish = [this, done, context, handle](bool opened) {
            if (*done)
                return;
            *done = true;
            m_opened = opened;
            context->deleteLater(); // drops the other connections; we may be inside one of them
            handle.resume();
        };
        QObject::connect(m_socket, &QWebSocket::connected, context, [finish] { finish(true); });
        QObject::connect(m_socket, &QWebSocket::disconnected, context, [finish] { finish(false); });
        QObject::connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), context,
                         [finish] { finish(false); });
        QObject::connect(m_socket, &QObject::destroyed, context, [finish] { finish(false); });
        QTimer::singleShot(m_limit, context, [finish] { finish(false); });
    }
    bool await_resume() const { return m_opened || (m_socket && m_socket->state() == QAbstractSocket::ConnectedState); }

private:
    QPointer<QWebSocket> m_socket;
    std::chrono::milliseconds m_limit;
    bool m_opened = false;
};
} // namespace

DezSocketOpener dezSocketOpener(DezSessionSource session)
{
    return [session = std::move(session)](const QString &path, const QUrlQuery &query) {
        return openSocket(session ? session() : std::nullopt, path, query);
    };
}

QCoro::Task<bool> dezSocketOpened(QWebSocket *socket, std::chrono::milliseconds limit)
{
    OpenedAwaiter opened(socket, limit);
    co_return co_await opened;
}

void closeDezSocket(std::unique_ptr<QWebSocket> socket)
{
    if (!socket)
        return;
    QWebSocket *s = socket.release();
    s->disconnect();
    if (s->state() == QAbstractSocket::UnconnectedState) {
        s->deleteLater();
        return;
    }
    QObject::connect(s, &QWebSocket::disconnected, s, &QObject::deleteLater);
    QTimer::singleShot(5000, s, &QObject::deleteLater); // a peer that never answers the close
    s->close();
}

} // namespace dez
