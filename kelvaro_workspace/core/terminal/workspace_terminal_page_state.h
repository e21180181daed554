#pragma once

#include "kelvaro_workspace/core/chart_data/chart_alerts.h"
#include "kelvaro_workspace/core/chart_data/chart_history_archive.h"
#include "kelvaro_workspace/core/chart_data/chart_layout_cache.h"
#include "kelvaro_workspace/core/chart_data/chart_live_price.h"
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_params.h"
#include "kelvaro_workspace/core/native_chart/model/chart_replay.h"
#include "kelvaro_workspace/core/native_chart/model/layout_repository.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_configuration.h"
#include "kelvaro_workspace/core/native_chart/view/chart_geometry.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/store/lifecycle_gates.h"
#include "kelvaro_workspace/core/terminal/chart_alert_announcer.h"
#include "kelvaro_workspace/core/terminal/terminal_chart_keys.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QPointF>
#include <QSizeF>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

namespace dez {

class ChartPriceWatch;
struct ChartAnnotation;
struct ChartPriceTick;
class NativeCompanyChartData;

// A position line of the painted chart under a point: the position, its level and the line's price.
struct PaintedTradeHit {
    QJsonObject position;
    QString level; // "openPrice", "stopLoss" or "takeProfit"
    double price = 0;
    friend bool operator==(const PaintedTradeHit &, const PaintedTradeHit &) = default;
};

// The bar replay the page shows instead of the terminal, fixed when it starts.
struct TerminalReplay {
    std::optional<NativeChartAppearance> appearance;
    NativeChartIdentity identity;
    std::shared_ptr<NativeChartReplay> replay; // also the replay's identity
    QList<chart::NativeStudyConfiguration> studies;
};


// How a chart load treats the view.
struct TerminalLoadFlags {
    // The view changed: load even while another load runs, and start the view again.
    bool changed = false;
    // With `changed`: the chart stays on screen until the answer comes.
    bool keepView = false;
    // With `changed`: a remembered view younger than 10 seconds is shown and nothing is asked now.
    bool reuseFreshDisplay = false;
    // The alert cursors survive a changed view or a failure.
    bool preserveAlertCursors = false;
};

// Where a position action of the painted chart or the position table came from.
struct PositionActionOptions {
    std::optional<double> anchorY;     // the tapped or dragged line on the painted chart
    QString level;                     // "stopLoss" or "takeProfit" of a dragged line
    std::optional<QJsonObject> protection; // {"stop", "target"} of a dragged line
};

// The waits of the history download and the live price. Tests shrink them.
struct TerminalTiming {
    int historyPollMs = 1000;     // while another chart request runs
    int historyPageGapMs = 3000;  // between two history pages
    int livePriceCloseMs = 20000; // an unwanted live price lingers this long
};

// The state of the workspace terminal page of one account's store: one instrument and timeframe
// at a time, drawn from the server's chart snapshots, refreshed every 10 seconds (backing off to
// 120 s after failures), shown at once from the remembered views, dropped when late (generation
// counters, never cancellation) and emptied when the server refuses the chart. Fired chart alerts
// are announced and recorded. With a historical setup the page is a still view and does nothing.
//
// The screen that draws it is its parent and watches changed() (every "redraw"); it calls shown()
// once after it was first shown, setInputs() when its arguments change and close() when it closes.
class TerminalPageState : public QObject {
    Q_OBJECT
public:
    static constexpr int kCachedCharts = 5;
    static constexpr int kRefreshSeconds = 10;
    static constexpr int kLongestRefreshSeconds = 120;
    static constexpr int kProbeSeconds = 60;
    static constexpr int kLiveWindowMs = 45000;
    static const QString kNoBars;       // "No valid chart bars are available yet."
    static const QString kNeedsAccess;  // "Active membership access is required for this chart."
    static const QString kPageDownloading; // "This history page is downloading. Try again in a moment."
    static const QString kHistoryNotice;   // the key of the history notices

    // The worker that removes the archives of charts no longer kept (folders of up to 512 MiB).
    static QThreadPool *archiveCleaner();

