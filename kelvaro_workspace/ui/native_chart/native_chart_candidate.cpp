/*
 * Draws the native chart as a widget and connects its state object to dialogs, child controls and
 * Qt's events. The picture is built in steps that are kept: a NativeScene made from the state,
 * m_base with the panes painted from it, and m_frame, which is the base plus the clock's layer.
 * Crosshair, legend and a running freehand stroke are painted over the frame in each paint event,
 * so a pointer move costs no new base. Signals of the state and the camera mark the step that has
 * gone stale, and paintEvent() renews what is marked. The scene holds pointers into the state and
 * must be dropped before it.
 */
#include "kelvaro_workspace/ui/native_chart/native_chart_candidate.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/native_chart/company/native_company_chart_data.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawing_ink.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawing_tools.h"
#include "kelvaro_workspace/core/native_chart/drawings/market_drawings_session.h"
#include "kelvaro_workspace/core/native_chart/drawings/volume_projection.h"
#include "kelvaro_workspace/core/native_chart/painters/native_live_painters.h"
#include "kelvaro_workspace/core/native_chart/painters/native_pane_painters.h"
#include "kelvaro_workspace/core/native_chart/view/chart_canvas_text.h"
#include "kelvaro_workspace/core/native_chart/view/native_chart_appearance_painter.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_panels.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_header.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_text_editor.h"
#include "kelvaro_workspace/ui/native_chart/native_live_position_layer.h"
#include "kelvaro_workspace/ui/native_chart/order_block_details.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_settings.h"
#include "kelvaro_workspace/ui/tools/confirm_action.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>

