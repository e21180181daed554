/*
 * Follows an order that was already sent until its status is no longer pending or the deadline
 * passes. Executions from the command channel, the quote watch and its own reads of the trading
 * state meet in OrderFollow::accept, which merges the matching history row into held and wakes the
 * loop in followTradingOrder. Between wakes the loop sleeps on a timer, and around that sleep it
 * checks that the follow still applies. The order itself is not sent again here.
 */
#include "kelvaro_workspace/core/trading/order_following.h"

#include "kelvaro_workspace/core/base/abort_trigger.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/trading/quote_stream_hub.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/core/trading/trading_command_hub.h"
#include "kelvaro_workspace/core/trading/trading_state_merge.h"

#include <QPointer>
#include <QTimer>

#include <coroutine>

namespace dez {

ExecutionClock::ExecutionClock()
    : m_startCount(AppLifecycle::instance().interruptions())
{
    m_stopwatch.start();
}

qint64 ExecutionClock::elapsedMilliseconds() const
{
    return m_stoppedAt ? *m_stoppedAt : m_stopwatch.elapsed();
}

// The first stop counts; later calls leave the measured time unchanged.
void ExecutionClock::stop()
{
    if (!m_stoppedAt)
        m_stoppedAt = m_stopwatch.elapsed();
}

// Minimising and restoring ends in resumed again but raises the count, so the clock stays invalid.
// The state test covers a clock created while the window was already hidden, where the counts are
// equal.
bool ExecutionClock::valid() const
{
    const AppLifecycle &lifecycle = AppLifecycle::instance();
    return lifecycle.interruptions() == m_startCount && lifecycle.state() == AppLifecycleState::resumed;
}

namespace {
const QString kFollowFailed = QStringLiteral("Follow the existing broker result. The request was not resent.");

// The state of one follow, owned by its coroutine; the subscriptions go with it.
class OrderFollow : public QObject {
public:
    OrderFollow(std::function<bool()> stillCurrent, DezApi *api, QString login, QString server, QJsonObject order,
                std::function<void(const QJsonObject &)> onExecution)
        : m_stillCurrent(std::move(stillCurrent))
        , m_onExecution(std::move(onExecution))
        , api(api)
        , account(api ? api->accountId() : QString())
        , login(std::move(login))
        , server(std::move(server))
        , orderId(order.value(u"id"))
        , held(std::move(order))
    {
        m_wakeTimer.setSingleShot(true);
        connect(&m_wakeTimer, &QTimer::timeout, this, &OrderFollow::wake);
    }

    // A missing stillCurrent counts as current. The account is compared with the one noted at the
    // start, so signing in as someone else ends the follow.
    bool valid() const
    {
        return !finished && !interrupted && (!m_stillCurrent || m_stillCurrent()) && api && api->accountId() == account;
    }
    bool sameAccount(const QJsonObject &map) const
    {
        return sameTradingText(map.value(u"login"), login) && sameTradingText(map.value(u"server"), server);
    }

    // An execution that comes too late is not merged, but the loop is woken all the same, so that
    // it notices the follow is no longer valid.
    void accept(const QJsonObject &execution)
    {
        if (valid()) {
            if (m_onExecution)
                m_onExecution(execution);
            const QList<QJsonObject> rows = objects(execution.value(u"history"));
            for (const QJsonObject &row : rows) {
                // The undefined check keeps an order without an id from matching a row without
                // one.
                if (sameJson(row.value(u"id"), orderId) && !row.value(u"id").isUndefined()) {
                    held = advanceTradingOrder(held, row);
                    break;
                }
            }
        }
        wake();
    }

    void interrupt()
    {
        if (finished)
            return;
        interrupted = true;
        wake();
    }

    // The loop resumes from the event loop, never inside the frame or timer that woke it.
    void wake()
    {
        // Taking the handle out makes a waiter resume once: if a frame and the timer both fire
        // before the loop runs, the second finds the slot empty. Resuming a coroutine twice for
        // one suspension would be undefined behaviour.
        if (const auto handle = std::exchange(m_waiter, {}))
            QTimer::singleShot(0, [handle] { handle.resume(); });
    }

