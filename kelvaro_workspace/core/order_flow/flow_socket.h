#pragma once

#include <QCoroTask>
#include <QNetworkRequest>

class QWebSocket;

namespace dez::flow {

// Opens the socket and waits until it is connected, failed, or the time ran out. The caller is
// resumed inside the socket's own connected signal, before the frames that came with the
// handshake are read, so that it can connect to them first (QCoro's own open resumes later and
// those frames are lost).
QCoro::Task<bool> openFlowSocket(QWebSocket *socket, QNetworkRequest request, int timeoutMs);

// Waits until the socket has ended (or is deleted), at most the given time; gives whether it ended.
QCoro::Task<bool> waitForSocketEnd(QWebSocket *socket, int timeoutMs);

} // namespace dez::flow
