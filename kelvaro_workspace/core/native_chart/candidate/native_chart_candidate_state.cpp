#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_state.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/chart_data/native_chart_interval.h"
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_controller.h"
#include "kelvaro_workspace/core/native_chart/drawings/market_drawings_repository.h"
#include "kelvaro_workspace/core/native_chart/drawings/market_drawings_session.h"
#include "kelvaro_workspace/core/native_chart/drawings/volume_projection.h"
#include "kelvaro_workspace/core/native_chart/model/chart_display.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"
#include "kelvaro_workspace/core/native_chart/model/layout_repository.h"

#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <vector>

namespace dez {

const QString NativeChartCandidateState::kCursor = QStringLiteral("cursor");
const QString NativeChartCandidateState::kStudiesOverBound =
    QStringLiteral("Saved study identities exceed the supported bound");

namespace {

constexpr QSizeF kUnlaidSize(600, 400);

double intervalSeconds(const QString &timeframe)
{
    const std::optional<int> seconds = nativeChartIntervalSeconds(timeframe);
    return seconds ? double(*seconds) : 300.0;
}

bool sameIdentity(const NativeChartCandidateParams &a, const NativeChartCandidateParams &b)
{
    return a.sameAccountScope(b) && a.instrument == b.instrument && a.timeframe == b.timeframe;
}

} // namespace

NativeChartCandidateState::NativeChartCandidateState(NativeChartCandidateParams params, Services services,
                                                     QObject *parent)
    : QObject(parent)
    , m_params(std::move(params))
    , m_services(std::move(services))
    , m_volumeCache(std::make_shared<NativeVolumeDrawingCache>())
    , m_activeTool(kCursor)
    , m_clock(DezTime::now())
{
    m_params.check();
    m_settleTimer.setSingleShot(true);
    m_clockTimer.setInterval(1000);
    connect(&m_clockTimer, &QTimer::timeout, this, &NativeChartCandidateState::tickClock);
}

NativeChartCandidateState::~NativeChartCandidateState()
{
    dispose();
}

void NativeChartCandidateState::mount()
{
    if (m_mounted || m_disposed)
        return;
    m_appearance = m_params.initialAppearance.value_or(NativeChartAppearance());
    if (m_params.replayClock)
        m_clock = *m_params.replayClock;
    m_clockTimer.start();
    m_view.setBarInterval(intervalSeconds(m_params.timeframe));
    if (m_params.controller)
        m_params.controller->attach(this);
    m_mounted = true;
    m_studies = std::make_unique<chart::NativeChartStudyController>(identity(), [this] { changed(); },
                                                                    m_services.calculator, m_services.queue);
    giveStudyData();
    addStudies(m_params.initialStudyConfigurations);
    resetDrawingHistory();
    syncAppearanceCamera();
    openMarketSession();
    openLayoutSession();
    m_suppressChanges = false;
    reportVisibleRange();
}

void NativeChartCandidateState::update(NativeChartCandidateParams params)
{
    params.check();
    if (!m_mounted) {
        m_params = std::move(params);
        return;
    }
    // The new controller first: one held by another chart refuses the whole change.
    if (params.controller != m_params.controller) {
        if (params.controller)
            params.controller->attach(this);
        if (m_params.controller)
            m_params.controller->detach(this);
    }
    const NativeChartCandidateParams old = std::exchange(m_params, std::move(params));
    // The page tells its candles again in a new list at each redraw; the same candles keep the
    // list the painted base was drawn from.
    if (!m_params.bars.isSharedWith(old.bars) && m_params.bars == old.bars)
        m_params.bars = old.bars;
    const NativeChartCandidateParams &now = m_params;

    if (now.replayClock && now.replayClock != old.replayClock) {
        m_clock = *now.replayClock;
        Q_EMIT clockChanged();
    }
    m_suppressChanges = true;

    bool sessionsReopened = false;
    if (sameIdentity(old, now)) {
        if ((now.dataRevision != old.dataRevision || now.bars.size() != old.bars.size()) && !m_view.follow()
            && !old.bars.isEmpty() && !now.bars.isEmpty())
            keepLeftEdgeBar(old.bars);
    } else {
        const bool sameSession = now.sameAccountScope(old);
        const bool sameMarket = sameSession && now.instrument == old.instrument;
        if (sameMarket && now.timeframe != old.timeframe && m_appearance.saveLeftEdgeOnIntervalChange()
            && !old.bars.isEmpty()) {
            const NativeViewGeometry before(old.bars, m_view, m_chartSize.value_or(kUnlaidSize), m_appearance,
                                            old.precision);
            m_intervalLeftEdgeTime = before.time(0);
        } else if (!sameMarket) {
            m_intervalLeftEdgeTime.reset();
        }
        m_previewAppearance.reset();
        const QList<chart::NativeStudyConfiguration> carried = sameSession ? studyConfigurations()
                                                                    : QList<chart::NativeStudyConfiguration>();
        ++m_chartGeneration;
        m_interaction.transientDrawing.reset();
        m_interaction.activePointers.clear();
        m_interaction.freshPress = false;
        m_settleTimer.stop();
        m_gestureActive = false;
        m_studies->changeIdentity(identity());
        const bool keepMarket = m_marketSession && now.marketDrawings == old.marketDrawings && now.owner == old.owner
            && now.instrument == old.instrument;
        if (!keepMarket) {
            m_drawings.clear();
            openMarketSession();
        }
        clearEditing();
        m_interaction.lastTapDrawingId.reset();
        m_interaction.lastTapTime.reset();
        m_interaction.hoverAnchor.reset();
        m_interaction.hoverHit.reset();
        m_interaction.toolbarOffset.reset();
        m_interaction.drawingDragByLongPress = false;
        m_interaction.newPositionDrag = false;
        m_chartNotice.reset();
        m_activeTool = kCursor;
        m_view.fit(double(now.bars.size()));
        if (!sameMarket) {
            m_appearance = NativeChartAppearance();
            m_palette = NativeDrawingPalette();
        }
        m_reportedRange.reset();
        setCrosshair(std::nullopt);
        giveStudyData();
        addStudies(carried);
        resetDrawingHistory();
        openLayoutSession(sameMarket);
        // A new repository came with the new identity: both sessions were opened on it just now.
        sessionsReopened = true;
    }

    if (!sessionsReopened) {
        if (now.marketDrawings != old.marketDrawings) {
            m_drawings.clear();
            openMarketSession();
            resetDrawingHistory();
            openLayoutSession();
        } else if (now.layoutRepository != old.layoutRepository) {
            openLayoutSession();
        }
    }

    if (now.brokerScope != old.brokerScope) {
        m_interaction.liveDragByLongPress = false;
        m_interaction.liveDragByScale = false;
        // A renewed broker scope may resolve a layout the old one could not restore.
        if (now.brokerScope && m_layoutSession && m_layoutSession->restoreFailed() && !m_layoutSession->edited())
            openLayoutSession();
    }

    m_view.setBarInterval(intervalSeconds(now.timeframe));
    restoreIntervalLeftEdge();
    syncAppearanceCamera();
    giveStudyData();
    m_suppressChanges = false;
    if (now.dataRevision != old.dataRevision)
        m_reportedRange.reset();
    reportVisibleRange();
    rebuild();
}

void NativeChartCandidateState::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    if (!m_mounted)
        return;
    // What is pending is written on the way out; a host that flushes after this learns whether it was.
    const SharedTask<bool> leftWrites = startFlush();
    if (m_params.controller)
        m_params.controller->detach(this, leftWrites);
    m_settleTimer.stop();
    m_clockTimer.stop();
    if (m_studies)
        m_studies->dispose();
    if (m_layoutSession)
        m_layoutSession->dispose();
    if (m_marketSession)
        m_marketSession->dispose();
    m_mounted = false;
}

