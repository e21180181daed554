#pragma once

#include "kelvaro_workspace/core/base/dez_session.h"

#include <QCoroTask>
#include <QString>
#include <QUrlQuery>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWebSocket;

namespace dez {

// Starts opening a web socket of the Dez server at a path with a query and gives the socket at
// once, so the caller listens before the first frame can come. Throws a Failure when the socket
// may not be opened. Whether it opens is told by dezSocketOpened.
using DezSocketOpener = std::function<std::unique_ptr<QWebSocket>(const QString &path, const QUrlQuery &query)>;

// The session the sockets open with; none when nobody is signed in.
using DezSessionSource = std::function<std::optional<DezSession>()>;

inline constexpr std::chrono::milliseconds kDezSocketConnectLimit{10000};

// Opens sockets on the Dez origin (ws for an http origin, wss for https) with the session cookie
// and the origin as headers. Refuses without a valid session ("Please sign in to Kelvaro Dez."),
// and when the joined address would lead to another scheme, host or port than the origin's.
DezSocketOpener dezSocketOpener(DezSessionSource session);

// True once the socket is open; false when it fails, ends or is not open within the limit.
QCoro::Task<bool> dezSocketOpened(QWebSocket *socket, std::chrono::milliseconds limit = kDezSocketConnectLimit);

// Closes a socket without waiting and deletes it once it is closed.
void closeDezSocket(std::unique_ptr<QWebSocket> socket);

} // namespace dez
