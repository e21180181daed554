#pragma once

#include "kelvaro_workspace/core/base/failure.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;

namespace dez {

class AbortTrigger;
struct HttpResponse;

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// Takes an answer as it arrives: the status and headers first, then the body piece by piece.
// Returning false from either stops the request (it then fails as closed).
class HttpBodyStream {
public:
    virtual ~HttpBodyStream() = default;
    virtual bool head(const HttpResponse &head) = 0;
    virtual bool piece(const QByteArray &bytes) = 0;
};

// The first value of a header by case-insensitive name; empty when absent.
QByteArray headerValue(const HttpHeaders &headers, const QByteArray &name);
bool hasHeader(const HttpHeaders &headers, const QByteArray &name);

struct HttpRequest {
    QByteArray method = QByteArrayLiteral("GET");
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    bool followRedirects = false;
    int headersTimeoutMs = 20000; // waiting for the status line and headers
    int idleTimeoutMs = 20000;    // waiting for the next chunk of the body
    int bodyTimeoutMs = -1;       // the whole body, counted from the headers; -1 for no limit
    int totalTimeoutMs = -1;      // the whole answer, counted from the send; -1 for no limit
    qint64 maxBodyBytes = -1;     // a longer body fails with HttpError::TooLarge; -1 for no limit
    // When given, the body goes there as it arrives and the answer keeps none of it.
    std::shared_ptr<HttpBodyStream> stream;
    // Triggering it ends the request as closed.
    QPointer<AbortTrigger> abort;

    QByteArray header(const QByteArray &name) const { return headerValue(headers, name); }
    // Replaces any header of that name.
    void setHeader(const QByteArray &name, const QByteArray &value);
};

struct HttpResponse {
    int status = 0;
    QByteArray reasonPhrase;
    HttpHeaders headers;
    QByteArray body;
    QUrl url;
    QDateTime headersAt; // device time at which the status and headers arrived

    QByteArray header(const QByteArray &name) const { return headerValue(headers, name); }
    // Every value of a header; Set-Cookie lines are kept apart.
    QList<QByteArray> values(const QByteArray &name) const;
};

// A request that got no HTTP answer.
class HttpError : public Failure {
public:
    enum class Kind { Network, Timeout, TooLarge, Closed };
    // For a network failure, what the client could tell of it.
    enum class Cause { Unknown, Unreachable, Tls, BrokenOff };
    HttpError(Kind kind, QString sentence, Cause cause = Cause::Unknown)
        : Failure(std::move(sentence))
        , m_kind(kind)
        , m_cause(cause)
    {
    }
    Kind kind() const { return m_kind; }
    Cause cause() const { return m_cause; }

private:
    Kind m_kind;
    Cause m_cause;
};

// The kind of a network failure of a reply; Unknown for an answer with an HTTP status.
HttpError::Cause networkCause(int networkError);

// Every HTTP request of the system goes through this interface, so gates and the prefetcher can wrap it.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    // Any status is an answer; only a missing answer throws HttpError.
    virtual QCoro::Task<HttpResponse> send(HttpRequest request) = 0;
    virtual void close() {}
};

// The real client, on one long-lived QNetworkAccessManager. It keeps no cookies of its own: the
// session cookie is always set by the caller, so it cannot leak to a request that must not carry it.
class NetworkHttpClient : public QObject, public HttpClient {
    Q_OBJECT
public:
    explicit NetworkHttpClient(QObject *parent = nullptr);
    ~NetworkHttpClient() override;

    QCoro::Task<HttpResponse> send(HttpRequest request) override;
    void close() override;

private:
    QNetworkAccessManager *m_net;
    bool m_closed = false;
};

} // namespace dez