// ---- layout ----

NativeChartDocument NativeChartCandidateState::document(bool withStudies) const
{
    QList<OrderedJson> studies;
    if (withStudies && m_studies) {
        for (const chart::NativeStudyInstance &entry : m_studies->entries())
            studies.append(entry.configuration.toJson());
    }
    return NativeChartDocument(m_params.owner, m_params.accountId, m_params.instrument, m_params.timeframe, m_drawings,
                               studies, m_appearance, m_palette, m_marketSession != nullptr);
}

void NativeChartCandidateState::persistDocument()
{
    const NativeChartDocument current = document();
    if (m_params.onDocumentChanged)
        m_params.onDocumentChanged(current);
    // The session reports a failed or held save through its failure callback.
    if (m_layoutSession)
        startDetached(m_layoutSession->save(current));
    if (m_marketSession)
        m_marketSession->save(m_drawings);
}

QCoro::Task<bool> NativeChartCandidateState::flushDocuments()
{
    return flushSessions(m_layoutSession, m_marketSession);
}

SharedTask<bool> NativeChartCandidateState::startFlush() const
{
    return SharedTask<bool>::start(flushSessions(m_layoutSession, m_marketSession));
}

QCoro::Task<bool> NativeChartCandidateState::flushSessions(std::shared_ptr<NativeLayoutSession> layout,
                                                           std::shared_ptr<NativeMarketDrawingsSession> market)
{
    bool written = true;
    if (layout)
        written = co_await layout->flush();
    bool kept = true;
    if (market)
        kept = co_await market->flush();
    co_return written && kept;
}