    TerminalPageState(DezStore *store, std::optional<QJsonObject> setup = std::nullopt, bool active = false,
                      QObject *parent = nullptr);
    ~TerminalPageState() override;

    // --- Events of the page ---
    // First shown (once): starts observing the lifecycle and runs prepare() after the first frame.
    void shown();
    // The page's first load: the documents, the stored choices, a remembered view, then load().
    QCoro::Task<> prepare();
    // A new page object with these arguments replaced the old one.
    void setInputs(std::optional<QJsonObject> setup, bool active);
    void lifecycleChanged(AppLifecycleState state);
    void close();

    // --- Chart snapshots ---
    QCoro::Task<> load(TerminalLoadFlags flags = {});
    void scheduleChartRefresh();
    // 401, 402 or 403.
    void denyChartAccess(int status);

    // --- History archive and older pages ---
    // Opens the archive of the chart shown (after each successful answer) and starts the sync.
    QCoro::Task<> prepareArchive(QJsonObject chart);
    // Downloads older pages into the archive, one every few seconds, until the history is whole.
    QCoro::Task<> syncHistory();
    // Brings one older page onto the screen, from the archive when it has it.
    QCoro::Task<> older();
    // The archive directory name of the chart shown.
    QString archiveKey();
    // The pause after a failure when `failuresBefore` failures came before it: 30 s doubling to 300 s.
    static int historyRetrySeconds(int failuresBefore);
    const std::shared_ptr<ChartArchive> &archive() const { return m_archive; }
    bool historySyncing() const { return m_historySyncing; }
    bool historyStopped() const { return m_historyStopped; }
    bool historyRequestActive() const { return m_historyRequestActive; }
    int historyFailures() const { return m_historyFailures; }
    const std::optional<QDateTime> &historyRetryAt() const { return m_historyRetryAt; }
    bool olderLoading() const { return m_olderLoading; }
    bool olderExhausted() const { return m_olderExhausted; }

    // --- Live chart price ---
    // The chart on screen is a live server snapshot of the native chart.
    bool chartIsLive();
    bool livePriceWanted();
    // The instrument whose live price is wanted now ("" for none).
    QString wantedLiveInstrument();
    // Opens, keeps or closes the one live price subscription to match livePriceWanted().
    void syncLivePrice();
    // After a redraw: a subscription out of step with the wanted instrument is put right next.
    void checkLivePrice();
    void openLivePrice(const QString &instrument);
    void onChartPrice(const ChartPriceTick &tick);
    // The bars to draw: with the live candle when the chart is live.
    QList<Bar> withLivePrice(const QList<Bar> &bars);
    const QString &livePriceInstrument() const { return m_livePriceInstrument; }
    bool livePriceOpen() const { return bool(m_livePriceSubscription); }
    bool livePriceClosing() const { return m_livePriceCloseTimer.isActive(); }

    void setTiming(TerminalTiming timing) { m_timing = timing; }

    // --- Keys of the chart shown ---
    QJsonObject calculationPrefs() const;
    QJsonObject chartCalculationInputs() const;
    QString displayCacheInputs();
    QString cacheKey();
    std::optional<NativeChartIdentity> nativeIdentity();
    std::optional<NativeChartIdentity> nativeBrokerIdentity();
    bool useNativeChart() { return nativeIdentity().has_value(); }
    const TerminalBrokerBindings &brokerBindings() const { return m_brokerBindings; }

