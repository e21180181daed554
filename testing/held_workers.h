#pragma once

#include <QSemaphore>
#include <QThreadPool>

namespace dez::testing {

// Keeps every worker of a pool (the global one unless given) busy until released (at the latest
// when it goes).
class HeldWorkers {
public:
    explicit HeldWorkers(QThreadPool *pool = QThreadPool::globalInstance())
        : m_pool(pool)
        , m_count(pool->maxThreadCount())
    {
        for (int i = 0; i < m_count; ++i)
            m_pool->start([this] {
                m_held.release();
                m_release.acquire();
            });
        m_held.acquire(m_count);
    }
    ~HeldWorkers()
    {
        release();
        m_pool->waitForDone();
    }
    void release()
    {
        m_release.release(m_count - m_released);
        m_released = m_count;
    }

private:
    QThreadPool *m_pool;
    int m_count;
    int m_released = 0;
    QSemaphore m_held;
    QSemaphore m_release;
};

} // namespace dez::testing