namespace dez {

namespace {
// Restores the painter however the painting inside ends.
class SavedPainter {
public:
    explicit SavedPainter(QPainter &canvas)
        : m_canvas(canvas)
    {
        m_canvas.save();
    }
    ~SavedPainter() { m_canvas.restore(); }
    // A copy would restore the painter a second time and upset the pairing with save().
    SavedPainter(const SavedPainter &) = delete;
    SavedPainter &operator=(const SavedPainter &) = delete;

private:
    QPainter &m_canvas;
};

// The view and the request are taken by value, so the coroutine's frame owns them while the dialog
// is open. A view that is gone before the start answers like a dialog without a choice.
QCoro::Task<std::optional<NativeChartAppearance>> openSettings(QPointer<NativeChartCandidate> view,
                                                               NativeChartSettingsRequest request)
{
    if (!view)
        co_return std::nullopt;
    co_return co_await showNativeChartSettings(view, std::move(request));
}

// A view that is gone counts as a "no", so nothing that needs confirmation goes ahead without the
// question having been asked.
QCoro::Task<bool> askChartQuestion(QPointer<NativeChartCandidate> view, NativeChartConfirmation question)
{
    if (!view)
        co_return false;
    co_return co_await confirmAction(view, question.title, question.text, question.confirmLabel);
}

// The chart's dialogs over its window; each answers none once the chart is gone.
template<typename T, typename Open>
QCoro::Task<std::optional<T>> whileShown(QPointer<NativeChartCandidate> view, Open open)
{
    if (!view)
        co_return std::nullopt;
    co_return co_await open(view.data());
}

// A study that is still loading counts as shown, which gives it its pane before its result
// arrives. One that has neither a result nor a load under way takes no space.
bool shown(const chart::NativeStudyInstance &study)
{
    return study.configuration.visible() && (study.result || study.loading);
}
} // namespace

// The services are put together first, since the state takes them over when it is built. Then the
// signals are connected, the header is made and the state is mounted, and the first layout comes
// last, at the size of the parent.
NativeChartCandidate::NativeChartCandidate(NativeChartCandidateParams params, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("native-chart-candidate"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setAttribute(Qt::WA_AcceptTouchEvents);
    NativeChartCandidateServices services;
    // The services and drag callbacks are handed to the state and may be called at a later time,
    // so they hold the widget by a pointer that turns null instead of by this.
    QPointer<NativeChartCandidate> self(this);
    services.settingsDialog = [self](NativeChartSettingsRequest request) {
        return openSettings(self, std::move(request));
    };
    services.confirm = [self](NativeChartConfirmation question) { return askChartQuestion(self, std::move(question)); };
    services.drawingSettings = [self](NativeDrawingSettingsRequest request) {
        return whileShown<NativeDrawing>(self, [request](QWidget *view) { return showNativeDrawingSettings(view, request); });
    };
    services.menu = [self](QList<NativeChartMenuItem> items, QPointF at) {
        return whileShown<QString>(self, [items, at](QWidget *view) { return showNativeChartMenu(view, items, at); });
    };
    services.timeJump = [self](NativeChartTimeZone zone, qint64 initial) {
        return whileShown<qint64>(self, [zone, initial](QWidget *view) { return showNativeChartTimeJump(view, zone, initial); });
    };
    services.timezonePicker = [self](QString current) {
        return whileShown<QString>(self, [current](QWidget *view) { return showNativeChartTimezonePicker(view, current); });
    };
    services.studyPicker = [self](QStringList names) {
        return whileShown<QString>(self, [names](QWidget *view) { return showNativeStudyPicker(view, names); });
    };
    services.studySettings = [self](chart::NativeStudyConfiguration configuration) {
        return whileShown<chart::NativeStudyConfiguration>(
            self, [configuration](QWidget *view) { return showNativeStudySettings(view, configuration); });
    };
    services.objects = [self](NativeChartObjectsRequest request) {
        return whileShown<QString>(self, [request](QWidget *view) { return showNativeChartObjects(view, request); });
    };
    m_state = std::make_unique<NativeChartCandidateState>(std::move(params), std::move(services));
    m_volumeCache = m_state->volumeDrawingCache();
    connect(m_state.get(), &NativeChartCandidateState::textFocusRequested, this, [this] {
        // The layout runs at once and not through scheduleLayout(), so that a text editor the
        // state has just asked for can exist before it is given the focus.
        layoutNow();
        if (m_textEditor)
            m_textEditor->setFocus(Qt::OtherFocusReason);
    });
    connect(m_state.get(), &NativeChartCandidateState::rebuildRequested, this, [this] {
        m_rebuild = true;
        update();
        scheduleLayout();
    });
    connect(m_state.get(), &NativeChartCandidateState::frameRequested, this, &NativeChartCandidate::frameRequested);
    // Countdowns, the zone label and drawings scored against now move with the clock; update()
    // does nothing while the chart is hidden.
    connect(m_state.get(), &NativeChartCandidateState::clockChanged, this, &NativeChartCandidate::clockTicked);
    // A camera move does not set m_rebuild: the scene reads the camera through a pointer, so
    // painting the same scene again already shows the new position.
    connect(&m_state->view(), &NativeChartCamera::changed, this, &NativeChartCandidate::baseChanged);
    connect(&m_state->view(), &NativeChartCamera::changed, this, &NativeChartCandidate::placeScaleBadges);
    // The position labels follow their prices as the camera moves.
    connect(&m_state->view(), &NativeChartCamera::changed, this, &NativeChartCandidate::placePositionLayer);
    // A pointer move repaints the crosshair and the legend over the kept base only.
    connect(m_state.get(), &NativeChartCandidateState::crosshairChanged, this, qOverload<>(&QWidget::update));
    connect(m_state.get(), &NativeChartCandidateState::crosshairChanged, this, &NativeChartCandidate::placePriceAlert);
    // Each new point of a freehand stroke repaints the stroke over the kept base, without a rebuild.
    connect(m_state.get(), &NativeChartCandidateState::liveStrokeChanged, this, qOverload<>(&QWidget::update));
    connect(m_state.get(), &NativeChartCandidateState::focusRequested, this, [this] { setFocus(Qt::OtherFocusReason); });
    connect(m_state.get(), &NativeChartCandidateState::orderBlockDetailsRequested, this,
            [this](const NativeOrderBlock &block) { startDetached(showNativeOrderBlockDetails(this, block)); });
    // The broker-position layer claims a drag that starts on one of its levels.
    NativeChartCandidateState::LiveDrag liveDrag;
    // The layer is tested at each call, since there may be none. begin then answers false, which
    // means the drag is not claimed.
    liveDrag.begin = [self](QPointF global) { return self && self->m_positionLayer && self->m_positionLayer->beginFromGlobal(global); };
    liveDrag.update = [self](QPointF global) {
        if (self && self->m_positionLayer)
            self->m_positionLayer->updateFromGlobal(global);
    };
    liveDrag.finish = [self] {
        if (self && self->m_positionLayer)
            self->m_positionLayer->finishManagedDrag();
    };
    m_state->setLiveDrag(std::move(liveDrag));
    setFocusPolicy(Qt::ClickFocus);
    m_longPressTimer = new QTimer(this);
    m_longPressTimer->setSingleShot(true);
    connect(m_longPressTimer, &QTimer::timeout, this, &NativeChartCandidate::startLongPress);
    // In the phone layout the header keeps only the chips; the phone toolbar has the rest.
    m_header = new NativeChartHeader(*m_state, this);
    // Comes after the connections above, so a signal sent while mounting finds its receiver.
    m_state->mount();
    // A kept copy that is slow to read holds the first picture no longer than this.
    QTimer::singleShot(kKeptDrawingsWaitMs, this, [this] {
        // Asked before the flag is set, because the flag itself ends the waiting. A repaint is
        // then requested only if this timer was what the picture still waited for.
        const bool waiting = waitsForKeptDrawings();
        m_keptDrawingsWaitOver = true;
        if (waiting)
            update();
    });
    // Made in its slot, the chart most often fills it: its first layout is at that width rather
    // than at a new widget's placeholder size, which its first resize would lay out again.
    if (parent)
        resize(parent->size());
    layoutNow();
}

NativeChartCandidate::~NativeChartCandidate()
{
    // The scene holds pointers to the state's camera, clock and crosshair, so it goes before the
    // state is disposed of.
    m_scene.reset();
    m_state->dispose();
}

double NativeChartCandidate::visibleBars() const
{
    return m_state->view().visibleBars();
}

double NativeChartCandidate::rightOffset() const
{
    return m_state->view().rightOffset();
}

void NativeChartCandidate::setParams(NativeChartCandidateParams params)
{
    m_state->update(std::move(params));
    m_rebuild = true;
    update();
    scheduleLayout();
}

// The cheap way in for a live price: the other parameters are copied from the state, and the
// header is refreshed only if the number of bars differs or it was stale before. Going from 500
// bars to 500 leaves it alone; 501 marks it.
void NativeChartCandidate::setLiveBars(QList<Bar> bars)
{
    NativeChartCandidateParams params = m_state->params();
    const bool sameCount = bars.size() == params.bars.size();
    params.bars = std::move(bars);
    // Kept across the update, which marks the header as stale by itself. Restoring the old value,
    // and not plain false, saves a refresh that was already due.
    const bool headerStale = m_headerStale;
    // Its refresh asks for a whole layout; of the bars the header only follows their number
    // (the studies' values follow the data revision, which a live price keeps).
    m_state->update(std::move(params));
    m_headerStale = headerStale || !sameCount;
    m_rebuild = true;
    update();
    // The pane's controls still follow the price axis, which the new price may widen.
    scheduleLayout(m_headerStale);
}

void NativeChartCandidate::frameRequested()
{
    // A hidden chart draws no frame; its report goes after this turn of the event loop instead.
    if (isVisible()) {
        update();
        return;
    }
    // Visibility is tested again in the later turn: if the chart has been shown by then, its paint
    // event makes the report.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible())
            m_state->frameDrawn();
    });
}

