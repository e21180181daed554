/*
 * Shares one WebSocket price stream per instrument among everything that watches it. chartPrices
 * finds or makes the hub of a client, the hub makes a ChartPricePipe at the first watch of an
 * instrument, and each ChartPriceWatch joins that pipe and passes its ticks on. Inside a pipe the
 * socket moves from openConnection through m_opened to m_socket in keepConnection, and message
 * turns its frames into ticks. The generation number ties callbacks to one connection, so late
 * signals of an older socket do nothing.
 */
#include "kelvaro_workspace/core/chart_data/live_chart_price_stream.h"

#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/socket_caps.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/iso_instant.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QWebSocket>

#include <algorithm>
#include <cmath>

namespace dez {

// Stops the build if the longest frame changes without the incoming byte limit that is derived
// from it.
static_assert(kChartPriceIncomingBytes == incomingBytesFor(ChartPricePipe::kLongestFrame));

namespace {
const QString kUnsupportedMarket = QStringLiteral("Choose a supported market.");
const QString kStreamPath = QStringLiteral("/api/market/stream");
constexpr int kMissesBeforeLoss = 3;
constexpr int kLongestWaitMs = 60000;
constexpr int kStaleRetryMs = 100; // a connection that opened for a stopped attempt
} // namespace

std::optional<double> chartPriceTime(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    // Overlong text is refused before any parsing.
    if (text.size() > 40)
        return std::nullopt;
    const auto micros = isoInstantMicros(text);
    if (!micros)
        return std::nullopt;
    // Microseconds become seconds with a fraction: 1500000 gives 1.5.
    return double(*micros) / 1000000.0;
}

// All or nothing: a single missing or odd field gives no tick. The bid must be above zero, and the
// ask may equal it but not lie below it.
std::optional<ChartPriceTick> ChartPriceTick::read(const QJsonObject &frame, const QString &instrument)
{
    if (frame.value(u"type") != QJsonValue(QStringLiteral("price"))
        || frame.value(u"instrument") != QJsonValue(instrument) || frame.value(u"tradeable") != QJsonValue(true))
        return std::nullopt;
    const auto bid = number(frame.value(u"bid"));
    const auto ask = number(frame.value(u"ask"));
    const auto time = chartPriceTime(frame.value(u"time"));
    if (!bid || !ask || !time || *bid <= 0 || *ask < *bid)
        return std::nullopt;
    return ChartPriceTick{instrument, *bid, *ask, *time};
}

// The base class is initialised before the members, so it reads timing before the last initialiser
// moves it away.
ChartPricePipe::ChartPricePipe(Connect opener, QString instrument, ChartPriceTiming timing, bool allowed,
                               QObject *parent)
    : StreamPipe(StreamBackoff{6, kLongestWaitMs, 3000}, kStaleRetryMs, timing.waitScale, timing.random, allowed, parent)
    , m_connect(std::move(opener))
    , m_instrument(std::move(instrument))
    , m_timing(std::move(timing))
{
    m_liveness.setInterval(m_timing.livenessMs);
    // Price and beat frames set the count back to zero, so the loss comes at the third timeout in
    // a row without either.
    connect(&m_liveness, &QTimer::timeout, this, [this] {
        if (++m_misses >= kMissesBeforeLoss)
            lost();
    });
}

// A pipe can end between opening and keeping, so both places that may own a socket are emptied.
ChartPricePipe::~ChartPricePipe()
{
    closeDezSocket(std::move(m_opened));
    closeDezSocket(std::move(m_socket));
}

void ChartPricePipe::setAllowed(bool allowed)
{
    if (disposed() || allowed == this->allowed())
        return;
    allow(allowed);
}

QCoro::Task<bool> ChartPricePipe::openConnection()
{
    std::unique_ptr<QWebSocket> socket;
    try {
        socket = m_connect(m_instrument);
    } catch (const std::exception &) {
        // Refused (no valid session, unsupported market): a loss like any other, retried without
        // limit; listeners simply get no ticks.
    }
    if (!socket)
        co_return false;
    // The pipe may be deleted while the coroutine waits. After the co_await no member may be
    // touched until this pointer has been checked.
    QPointer<ChartPricePipe> self(this);
    m_pending = socket.get();
    // Connected before the wait, so frames that arrive together with the opening are caught.
    listen(socket.get(), generation());
    // The socket stays with this attempt until it has opened, also when the pipe goes meanwhile.
    auto opening = dezSocketOpened(socket.get(), std::chrono::milliseconds(m_timing.connectLimitMs));
    const bool opened = co_await std::move(opening);
    if (!self) {
        closeDezSocket(std::move(socket));
        co_return false;
    }
    m_pending = nullptr;
    // Handed over even when opening failed; the result tells the caller which it was, and
    // discardConnection closes what is not kept.
    m_opened = std::move(socket);
    co_return opened;
}

void ChartPricePipe::discardConnection()
{
    m_pending = nullptr;
    m_early.clear();
    closeDezSocket(std::move(m_opened));
}

void ChartPricePipe::listen(QWebSocket *s, qint64 generation)
{
    // Every callback of an earlier connection is ignored once a stop has raised the generation.
    auto current = [this, s, generation] { return generation == this->generation() && m_socket.get() == s; };
    // Frames of the socket in use are handled at once, those of one still opening or not yet kept
    // wait in m_early, and the rest are dropped.
    connect(s, &QWebSocket::textMessageReceived, this, [this, s, current](const QString &text) {
        if (current())
            message(text);
        else if (s == m_pending || s == m_opened.get())
            m_early.append(text);
    });
    // A close before the socket is kept is ignored here, which is why keepConnection checks the
    // state itself.
    connect(s, &QWebSocket::disconnected, this, [this, current] {
        if (current())
            lost();
    });
    connect(s, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, current] {
        if (current())
            lost();
    });
}

