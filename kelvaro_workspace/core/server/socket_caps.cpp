/*
 * Chooses the incoming size cap by socket path and sets it on the socket.
 */
#include "kelvaro_workspace/core/server/socket_caps.h"

#include <QWebSocket>

namespace dez {

// Paths are compared whole and by exact case, so one with a query gets the cap for other paths.
// "/api/market/stream" gives 2000 * 3 = 6000 bytes.
qint64 incomingBytesOf(const QString &path)
{
    if (path == u"/api/trading/stream")
        return kQuoteStreamIncomingBytes;
    if (path == u"/api/trading/commands")
        return kCommandChannelIncomingBytes;
    if (path == u"/api/market/stream")
        return kChartPriceIncomingBytes;
    if (path == u"/api/chat/socket" || path == u"/api/chat/channel")
        return kChatIncomingBytes;
    if (path == u"/api/order-flow/stream")
        return kOrderFlowIncomingBytes;
    return kOtherIncomingBytes;
}

void capIncoming(QWebSocket *socket, const QString &path)
{
    const qint64 cap = incomingBytesOf(path);
    socket->setMaxAllowedIncomingMessageSize(quint64(cap));
    socket->setMaxAllowedIncomingFrameSize(quint64(cap));
}

} // namespace dez
