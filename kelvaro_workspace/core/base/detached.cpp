#include "kelvaro_workspace/core/base/detached.h"

namespace dez {

namespace {
QCoro::Task<> guarded(QCoro::Task<> task, FailureSink sink)
{
    try {
        co_await std::move(task);
    } catch (...) {
        if (sink)
            sink(std::current_exception());
    }
}
} // namespace

void startDetached(QCoro::Task<> task, FailureSink sink)
{
    // A started coroutine runs to its end even when its Task handle is dropped.
    guarded(std::move(task), std::move(sink));
}

} // namespace dez
