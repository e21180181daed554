#pragma once

#include <QFuture>
#include <QObject>
#include <QPromise>

#include <memory>

namespace dez {

// Ends at the sender's next emission of the signal; co_await it (QCoroFuture). Unlike QCoro 0.8's
// qCoro(sender, signal), a signal emitted twice before the waiter resumes cannot reach a wait
// that has ended (its queued second call ran into freed memory), and it works for destroyed(),
// whose guarded sender QCoro finds already cleared.
template<typename Sender, typename Signal>
QFuture<void> nextEmission(const Sender *sender, Signal signal)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    QObject::connect(
        sender, signal, sender, [promise] { promise->finish(); }, Qt::SingleShotConnection);
    return future;
}

} // namespace dez
