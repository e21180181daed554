/*
 * Carries trading commands for one account at a time over a long-lived connection and hands each
 * result back to the coroutine that waits for it. warm() names the account and leads through
 * open() and openNow() to keep(), but commands go out only after a command-ready frame has been
 * accepted in handleFrame(). send() files each command in m_pending under its request id, where a
 * result frame, a time limit or a teardown settles it. A lost connection goes through stop(),
 * which fails the commands in flight as uncertain, and is then reopened with a growing delay.
 * Grants are renewed and pings sent while the connection lasts.
 */
#include "kelvaro_workspace/core/trading/trading_command_hub.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/request_id.h"
#include "kelvaro_workspace/core/server/socket_caps.h"
#include "kelvaro_workspace/core/base/task_time_limit.h"
#include "kelvaro_workspace/core/trading/trading_state_merge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <coroutine>
#include <limits>

namespace dez {

// Ties the channel's incoming byte limit to the longest frame accepted here, so changing one
// without the other stops the build.
static_assert(kCommandChannelIncomingBytes == incomingBytesFor(TradingCommandHub::kLongestFrame));

namespace {
const QString kRejected = QStringLiteral("The trading command was rejected.");
const QString kPing = QStringLiteral(R"({"type":"ping"})");
constexpr int kLongestWaitMs = 15000;
constexpr qint64 kRenewBeforeEndMs = 60000;
constexpr qint64 kEarliestRenewalMs = 1000;
constexpr qint64 kFallbackStatus = 503;

bool tradingAction(const QJsonValue &action)
{
    if (!action.isString())
        return false;
    const QString a = action.toString();
    return a == u"preview" || a == u"submit" || a == u"quick" || a == u"position-confirm";
}

bool absent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

QJsonValue orNull(const QJsonValue &value)
{
    // Inserting an undefined value into a QJsonObject leaves the key out; null keeps it present
    // for the reader of the result.
    return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
}

QString jsonText(const QJsonValue &value)
{
    // The value is wrapped in an array because QJsonDocument takes an array or object at the top;
    // the brackets are then cut off, so ["a"] gives "a" with its quotes and escapes intact.
    const QByteArray list = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(list.mid(1, list.size() - 2));
}

// Takes the handle by value, so the coroutine's own frame keeps the connection alive until the
// close has finished.
template<typename Handle>
QCoro::Task<> closeCommandConnection(Handle connection)
{
    if (!connection)
        co_return;
    auto closing = connection->close();
    co_await std::move(closing);
}

template<typename Handle>
void closeWithoutWaiting(Handle connection)
{
    if (!connection)
        return;
    // Cuts the signals first, so that an end reported during the close doesn't reach the hub
    // again.
    connection->disconnect();
    // A close that fails leaves nothing to do: the socket is let go either way.
    startDetached(closeCommandConnection(std::move(connection)));
}

QCoro::Task<QJsonObject> refusedCommand()
{
    // Thrown inside a coroutine, the failure is kept in the task and reaches the caller at
    // co_await, not out of send() itself. The co_return below is never reached but makes this
    // function a coroutine.
    throw CommandFailure(kRejected, kForeignCommandStatus);
    co_return QJsonObject();
}

qint64 statusOf(const QJsonValue &value)
{
    const auto n = number(value);
    // The bound keeps the cast to qint64 in range. A status of 409.7 becomes 409; a missing or
    // huge one becomes the fallback.
    if (!n || std::abs(*n) > 1e15)
        return kFallbackStatus;
    return qint64(std::trunc(*n));
}
} // namespace

// The result of one command, as the channel learns it. The waiter resumes from the event loop,
// never inside the frame or timer that settled it.
struct TradingCommandHub::Outcome {
    bool done = false;
    QJsonObject value;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;

