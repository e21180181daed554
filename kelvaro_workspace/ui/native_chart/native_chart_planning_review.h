#pragma once

#include "kelvaro_workspace/core/chart_data/bar.h"
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_params.h"
#include "kelvaro_workspace/core/native_chart/drawings/position_plan.h"
#include "kelvaro_workspace/core/native_chart/model/chart_time.h"
#include "kelvaro_workspace/core/native_chart/model/profile_settings.h"
#include "kelvaro_workspace/core/native_chart/painters/native_order_block.h"
#include "kelvaro_workspace/core/native_chart/studies/native_profile_data.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QBoxLayout;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace dez {

namespace chart {
class NativeProfileController;
}
class DezText;
class NativeChartCandidate;

// The fixed fictional candles of the offline preview: 450 one-minute bars from 2026-10-28 00:00
// UTC and the 90 five-minute bars made of them.
struct NativeChartReviewData {
    QList<Bar> sourceBars;
    QList<Bar> chartBars;

    static NativeChartReviewData fictional();
};

// The two fixed order-block zones drawn over the review's chart.
QList<NativeOrderBlock> planningReviewOrderBlocks(const QList<Bar> &bars);

// The volume-profile settings panel: the range mode, the rows and the value area over the chart's
// time bounds. Closes with the edited settings, or with nothing when dismissed.
class NativeProfileSettingsPanel : public QWidget {
    Q_OBJECT
public:
    NativeProfileSettingsPanel(NativeProfileSettings settings, NativeChartTimeRange bounds, QWidget *parent = nullptr);

    // The settings the fields describe; none while a field breaks its rule.
    std::optional<NativeProfileSettings> edited() const;
    static QVariant resultOf(const NativeProfileSettings &settings);
    static std::optional<NativeProfileSettings> settingsOf(const QVariant &result, const NativeProfileSettings &base);

private:
    NativeProfileSettings m_settings;
    NativeChartTimeRange m_bounds;
    QPushButton *m_visible = nullptr;
    QPushButton *m_fixed = nullptr;
    QLineEdit *m_rows = nullptr;
    QLineEdit *m_valueArea = nullptr;
    DezText *m_error = nullptr;
};

// A self-contained preview of the chart engine on fictional data: the chart with two fixed order
// blocks, a position plan from a form and a volume profile of the one-minute bars, beside a panel
// with the form, the plan's estimates and the profile's controls. Nothing reaches a server, a
// broker or a bot, and nothing is saved.
class NativeChartPlanningReview : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNarrowWidth = 800;
    static const QString kInvalidPlan; // "Enter positive values with SL and TP on the correct side of entry."

    NativeChartPlanningReview(QList<Bar> chartBars, bool dark, QList<Bar> sourceBars, QWidget *parent = nullptr);
    ~NativeChartPlanningReview() override;

    // New inputs; other bar lists than before start the profile again on them.
    void setInputs(QList<Bar> chartBars, bool dark, QList<Bar> sourceBars);

    NativeChartTimeRange bounds() const;
    chart::NativeProfileDataRequest source() const;
    std::optional<NativePositionPlan> plan() const;
    NativePlanSide side() const { return m_side; }
    chart::NativeProfileController *profiles() const { return m_profiles.get(); }
    NativeChartCandidate *chart() const { return m_chart; }
    int fixtureRevision() const { return m_fixtureRevision; }
    const std::optional<NativeChartTimeRange> &visibleRange() const { return m_visible; }
    // The panel's text keyed by name ("plan-error", "plan-rr", "plan-sl", "plan-tp", "plan-quantity",
    // "plan-money", "profile-summary", "profile-ready" and the other status keys).
    QString panelText(const QString &key) const;

    void chooseSide(NativePlanSide side);
    void setShowProfile(bool on);
    void setShowLabels(bool on);
    QCoro::Task<> editProfile();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void createProfiles();
    void visibleRangeReported(const NativeChartTimeRange &range);
    void redraw();
    void redrawChart();
    NativeChartCandidateParams chartParams();
    void refreshPanel();
    void arrange();
    QWidget *buildPanel();

    QList<Bar> m_chartBars;
    QList<Bar> m_sourceBars;
    bool m_dark = false;

    QLineEdit *m_entry = nullptr;
    QLineEdit *m_stop = nullptr;
    QLineEdit *m_target = nullptr;
    QLineEdit *m_equity = nullptr;
    QLineEdit *m_risk = nullptr;
    NativePlanSide m_side = NativePlanSide::Long;
    std::unique_ptr<chart::NativeProfileController> m_profiles;
    std::optional<NativeChartTimeRange> m_visible;
    bool m_replacing = false;
    int m_fixtureRevision = 0;
    bool m_showLabels = true;
    bool m_showProfile = true;
    bool m_chartPending = false;

    QBoxLayout *m_split = nullptr;
    NativeChartCandidate *m_chart = nullptr;
    QScrollArea *m_panel = nullptr;
    QPushButton *m_long = nullptr;
    QPushButton *m_short = nullptr;
    QWidget *m_results = nullptr;
    DezText *m_error = nullptr;
    DezText *m_rr = nullptr;
    DezText *m_sl = nullptr;
    DezText *m_tp = nullptr;
    DezText *m_quantity = nullptr;
    DezText *m_money = nullptr;
    DezText *m_summary = nullptr;
    DezText *m_status = nullptr;
    QWidget *m_placeholders = nullptr;
    QPushButton *m_retry = nullptr;
    QCheckBox *m_profileSwitch = nullptr;
    QCheckBox *m_labelsSwitch = nullptr;
};

} // namespace dez
