// The parts of the server client that do not go through the HTTP client: the live sockets, the
// streamed research run and media upload parts.
#include "kelvaro_workspace/core/server/dez_api.h"

#include "kelvaro_workspace/core/base/abort_trigger.h"
#include "kelvaro_workspace/core/server/dez_api_decode.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/base/json_readers.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>
#include <QWebSocket>
#include <QtConcurrent>

namespace dez {

namespace {
const QString kSignIn = QStringLiteral("Please sign in to Kelvaro Dez.");
const QString kUnsupported = QStringLiteral("Unsupported mobile request.");
const QString kSocketFailed = QStringLiteral("The live connection to Dez could not be opened.");
const QString kSocketSlow = QStringLiteral("The live connection to Dez did not open in time.");
const QString kResearchTooLarge = QStringLiteral("This research report is too large. Choose a shorter period.");
const QString kResearchInvalid = QStringLiteral("Invalid research response. Please try again.");
const QString kResearchStalled =
    QStringLiteral("Research stopped receiving data. Please retry when the connection recovers.");
const QString kResearchEnded = QStringLiteral("Research ended before the complete result arrived. Please try again.");
const QString kResearchUnavailable = QStringLiteral("Research is unavailable.");
const QString kResearchStopped = QStringLiteral("The research run was stopped.");
const QString kResearchSlow = QStringLiteral("The Dez server did not answer in time.");
const QString kResearchUnreachable = QStringLiteral("The Dez server could not be reached.");
const QString kUploadFailed = QStringLiteral("This attachment could not be sent.");
const QString kUploadSlow = QStringLiteral("The upload is taking too long. Check your connection.");
const QString kUploadInterrupted = QStringLiteral("The upload was interrupted. Check your connection.");

bool matches(const QString &pattern, const QString &text)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
}

bool instrumentText(const QString &text)
{
    return matches(QStringLiteral("[A-Z]{3}_[A-Z]{3}"), text);
}

QByteArray encodeQuery(const QList<QPair<QString, QString>> &query)
{
    QByteArray encoded;
    for (const auto &[key, value] : query) {
        if (!encoded.isEmpty())
            encoded += '&';
        encoded += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return encoded;
}

int portOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == u"https" || scheme == u"wss" ? 443 : 80);
}

QString socketScheme(const QUrl &url)
{
    return url.scheme().toLower() == u"https" ? QStringLiteral("wss") : QStringLiteral("ws");
}

void manualCookiesAndRedirects(QNetworkRequest &request)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
}

// Waits for one socket to open, fail or run out of time. An opened socket resumes its waiter at
// once, inside the connected signal, so that the waiter can listen before the first frame is
// read; a failure resumes it from the event loop, outside the socket's signals.
class SocketOpening : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Waiting, Open, Failed, TimedOut };

    SocketOpening(QWebSocket *socket, int timeoutMs)
    {
        connect(socket, &QWebSocket::connected, this, [this] { finish(Outcome::Open); });
        connect(socket, &QWebSocket::disconnected, this, [this] { finish(Outcome::Failed); });
        connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                [this](QAbstractSocket::SocketError) { finish(Outcome::Failed); });
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { finish(Outcome::TimedOut); });
        m_timer.start(timeoutMs);
    }

    Outcome outcome = Outcome::Waiting;

    struct Awaiter {
        SocketOpening *opening;
        bool await_ready() const { return opening->outcome != Outcome::Waiting; }
        void await_suspend(std::coroutine_handle<> handle) { opening->m_waiter = handle; }
        void await_resume() const {}
    };
    Awaiter settled() { return Awaiter{this}; }

private:
    void finish(Outcome result)
    {
        if (outcome != Outcome::Waiting)
            return;
        outcome = result;
        m_timer.stop();
        const std::coroutine_handle<> waiter = std::exchange(m_waiter, {});
        if (!waiter)
            return;
        if (result == Outcome::Open)
            waiter.resume(); // this object may be gone afterwards
        else
            QTimer::singleShot(0, this, [waiter] { waiter.resume(); });
    }

    QTimer m_timer;
    std::coroutine_handle<> m_waiter;
};

