#pragma once

#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace dez::flow {

// The monotonic clock and one-shot timers of the order-flow controller. The real one runs on
// Qt's timers; tests move a ManualFlowTime by hand, so waits of seconds cost them nothing.
class FlowTimeBase {
public:
    virtual ~FlowTimeBase() = default;
    // Monotonic milliseconds; the wall clock plays no part.
    virtual qint64 now() const = 0;
    // Calls fire once after the delay; the id cancels it.
    virtual quint64 schedule(qint64 delayMs, std::function<void()> fire) = 0;
    virtual void cancel(quint64 id) = 0;

    // Qt's timers and an elapsed-time clock, shared by every controller.
    static std::shared_ptr<FlowTimeBase> real();
};

// Time that moves only when told; due timers fire in time order as it passes.
class ManualFlowTime : public FlowTimeBase {
public:
    qint64 now() const override { return m_now; }
    quint64 schedule(qint64 delayMs, std::function<void()> fire) override;
    void cancel(quint64 id) override;

    void advance(qint64 ms);
    int scheduledCount() const { return int(m_timers.size()); }
    // Milliseconds until the next timer fires, none when nothing is scheduled.
    std::optional<qint64> nextDue() const;

private:
    struct Entry {
        qint64 due;
        std::function<void()> fire;
    };
    qint64 m_now = 0;
    quint64 m_nextId = 1;
    std::map<quint64, Entry> m_timers;
};

// One restartable one-shot timer on a time base; it is cancelled when it is destroyed.
class FlowTimer {
public:
    explicit FlowTimer(std::shared_ptr<FlowTimeBase> base)
        : m_base(std::move(base))
    {
    }
    ~FlowTimer() { stop(); }
    FlowTimer(const FlowTimer &) = delete;
    FlowTimer &operator=(const FlowTimer &) = delete;

    void start(qint64 delayMs, std::function<void()> fire);
    void stop();
    bool active() const { return m_id != 0; }

private:
    std::shared_ptr<FlowTimeBase> m_base;
    quint64 m_id = 0;
};

// Time since a start, on a time base; stopped until started.
class FlowStopwatch {
public:
    explicit FlowStopwatch(std::shared_ptr<FlowTimeBase> base)
        : m_base(std::move(base))
    {
    }
    void restart() { m_start = m_base->now(); }
    void stop() { m_start.reset(); }
    bool running() const { return m_start.has_value(); }
    // 0 while stopped.
    qint64 elapsed() const { return m_start ? m_base->now() - *m_start : 0; }

private:
    std::shared_ptr<FlowTimeBase> m_base;
    std::optional<qint64> m_start;
};

} // namespace dez::flow
