#pragma once

#include "kelvaro_workspace/core/base/failure.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace dez {

// A step that did not end within its time limit.
class TimeLimitExceeded : public Failure {
public:
    TimeLimitExceeded()
        : Failure(QStringLiteral("The step did not finish in time."))
    {
    }
};

namespace detail {
template<typename T>
struct LimitState {
    bool done = false;
    std::exception_ptr failure;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::coroutine_handle<> waiter;
    QObject *context = nullptr; // owns the limit's timer connection

    // Resumes the waiter once, whichever comes first: the end of the task or the limit.
    void wake()
    {
        if (context) {
            context->deleteLater(); // we may be inside its timer's callback
            context = nullptr;
        }
        if (auto handle = std::exchange(waiter, {}))
            handle.resume();
    }
};

template<typename T>
struct LimitAwaiter {
    LimitState<T> *state; // a plain pointer: g++ 12 may destroy temporaries of a co_await twice
    bool await_ready() const { return state->done; }
    void await_suspend(std::coroutine_handle<> handle) { state->waiter = handle; }
    void await_resume() const {}
};

template<typename T>
QCoro::Task<> driveLimited(QCoro::Task<T> task, std::shared_ptr<LimitState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            state->value.emplace(co_await std::move(task));
    } catch (...) {
        state->failure = std::current_exception();
    }
    state->done = true;
    state->wake();
}
} // namespace detail

// Waits at most limitMs for the task and throws TimeLimitExceeded after that. The task itself
// runs on to its end; a result that comes after the limit is dropped.
template<typename T>
QCoro::Task<T> withinTime(QCoro::Task<T> task, int limitMs)
{
    auto state = std::make_shared<detail::LimitState<T>>();
    // Tasks start at once: one that needs no wait is done before this line returns.
    detail::driveLimited<T>(std::move(task), state);
    if (!state->done) {
        state->context = new QObject;
        QTimer::singleShot(limitMs, state->context, [state] { state->wake(); });
        co_await detail::LimitAwaiter<T>{state.get()};
    }
    if (!state->done)
        throw TimeLimitExceeded();
    if (state->failure)
        std::rethrow_exception(state->failure);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*state->value);
}

} // namespace dez
