#include "kelvaro_workspace/core/trading/quote_stream_hub.h"

#include "kelvaro_workspace/core/server/socket_caps.h"
#include "kelvaro_workspace/core/server/socket_send.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/task_time_limit.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/core/trading/trading_state_merge.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QWebSocket>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace dez {

namespace {
const QString kSignIn = QStringLiteral("Please sign in to Kelvaro Dez.");
const QString kNoGrant = QStringLiteral("The live connection to Dez could not be renewed.");
const QString kPing = QStringLiteral(R"({"type":"ping"})");
constexpr int kLongestWaitMs = 15000;
constexpr qint64 kStaleSeconds = 15;

// A text as a JSON string literal.
QString jsonString(const QString &text)
{
    const QByteArray list = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(list.mid(1, list.size() - 2));
}

QString ackText(qint64 sequence)
{
    return QStringLiteral(R"({"type":"ack","sequence":)") + QString::number(sequence) + u'}';
}

QCoro::Task<> closeQuoteConnection(QuoteConnectionHandle connection)
{
    if (!connection)
        co_return;
    auto closing = connection->close();
    co_await std::move(closing);
}

void closeWithoutWaiting(QuoteConnectionHandle connection)
{
    if (!connection)
        return;
    connection->disconnect();
    // A close that fails leaves nothing to do: the socket is let go either way.
    startDetached(closeQuoteConnection(std::move(connection)));
}
} // namespace

NativeQuoteConnection::NativeQuoteConnection(WebSocketHandle socket, QObject *parent)
    : QuoteConnection(parent)
    , m_socket(std::move(socket))
{
    connect(m_socket.get(), &QWebSocket::textMessageReceived, this, &QuoteConnection::textReceived);
    connect(m_socket.get(), &QWebSocket::disconnected, this, &QuoteConnection::ended);
    connect(m_socket.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) { Q_EMIT ended(); });
}

NativeQuoteConnection::~NativeQuoteConnection()
{
    if (m_socket)
        m_socket->disconnect(this);
}

bool NativeQuoteConnection::send(const QString &text)
{
    return sendSocketText(m_socket.get(), text);
}

QCoro::Task<> NativeQuoteConnection::close()
{
    return closeSocketGracefully(m_socket.get());
}

namespace {
// False only when the text surely carries no "sequence" of `sequence` or more, read from the text
// alone; anything it cannot rule out (an escaped name, a number it cannot read) counts as true.
bool mayReachSequence(const QString &text, qint64 sequence)
{
    if (text.contains(QLatin1String("\\u")))
        return true;
    const QLatin1String name("\"sequence\"");
    const auto space = [&text](qsizetype at) {
        while (at < text.size() && text.at(at).isSpace())
            ++at;
        return at;
    };
    for (qsizetype at = text.indexOf(name); at >= 0; at = text.indexOf(name, at)) {
        at = space(at + name.size());
        if (at >= text.size() || text.at(at) != u':')
            continue; // a text value, not a name
        const qsizetype start = space(at + 1);
        qsizetype end = start;
        while (end < text.size() && QStringView(u"0123456789+-.eE").contains(text.at(end)))
            ++end;
        bool ok = false;
        const double value = QStringView(text).mid(start, end - start).toDouble(&ok);
        if (!ok || value >= double(sequence))
            return true;
        at = end;
    }
    return false;
}

// Read from the text alone, without decoding it; anything naming an execution is never taken for a quote.
bool surelyQuoteText(const QString &text)
{
    return text.contains(QLatin1String(R"("type":"quote")")) && !text.contains(QLatin1String("execution"));
}
} // namespace

// Long frames read off the UI thread. The socket's texts wait here in their order; one worker at
// a time reads what waits, checks each frame against the key and the last accepted sequence, and
// leaves what it accepted for the UI thread. Of a run of quotes only the newest accepted one is
// kept: an older quote is passed over only once a newer one has been read and accepted, so a
// refused frame never hides the one before it. Executions and anything else keep their place.
struct QuoteReader {
    struct Waiting {
        QString text;
        qint64 epoch = 0;
    };
    struct Read {
        TradingFrame frame;
        bool quote = false;
    };