// Follows one reply of the api's own network manager: the headers within their limit, then the
// body, whole or as it arrives. The reply is aborted when the follower goes. Its owner waits for
// the next change with changed(); the waiter resumes from the event loop, outside the reply's
// signals.
class ReplyFollow : public QObject {
    Q_OBJECT
public:
    ReplyFollow(QNetworkReply *reply, int headersMs)
        : m_reply(reply)
    {
        connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyFollow::headersArrived);
        connect(reply, &QNetworkReply::readyRead, this, &ReplyFollow::read);
        connect(reply, &QNetworkReply::finished, this, &ReplyFollow::finished);
        connect(reply, &QObject::destroyed, this, [this] {
            m_gone = true;
            notify();
        });
        m_headersTimer.setSingleShot(true);
        m_bodyTimer.setSingleShot(true);
        m_idleTimer.setSingleShot(true);
        for (QTimer *timer : {&m_headersTimer, &m_bodyTimer, &m_idleTimer})
            connect(timer, &QTimer::timeout, this, &ReplyFollow::timedOut);
        m_headersTimer.start(headersMs);
    }

    ~ReplyFollow() override
    {
        if (!m_reply)
            return;
        m_reply->disconnect(this);
        if (!m_reply->isFinished())
            m_reply->abort();
        m_reply->deleteLater();
    }

    // The body may take at most totalMs, and at most idleMs between two pieces; 0 for no limit.
    void limitBody(int totalMs, int idleMs)
    {
        m_idleMs = idleMs;
        if (totalMs > 0)
            m_bodyTimer.start(totalMs);
        if (idleMs > 0)
            m_idleTimer.start(idleMs);
    }

    void stop()
    {
        m_aborted = true;
        notify();
    }

    struct Awaiter {
        ReplyFollow *follow;
        bool await_ready() const { return std::exchange(follow->m_changed, false); }
        void await_suspend(std::coroutine_handle<> handle) { follow->m_waiter = handle; }
        void await_resume() const {}
    };
    // Ready at once when something changed since the last wait.
    Awaiter changed() { return Awaiter{this}; }

    bool hasHeaders() const { return m_headers; }
    bool isFinished() const { return m_finished; }
    bool isTimedOut() const { return m_timedOut; }
    bool isAborted() const { return m_aborted; }
    // The reply ended without a whole answer: no status, a broken body, or the manager went away.
    bool transportFailed() const
    {
        return m_gone || (m_finished && (m_status == 0 || networkCause(m_error) != HttpError::Cause::Unknown));
    }
    HttpError::Cause cause() const { return networkCause(m_error); }
    bool isOver() const { return m_finished || m_timedOut || m_aborted || m_gone; }
    int status() const { return m_status; }
    QByteArray take() { return std::exchange(m_buffer, QByteArray()); }

private:
    void notify()
    {
        m_changed = true;
        const std::coroutine_handle<> waiter = std::exchange(m_waiter, {});
        if (!waiter)
            return;
        m_changed = false;
        QTimer::singleShot(0, this, [waiter] { waiter.resume(); });
    }

    void headersArrived()
    {
        if (m_headers || !m_reply)
            return;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return;
        m_headers = true;
        m_status = status.toInt();
        m_headersTimer.stop();
        notify();
    }

    void read()
    {
        headersArrived();
        m_buffer += m_reply->readAll();
        if (m_idleMs > 0 && m_idleTimer.isActive())
            m_idleTimer.start(m_idleMs);
        notify();
    }

    void finished()
    {
        headersArrived();
        m_buffer += m_reply->readAll();
        m_error = int(m_reply->error());
        m_finished = true;
        m_headersTimer.stop();
        m_bodyTimer.stop();
        m_idleTimer.stop();
        notify();
    }

    void timedOut()
    {
        if (m_finished)
            return;
        m_timedOut = true;
        notify();
    }

    QPointer<QNetworkReply> m_reply;
    QTimer m_headersTimer;
    QTimer m_bodyTimer;
    QTimer m_idleTimer;
    int m_idleMs = 0;
    QByteArray m_buffer;
    int m_status = 0;
    int m_error = 0;
    bool m_headers = false;
    bool m_finished = false;
    bool m_timedOut = false;
    bool m_aborted = false;
    bool m_gone = false;
    bool m_changed = false;
    std::coroutine_handle<> m_waiter;
};

