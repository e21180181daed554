#pragma once

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/shared_task.h"

#include <QCoroTask>
#include <QTimer>

#include <coroutine>
#include <memory>
#include <utility>

namespace dez {

// A task that did not end within its time limit.
class TaskTimeLimitExceeded : public Failure {
public:
    TaskTimeLimitExceeded()
        : Failure(QStringLiteral("The Dez server did not answer in time."))
    {
    }
};

namespace detail {
struct LimitWait {
    bool done = false;
    bool timedOut = false;
    std::coroutine_handle<> waiter;

    void finish(bool timeout)
    {
        if (done)
            return;
        done = true;
        timedOut = timeout;
        const auto handle = std::exchange(waiter, {});
        if (!handle)
            return;
        if (timeout)
            QTimer::singleShot(0, [handle] { handle.resume(); }); // never inside the timer's own signal
        else
            handle.resume();
    }
    struct Awaiter {
        LimitWait *wait;
        bool await_ready() const { return wait->done; }
        void await_suspend(std::coroutine_handle<> handle) { wait->waiter = handle; }
        void await_resume() const {}
    };
};
} // namespace detail

// The task's value, or TaskTimeLimitExceeded when it has not ended within limitMs. A task that runs
// over is left to end by itself; its result is dropped.
template<typename T>
QCoro::Task<T> withTimeLimit(QCoro::Task<T> task, int limitMs)
{
    const SharedTask<T> shared = SharedTask<T>::start(std::move(task));
    auto wait = std::make_shared<detail::LimitWait>();
    const std::weak_ptr<detail::LimitWait> weak = wait;
    shared.onDone([weak] {
        if (const auto w = weak.lock())
            w->finish(false);
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [weak] {
        if (const auto w = weak.lock())
            w->finish(true);
    });
    if (!wait->done)
        timer.start(limitMs);
    co_await detail::LimitWait::Awaiter{wait.get()};
    timer.stop();
    if (wait->timedOut)
        throw TaskTimeLimitExceeded();
    auto result = shared.wait();
    co_return co_await std::move(result);
}

} // namespace dez