void NativeChartCandidateState::restoreDocument(const NativeChartDocument &saved)
{
    QList<chart::NativeStudyConfiguration> studies;
    QSet<QString> ids;
    for (const QJsonObject &map : saved.studies()) {
        chart::NativeStudyConfiguration configuration = chart::NativeStudyConfiguration::read(map);
        if (ids.contains(configuration.id()) || ids.size() >= chart::NativeChartStudyController::kMostStudies)
            throw FormatError(kStudiesOverBound);
        ids.insert(configuration.id());
        studies.append(std::move(configuration));
    }
    if (!m_mounted)
        return;
    m_suppressChanges = true;
    for (const chart::NativeStudyInstance &entry : m_studies->entries())
        m_studies->remove(entry.configuration.id());
    if (!m_marketSession)
        m_drawings = saved.drawings();
    else if (!saved.marketDrawings())
        m_marketSession->adopt(saved.drawings());
    m_appearance = saved.appearance();
    m_previewAppearance.reset();
    syncAppearanceCamera();
    m_palette = saved.drawingPalette();
    clearEditing();
    m_interaction.transientDrawing.reset();
    ++m_chartGeneration;
    resetDrawingHistory();
    addStudies(studies);
    m_suppressChanges = false;
    reportVisibleRange();
    ++m_sceneRevision;
    rebuild();
}

void NativeChartCandidateState::drawingsRevision(qint64 revision)
{
    if (m_marketSession)
        m_marketSession->refresh(revision);
}

void NativeChartCandidateState::openMarketSession()
{
    if (m_marketSession) {
        m_marketSession->dispose(); // it makes its last sync
        m_marketSession.reset();
    }
    if (!m_params.marketDrawings)
        return;
    QPointer<NativeChartCandidateState> self(this);
    m_marketSession = m_params.marketDrawings->open(
        m_params.owner, m_params.instrument,
        [self](const QList<NativeDrawing> &drawings) {
            if (self)
                self->applyMarketDrawings(drawings);
        },
        [self](const QString &message) {
            if (self && self->m_mounted) {
                self->m_chartNotice = message;
                self->rebuild();
            }
        },
        [self] { return self && self->m_mounted && self->drawingInProgress(); });
    // A chart that waits for the kept set before its first picture draws it now, with or without one.
    m_marketSession->whenOpened([self] {
        if (self)
            self->rebuild();
    });
}