    // --- State the screen shows ---
    DezStore *store() const { return m_store; }
    const std::optional<QJsonObject> &setup() const { return m_setup; }
    bool active() const { return m_active; }
    bool isClosed() const { return m_closed; }
    const QString &instrument() const { return m_instrument; }
    const QString &timeframe() const { return m_timeframe; }
    const QJsonObject &prefs() const { return m_prefs; }
    const QJsonObject &chart() const { return m_chart; }
    // The snapshot's candles, read once for each snapshot.
    const QList<Bar> &chartCandles() const;
    // Rises with every new chart object (an answer, an older page, a cached view), equal content
    // or not: the screen's memos compare it instead of the chart's candles.
    qint64 chartRevision() const { return m_chartRevision; }
    bool showingCachedView() const { return m_showingCachedView; }
    bool chartAccessDenied() const { return m_chartAccessDenied; }
    const QJsonObject &chartInputs() const { return m_chartInputs; }
    const std::optional<QDateTime> &nextRefreshAt() const { return m_nextRefreshAt; }
    const std::optional<QString> &error() const { return m_error; }
    bool loading() const { return m_loading; }
    bool frameSwitching() const { return m_frameSwitching; }
    int refreshSeconds() const { return m_refreshSeconds; }
    bool readsAllowed() const { return m_readsAllowed; }
    bool tradeDockVisible() const { return m_tradeDockVisible; }
    bool indicatorLabels() const { return m_indicatorLabels; }
    double visibleBars() const { return m_visibleBars; }
    double rightOffset() const { return m_rightOffset; }
    const QList<QJsonObject> &nativeDrawings() const { return m_nativeDrawings; }
    const QString &layoutOwner() const { return m_layoutOwner; }
    const QString &layoutAccount() const { return m_layoutAccount; }
    const QList<QPair<QString, QJsonObject>> &chartCache() const { return m_chartCache; }
    const QHash<QString, QJsonObject> &alertCursors() const { return m_alertCursors; }
    const ChartAlertStatus &alertStatus() const { return m_alertStatus; }
    ChartAlertAnnouncer &alerts() { return m_alerts; }
    ChartLivePrice &livePrice() { return m_livePrice; }
    const QString &liveBarsKey() const { return m_liveBarsKey; }
    bool snapshotLive() const { return m_snapshotLive; }
    // The server's per-market drawings revision of the last answer, for the chart view.
    const std::optional<qint64> &drawingsRevision() const { return m_drawingsRevision; }
    qint64 loadGeneration() const { return m_loadGeneration; }
    qint64 archiveGeneration() const { return m_archiveGeneration; }
    ChartLayoutCache &chartLayouts() { return m_chartLayouts; }
    // The page's file store of native chart layouts, for its chart view.
    const std::shared_ptr<NativeLayoutRepository> &layoutRepository() const { return m_layoutRepository; }
    const QTimer &refreshTimer() const { return m_refreshTimer; }
    const QTimer &liveWindowTimer() const { return m_liveWindowTimer; }

    // --- State other parts of the page set ---
    // A page pushed over this one (the full chart, a position sheet) covers it.
    void setCovered(bool covered) { m_covered = covered; }
    bool covered() const { return m_covered; }
    // A replay that starts ends any pending position change.
    void setReplay(std::optional<TerminalReplay> replay);
    bool replaying() const { return m_replay.has_value(); }
    const std::optional<TerminalReplay> &replay() const { return m_replay; }
    void setBrowsingHistory(bool browsing) { m_browsingHistory = browsing; }
    void setHistoryRequestActive(bool active) { m_historyRequestActive = active; }
    bool browsingHistory() const { return m_browsingHistory; }
    void setRightOffset(double offset) { m_rightOffset = offset; }
    // The instrument and timeframe chosen on the page (the selection itself reloads).
    void setInstrument(const QString &instrument) { m_instrument = instrument; }
    void setTimeframe(const QString &timeframe) { m_timeframe = timeframe; }
    void setPrefs(QJsonObject prefs) { m_prefs = std::move(prefs); }
    // The chart's open positions and closed trades as the trade dock last reported them.
    const QList<QJsonObject> &openPositions() const { return m_openPositions; }
    const QList<QJsonObject> &positionHistory() const { return m_positionHistory; }
    void setOpenPositions(QList<QJsonObject> positions);
    void setPositionHistory(QList<QJsonObject> history);
    // The dock's quick-trade settings replace "manual" of the working preferences.
    void setManual(QJsonObject manual);
    void setTradeDockVisible(bool visible) { m_tradeDockVisible = visible; }

