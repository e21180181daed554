#pragma once

#include "kelvaro_workspace/core/chart_data/bar.h"
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_controller.h"
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_params.h"
#include "kelvaro_workspace/core/native_chart/model/chart_identity.h"
#include "kelvaro_workspace/core/terminal/workspace_terminal_page_state.h"
#include "kelvaro_workspace/core/trading/order_following.h"
#include "kelvaro_workspace/ui/terminal/terminal_indicator_controls.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QLabel;
class QPushButton;
class QScrollArea;
class QShortcut;
class QStackedLayout;

namespace dez {

class BriefNotice;
class ChartPositionConfirm;
class DesktopTerminal;
class DesktopWorkspaceScope;
class MovableTradePanel;
class TerminalHeader;
class NativeChartTradeDock;
class DezStore;
class DezText;
class NativeAnalysisLayoutRepository;
class NativeChartCandidate;
class NativeCompanyChartData;
class NativeMarketDrawingsRepository;
class ProtectedStudyPane;
class ReadViewSkeleton;
class TerminalPaintedChart;
class TerminalDrawingRail;
class TerminalToolRow;
class TerminalTimeframeStrip;
class NativeChartReplayPane;

// The workspace terminal of one account's store: the interactive chart of the page state's
// snapshot with the maker's indicator data on it and the protected study pane under it. It redraws
// from its state after every change, once per turn of the event loop; the reads are the state's
// and never block the window.
class TerminalPage : public QWidget {
    Q_OBJECT
public:
    static const QString kNoChart;       // "The chart opens for a signed-in member's account."
    static const QString kCachedView;    // "Saved chart · updating…"
    static const QString kNeedsExisting; // "Some overlays need the existing chart. Switch in Terminal options."
    static const QString kSessionChanged;  // "The chart session changed."
    static const QString kLoadTemplates;   // "Load the latest templates before saving."

    explicit TerminalPage(DezStore *store, std::optional<QJsonObject> setup = std::nullopt, bool active = false,
                          QWidget *parent = nullptr);
    ~TerminalPage() override;

    TerminalPageState &state() { return *m_state; }
    NativeChartCandidate *chart() const { return m_chart; }
    // The painted chart, shown where the page has no chart identity.
    TerminalPaintedChart *paintedChart() const { return m_painted; }
    // The painted chart's tools beside it in the wide layout, made on first use.
    TerminalDrawingRail *drawingRail();
    TerminalToolRow *toolRow();
    // The painted chart's timeframes under the header, made on first use.
    TerminalTimeframeStrip *timeframeStrip();
    // The bar replay shown in place of the terminal while one runs.
    NativeChartReplayPane *replayPane() const { return m_replayPane; }
    // The saved-layouts sheet over this page's snapshot; completes when it closes.
    QCoro::Task<> layouts();
    // The short "Native chart" dialog of the chart's toolbar.
    QCoro::Task<> aboutNativeChart();
    // The controls the page puts first in the native chart's toolbar.
    QList<NativeChartLeadingAction> leadingActions(qsizetype candles);
    // The date picker of "Go to chart date", replaceable in tests: the chosen day, none when dismissed.
    std::function<QCoro::Task<std::optional<QDate>>(QWidget *, QDate first, QDate last)> askHistoryDate;
    // The "Native chart" dialog, replaceable in tests.
    std::function<QCoro::Task<>(QWidget *)> showAboutNativeChart;
    // The orange line of custom indicator failures ("" while none failed).
    QString customStudiesError() const;
    bool finishingEdit() const { return m_finishingEdit; }
    ProtectedStudyPane *studyPane() const { return m_studyPane; }
    NativeChartCandidateController *chartController() const { return m_controller; }
    const std::shared_ptr<const NativeCompanyChartData> &companyData() const { return m_companyData; }
    qint64 companyDataRevision() const { return m_companyDataRevision; }
    // The sentence shown in place of the chart ("" while the chart shows).
    QString sentence() const;
    // The header's notice of the alert rules the server holds back ("" while none is held).
    QString heldAlertsNotice() const;
    // The page's own brief notice, for chart alerts outside a hosted workspace.
    BriefNotice *notice() const { return m_notice; }
    // The quick-trade dock: docked beside the chart in a wide window, floating over it otherwise.
    NativeChartTradeDock *tradeDock() const { return m_dock; }
    // The floating panel that carries the dock in the narrow layout.
    MovableTradePanel *tradePanel() const { return m_tradePanel; }
    TerminalHeader *header() const { return m_header; }
    TerminalIndicatorControls *indicatorControls() const { return m_indicators; }
    // The wide layout's arrangement with the position table; its parts hide in the narrow one.
    DesktopTerminal *desktop() const { return m_desktop; }
    // The confirmation of the pending position change, while one is shown.
    ChartPositionConfirm *positionConfirm() const { return m_confirm; }
    // Its follow timing, shrunk by tests.
    OrderFollowTiming confirmFollow;
    static constexpr int kWideLayout = 800;

