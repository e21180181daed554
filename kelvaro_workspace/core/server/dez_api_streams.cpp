// The live sockets, the streamed research run and media upload parts of the server client.
#include "kelvaro_workspace/core/server/dez_api.h"

#include "kelvaro_workspace/core/base/abort_trigger.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/server/dez_api_decode.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/server/line_splitter.h"
#include "kelvaro_workspace/core/server/socket_caps.h"
#include "kelvaro_workspace/core/base/json_readers.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QTimer>
#include <QWebSocket>
#include <QtConcurrent>

namespace dez {

namespace {
// Sentences that reach the caller as the text of a thrown error. The tests compare many of them
// word for word, so a new wording here needs the same change there.
const QString kSignIn = QStringLiteral("Please sign in to Kelvaro Dez.");
const QString kUnsupported = QStringLiteral("Unsupported mobile request.");
const QString kSocketFailed = QStringLiteral("The live connection to Dez could not be opened.");
const QString kSocketSlow = QStringLiteral("The live connection to Dez did not open in time.");
const QString kResearchTooLarge = QStringLiteral("This research report is too large. Choose a shorter period.");
const QString kResearchInvalid = QStringLiteral("Invalid research response. Please try again.");
// Used when a 200 answer goes silent after its headers. A timeout before the headers, or while the
// body of a refusal is read, gives kResearchSlow instead.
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

// anchoredPattern() makes the pattern cover the whole text. With a plain ^...$ a line end after
// the last character would still match, and "EURUSD\n" would pass as a symbol.
bool matches(const QString &pattern, const QString &text)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
}

// "EUR_USD" fits; "eur_usd" and "EURUSD" do not.
bool instrumentText(const QString &text)
{
    return matches(QStringLiteral("[A-Z]{3}_[A-Z]{3}"), text);
}

// Keys and values are encoded one by one, so a separator inside a value stays part of it: upload
// "up&1" and part "2" give upload=up%261&part=2. The result is plain ASCII, which is why the
// callers may read it as Latin-1.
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

// Falls back to the usual port of the scheme when the address names none, so an https address
// without a port and one with port 443 count as the same server.
int portOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == u"https" || scheme == u"wss" ? 443 : 80);
}

// Only https turns into wss; any other scheme gives ws. Callers therefore pass an address that
// still has the scheme of the origin.
QString socketScheme(const QUrl &url)
{
    return url.scheme().toLower() == u"https" ? QStringLiteral("wss") : QStringLiteral("ws");
}

// Waits for one socket to open, fail or run out of time. An opened socket resumes its waiter at
// once, inside the connected signal, so that the waiter can listen before the first frame is
// read; a failure resumes it from the event loop, outside the socket's signals.
class SocketOpening : public QObject {
    Q_OBJECT
public:
    // Starts as Waiting and changes once; finish() ignores whatever comes after the first result.
    enum class Outcome { Waiting, Open, Failed, TimedOut };

    SocketOpening(QWebSocket *socket, int timeoutMs)
    {
        // One failed attempt may raise both an error and a disconnect. Both lead to finish(),
        // where the first one decides.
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
        // An outcome that is already known before the wait begins must not suspend: finish() has
        // run by then and would never resume the waiter.
        bool await_ready() const { return opening->outcome != Outcome::Waiting; }
        // There is room for one waiter; a second wait at the same time would overwrite the first
        // handle.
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
        // The handle is moved into a local before it is used, because resuming runs the waiter at
        // once and openSocket() then destroys this object.
        const std::coroutine_handle<> waiter = std::exchange(m_waiter, {});
        if (!waiter)
            return;
        // The delayed resume has this object as its context, so Qt drops it if the object, and
        // with it the waiting coroutine, is destroyed first.
        if (result == Outcome::Open)
            waiter.resume(); // this object may be gone afterwards
        else
            QTimer::singleShot(0, this, [waiter] { waiter.resume(); });
    }

    QTimer m_timer;
    std::coroutine_handle<> m_waiter;
};