    QMutex mutex;
    QuoteStreamKey key;
    qint64 epoch = 0;
    qint64 sequence = 0; // the last accepted of this epoch, by the worker or the UI thread
    QList<Waiting> waiting;
    qint64 waitingChars = 0;
    bool reading = false;
    QList<Read> ready; // at most one quote between two other frames
    QuotePipe::ReadCounts counts;

    bool idle() const { return !reading && waiting.isEmpty() && ready.isEmpty(); }
    void reset(qint64 nextEpoch)
    {
        epoch = nextEpoch;
        sequence = 0;
        waiting.clear();
        waitingChars = 0;
        ready.clear();
    }
};

namespace {
// The readers have threads of their own, so a busy pool of chart work never holds the quotes back.
// Two threads that never expire: each new thread may take a malloc arena of its own, so a pool
// of one thread per core that comes and goes keeps the memory of a flood growing.
QThreadPool &readerThreads()
{
    struct HeldPool : QThreadPool {
        HeldPool()
        {
            setMaxThreadCount(2);
            setExpiryTimeout(-1);
        }
    };
    static HeldPool pool;
    return pool;
}

// Reads the longest run of quotes of one epoch from `from`. What stands for the run is what
// reading each in turn would have shown last: the accepted quote of the highest sequence, the
// first of that sequence. Read from the newest back, so in a flood the rest is only looked over.
qsizetype readQuoteRun(const QList<QuoteReader::Waiting> &batch, qsizetype from, const QuoteStreamKey &key,
                       qint64 &sequence, QList<QuoteReader::Read> &read, qint64 &passed)
{
    qsizetype end = from;
    while (end < batch.size() && batch.at(end).epoch == batch.at(from).epoch && surelyQuoteText(batch.at(end).text))
        ++end;
    std::optional<TradingFrame> best;
    qint64 bestSequence = 0;
    for (qsizetype at = end - 1; at >= from; --at) {
        if (best && !mayReachSequence(batch.at(at).text, bestSequence))
            continue;
        std::optional<TradingFrame> accepted = readTradingFrame(batch.at(at).text, key, sequence);
        if (!accepted || (best && tradingFrameSequence(*accepted) < bestSequence))
            continue;
        bestSequence = tradingFrameSequence(*accepted);
        best = std::move(accepted);
    }
    passed += end - from - (best ? 1 : 0);
    if (best) {
        sequence = bestSequence;
        read.append(QuoteReader::Read{std::move(*best), true});
    }
    return end;
}

void readWaiting(const std::shared_ptr<QuoteReader> &reader)
{
    for (;;) {
        QList<QuoteReader::Waiting> batch;
        qint64 epoch = 0;
        qint64 sequence = 0;
        QuoteStreamKey key;
        {
            QMutexLocker lock(&reader->mutex);
            if (reader->waiting.isEmpty()) {
                reader->reading = false;
                return;
            }
            batch.swap(reader->waiting);
            reader->waitingChars = 0;
            epoch = reader->epoch;
            sequence = reader->sequence;
            key = reader->key;
        }
        QList<QuoteReader::Read> read;
        qint64 passed = 0;
        for (qsizetype at = 0; at < batch.size();) {
            if (batch.at(at).epoch != epoch) {
                ++at; // a frame of an earlier connection
            } else if (surelyQuoteText(batch.at(at).text)) {
                at = readQuoteRun(batch, at, key, sequence, read, passed);
            } else {
                if (std::optional<TradingFrame> accepted = readTradingFrame(batch.at(at).text, key, sequence)) {
                    sequence = tradingFrameSequence(*accepted);
                    const bool quote = std::holds_alternative<TradingQuoteFrame>(*accepted);
                    read.append(QuoteReader::Read{std::move(*accepted), quote});
                }
                ++at;
            }
        }
        QMutexLocker lock(&reader->mutex);
        if (epoch != reader->epoch)
            continue; // the connection changed meanwhile: what was read belongs to none
        reader->sequence = sequence;
        reader->counts.coalesced += passed;
        for (QuoteReader::Read &next : read) {
            // A quote the UI thread has not yet taken is worth nothing once a newer one is read.
            if (next.quote && !reader->ready.isEmpty() && reader->ready.last().quote) {
                reader->ready.last() = std::move(next);
                ++reader->counts.coalesced;
            } else {
                reader->ready.append(std::move(next));
            }
        }
    }
}
} // namespace

