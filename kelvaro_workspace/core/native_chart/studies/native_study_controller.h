#pragma once

#include "kelvaro_workspace/core/native_chart/model/chart_identity.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_cache.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_configuration.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace dez::chart {

// One study as the chart shows it; a change replaces the instance.
struct NativeStudyInstance {
    NativeStudyConfiguration configuration;
    std::optional<NativeStudyResult> result; // may be the previous one while a new one is calculated
    std::optional<QString> error;            // the member's reason why there is no result
    bool loading = false;
    std::optional<bool> overlayHint; // the previous instance's overlay, kept while loading

    // Drawn on the price pane: the result's flag, else the hint, else the definition's.
    bool overlay() const;
};

// The studies of one chart, at most ten, each with its latest result, error or loading state.
// Calculations go through the controller's own cache onto the shared queue; an answer that comes
// after the chart, its data or the study changed is dropped. Lives on the user-interface thread.
class NativeChartStudyController {
public:
    static constexpr int kMostStudies = 10;
    static constexpr qint64 kDisplayBudget = 33554432;
    static const QString kNotUnique;     // "Study identity must be unique; at most ten studies"
    static const QString kRemoved;       // "Study was removed before apply"
    static const QString kNotReady;      // "Chart data is not ready"
    static const QString kOverBudget;    // "This study exceeds the chart display budget. …"
    static const QString kUnavailable;   // "Indicator calculation unavailable. Review inputs and retry."

    // The calculator and queue are the cache's (the engine in a worker and the shared queue by default).
    NativeChartStudyController(NativeChartIdentity identity, std::function<void()> onChanged,
                               NativeStudyCalculator calculator = {}, NativeCalculationQueue *queue = nullptr);
    ~NativeChartStudyController();
    NativeChartStudyController(const NativeChartStudyController &) = delete;
    NativeChartStudyController &operator=(const NativeChartStudyController &) = delete;

    QList<NativeStudyInstance> entries() const;
    const NativeChartIdentity &identity() const { return m_state->identity; }
    const QString &revision() const { return m_state->revision; }
    const NativeChartBars &bars() const { return m_state->bars; }

    // Throw StateError kNotUnique / kRemoved at once; the completion settles once the study's new
    // state is stored and fails only with kNotReady before the first data.
    QCoro::Task<> add(const NativeStudyConfiguration &configuration);
    QCoro::Task<> update(const NativeStudyConfiguration &configuration);
    void remove(const QString &id);
    // Throws NativeStudyArgumentError "Data revision required" for an empty revision. An unchanged
    // revision keeps everything; bars that extend the old ones keep the old curves while loading.
    // `history` names the read the bars come from: bars of another read never extend the old ones,
    // equal values or not.
    void setData(std::vector<Bar> bars, const QString &revision, qint64 history = 0);
    void changeIdentity(const NativeChartIdentity &identity);
    void dispose();

private:
    using Held = std::shared_ptr<const NativeStudyInstance>;
    struct State {
        State(NativeChartIdentity id, std::function<void()> changed, NativeStudyCalculator calculator,
              NativeCalculationQueue *queue)
            : identity(std::move(id))
            , onChanged(std::move(changed))
            , cache(std::move(calculator), queue)
        {
        }
        NativeChartIdentity identity;
        std::function<void()> onChanged;
        NativeStudyCache cache;
        std::vector<std::pair<QString, Held>> studies; // insertion order
        quint64 generation = 0;
        bool disposed = false;
        QString revision;
        NativeChartBars bars;
        qint64 history = 0;

        Held find(const QString &id) const;
        void store(Held instance); // in place when the id is there, else at the end
        void changed() const;
    };

    static QCoro::Task<> loadStep(std::shared_ptr<State> state, NativeStudyConfiguration configuration,
                                  bool sameKey, bool keepPrevious);

    std::shared_ptr<State> m_state;
};

} // namespace dez::chart
