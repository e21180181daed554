#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_controller.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_state.h"

namespace dez {

const QString NativeChartCandidateController::kBelongsToOneChart =
    QStringLiteral("A native chart controller belongs to one mounted chart");

NativeChartCandidateController::NativeChartCandidateController(QObject *parent)
    : QObject(parent)
{
}

NativeChartCandidateController::~NativeChartCandidateController() = default;

void NativeChartCandidateController::drawingsRevision(qint64 revision)
{
    if (m_chart)
        m_chart->drawingsRevision(revision);
}

QCoro::Task<> NativeChartCandidateController::showSettings()
{
    const QPointer<NativeChartCandidateState> chart = m_chart;
    if (!chart)
        co_return;
    co_await chart->editChartSettings();
}

QCoro::Task<bool> NativeChartCandidateController::flush()
{
    const QPointer<NativeChartCandidateState> chart = m_chart;
    if (chart) {
        auto flushing = chart->flushDocuments();
        co_return co_await std::move(flushing);
    }
    if (!m_leftWrites)
        co_return true;
    const SharedTask<bool> left = *m_leftWrites;
    co_return co_await left.wait();
}

QList<chart::NativeStudyConfiguration> NativeChartCandidateController::studies() const
{
    return m_chart ? m_chart->studyConfigurations() : QList<chart::NativeStudyConfiguration>();
}

std::optional<NativeChartAppearance> NativeChartCandidateController::appearance() const
{
    if (!m_chart)
        return std::nullopt;
    return m_chart->appearance();
}

void NativeChartCandidateController::fit()
{
    if (m_chart)
        m_chart->fitChart();
}

void NativeChartCandidateController::attach(NativeChartCandidateState *chart)
{
    if (m_chart && m_chart != chart)
        throw StateError(kBelongsToOneChart);
    m_chart = chart;
    m_leftWrites.reset();
}

void NativeChartCandidateController::detach(NativeChartCandidateState *chart, std::optional<SharedTask<bool>> leftWrites)
{
    if (m_chart != chart)
        return;
    m_chart = nullptr;
    m_leftWrites = std::move(leftWrites);
}

} // namespace dez

#include "moc_native_chart_candidate_controller.cpp"