static_assert(kQuoteStreamIncomingBytes == incomingBytesFor(kLongestTradingFrame));

QuotePipe::QuotePipe(Opener opener, GrantReader grantReader, QuoteStreamKey key, QuoteStreamTiming timing,
                     QuoteHubKind kind, QObject *parent)
    : StreamPipe(StreamBackoff{4, kLongestWaitMs, 500}, timing.reopenMs, timing.waitScale, timing.random, true, parent)
    , m_opener(std::move(opener))
    , m_grantReader(std::move(grantReader))
    , m_key(std::move(key))
    , m_timing(std::move(timing))
    , m_kind(kind)
    , m_reader(std::make_shared<QuoteReader>())
{
    m_reader->key = m_key;
    m_ping.setInterval(m_timing.pingMs);
    connect(&m_ping, &QTimer::timeout, this, &QuotePipe::pingTick);
    m_handOver.setInterval(m_timing.handOverMs);
    connect(&m_handOver, &QTimer::timeout, this, &QuotePipe::handOver);
}

QuotePipe::ReadCounts QuotePipe::readCounts() const
{
    QMutexLocker lock(&m_reader->mutex);
    return m_reader->counts;
}

QuotePipe::~QuotePipe()
{
    closeWithoutWaiting(std::move(m_opened));
    closeWithoutWaiting(std::move(m_connection));
}

QDateTime QuotePipe::correctedNow() const
{
    return m_kind == QuoteHubKind::terminal ? DezClock::now() : DezTime::now();
}

void QuotePipe::started()
{
    connect(&AppLifecycle::instance(), &AppLifecycle::changed, this, &QuotePipe::lifecycleChanged);
}

void QuotePipe::lifecycleChanged(AppLifecycleState state)
{
    if (disposed())
        return;
    if (m_kind == QuoteHubKind::terminal) {
        allow(state == AppLifecycleState::resumed);
        return;
    }
    const bool allowed = workspaceReadsAllowed(state);
    if (allowed != this->allowed())
        allow(allowed);
}

QCoro::Task<bool> QuotePipe::openConnection()
{
    QPointer<QuotePipe> self(this);
    QuoteConnectionHandle connection;
    try {
        auto opening = m_opener(m_key.instrument, m_key.symbol);
        connection = co_await std::move(opening);
    } catch (const std::exception &) {
        // Refused or not opened in time (no valid session, an inexact symbol, a slow server):
        // a loss like any other, retried without end; watchers learn it from the state maps.
    }
    if (!self) {
        closeWithoutWaiting(std::move(connection));
        co_return false;
    }
    m_opened = std::move(connection);
    co_return bool(m_opened);
}

void QuotePipe::discardConnection()
{
    closeWithoutWaiting(std::move(m_opened));
}

void QuotePipe::keepConnection()
{
    m_connection = std::move(m_opened);
    m_sequence = 0;
    {
        QMutexLocker lock(&m_reader->mutex);
        m_reader->reset(generation());
    }
    m_renewalDue = deviceNow().addMSecs(m_timing.renewEveryMs);
    m_live = false;
    m_lastQuoteMs.reset();
    const qint64 epoch = generation();
    QuoteConnection *c = m_connection.get();
    // Callbacks of an earlier connection change nothing once a stop has raised the generation.
    connect(c, &QuoteConnection::textReceived, this, [this, c, epoch](const QString &text) {
        if (epoch == generation() && m_connection.get() == c)
            receive(text, epoch);
    });
    connect(c, &QuoteConnection::ended, this, [this, c, epoch] {
        if (epoch == generation() && m_connection.get() == c)
            lost();
    });
    m_ping.start();
    giveState(false);
}