    // --- Position review ---
    // The pending position change {"id", "position", "action", "anchorY", "stop", "target",
    // "stopText", "targetText"} that the chart's confirmation shows and sends once.
    const std::optional<QJsonObject> &positionDraft() const { return m_positionDraft; }
    // The broker chart identity the draft was made for.
    const std::optional<NativeChartIdentity> &positionDraftIdentity() const { return m_positionDraftIdentity; }
    bool positionBusy() const { return m_positionBusy; }
    // The draft is shown: it exists and its broker chart is the one on screen.
    bool positionDraftShown();
    // Opens the trade ticket of one position over the page and completes when it closes; the
    // screen sets it.
    std::function<QCoro::Task<>(QJsonObject position, QString action)> openPositionSheet;
    // A close, or a dragged stop or target, of the painted chart or the position table becomes a
    // draft; a plain "modify" opens the position's trade ticket instead.
    QCoro::Task<> positionAction(QJsonObject position, QString action, PositionActionOptions options);
    // The native chart's edit, close and line-drag reviews.
    void reviewNativePosition(const NativeBrokerPosition &position, const QString &action,
                              const QJsonObject &protection = QJsonObject());
    void reviewNativeProtection(const NativeProtectionReview &review);
    // The draft's chart is still the one shown; the draft still matches fresh broker data.
    bool nativeDraftContextCurrent();
    bool nativeDraftCanConfirm();
    // The pending stop and target the native chart draws.
    std::optional<NativeProtectionDraft> nativeProtectionDraft();
    // The confirmation's callbacks.
    void positionDraftEdited(QJsonObject draft);
    void setPositionBusy(bool busy);
    void confirmedPositions(QList<QJsonObject> positions);
    void closePositionDraft();
    // A draft that went out, with its last known order: a card made for it again only checks
    // its status.
    void positionDraftSent(const QString &id, const QJsonObject &order);
    std::optional<QJsonObject> sentPositionOrder(const QString &id) const;
    // The native chart's position menu picked a position: a pending change of another one goes.
    void nativePositionSelected(const QString &ticket);

    // --- Preferences, instrument and timeframe ---
    static constexpr int kSavePrefsDelayMs = 500;
    static const QString kPreferencesNotice; // the key of a failed save's notice
    // The "preferences" document as the page saves it now.
    QJsonObject preferencesDocument();
    // Saves the whole document; a clash with another session's save reloads it, lays the page's
    // choices over it and saves once more. A failure becomes a notice; nothing is rolled back.
    QCoro::Task<> savePrefs();
    // The dock's settings: kept at once, saved once 500 ms after the last report.
    void manualChanged(QJsonObject manual);
    const QTimer &savePrefsTimer() const { return m_savePrefsTimer; }
    // Waits for the native chart's edits before the page leaves the chart: true when it may.
    // The screen sets it; without it the page may always leave.
    std::function<QCoro::Task<bool>()> finishEditing;
    // Switches the chart; returns when the switch is done or refused.
    QCoro::Task<> selectInstrument(QString instrument);
    // Switches the timeframe; returns once the switch has started.
    QCoro::Task<> frame(QString code);

    // --- Indicator controls ---
    bool onChart(const QString &family) const;
    // The displayed snapshot already holds the family as it is wanted now.
    bool hasStudyCalculation(const QString &family);
    // After a switch of the family: a new calculation, or a redraw of the snapshot held.
    void refreshIndicatorPresentation(const QString &family);
    // "Add" (true) and "Remove" (false): both switches of the family.
    void setFamilyOnChart(const QString &family, bool on);
    // "Show" or "Hide".
    void flipFamilyShown(const QString &family);
    void setTressaneOnChart(bool on);
    // Settings applied from an editor: saved, then a fresh calculation.
    QCoro::Task<> applyFamilySettings(QString family, QJsonObject settings);
    void toggleIndicatorLabels();
    // The alert sheet saved changed rules: the server evaluates them from the start.
    void alertRulesChanged();

    // --- Options menu ---
    const std::optional<PriceRange> &priceRange() const { return m_priceRange; }
    // Back to the newest candles, 100 bars and the automatic price scale.
    void resetChart();
    // A price range that keeps the open trades and the latest candles in view.
    void focusTrades();
    // The painted chart's tool: the same range over the newest 48 candles, in one redraw.
    void focusOpenTrades();
    // "showPositions" or "showHistory" of the quick-trade settings, turned and saved.
    void flipManual(const QString &key);
    bool chartExpanded() const { return m_chartExpanded; }
    void setChartExpanded(bool expanded);
    // Removes the last drawing of the painted chart; it goes out with the next preferences save.
    void undoDrawing();
    // A full-chart page goes over this one: its chart work stops until uncover().
    void coverForFullChart();
    // The full-chart page closed: the page reads its preferences again and loads.
    void uncover();