// Follows one request sent through the HTTP client with a streamed answer: the headers, then the
// body as it arrives. Its owner waits for the next change with changed(); the waiter resumes from
// the event loop, outside the client's signals. A stop or a body limit of its own ends the request
// through its abort trigger.
class ReplyFollow : public QObject, public HttpBodyStream {
    Q_OBJECT
public:
    // The timer's handler sets m_timedOut before it triggers the abort. The cancelled request then
    // ends in run() as an ordinary failure, and the flag set here is what still tells the caller
    // that time ran out.
    ReplyFollow()
    {
        m_bodyTimer.setSingleShot(true);
        connect(&m_bodyTimer, &QTimer::timeout, this, [this] {
            if (isOver())
                return;
            m_timedOut = true;
            m_cancel.trigger();
            notify();
        });
    }

    AbortTrigger *cancel() { return &m_cancel; }

    // Sends the request and records how it ended.
    static QCoro::Task<> run(std::shared_ptr<HttpClient> client, HttpRequest request, std::shared_ptr<ReplyFollow> follow)
    {
        try {
            auto sending = client->send(std::move(request));
            co_await std::move(sending);
            follow->m_finished = true;
        } catch (const HttpError &error) {
            // A timeout sets m_timedOut and m_failed together, so a reader that tells the two
            // apart has to ask isTimedOut() first. The || keeps a timeout that the body timer
            // recorded earlier.
            follow->m_timedOut = follow->m_timedOut || error.kind() == HttpError::Kind::Timeout;
            follow->m_failed = true;
            follow->m_cause = error.cause();
        } catch (...) {
            // Refused before anything was sent: the caller rethrows it as it is.
            follow->m_refusal = std::current_exception();
        }
        follow->m_bodyTimer.stop();
        follow->notify();
    }

    // head() and piece() both return false once stop() has been called.
    bool head(const HttpResponse &head) override
    {
        m_headers = true;
        m_status = head.status;
        notify();
        return !m_aborted;
    }
    bool piece(const QByteArray &bytes) override
    {
        // Pieces that arrive between two reads are simply joined, so their borders mean nothing to
        // the reader; research() finds the lines again with its splitter.
        m_buffer += bytes;
        notify();
        return !m_aborted;
    }

    // The rest of the body may take at most totalMs.
    void limitBody(int totalMs) { m_bodyTimer.start(totalMs); }

    void stop()
    {
        // Set before the trigger, so that the failure which the cancelled request reports later is
        // still known as a stop and not as a network error.
        m_aborted = true;
        m_cancel.trigger();
        notify();
    }

    struct Awaiter {
        ReplyFollow *follow;
        // Reading the flag also clears it. If two pieces came while nobody waited, the next wait
        // returns at once, a single time, and take() hands over both.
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
    // The request ended without a whole answer.
    bool transportFailed() const { return m_failed; }
    HttpError::Cause cause() const { return m_cause; }
    std::exception_ptr refusal() const { return m_refusal; }
    // Any of the five ends counts, whether or not headers or part of the body arrived before it.
    bool isOver() const { return m_finished || m_failed || m_refusal || m_timedOut || m_aborted; }
    int status() const { return m_status; }
    qsizetype buffered() const { return m_buffer.size(); }
    QByteArray take() { return std::exchange(m_buffer, QByteArray()); }

private:
    // With a waiter present the coming resume is itself the news, so m_changed is cleared again. A
    // further change before that resume finds no waiter and leaves the flag set, which can wake
    // the reader once more with nothing new. Loops over changed() must therefore check the state
    // again and accept an empty take().
    void notify()
    {
        m_changed = true;
        const std::coroutine_handle<> waiter = std::exchange(m_waiter, {});
        if (!waiter)
            return;
        m_changed = false;
        QTimer::singleShot(0, this, [waiter] { waiter.resume(); });
    }

    AbortTrigger m_cancel;
    QTimer m_bodyTimer;
    QByteArray m_buffer;
    int m_status = 0;
    HttpError::Cause m_cause = HttpError::Cause::Unknown;
    std::exception_ptr m_refusal;
    bool m_headers = false;
    bool m_finished = false;
    bool m_failed = false;
    bool m_timedOut = false;
    bool m_aborted = false;
    // Remembers that something changed while nobody waited, not how often.
    bool m_changed = false;
    std::coroutine_handle<> m_waiter;
};
} // namespace

// Each public call here runs this before it looks at its arguments, so without a session the
// answer is the sign-in sentence even for a bad instrument.
void DezApi::requireSession() const
{
    if (!m_session || !m_session->valid())
        throw DezApiError(kSignIn, 401);
}

