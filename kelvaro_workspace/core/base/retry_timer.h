#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

namespace dez {

// The wait of a live connection before its next attempt: one armed timer whose unscaled length
// stays readable while it runs, the capped doubling back-off and the random spread added to it.
class RetryTimer : public QObject {
    Q_OBJECT
public:
    using Random = std::function<int(int bound)>; // a whole number in [0, bound)

    // scale multiplies every wait (tests shrink them); without random the system's generator serves.
    RetryTimer(std::function<void()> onDue, double scale, Random random, QObject *parent = nullptr);

    void after(int delayMs);
    void stop();
    bool isActive() const { return m_timer.isActive(); }
    // The unscaled wait while it runs; none otherwise.
    std::optional<int> delayMs() const;

    // 0 to bound - 1.
    int spread(int bound) const;
    // 1 s doubled for each earlier attempt (at most maxDoublings times), never above longestMs.
    static int backoffMs(qint64 attempt, int maxDoublings, int longestMs);

private:
    QTimer m_timer;
    std::optional<int> m_delay;
    double m_scale;
    Random m_random;
};

} // namespace dez
