/*
 * Supplies delayed calls and a monotonic clock, once on Qt's timers and once on a clock moved by
 * hand. Both keep pending calls in a map by id and take an entry out before its callback runs, so
 * the callback may schedule or cancel freely. FlowTimer sits on either one and holds at most one
 * pending id.
 */
#include "kelvaro_workspace/core/order_flow/flow_time.h"

#include <QElapsedTimer>
#include <QHash>
#include <QTimer>

#include <limits>

namespace dez::flow {

namespace {
class QtFlowTime : public FlowTimeBase {
public:
    QtFlowTime() { m_clock.start(); }

    qint64 now() const override { return m_clock.elapsed(); }

    quint64 schedule(qint64 delayMs, std::function<void()> fire) override
    {
        // Ids start at 1 and FlowTimer uses 0 for "nothing pending", so 0 must not be given out.
        const quint64 id = m_nextId++;
        arm(id, m_clock.elapsed() + std::max<qint64>(delayMs, 0), std::move(fire));
        return id;
    }

    void cancel(quint64 id) override
    {
        // take returns null for an id that has fired or was cancelled, so cancelling twice does
        // nothing.
        if (QTimer *timer = m_timers.take(id))
            timer->deleteLater();
    }

private:
    // A Qt timer holds at most about 24 days, so longer waits are taken in steps.
    void arm(quint64 id, qint64 due, std::function<void()> fire)
    {
        auto *timer = new QTimer;
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        const qint64 left = std::max<qint64>(due - m_clock.elapsed(), 0);
        timer->setInterval(int(std::min<qint64>(left, std::numeric_limits<int>::max())));
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, due, fire = std::move(fire)]() mutable {
            QTimer *self = m_timers.take(id);
            if (!self)
                return;
            // deleteLater, because the lambda now running belongs to this timer's own connection.
            self->deleteLater();
            if (m_clock.elapsed() < due) {
                // The next step keeps the same id and due time, so the caller's id still cancels
                // the wait and the steps add no drift.
                arm(id, due, std::move(fire));
                return;
            }
            fire();
        });
        m_timers.insert(id, timer);
        timer->start();
    }

    QElapsedTimer m_clock;
    quint64 m_nextId = 1;
    QHash<quint64, QTimer *> m_timers;
};
} // namespace

std::shared_ptr<FlowTimeBase> FlowTimeBase::real()
{
    // Never destroyed: its Qt timers must not outlive the application object.
    static const auto *base = new std::shared_ptr<FlowTimeBase>(std::make_shared<QtFlowTime>());
    return *base;
}

quint64 ManualFlowTime::schedule(qint64 delayMs, std::function<void()> fire)
{
    const quint64 id = m_nextId++;
    m_timers.emplace(id, Entry{m_now + std::max<qint64>(delayMs, 0), std::move(fire)});
    return id;
}

void ManualFlowTime::cancel(quint64 id)
{
    m_timers.erase(id);
}

std::optional<qint64> ManualFlowTime::nextDue() const
{
    std::optional<qint64> due;
    for (const auto &[id, entry] : m_timers)
        due = due ? std::min(*due, entry.due) : entry.due;
    if (!due)
        return std::nullopt;
    return *due - m_now;
}

void ManualFlowTime::advance(qint64 ms)
{
    const qint64 end = m_now + ms;
    for (;;) {
        // The earliest due timer, the earliest scheduled among equals.
        auto next = m_timers.end();
        // The map runs in id order and the comparison is strict, so the lowest id wins among equal
        // times. The search starts afresh after each call: a 30 ms timer that restarts itself
        // fires at 30, 60 and 90 within advance(100).
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            if (it->second.due <= end && (next == m_timers.end() || it->second.due < next->second.due))
                next = it;
        }
        if (next == m_timers.end())
            break;
        // The clock stands at the due time during the call, so delays scheduled there count from
        // it.
        m_now = std::max(m_now, next->second.due);
        auto fire = std::move(next->second.fire);
        m_timers.erase(next);
        fire();
    }
    m_now = end;
}

void FlowTimer::start(qint64 delayMs, std::function<void()> fire)
{
    stop();
    // The id is cleared before the call, so the callback may start the timer again.
    auto *self = this;
    // Neither time base calls fire inside schedule, even for a delay of 0, so m_id is set before
    // the callback clears it.
    m_id = m_base->schedule(delayMs, [self, fire = std::move(fire)] {
        self->m_id = 0;
        fire();
    });
}

void FlowTimer::stop()
{
    if (m_id != 0) {
        m_base->cancel(m_id);
        m_id = 0;
    }
}

} // namespace dez::flow
