#pragma once

#include <QCoroTask>
#include <QString>

class QWebSocket;

namespace dez {

// Sends one text frame; false when the socket is not connected or took less than the whole text.
bool sendSocketText(QWebSocket *socket, const QString &text);
// Closes the socket and waits for it to end, at most 5 seconds.
QCoro::Task<> closeSocketGracefully(QWebSocket *socket);

} // namespace dez
