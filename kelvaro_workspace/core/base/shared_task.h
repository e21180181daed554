#pragma once

#include <QCoroTask>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace dez {

// One running task whose result several callers wait for: every waiter gets the same value or
// the same failure. Nothing is kept for later callers once the holders let it go.
template<typename T>
class SharedTask {
public:
    SharedTask() = default;

    static SharedTask start(QCoro::Task<T> task)
    {
        SharedTask shared;
        shared.m_state = std::make_shared<State>();
        drive(std::move(task), shared.m_state);
        return shared;
    }

    bool isValid() const { return bool(m_state); }
    bool isDone() const { return m_state && m_state->done; }
    // Tells runs apart without keeping one alive.
    const void *id() const { return m_state.get(); }
    // Runs once the task has ended, before the waiters resume; at once when it already has.
    void onDone(std::function<void()> action) const
    {
        if (m_state->done)
            action();
        else
            m_state->onDone.push_back(std::move(action));
    }

    QCoro::Task<T> wait() const
    {
        auto state = m_state;
        // The awaiter holds a plain pointer: g++ 12 may destroy temporaries of a co_await twice.
        co_await Awaiter{state.get()};
        if (state->error)
            std::rethrow_exception(state->error);
        if constexpr (!std::is_void_v<T>) {
            // A copy: QCoro would move out of a returned lvalue, and other waiters need it too.
            T copy = *state->value;
            co_return copy;
        }
    }

    friend bool operator==(const SharedTask &a, const SharedTask &b) { return a.m_state == b.m_state; }

private:
    struct State {
        bool done = false;
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
        std::vector<std::function<void()>> onDone;
    };
    struct Awaiter {
        State *state;
        bool await_ready() const { return state->done; }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        void await_resume() const {}
    };

    static QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<State> state)
    {
        try {
            if constexpr (std::is_void_v<T>)
                co_await std::move(task);
            else
                state->value.emplace(co_await std::move(task));
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
        const auto actions = std::move(state->onDone);
        for (const auto &action : actions)
            action();
        const auto waiters = std::move(state->waiters);
        for (const auto handle : waiters)
            handle.resume();
    }

    std::shared_ptr<State> m_state;
};

} // namespace dez
