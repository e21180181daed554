/*
 * Sends text over a web socket and closes one with a bounded wait.
 */
#include "kelvaro_workspace/core/server/socket_send.h"

#include <QCoroSignal>
#include <QPointer>
#include <QWebSocket>

#include <chrono>

namespace dez {

bool sendSocketText(QWebSocket *socket, const QString &text)
{
    if (socket->state() != QAbstractSocket::ConnectedState)
        return false;
    // The result counts bytes, so it is compared with the UTF-8 length: "é" is one character but
    // two bytes.
    return socket->sendTextMessage(text) == text.toUtf8().size();
}

QCoro::Task<> closeSocketGracefully(QWebSocket *raw)
{
    QPointer<QWebSocket> socket = raw;
    if (socket->state() == QAbstractSocket::UnconnectedState)
        co_return;
    socket->close();
    // Handlers run by close() may delete the socket; the QPointer is then null.
    if (socket && socket->state() != QAbstractSocket::UnconnectedState) {
        auto closing = qCoro(socket.data(), &QWebSocket::disconnected, std::chrono::seconds(5));
        co_await std::move(closing);
    }
}

} // namespace dez
