#pragma once

#include <QCoroTask>

#include <exception>
#include <functional>

namespace dez {

// Where the failure of a task started without waiting goes.
using FailureSink = std::function<void(std::exception_ptr)>;

// Starts a task without waiting for it. Its failure goes to the sink; with no sink it is
// dropped on purpose (the caller has said the result does not matter).
void startDetached(QCoro::Task<> task, FailureSink sink = {});

} // namespace dez
