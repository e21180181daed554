#pragma once

#include "kelvaro_workspace/core/base/shared_task.h"
#include "kelvaro_workspace/core/native_chart/model/chart_appearance.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_configuration.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

namespace dez {

class NativeChartCandidateState;

// The handle a host screen keeps to the one chart mounted with it. Every operation is harmless
// while no chart is mounted.
class NativeChartCandidateController : public QObject {
    Q_OBJECT
public:
    static const QString kBelongsToOneChart; // "A native chart controller belongs to one mounted chart"

    explicit NativeChartCandidateController(QObject *parent = nullptr);
    ~NativeChartCandidateController() override;

    bool attached() const { return !m_chart.isNull(); }

    // Hands the server's drawings revision to the chart's market drawing sync.
    void drawingsRevision(qint64 revision);
    // Opens the chart settings and ends when they close; at once without a chart.
    QCoro::Task<> showSettings();
    // Whether the chart's latest layout and market drawings were written. After the chart went
    // away, whether the writes it left at unmounting were written, waiting for them if need be;
    // true only when no chart ever left anything behind.
    QCoro::Task<bool> flush();
    QList<chart::NativeStudyConfiguration> studies() const;
    std::optional<NativeChartAppearance> appearance() const;
    void fit();

    // Binds the controller to a mounted chart; throws StateError kBelongsToOneChart while another
    // mounted chart holds it.
    void attach(NativeChartCandidateState *chart);
    // Unbinds it from this chart only; `leftWrites` is the flush the chart started on its way out.
    void detach(NativeChartCandidateState *chart, std::optional<SharedTask<bool>> leftWrites = std::nullopt);

private:
    QPointer<NativeChartCandidateState> m_chart;
    std::optional<SharedTask<bool>> m_leftWrites;
};

} // namespace dez