// Marks the picture and not the scene, so the next paint event draws the panes again from the
// scene it has.
void NativeChartCandidate::baseChanged()
{
    m_baseValid = false;
    update();
}

void NativeChartCandidate::clockTicked()
{
    // The clock key tells whether the tick changes something inside the base. If it is the same as
    // when the base was painted, the base stays and just the clock's layer is composed again.
    if (m_baseValid && m_scene && m_scene->clockKey() != m_baseClockKey)
        m_baseValid = false;
    m_frameValid = false;
    update();
}

NativeChartAppearance NativeChartCandidate::renderingAppearance() const
{
    // A preview, while there is one, goes before the stored appearance. value_or() returns a new
    // object, which the const reference keeps alive until the end of the method.
    const NativeChartAppearance &stored = m_state->previewAppearance().value_or(m_state->appearance());
    return stored.forRendering(m_state->params().dark);
}

// Shares the height between the header and the bottom area by weight: 12 for the main pane, 3 for
// each study, 4 for each company pane. With two studies, one company pane and 440 pixels free, the
// weights add up to 22 and a unit is 20 pixels: 240 for the main pane, 60 for each study and 80
// for the company pane. A maximized study takes the whole height, and the main rectangle stays
// empty, which the painting methods test for.
NativeChartCandidate::PaneLayout NativeChartCandidate::paneLayout() const
{
    PaneLayout out;
    QList<chart::NativeStudyInstance> panes;
    if (const chart::NativeChartStudyController *studies = m_state->studyController()) {
        for (const chart::NativeStudyInstance &study : studies->entries()) {
            if (shown(study) && !study.overlay())
                panes.append(study);
        }
    }
    const std::optional<QString> maximized = m_state->maximizedPaneStudy();
    const NativeCompanyChartData *company = m_state->params().companyData.get();
    const int companies = maximized || !company ? 0 : int(company->panes().size());
    // If the maximized study is not among the shown ones, no pane remains and the layout is empty.
    // The weights are then 0, but nothing reads the unit computed from them.
    if (maximized)
        panes.removeIf([&maximized](const chart::NativeStudyInstance &s) { return s.configuration.id() != *maximized; });
    const double weights = (maximized ? 0 : 12) + 3.0 * double(panes.size()) + 4.0 * companies;
    const double top0 = chromeHeight();
    // Held at 0 or more, so a widget lower than its own controls gets panes without height instead
    // of negative ones.
    const double unit = std::max(double(height()) - top0 - bottomHeight(), 0.0) / weights;
    double top = top0;
    if (!maximized) {
        out.main = QRectF(0, top, width(), 12 * unit);
        top = out.main.bottom();
    }
    for (const chart::NativeStudyInstance &study : panes) {
        out.studies.append({study, QRectF(0, top, width(), 3 * unit)});
        top += 3 * unit;
    }
    for (int i = 0; i < companies; ++i) {
        out.companies.append({i, QRectF(0, top, width(), 4 * unit)});
        top += 4 * unit;
    }
    return out;
}

