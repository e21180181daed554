#pragma once

// Shared by the study cache and the profile controller: one calculation on a worker of the global
// thread pool, brought back to the caller's thread.

#include "kelvaro_workspace/core/base/failure.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent>

#include <exception>
#include <optional>

namespace dez::chart {

// The value of calculation(), run in a worker. A failure it raises is handed back whole and rethrown
// here, so the caller can tell a reason apart; StateError `unanswered` when the pool gives no answer.
template <typename T, typename Calculation>
QCoro::Task<T> calculateInWorker(Calculation calculation, QString unanswered)
{
    struct Answer {
        std::optional<T> value;
        std::exception_ptr failure;
    };
    QFuture<Answer> future = QtConcurrent::run([calculation] {
        Answer answer;
        try {
            answer.value.emplace(calculation());
        } catch (...) {
            answer.failure = std::current_exception();
        }
        return answer;
    });
    co_await future;
    if (!future.isValid() || future.resultCount() == 0)
        throw StateError(unanswered);
    Answer answer = future.result();
    if (answer.failure)
        std::rethrow_exception(answer.failure);
    co_return std::move(*answer.value);
}

} // namespace dez::chart
