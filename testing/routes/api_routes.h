#pragma once

#include "kelvaro_workspace/core/base/dez_session.h"
#include "kelvaro_workspace/core/server/session_vault.h"
#include "testing/server_double.h"

#include <QTcpServer>

#include <functional>

#include <memory>

namespace dez::testing {

// One piece of a streamed answer, sent that many milliseconds after the previous one.
struct StreamPiece {
    int delayMs = 0;
    QByteArray bytes;
};

// An answer whose body arrives in pieces: in chunked transfer coding, so the client reads it as
// it comes, or as they are when the headers name a Content-Length. It can end normally, break
// off, or stay open. Qt's HTTP reader may take a chunked body broken off right after a piece
// for a finished one; a sized body broken off is always seen as short.
struct StreamReply {
    enum class End { Complete, BreakOff, StayOpen };
    int status = 200;
    HeaderList headers;
    QList<StreamPiece> pieces;
    End end = End::Complete;

    static StreamReply ndjson(QList<StreamPiece> pieces);
};

// The server double with streamed answers besides the scripted ones.
class ApiServerDouble : public ServerDouble {
    Q_OBJECT
public:
    using ServerDouble::ServerDouble;

    using StreamHandler = std::function<StreamReply(const LoggedRequest &)>;

    // Every later request with that method and path gets the streamed answer.
    void streamRoute(const QString &method, const QString &path, StreamReply reply);
    // Every later request with that method and path gets the answer the handler makes of it.
    void streamRoute(const QString &method, const QString &path, StreamHandler handler);
    // The requests that got a streamed answer (they are not in requests()).
    const QList<LoggedRequest> &streamed() const { return m_streamed; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    QHash<QString, StreamHandler> m_streams;
    QList<LoggedRequest> m_streamed;
};

// A port that accepts connections and never answers: the far end of a stalled handshake.
class SilentServer : public QTcpServer {
public:
    bool start();
    QString origin() const;
};

// A vault in memory that can be made to fail.
class MemoryVault : public SessionVault {
public:
    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<> write(QString text) override;
    QCoro::Task<> clear() override;

    std::optional<QString> text;
    bool failing = false;
    QStringList written;
    int clears = 0;
};

// A session cookie valid for a day from the device clock.
std::shared_ptr<const DezSession> validSession(const QString &value = QStringLiteral("token-1"));

} // namespace dez::testing
