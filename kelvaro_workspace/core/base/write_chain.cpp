#include "kelvaro_workspace/core/base/write_chain.h"

#include <QCoreApplication>
#include <QTimer>

namespace dez {

namespace {
int g_pendingEverywhere = 0; // chains live on the one UI thread
} // namespace

WriteChain::WriteChain()
    : m_state(std::make_shared<State>())
{
}

int WriteChain::pending() const
{
    return m_state->queued;
}

int WriteChain::pendingEverywhere()
{
    return g_pendingEverywhere;
}

bool WriteChain::Turn::await_ready()
{
    ++state->queued;
    ++g_pendingEverywhere;
    if (state->busy)
        return false;
    state->busy = true;
    return true;
}

void WriteChain::Turn::await_suspend(std::coroutine_handle<> handle)
{
    state->waiters.push_back(handle);
}

WriteChain::Release::~Release()
{
    --state->queued;
    --g_pendingEverywhere;
    if (state->waiters.empty()) {
        state->busy = false;
        return;
    }
    // The next step keeps the chain busy; it is resumed from the event loop so a long chain of
    // steps that finish at once does not grow the stack.
    const auto next = state->waiters.front();
    state->waiters.pop_front();
    QTimer::singleShot(0, QCoreApplication::instance(), [next] { next.resume(); });
}

} // namespace dez