    // --- Painted chart ---
    static const QString kDrawingColour; // "#0a84ff"
    // The position line within 14 pixels of the point; stop and target lines only with protectionOnly.
    std::optional<PaintedTradeHit> tradeHit(const ChartGeometry &geometry, QPointF point, bool protectionOnly = false);
    void pointerDown(QPointF point) { m_lastPointer = point; }
    // A tap on a position line reviews it; elsewhere the active tool acts. `labels` are those the
    // painter places for this geometry.
    void tapChart(const ChartGeometry &geometry, QPointF point, const QList<ChartAnnotation> &labels);
    // Back to the automatic price range, without crosshair.
    void doubleTapChart();
    void scaleStart(const ChartGeometry &geometry, QPointF focal, int pointers);
    void scaleUpdate(const ChartGeometry &geometry, QPointF focal, double scale);
    void scaleEnd(const ChartGeometry &geometry);
    // The tool row's reset: 48 candles, the newest in view, the live chart loaded afresh.
    void resetPaintedView();
    void chartTool(const QString &tool);
    void setChartSize(QSizeF size) { m_chartSize = size; }
    QSizeF chartSize() const { return m_chartSize; }
    void setVisibleBars(double bars) { m_visibleBars = bars; }
    const QString &activeTool() const { return m_activeTool; }
    const std::optional<QJsonObject> &drawingDraft() const { return m_drawingDraft; }
    const std::optional<QPointF> &crosshair() const { return m_crosshair; }
    const std::optional<QString> &crosshairValue() const { return m_crosshairValue; }
    const std::optional<PaintedTradeHit> &lineDrag() const { return m_lineDrag; }

    // --- Bar replay ---
    static const QString kReplayNeedsCandles; // "Bar Replay needs two loaded, completed candles."
    static const QString kReplayNotice;       // the key of its notice
    static constexpr int kReplayNoticeMs = 4000;
    bool canStartReplay();
    // The screen writes the chart's pending edits meanwhile.
    void setFinishingEdit(bool finishing) { m_finishingEdit = finishing; }
    // The chart's appearance and studies as they stand, and the flush of its edits; the screen sets them.
    std::function<std::optional<NativeChartAppearance>()> replayAppearance;
    std::function<QList<chart::NativeStudyConfiguration>()> replayStudies;
    QCoro::Task<> startReplay();
    void exitReplay();
    // The maker's indicator values as known before `before`; none when the answer reaches past the
    // last of `bars`, fails or comes too late.
    QCoro::Task<std::shared_ptr<const NativeCompanyChartData>> replayIndicators(qint64 before, QList<Bar> bars);

    // --- History browsing ---
    static const QString kNoCandlesOnDate; // "No downloaded candles on this date."
    // Asks for a day among the archived ones (none when dismissed); the screen sets it.
    std::function<QCoro::Task<std::optional<QDate>>(QDate first, QDate last)> chooseHistoryDate;
    QCoro::Task<> browseHistory();
    // The native chart's go-to-time: true when an archive page covering the time is now shown.
    QCoro::Task<bool> goToNativeChartTime(double time);
    const std::optional<Bar> &historyAnchor() const { return m_historyAnchor; }

    // --- Layouts ---
    // The whole terminal setup the saved-layouts sheet stores.
    QJsonObject layoutSnapshot();
    void restoreLayout(const QJsonObject &layout);
    qint64 advancedLayoutGeneration() const { return m_advancedLayoutGeneration; }
    // Carries an advanced layout cached on this device into the preferences, once per prepare.
    QCoro::Task<> restoreAdvancedLayout(QString owner, QString accountId, QString generation, qint64 layoutGeneration);

Q_SIGNALS:
    // The screen redraws.
    void changed();
    // The alert watching status was replaced.
    void alertStatusChanged();
    // A live price moved the last candle: only the chart needs drawing again.
    void liveBarsChanged();
    // A short notice for the member (the history downloading, paused or full), shown for `ms`.
    void notice(const QString &key, const QString &text, int ms);

private:
    struct Captured {
        QString owner;
        QString accountId;
        QString session;
        qint64 generation = 0;
        QString display;
    };