void QuotePipe::giveState(bool connected)
{
    Q_EMIT connectedChanged(connected);
}

void QuotePipe::receive(const QString &text, qint64 epoch)
{
    if (disposed() || text.size() > kLongestTradingFrame)
        return;
    QMutexLocker lock(&m_reader->mutex);
    // Short frames are read at once while nothing waits before them; long ones (a quote with
    // hundreds of positions) on the reader's worker, so the UI thread only copies them there.
    if (m_reader->idle() && text.size() <= m_timing.inlineDecodeChars) {
        lock.unlock();
        if (const std::optional<TradingFrame> accepted = readTradingFrame(text, m_key, m_sequence))
            handleDecoded(*accepted);
        return;
    }
    m_reader->waiting.append(QuoteReader::Waiting{text, epoch});
    m_reader->waitingChars += text.size();
    m_reader->counts.mostWaitingChars = std::max(m_reader->counts.mostWaitingChars, m_reader->waitingChars);
    if (m_reader->waitingChars > m_timing.waitingCharsLimit) {
        // The worker cannot keep up: a fresh socket starts from the newest state instead of the
        // text piling up here.
        lock.unlock();
        qWarning("Trading stream: the quote reader fell behind; the socket is opened again");
        lost();
        return;
    }
    if (!m_reader->reading) {
        m_reader->reading = true;
        readerThreads().start([reader = m_reader] { readWaiting(reader); });
    }
    lock.unlock();
    if (!m_handOver.isActive())
        m_handOver.start();
}

void QuotePipe::handOver()
{
    QList<QuoteReader::Read> ready;
    {
        QMutexLocker lock(&m_reader->mutex);
        ready.swap(m_reader->ready);
        if (m_reader->idle())
            m_handOver.stop();
    }
    const qint64 epoch = generation();
    QPointer<QuotePipe> self(this);
    for (const QuoteReader::Read &next : std::as_const(ready)) {
        handleDecoded(next.frame);
        if (!self || epoch != generation() || disposed())
            return; // a watcher stopped the pipe
    }
}

void QuotePipe::handleDecoded(const TradingFrame &decoded)
{
    const qint64 sequence = tradingFrameSequence(decoded);
    if (disposed() || !m_connection || sequence <= m_sequence)
        return;
    const qint64 epoch = generation();
    m_sequence = sequence;
    {
        QMutexLocker lock(&m_reader->mutex);
        m_reader->sequence = std::max(m_reader->sequence, m_sequence);
    }
    m_connection->send(ackText(sequence)); // a failed send shows as the end of the socket
    resetAttempts();
    if (const auto *execution = std::get_if<TradingExecutionFrame>(&decoded)) {
        if (m_kind == QuoteHubKind::workspace)
            m_lastExecution = *execution;
        Q_EMIT this->execution(*execution);
        return;
    }
    const TradingQuoteFrame &quote = std::get<TradingQuoteFrame>(decoded);
    if (!quote.timeMs || std::abs(*quote.timeMs - correctedNow().toMSecsSinceEpoch()) > kQuoteFreshnessMs)
        return; // acknowledged, not shown
    m_lastQuoteMs = *quote.timeMs;
    if (!m_live) {
        m_live = true;
        giveState(true);
        if (epoch != generation() || disposed())
            return; // a watcher stopped the pipe
    }
    Q_EMIT this->quote(quote);
}

void QuotePipe::pingTick()
{
    const qint64 epoch = generation();
    if (!m_lastQuoteMs || (correctedNow().toMSecsSinceEpoch() - *m_lastQuoteMs) / 1000 > kStaleSeconds) {
        m_live = false;
        giveState(false);
        if (epoch != generation() || disposed())
            return;
    }
    if (!m_connection || !m_connection->send(kPing)) {
        if (epoch == generation())
            lost();
        return;
    }
    if (m_renewalDue && deviceNow() > *m_renewalDue)
        startDetached(renew(epoch)); // renew handles every failure itself
}

