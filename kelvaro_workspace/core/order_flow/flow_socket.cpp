/*
 * Lets a coroutine wait for a web socket to connect or to end, with a time limit. Both functions
 * build a SocketWait, which answers at once if the socket's state already decides it. Otherwise it
 * suspends and is resumed by the first deciding signal or by the timer.
 */
#include "kelvaro_workspace/core/order_flow/flow_socket.h"

#include <QTimer>
#include <QWebSocket>

#include <coroutine>
#include <memory>

namespace dez::flow {

namespace {
// Resumes its coroutine directly from the socket's signal, never through the event loop.
class SocketWait {
public:
    enum class Until { Connected, Ended };

    SocketWait(QWebSocket *socket, Until until, int timeoutMs)
        : m_socket(socket)
        , m_until(until)
        , m_timeoutMs(timeoutMs)
        , m_state(std::make_shared<State>())
    {
    }

    // Runs before any signal is connected, so a state reached earlier is not waited for in vain.
    bool await_ready() const
    {
        const auto now = m_socket->state();
        if (m_until == Until::Connected && now == QAbstractSocket::ConnectedState) {
            m_state->ok = true;
            return true;
        }
        if (m_until == Until::Connected && now == QAbstractSocket::UnconnectedState)
            return true; // the opening failed at once
        if (m_until == Until::Ended && now == QAbstractSocket::UnconnectedState) {
            m_state->ok = true;
            return true;
        }
        return false;
    }

    void await_suspend(std::coroutine_handle<> handle)
    {
        // Shared with the signal handlers, so they and await_resume see the same outcome.
        auto state = m_state;
        // The timer is the context of every connection: deleting it ends them all.
        auto *timer = new QTimer;
        timer->setSingleShot(true);
        state->timer = timer;
        const auto finish = [state, handle](bool ok) {
            // One failure can raise several signals, such as an error and then a disconnect; a
            // coroutine may be resumed only once for one suspension.
            if (state->done)
                return;
            state->done = true;
            state->ok = ok;
            // Later signals find the wait done; the timer and its connections go with it.
            state->timer->stop();
            // Deleted later because this code runs inside one of the timer's own connections.
            state->timer->deleteLater();
            handle.resume();
        };
        const bool connecting = m_until == Until::Connected;
        QObject::connect(timer, &QTimer::timeout, timer, [finish] { finish(false); });
        // A deleted socket counts as ended, but as a failure while connecting.
        QObject::connect(m_socket, &QObject::destroyed, timer, [finish, connecting] { finish(!connecting); });
        QObject::connect(m_socket, &QWebSocket::disconnected, timer, [finish, connecting] { finish(!connecting); });
        if (connecting) {
            QObject::connect(m_socket, &QWebSocket::connected, timer, [finish] { finish(true); });
            QObject::connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), timer,
                             [finish](QAbstractSocket::SocketError) { finish(false); });
        }
        // A negative limit becomes 0, which fires once the event loop runs.
        timer->start(std::max(m_timeoutMs, 0));
    }

    bool await_resume() const { return m_state->ok; }

private:
    struct State {
        bool done = false;
        bool ok = false;
        QTimer *timer = nullptr;
    };
    QWebSocket *m_socket;
    Until m_until;
    int m_timeoutMs;
    std::shared_ptr<State> m_state;
};
} // namespace

QCoro::Task<bool> openFlowSocket(QWebSocket *socket, QNetworkRequest request, int timeoutMs)
{
    // Opening comes first: await_ready would take a socket still unconnected for a failed opening.
    socket->open(request);
    SocketWait wait(socket, SocketWait::Until::Connected, timeoutMs);
    const bool connected = co_await wait;
    co_return connected;
}

QCoro::Task<bool> waitForSocketEnd(QWebSocket *socket, int timeoutMs)
{
    SocketWait wait(socket, SocketWait::Until::Ended, timeoutMs);
    const bool ended = co_await wait;
    co_return ended;
}

} // namespace dez::flow