    struct Awaiter {
        OrderFollow *follow;
        bool await_ready() const { return false; }
        void await_suspend(std::coroutine_handle<> handle) { follow->m_waiter = handle; }
        void await_resume() const {}
    };
    // The timer starts before the coroutine suspends, but its timeout needs the event loop, so the
    // waiter is in place by then.
    Awaiter nap(int ms)
    {
        m_wakeTimer.start(ms);
        return Awaiter{this};
    }
    void endNap() { m_wakeTimer.stop(); }

    void end()
    {
        // Set first, so that anything arriving while the watch and connections are taken down
        // fails valid and is ignored.
        finished = true;
        m_wakeTimer.stop();
        watch.reset();
        for (const QMetaObject::Connection &c : std::as_const(connections))
            disconnect(c);
        connections.clear();
    }

private:
    std::function<bool()> m_stillCurrent;
    std::function<void(const QJsonObject &)> m_onExecution;
    QTimer m_wakeTimer;
    std::coroutine_handle<> m_waiter;

public:
    QPointer<DezApi> api;
    const QString account;
    const QString login;
    const QString server;
    // Declared before held on purpose of order: members are initialised as declared, and the id
    // must be read before the order is moved into held.
    const QJsonValue orderId;
    QJsonObject held;
    // The epoch makes the first gap huge, so the first wake with a pending order may read at once.
    QDateTime lastRead = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    bool finished = false;
    bool reading = false;
    bool interrupted = false;
    std::unique_ptr<QuoteWatch> watch;
    QList<QMetaObject::Connection> connections;
};

// Runs detached and can outlast the follow, hence the guarded pointers, with follow tested again
// after the wait.
QCoro::Task<> readExecutionState(QPointer<OrderFollow> follow, QPointer<DezApi> api)
{
    try {
        if (api) {
            auto reading = api->get(QStringLiteral("/api/trading"), DezQuery{{QStringLiteral("mode"), QStringLiteral("execution")}});
            const QJsonObject answer = co_await std::move(reading);
            if (follow && follow->sameAccount(answer))
                follow->accept(answer);
        }
    } catch (const std::exception &) {
        // Ignored: the next wake reads again once the gap has passed.
    }
    // Reached after a failure too; a flag left set would stop further reads for this follow.
    if (follow)
        follow->reading = false;
}
} // namespace

QCoro::Task<QJsonObject> followTradingOrder(std::function<bool()> stillCurrent, DezApi *api, AbortTrigger *cancellation,
                                            std::optional<ExecutionClock> clock, QString instrument, QString login,
                                            QJsonObject order, QString server, QString symbol,
                                            std::function<void(const QJsonObject &)> onExecution, OrderFollowTiming timing)
{
    // Owned by the coroutine frame, so an exception also destroys it. The connections below use it
    // as context and go with it. login and server are copied because the quote watch needs them
    // afterwards.
    auto follow = std::make_unique<OrderFollow>(std::move(stillCurrent), api, login, server, order, std::move(onExecution));
    OrderFollow *f = follow.get();
    const QDateTime deadline = deviceNow().addMSecs(timing.deadlineMs);

    if (cancellation) {
        // A trigger that fired earlier will not signal again, so its state is asked as well. The
        // interruption takes effect at the first check in the loop.
        if (cancellation->isTriggered())
            f->interrupt();
        f->connections.append(QObject::connect(cancellation, &AbortTrigger::triggered, f, [f] { f->interrupt(); }));
        f->connections.append(QObject::connect(cancellation, &QObject::destroyed, f, [f] { f->interrupt(); }));
    }

    if (api) {
        TradingQuoteHub *quotes = tradingQuotes(api);
        TradingCommandChannel *channel = api->commandEvents();
        if (channel) {
            f->connections.append(QObject::connect(channel, &TradingCommandChannel::execution, f, [f](const QJsonObject &frame) {
                if (!f->valid() || !f->sameAccount(frame))
                    return;
                const QJsonObject execution = object(frame.value(u"execution"));
                // The account fields sit on the frame around the execution. They are added to a
                // copy for the client, while accept gets the execution as it came.
                QJsonObject observed = execution;
                for (const char *key : {"generation", "login", "server", "serverTime"})
                    observed.insert(QLatin1String(key), frame.value(QLatin1String(key)));
                f->api->observeTradingExecution(observed); // settles the client's saved pending request
                f->accept(execution);
            }));
            if (const auto *hub = qobject_cast<TradingCommandHub *>(channel)) {
                // The result may have come before this follow subscribed. Reading the latest one
                // after connecting leaves no gap between the two.
                const std::optional<QJsonObject> latest = hub->latestExecution();
                if (latest && f->sameAccount(*latest))
                    f->accept(object(latest->value(u"execution")));
            }
        }
        f->watch = quotes->watch(instrument, login, server, symbol);
        f->connections.append(QObject::connect(f->watch.get(), &QuoteWatch::execution, f,
                                               [f](const TradingExecutionFrame &frame) { f->accept(frame.execution); }));
        // An ended watch does not fail the follow; the wake gives the loop a chance to read the
        // state itself.
        f->connections.append(QObject::connect(f->watch.get(), &QuoteWatch::finished, f, [f] { f->wake(); }));
        if (const auto latest = quotes->latestExecution(login, server, instrument, symbol))
            f->accept(latest->execution);
    }

    // Ends the follow before throwing, so that no subscription fires while the exception unwinds.
    const auto failIfGone = [f] {
        if (!f->valid()) {
            f->end();
            throw DezApiError(kFollowFailed);
        }
    };
    // An order that is already settled skips the loop. Reaching the deadline is no error: the
    // order is returned with its pending status.
    while (pendingTradingStatus(f->held.value(u"status")) && deviceNow() < deadline) {
        failIfGone();
        co_await f->nap(timing.wakeMs);
        f->endNap();
        // Tested again because the sleep is where a cancellation or an account change comes in.
        failIfGone();
        const QDateTime now = deviceNow();
        // Frames may wake the loop often, but the gap limits the reads. With a wake every 250 ms
        // and a gap of 1000 ms, a read at 250 is followed by the next at 1250 at the earliest, and
        // not while one is still running.
        if (pendingTradingStatus(f->held.value(u"status")) && f->lastRead.msecsTo(now) >= timing.readGapMs && !f->reading) {
            // Set before the read starts, since it could finish without suspending and clear the
            // flag before this function continues.
            f->reading = true;
            f->lastRead = now;
            startDetached(readExecutionState(QPointer<OrderFollow>(f), f->api)); // its failure is ignored inside
        }
    }

    QJsonObject held = f->held;
    // The time is added just for a final result of the send phase, and dropped if the application
    // left the front meanwhile, as the wait would then include the absence.
    if (clock && clock->valid() && held.value(u"phase") == QJsonValue(QStringLiteral("send"))
        && finalTradingStatus(held.value(u"status"))) {
        clock->stop();
        const qint64 ms = clock->elapsedMilliseconds();
        QJsonObject timingRecord = object(held.value(u"timing"));
        timingRecord.insert(QStringLiteral("clientResultMs"), ms);
        held.insert(QStringLiteral("timing"), timingRecord);
        QJsonObject result = object(held.value(u"result"));
        const QString message = textValue(result.value(u"message")) + QStringLiteral(" \u00b7 Broker result received in ")
            + QString::number(ms) + QStringLiteral(" ms (this device).");
        result.insert(QStringLiteral("message"), message);
        held.insert(QStringLiteral("result"), result);
    }
    f->end();
    co_return held;
}

} // namespace dez