    void complete(QJsonObject result)
    {
        // The first settlement wins: a result, the time limit, a failed write and stop() may
        // compete for the same command, and later ones are dropped here.
        if (done)
            return;
        value = std::move(result);
        finish();
    }
    void fail(std::exception_ptr failure)
    {
        if (done)
            return;
        error = std::move(failure);
        finish();
    }
    void finish()
    {
        done = true;
        // The waiter is taken out before it is scheduled, so it can be resumed once at most. With
        // nobody waiting yet, done alone lets a later co_await go straight through.
        if (const auto handle = std::exchange(waiter, {}))
            QTimer::singleShot(0, [handle] { handle.resume(); });
    }

    struct Awaiter {
        Outcome *outcome;
        bool await_ready() const { return outcome->done; }
        void await_suspend(std::coroutine_handle<> handle) { outcome->waiter = handle; }
        void await_resume() const {}
    };
};

TradingCommandHub::TradingCommandHub(Opener opener, AccountReader accountReader, GrantReader grantReader,
                                     CommandHubTiming timing, QObject *parent)
    : TradingCommandChannel(parent)
    , m_opener(std::move(opener))
    , m_accountReader(std::move(accountReader))
    , m_grantReader(std::move(grantReader))
    , m_timing(std::move(timing))
{
    m_reconnect.setSingleShot(true);
    connect(&m_reconnect, &QTimer::timeout, this, [this] {
        m_reconnectDelay.reset();
        open();
    });
    connect(&m_ping, &QTimer::timeout, this, &TradingCommandHub::pingTick);
    m_readyTimer.setSingleShot(true);
    connect(&m_readyTimer, &QTimer::timeout, this, [this] {
        // A connection that opens but never sends an acceptable command-ready is given up when
        // this timer fires.
        if (!m_ready)
            lose(m_connection.get());
    });
    m_renewal.setSingleShot(true);
    connect(&m_renewal, &QTimer::timeout, this, [this] {
        m_renewalDelay.reset();
        // The serial ties the renewal to this connection, so a grant that arrives after a
        // reconnect isn't sent over the new one.
        startDetached(renew(m_connectionSerial)); // renew ignores its own failures
    });
    m_expiry.setSingleShot(true);
    connect(&m_expiry, &QTimer::timeout, this, [this] {
        m_expiryDelay.reset();
        lose(m_connection.get());
    });
    connect(&AppLifecycle::instance(), &AppLifecycle::changed, this, &TradingCommandHub::lifecycleChanged);
}

TradingCommandHub::TradingCommandHub(CommandChannelHooks hooks, CommandHubTiming timing, QObject *parent)
    : TradingCommandHub(std::move(hooks.openConnection), std::move(hooks.currentAccount), std::move(hooks.renewGrant),
                        std::move(timing), parent)
{
}

TradingCommandHub::~TradingCommandHub()
{
    dispose();
}

bool TradingCommandHub::enabled() const
{
    // The current account is asked for on each call, so the hub stops sending and reconnecting
    // once the reader names another account, even before warm() or dispose() is called.
    return !m_disposed && !m_accountId.isEmpty() && m_accountReader && m_accountReader() == m_accountId;
}

std::optional<int> TradingCommandHub::reconnectDelayMs() const
{
    return m_reconnect.isActive() ? m_reconnectDelay : std::nullopt;
}

std::optional<qint64> TradingCommandHub::renewalDelayMs() const
{
    return m_renewal.isActive() ? m_renewalDelay : std::nullopt;
}

std::optional<qint64> TradingCommandHub::expiryDelayMs() const
{
    return m_expiry.isActive() ? m_expiryDelay : std::nullopt;
}

int TradingCommandHub::random(int bound) const
{
    if (bound <= 0)
        return 0;
    const int r = m_timing.random ? m_timing.random(bound) : int(QRandomGenerator::global()->bounded(bound));
    // An injected random source may return a number outside the range, so the result is held to 0
    // through bound - 1.
    return std::clamp(r, 0, bound - 1);
}

void TradingCommandHub::startScaled(QTimer &timer, qint64 delayMs, double scale)
{
    // The clamp keeps the scaled delay within the int that QTimer takes. The delay fields hold the
    // unscaled value: 1000 ms at scale 0.01 runs for 10 ms but is still reported as 1000.
    const double scaled = std::round(double(delayMs) * scale);
    timer.start(int(std::clamp(scaled, 0.0, double(std::numeric_limits<int>::max()))));
}

void TradingCommandHub::warm(const QString &accountId, const QString &login, const QString &server)
{
    if (m_disposed)
        return;
    // A change in any of the three names ends the old connection and fails its commands as
    // uncertain before the new names are stored. With the same names an existing connection is
    // left as it is.
    if (accountId != m_accountId || login != m_login || server != m_server) {
        stop();
        m_accountId = accountId;
        m_login = login;
        m_server = server;
    }
    open();
}

void TradingCommandHub::open()
{
    if (!enabled() || m_paused || m_connection || m_opening)
        return;
    startDetached(openNow()); // openNow handles every failure itself
}

QCoro::Task<> TradingCommandHub::openNow()
{
    if (!enabled() || m_paused || m_connection || m_opening)
        co_return;
    m_opening = true;
    // Copied because warm() may name another account while the opener is awaited; the connection
    // is kept only if the names still agree afterwards.
    const QString account = m_accountId;
    QPointer<TradingCommandHub> self(this);

    ConnectionHandle connection;
    try {
        auto opening = m_opener(account);
        std::unique_ptr<CommandConnection> opened = co_await std::move(opening);
        connection.reset(opened.release());
    } catch (const std::exception &) {
        // Refused (no valid session, another account) or not open in time: reconnected with
        // back-off below for as long as the hub is enabled and not paused.
    }
    // The hub may have been destroyed during the wait, so no member may be touched before this
    // test.
    if (!self) {
        closeWithoutWaiting(std::move(connection));
        co_return;
    }
    if (!connection) {
        scheduleReconnect();
    } else if (enabled() && !m_paused && m_accountId == account && !m_connection) {
        keep(std::move(connection));
    } else {
        connection->disconnect();
        auto closing = closeCommandConnection(std::move(connection));
        co_await std::move(closing);
        if (!self)
            co_return;
    }
    m_opening = false;
    // Needed when the account changed during the opening: the open() from warm() was turned away
    // by m_opening, so this schedules a try for the new account. After a failed opening the timer
    // is already running and scheduleReconnect() returns at once.
    if (enabled() && !m_paused && !m_connection)
        scheduleReconnect();
}

void TradingCommandHub::keep(ConnectionHandle connection)
{
    m_connection = std::move(connection);
    ++m_connectionSerial;
    // Sequence numbers are compared within one connection; keeping the old value would drop the
    // frames of a new one that counts from a lower number.
    m_sequence = 0;
    m_readyTimer.start(m_timing.readyLimitMs);
    // The raw pointer serves as an identity: handleFrame() and lose() compare it with
    // m_connection, so a late signal from a replaced connection is ignored.
    const CommandConnection *c = m_connection.get();
    connect(c, &CommandConnection::textReceived, this, [this, c](const QString &text) { handleFrame(c, text); });
    connect(c, &CommandConnection::ended, this, [this, c] { lose(c); });
}

void TradingCommandHub::scheduleReconnect()
{
    if (!enabled() || m_paused || m_reconnect.isActive())
        return;
    const qint64 n = m_attempts++;
    // Successive tries wait 1000, 2000, 4000 and 8000 ms, then 15000, since 16000 is capped. Up to
    // 249 ms of jitter is added after the cap, so the longest wait is 15249. Limiting n to 4 also
    // keeps the shift from overflowing.
    const int wait = std::min(kLongestWaitMs, 1000 << int(std::min<qint64>(n, 4))) + random(250);
    m_reconnectDelay = wait;
    startScaled(m_reconnect, wait, m_timing.reconnectScale);
    Q_EMIT reconnectScheduled(wait);
}

void TradingCommandHub::lose(const CommandConnection *connection)
{
    if (!connection || connection != m_connection.get())
        return;
    // stop() also stops the reconnect timer, so the new try must be scheduled after it.
    stop();
    scheduleReconnect();
}

// Common teardown for a changed account, a lost connection, a pause and disposal. The account
// names and m_attempts survive it, so the back-off keeps growing until a command-ready resets it.
void TradingCommandHub::stop()
{
    m_ready = false;
    m_generation.clear();
    m_latestExecution.reset();
    m_readyTimer.stop();
    m_renewal.stop();
    m_renewalDelay.reset();
    m_expiry.stop();
    m_expiryDelay.reset();
    m_quiet.invalidate();
    m_ping.stop();
    m_reconnect.stop();
    m_reconnectDelay.reset();
    closeWithoutWaiting(std::move(m_connection));
    // The commands in flight may or may not have reached the broker.
    const auto pending = std::exchange(m_pending, {});
    for (const PendingCommand &command : pending) {
        command.timer->stop();
        command.timer->deleteLater();
        command.outcome->fail(std::make_exception_ptr(CommandUncertain()));
    }
}

void TradingCommandHub::dispose()
{
    if (m_disposed)
        return;
    // Set before stop(), so enabled() is already false and nothing can reopen the channel during
    // the teardown.
    m_disposed = true;
    disconnect(&AppLifecycle::instance(), nullptr, this, nullptr);
    stop();
    Q_EMIT ended();
}

void TradingCommandHub::lifecycleChanged(AppLifecycleState state)
{
    if (m_disposed)
        return;
    m_paused = state != AppLifecycleState::resumed;
    if (m_paused)
        stop();
    else
        open();
}

std::optional<QCoro::Task<QJsonObject>> TradingCommandHub::send(const QJsonObject &request)
{
    return send(OrderedJson(request));
}

// An empty optional means the command was not taken and nothing went out. A returned task means it
// was taken or refused, and its outcome comes through the task, as a value or an exception.
std::optional<QCoro::Task<QJsonObject>> TradingCommandHub::send(const OrderedJson &request)
{
    if (!enabled() || !tradingAction(request.value(QStringLiteral("action"))))
        return std::nullopt;
    // A request that names another login or server is never sent for this account, over this
    // channel or any other.
    const QJsonValue login = request.value(QStringLiteral("login"));
    const QJsonValue server = request.value(QStringLiteral("server"));
    if ((!absent(login) && !sameTradingText(login, m_login)) || (!absent(server) && !sameTradingText(server, m_server)))
        return refusedCommand();
    // Tested after the names, so a request for another account is refused even while the channel
    // isn't ready, instead of being handed back as not taken.
    if (!m_ready || !m_connection)
        return std::nullopt;

    const QString requestId = controlRequestId();
    auto outcome = std::make_shared<Outcome>();
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    // Running out of time says nothing about the broker, so the command fails as uncertain.
    // Erasing the entry makes handleFrame() ignore a result that comes later.
    connect(timer, &QTimer::timeout, this, [this, requestId, outcome] {
        const auto found = m_pending.find(requestId);
        if (found != m_pending.end() && found->outcome == outcome) {
            found->timer->deleteLater();
            m_pending.erase(found);
        }
        outcome->fail(std::make_exception_ptr(CommandUncertain()));
    });
    timer->start(m_timing.commandLimitMs);
    // Filed before the frame is sent, so that a result can't arrive ahead of its entry.
    m_pending.insert(requestId, PendingCommand{outcome, timer});

    // The names stay where the request put them, so the body reads as it would over HTTPS.
    OrderedJson copy = request;
    // A request that leaves out login or server gets the hub's own, so the frame names the account
    // in either case.
    copy.insert(QStringLiteral("login"), m_login);
    copy.insert(QStringLiteral("server"), m_server);
    // Joined as text because a QJsonObject sorts its keys and would lose the order that
    // OrderedJson keeps.
    const QString text = QStringLiteral(R"({"type":"command","requestId":)") + jsonText(requestId)
        + QStringLiteral(R"(,"request":)") + QString::fromUtf8(copy.compactJson()) + u'}';
    // A failed write still returns the task, which then throws CommandUncertain, so the caller
    // doesn't mistake it for a command that was never taken.
    if (!m_connection->send(text)) {
        m_pending.remove(requestId);
        timer->stop();
        timer->deleteLater();
        outcome->fail(std::make_exception_ptr(CommandUncertain()));
    }
    return awaitOutcome(outcome);
}

QCoro::Task<QJsonObject> TradingCommandHub::awaitOutcome(std::shared_ptr<Outcome> outcome)
{
    // The awaiter holds a bare pointer; the shared_ptr parameter in this coroutine's frame keeps
    // the outcome alive while it waits.
    co_await Outcome::Awaiter{outcome.get()};
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    QJsonObject value = outcome->value;
    co_return value;
}

void TradingCommandHub::handleFrame(const CommandConnection *connection, const QString &text)
{
    if (connection != m_connection.get() || text.size() > kLongestFrame)
        return;
    // Text that isn't a JSON object yields an empty object here, which matches none of the types
    // below and is dropped.
    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    const QJsonValue type = frame.value(u"type");
    const QJsonValue generation = frame.value(u"generation");
    const bool sameGeneration = generation.isString() && generation.toString() == m_generation;

    if (type == QJsonValue(QStringLiteral("command-ready"))) {
        if (!sameTradingText(frame.value(u"login"), m_login) || !sameTradingText(frame.value(u"server"), m_server)
            || !generation.isString()) {
            lose(connection);
            return;
        }
        // A refused lifetime has already torn the connection down, so going on would mark a closed
        // channel as ready.
        if (!acceptLifetime(frame))
            return;
        m_generation = generation.toString();
        m_readyTimer.stop();
        m_quiet.start();
        m_ready = true;
        // Reset here rather than on opening, so connections that open but never become ready still
        // back off.
        m_attempts = 0;
        m_ping.start(m_timing.pingMs);
    } else if (type == QJsonValue(QStringLiteral("command-renewed"))) {
        if (!m_ready || !sameGeneration)
            return;
        m_quiet.start();
        acceptLifetime(frame);
    } else if (type == QJsonValue(QStringLiteral("command-pong"))) {
        if (sameGeneration)
            m_quiet.start();
    } else if (type == QJsonValue(QStringLiteral("execution"))) {
        const QJsonValue sequence = frame.value(u"sequence");
        // The number must rise but may skip: after 5, another 5 or a 4 is dropped and 7 is
        // accepted. A dropped frame gets no ack.
        if (!m_ready || !sameGeneration || !sameTradingText(frame.value(u"login"), m_login)
            || !sameTradingText(frame.value(u"server"), m_server) || !isJsonInteger(sequence)
            || sequence.toInteger() <= m_sequence || !object(frame.value(u"execution")).value(u"history").isArray())
            return;
        m_sequence = sequence.toInteger();
        m_connection->send(QStringLiteral(R"({"type":"ack","sequence":)") + QString::number(m_sequence) + u'}');
        if (m_timing.keepLatestExecution)
            m_latestExecution = frame;
        Q_EMIT execution(frame);
    } else if (type == QJsonValue(QStringLiteral("command-result"))) {
        const QJsonValue requestId = frame.value(u"requestId");
        if (!requestId.isString())
            return;
        // Results are matched by request id alone, so they may come back in another order than the
        // commands went out.
        const auto found = m_pending.find(requestId.toString());
        if (found == m_pending.end())
            return; // settled already, as uncertain: never matched again
        // Copied because the iterator is no longer valid after the erase.
        const PendingCommand command = *found;
        m_pending.erase(found);
        command.timer->stop();
        command.timer->deleteLater();
        // Only a JSON true counts as success; a missing ok, 1 or "true" is treated as a rejection.
        if (frame.value(u"ok") == QJsonValue(true)) {
            command.outcome->complete(QJsonObject{{QStringLiteral("order"), orNull(frame.value(u"value"))},
                                                  {QStringLiteral("_timing"), orNull(frame.value(u"_timing"))}});
        } else {
            command.outcome->fail(std::make_exception_ptr(
                CommandFailure(textValue(frame.value(u"error"), kRejected), statusOf(frame.value(u"status")))));
        }
    }
}

bool TradingCommandHub::acceptLifetime(const QJsonObject &frame)
{
    const auto expiresAt = number(frame.value(u"expiresAt"));
    const auto serverTime = number(frame.value(u"serverTime"));
    qint64 lifetime = 0;
    if (expiresAt && serverTime) {
        // Both times come from the server, so a wrong local clock doesn't shift the lifetime. A
        // missing time leaves 0 and an oversized difference gives -1, and both end the connection
        // below.
        const double difference = std::trunc(*expiresAt - *serverTime);
        lifetime = std::abs(difference) <= 1e15 ? qint64(difference) : -1;
    }
    if (lifetime < 1 || lifetime > kLongestLifetimeMs) {
        lose(m_connection.get());
        return false;
    }
    // Lets a renew() in progress notice that a new lifetime has already arrived.
    ++m_lifetimeCount;
    m_expiryDelay = lifetime;
    startScaled(m_expiry, lifetime, m_timing.lifetimeScale);
    // A lifetime of 90000 ms is renewed after 30000. One of 30000 would give a negative delay, so
    // the floor of 1000 ms applies.
    m_renewalDelay = std::max(lifetime - kRenewBeforeEndMs, kEarliestRenewalMs);
    startScaled(m_renewal, *m_renewalDelay, m_timing.lifetimeScale);
    return true;
}

QCoro::Task<> TradingCommandHub::renew(qint64 connectionSerial)
{
    const qint64 lifetimeCount = m_lifetimeCount;
    const QString account = m_accountId;
    QPointer<TradingCommandHub> self(this);
    // Reads members of the hub, so after the co_await it may be called only once self has been
    // tested.
    const auto current = [&] {
        return enabled() && m_ready && m_connection && m_connectionSerial == connectionSerial && m_accountId == account;
    };
    try {
        auto reading = withTimeLimit(m_grantReader(account), m_timing.grantLimitMs);
        const QString grant = co_await std::move(reading);
        if (!self)
            co_return;
        if (current())
            m_connection->send(QStringLiteral(R"({"type":"renew","grant":)") + jsonText(grant) + u'}');
    } catch (const std::exception &) {
        // Ignored: the renewal is tried again below while the lifetime lasts.
    }
    if (!self)
        co_return;
    // Reached after a sent renewal as well as a failed one, since sending doesn't prove
    // acceptance. A command-renewed frame restarts this timer through acceptLifetime(); without
    // one the retries go on until the expiry timer ends the connection.
    if (current() && m_lifetimeCount == lifetimeCount) {
        m_renewalDelay = m_timing.renewRetryMs;
        startScaled(m_renewal, m_timing.renewRetryMs, m_timing.lifetimeScale);
    }
}

void TradingCommandHub::pingTick()
{
    // m_quiet is restarted by command-ready, command-renewed and pong frames but not by
    // executions, so a connection that answers no pings is dropped even if executions still
    // arrive, unless a renewal comes in time.
    if (!m_quiet.isValid() || m_quiet.elapsed() > m_timing.quietLimitMs) {
        lose(m_connection.get());
        return;
    }
    if (!m_connection || !m_connection->send(kPing))
        lose(m_connection.get());
}

CommandChannelFactory tradingCommandHubs(CommandHubTiming timing)
{
    // The closure keeps its own copy of the timing, so the factory can be called repeatedly; the
    // caller owns each hub it returns.
    return [timing](CommandChannelHooks hooks) -> std::unique_ptr<TradingCommandChannel> {
        return std::make_unique<TradingCommandHub>(std::move(hooks), timing);
    };
}

} // namespace dez