// Cuts a byte stream into lines at "\n", "\r\n" or "\r". Line ends are ASCII and never part of
// a longer UTF-8 sequence, so bytes can be cut before they are decoded.
class LineSplitter {
public:
    QList<QByteArray> feed(const QByteArray &bytes)
    {
        QList<QByteArray> lines;
        qsizetype start = 0;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (m_afterReturn) {
                m_afterReturn = false;
                if (c == '\n') {
                    start = i + 1;
                    continue;
                }
            }
            if (c == '\n' || c == '\r') {
                lines.append(m_partial + bytes.mid(start, i - start));
                m_partial.clear();
                start = i + 1;
                m_afterReturn = c == '\r';
            }
        }
        m_partial += bytes.mid(start);
        return lines;
    }
    // The last line when the stream ended without a line end.
    std::optional<QByteArray> finish()
    {
        if (m_partial.isEmpty())
            return std::nullopt;
        return std::exchange(m_partial, QByteArray());
    }
    qsizetype partialBytes() const { return m_partial.size(); }

private:
    QByteArray m_partial;
    bool m_afterReturn = false;
};
} // namespace

void DezApi::requireSession() const
{
    if (!m_session || !m_session->valid())
        throw DezApiError(kSignIn, 401);
}

QUrl DezApi::socketAddress(const QString &path, const QList<QPair<QString, QString>> &query) const
{
    QUrl url(m_origin);
    url.setScheme(socketScheme(url));
    url.setPath(path);
    if (!query.isEmpty())
        url.setQuery(QString::fromLatin1(encodeQuery(query)), QUrl::StrictMode);
    return url;
}

QCoro::Task<WebSocketHandle> DezApi::openSocket(QUrl address, int timeoutMs, bool closeLate)
{
    QPointer<DezApi> self(this);
    requireSession();
    WebSocketHandle socket(new QWebSocket(m_origin));
    QNetworkRequest request(address);
    request.setRawHeader("Cookie", m_session->header().toUtf8());
    auto opening = std::make_unique<SocketOpening>(socket.get(), timeoutMs);
    socket->open(request);
    co_await opening->settled();
    const SocketOpening::Outcome outcome = opening->outcome;
    opening.reset();
    if (outcome == SocketOpening::Outcome::Open)
        co_return socket;
    if (outcome == SocketOpening::Outcome::TimedOut && closeLate && self) {
        // Abandoned: a socket that still connects is closed at once, a late error is swallowed.
        QWebSocket *late = socket.release();
        late->setParent(self);
        connect(late, &QWebSocket::connected, late, [late] { late->close(); });
        connect(late, &QWebSocket::disconnected, late, &QObject::deleteLater);
        connect(late, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), late,
                [late](QAbstractSocket::SocketError) { late->deleteLater(); });
        QTimer::singleShot(60000, late, [late] {
            late->abort();
            late->deleteLater();
        });
    } else {
        socket->abort();
    }
    if (outcome == SocketOpening::Outcome::TimedOut)
        throw SocketOpenError(kSocketSlow, true);
    throw SocketOpenError(kSocketFailed, false);
}

QCoro::Task<WebSocketHandle> DezApi::openQuoteStream(QString instrument, QString symbol, bool executionOnly)
{
    requireSession();
    if (!instrumentText(instrument) || !matches(QStringLiteral("[-A-Za-z0-9._#]{2,40}"), symbol))
        throw DezApiError(QStringLiteral("Select an exact broker symbol."));
    QList<QPair<QString, QString>> query{
        {QStringLiteral("instrument"), instrument},
        {QStringLiteral("symbol"), symbol},
        {QStringLiteral("events"), QStringLiteral("1")},
    };
    if (executionOnly)
        query.append({QStringLiteral("channel"), QStringLiteral("execution")});
    if (!m_accountId.isEmpty())
        query.append({QStringLiteral("accountId"), m_accountId});
    auto opening = openSocket(socketAddress(QStringLiteral("/api/trading/stream"), query), m_limits.socketOpenMs, false);
    co_return co_await std::move(opening);
}

QCoro::Task<WebSocketHandle> DezApi::openChartPriceStream(QString instrument)
{
    requireSession();
    if (!instrumentText(instrument))
        throw DezApiError(QStringLiteral("Choose a supported market."));
    auto opening = openSocket(socketAddress(QStringLiteral("/api/market/stream"), {{QStringLiteral("instrument"), instrument}}),
                              m_limits.socketOpenMs, false);
    co_return co_await std::move(opening);
}