QCoro::Task<> QuotePipe::renew(qint64 epoch)
{
    if (m_renewing)
        co_return;
    m_renewing = true;
    QPointer<QuotePipe> self(this);
    const QuoteConnection *connection = m_connection.get();
    bool failed = false;
    try {
        auto reading = withTimeLimit(m_grantReader(m_key.instrument, m_key.symbol), m_timing.grantLimitMs);
        const QString grant = co_await std::move(reading);
        if (!self)
            co_return;
        if (epoch == generation() && m_connection && m_connection.get() == connection) {
            if (m_connection->send(QStringLiteral(R"({"type":"renew","grant":)") + jsonString(grant) + u'}'))
                m_renewalDue = deviceNow().addMSecs(m_timing.renewEveryMs);
            else
                failed = true;
        }
    } catch (const std::exception &) {
        failed = true; // tried again 10 seconds on; the connection stays up meanwhile
    }
    if (!self)
        co_return;
    if (failed)
        m_renewalDue = deviceNow().addMSecs(m_timing.renewRetryMs);
    m_renewing = false;
}

void QuotePipe::dropConnection()
{
    {
        QMutexLocker lock(&m_reader->mutex);
        m_reader->reset(generation());
    }
    m_handOver.stop();
    m_ping.stop();
    closeWithoutWaiting(std::move(m_connection));
    if (!disposed())
        giveState(false);
}

void QuotePipe::disposing()
{
    disconnect(&AppLifecycle::instance(), nullptr, this, nullptr);
    Q_EMIT disposedFor(this);
}

QuoteWatch::QuoteWatch(QuotePipe *pipe)
    : StreamWatch(pipe)
{
    if (pipe) {
        connect(pipe, &QuotePipe::quote, this, &QuoteWatch::quote);
        connect(pipe, &QuotePipe::execution, this, &QuoteWatch::execution);
        connect(pipe, &QuotePipe::connectedChanged, this, &QuoteWatch::connectedChanged);
    }
    join();
}

TradingQuoteHub::TradingQuoteHub(Opener opener, GrantReader grantReader, QuoteStreamTiming timing, QuoteHubKind kind,
                                 QObject *parent)
    : QObject(parent)
    , m_opener(std::move(opener))
    , m_grantReader(std::move(grantReader))
    , m_timing(std::move(timing))
    , m_kind(kind)
{
}

TradingQuoteHub::~TradingQuoteHub()
{
    dispose();
}

std::unique_ptr<QuoteWatch> TradingQuoteHub::watch(const QString &instrument, const QString &login, const QString &server,
                                                   const QString &symbol)
{
    if (m_disposed)
        return std::make_unique<QuoteWatch>(nullptr); // a stream that has already ended
    const QuoteStreamKey key{login, server, instrument, symbol};
    QPointer<QuotePipe> &pipe = m_pipes[key.text()];
    if (!pipe) {
        pipe = new QuotePipe(m_opener, m_grantReader, key, m_timing, m_kind, this);
        connect(pipe, &QuotePipe::disposedFor, this, [this](QuotePipe *gone) {
            const QString text = gone->key().text();
            if (m_pipes.value(text) == gone)
                m_pipes.remove(text);
        });
    }
    return std::make_unique<QuoteWatch>(pipe);
}

std::optional<TradingExecutionFrame> TradingQuoteHub::latestExecution(const QString &login, const QString &server,
                                                            const QString &instrument, const QString &symbol) const
{
    const QuotePipe *p = pipe(instrument, login, server, symbol);
    return p ? p->lastExecution() : std::nullopt;
}

