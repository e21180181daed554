#pragma once

#include <QSemaphore>
#include <QThreadPool>

namespace dez::testing {

// Keeps every worker of the global pool busy until released (at the latest when it goes).
class HeldWorkers {
public:
    HeldWorkers()
        : m_count(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < m_count; ++i)
            QThreadPool::globalInstance()->start([this] {
                m_held.release();
                m_release.acquire();
            });
        m_held.acquire(m_count);
    }
    ~HeldWorkers()
    {
        release();
        QThreadPool::globalInstance()->waitForDone();
    }
    void release()
    {
        m_release.release(m_count - m_released);
        m_released = m_count;
    }

private:
    int m_count;
    int m_released = 0;
    QSemaphore m_held;
    QSemaphore m_release;
};

} // namespace dez::testing
