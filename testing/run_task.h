#pragma once

#include <QCoroTask>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace dez::testing {

class TaskTimeout : public std::runtime_error {
public:
    TaskTimeout()
        : std::runtime_error("the task did not end within its time limit")
    {
    }
};

namespace detail {
template<typename T>
struct Outcome {
    bool done = false;
    std::exception_ptr failure;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
};

template<typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            outcome->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        outcome->failure = std::current_exception();
    }
    outcome->done = true;
}

void spinUntil(const std::function<bool()> &done, int timeoutMs);
} // namespace detail

// Runs the task on the event loop until it ends and gives its value; rethrows its failure, and
// throws TaskTimeout when it has not ended within the limit.
template<typename T>
T runTask(QCoro::Task<T> task, int timeoutMs = 60000)
{
    auto outcome = std::make_shared<detail::Outcome<T>>();
    auto runner = detail::capture<T>(std::move(task), outcome);
    detail::spinUntil([outcome] { return outcome->done; }, timeoutMs);
    if (!outcome->done)
        throw TaskTimeout();
    if (outcome->failure)
        std::rethrow_exception(outcome->failure);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}

// Turns the event loop until the condition holds or the limit passes; gives the condition.
// The limit only ends a wait that will never succeed; it is generous because a loaded machine is slow.
bool spinUntil(const std::function<bool()> &condition, int timeoutMs = 30000);

} // namespace dez::testing