void NativeChartCandidateState::openLayoutSession(bool preserveSettings)
{
    if (m_layoutSession) {
        m_layoutSession->dispose();
        m_layoutSession.reset();
    }
    if (!m_params.layoutRepository)
        return;
    QPointer<NativeChartCandidateState> self(this);
    auto opened = std::make_shared<NativeLayoutSession *>(nullptr);
    auto session = std::make_shared<NativeLayoutSession>(
        m_params.layoutRepository,
        [self, opened, preserveSettings](const NativeChartDocument &saved) {
            if (self)
                self->layoutRestored(*opened, preserveSettings, saved);
        },
        [self](const QString &message) {
            if (self && self->m_mounted) {
                self->m_chartNotice = message;
                self->rebuild();
            }
        });
    NativeLayoutSession *raw = session.get();
    *opened = raw;
    m_layoutSession = session;
    startDetached(runLayoutOpen(self, raw, session->open(identity()), preserveSettings));
}

QCoro::Task<> NativeChartCandidateState::runLayoutOpen(QPointer<NativeChartCandidateState> self,
                                                       NativeLayoutSession *session, QCoro::Task<> opening,
                                                       bool preserveSettings)
{
    try {
        co_await std::move(opening);
    } catch (const std::exception &) {
        // A saved layout that could not be applied: the session has shown why and holds autosave.
        co_return;
    }
    if (self && self->m_mounted && self->m_layoutSession.get() == session && preserveSettings)
        self->persistDocument();
}

void NativeChartCandidateState::layoutRestored(NativeLayoutSession *session, bool preserveSettings,
                                               const NativeChartDocument &saved)
{
    if (!m_mounted || m_layoutSession.get() != session)
        return;
    m_chartNotice.reset();
    if (!preserveSettings) {
        restoreDocument(saved);
        return;
    }
    QList<OrderedJson> studies;
    for (const chart::NativeStudyConfiguration &configuration : studyConfigurations())
        studies.append(configuration.toJson());
    restoreDocument(NativeChartDocument(saved.owner(), saved.account(), saved.symbol(), saved.timeframe(),
                                        saved.drawings(), studies, m_appearance, m_palette, saved.marketDrawings()));
}

// ---- camera and range ----

NativeViewGeometry NativeChartCandidateState::geometry(QSizeF fallback, const NativeChartAppearance &appearance) const
{
    return NativeViewGeometry(m_params.bars, m_view, m_chartSize.value_or(fallback), appearance, m_params.precision);
}

void NativeChartCandidateState::reportVisibleRange()
{
    if (m_gestureActive || m_rangeReportPending || !m_params.onVisibleRangeChanged)
        return;
    m_rangeReportPending = true;
    Q_EMIT frameRequested();
}

void NativeChartCandidateState::frameDrawn()
{
    Q_EMIT frameFinished();
    // The report reads the chart as this frame left it, so it needs no generation of its own.
    if (!m_rangeReportPending)
        return;
    m_rangeReportPending = false;
    if (!m_mounted || m_gestureActive || !m_params.onVisibleRangeChanged)
        return;
    const qsizetype n = m_params.bars.size();
    if (n == 0)
        return;
    const double v = m_view.visibleBars();
    const double x = double(n) - v - m_view.rightOffset();
    const qsizetype first = qsizetype(std::max(0.0, std::floor(x)));
    const qsizetype end = qsizetype(std::max(0.0, std::min(double(n), std::ceil(x + v))));
    if (first >= end)
        return;
    const std::optional<int> interval = nativeChartIntervalSeconds(m_params.timeframe);
    if (!interval)
        return;
    const qint64 start = qint64(std::trunc(m_params.bars.at(first).time));
    const qint64 last = qint64(std::trunc(m_params.bars.at(end - 1).time)) + *interval - 1;
    std::optional<NativeChartTimeRange> range;
    try {
        range.emplace(start, last);
    } catch (const NativeChartArgumentError &) {
        return; // bars outside the chart's time bounds cannot be reported
    }
    if (range == m_reportedRange)
        return;
    m_reportedRange = range;
    m_params.onVisibleRangeChanged(*range);
}

