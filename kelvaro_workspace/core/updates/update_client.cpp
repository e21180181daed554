#include "kelvaro_workspace/core/updates/update_client.h"

#include "kelvaro_workspace/core/base/time_source.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <exception>
#include <memory>

namespace dez {

namespace {

const QString kUnreachable = QStringLiteral("The Dez server could not be reached.");
const QString kTimedOut = QStringLiteral("The Dez server did not answer in time.");
const QString kTooLarge = QStringLiteral("The Dez server's answer was too large.");
const QString kClosed = QStringLiteral("Client is closed.");

class NoCookies : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

// Follows one reply: its head within a limit, its chunks within a gap, the whole within a limit.
class StreamWatch : public QObject {
    Q_OBJECT
public:
    StreamWatch(QNetworkReply *reply, int headMs, int gapMs, int totalMs, UpdateClient::HeadCheck onHead,
                UpdateClient::ChunkSink onChunk)
        : m_reply(reply)
        , m_gapMs(gapMs)
        , m_onHead(std::move(onHead))
        , m_onChunk(std::move(onChunk))
    {
        m_wait.setSingleShot(true);
        m_total.setSingleShot(true);
        connect(&m_wait, &QTimer::timeout, this, [this] { fail(HttpError::Kind::Timeout); });
        connect(&m_total, &QTimer::timeout, this, [this] { fail(HttpError::Kind::Timeout); });
        connect(reply, &QNetworkReply::metaDataChanged, this, &StreamWatch::headArrived);
        connect(reply, &QNetworkReply::readyRead, this, &StreamWatch::readChunk);
        connect(reply, &QNetworkReply::finished, this, &StreamWatch::finished);
        // The client ended with the request still running: its network manager took the reply along.
        connect(reply, &QObject::destroyed, this, [this] {
            m_reply = nullptr;
            if (m_done)
                return;
            failure = std::make_exception_ptr(HttpError(HttpError::Kind::Closed, kClosed));
            finish();
        });
        if (headMs > 0)
            m_wait.start(headMs);
        if (totalMs > 0)
            m_total.start(totalMs);
    }

    bool isDone() const { return m_done; }
    std::exception_ptr failure;
    HttpResponse head;

Q_SIGNALS:
    void done();

private:
    void headArrived()
    {
        if (m_head || m_done)
            return;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return; // not an HTTP head yet
        m_head = true;
        head.status = status.toInt();
        head.reasonPhrase = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
        head.headers = m_reply->rawHeaderPairs();
        head.url = m_reply->url();
        head.headersAt = deviceNow();
        StreamHead streamHead{head.status, std::nullopt};
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            streamHead.contentLength = length.toLongLong();
        if (!call([&] { m_onHead(streamHead); }))
            return;
        restartGap();
    }

    void readChunk()
    {
        if (m_done)
            return;
        headArrived();
        if (!m_head)
            return;
        const QByteArray chunk = m_reply->readAll();
        if (chunk.isEmpty())
            return;
        if (!call([&] { m_onChunk(chunk); }))
            return;
        restartGap();
    }

    void finished()
    {
        if (m_done)
            return;
        readChunk();
        if (m_done)
            return;
        const auto error = m_reply->error();
        // Errors below 100 are transport failures (refused, closed mid-way, time-out); HTTP error
        // statuses are answers.
        if (!m_head || (error != QNetworkReply::NoError && int(error) < 100)) {
            fail(HttpError::Kind::Network);
            return;
        }
        finish();
    }

    void restartGap()
    {
        if (m_gapMs > 0)
            m_wait.start(m_gapMs);
        else
            m_wait.stop();
    }

    // Runs a callback of the caller; its exception ends the request.
    template<typename F>
    bool call(F &&f)
    {
        try {
            f();
            return true;
        } catch (...) {
            failWith(std::current_exception());
            return false;
        }
    }

    void fail(HttpError::Kind kind)
    {
        const QString sentence = kind == HttpError::Kind::Timeout ? kTimedOut
            : kind == HttpError::Kind::TooLarge                   ? kTooLarge
                                                                  : kUnreachable;
        failWith(std::make_exception_ptr(HttpError(kind, sentence)));
    }

    void failWith(std::exception_ptr error)
    {
        if (m_done)
            return;
        failure = std::move(error);
        // finish() may resume the waiting request, which ends this watch: keep the reply apart.
        const QPointer<QNetworkReply> reply = m_reply;
        finish();
        // Aborting from inside the reply's own signal confuses its error handling: abort on the
        // next turn of the loop, unless the reply is gone by then.
        if (reply)
            QTimer::singleShot(0, reply, [reply] {
                if (reply)
                    reply->abort();
            });
    }

    void finish()
    {
        m_done = true;
        m_wait.stop();
        m_total.stop();
        Q_EMIT done();
    }

    QNetworkReply *m_reply;
    int m_gapMs;
    UpdateClient::HeadCheck m_onHead;
    UpdateClient::ChunkSink m_onChunk;
    QTimer m_wait;
    QTimer m_total;
    bool m_head = false;
    bool m_done = false;
};

QCoro::Task<> waitDone(StreamWatch *watch)
{
    if (!watch->isDone())
        co_await qCoro(watch, &StreamWatch::done);
}

// The reply goes with the request; the client's network manager may have deleted it first
// (the client ended while the request ran).
class ReplyGuard {
public:
    explicit ReplyGuard(QNetworkReply *reply)
        : m_reply(reply)
    {
    }
    ~ReplyGuard()
    {
        if (m_reply)
            m_reply->deleteLater();
    }
    ReplyGuard(const ReplyGuard &) = delete;
    ReplyGuard &operator=(const ReplyGuard &) = delete;
    QNetworkReply *get() const { return m_reply; }

private:
    QPointer<QNetworkReply> m_reply;
};

} // namespace

UpdateClient::UpdateClient(QObject *parent)
    : QObject(parent)
    , m_net(new QNetworkAccessManager(this))
{
    m_net->setCookieJar(new NoCookies(m_net));
    m_net->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

UpdateClient::~UpdateClient() = default;

void UpdateClient::close()
{
    m_closed = true;
}

QCoro::Task<HttpResponse> UpdateClient::get(QUrl url, int limitMs, qint64 maxBytes)
{
    auto body = std::make_shared<QByteArray>();
    HeadCheck onHead = [](const StreamHead &) {};
    ChunkSink onChunk = [body, maxBytes](const QByteArray &chunk) {
        body->append(chunk);
        if (maxBytes >= 0 && body->size() > maxBytes)
            throw HttpError(HttpError::Kind::TooLarge, kTooLarge);
    };
    if (m_closed)
        throw HttpError(HttpError::Kind::Closed, kClosed);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    ReplyGuard reply(m_net->get(request));
    auto watch = std::make_unique<StreamWatch>(reply.get(), limitMs, 0, limitMs, onHead, onChunk);
    co_await waitDone(watch.get());
    if (watch->failure)
        std::rethrow_exception(watch->failure);
    HttpResponse response = watch->head;
    response.body = *body;
    co_return response;
}

QCoro::Task<> UpdateClient::stream(QUrl url, int headMs, int gapMs, HeadCheck onHead, ChunkSink onChunk)
{
    if (m_closed)
        throw HttpError(HttpError::Kind::Closed, kClosed);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    ReplyGuard reply(m_net->get(request));
    auto watch = std::make_unique<StreamWatch>(reply.get(), headMs, gapMs, 0, std::move(onHead), std::move(onChunk));
    co_await waitDone(watch.get());
    if (watch->failure)
        std::rethrow_exception(watch->failure);
}

} // namespace dez

#include "update_client.moc"
