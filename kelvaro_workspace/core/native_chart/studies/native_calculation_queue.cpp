/*
 * Rejects a negative bound when a queue is built, and holds one queue instance that callers share
 * by reference.
 */
#include "kelvaro_workspace/core/native_chart/studies/native_calculation_queue.h"

namespace dez::chart {

const QString NativeCalculationQueue::kFull =
    QStringLiteral("Chart calculation queue is full; retry after current work finishes");

NativeCalculationQueue::NativeCalculationQueue(int maximumQueued)
    : m_state(std::make_shared<State>())
{
    // Zero is accepted: two tasks still run, but a third is refused instead of waiting.
    if (maximumQueued < 0)
        throw NativeStudyArgumentError(QStringLiteral("Positive work bounds required"));
    m_state->maximumQueued = maximumQueued;
}

NativeCalculationQueue &nativeChartCalculationQueue()
{
    static NativeCalculationQueue queue;
    return queue;
}

} // namespace dez::chart

#include "moc_native_calculation_queue.cpp"