void NativeChartCandidateState::syncAppearanceCamera()
{
    if (m_view.priceScaleMode() != m_appearance.priceScaleMode())
        m_view.setScaleMode(m_appearance.priceScaleMode());
    if (m_view.inverted() != m_appearance.invertScale())
        m_view.setInverted(m_appearance.invertScale());
    double plotWidth = kUnlaidPlotWidth;
    try {
        if (m_chartSize)
            plotWidth = std::max(m_chartSize->width() - geometry(kUnlaidSize, m_appearance).metrics().axisWidth, 1.0);
    } catch (const Failure &) {
        // Bars no price scale can hold: the chart shows why over its last frame, and the margin
        // is measured again once the data can be drawn.
    }
    const double v = m_view.visibleBars();
    const double margin = nativeChartRightMarginBars(m_appearance, plotWidth / v, v);
    m_view.setRightMarginBars(margin);
    const QString &mode = m_appearance.rightMarginMode();
    if (mode == u"percentage")
        m_view.setRightMarginFraction(m_appearance.rightMargin() / 100);
    else if (mode == u"pixels")
        m_view.setRightMarginFraction(m_appearance.rightMargin() / plotWidth);
    else
        m_view.setRightMarginFraction(std::nullopt);
    if (m_view.follow())
        m_view.update(double(m_params.bars.size()), v, -margin, true);
}

void NativeChartCandidateState::fitChart()
{
    m_settleTimer.stop();
    m_view.fit(double(m_params.bars.size()));
    syncAppearanceCamera();
    setCrosshair(std::nullopt);
    reportVisibleRange();
}

void NativeChartCandidateState::changePriceScale(const QString &mode, std::optional<bool> inverted)
{
    QJsonObject json = m_appearance.toJson();
    json.insert(QStringLiteral("priceScaleMode"), mode);
    json.insert(QStringLiteral("invertScale"), inverted.value_or(m_view.inverted()));
    NativeChartAppearance next = NativeChartAppearance::read(json, m_appearance.companyVisibility());
    m_view.setScaleMode(mode);
    m_appearance = std::move(next);
    ++m_sceneRevision;
    rebuild();
    if (inverted)
        m_view.setInverted(*inverted);
    persistDocument();
}

void NativeChartCandidateState::toggleChartTimeFormat()
{
    editAppearance(QStringLiteral("timeHours"), m_appearance.timeHours() == u"12" ? QStringLiteral("24") : QStringLiteral("12"));
}

void NativeChartCandidateState::editAppearance(const QString &key, const QString &value)
{
    QJsonObject json = m_appearance.toJson();
    json.insert(key, value);
    NativeChartAppearance next = NativeChartAppearance::read(json, m_appearance.companyVisibility());
    if (m_layoutSession)
        m_layoutSession->noteUserEdit();
    m_appearance = std::move(next);
    ++m_sceneRevision;
    rebuild();
    persistDocument();
}

double NativeChartCandidateState::currentPriceToBarRatio() const
{
    if (!m_chartSize)
        return 1.0;
    const NativeViewGeometry pane = geometry(kUnlaidSize, m_previewAppearance.value_or(m_appearance));
    const double span = pane.transform().domainHigh() - pane.transform().domainLow();
    const double plotHeight = std::max(m_chartSize->height() - pane.metrics().timeHeight, 1.0);
    const double plotWidth = std::max(m_chartSize->width() - pane.metrics().axisWidth, 1.0);
    return span / plotHeight * plotWidth / m_view.visibleBars();
}

