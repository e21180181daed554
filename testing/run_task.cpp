#include "testing/run_task.h"

#include <QThread>
#include <QTimer>

namespace dez::testing {

void detail::spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Sleeps until the next event: processEvents() with a time limit drops WaitForMoreEvents and
    // turns the loop empty, which burns the processor time a benchmark counts as the screen's.
    // The tick wakes it for a condition another thread changes without an event, and for the limit.
    QTimer tick;
    tick.start(5);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // Then drains what that work posted (a layout shows a new child later, by a queued call),
        // so the condition is read once the loop is idle, as a member's next input would be.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

bool spinUntil(const std::function<bool()> &condition, int timeoutMs)
{
    detail::spinUntil(condition, timeoutMs);
    return condition();
}

} // namespace dez::testing
