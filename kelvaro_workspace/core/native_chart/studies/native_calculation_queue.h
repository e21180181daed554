#pragma once

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_failures.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

namespace dez::chart {

// Opens for one waiting task when a running one settles.
class NativeQueueTurn : public QObject {
    Q_OBJECT
public:
    void give() { Q_EMIT given(); }
Q_SIGNALS:
    void given();
};

// Bounds chart work: at most two tasks of one queue run at a time, at most `maximumQueued` wait,
// and waiting tasks start in the order they were accepted as running ones settle. Everything runs
// on the user-interface thread. A task's failure reaches only its own caller.
class NativeCalculationQueue {
public:
    static constexpr int kRunningLimit = 2;
    static const QString kFull; // "Chart calculation queue is full; retry after current work finishes"

    // Throws NativeStudyArgumentError "Positive work bounds required" for a negative bound.
    explicit NativeCalculationQueue(int maximumQueued = 32);

    int running() const { return m_state->running; }
    int waiting() const { return int(m_state->waiting.size()); }
    int maximumQueued() const { return m_state->maximumQueued; }

    // The task's outcome once it ran; fails with StateError kFull when two run and the waiting
    // list is full (nothing is queued then).
    template<typename T>
    QCoro::Task<T> run(std::function<QCoro::Task<T>()> task)
    {
        return runIn<T>(m_state, std::move(task));
    }

private:
    struct State {
        int maximumQueued = 32;
        int running = 0;
        std::deque<std::shared_ptr<NativeQueueTurn>> waiting;
    };

    // A settled task hands its place to the oldest waiting one, else gives it up.
    static void settle(const std::shared_ptr<State> &state)
    {
        if (state->waiting.empty()) {
            --state->running;
            return;
        }
        const std::shared_ptr<NativeQueueTurn> next = state->waiting.front();
        state->waiting.pop_front();
        next->give(); // the place passes on, so the running count stays
    }

    template<typename T>
    static QCoro::Task<T> runIn(std::shared_ptr<State> state, std::function<QCoro::Task<T>()> task)
    {
        if (state->running >= kRunningLimit) {
            if (int(state->waiting.size()) >= state->maximumQueued)
                throw StateError(kFull);
            auto turn = std::make_shared<NativeQueueTurn>();
            state->waiting.push_back(turn);
            co_await qCoro(turn.get(), &NativeQueueTurn::given);
        } else {
            ++state->running;
        }
        try {
            if constexpr (std::is_void_v<T>) {
                auto running = task();
                co_await std::move(running);
                settle(state);
                co_return;
            } else {
                auto running = task();
                T value = co_await std::move(running);
                settle(state);
                co_return value;
            }
        } catch (...) {
            settle(state);
            throw; // the caller's own failure
        }
    }

    std::shared_ptr<State> m_state;
};

// The queue every study calculation of every chart goes through; made on first use, kept for
// the whole run.
NativeCalculationQueue &nativeChartCalculationQueue();

} // namespace dez::chart
