#pragma once

#include "kelvaro_workspace/core/chart_data/bar.h"
#include "kelvaro_workspace/core/native_chart/drawings/position_plan.h"
#include "kelvaro_workspace/core/native_chart/model/chart_appearance.h"
#include "kelvaro_workspace/core/native_chart/model/chart_document.h"
#include "kelvaro_workspace/core/native_chart/model/chart_identity.h"
#include "kelvaro_workspace/core/native_chart/model/chart_replay.h"
#include "kelvaro_workspace/core/native_chart/model/chart_settings_document.h"
#include "kelvaro_workspace/core/native_chart/model/chart_time.h"
#include "kelvaro_workspace/core/native_chart/model/native_broker_position.h"
#include "kelvaro_workspace/core/native_chart/model/plot_appearance.h"
#include "kelvaro_workspace/core/native_chart/painters/native_order_block.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_configuration.h"
#include "kelvaro_workspace/core/native_chart/studies/native_volume_profile.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace dez {

class NativeChartCandidateController;
class NativeCompanyChartData; // the maker's indicator output, shared read-only
class NativeLayoutRepository;
class NativeMarketDrawingsRepository;

// A stop or target line of a broker position dragged to a new price.
struct NativeProtectionReview {
    NativeBrokerPosition position;
    NativeProtectionLevel level = NativeProtectionLevel::stopLoss;
    double price = 0;
};

// A control the host puts first in the chart's toolbar, rebuilt with every new set of inputs.
struct NativeChartLeadingAction {
    QString key;        // the control's element key
    QString label;      // a text button's label; empty for an icon button
    QString tooltip;
    char32_t glyph = 0; // a Material icon
    int iconSize = 18;
    bool enabled = true;
    std::function<void()> run;
};

// A tile of the phone chart sheets; without an action it is shown disabled.
struct NativeMobileChartAction {
    char32_t icon = 0; // a Material icon
    QString label;
    std::function<void()> run;
};

// A group of tiles in a phone chart sheet, under its heading when it has one.
struct NativeMobileChartSection {
    QList<NativeMobileChartAction> actions;
    std::optional<QString> heading;
};

// Everything a host screen hands its interactive chart: the chart identity, the bars, what is
// drawn over them, where layouts and drawings are kept, and the callbacks through which the chart
// asks the host for work. A host changes them by handing the chart a new set.
struct NativeChartCandidateParams {
    using LoadTemplates = std::function<QCoro::Task<NativeChartSettingsDocument>()>;
    using SaveTemplates = std::function<QCoro::Task<>(NativeChartSettingsDocument)>;

    QString accountId;
    QList<Bar> bars; // oldest first
    // The read the bars come from: live prices that extend them keep it, a new read of the
    // history (equal bars or not) gives another.
    qint64 barsHistory = 0;
    bool dark = false;
    QString dataRevision;
    QString owner;
    QString generation;
    QString instrument;
    QString timeframe;

    QString login;
    QString server;
    bool liveData = false;
    bool realtimeAnalysis = false;
    int precision = 3;
    std::optional<QString> symbolName;
    bool showTitle = true;
    bool showLabels = true;
    QList<NativeChartLeadingAction> leadingActions;
    // Given, the chart takes its phone layout and shows this view in its phone toolbar.
    QPointer<QWidget> mobileMarketControls;
    QList<NativeMobileChartSection> mobileChartSections; // appended to the phone chart menu
    std::optional<NativeChartAppearance> initialAppearance;
    QList<chart::NativeStudyConfiguration> initialStudyConfigurations;
    std::optional<QStringList> availableStudyNames; // none offers the whole catalogue
    std::shared_ptr<const NativeCompanyChartData> companyData;
    QList<NativeOrderBlock> orderBlocks;
    std::optional<chart::NativeVolumeProfile> profile;
    std::optional<NativeProfileAppearance> profileAppearance;
    std::optional<NativePositionPlan> positionPlan;
    std::optional<NativeReplayPosition> replayPosition;
    std::optional<QDateTime> replayClock;
    std::shared_ptr<NativeLayoutRepository> layoutRepository;
    std::shared_ptr<NativeMarketDrawingsRepository> marketDrawings;
    QPointer<NativeChartCandidateController> controller;
    std::optional<NativeChartIdentity> brokerScope; // none: the chart identity
    QList<NativeBrokerPosition> brokerPositions;
    std::optional<NativeProtectionDraft> brokerDraft;
    bool brokerInteractionEnabled = true;

    LoadTemplates loadAppearanceTemplates;
    SaveTemplates saveAppearanceTemplates;
    std::function<void(const NativeChartDocument &)> onDocumentChanged;
    std::function<void(const NativeChartTimeRange &)> onVisibleRangeChanged;
    std::function<QCoro::Task<bool>(qint64)> onGoToTime;
    std::function<QCoro::Task<>(double)> onCreatePriceAlert;
    std::function<void(int)> onPickReplayBar;
    std::function<void()> onShowChartAlerts;
    std::function<void()> onCompanyIndicators;
    std::function<void(const NativeBrokerPosition &)> onPositionSelected;
    std::function<QCoro::Task<>(NativeBrokerPosition)> onReviewClose;
    std::function<QCoro::Task<>(NativeBrokerPosition)> onReviewEdit;
    std::function<QCoro::Task<>(NativeProtectionReview)> onReviewProtection;

    // The phone layout is the host's choice: it handed market controls for the phone toolbar.
    bool phoneLayout() const { return !mobileMarketControls.isNull(); }
    // Throws what NativeChartIdentity refuses.
    NativeChartIdentity identity() const;
    // The checks of a new chart: the identity, then the broker scope, then live data. Throws
    // NativeChartArgumentError.
    void check() const;
    // Owner, account, session generation, login and server: what carries studies across charts.
    bool sameAccountScope(const NativeChartCandidateParams &other) const;

    static const QString kBrokerScopeMismatch; // "A broker overlay must match this exact chart session"
    static const QString kLiveScopeRequired;   // "Exact live chart session/login/server required"
};

} // namespace dez