    // The dock's show and hide: the header's order ticket, the options menu and the dock itself.
    void toggleTradeControl();
    // The command of one entry of the terminal options menu.
    QCoro::Task<> selectTerminalOption(QString value);
    // Chart focus in the desktop shell, else the expanded native chart, else the full-chart page.
    QCoro::Task<> fullChart();
    // The chart alert sheet: in price mode with a price, in indicator mode with a study.
    QCoro::Task<> chartAlerts(std::optional<double> price = std::nullopt, std::optional<QString> study = std::nullopt);
    // The "Kelvaro Indicators" sheet; completes when it closes.
    QCoro::Task<> customLibrary();
    // The family's settings editor; an applied result is saved and calculated afresh.
    QCoro::Task<> settings(QString family, QString title);
    // Asks for a custom timeframe in minutes and switches to it.
    QCoro::Task<> custom();
    // The prompt of the custom timeframe, replaceable in tests: the answer, none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QWidget *)> askCustomTimeframe;

    // The repositories the chart saves through, made on first use and kept for the page's life.
    std::shared_ptr<NativeAnalysisLayoutRepository> analysisLayouts();
    std::shared_ptr<NativeMarketDrawingsRepository> marketDrawings();
    // Where charts saved under a broker login before analysis layouts existed are found.
    std::optional<NativeChartIdentity> previousAnalysisBinding();
    // Waits for the chart's pending layout and drawings to be written before the page leaves the
    // chart; when they could not be, asks the member. True when the caller may leave.
    QCoro::Task<bool> finishNativeEditing();
    // The dialog that asks, replaceable in tests: true for "Continue without saving".
    std::function<QCoro::Task<bool>(QWidget *)> askLeaveUnsaved;

public Q_SLOTS:
    // The hosted shell keeps the page alive and tells it whether it is the one on screen.
    void setActive(bool active);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleRedraw();
    // The cached-view note over the chart's bottom-right corner.
    void placeCachedNote();
    void showHeldAlerts();
    void redraw();
    void showSentence(const QString &text, bool retry);
    void showChart(const NativeChartIdentity &identity, const QList<Bar> &candles);
    void showPaintedChart(const QJsonObject &chartData, const QList<Bar> &candles);
    // Shows, keeps or removes the replay pane; true while it is shown.
    bool showReplay();
    void showCustomStudiesError();
    // Makes, feeds and places the one trade dock of the page.
    void showTradeDock();
    void placeTradeDock();
    void showDesktop(bool terminal, bool identity);
    void showToolRow(bool painted);
    // Shows, feeds or removes the position confirmation over the chart.
    void showPositionConfirm(bool identity);
    void placePositionConfirm();
    static QCoro::Task<> openPositionSheet(QPointer<TerminalPage> self, QJsonObject position, QString action);
    void showHeader(const QList<Bar> &candles);
    DesktopWorkspaceScope *scope() const;
    static QCoro::Task<> runFullChart(QPointer<TerminalPage> self);
    static QCoro::Task<> runCustom(QPointer<TerminalPage> self);
    static QCoro::Task<> runSettings(QPointer<TerminalPage> self, QString family, QString title);
    void placeIndicators(bool identity, bool chromeHidden);
    // A price tick: only the mounted chart takes the new last candle.
    void showLiveBars();
    static QCoro::Task<bool> runFinish(QPointer<TerminalPage> self);
    NativeChartCandidateParams nativeTerminalChart(const NativeChartIdentity &identity, const QList<Bar> &candles);
    void prepareNativeCompanyData(const QJsonObject &chartData, const QList<Bar> &candles);
    void updateStudyPane(const QList<Bar> &candles);