// Needs an opened socket in m_opened, which it makes the current one before any waiting frame is
// handled.
void ChartPricePipe::keepConnection()
{
    m_socket = std::move(m_opened);
    m_misses = 0;
    m_liveness.start();
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        m_early.clear();
        lost(); // it ended between opening and now
        return;
    }
    // Frames that came with the opening, in order, as long as the connection lasts.
    const QWebSocket *s = m_socket.get();
    // Handling a frame can stop this connection, for instance an "end" frame, so generation and
    // socket are compared again before each one.
    const qint64 epoch = generation();
    const QStringList early = std::exchange(m_early, {});
    for (const QString &text : early) {
        if (epoch != generation() || m_socket.get() != s)
            break;
        message(text);
    }
}

void ChartPricePipe::message(const QString &text)
{
    if (disposed() || text.size() > kLongestFrame)
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return;
    const QJsonObject frame = doc.object();
    const QJsonValue type = frame.value(u"type");
    // A price frame proves the stream alive even if read refuses it: with tradeable false the
    // counters are reset but no tick goes out.
    if (type == QJsonValue(QStringLiteral("price"))) {
        m_misses = 0;
        resetAttempts();
        if (const auto tick = ChartPriceTick::read(frame, m_instrument))
            Q_EMIT this->tick(*tick);
    } else if (type == QJsonValue(QStringLiteral("beat"))) {
        m_misses = 0;
        resetAttempts();
    } else if (type == QJsonValue(QStringLiteral("end"))) {
        // An announced end is not a loss: the attempt count is cleared, and the next connection is
        // set for 100 ms plus a spread instead of going through lost.
        resetAttempts();
        stop();
        retryAfter(100 + spread(400));
    }
}

void ChartPricePipe::dropConnection()
{
    m_liveness.stop();
    if (m_socket) {
        // Cut off first, so that closing the socket cannot report a loss back to this pipe.
        m_socket->disconnect(this);
        closeDezSocket(std::move(m_socket));
    }
}

void ChartPricePipe::disposing()
{
    Q_EMIT disposedFor(m_instrument);
}

ChartPriceWatch::ChartPriceWatch(ChartPricePipe *pipe)
    : StreamWatch(pipe)
{
    // Connected before join, so a tick sent while joining is not missed.
    connect(pipe, &ChartPricePipe::tick, this, &ChartPriceWatch::tick);
    join();
}