// Puts the path on the origin with the socket scheme. The query comes from encodeQuery() already
// encoded, hence StrictMode; a "#" in a symbol has become %23 and cannot begin a fragment.
QUrl DezApi::socketAddress(const QString &path, const QList<QPair<QString, QString>> &query) const
{
    QUrl url(m_origin);
    url.setScheme(socketScheme(url));
    url.setPath(path);
    if (!query.isEmpty())
        url.setQuery(QString::fromLatin1(encodeQuery(query)), QUrl::StrictMode);
    return url;
}

// Opens one socket with the session cookie and either hands it to the caller, who then owns it, or
// throws SocketOpenError, which says whether time ran out. closeLate chooses what happens to a
// socket that was too slow: left to close itself, or aborted on the spot.
QCoro::Task<WebSocketHandle> DezApi::openSocket(QUrl address, int timeoutMs, bool closeLate)
{
    // This object may be destroyed while the coroutine is suspended. After the wait its members
    // may be touched only once self has been checked.
    QPointer<DezApi> self(this);
    requireSession();
    WebSocketHandle socket(new QWebSocket(m_origin));
    // The cap goes on before open(), so that it already holds for the very first message; the path
    // selects which cap applies.
    capIncoming(socket.get(), address.path());
    QNetworkRequest request(address);
    request.setRawHeader("Cookie", m_session->header().toUtf8());
    auto opening = std::make_unique<SocketOpening>(socket.get(), timeoutMs);
    socket->open(request);
    co_await opening->settled();
    const SocketOpening::Outcome outcome = opening->outcome;
    // Takes the opener's connections away before the socket is used further, so the abort() below
    // no longer reaches finish().
    opening.reset();
    if (outcome == SocketOpening::Outcome::Open)
        co_return socket;
    if (outcome == SocketOpening::Outcome::TimedOut && closeLate && self) {
        // Abandoned: a socket that still connects is closed at once, a late error is swallowed.
        QWebSocket *late = socket.release();
        // The socket has left its handle, so this object becomes its owner; if the api is
        // destroyed, the abandoned socket goes with it.
        late->setParent(self);
        connect(late, &QWebSocket::connected, late, [late] { late->close(); });
        connect(late, &QWebSocket::disconnected, late, &QObject::deleteLater);
        connect(late, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), late,
                [late](QAbstractSocket::SocketError) { late->deleteLater(); });
        // Upper bound for a socket that neither connects nor fails: after 60 seconds it is
        // dropped. The timer belongs to the socket and vanishes if one of the handlers above
        // deleted it sooner.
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

// The symbol may have 2 to 40 characters from a fixed set, so "EURUSD.m#" passes and "A" does not.
// An execution stream for XAU_USD with account acc-1 asks for
// instrument=XAU_USD&symbol=XAUUSD&events=1&channel=execution&accountId=acc-1.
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
    // Without a selected account the parameter is left out altogether, not sent empty.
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
    // The path may be relative or a full address. Resolving comes first because it also removes
    // dot segments: "/api/chat/socket/../../../api/auth" becomes "/api/auth" and then fails the
    // path check below, which would be pointless on the raw text.
    QUrl joined = base.resolved(QUrl(path));
    // The cookie goes to the Dez server alone: the joined address must keep its scheme, host and port.
    const bool sameServer = joined.scheme().compare(base.scheme(), Qt::CaseInsensitive) == 0
        && joined.host().compare(base.host(), Qt::CaseInsensitive) == 0 && portOf(joined) == portOf(base)
        && joined.userInfo().isEmpty();
    if (!sameServer || (joined.path() != u"/api/chat/socket" && joined.path() != u"/api/chat/channel"))
        throw DezApiError(kUnsupported);
    // A WebSocket address may not carry a fragment. The scheme is changed last, since the server
    // check compares it with the http or https scheme of the origin.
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
    // Shares the chat sockets' time limit and, like them, leaves a slow socket to close itself.
    auto opening = openSocket(url, m_limits.chatSocketOpenMs, true);
    co_return co_await std::move(opening);
}