    std::unique_ptr<TerminalPageState> m_state;
    bool m_active = false;
    bool m_shown = false;
    bool m_redrawQueued = false;

    // Display memo: the snapshot and key of the last display pass, its data and candles.
    qint64 m_builtChart = -1; // the state's chart revision
    qint64 m_sentChart = -1;
    QString m_builtKey;
    QJsonObject m_builtChartData;
    QList<Bar> m_builtBars;
    bool m_built = false;

    std::shared_ptr<const NativeCompanyChartData> m_companyData;
    qint64 m_companyDataSource = -1;
    bool m_companySourced = false;
    QString m_companyDataKey;
    qint64 m_companyDataRevision = 0;

    std::shared_ptr<NativeAnalysisLayoutRepository> m_analysisLayouts;
    std::shared_ptr<NativeMarketDrawingsRepository> m_marketDrawings;
    QPointer<NativeChartCandidateController> m_controller;
    std::optional<qint64> m_sentDrawingsRevision;

    QStackedLayout *m_area = nullptr;
    QPointer<QWidget> m_setupCanvas;
    QWidget *m_chartArea = nullptr;
    QWidget *m_terminalColumn = nullptr;
    DesktopTerminal *m_desktop = nullptr;
    QScrollArea *m_confirmBox = nullptr;
    ChartPositionConfirm *m_confirm = nullptr;
    bool m_confirmIdentity = false;
    NativeChartTradeDock *m_dock = nullptr;
    MovableTradePanel *m_tradePanel = nullptr;
    TerminalHeader *m_header = nullptr;
    TerminalIndicatorControls *m_indicators = nullptr;
    TerminalIndicatorActions m_indicatorActions;
    QPointer<DesktopWorkspaceScope> m_scope;
    QShortcut *m_collapseChart = nullptr;
    QRectF m_tradePanelBounds;
    QWidget *m_sentencePage = nullptr;
    DezText *m_sentence = nullptr;
    QLabel *m_sentenceIcon = nullptr;
    QPushButton *m_retry = nullptr;
    ReadViewSkeleton *m_skeleton = nullptr;
    QWidget *m_chartPage = nullptr;
    NativeChartCandidate *m_chart = nullptr;
    TerminalPaintedChart *m_painted = nullptr;
    TerminalDrawingRail *m_rail = nullptr;
    TerminalToolRow *m_toolRow = nullptr;
    TerminalTimeframeStrip *m_timeframeStrip = nullptr;
    QWidget *m_chromeDivider = nullptr;
    QWidget *m_narrowDivider = nullptr;
    NativeChartReplayPane *m_replayPane = nullptr;
    std::shared_ptr<NativeChartReplay> m_replayShown;
    DezText *m_customError = nullptr;
    QWidget *m_finishingBar = nullptr;
    bool m_finishingEdit = false;
    DezText *m_cachedNote = nullptr;
    DezText *m_needsExisting = nullptr;
    QWidget *m_heldAlerts = nullptr;
    DezText *m_heldAlertsText = nullptr;
    QLabel *m_heldBell = nullptr;
    BriefNotice *m_notice = nullptr;
    DezText *m_warnings = nullptr;
    ProtectedStudyPane *m_studyPane = nullptr;
    QString m_selectedPane;
    // What the study pane was last given, so a redraw with the same asks it for nothing.
    std::optional<bool> m_paneDark;
    QList<Bar> m_paneBars;
    std::optional<std::pair<double, double>> m_paneView;
};

} // namespace dez
