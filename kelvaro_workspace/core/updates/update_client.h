#pragma once

#include "kelvaro_workspace/core/server/http_client.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

namespace dez {

// The status line and length of an answer whose body is still to come.
struct StreamHead {
    int status = 0;
    std::optional<qint64> contentLength;
};

// The update checker's own HTTP client, on a network client of its own: no session cookie, no
// request gate, redirects never followed. Besides whole answers it streams a body chunk by chunk, so an installer of many
// megabytes goes to disk without being held in memory.
class UpdateClient : public QObject {
    Q_OBJECT
public:
    // Each may throw to refuse the answer; the request is then aborted and the failure passed on.
    using HeadCheck = std::function<void(const StreamHead &)>;
    using ChunkSink = std::function<void(const QByteArray &)>;

    explicit UpdateClient(QObject *parent = nullptr);
    ~UpdateClient() override;

    // A plain GET whose whole answer must arrive within limitMs; a body over maxBytes fails.
    QCoro::Task<HttpResponse> get(QUrl url, int limitMs, qint64 maxBytes);
    // A GET whose head must arrive within headMs and whose chunks may be at most gapMs apart.
    QCoro::Task<> stream(QUrl url, int headMs, int gapMs, HeadCheck onHead, ChunkSink onChunk);

    void close();

private:
    NetworkHttpClient *m_http;
};

} // namespace dez
