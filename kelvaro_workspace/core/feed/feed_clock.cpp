/*
 * Runs one periodic timer while the owner wants motion, the application is in front and, on a
 * resting clock, drawers keep reporting in. run(), seen() and lifecycle changes lead to check(),
 * which compares the wanted state with the timer's existence and starts or drops it. dispose()
 * ends this for good, since m_disposed is never cleared.
 */
#include "kelvaro_workspace/core/feed/feed_clock.h"

#include "kelvaro_workspace/core/trading/app_lifecycle.h"

#include <QTimer>

namespace dez {

namespace {
constexpr int kTickMs = 40;
constexpr int kRestAfter = 12;

std::unique_ptr<QObject> startQtTimer(int ms, std::function<void()> tick)
{
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(ms);
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(tick));
    timer->start();
    return timer;
}
} // namespace

// A resting clock begins at 13 idle ticks, already past the limit of 12, so run(true) alone starts
// nothing until seen() sets the count to 0.
FeedClock::FeedClock(bool rests, StartTimer startTimer, QObject *parent)
    : QObject(parent)
    , m_rests(rests)
    , m_startTimer(startTimer ? std::move(startTimer) : StartTimer(startQtTimer))
    , m_idleTicks(rests ? kRestAfter + 1 : 0)
{
    m_life = connect(&AppLifecycle::instance(), &AppLifecycle::changed, this, [this] { check(); });
}

FeedClock::~FeedClock()
{
    dispose();
}

void FeedClock::run(bool moving)
{
    m_wanted = moving;
    check();
}

void FeedClock::seen()
{
    m_idleTicks = 0;
    if (m_rests && !m_timer)
        check();
}

void FeedClock::dispose()
{
    disconnect(m_life);
    m_timer.reset();
    m_wanted = false;
    m_disposed = true;
}

void FeedClock::check()
{
    const AppLifecycleState state = AppLifecycle::instance().state();
    const bool front = state == AppLifecycleState::resumed || state == AppLifecycleState::inactive;
    const bool should = !m_disposed && m_wanted && !(m_rests && m_idleTicks > kRestAfter) && front;
    if (should == running())
        return;
    if (m_inTick && m_timer) {
        // The timer is in the middle of its own signal: cut it off now, free it later.
        QObject *old = m_timer.release();
        QObject::disconnect(old, nullptr, nullptr, nullptr);
        old->deleteLater();
    }
    m_timer.reset();
    if (should)
        m_timer = m_startTimer(kTickMs, [this] { tick(); });
}

void FeedClock::tick()
{
    // After seen(), ticks 1 to 12 advance the value; the 13th stops the timer and emits nothing.
    if (m_rests && ++m_idleTicks > kRestAfter) {
        m_inTick = true;
        check();
        m_inTick = false;
        return;
    }
    m_value += 0.04;
    Q_EMIT changed();
}

} // namespace dez

#include "moc_feed_clock.cpp"
