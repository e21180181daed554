#pragma once

#include "kelvaro_workspace/core/base/retry_timer.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>

namespace dez {

// How a pipe waits after a loss: 1 s doubled per earlier attempt (at most maxDoublings times),
// never above longestMs, plus a random spread below spreadMs.
struct StreamBackoff {
    int maxDoublings = 4;
    int longestMs = 15000;
    int spreadMs = 500;
};

// The life of one live socket that several listeners share: it opens with its first listener and
// closes with its last, stops while it may not run, and after a loss reopens with capped back-off.
// The kinds of stream differ only in how they open, keep and drop their connection.
class StreamPipe : public QObject {
    Q_OBJECT
public:
    enum class State { idle, connecting, connected, waiting, paused, disposed };

    State state() const;
    int listeners() const { return m_listeners; }
    qint64 attempts() const { return m_attempts; }
    // The wait before the next attempt as the back-off chose it (before any scaling), while one is set.
    std::optional<int> retryDelayMs() const { return m_retry.delayMs(); }
    void dispose();

Q_SIGNALS:
    // The next attempt comes after this wait (as the back-off chose it, before any scaling).
    void waiting(int delayMs);
    void ended();

protected:
    StreamPipe(StreamBackoff backoff, int reopenMs, double waitScale, RetryTimer::Random random, bool allowed,
               QObject *parent);

    // Opens one connection and holds it aside; true when it opened. Never throws.
    virtual QCoro::Task<bool> openConnection() = 0;
    // Takes the connection held aside into use.
    virtual void keepConnection() = 0;
    // Lets go of the connection held aside.
    virtual void discardConnection() = 0;
    // Drops the connection in use and what runs with it.
    virtual void dropConnection() = 0;
    virtual bool connectionInUse() const = 0;
    virtual void started() {}
    virtual void disposing() {}

    void addListener();
    void removeListener();
    // Opens at once when allowed, stops without a retry when not (only once the pipe has started).
    void allow(bool allowed);
    bool allowed() const { return m_allowed; }
    bool disposed() const { return m_disposed; }
    bool hasStarted() const { return m_started; }
    qint64 generation() const { return m_generation; }
    void resetAttempts() { m_attempts = 0; }
    QCoro::Task<> connectNow();
    // The connection ended or failed: stop, and try again after the back-off.
    void lost();
    void stop();
    void retryAfter(int delayMs);
    int spread(int bound) const { return m_retry.spread(bound); }

private:
    friend class StreamWatch;

    StreamBackoff m_backoff;
    int m_reopenMs;
    RetryTimer m_retry;
    bool m_disposed = false;
    bool m_allowed = true;
    bool m_started = false;
    bool m_connecting = false;
    qint64 m_attempts = 0;
    qint64 m_generation = 0;
    int m_listeners = 0;
};

// One listener of a pipe. Destroying it leaves the stream; the last to leave closes the socket.
class StreamWatch : public QObject {
    Q_OBJECT
public:
    // The stream ended (its hub was disposed); nothing comes any more.
    bool ended() const { return !m_pipe; }

Q_SIGNALS:
    void finished();

protected:
    // Without a pipe the stream has already ended.
    explicit StreamWatch(StreamPipe *pipe);
    ~StreamWatch() override;
    // After the watch connected its own signals.
    void join();

private:
    QPointer<StreamPipe> m_pipe;
};

} // namespace dez
