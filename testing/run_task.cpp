#include "testing/run_task.h"

#include <QAbstractEventDispatcher>
#include <QThread>
#include <QTimer>

namespace dez::testing {

namespace {
// Enough for a chain of queued steps; a page that polls every few milliseconds never goes idle.
constexpr int kDrainPasses = 16;
} // namespace

void detail::spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Sleeps until the next event: processEvents() with a time limit drops WaitForMoreEvents and
    // turns the loop empty, which burns the processor time a benchmark counts as the screen's.
    // The tick wakes it for a condition another thread changes without an event, and for the limit.
    QTimer tick;
    tick.start(5);
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // Then drains what that work posted (a layout shows a new child later, by a queued call),
        // so the condition is read once the loop is idle, as a member's next input would be. Pass by
        // pass until one finds nothing, never by a time slice: on a loaded machine a slice ends
        // between a step and what it posted.
        for (int pass = 0; pass < kDrainPasses && dispatcher->processEvents(QEventLoop::AllEvents); ++pass) {
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

bool spinUntil(const std::function<bool()> &condition, int timeoutMs)
{
    detail::spinUntil(condition, timeoutMs);
    return condition();
}

} // namespace dez::testing