    static QCoro::Task<> runPrepare(QPointer<TerminalPageState> self);
    static QCoro::Task<> runLoad(QPointer<TerminalPageState> self, TerminalLoadFlags flags);
    static QCoro::Task<> probeAccess(QPointer<TerminalPageState> self, bool replaying);
    static QCoro::Task<> failLoad(QPointer<TerminalPageState> self, Captured captured, TerminalLoadFlags flags,
                                  DezApiError failure);
    bool sameIdentity(const Captured &captured) const;
    bool sameGeneration(const Captured &captured) const;
    bool current(const Captured &captured);
    QCoro::Task<QJsonObject> request(QJsonObject body, QString timeframe);
    void applyFamilies(const QJsonObject &source);
    void readChoices(const QJsonObject &source);
    void rememberChart(const QString &key, const QJsonObject &chart);
    void keepOnlyChart(const QString &key);
    void resetAlerts();
    void armRefresh(int ms);
    void finishLoad(const Captured &captured);
    void backOff();
    void stopWork();
    QJsonValue workspaceRules();
    static QCoro::Task<> runSavePrefs(QPointer<TerminalPageState> self);
    static QCoro::Task<> runPositionAction(QPointer<TerminalPageState> self, QJsonObject position, QString action,
                                           PositionActionOptions options);
    // The first open position with that ticket, read for the identity; none when missing.
    std::optional<NativeBrokerPosition> livePosition(const QString &ticket, const NativeChartIdentity &identity) const;
    static QCoro::Task<> runRestoreAdvancedLayout(QPointer<TerminalPageState> self, QString owner, QString accountId,
                                                  QString generation, qint64 layoutGeneration);
    static QCoro::Task<> runStartReplay(QPointer<TerminalPageState> self);
    static QCoro::Task<std::shared_ptr<const NativeCompanyChartData>> runReplayIndicators(
        QPointer<TerminalPageState> self, qint64 before, QList<Bar> bars);
    static QCoro::Task<> runBrowseHistory(QPointer<TerminalPageState> self);
    static QCoro::Task<bool> runGoToNativeChartTime(QPointer<TerminalPageState> self, double time);
    // Shows an archive page at an anchor candle, as history browsing.
    void showHistoryPage(QJsonObject page, const Bar &anchor, std::optional<double> rightOffset);
    static QCoro::Task<> runSelectInstrument(QPointer<TerminalPageState> self, QString instrument);
    static QCoro::Task<> runFrame(QPointer<TerminalPageState> self, QString code);
    static QCoro::Task<> runApplyFamilySettings(QPointer<TerminalPageState> self, QString family, QJsonObject settings);
    static QCoro::Task<bool> mayLeaveChart(QPointer<TerminalPageState> self);
    // Forgets the position draft and its busy flag without a redraw.
    void dropPositionDraft();
    static QCoro::Task<> runPrepareArchive(QPointer<TerminalPageState> self, QJsonObject chart);
    static QCoro::Task<> runSyncHistory(QPointer<TerminalPageState> self);
    static QCoro::Task<> runOlder(QPointer<TerminalPageState> self);
    QJsonObject historyBody(double before) const;
    std::optional<double> historyTarget() const;
    void cleanArchives(const QString &keep);
    void historyFailed(qint64 generation, const Failure &failure);
    // The screen redraws; a live price out of step with the chart is put right after it.
    void redraw();
    // With its candles when the caller has read them already.
    void replaceChart(QJsonObject chart, std::optional<QList<Bar>> candles = std::nullopt)
    {
        m_chart = std::move(chart);
        m_chartCandles = std::move(candles);
        ++m_chartRevision;
    }

    QPointer<DezStore> m_store;
    std::optional<QJsonObject> m_setup;
    bool m_active = false;
    bool m_closed = false;
    bool m_shown = false;
    bool m_observing = false;
    QMetaObject::Connection m_lifecycle;

