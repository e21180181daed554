#pragma once

#include "kelvaro_workspace/core/base/shared_task.h"
#include "kelvaro_workspace/core/chart_data/bar.h"
#include "kelvaro_workspace/core/native_chart/studies/native_calculation_queue.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_result.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <list>
#include <memory>
#include <vector>

namespace dez::chart {

// A chart's bars, oldest first, read-only once made, so a worker may read them while the chart
// goes on with newer ones.
using NativeChartBars = std::shared_ptr<const std::vector<Bar>>;

// What one study calculation is given; plain values, safe to hand to a worker.
struct NativeStudyCalculation {
    QString name;
    NativeChartBars bars;
    NativeNumericInputs numericInputs;
    NativeStudyOptions options;
    bool auxiliaryPlots = false;
};

using NativeStudyCalculator = std::function<QCoro::Task<NativeStudyResult>(NativeStudyCalculation)>;

// The bytes a result holds: 8 per value of each of its series.
qint64 nativeStudyResultBytes(const NativeStudyResult &result);

// Runs the study engine on the calculation in a background worker and brings the result back.
QCoro::Task<NativeStudyResult> calculateNativeStudyInWorker(NativeStudyCalculation calculation);

// The finished study results of one chart, by chart identity, data revision and study inputs:
// at most 24 and 32 MiB, least recently used dropped first. Identical requests share one
// calculation; new ones run on a calculation queue. Lives on the user-interface thread.
class NativeStudyCache {
public:
    static constexpr qint64 kByteLimit = 33554432;
    static constexpr int kEntryLimit = 24;

    // Without a calculator the study engine runs in a worker; without a queue, the queue shared
    // by every chart.
    explicit NativeStudyCache(NativeStudyCalculator calculator = {}, NativeCalculationQueue *queue = nullptr);

    // Fails with NativeStudyArgumentError "Exact chart ownership and data revision required" for an
    // empty owner, account, instrument, timeframe or revision; with StateError when the cache was
    // cleared while the calculation waited or ran.
    QCoro::Task<NativeStudyResult> load(const QString &owner, const QString &accountId, const QString &instrument,
                                        const QString &timeframe, const QString &revision,
                                        const QString &cacheScope, const QString &name, NativeChartBars bars,
                                        const NativeNumericInputs &numericInputs, const NativeStudyOptions &options,
                                        bool auxiliaryPlots);
    // Drops every kept result; calculations under way are refused when they return.
    void clear();

    int size() const { return int(m_state->results.size()); }
    qint64 bytes() const { return m_state->bytes; }
    bool holds(const QString &key) const;

    // The key of a request: hexadecimal SHA-256 of the JSON array of its parts, maps with sorted keys.
    static QString key(const QString &owner, const QString &accountId, const QString &instrument,
                       const QString &timeframe, const QString &revision, const QString &cacheScope,
                       const QString &name, const NativeNumericInputs &numericInputs,
                       const NativeStudyOptions &options, bool auxiliaryPlots);

private:
    struct Kept {
        QString key;
        NativeStudyResult result;
        qint64 bytes;
    };
    struct State {
        NativeStudyCalculator calculator;
        NativeCalculationQueue *queue = nullptr;
        std::list<Kept> results; // least recently used first
        QHash<QString, SharedTask<NativeStudyResult>> pending;
        quint64 generation = 0;
        qint64 bytes = 0;
    };

    static QCoro::Task<NativeStudyResult> loadIn(std::shared_ptr<State> state, QString key,
                                                 NativeStudyCalculation calculation);
    static QCoro::Task<NativeStudyResult> calculateIn(std::shared_ptr<State> state, quint64 generation,
                                                      QString key, NativeStudyCalculation calculation);
    static QCoro::Task<NativeStudyResult> startIn(std::shared_ptr<State> state, quint64 generation,
                                                  NativeStudyCalculation calculation);

    std::shared_ptr<State> m_state;
};

} // namespace dez::chart