ChartPriceHub::ChartPriceHub(Connect opener, ChartPriceTiming timing, QObject *parent)
    : QObject(parent)
    , m_connect(std::move(opener))
    , m_timing(std::move(timing))
    , m_allowed(workspaceReadsAllowed(AppLifecycle::instance().state()))
{
    // The pipes follow the application's lifecycle: no background stream while it is away.
    connect(&AppLifecycle::instance(), &AppLifecycle::changed, this, [this](AppLifecycleState state) {
        const bool allowed = workspaceReadsAllowed(state);
        if (allowed != m_allowed)
            setReadsAllowed(allowed);
    });
}

ChartPriceHub::~ChartPriceHub()
{
    dispose();
}

std::unique_ptr<ChartPriceWatch> ChartPriceHub::watch(const QString &instrument)
{
    // The lookup inserts a null pointer for a new instrument, so a first watch and a pipe that has
    // since been deleted take the same path below.
    QPointer<ChartPricePipe> &pipe = m_pipes[instrument];
    if (!pipe) {
        pipe = new ChartPricePipe(m_connect, instrument, m_timing, m_allowed, this);
        connect(pipe, &ChartPricePipe::disposedFor, this, [this](const QString &which) { m_pipes.remove(which); });
    }
    return std::make_unique<ChartPriceWatch>(pipe);
}

void ChartPriceHub::dispose()
{
    // Works on a copy, because a pipe's disposedFor signal removes its entry from m_pipes.
    const auto pipes = m_pipes.values();
    for (const auto &pipe : pipes) {
        if (pipe)
            pipe->dispose();
    }
    m_pipes.clear();
}

void ChartPriceHub::setReadsAllowed(bool allowed)
{
    // Stored as well as passed on, so a pipe made later starts with the same permission.
    m_allowed = allowed;
    const auto pipes = m_pipes.values();
    for (const auto &pipe : pipes) {
        if (pipe)
            pipe->setAllowed(allowed);
    }
}

ChartPricePipe *ChartPriceHub::pipe(const QString &instrument) const
{
    return m_pipes.value(instrument);
}

int ChartPriceHub::pipeCount() const
{
    return int(m_pipes.size());
}

namespace {
std::unique_ptr<QWebSocket> openChartPriceStream(const DezSocketOpener &opener, const QString &instrument)
{
    // The whole text must match: "EUR_USD" passes, "EURUSD" and "eur_usd" throw, which
    // openConnection treats as a failed attempt.
    static const QRegularExpression market(QRegularExpression::anchoredPattern(QStringLiteral("[A-Z]{3}_[A-Z]{3}")));
    if (!market.match(instrument).hasMatch())
        throw FormatError(kUnsupportedMarket);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("instrument"), instrument);
    return opener(kStreamPath, query);
}

QHash<QObject *, QPointer<ChartPriceHub>> &hubs()
{
    static QHash<QObject *, QPointer<ChartPriceHub>> registry;
    return registry;
}
} // namespace

ChartPriceHub::Connect chartPriceStreamConnect(DezSocketOpener opener)
{
    return [opener = std::move(opener)](const QString &instrument) { return openChartPriceStream(opener, instrument); };
}

// The connect argument counts only when a hub is made; later calls for the same client return the
// existing hub and ignore it.
ChartPriceHub *chartPrices(QObject *api, const ChartPriceHub::Connect &connect)
{
    QPointer<ChartPriceHub> &hub = hubs()[api];
    if (!hub) {
        // A child of its client: it goes when the client goes.
        hub = new ChartPriceHub(connect, {}, api);
        // The captured client serves only as a key and is never dereferenced, since it is already
        // being destroyed when this runs.
        QObject::connect(api, &QObject::destroyed, hub, [api] { hubs().remove(api); });
    }
    return hub;
}

ChartPriceHub *chartPrices(DezApi *api)
{
    QPointer<DezApi> client(api);
    // Looks the session up at each call instead of storing it, and gives none once the client is
    // gone.
    DezSessionSource session = [client]() -> std::optional<DezSession> {
        if (!client || !client->session())
            return std::nullopt;
        return *client->session();
    };
    return chartPrices(api, chartPriceStreamConnect(dezSocketOpener(std::move(session))));
}

void resetChartPrices(QObject *api)
{
    // Taken out of the registry first, so the next chartPrices call makes a new hub while this one
    // waits for its deferred deletion.
    const QPointer<ChartPriceHub> hub = hubs().take(api);
    if (hub) {
        hub->dispose();
        hub->deleteLater();
    }
}

} // namespace dez