double NativeChartCandidate::legendInset() const
{
    // The desktop drawing toolbar stands over the plot's left edge while it shows its tools.
    return !phoneMode() && m_state->palette().showDrawings() ? 56 : 8;
}

// Collects what the main pane is painted from. Camera, clock, crosshair, volume cache and labels
// go in as pointers, so the scene sees their later changes without being rebuilt, while a change
// to the other inputs takes a new scene. The caller compares the new scene with the old one to
// decide whether the base must be painted again.
NativeScene NativeChartCandidate::buildScene(QSizeF mainSize)
{
    const NativeChartCandidateParams &params = m_state->params();
    const NativeChartAppearance &stored = m_state->previewAppearance().value_or(m_state->appearance());
    NativeSceneInputs in;
    in.bars = params.bars;
    in.camera = &m_state->view();
    in.size = mainSize;
    // Asked of the stored appearance, as in paintBase(), so that the scene and the panes below it
    // agree on dark or light.
    in.dark = stored.dark(params.dark);
    in.appearance = stored.forRendering(params.dark);
    if (const chart::NativeChartStudyController *studies = m_state->studyController()) {
        for (const chart::NativeStudyInstance &study : studies->entries()) {
            // The counterpart of the test in paneLayout(): overlays belong to the scene, the other
            // shown studies get a pane of their own, and so no study is drawn twice or left out.
            if (shown(study) && study.overlay())
                in.studies.append(study);
        }
    }
    in.titleInset = legendInset();
    in.drawings = m_state->sceneDrawings();
    in.sceneRevision = m_state->sceneRevision();
    in.orderBlocks = params.orderBlocks;
    in.companyData = params.companyData;
    in.precision = params.precision;
    in.profile = params.profile;
    in.profileAppearance = params.profileAppearance;
    in.positionPlan = params.positionPlan;
    in.replayPosition = params.replayPosition;
    in.showLabels = params.showLabels;
    in.selectedDrawingId = m_state->sceneSelectedDrawingId();
    in.clock = &m_state->clock();
    in.timeframe = params.timeframe;
    in.realtimeAnalysis = params.liveData || params.realtimeAnalysis;
    in.instrument = params.instrument;
    in.symbolName = params.symbolName;
    in.hover = &m_state->crosshair();
    in.volumeCache = m_volumeCache;
    in.dataKey = params.dataRevision;
    // The labels belong to the widget and not to the scene, so they carry over when a scene is
    // replaced.
    in.labels = &m_labels;
    return NativeScene(std::move(in));
}