QCoro::Task<WebSocketHandle> DezApi::openChatStream(QString path)
{
    requireSession();
    const QUrl base(m_origin);
    QUrl joined = base.resolved(QUrl(path));
    // The cookie goes to the Dez server alone: the joined address must keep its scheme, host and port.
    const bool sameServer = joined.scheme().compare(base.scheme(), Qt::CaseInsensitive) == 0
        && joined.host().compare(base.host(), Qt::CaseInsensitive) == 0 && portOf(joined) == portOf(base)
        && joined.userInfo().isEmpty();
    if (!sameServer || (joined.path() != u"/api/chat/socket" && joined.path() != u"/api/chat/channel"))
        throw DezApiError(kUnsupported);
    joined.setFragment(QString());
    joined.setScheme(socketScheme(joined));
    auto opening = openSocket(joined, m_limits.chatSocketOpenMs, true);
    co_return co_await std::move(opening);
}

QCoro::Task<WebSocketHandle> DezApi::openOrderFlowStream()
{
    requireSession();
    // The one order-flow instrument the service streams.
    const QUrl url = socketAddress(QStringLiteral("/api/order-flow/stream"),
                                   {{QStringLiteral("instrument"), QStringLiteral("wx_6t9319q4")}});
    auto opening = openSocket(url, m_limits.chatSocketOpenMs, true);
    co_return co_await std::move(opening);
}

QCoro::Task<QJsonObject> DezApi::research(QJsonObject body, std::function<void(const QJsonObject &)> onProgress,
                                          QPointer<AbortTrigger> abort)
{
    QPointer<DezApi> self(this);
    requireSession();
    QNetworkRequest request(address(QStringLiteral("/api/mobile/research"), std::nullopt));
    manualCookiesAndRedirects(request);
    request.setRawHeader("Accept", "application/x-ndjson");
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Origin", m_origin.toUtf8());
    request.setRawHeader("Cookie", m_session->header().toUtf8());
    if (abort && abort->isTriggered())
        throw HttpError(HttpError::Kind::Closed, kResearchStopped);

    auto follow = std::make_unique<ReplyFollow>(m_net->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)),
                                                m_limits.researchHeadersMs);
    if (abort)
        connect(abort.data(), &AbortTrigger::triggered, follow.get(), &ReplyFollow::stop);
    const auto transportError = [&follow]() -> HttpError {
        if (follow->isAborted())
            return HttpError(HttpError::Kind::Closed, kResearchStopped);
        if (follow->isTimedOut())
            return HttpError(HttpError::Kind::Timeout, kResearchSlow);
        return HttpError(HttpError::Kind::Network, kResearchUnreachable, follow->cause());
    };

    while (!follow->hasHeaders() && !follow->isOver()) {
        co_await follow->changed();
        if (!self)
            throw HttpError(HttpError::Kind::Closed, kResearchStopped);
    }
    if (!follow->hasHeaders() || follow->isAborted() || (follow->isOver() && follow->transportFailed()))
        throw transportError();

    if (follow->status() != 200) {
        follow->limitBody(m_limits.researchBodyMs, 0);
        while (!follow->isOver()) {
            co_await follow->changed();
            if (!self)
                throw HttpError(HttpError::Kind::Closed, kResearchStopped);
        }
        if (!follow->isFinished() || follow->transportFailed())
            throw transportError();
        const std::optional<QJsonValue> decoded = api::decodeJson(follow->take());
        if (!decoded)
            throw FormatError(kResearchUnavailable);
        throw DezApiError(textValue(object(*decoded).value(QStringLiteral("error")), kResearchUnavailable), follow->status());
    }

    follow->limitBody(0, m_limits.researchIdleMs);
    LineSplitter splitter;
    qint64 total = 0;
    std::optional<QJsonObject> report;
    bool ended = false;
    while (!ended) {
        QList<QByteArray> lines = splitter.feed(follow->take());
        if (follow->isFinished() && !follow->transportFailed()) {
            ended = true;
            if (auto last = splitter.finish())
                lines.append(*last);
        } else if (follow->isAborted() || follow->transportFailed()) {
            throw transportError();
        } else if (follow->isTimedOut()) {
            throw DezApiError(kResearchStalled);
        }
        for (const QByteArray &raw : std::as_const(lines)) {
            if (!raw.isValidUtf8())
                throw DezApiError(kResearchInvalid);
            const QString line = QString::fromUtf8(raw);
            total += line.size();
            if (total > m_limits.researchMaxChars)
                throw DezApiError(kResearchTooLarge);
            if (line.isEmpty())
                continue;
            // One line at a time off the screens' thread, so progress keeps its order.
            QFuture<std::optional<QJsonObject>> decoding = QtConcurrent::run(api::researchEvent, line);
            co_await decoding;
            if (!self)
                throw HttpError(HttpError::Kind::Closed, kResearchStopped);
            const std::optional<QJsonObject> event = decoding.result();
            if (!event)
                throw FormatError(QStringLiteral("Invalid research event."));
            const QJsonValue type = event->value(QStringLiteral("type"));
            if (type == QJsonValue(QStringLiteral("progress"))) {
                if (onProgress)
                    onProgress(*event);
                if (!self)
                    throw HttpError(HttpError::Kind::Closed, kResearchStopped);
            } else if (type == QJsonValue(QStringLiteral("error"))) {
                throw DezApiError(textValue(event->value(QStringLiteral("message")), QStringLiteral("Research did not complete.")));
            } else if (type == QJsonValue(QStringLiteral("result")) && event->value(QStringLiteral("result")).isObject()) {
                report = event->value(QStringLiteral("result")).toObject();
            } else {
                throw DezApiError(kResearchInvalid);
            }
        }
        // A line without its end can already be too long: each character takes at most three bytes.
        if (total + splitter.partialBytes() / 3 > m_limits.researchMaxChars)
            throw DezApiError(kResearchTooLarge);
        if (!ended && !follow->isOver()) {
            co_await follow->changed();
            if (!self)
                throw HttpError(HttpError::Kind::Closed, kResearchStopped);
        }
    }
    if (!report)
        throw DezApiError(kResearchEnded);
    co_return *report;
}

