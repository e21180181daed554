/*
 * Opens a shared connection when the first listener joins, reopens it after losses and ends it
 * when the last listener leaves. Every attempt goes through connectNow, whether a listener, a
 * permission or the retry timer asks for it. Stopping raises a generation number, by which an
 * attempt still waiting for its result can tell that it is out of date.
 */
#include "kelvaro_workspace/core/server/stream_pipe.h"

#include "kelvaro_workspace/core/base/detached.h"

namespace dez {

StreamPipe::StreamPipe(StreamBackoff backoff, int reopenMs, double waitScale, RetryTimer::Random random, bool allowed,
                       QObject *parent)
    : QObject(parent)
    , m_backoff(backoff)
    , m_reopenMs(reopenMs)
    , m_retry([this] { startDetached(connectNow()); }, // connectNow handles every failure itself
              waitScale, std::move(random))
    , m_allowed(allowed)
{
}

StreamPipe::State StreamPipe::state() const
{
    if (m_disposed)
        return State::disposed;
    // Tested before m_connecting, which is still set while keepConnection takes the new connection
    // into use.
    if (connectionInUse())
        return State::connected;
    if (m_connecting)
        return State::connecting;
    if (m_retry.isActive())
        return State::waiting;
    if (m_started && !m_allowed)
        return State::paused;
    return State::idle;
}

void StreamPipe::addListener()
{
    ++m_listeners;
    if (m_listeners != 1 || m_started || m_disposed)
        return;
    m_started = true;
    started();
    startDetached(connectNow()); // connectNow handles every failure itself
}

void StreamPipe::removeListener()
{
    if (m_listeners > 0 && --m_listeners == 0)
        dispose();
}

void StreamPipe::allow(bool allowed)
{
    if (m_disposed)
        return;
    m_allowed = allowed;
    if (!m_started)
        return; // read again when the first listener comes
    if (allowed)
        startDetached(connectNow());
    else
        stop(); // no retry while the pipe may not run
}

QCoro::Task<> StreamPipe::connectNow()
{
    if (m_disposed || !m_allowed || m_connecting || connectionInUse())
        co_return;
    m_retry.stop();
    m_connecting = true;
    const qint64 epoch = m_generation;
    QPointer<StreamPipe> self(this);
    auto opening = openConnection();
    const bool opened = co_await std::move(opening);
    // The pipe may have been deleted during the wait, so no member may be touched before this
    // check.
    if (!self)
        co_return;
    if (!opened) {
        discardConnection();
        if (epoch == m_generation && !m_disposed)
            lost();
    } else if (m_disposed || !m_allowed || epoch != m_generation) {
        discardConnection(); // opened for an attempt that was stopped meanwhile
    } else {
        keepConnection();
    }
    // Until here other calls of connectNow return at once. If the pipe was stopped and allowed
    // again during the attempt, that call was lost, and the retry below makes up for it.
    m_connecting = false;
    if (!m_disposed && m_allowed && !connectionInUse() && !m_retry.isActive())
        retryAfter(m_reopenMs);
}

void StreamPipe::lost()
{
    if (m_disposed)
        return;
    stop();
    if (!m_allowed || m_disposed)
        return;
    // With the default back-off the first loss waits 1000 ms and the fourth 8000; the fifth would
    // wait 16000 but is held to 15000. The spread comes on top.
    const qint64 n = m_attempts++;
    const int wait = RetryTimer::backoffMs(n, m_backoff.maxDoublings, m_backoff.longestMs);
    retryAfter(wait + m_retry.spread(m_backoff.spreadMs));
}

void StreamPipe::stop()
{
    ++m_generation;
    m_retry.stop();
    dropConnection();
}

void StreamPipe::retryAfter(int delayMs)
{
    m_retry.after(delayMs);
    Q_EMIT waiting(delayMs);
}

void StreamPipe::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    stop();
    disposing();
    Q_EMIT ended();
    deleteLater(); // it may be inside one of its own callbacks
}

StreamWatch::StreamWatch(StreamPipe *pipe)
    : m_pipe(pipe)
{
}

void StreamWatch::join()
{
    if (!m_pipe)
        return;
    connect(m_pipe, &StreamPipe::ended, this, [this] {
        m_pipe.clear();
        Q_EMIT finished();
    });
    m_pipe->addListener();
}

StreamWatch::~StreamWatch()
{
    if (m_pipe) {
        // Disconnected first: if this is the last listener, leaving disposes the pipe, and its
        // ended signal must not reach a watch being destroyed.
        m_pipe->disconnect(this);
        m_pipe->removeListener();
    }
}

} // namespace dez

#include "moc_stream_pipe.cpp"
