#pragma once

#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_state.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/chart_annotations.h"

#include <QWidget>

#include <memory>

namespace dez {

// The interactive chart that host screens embed and drive through its controller. It holds the
// chart's state for as long as it is mounted: created with its parameters (which it checks),
// handed new ones with `setParams`, unmounted when it goes.
class NativeChartCandidate : public QWidget {
    Q_OBJECT
public:
    // Throws what the parameter checks and the controller's binding refuse; no view is made then.
    explicit NativeChartCandidate(NativeChartCandidateParams params, QWidget *parent = nullptr);
    ~NativeChartCandidate() override;

    void setParams(NativeChartCandidateParams params);
    NativeChartCandidateState &state() { return *m_state; }
    const ChartAnnotationCache &labels() const { return m_labels; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void frameRequested();

    std::unique_ptr<NativeChartCandidateState> m_state;
    // The company labels of the last paint: the clock's ticks repaint them without placing them again.
    ChartAnnotationCache m_labels;
};

} // namespace dez
