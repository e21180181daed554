#include "kelvaro_dez_next/auth/early_reads.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "platform/dez_origin.h"

#include <QCoroSignal>
#include <QTimer>

namespace dez {

// One prefetched read: pending until its answer (or its failure) arrives, then kept.
class EarlyReadEntry : public QObject {
    Q_OBJECT
public:
    bool done = false;
    std::optional<HttpResponse> answer;
    std::optional<QDateTime> arrivedAt;
    QTimer timer;

Q_SIGNALS:
    void finished();
};

namespace {
const QString kClosed = QStringLiteral("Client is closed.");
const QString kTooLarge = QStringLiteral("The Dez server's answer was too large.");
const QString kTimedOut = QStringLiteral("The Dez server did not answer in time.");

// False when the read is still pending after limitMs (no limit when negative).
QCoro::Task<bool> waitFinished(EarlyReadEntry *entry, int limitMs)
{
    if (entry->done)
        co_return true;
    auto finished = qCoro(entry, &EarlyReadEntry::finished, std::chrono::milliseconds(limitMs));
    co_return (co_await std::move(finished)).has_value();
}

// A request waiting on a pending read may wait no longer than it could have on the network itself.
int waitLimit(const HttpRequest &request)
{
    if (request.headersTimeoutMs < 0)
        return -1;
    return request.headersTimeoutMs + std::max(request.bodyTimeoutMs, 0);
}

// A kept answer obeys the caller's size limit as a network answer would.
HttpResponse checkedSize(HttpResponse response, const HttpRequest &request)
{
    if (request.maxBodyBytes >= 0 && response.body.size() > request.maxBodyBytes)
        throw HttpError(HttpError::Kind::TooLarge, kTooLarge);
    return response;
}

// A loan of the prefetcher. Its state is shared with the requests in flight, so that dropping the
// loan never pulls its client away from under them.
class EarlyReadsLoan : public HttpClient {
public:
    EarlyReadsLoan(QPointer<EarlyReads> reads, EarlyReads::ClientFactory factory)
        : m_state(std::make_shared<State>())
    {
        m_state->reads = std::move(reads);
        m_state->factory = std::move(factory);
    }

    QCoro::Task<HttpResponse> send(HttpRequest request) override { return sendOn(m_state, std::move(request)); }

    void close() override
    {
        m_state->closed = true;
        if (m_state->own)
            m_state->own->close();
    }

private:
    struct State {
        QPointer<EarlyReads> reads;
        EarlyReads::ClientFactory factory;
        std::shared_ptr<HttpClient> own;
        bool closed = false;
    };

    static QCoro::Task<HttpResponse> sendOn(std::shared_ptr<State> state, HttpRequest request)
    {
        if (state->closed)
            throw ClientClosedError(request.url);
        if (state->reads) {
            auto taking = state->reads->take(request);
            std::optional<HttpResponse> kept = co_await std::move(taking);
            if (kept)
                co_return checkedSize(std::move(*kept), request);
            if (state->closed)
                throw ClientClosedError(request.url);
        }
        if (!state->own) {
            if (state->factory)
                state->own = state->factory();
            else
                state->own = std::make_shared<NetworkHttpClient>();
        }
        std::shared_ptr<HttpClient> client = state->own;
        auto sending = client->send(std::move(request));
        co_return co_await std::move(sending);
    }