// Paints the main pane's base layer and then the study and company panes, each in coordinates that
// start at its own corner. It catches nothing: a Failure passes through to paintEvent(), with the
// painter restored on the way by SavedPainter.
void NativeChartCandidate::paintBase(QPainter &canvas, const PaneLayout &layout) const
{
    const NativeChartCandidateParams &params = m_state->params();
    const NativeChartAppearance &stored = m_state->previewAppearance().value_or(m_state->appearance());
    const bool dark = stored.dark(params.dark);
    const NativeChartAppearance appearance = stored.forRendering(params.dark);
    if (m_scene && !layout.main.isEmpty()) {
        const SavedPainter saved(canvas);
        canvas.translate(layout.main.topLeft());
        m_scene->paint(canvas, layout.main.size(), NativeScene::Layer::base);
    }
    for (const auto &pane : layout.studies) {
        // One guard for each turn of the loop undoes the shift and the clip; otherwise the offset
        // of each pane would add to the next.
        const SavedPainter saved(canvas);
        canvas.translate(pane.second.topLeft());
        canvas.setClipRect(QRectF(QPointF(0, 0), pane.second.size()), Qt::IntersectClip);
        NativePane(pane.first, params.bars, &m_state->view(), dark, appearance, params.precision)
            .paint(canvas, pane.second.size());
    }
    for (const auto &pane : layout.companies) {
        const SavedPainter saved(canvas);
        canvas.translate(pane.second.topLeft());
        canvas.setClipRect(QRectF(QPointF(0, 0), pane.second.size()), Qt::IntersectClip);
        NativeCompanyPanePainter(params.companyData, pane.first, params.bars, &m_state->view(), dark, appearance,
                                 params.precision)
            .paint(canvas, pane.second.size());
    }
}

// Paints straight onto the widget in each paint event, so neither the legend nor the crosshair is
// ever part of the kept images. A failure is recorded here and shown at the end of the same paint
// event.
void NativeChartCandidate::paintHoverLayers(QPainter &canvas, const PaneLayout &layout)
{
    if (!m_scene || layout.main.isEmpty())
        return;
    const NativeChartCandidateParams &params = m_state->params();
    const SavedPainter saved(canvas);
    canvas.translate(layout.main.topLeft());
    try {
        m_scene->paint(canvas, layout.main.size(), NativeScene::Layer::legend);
        NativeCrosshair(&m_state->crosshair(), params.dark, m_scene->inputs().appearance, params.bars,
                        &m_state->view(), params.precision)
            .paint(canvas, layout.main.size());
    } catch (const Failure &failure) {
        m_paintFailure = failure.sentence();
    }
}

void NativeChartCandidate::composeFrame(const PaneLayout &layout)
{
    // Set before the painting and left set if it fails, so a clock layer that cannot be drawn is
    // not tried again at each pointer move. The previous frame stays on screen meanwhile.
    m_frameValid = true;
    // Without a main pane, as with a maximized study, there is no clock layer to add and the base
    // is the frame.
    if (m_base.isNull() || !m_scene || layout.main.isEmpty()) {
        m_frame = m_base;
        return;
    }
    // Painted on a copy, so the base stays free of the clock and can be used again at the next
    // tick.
    QImage frame = m_base.copy();
    try {
        // The painter lives inside the try block and has let go of the image before the image is
        // moved into m_frame.
        QPainter canvas(&frame);
        canvas.translate(layout.main.topLeft());
        m_scene->paint(canvas, layout.main.size(), NativeScene::Layer::clock);
    } catch (const Failure &failure) {
        m_paintFailure = failure.sentence();
        return;
    }
    m_frame = std::move(frame);
}

