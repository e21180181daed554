#pragma once

#include <QString>
#include <QtGlobal>

class QWebSocket;

namespace dez {

// The most each stream takes in one web socket message, in bytes. Qt would otherwise hold a
// message of up to 2 GiB before any reader of ours looks at it. Each cap is the longest frame
// its readers accept (in UTF-16 characters) with room for UTF-8: a character takes at most
// three bytes.
constexpr qint64 incomingBytesFor(qsizetype longestFrameChars)
{
    return qint64(longestFrameChars) * 3;
}

inline constexpr qint64 kQuoteStreamIncomingBytes = incomingBytesFor(67000);
inline constexpr qint64 kCommandChannelIncomingBytes = incomingBytesFor(70000);
inline constexpr qint64 kChartPriceIncomingBytes = incomingBytesFor(2000);
inline constexpr qint64 kChatIncomingBytes = incomingBytesFor(400000);
inline constexpr qint64 kOrderFlowIncomingBytes = incomingBytesFor(2000000);
// A socket path of no stream above.
inline constexpr qint64 kOtherIncomingBytes = incomingBytesFor(64000);

// The cap of the stream served at a socket path.
qint64 incomingBytesOf(const QString &path);

// Sets the message and frame caps of a socket made for the stream at a path. A larger message
// makes Qt close the socket (close code 1009), which its owner meets as any other end.
void capIncoming(QWebSocket *socket, const QString &path);

} // namespace dez