    std::shared_ptr<State> m_state;
};
} // namespace

ClientClosedError::ClientClosedError(QUrl url)
    : HttpError(HttpError::Kind::Closed, kClosed)
    , m_url(std::move(url))
{
}

EarlyReads::EarlyReads(HttpClient &inner, Limits limits, ClientFactory loanClients, QObject *parent)
    : QObject(parent)
    , m_inner(&inner)
    , m_limits(limits)
    , m_loanClients(std::move(loanClients))
{
}

EarlyReads::~EarlyReads()
{
    forget();
}

bool EarlyReads::expired(const EarlyReadEntry &entry) const
{
    if (!entry.arrivedAt)
        return false;
    const qint64 age = entry.arrivedAt->msecsTo(deviceNow());
    return age < 0 || age > m_limits.lifetimeMs;
}

void EarlyReads::ask(const SessionCredential &credential, const QStringList &paths)
{
    if (m_closed || !credential.valid())
        return;
    const QString origin = DezOrigin::current();
    for (const QString &path : paths) {
        const QUrl url(origin + path);
        const QString key = credential.header() + u' ' + url.toString(QUrl::FullyEncoded);
        const EntryPtr existing = m_entries.value(key);
        if (existing && (!existing->arrivedAt || !expired(*existing)))
            continue;
        if (existing)
            existing->timer.stop();

        auto entry = std::make_shared<EarlyReadEntry>();
        entry->timer.setSingleShot(true);
        connect(&entry->timer, &QTimer::timeout, this, [this, key, weak = std::weak_ptr<EarlyReadEntry>(entry)] {
            const EntryPtr fired = weak.lock();
            if (fired && m_entries.value(key) == fired)
                m_entries.remove(key);
        });
        m_entries.insert(key, entry);

        HttpRequest request;
        request.url = url;
        request.followRedirects = false;
        request.headers = {{QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")},
                           {QByteArrayLiteral("Origin"), origin.toUtf8()},
                           {QByteArrayLiteral("Cookie"), credential.header().toUtf8()}};
        request.headersTimeoutMs = m_limits.readTimeoutMs;
        request.idleTimeoutMs = m_limits.readTimeoutMs;
        request.bodyTimeoutMs = m_limits.readTimeoutMs;
        request.maxBodyBytes = kMaxKeptBytes;
        // read() swallows every failure itself: a prefetch never fails visibly.
        startDetached(read(QPointer<EarlyReads>(this), m_inner, std::move(request), key, entry));
    }
}

QCoro::Task<> EarlyReads::read(QPointer<EarlyReads> self, HttpClient *inner, HttpRequest request, QString key,
                               EntryPtr entry)
{
    std::optional<HttpResponse> answer;
    try {
        auto sending = inner->send(std::move(request));
        HttpResponse response = co_await std::move(sending);
        // A kept answer must never move the server clock.
        response.headers.removeIf([](const auto &h) { return h.first.compare("date", Qt::CaseInsensitive) == 0; });
        answer = std::move(response);
    } catch (const std::exception &) {
        // A failed, slow or too large read is simply not kept; the real request goes to the network.
    }
    entry->arrivedAt = deviceNow();
    entry->answer = std::move(answer);
    entry->done = true;
    Q_EMIT entry->finished();
    if (self)
        self->settle(key, entry);
}

void EarlyReads::settle(const QString &key, const EntryPtr &entry)
{
    if (m_entries.value(key) != entry)
        return; // forgotten or replaced meanwhile
    if (!entry->answer) {
        m_entries.remove(key);
        return;
    }
    entry->timer.start(m_limits.lifetimeMs);
}

QCoro::Task<std::optional<HttpResponse>> EarlyReads::take(HttpRequest request)
{
    if (m_closed)
        co_return std::nullopt;
    if (request.method != "GET" || !request.body.isEmpty())
        co_return std::nullopt;
    const QString path = request.url.path();
    const QByteArray origin = DezOrigin::current().toUtf8();
    std::optional<QByteArray> cookie;
    for (const auto &[rawName, value] : std::as_const(request.headers)) {
        const QByteArray name = rawName.toLower();
        if (name == "cookie" && !cookie)
            cookie = value;
        else if (name == "accept" && value == "application/json")
            continue;
        else if (name == "origin" && value == origin)
            continue;
        else if (name == "x-dez-account-id" && (path == u"/api/account" || path == u"/api/billing"))
            continue;
        else
            co_return std::nullopt;
    }
    if (!cookie)
        co_return std::nullopt;
    const QString key = QString::fromLatin1(*cookie) + u' ' + request.url.toString(QUrl::FullyEncoded);
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        co_return std::nullopt;
    const EntryPtr entry = found.value();
    m_entries.erase(found);
    entry->timer.stop();
    if (expired(*entry))
        co_return std::nullopt;

    const quint64 generation = m_generation;
    QPointer<EarlyReads> self(this);
    auto waiting = waitFinished(entry.get(), waitLimit(request));
    if (!co_await std::move(waiting))
        throw HttpError(HttpError::Kind::Timeout, kTimedOut);
    if (!self || !entry->answer || self->m_closed || self->m_generation != generation || self->expired(*entry))
        co_return std::nullopt;
    HttpResponse response = *entry->answer;
    response.url = request.url;
    response.headersAt = deviceNow();
    co_return response;
}

QCoro::Task<HttpResponse> EarlyReads::send(HttpRequest request)
{
    HttpClient *inner = m_inner;
    auto taking = take(request);
    std::optional<HttpResponse> kept = co_await std::move(taking);
    if (kept)
        co_return checkedSize(std::move(*kept), request);
    auto sending = inner->send(std::move(request));
    co_return co_await std::move(sending);
}

void EarlyReads::forget()
{
    ++m_generation;
    for (const EntryPtr &entry : std::as_const(m_entries))
        entry->timer.stop();
    m_entries.clear();
}

void EarlyReads::close()
{
    m_closed = true;
    forget();
    m_inner->close();
}

std::unique_ptr<HttpClient> EarlyReads::lend()
{
    return std::make_unique<EarlyReadsLoan>(QPointer<EarlyReads>(this), m_loanClients);
}

} // namespace dez

#include "early_reads.moc"
