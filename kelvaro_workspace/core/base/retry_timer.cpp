/*
 * Arms a single-shot timer with a scaled wait while remembering the unscaled one, and supplies the
 * back-off and spread from which callers can build that wait.
 */
#include "kelvaro_workspace/core/base/retry_timer.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace dez {

RetryTimer::RetryTimer(std::function<void()> onDue, double scale, Random random, QObject *parent)
    : QObject(parent)
    , m_scale(scale)
    , m_random(std::move(random))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this, onDue = std::move(onDue)] {
        // Cleared before the callback, which may call after() again; clearing later would wipe the
        // new wait.
        m_delay.reset();
        onDue();
    });
}

void RetryTimer::after(int delayMs)
{
    m_delay = delayMs;
    m_timer.start(std::max(0, int(std::lround(delayMs * m_scale))));
}

void RetryTimer::stop()
{
    m_timer.stop();
    m_delay.reset();
}

std::optional<int> RetryTimer::delayMs() const
{
    return m_timer.isActive() ? m_delay : std::nullopt;
}

int RetryTimer::spread(int bound) const
{
    if (bound <= 0)
        return 0;
    const int r = m_random ? m_random(bound) : int(QRandomGenerator::global()->bounded(bound));
    // Keeps a supplied generator within range, too.
    return std::clamp(r, 0, bound - 1);
}

int RetryTimer::backoffMs(qint64 attempt, int maxDoublings, int longestMs)
{
    // Attempt 3 gives 1000 << 3 = 8000 ms, and a negative attempt counts as 0.
    return std::min(longestMs, 1000 << int(std::clamp<qint64>(attempt, 0, maxDoublings)));
}

} // namespace dez

#include "moc_retry_timer.cpp"