void NativeChartCandidate::paintLiveStroke(QPainter &canvas, const PaneLayout &layout) const
{
    // A line needs two points, so nothing is drawn for the first touch of a stroke.
    if (!m_scene || layout.main.isEmpty() || !m_state->freehandTool() || m_state->liveStroke().size() < 2)
        return;
    QRectF plot;
    try {
        const NativeViewGeometry &g = m_scene->geometry();
        // The scene gives the plot relative to the main pane; the pane's corner is added to get
        // widget coordinates, which the clip and the shift below work in. The clip keeps the
        // stroke off the price and time axes.
        plot = QRectF(layout.main.left() + g.plotLeft(), layout.main.top(), g.plotWidth(), g.plotHeight());
    } catch (const Failure &) {
        return; // no plot to draw on; the paint of the base says why
    }
    const QString &tool = m_state->activeTool();
    const SavedPainter saved(canvas);
    canvas.setClipRect(plot, Qt::IntersectClip);
    canvas.translate(plot.topLeft());
    NativeLiveStroke(m_state->liveStroke(), nativeDrawingInk(QColor(0x56, 0x79, 0xEF), m_scene->canvasColor()),
                     nativeDrawingDefaultLineWidth(tool), tool == u"highlighter" ? 0.35 : 1.0)
        .paint(canvas, plot.size());
}