QCoro::Task<> NativeChartCandidateState::editChartSettings()
{
    if (!m_mounted || !m_services.settingsDialog)
        co_return;
    const qint64 generation = m_chartGeneration;
    QPointer<NativeChartCandidateState> self(this);
    NativeChartSettingsRequest request;
    request.appearance = m_appearance;
    request.dark = m_params.dark;
    request.priceToBarRatio = currentPriceToBarRatio();
    const bool rising = m_params.bars.isEmpty() || m_params.bars.constLast().close >= m_params.bars.constLast().open;
    request.defaultSymbolLineColor = nativeChartSymbolLineColor(m_appearance.forRendering(m_params.dark),
                                                                m_appearance.dark(m_params.dark), rising);
    request.preview = [self, generation](const NativeChartAppearance &draft) {
        if (!self || !self->m_mounted || self->m_chartGeneration != generation)
            return;
        self->m_previewAppearance = draft;
        ++self->m_sceneRevision;
        self->rebuild();
    };
    request.loadTemplates = m_params.loadAppearanceTemplates;
    request.saveTemplates = m_params.saveAppearanceTemplates;
    const SettingsDialog dialog = m_services.settingsDialog;
    const std::optional<NativeChartAppearance> answer = co_await dialog(std::move(request));
    // A restore or a change of identity has dropped the preview already.
    if (!self || !self->m_mounted || self->m_chartGeneration != generation)
        co_return;
    self->m_previewAppearance.reset();
    ++self->m_sceneRevision;
    self->rebuild();
    if (!answer)
        co_return;
    if (self->m_layoutSession)
        self->m_layoutSession->noteUserEdit();
    self->m_appearance = *answer;
    ++self->m_sceneRevision;
    self->rebuild();
    self->syncAppearanceCamera();
    self->reportVisibleRange();
    self->persistDocument();
}

// ---- studies ----

void NativeChartCandidateState::addStudies(const QList<chart::NativeStudyConfiguration> &configurations)
{
    QSet<QString> added;
    for (const chart::NativeStudyInstance &entry : m_studies->entries())
        added.insert(entry.configuration.id());
    for (const chart::NativeStudyConfiguration &configuration : configurations) {
        if (added.contains(configuration.id()))
            continue;
        // Past the controller's bound the rest are left out rather than refusing the chart.
        if (added.size() >= chart::NativeChartStudyController::kMostStudies)
            break;
        added.insert(configuration.id());
        // The calculation's outcome lands in the study's entry; the task itself only waits for it.
        startDetached(m_studies->add(configuration));
    }
}

void NativeChartCandidateState::giveStudyData()
{
    // The controller keeps everything for the revision it holds: the bars are not copied for it.
    if (!m_params.dataRevision.isEmpty() && m_studies->revision() == m_params.dataRevision)
        return;
    m_studies->setData(std::vector<Bar>(m_params.bars.cbegin(), m_params.bars.cend()), m_params.dataRevision,
                       m_params.barsHistory);
}

QList<chart::NativeStudyConfiguration> NativeChartCandidateState::studyConfigurations() const
{
    QList<chart::NativeStudyConfiguration> list;
    if (!m_studies)
        return list;
    for (const chart::NativeStudyInstance &entry : m_studies->entries())
        list.append(entry.configuration);
    return list;
}

void NativeChartCandidateState::removeStudy(const QString &id)
{
    m_studies->remove(id);
    persistDocument();
}

void NativeChartCandidateState::hideStudy(const QString &id)
{
    for (const chart::NativeStudyInstance &entry : m_studies->entries()) {
        if (entry.configuration.id() == id) {
            // The outcome lands in the study's entry.
            startDetached(m_studies->update(entry.configuration.copyWith()));
            persistDocument();
            return;
        }
    }
}

void NativeChartCandidateState::toggleMaximizedStudy(const QString &id)
{
    if (m_maximizedStudyId == id)
        m_maximizedStudyId.reset();
    else
        m_maximizedStudyId = id;
    rebuild();
}