QCoro::Task<QJsonObject> DezApi::uploadFeedPart(QString upload, QString part, QByteArray bytes)
{
    auto sending = uploadPart(QStringLiteral("/api/kelvaro-feed/media"), std::move(upload), std::move(part), std::move(bytes));
    co_return co_await std::move(sending);
}

QCoro::Task<QJsonObject> DezApi::uploadChatPart(QString upload, QString part, QByteArray bytes)
{
    auto sending = uploadPart(QStringLiteral("/api/chat/media"), std::move(upload), std::move(part), std::move(bytes));
    co_return co_await std::move(sending);
}

QCoro::Task<QJsonObject> DezApi::uploadPart(QString path, QString upload, QString part, QByteArray bytes)
{
    QPointer<DezApi> self(this);
    requireSession();
    QUrl url(m_origin);
    url.setPath(path);
    url.setQuery(QString::fromLatin1(encodeQuery({{QStringLiteral("upload"), upload}, {QStringLiteral("part"), part}})),
                 QUrl::StrictMode);
    QNetworkRequest request(url);
    manualCookiesAndRedirects(request);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Origin", m_origin.toUtf8());
    request.setRawHeader("Cookie", m_session->header().toUtf8());
    request.setRawHeader("Content-Type", "application/octet-stream");

    auto follow = std::make_unique<ReplyFollow>(m_net->put(request, bytes), m_limits.uploadHeadersMs);
    bool bodyLimited = false;
    while (!follow->isOver()) {
        if (follow->hasHeaders() && !bodyLimited) {
            follow->limitBody(m_limits.uploadBodyMs, 0);
            bodyLimited = true;
        }
        co_await follow->changed();
        if (!self)
            throw DezApiError(kUploadInterrupted);
    }
    if (follow->isTimedOut())
        throw DezApiError(kUploadSlow);
    if (!follow->isFinished() || follow->transportFailed())
        throw DezApiError(kUploadInterrupted);
    // A body that is not JSON is no error by itself: the status decides.
    const QJsonObject answer = object(api::decodeJson(follow->take()).value_or(QJsonValue()));
    const int status = follow->status();
    if (status < 200 || status > 299)
        throw DezApiError(textValue(answer.value(QStringLiteral("error")), kUploadFailed), status);
    co_return answer;
}

} // namespace dez

#include "dez_api_streams.moc"
