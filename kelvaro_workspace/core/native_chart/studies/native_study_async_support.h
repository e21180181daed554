#pragma once

// Shared by the study cache and controller tests: a calculator that the test answers by hand.

#include "kelvaro_workspace/core/native_chart/studies/native_study_cache.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_failures.h"

#include <QCoroSignal>

#include <memory>

namespace dez::chart::testing {

// One calculation waiting for the test: it ends with a result of the given number of values, or
// with the given failure.
class PendingCalculation {
public:
    NativeStudyCalculation calculation;
    void finish(qint64 values = 4, std::optional<bool> overlay = true)
    {
        m_values = values;
        m_overlay = overlay;
        m_turn.give();
    }
    void fail(QString reason, bool unavailable)
    {
        m_failure = std::move(reason);
        m_unavailable = unavailable;
        m_turn.give();
    }

    static QCoro::Task<NativeStudyResult> answer(std::shared_ptr<PendingCalculation> self)
    {
        co_await qCoro(&self->m_turn, &NativeQueueTurn::given);
        if (!self->m_failure.isEmpty()) {
            if (self->m_unavailable)
                throw NativeStudyUnavailable(self->m_failure);
            throw StateError(self->m_failure);
        }
        co_return NativeStudyResult(self->calculation.name,
                                    {{QStringLiteral("Plot"), NativeSeries(SeriesBuffer::filled(std::size_t(self->m_values), 1.0))}},
                                    self->m_overlay);
    }
private:
    NativeQueueTurn m_turn; // opened by finish or fail
    qint64 m_values = 0;
    std::optional<bool> m_overlay;
    QString m_failure;
    bool m_unavailable = false;
};

// Records every calculation it is asked for, in order.
struct ManualCalculator {
    std::vector<std::shared_ptr<PendingCalculation>> started;

    NativeStudyCalculator calculator()
    {
        return [this](NativeStudyCalculation calculation) {
            auto pending = std::make_shared<PendingCalculation>();
            pending->calculation = std::move(calculation);
            started.push_back(pending);
            return PendingCalculation::answer(pending);
        };
    }
    PendingCalculation &last() { return *started.back(); }
};

} // namespace dez::chart::testing