// Posts the request and reads the answer as one JSON event per line. Progress events go to
// onProgress as they come, an error event ends the run, and the last result is returned once the
// body has ended whole. numberTokens, when given, receives how the numbers in that result were
// written.
QCoro::Task<QJsonObject> DezApi::research(QJsonObject body, std::function<void(const QJsonObject &)> onProgress,
                                          QPointer<AbortTrigger> abort, std::shared_ptr<JsonNumberTokens> numberTokens)
{
    QPointer<DezApi> self(this);
    requireSession();
    // A run stopped beforehand sends nothing.
    if (abort && abort->isTriggered())
        throw HttpError(HttpError::Kind::Closed, kResearchStopped);
    HttpRequest request;
    request.method = "POST";
    request.url = address(QStringLiteral("/api/mobile/research"), std::nullopt);
    request.setHeader("Accept", "application/x-ndjson");
    request.setHeader("Content-Type", "application/json");
    request.setHeader("Origin", m_origin.toUtf8());
    request.setHeader("Cookie", m_session->header().toUtf8());
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.headersTimeoutMs = m_limits.researchHeadersMs;
    request.idleTimeoutMs = m_limits.researchIdleMs;

    auto follow = std::make_shared<ReplyFollow>();
    request.stream = follow;
    // The trigger lives inside the follower, so the follower has to outlive the request; run()
    // holds it for that long.
    request.abort = follow->cancel();
    if (abort)
        connect(abort.data(), &AbortTrigger::triggered, follow.get(), &ReplyFollow::stop);
    // Whatever ends this run first also ends the request.
    const auto stopRequest = qScopeGuard([follow] { follow->cancel()->trigger(); });
    startDetached(ReplyFollow::run(m_client, std::move(request), follow)); // it records its own end
    // The order of the checks matters: stops and timeouts are also recorded as failed requests, so
    // the network sentence comes last, when nothing more exact is known.
    const auto transportError = [&follow]() -> HttpError {
        if (follow->refusal())
            std::rethrow_exception(follow->refusal());
        if (follow->isAborted())
            return HttpError(HttpError::Kind::Closed, kResearchStopped);
        if (follow->isTimedOut())
            return HttpError(HttpError::Kind::Timeout, kResearchSlow);
        return HttpError(HttpError::Kind::Network, kResearchUnreachable, follow->cause());
    };

    // Other events than the headers can wake this loop, so the state is asked again after every
    // wait.
    while (!follow->hasHeaders() && !follow->isOver()) {
        co_await follow->changed();
        if (!self)
            throw HttpError(HttpError::Kind::Closed, kResearchStopped);
    }
    if (!follow->hasHeaders() || follow->isAborted() || follow->refusal() || (follow->isOver() && follow->transportFailed()))
        throw transportError();

    if (follow->status() != 200) {
        // The idle limit starts anew with each piece, so a slow trickle could go on for long; this
        // one bounds the whole body of the refusal.
        follow->limitBody(m_limits.researchBodyMs);
        const int status = follow->status();
        while (!follow->isOver()) {
            co_await follow->changed();
            if (!self)
                throw HttpError(HttpError::Kind::Closed, kResearchStopped);
            // A refusal's sentence is short: a body past the answer cap is not held (the guard
            // ends the request).
            if (follow->buffered() > m_limits.maxAnswerBytes)
                throw DezApiError(kResearchUnavailable, status);
        }
        if (!follow->isFinished() || follow->transportFailed())
            throw transportError();
        const std::optional<QJsonValue> decoded = api::decodeJson(follow->take());
        // A body that is no JSON, such as a proxy's HTML page, gives a FormatError without the
        // status; a JSON refusal keeps its status in the DezApiError.
        if (!decoded)
            throw FormatError(kResearchUnavailable);
        throw DezApiError(textValue(object(*decoded).value(QStringLiteral("error")), kResearchUnavailable), follow->status());
    }

    LineSplitter splitter;
    // Counts UTF-16 units of the lines without their line ends, so blank lines add nothing. A
    // character of four UTF-8 bytes counts as two.
    qint64 total = 0;
    std::optional<QJsonObject> report;
    bool ended = false;
    while (!ended) {
        QList<QByteArray> lines = splitter.feed(follow->take());
        // Only a whole answer may turn the rest without a line end into a last line. After a break
        // the half line must not be read as an event.
        if (follow->isFinished()) {
            ended = true;
            if (auto last = splitter.finish())
                lines.append(*last);
        } else if (follow->isTimedOut() && !follow->isAborted()) {
            throw DezApiError(kResearchStalled);
        } else if (follow->isOver()) {
            throw transportError();
        }
        for (const QByteArray &raw : std::as_const(lines)) {
            // Checked on the raw bytes, because fromUtf8() would silently put replacement
            // characters in place of bad ones. It has to be done per line: a piece may end in the
            // middle of a character.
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
                // The callback is foreign code and may destroy this object, hence the check of
                // self right after it.
                if (onProgress)
                    onProgress(*event);
                if (!self)
                    throw HttpError(HttpError::Kind::Closed, kResearchStopped);
            } else if (type == QJsonValue(QStringLiteral("error"))) {
                throw DezApiError(textValue(event->value(QStringLiteral("message")), QStringLiteral("Research did not complete.")));
            } else if (type == QJsonValue(QStringLiteral("result")) && event->value(QStringLiteral("result")).isObject()) {
                // Kept, not returned: a later result replaces it, and a later error event still
                // fails the run.
                report = event->value(QStringLiteral("result")).toObject();
                if (numberTokens) {
                    // The line is read once more for how its numbers were written, off this thread too.
                    QFuture<JsonNumberTokens> reading =
                        QtConcurrent::run([raw] { return JsonNumberTokens::read(raw).under(QStringLiteral("/result")); });
                    co_await reading;
                    if (!self)
                        throw HttpError(HttpError::Kind::Closed, kResearchStopped);
                    *numberTokens = reading.result();
                }
            } else {
                throw DezApiError(kResearchInvalid);
            }
        }
        // A line without its end can already be too long: each character takes at most three bytes.
        if (total + splitter.partialBytes() / 3 > m_limits.researchMaxChars)
            throw DezApiError(kResearchTooLarge);
        // The request may have ended while a line was being decoded. Then the loop goes round
        // without waiting, to take the remaining bytes and sort out how it ended.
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

// Sends one part as raw bytes and returns the JSON answer. An accepted part with an empty body
// gives an empty object, while a refusal in HTML falls back to kUploadFailed and keeps its status,
// for instance 413.
QCoro::Task<QJsonObject> DezApi::uploadPart(QString path, QString upload, QString part, QByteArray bytes)
{
    QPointer<DezApi> self(this);
    requireSession();
    QUrl url(m_origin);
    url.setPath(path);
    url.setQuery(QString::fromLatin1(encodeQuery({{QStringLiteral("upload"), upload}, {QStringLiteral("part"), part}})),
                 QUrl::StrictMode);
    HttpRequest request;
    request.method = "PUT";
    request.url = url;
    request.setHeader("Accept", "application/json");
    request.setHeader("Origin", m_origin.toUtf8());
    request.setHeader("Cookie", m_session->header().toUtf8());
    request.setHeader("Content-Type", "application/octet-stream");
    request.body = std::move(bytes);
    request.headersTimeoutMs = m_limits.uploadHeadersMs;
    request.idleTimeoutMs = 0;
    request.bodyTimeoutMs = m_limits.uploadBodyMs;
    request.maxBodyBytes = m_limits.uploadAnswerBytes;

    HttpResponse response;
    try {
        auto client = m_client; // the client outlives this request even if the api goes away
        auto sending = client->send(std::move(request));
        response = co_await std::move(sending);
    } catch (const HttpError &error) {
        // No status is passed on in these cases, since the answer did not arrive whole, even if
        // its headers said 200.
        if (error.kind() == HttpError::Kind::TooLarge)
            throw DezApiError(kUploadFailed); // no answer of ours is that long
        throw DezApiError(error.kind() == HttpError::Kind::Timeout ? kUploadSlow : kUploadInterrupted);
    }
    // The part may have been accepted by now, but with the api gone the caller is told that the
    // upload was interrupted.
    if (!self)
        throw DezApiError(kUploadInterrupted);
    // A body that is not JSON is no error by itself: the status decides.
    const QJsonObject answer = object(api::decodeJson(response.body).value_or(QJsonValue()));
    const int status = response.status;
    if (status < 200 || status > 299)
        throw DezApiError(textValue(answer.value(QStringLiteral("error")), kUploadFailed), status);
    co_return answer;
}

} // namespace dez

#include "dez_api_streams.moc"
