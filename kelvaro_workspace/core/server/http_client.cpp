/*
 * Sends HTTP requests through one Qt network manager and turns each reply into an HttpResponse or
 * a thrown HttpError. send() checks for a closed client or a triggered abort, builds the Qt
 * request and hands the reply to a ReplyWatch, which gathers headers and body under time and size
 * limits. The watch ends once, with either its failure or its response filled, and emits done();
 * send() sleeps in waitDone() until then. An HTTP error status such as 404 comes back as a
 * response, while transport trouble, limits and stops are thrown.
 */
#include "kelvaro_workspace/core/server/http_client.h"

#include "kelvaro_workspace/core/base/abort_trigger.h"
#include "kelvaro_workspace/core/base/time_source.h"

#include <QCoroSignal>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace dez {

// The first match wins. An absent header and one with an empty value both give an empty result;
// hasHeader() tells them apart.
QByteArray headerValue(const HttpHeaders &headers, const QByteArray &name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool hasHeader(const HttpHeaders &headers, const QByteArray &name)
{
    return std::any_of(headers.cbegin(), headers.cend(),
                       [&](const auto &pair) { return pair.first.compare(name, Qt::CaseInsensitive) == 0; });
}

// Drops every spelling of the name before appending, so one entry remains and it moves to the end
// of the list.
void HttpRequest::setHeader(const QByteArray &name, const QByteArray &value)
{
    headers.removeIf([&](const auto &pair) { return pair.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
}

QList<QByteArray> HttpResponse::values(const QByteArray &name) const
{
    QList<QByteArray> out;
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // Qt joins repeated Set-Cookie headers with line breaks.
        if (name.compare("set-cookie", Qt::CaseInsensitive) == 0) {
            // A joined value "a=1\nb=2" gives two entries, "a=1" and "b=2".
            for (const QByteArray &line : value.split('\n')) {
                if (!line.isEmpty())
                    out.append(line);
            }
        } else {
            out.append(value);
        }
    }
    return out;
}

namespace {
// A request body that can be read once. Qt sends a request again by itself when the connection
// closes before any answer; with a body it cannot rewind it reports the failure instead, so a
// request that changes something reaches the server at most once.
class OneShotBody : public QIODevice {
public:
    explicit OneShotBody(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    // QIODevice may have pulled bytes into its own buffer that the reader has not taken yet, so
    // both parts count: with 10 bytes pulled and 4 taken, this gives 0 + 6.
    qint64 bytesAvailable() const override { return m_bytes.size() - m_read + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return m_read >= m_bytes.size() && QIODevice::bytesAvailable() == 0; }

protected:
    qint64 readData(char *data, qint64 most) override
    {
        const qint64 n = std::min<qint64>(most, m_bytes.size() - m_read);
        // -1 tells Qt that the body has ended; 0 only answers a request for no bytes while some
        // remain.
        if (n <= 0)
            return m_read >= m_bytes.size() ? -1 : 0;
        std::memcpy(data, m_bytes.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_read = 0;
};

// The match is exact, so a lower-case "get" counts as not replayable and gets the one-shot body.
bool replayable(const QByteArray &method)
{
    return method == "GET" || method == "HEAD" || method == "OPTIONS";
}

class NoCookies : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

const QString kUnreachable = QStringLiteral("The Dez server could not be reached.");
const QString kTimedOut = QStringLiteral("The Dez server did not answer in time.");
const QString kTooLarge = QStringLiteral("The Dez server's answer was too large.");
// Both this and the next sentence go with Kind::Closed: this one when the client itself has ended,
// the next when an abort or a refusing stream ended one request.
const QString kClosed = QStringLiteral("Client is closed.");
const QString kStopped = QStringLiteral("The request was stopped.");

} // namespace

// ReplyWatch::finished() reads Unknown as "no transport failure". A 404 sets a content error in
// Qt, falls to the default and so stays an answer with status 404.
HttpError::Cause networkCause(int networkError)
{
    switch (QNetworkReply::NetworkError(networkError)) {
    case QNetworkReply::NoError:
        return HttpError::Cause::Unknown;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return HttpError::Cause::Unreachable;
    case QNetworkReply::SslHandshakeFailedError:
        return HttpError::Cause::Tls;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProtocolFailure:
        return HttpError::Cause::BrokenOff;
    default:
        // The errors Qt derives from an HTTP status: the status is the answer.
        return HttpError::Cause::Unknown;
    }
}

namespace {
// Follows one reply: headers within their limit, then the body chunk by chunk.
class ReplyWatch : public QObject {
    Q_OBJECT
public:
    ReplyWatch(QNetworkReply *reply, const HttpRequest &request)
        : m_reply(reply)
        , m_request(request)
    {
        // This timer has two jobs in turn: it limits the wait for the headers, then the silence
        // between body chunks.
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { fail(HttpError::Kind::Timeout); });
        m_bodyTimer.setSingleShot(true);
        connect(&m_bodyTimer, &QTimer::timeout, this, [this] { fail(HttpError::Kind::Timeout); });
        m_totalTimer.setSingleShot(true);
        connect(&m_totalTimer, &QTimer::timeout, this, [this] { fail(HttpError::Kind::Timeout); });
        // Runs from here over headers and body together; a negative value means no total limit.
        if (request.totalTimeoutMs >= 0)
            m_totalTimer.start(request.totalTimeoutMs);
        connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyWatch::headersArrived);
        connect(reply, &QNetworkReply::readyRead, this, &ReplyWatch::readChunk);
        connect(reply, &QNetworkReply::finished, this, &ReplyWatch::finished);
        // The client ended with the request still running: its network manager took the reply along.
        connect(reply, &QObject::destroyed, this, [this] {
            m_reply = nullptr;
            if (m_done)
                return;
            // Set here rather than through fail(), which would give the sentence for a stopped
            // request.
            failure.emplace(HttpError::Kind::Closed, kClosed);
            finish();
        });
        if (request.abort)
            connect(request.abort.data(), &AbortTrigger::triggered, this, [this] { fail(HttpError::Kind::Closed); });
        m_timer.start(request.headersTimeoutMs);
    }

    bool isDone() const { return m_done; }
    std::optional<HttpError> failure;
    HttpResponse response;

Q_SIGNALS:
    void done();

private:
    // Reached from metaDataChanged and from every readChunk(); m_headers lets the work below
    // happen only once.
    void headersArrived()
    {
        if (m_headers || m_done)
            return;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A stream's head() needs a real status. Returning before m_headers is set lets a later
        // call try again.
        if (m_request.stream && !status.isValid())
            return;
        m_headers = true;
        response.headersAt = deviceNow();
        if (m_request.stream) {
            describe(status);
            if (!m_request.stream->head(response)) {
                fail(HttpError::Kind::Closed);
                return;
            }
        }
        // The body limit is started once and never extended, while the idle limit restarts with
        // each chunk. With 60000 and 5000 ms, a chunk every 4 seconds keeps the idle timer quiet,
        // yet the request still ends after 60 seconds.
        if (m_request.bodyTimeoutMs >= 0)
            m_bodyTimer.start(m_request.bodyTimeoutMs);
        if (m_request.idleTimeoutMs > 0)
            m_timer.start(m_request.idleTimeoutMs);
        else
            m_timer.stop();
    }

    void readChunk()
    {
        if (m_done)
            return;
        // Makes sure the headers are handled before any body byte. A stream may refuse in head(),
        // hence the second check of m_done.
        headersArrived();
        if (m_done)
            return;
        const QByteArray piece = m_reply->readAll();
        m_bodyBytes += piece.size();
        // The chunk that crosses the limit is neither stored nor passed on. With a limit of 100,
        // chunks of 80 and 20 pass, while 80 and 30 fail at 110.
        if (m_request.maxBodyBytes >= 0 && m_bodyBytes > m_request.maxBodyBytes) {
            fail(HttpError::Kind::TooLarge);
            return;
        }
        // With a stream the pieces go only there and response.body stays empty; a false from
        // piece() ends the request.
        if (!m_request.stream)
            response.body += piece;
        else if (!piece.isEmpty() && !m_request.stream->piece(piece)) {
            fail(HttpError::Kind::Closed);
            return;
        }
        if (m_request.idleTimeoutMs > 0)
            m_timer.start(m_request.idleTimeoutMs);
    }

    void finished()
    {
        if (m_done)
            return;
        // Takes the bytes still waiting in the reply, so the size limit and the length comparison
        // below see the whole body.
        readChunk();
        if (m_done)
            return;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const HttpError::Cause cause = networkCause(m_reply->error());
        // A body that broke off after the headers is no answer either.
        if (!status.isValid() || cause != HttpError::Cause::Unknown) {
            fail(HttpError::Kind::Network, cause);
            return;
        }
        // Under load Qt can report a sized body cut short as finished; fewer bytes than the
        // answer announced is a break-off. A compressed body is measured after unpacking, so
        // only a plain one is compared.
        bool sized = false;
        const qint64 announced = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&sized);
        const QByteArray encoding = m_reply->rawHeader("content-encoding").trimmed().toLower();
        if (sized && (encoding.isEmpty() || encoding == "identity") && m_bodyBytes < announced) {
            fail(HttpError::Kind::Network, HttpError::Cause::BrokenOff);
            return;
        }
        describe(status);
        finish();
    }

    void describe(const QVariant &status)
    {
        response.status = status.toInt();
        response.reasonPhrase = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
        response.headers = m_reply->rawHeaderPairs();
        // After followed redirects this is the address that answered, not the one asked for.
        response.url = m_reply->url();
    }

    // The first failure wins; later timers, aborts or signals find m_done set and change nothing.
    // The failure must be stored before finish(), because the woken send() reads it.
    void fail(HttpError::Kind kind, HttpError::Cause cause = HttpError::Cause::Unknown)
    {
        if (m_done)
            return;
        const QString sentence = kind == HttpError::Kind::Timeout ? kTimedOut
            : kind == HttpError::Kind::TooLarge                   ? kTooLarge
            : kind == HttpError::Kind::Closed                     ? kStopped
                                                                  : kUnreachable;
        failure.emplace(kind, sentence, cause);
        // finish() may resume the waiting request, which ends this watch: keep the reply apart.
        const QPointer<QNetworkReply> reply = m_reply;
        finish(); // before abort(): it emits finished() at once
        if (reply)
            reply->abort();
    }

    void finish()
    {
        // Set before the signal, so that whatever done() sets off already sees the watch as ended.
        // The signal comes last because its receiver may destroy this object.
        m_done = true;
        m_timer.stop();
        m_bodyTimer.stop();
        m_totalTimer.stop();
        Q_EMIT done();
    }

    // Not owned: send() schedules the deletion, and the destroyed handler clears this pointer.
    QNetworkReply *m_reply;
    HttpRequest m_request;
    QTimer m_timer;
    QTimer m_bodyTimer;
    QTimer m_totalTimer;
    // Counts streamed bytes too, which response.body does not show.
    qint64 m_bodyBytes = 0;
    bool m_headers = false;
    bool m_done = false;
};

// A done() emitted before the wait would be missed, so the flag is checked first. The caller keeps
// the watch alive until this returns.
QCoro::Task<> waitDone(ReplyWatch *watch)
{
    if (!watch->isDone())
        co_await qCoro(watch, &ReplyWatch::done);
}
} // namespace

NetworkHttpClient::NetworkHttpClient(QObject *parent)
    : QObject(parent)
    , m_net(new QNetworkAccessManager(this))
{
    m_net->setCookieJar(new NoCookies(m_net));
    m_net->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

// The manager is a child object and goes with the client, taking running replies along; their
// watches then fail with Kind::Closed.
NetworkHttpClient::~NetworkHttpClient() = default;

// Only refuses later calls of send(); requests already running go on to their own end.
void NetworkHttpClient::close()
{
    m_closed = true;
}

// The request is taken by value so that it lives in the coroutine across the wait.
QCoro::Task<HttpResponse> NetworkHttpClient::send(HttpRequest request)
{
    if (m_closed)
        throw HttpError(HttpError::Kind::Closed, kClosed);
    // The watch hears only triggers that come after it connects, so an earlier one has to be
    // caught here.
    if (request.abort && request.abort->isTriggered())
        throw HttpError(HttpError::Kind::Closed, kStopped);
    QNetworkRequest req(request.url);
    for (const auto &[name, value] : std::as_const(request.headers))
        req.setRawHeader(name, value);
    // Overrides the manager's policy for this request. When following, Qt still refuses a redirect
    // from https to http.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     request.followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                             : QNetworkRequest::ManualRedirectPolicy);
    // Keeps Qt from adding or storing cookies by itself; a Cookie header comes only from the
    // request's own headers.
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);

    QNetworkReply *reply = nullptr;
    if (replayable(request.method)) {
        reply = m_net->sendCustomRequest(req, request.method, request.body);
    } else {
        // Qt cannot learn the size of a sequential device, so the length is given here. Without
        // the attribute below, Qt would buffer the body first and have a copy it could send again.
        req.setHeader(QNetworkRequest::ContentLengthHeader, request.body.size());
        req.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        auto *body = new OneShotBody(request.body);
        reply = m_net->sendCustomRequest(req, request.method, body);
        // Qt reads the body while sending, so it must live as long as the reply; as its child it
        // is deleted with it.
        body->setParent(reply);
    }
    auto watch = std::make_unique<ReplyWatch>(reply, request);
    // The reply can be destroyed during the wait, when the client ends; the guard then turns null
    // and the deletion is skipped.
    const QPointer<QNetworkReply> guard(reply);
    co_await waitDone(watch.get());
    if (guard)
        guard->deleteLater();
    if (watch->failure)
        throw *watch->failure;
    co_return std::move(watch->response);
}

} // namespace dez

#include "http_client.moc"
