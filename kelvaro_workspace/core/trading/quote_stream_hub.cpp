#include "kelvaro_workspace/core/trading/quote_stream_hub.h"

#include "kelvaro_workspace/core/server/socket_send.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/task_time_limit.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/core/trading/trading_state_merge.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QWebSocket>
#include <QtConcurrent>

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

QJsonObject stateMap(bool connected)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("stream")}, {QStringLiteral("connected"), connected}};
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

// A frame decoded (on a worker when it is long), with the positions of a quote already in the
// form the trading state keeps.
struct DecodedTradingFrame {
    QJsonObject map;
    QJsonArray positions;
    std::optional<QJsonArray> converted;
};

namespace {
DecodedTradingFrame decodeFrame(const QString &text, bool convertPositions)
{
    DecodedTradingFrame decoded;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return decoded;
    decoded.map = doc.object();
    if (convertPositions && decoded.map.value(u"type") == QJsonValue(QStringLiteral("quote"))) {
        const QJsonValue positions = object(decoded.map.value(u"market")).value(u"positions");
        if (positions.isArray()) {
            decoded.positions = positions.toArray();
            decoded.converted = tradingPositions(decoded.positions);
        }
    }
    return decoded;
}

// Read from the text alone, without decoding it; anything naming an execution is never taken for a quote.
bool surelyQuoteText(const QString &text)
{
    return text.contains(QLatin1String(R"("type":"quote")")) && !text.contains(QLatin1String("execution"));
}

std::optional<TradingStreamFrame> checkFrame(const QJsonObject &map, const QuoteStreamKey &key, qint64 lastSequence)
{
    TradingStreamFrame frame;
    frame.map = map;
    const QJsonValue type = map.value(u"type");
    if (type == QJsonValue(QStringLiteral("execution")))
        frame.execution = true;
    else if (type != QJsonValue(QStringLiteral("quote")))
        return std::nullopt;
    if (!sameTradingText(map.value(u"login"), key.login) || !sameTradingText(map.value(u"server"), key.server))
        return std::nullopt;
    // Qt reads 7.0 as the whole number 7; a fraction such as 7.5 stays real and is refused.
    const QJsonValue sequence = map.value(u"sequence");
    if (!isJsonInteger(sequence) || sequence.toInteger() <= lastSequence)
        return std::nullopt;
    frame.sequence = sequence.toInteger();
    if (frame.execution) {
        if (!object(map.value(u"execution")).value(u"history").isArray())
            return std::nullopt;
    } else {
        const QJsonValue symbol = object(object(map.value(u"market")).value(u"quote")).value(u"symbol");
        if (!symbol.isString() || symbol.toString() != key.symbol)
            return std::nullopt;
    }
    return frame;
}
} // namespace

std::optional<TradingStreamFrame> readTradingStreamFrame(const QString &text, const QuoteStreamKey &key,
                                                         qint64 lastSequence)
{
    if (text.size() > kLongestTradingFrame)
        return std::nullopt;
    const DecodedTradingFrame decoded = decodeFrame(text, false);
    if (decoded.map.isEmpty())
        return std::nullopt;
    return checkFrame(decoded.map, key, lastSequence);
}

QuotePipe::QuotePipe(Opener opener, GrantReader grantReader, QuoteStreamKey key, QuoteStreamTiming timing,
                     QuoteHubKind kind, QObject *parent)
    : StreamPipe(StreamBackoff{4, kLongestWaitMs, 500}, timing.reopenMs, timing.waitScale, timing.random, true, parent)
    , m_opener(std::move(opener))
    , m_grantReader(std::move(grantReader))
    , m_key(std::move(key))
    , m_timing(std::move(timing))
    , m_kind(kind)
{
    m_ping.setInterval(m_timing.pingMs);
    connect(&m_ping, &QTimer::timeout, this, &QuotePipe::pingTick);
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
    Q_EMIT frame(stateMap(connected));
}

void QuotePipe::receive(const QString &text, qint64 epoch)
{
    if (disposed() || text.size() > kLongestTradingFrame)
        return;
    // Short frames are decoded at once; long ones on a worker, so that a frame with hundreds of
    // positions costs the UI thread only its checks. Frames keep their order either way.
    if (m_inbox.isEmpty() && !m_draining && text.size() <= m_timing.inlineDecodeChars) {
        handleDecoded(decodeFrame(text, false));
        return;
    }
    // Only the newest quote counts: a long quote still waiting is worth nothing once a newer quote
    // is behind it, and decoding each one in turn lets a flood fall further and further behind.
    // Executions and anything not surely a quote keep their place; the later ack covers the skipped.
    const bool quote = surelyQuoteText(text);
    if (quote)
        m_inbox.removeIf([this](const Inbound &waiting) {
            return waiting.quote && waiting.text.size() > m_timing.inlineDecodeChars;
        });
    m_inbox.append(Inbound{text, epoch, quote});
    if (!m_draining)
        startDetached(drain()); // drain handles every failure itself
}

QCoro::Task<> QuotePipe::drain()
{
    m_draining = true;
    QPointer<QuotePipe> self(this);
    while (!m_inbox.isEmpty()) {
        const Inbound next = m_inbox.takeFirst();
        if (next.epoch != generation())
            continue; // a frame of an earlier connection
        QFuture<DecodedTradingFrame> decoding = QtConcurrent::run(decodeFrame, next.text, true);
        co_await decoding;
        if (!self)
            co_return;
        if (next.epoch == generation() && !disposed())
            handleDecoded(decoding.result());
        if (!self)
            co_return;
    }
    m_draining = false;
}

void QuotePipe::handleDecoded(const DecodedTradingFrame &decoded)
{
    if (disposed() || decoded.map.isEmpty() || !m_connection)
        return;
    std::optional<TradingStreamFrame> accepted = checkFrame(decoded.map, m_key, m_sequence);
    if (!accepted)
        return;
    const qint64 epoch = generation();
    m_sequence = accepted->sequence;
    m_connection->send(ackText(accepted->sequence)); // a failed send shows as the end of the socket
    resetAttempts();
    if (accepted->execution) {
        if (m_kind == QuoteHubKind::workspace)
            m_lastExecution = accepted->map;
        Q_EMIT frame(accepted->map);
        return;
    }
    const QJsonObject quote = object(object(accepted->map.value(u"market")).value(u"quote"));
    const auto time = tradingTimeMillis(quote.value(u"time"));
    if (!time || std::abs(*time - correctedNow().toMSecsSinceEpoch()) > kQuoteFreshnessMs)
        return; // acknowledged, not shown
    m_lastQuoteMs = *time;
    if (!m_live) {
        m_live = true;
        giveState(true);
        if (epoch != generation() || disposed())
            return; // a watcher stopped the pipe
    }
    if (decoded.converted)
        rememberTradingPositions(decoded.positions, *decoded.converted);
    Q_EMIT frame(accepted->map);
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
    m_inbox.clear();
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
    if (pipe)
        connect(pipe, &QuotePipe::frame, this, &QuoteWatch::frame);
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

std::optional<QJsonObject> TradingQuoteHub::latestExecution(const QString &login, const QString &server,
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
