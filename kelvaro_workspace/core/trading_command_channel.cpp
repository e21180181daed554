/*
 * Puts a QWebSocket behind the CommandConnection interface: received text is passed on, and a
 * disconnect or an error is reported as ended, so one failure may signal it twice.
 */
#include "kelvaro_workspace/core/trading_command_channel.h"

#include <QCoroSignal>
#include <QPointer>
#include <QWebSocket>

#include <chrono>

namespace dez {

CommandUncertain::CommandUncertain()
    : Failure(QStringLiteral(
          "The trading response was interrupted. Check this existing request before another order. No automatic retry."))
{
}

NativeCommandConnection::NativeCommandConnection(WebSocketHandle socket, QObject *parent)
    : CommandConnection(parent)
    , m_socket(std::move(socket))
{
    connect(m_socket.get(), &QWebSocket::textMessageReceived, this, &CommandConnection::textReceived);
    connect(m_socket.get(), &QWebSocket::disconnected, this, &CommandConnection::ended);
    connect(m_socket.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) { Q_EMIT ended(); });
}

NativeCommandConnection::~NativeCommandConnection()
{
    // Tearing down the socket may emit disconnected, which must not reach a half-destroyed object.
    if (m_socket)
        m_socket->disconnect(this);
}

bool NativeCommandConnection::send(const QString &text)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    // The return value counts bytes, so it is compared with the UTF-8 length: "é" is one QChar but
    // two bytes.
    return m_socket->sendTextMessage(text) == text.toUtf8().size();
}

QCoro::Task<> NativeCommandConnection::close()
{
    QPointer<QWebSocket> socket = m_socket.get();
    if (socket->state() == QAbstractSocket::UnconnectedState)
        co_return;
    socket->close();
    // close() may disconnect at once and a handler may delete the socket, hence the second look
    // through the QPointer.
    if (socket && socket->state() != QAbstractSocket::UnconnectedState) {
        auto closing = qCoro(socket.data(), &QWebSocket::disconnected, std::chrono::seconds(5));
        co_await std::move(closing);
    }
}

} // namespace dez
