/*
 * Presents one web socket as a command connection, passing on its text and its end, and leaving
 * sending and closing to the shared socket functions.
 */
#include "kelvaro_workspace/core/server/trading_command_channel.h"

#include "kelvaro_workspace/core/server/socket_send.h"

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
    // An error counts as an end too, and a disconnect may follow it, so receivers can get ended
    // more than once.
    connect(m_socket.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) { Q_EMIT ended(); });
}

NativeCommandConnection::~NativeCommandConnection()
{
    // Cuts the signals before the handle lets go of the socket, so none reaches a connection being
    // destroyed.
    if (m_socket)
        m_socket->disconnect(this);
}

bool NativeCommandConnection::send(const QString &text)
{
    return sendSocketText(m_socket.get(), text);
}

QCoro::Task<> NativeCommandConnection::close()
{
    return closeSocketGracefully(m_socket.get());
}

} // namespace dez
