#include "testing/run_task.h"

#include <QThread>

namespace dez::testing {

void detail::spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

bool spinUntil(const std::function<bool()> &condition, int timeoutMs)
{
    detail::spinUntil(condition, timeoutMs);
    return condition();
}

} // namespace dez::testing