    QString m_instrument = QStringLiteral("XAU_USD");
    QString m_timeframe = QStringLiteral("M5");
    QJsonObject m_prefs;
    QJsonObject m_chart;
    mutable std::optional<QList<Bar>> m_chartCandles; // of m_chart, read on first use
    qint64 m_chartRevision = 0;
    std::optional<TerminalReplay> m_replay;
    bool m_showingCachedView = false;
    bool m_chartAccessDenied = false;
    QJsonObject m_chartInputs;
    std::optional<QDateTime> m_nextRefreshAt;
    ChartLivePrice m_livePrice;
    QString m_liveBarsKey;
    QTimer m_liveWindowTimer;
    bool m_snapshotLive = false;
    ChartLayoutCache m_chartLayouts;
    bool m_readsAllowed = true;
    qint64 m_advancedLayoutGeneration = 0;
    QString m_layoutOwner;
    QString m_layoutAccount;
    TerminalBrokerBindings m_brokerBindings;
    std::shared_ptr<NativeLayoutRepository> m_layoutRepository = std::make_shared<NativeLayoutRepository>();
    bool m_frameSwitching = false;
    QList<QPair<QString, QJsonObject>> m_chartCache; // first inserted first
    QHash<QString, QJsonObject> m_alertCursors;
    ChartAlertStatus m_alertStatus;
    ChartAlertAnnouncer m_alerts;
    QList<QJsonObject> m_nativeDrawings;
    std::optional<qint64> m_drawingsRevision;
    std::optional<QString> m_error;
    bool m_loading = false;
    bool m_indicatorLabels = true;
    bool m_tradeDockVisible = true;
    QList<QJsonObject> m_openPositions;
    QList<QJsonObject> m_positionHistory;
    bool m_covered = false;
    std::optional<QJsonObject> m_positionDraft;
    std::optional<NativeChartIdentity> m_positionDraftIdentity;
    bool m_positionDraftOnChart = false; // made on the native chart, which draws the positions
    bool m_positionBusy = false;
    QHash<QString, QJsonObject> m_sentPositionDrafts;
    bool m_olderLoading = false;
    bool m_olderExhausted = false;
    std::shared_ptr<ChartArchive> m_archive;
    QString m_archiveKey;
    int m_historyFailures = 0;
    std::optional<QDateTime> m_historyRetryAt;
    std::unique_ptr<ChartPriceWatch> m_livePriceSubscription;
    QString m_livePriceInstrument;
    QTimer m_livePriceCloseTimer;
    bool m_liveSyncQueued = false;
    TerminalTiming m_timing;
    QTimer m_refreshTimer;
    bool m_historySyncing = false;
    bool m_historyRequestActive = false;
    bool m_historyStopped = false;
    bool m_browsingHistory = false;
    qint64 m_archiveGeneration = 0;
    qint64 m_loadGeneration = 0;
    int m_refreshSeconds = kRefreshSeconds;
    double m_visibleBars = 48;
    double m_rightOffset = 0;
    DisplayCacheInputsMemo m_displayMemo;
    QTimer m_savePrefsTimer;
    std::optional<PriceRange> m_priceRange;
    bool m_chartExpanded = false;

    bool m_finishingEdit = false;
    QSizeF m_chartSize;
    std::optional<QPointF> m_lastPointer;
    double m_gestureStartBars = 0;
    double m_gestureStartOffset = 0;
    double m_gestureStartX = 0;
    double m_gestureStartY = 0;
    double m_gestureStartStep = 1;
    double m_gestureHeight = 1;
    PriceRange m_gestureStartRange;
    bool m_gestureOnPriceAxis = false;
    bool m_gestureHadRange = false;
    std::optional<PaintedTradeHit> m_lineDrag;
    std::optional<QPointF> m_crosshair;
    std::optional<QString> m_crosshairValue;
    QString m_activeTool = QStringLiteral("crosshair");
    std::optional<QJsonObject> m_drawingDraft;
    std::optional<Bar> m_historyAnchor;
};

} // namespace dez