std::optional<QString> NativeChartCandidateState::maximizedPaneStudy() const
{
    if (!m_maximizedStudyId || !m_studies)
        return std::nullopt;
    for (const chart::NativeStudyInstance &entry : m_studies->entries()) {
        if (entry.configuration.id() == *m_maximizedStudyId && entry.configuration.visible() && !entry.overlay()
            && (entry.result || entry.loading))
            return m_maximizedStudyId;
    }
    return std::nullopt;
}

// ---- what the view sets ----

void NativeChartCandidateState::setChartSize(QSizeF size)
{
    m_chartSize = size;
}

void NativeChartCandidateState::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    rebuild();
}

void NativeChartCandidateState::setGestureActive(bool active)
{
    m_gestureActive = active;
    if (active)
        m_rangeReportPending = false;
}

void NativeChartCandidateState::setCrosshair(std::optional<QPointF> point)
{
    if (m_crosshair == point)
        return;
    m_crosshair = point;
    Q_EMIT crosshairChanged();
}

void NativeChartCandidateState::setChartNotice(std::optional<QString> notice)
{
    m_chartNotice = std::move(notice);
    rebuild();
}

// ---- inner steps ----

void NativeChartCandidateState::changed()
{
    ++m_sceneRevision;
    if (m_mounted && !m_suppressChanges)
        Q_EMIT rebuildRequested();
}

void NativeChartCandidateState::rebuild()
{
    if (m_mounted)
        Q_EMIT rebuildRequested();
}

void NativeChartCandidateState::tickClock()
{
    // The server-corrected clock: a device clock that runs wrong must not move candle countdowns
    // or the times drawings are projected against.
    if (!m_params.liveData && !m_params.realtimeAnalysis)
        return;
    m_clock = DezTime::now();
    Q_EMIT clockChanged();
}

void NativeChartCandidateState::restoreIntervalLeftEdge()
{
    if (!m_intervalLeftEdgeTime || m_params.bars.isEmpty())
        return;
    const NativeViewGeometry now = geometry(kUnlaidSize, m_appearance);
    const double count = double(m_params.bars.size());
    const double b = now.barIndexAtTime(*m_intervalLeftEdgeTime);
    m_view.update(count, m_view.visibleBars(), count - m_view.visibleBars() - b - 0.5);
    m_intervalLeftEdgeTime.reset();
}

void NativeChartCandidateState::keepLeftEdgeBar(const QList<Bar> &oldBars)
{
    const double oldCount = double(oldBars.size());
    const double visible = m_view.visibleBars();
    const double left = oldCount - visible - m_view.rightOffset();
    const qsizetype anchor = std::clamp<qsizetype>(qsizetype(std::floor(left)), 0, oldBars.size() - 1);
    const double anchorTime = oldBars.at(anchor).time;
    const QList<Bar> &bars = m_params.bars;
    const auto found = std::lower_bound(bars.cbegin(), bars.cend(), anchorTime,
                                        [](const Bar &bar, double time) { return bar.time < time; });
    if (found == bars.cend() || found->time != anchorTime)
        return;
    const double i = double(found - bars.cbegin());
    const double count = double(bars.size());
    m_view.update(count, visible, count - visible - i - (left - double(anchor)));
}

void NativeChartCandidateState::clearEditing()
{
    m_selectedDrawingId.reset();
    m_interaction.textEditId.reset();
    m_interaction.placingText.reset();
    m_interaction.dragResult.reset();
    m_interaction.dragSource.reset();
    m_interaction.dragGeometry.reset();
    m_interaction.strokeGeometry.reset();
    m_interaction.strokeActive = false;
    m_interaction.draftAnchors.clear();
    resetDraftTap();
}

bool NativeChartCandidateState::drawingInProgress() const
{
    const Interaction &i = m_interaction;
    return !i.draftAnchors.isEmpty() || !i.liveStroke.isEmpty() || i.strokeActive || i.lastVertexTapTime
        || i.dragSource || i.dragResult || i.textEditId || i.placingText;
}

} // namespace dez

#include "moc_native_chart_candidate_state.cpp"