QuotePipe *TradingQuoteHub::pipe(const QString &instrument, const QString &login, const QString &server,
                                 const QString &symbol) const
{
    return m_pipes.value(QuoteStreamKey{login, server, instrument, symbol}.text());
}

void TradingQuoteHub::dispose()
{
    m_disposed = true;
    const auto pipes = m_pipes.values();
    for (const auto &pipe : pipes) {
        if (pipe)
            pipe->dispose();
    }
    m_pipes.clear();
}

namespace {
QCoro::Task<QuoteConnectionHandle> openTradingStream(QPointer<DezApi> api, QString instrument, QString symbol,
                                                     bool executionOnly)
{
    if (!api)
        throw DezApiError(kSignIn, 401);
    auto opening = api->openQuoteStream(std::move(instrument), std::move(symbol), executionOnly);
    WebSocketHandle socket = co_await std::move(opening);
    QuoteConnectionHandle connection(new NativeQuoteConnection(std::move(socket)));
    co_return connection;
}

QCoro::Task<QString> readTradingStreamGrant(QPointer<DezApi> api, QString instrument, QString symbol, bool executionOnly)
{
    if (!api)
        throw DezApiError(kSignIn, 401);
    DezQuery query{
        {QStringLiteral("instrument"), instrument},
        {QStringLiteral("symbol"), symbol},
        {QStringLiteral("events"), QStringLiteral("1")},
        {QStringLiteral("renew"), QStringLiteral("1")},
    };
    if (executionOnly)
        query.insert(QStringLiteral("channel"), QStringLiteral("execution"));
    auto reading = api->get(QStringLiteral("/api/trading/stream"), query);
    const QJsonObject answer = co_await std::move(reading);
    const QString grant = textValue(answer.value(QStringLiteral("grant")), QString());
    // An answer without a grant is a failed renewal, not a grant to send.
    if (grant.isEmpty())
        throw FormatError(kNoGrant);
    co_return grant;
}

using HubRegistry = QHash<const DezApi *, QPointer<TradingQuoteHub>>;

HubRegistry &hubs()
{
    static HubRegistry registry;
    return registry;
}

HubRegistry &activityHubs()
{
    static HubRegistry registry;
    return registry;
}

TradingQuoteHub *hubOf(HubRegistry &registry, DezApi *api, bool executionOnly)
{
    QPointer<TradingQuoteHub> &hub = registry[api];
    if (!hub) {
        // A child of its client: it goes when the client goes.
        hub = new TradingQuoteHub(tradingStreamOpener(api, executionOnly), tradingStreamGrants(api, executionOnly), {},
                                  QuoteHubKind::workspace, api);
        QObject::connect(api, &QObject::destroyed, hub, [&registry, api] { registry.remove(api); });
    }
    return hub;
}

void disposeHubOf(HubRegistry &registry, DezApi *api)
{
    const QPointer<TradingQuoteHub> hub = registry.take(api);
    if (hub) {
        hub->dispose();
        hub->deleteLater();
    }
}
} // namespace

QuotePipe::Opener tradingStreamOpener(DezApi *api, bool executionOnly)
{
    QPointer<DezApi> client(api);
    return [client, executionOnly](QString instrument, QString symbol) {
        return openTradingStream(client, std::move(instrument), std::move(symbol), executionOnly);
    };
}

QuotePipe::GrantReader tradingStreamGrants(DezApi *api, bool executionOnly)
{
    QPointer<DezApi> client(api);
    return [client, executionOnly](QString instrument, QString symbol) {
        return readTradingStreamGrant(client, std::move(instrument), std::move(symbol), executionOnly);
    };
}

TradingQuoteHub *tradingQuotes(DezApi *api)
{
    return hubOf(hubs(), api, false);
}

TradingQuoteHub *tradingActivity(DezApi *api)
{
    return hubOf(activityHubs(), api, true);
}

void resetTradingQuotes(DezApi *api)
{
    if (!api)
        return;
    api->resetCommandChannel();
    disposeHubOf(hubs(), api);
    disposeHubOf(activityHubs(), api);
}

} // namespace dez
