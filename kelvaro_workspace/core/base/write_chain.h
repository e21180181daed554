#pragma once

#include <QCoroTask>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>

namespace dez {

// Runs asynchronous steps one at a time, in the order they were queued: a step starts when the
// previous one has ended, and a failed step does not stop the chain. The caller of each step
// hears its own step's result or failure.
class WriteChain {
public:
    WriteChain();
    WriteChain(const WriteChain &) = delete;
    WriteChain &operator=(const WriteChain &) = delete;

    template<typename T>
    QCoro::Task<T> run(std::function<QCoro::Task<T>()> step)
    {
        auto state = m_state; // the chain may be destroyed while a step waits
        // The awaiter holds a plain pointer: g++ 12 may destroy temporaries of a co_await twice.
        co_await Turn{state.get()};
        Release release{state};
        if constexpr (std::is_void_v<T>) {
            co_await step();
        } else {
            co_return co_await step();
        }
    }

    // Steps queued or running.
    int pending() const;
    // Steps queued or running on every chain of the process (what a quitting program waits for).
    static int pendingEverywhere();

private:
    struct State {
        bool busy = false;
        int queued = 0;
        std::deque<std::coroutine_handle<>> waiters;
    };
    struct Turn {
        State *state;
        bool await_ready();
        void await_suspend(std::coroutine_handle<> handle);
        void await_resume() {}
    };
    struct Release {
        std::shared_ptr<State> state;
        ~Release();
    };

    std::shared_ptr<State> m_state;
};

} // namespace dez