// Brings the kept steps up to date in order (scene, base, frame), then paints the layers that
// follow the pointer. Raster surfaces get the kept frame; others get the base and the clock's
// layer as drawing calls, and the kept images are left untouched. A failure of one step is written
// over the picture and does not end the event, and each way out reports frameDrawn().
void NativeChartCandidate::paintEvent(QPaintEvent *)
{
    const PaneLayout layout = paneLayout();
    if (!layout.main.isEmpty() && m_state->chartSize() != layout.main.size())
        m_state->setChartSize(layout.main.size());
    // A scene is built for one size of the main pane, so a changed size calls for a new one even
    // when nothing was marked.
    if (m_rebuild || !m_scene || m_scene->inputs().size != layout.main.size()) {
        NativeScene next = buildScene(layout.main.size());
        // Compared before the old scene is replaced. A rebuild that changes nothing visible leaves
        // the base valid and costs no new painting.
        if (!m_scene || next.shouldRepaint(*m_scene))
            m_baseValid = false;
        m_scene.emplace(std::move(next));
        m_rebuild = false;
    }
    QPainter canvas(this);
    // Vector surfaces (printing, recording) take the whole picture as drawing calls; the screen
    // keeps a picture of everything a pointer move leaves as it is.
    const bool raster = canvas.paintEngine() && canvas.paintEngine()->type() == QPaintEngine::Raster;
    if (raster && waitsForKeptDrawings()) {
        // The first picture waits for the market's kept drawings: drawn before them, the whole
        // base would be drawn again as they arrive.
        paintNativeChartBackground(canvas, rect(), m_scene->inputs().dark, m_scene->inputs().appearance);
        // The painter is ended before the report, so whatever the state does in answer does not
        // meet an active painter on this widget.
        canvas.end();
        m_state->frameDrawn();
        return;
    }
    // The images are kept in device pixels: 800 by 600 at a ratio of 1.5 gives 1200 by 900. A move
    // to a screen with another ratio changes this size and so renews the base.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (!raster || !m_baseValid || m_base.size() != pixels) {
        QImage next(pixels, QImage::Format_ARGB32_Premultiplied);
        next.setDevicePixelRatio(ratio);
        bool painted = false;
        // Kept for clockTicked(), which compares later keys with the one that this base was
        // painted under.
        m_baseClockKey = m_scene->clockKey();
        try {
            if (raster) {
                // The painter's scope ends before the image is moved into m_base.
                QPainter offscreen(&next);
                paintBase(offscreen, layout);
            } else {
                paintBase(canvas, layout);
            }
            painted = true;
        } catch (const Failure &failure) {
            // One unusable value must not blank the chart: the last good frame stays, with why.
            m_paintFailure = failure.sentence();
        }
        // After a failure the old base stays, yet on raster it still counts as valid below. The
        // same broken input is thus not painted again at each pointer move, but at the next change
        // that marks the base.
        if (painted) {
            // Within this event a complete base is what clears the message; until one succeeds,
            // the hover layers and the live stroke stay off.
            m_paintFailure.reset();
            ++m_basePaints;
            if (raster) {
                m_base = std::move(next);
                m_frameValid = false;
            }
        }
        // A picture drawn for another surface says nothing about the kept one.
        if (raster)
            m_baseValid = true;
    }
    if (raster) {
        if (!m_frameValid)
            composeFrame(layout);
        // Still null if no base has ever succeeded; the background is painted then, as the widget
        // is declared opaque and has to fill itself.
        if (m_frame.isNull())
            paintNativeChartBackground(canvas, rect(), m_scene->inputs().dark, m_scene->inputs().appearance);
        else
            canvas.drawImage(QPointF(0, 0), m_frame);
    } else if (!m_paintFailure && m_scene && !layout.main.isEmpty()) {
        // Vector surfaces take the clock's layer as drawing calls too.
        const SavedPainter saved(canvas);
        canvas.translate(layout.main.topLeft());
        try {
            m_scene->paint(canvas, layout.main.size(), NativeScene::Layer::clock);
        } catch (const Failure &failure) {
            m_paintFailure = failure.sentence();
        }
    }
    // Skipped while a failure stands, since these layers would read the same scene that could not
    // be painted.
    if (!m_paintFailure) {
        paintHoverLayers(canvas, layout);
        paintLiveStroke(canvas, layout);
    }
    // A test of its own and no else, because the layers just painted may have set the failure
    // themselves.
    if (m_paintFailure) {
        const QFont font = nativeChartFont(12);
        const QFontMetricsF metrics(font);
        // 12 pixels of margin on both sides: a widget 800 wide gets a box of 776 and 760 for the
        // text. The minimum of 1 keeps the box valid on a very narrow widget.
        const QRectF box(12, chromeHeight() + 12, std::max(width() - 24.0, 1.0), metrics.height() + 12);
        canvas.fillRect(box, QColor(0x11, 0x18, 0x20, 230));
        paintNativeChartText(canvas, *m_paintFailure, box.topLeft() + QPointF(8, 6), font, QColor(0xE8, 0xED, 0xF5),
                             box.width() - 16);
    }
    canvas.end();
    m_state->frameDrawn();
}

// Holds for the first picture alone: once a base exists, a session that opens later no longer
// blanks the chart. Without a session there is nothing to wait for, and the timer from the
// constructor ends the wait in any case.
bool NativeChartCandidate::waitsForKeptDrawings() const
{
    const NativeMarketDrawingsSession *session = m_state->marketSession();
    return m_base.isNull() && !m_keptDrawingsWaitOver && session && !session->isOpened();
}

void NativeChartCandidate::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_rebuild = true;
    // The header's rows follow the widths alone: a new height only places the controls again.
    m_layoutPending = false;
    // Both the chart's width and the window's are compared with those of the last refresh, so a
    // wider window makes the header stale even if the chart keeps its width.
    m_headerStale = m_headerStale || !m_header || m_header->refreshedFor() != QSize(width(), window()->width());
    layoutChrome();
    // Taken after layoutChrome(), because paneLayout() starts the panes below chromeHeight() and
    // leaves out bottomHeight().
    m_state->setChartSize(paneLayout().main.size());
}

void NativeChartCandidate::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_state->setHovering(true);
}

void NativeChartCandidate::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_state->setHovering(false);
    m_state->exitHover();
}

} // namespace dez

#include "moc_native_chart_candidate.cpp"
