// The chart view's drawing placement: anchors and snapping, the rubber band, freehand strokes,
// new drawings, drags of drawings and their handles, on-chart text, the drawing menu. One part of
// NativeChartCandidateState; the commits it ends in live in native_chart_drawing_commits.cpp.

#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_state.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/chart_data/native_chart_interval.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawing_move.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawing_tools.h"
#include "kelvaro_workspace/core/native_chart/drawings/position_plan.h"
#include "kelvaro_workspace/core/native_chart/model/layout_repository.h"
#include "kelvaro_workspace/core/native_chart/painters/native_scene.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace dez {

// The tool whose finished drawing is held as the transient drawing and is not committed to the
// list.
const QString NativeChartCandidateState::kMeasure = QStringLiteral("measure");

namespace {

// Tools whose text is typed on the chart. finishDrawing opens the text editor for them where other
// tools commit, and canEditTextOnChart accepts no others.
bool textBoxTool(const QString &tool)
{
    static const QStringList tools{QStringLiteral("text"),     QStringLiteral("anchored_text"), QStringLiteral("note"),
                                   QStringLiteral("anchored_note"), QStringLiteral("balloon"), QStringLiteral("comment"),
                                   QStringLiteral("text_note"), QStringLiteral("signpost"),   QStringLiteral("callout")};
    return tools.contains(tool);
}

// A subset of the text box tools: these start with the tool's label as their text, in the preview
// and in the finished drawing alike.
bool labelTextTool(const QString &tool)
{
    return tool == u"text" || tool == u"note" || tool == u"signpost" || tool == u"callout";
}

// Tools for which finishDrawing leaves the selection alone, because a later step sets it:
// beginTextEdit for the label tools, the dialog's answer for a price note.
bool keepsSelection(const QString &tool)
{
    return labelTextTool(tool) || tool == u"price_note";
}

// The index of the bar nearest in time; a tie takes the later bar when asked, else the earlier.
qsizetype nearestBar(const QList<Bar> &bars, double time, bool laterOnTie)
{
    // The search needs bars in ascending time and at least one of them: for an empty list the
    // clamp below would give index -1, so callers check first.
    const auto found = std::lower_bound(bars.cbegin(), bars.cend(), time,
                                        [](const Bar &bar, double t) { return bar.time < t; });
    // Past the last bar the search ends at size(), which is clamped to the last index. With bars
    // at 100, 200 and 300, time 400 gives index 2, and time 150 gives 1, a tie with bar 0.
    const qsizetype after = std::min<qsizetype>(found - bars.cbegin(), bars.size() - 1);
    if (after == 0)
        return 0;
    const qsizetype before = after - 1;
    const double toBefore = std::abs(time - bars.at(before).time);
    const double toAfter = std::abs(bars.at(after).time - time);
    if (toAfter == toBefore)
        return laterOnTie ? after : before;
    return toAfter < toBefore ? after : before;
}

// An unknown tool gives an empty string.
QString toolLabel(const QString &tool)
{
    const std::optional<NativeDrawingTool> row = nativeDrawingTool(tool);
    return row ? row->label : QString();
}

} // namespace

// Turns a pointer position into a time and price. The volume rule comes first, then the magnet,
// then the plain position; without bars only the plain position is left.
NativeAnchor NativeChartCandidateState::drawingAnchor(QPointF point, const NativeViewGeometry &geometry,
                                                      const std::optional<QString> &drawingTool) const
{
    // A drag passes the dragged drawing's tool, since the active tool is a different one while the
    // cursor is in use.
    const QString tool = drawingTool.value_or(m_activeTool);
    const QList<Bar> &bars = m_params.bars;
    const double t = geometry.time(point.x());
    // Volume tools take the nearest bar's time and close at any distance, whether the magnet is on
    // or off.
    if (!bars.isEmpty() && isNativeVolumeTool(tool)) {
        const Bar &bar = bars.at(nearestBar(bars, t, false));
        return NativeAnchor{bar.time, bar.close};
    }
    if (!bars.isEmpty() && m_palette.magnet()) {
        const Bar &bar = bars.at(nearestBar(bars, t, true));
        double value = bar.open;
        double distance = std::abs(geometry.y(bar.open) - point.y());
        for (const double candidate : {bar.high, bar.low, bar.close}) {
            const double d = std::abs(geometry.y(candidate) - point.y());
            // On equal distance the later candidate wins. With the pointer at y 50, open at 60,
            // high at 40, low at 80 and close at 70, open and high are both 10 away and the high
            // is taken.
            if (d <= distance) {
                distance = d;
                value = candidate;
            }
        }
        // Both axes must be within 12 for the snap to hold, so a pointer level with a price but
        // far from its bar in x stays free.
        if (std::abs(geometry.x(bar.time) - point.x()) <= 12 && distance <= 12)
            return NativeAnchor{bar.time, value};
    }
    return NativeAnchor{t, geometry.price(point.y())};
}

NativeDrawingViewport NativeChartCandidateState::drawingViewport(const NativeViewGeometry &geometry) const
{
    // Seconds since the epoch, from milliseconds; 0 when the clock holds no valid time.
    const double now = m_clock.isValid() ? double(m_clock.toMSecsSinceEpoch()) / 1000.0 : 0.0;
    return nativeDrawingViewport(geometry, m_params.timeframe, m_params.precision, m_appearance.pricePrecision(),
                                 m_volumeCache, m_params.dataRevision, now);
}

std::optional<NativeDrawingHit> NativeChartCandidateState::drawingHit(QPointF point,
                                                                      const NativeViewGeometry &geometry) const
{
    const QList<NativeDrawing> none;
    // Hidden drawings are tested as an empty list, so what is not shown cannot be picked.
    return hitNativeDrawings(m_palette.hideDrawings() ? none : m_drawings, drawingViewport(geometry), point,
                             m_selectedDrawingId);
}

// Builds the rubber band from the draft plus the hover anchor. Nothing is stored: the state stays
// as it was, and an empty result means there is no band.
std::optional<NativeDrawing> NativeChartCandidateState::drawingPreview() const
{
    if (m_activeTool == kCursor || m_interaction.draftAnchors.isEmpty())
        return std::nullopt;
    QList<NativeAnchor> anchors = m_interaction.draftAnchors;
    // The hover anchor stands in for the next click. During a stroke it is left out, and the draft
    // alone makes the band.
    if (m_interaction.hoverAnchor && !m_interaction.strokeActive)
        anchors.append(*m_interaction.hoverAnchor);
    if (anchors.size() < 2)
        return std::nullopt;
    const std::optional<NativeDrawingTool> row = nativeDrawingTool(m_activeTool);
    // A tool unknown to the table or without a fixed anchor count needs two points, the same
    // minimum that finishDrawing applies.
    const int needed = row && row->anchorCount > 0 ? row->anchorCount : 2;
    NativeDrawing::Fields fields;
    fields.lineWidth = nativeDrawingDefaultLineWidth(m_activeTool);
    if (labelTextTool(m_activeTool))
        fields.text = toolLabel(m_activeTool);
    // Until enough anchors exist the band is a polyline through them. For a tool of three anchors,
    // one click plus hover gives 2 and a polyline; after the second click there are 3 and the tool
    // itself is drawn.
    const QString tool = anchors.size() < needed ? QStringLiteral("polyline") : m_activeTool;
    try {
        // The fixed id keeps previews from drawing on nextDrawingId, which finishDrawing uses.
        return NativeDrawing(QStringLiteral("__drawing-preview"), tool, anchors, fields);
    } catch (const Failure &) {
        return std::nullopt; // anchors no drawing can hold show no band
    }
}

bool NativeChartCandidateState::freehandTool() const
{
    return m_activeTool != kCursor && isNativeFreehandTool(m_activeTool);
}

void NativeChartCandidateState::addDraftAnchor(const NativeAnchor &anchor)
{
    // The draft holds at most 2048 anchors through this method; further ones are dropped without
    // notice.
    if (m_interaction.draftAnchors.size() >= 2048)
        return;
    m_interaction.draftAnchors.append(anchor);
    // The revision is raised before rebuild(), the order kept wherever this code changes the
    // scene.
    ++m_sceneRevision;
    rebuild();
}

void NativeChartCandidateState::setHoverAnchor(std::optional<NativeAnchor> anchor)
{
    // Pointer moves that give the same anchor, as when the magnet holds one price, cost no
    // rebuild.
    if (m_interaction.hoverAnchor == anchor)
        return;
    m_interaction.hoverAnchor = anchor;
    ++m_sceneRevision;
    rebuild();
}

// Collects the raw stroke in view coordinates. It raises the stroke's own revision and signal and
// does not call rebuild(), so a long stroke does not rebuild the scene at every point.
void NativeChartCandidateState::addFreehandPoint(QPointF point)
{
    QList<QPointF> &stroke = m_interaction.liveStroke;
    if (!stroke.isEmpty()) {
        const QPointF step = point - stroke.constLast();
        // A point closer to the last kept one than the current spacing is skipped, which bounds
        // how fast the list grows.
        if (std::hypot(step.x(), step.y()) < m_interaction.liveStrokeSpacing)
            return;
    }
    // A long stroke keeps every other point and samples half as densely from here on.
    if (stroke.size() >= 4000) {
        QList<QPointF> thinned;
        thinned.reserve(stroke.size() / 2 + 1);
        // Keeps the even indexes: 4000 points become 2000, and the new point makes 2001. The
        // stroke's first point survives, while index 3999 is dropped just before the newer point
        // follows.
        for (qsizetype i = 0; i < stroke.size(); i += 2)
            thinned.append(stroke.at(i));
        stroke = std::move(thinned);
        m_interaction.liveStrokeSpacing *= 2;
    }
    stroke.append(point);
    ++m_liveStrokeRevision;
    Q_EMIT liveStrokeChanged();
}

// Simplifies the stroke first, thins it if it is still too long, and converts to time and price
// last, so both reductions work on view distances.
QList<NativeAnchor> NativeChartCandidateState::liveStrokeAnchors(const NativeViewGeometry &geometry) const
{
    QList<QPointF> points = simplifyNativeStroke(m_interaction.liveStroke);
    if (points.size() > 2000) {
        // The step is the size divided by 2000, rounded up. 2001 points give step 2 and 1001 kept
        // points; 4000 also give step 2 and keep 2001, the last point included.
        const qsizetype k = (points.size() + 1999) / 2000;
        QList<QPointF> kept;
        // The loop stops short of the last point, which is appended afterwards so that the stroke
        // keeps its true end and does not hold it twice.
        for (qsizetype i = 0; i < points.size() - 1; i += k)
            kept.append(points.at(i));
        kept.append(points.constLast());
        points = std::move(kept);
    }
    QList<NativeAnchor> anchors;
    anchors.reserve(points.size());
    for (const QPointF &p : std::as_const(points))
        anchors.append(NativeAnchor{geometry.time(p.x()), geometry.price(p.y())});
    return anchors;
}

// Turns the draft into a drawing, resets the draft and tool, then hands the drawing on by tool:
// held as transient, opened for text, passed to the price note dialog, or committed. Too few
// anchors leave the draft untouched.
void NativeChartCandidateState::finishDrawing(bool closed)
{
    const std::optional<NativeDrawingTool> row = nativeDrawingTool(m_activeTool);
    if (!row)
        return;
    const int needed = row->anchorCount > 0 ? row->anchorCount : 2;
    if (m_interaction.draftAnchors.size() < needed)
        return;
    // A copy, because the active tool may become the cursor below while the later branches still
    // need to know what was drawn.
    const QString tool = m_activeTool;
    NativeDrawing::Fields fields;
    fields.color = tool == u"anchored_vwap" ? QStringLiteral("#1e88e5") : QStringLiteral("#5679ef");
    fields.lineWidth = nativeDrawingDefaultLineWidth(tool);
    fields.fillOpacity = isNativeVolumeTool(tool) ? 0.05 : 0.12;
    fields.closed = closed;
    // A timeframe without a length in seconds leaves the bar interval unset.
    if (const std::optional<int> interval = nativeChartIntervalSeconds(m_params.timeframe))
        fields.barIntervalSeconds = double(*interval);
    if (labelTextTool(tool))
        fields.text = row->label;
    std::optional<NativeDrawing> made;
    try {
        // The draft, tool and selection change only after this has succeeded, which is what lets a
        // refused draft survive.
        made.emplace(nextDrawingId(), tool, m_interaction.draftAnchors, fields);
    } catch (const Failure &failure) {
        // Anchors the drawing record refuses: the draft stays for the member to undo or cancel.
        setChartNotice(failure.sentence());
        return;
    }
    const NativeDrawing drawing = *made;

    // Measurements and freehand strokes end with nothing selected; other tools select the new
    // drawing unless a later step does so.
    if (tool == kMeasure) {
        m_interaction.transientDrawing = drawing;
        m_selectedDrawingId.reset();
    } else if (row->freehand) {
        m_selectedDrawingId.reset();
    } else if (!keepsSelection(tool)) {
        m_selectedDrawingId = drawing.id();
    }
    m_interaction.draftAnchors.clear();
    resetDraftTap();
    m_interaction.hoverAnchor.reset();
    // Measuring returns to the cursor even in stay-in-drawing mode. Freehand tools stay active
    // without that mode, so strokes can follow one another.
    if (tool == kMeasure || (!row->freehand && !m_palette.stayInDrawingMode()))
        m_activeTool = kCursor;
    m_chartNotice.reset();
    ++m_sceneRevision;
    rebuild();

    if (tool == kMeasure)
        return; // shown until the next press, wheel, tool choice or change of the list
    // The drawing is not in the list yet: beginTextEdit keeps it as the text being placed.
    if (textBoxTool(tool)) {
        beginTextEdit(drawing, true);
        return;
    }
    if (tool == u"price_note") {
        // Opened once this frame is on screen; the note is kept only when its dialog answers.
        QPointer<NativeChartCandidateState> self(this);
        // Taken now and compared when the timer fires, so a note meant for an earlier chart
        // generation opens no dialog.
        const qint64 generation = m_chartGeneration;
        QTimer::singleShot(0, this, [self, drawing, generation] {
            if (self && self->m_mounted && self->m_chartGeneration == generation)
                startDetached(openPriceNote(self, drawing, generation));
        });
        return;
    }
    commitPlacedDrawing(drawing);
}

// Appends to a copy and hands over the whole list; m_drawings itself is not changed here.
void NativeChartCandidateState::commitPlacedDrawing(NativeDrawing drawing)
{
    QList<NativeDrawing> next = m_drawings;
    next.append(std::move(drawing));
    commitDrawings(next);
}

// Works through the guarded pointer rather than this, because the chart may be destroyed while the
// dialog is open.
QCoro::Task<> NativeChartCandidateState::openPriceNote(QPointer<NativeChartCandidateState> self, NativeDrawing drawing,
                                                       qint64 generation)
{
    if (!self || !self->m_services.drawingSettings)
        co_return;
    NativeDrawingSettingsRequest request{drawing, drawing.barIntervalSeconds(), {}};
    // The local copy lives in the coroutine's frame, so the callable outlasts the chart if that
    // goes away during the wait.
    const NativeChartCandidateServices::DrawingSettingsDialog dialog = self->m_services.drawingSettings;
    const std::optional<NativeDrawing> answer = co_await dialog(std::move(request));
    // All of this can have changed during the wait, and self must be tested before it is used.
    // Without an answer the note is dropped, as it was not committed before.
    if (!answer || !self || !self->m_mounted || self->m_chartGeneration != generation)
        co_return;
    self->m_selectedDrawingId = answer->id();
    self->commitPlacedDrawing(*answer);
}

NativeDrawing NativeChartCandidateState::newPositionAt(QPointF point, const NativeViewGeometry &geometry)
{
    const NativeAnchor entry = drawingAnchor(point, geometry);
    // Sizes follow the visible range. Prices from 100 to 110 give a range of 1.2, and 100 visible
    // bars at interval 300 give a span of 8400.
    const double range = 0.12 * (geometry.high() - geometry.low());
    const double span = 0.28 * m_view.visibleBars() * m_view.barInterval();
    return createNativePositionDrawing(entry, nextDrawingId(), m_activeTool, range, span);
}

// Finds the resize handle of the selected drawing's text box under the pointer. It is offered only
// with the cursor tool, for a visible, unlocked drawing while drawings are neither locked nor
// hidden as a whole.
std::optional<NativeChartCandidateState::TextResize>
NativeChartCandidateState::textResizeAt(QPointF point, const NativeViewGeometry &geometry) const
{
    if (m_activeTool != kCursor || m_palette.lockDrawings() || m_palette.hideDrawings())
        return std::nullopt;
    const std::optional<NativeDrawing> drawing = selectedDrawing();
    if (!drawing || drawing->locked() || !drawing->visible())
        return std::nullopt;
    const std::optional<QRectF> box = nativeDrawingTextBox(*drawing, drawingViewport(geometry));
    if (!box)
        return std::nullopt;
    const QPointF handle = nativeDrawingTextResizeHandle(*box);
    const QPointF off = point - handle;
    // The reach is a circle of radius 12: offsets of 8 and 8 give about 11.3 and hit, 9 and 9 give
    // about 12.7 and miss.
    if (std::hypot(off.x(), off.y()) > 12)
        return std::nullopt;
    return TextResize{*drawing, box->topLeft(), handle};
}

// Records all that updateDrawingDrag needs: the source drawing, the handle, the start anchor and
// the geometry. False means that no drag state was set. The text resize handle is tried before the
// ordinary hit test.
bool NativeChartCandidateState::beginDrawingDrag(QPointF point, const NativeViewGeometry &geometry)
{
    if (m_palette.lockDrawings() || m_palette.hideDrawings())
        return false;
    Interaction &i = m_interaction;
    if (const std::optional<TextResize> resize = textResizeAt(point, geometry)) {
        if (m_layoutSession)
            m_layoutSession->noteUserEdit();
        i.dragSource = resize->drawing;
        // -1 marks a text resize. Otherwise an empty value moves the whole drawing, and an index
        // moves that handle.
        i.dragHandle = -1;
        i.textBoxTopLeft = resize->boxTopLeft;
        i.textResizeHandle = resize->handle;
        i.dragStartAnchor = NativeAnchor{geometry.time(point.x()), geometry.price(point.y())};
        // A copy, so the whole drag converts positions with the scale it began with, even if the
        // view changes meanwhile.
        i.dragGeometry = geometry;
        return true;
    }
    const std::optional<NativeDrawingHit> hit = drawingHit(point, geometry);
    if (!hit || hit->drawing.locked())
        return false;
    if (m_layoutSession)
        m_layoutSession->noteUserEdit();
    const NativeDrawing &drawing = hit->drawing;
    m_selectedDrawingId = drawing.id();
    i.dragSource = drawing;
    // Freehand drawings drop the handle that was hit, so dragging one moves it as a whole.
    i.dragHandle = isNativeFreehandTool(drawing.tool()) ? std::nullopt : hit->handle;
    // The start must be found the way updateDrawingDrag finds its target. If one end snapped to a
    // bar's close and the other did not, the drawing would shift before the pointer moved.
    if (isNativeVolumeTool(drawing.tool())) {
        i.dragStartAnchor = drawingAnchor(point, geometry, drawing.tool());
    } else if (!m_palette.magnet() || !i.dragHandle) {
        i.dragStartAnchor = NativeAnchor{geometry.time(point.x()), geometry.price(point.y())};
    } else {
        // The handle's own anchor, so that it does not jump to the magnet's pick at the start.
        const QList<NativeAnchor> handles =
            nativeDrawingHandles(drawing, [&geometry](double time) { return geometry.barIndexAtTime(time); });
        // A handle index beyond the list falls back to the pointer's own position.
        i.dragStartAnchor = *i.dragHandle < handles.size()
            ? handles.at(*i.dragHandle)
            : NativeAnchor{geometry.time(point.x()), geometry.price(point.y())};
    }
    i.dragGeometry = geometry;
    return true;
}

// Computes the result afresh from the source and start anchor on each move, so small errors do not
// add up. The result goes to dragResult; the drawing list stays as it is.
void NativeChartCandidateState::updateDrawingDrag(QPointF point)
{
    Interaction &i = m_interaction;
    if (!i.dragGeometry || !i.dragSource || !i.dragStartAnchor)
        return;
    const NativeViewGeometry &g = *i.dragGeometry;
    const NativeDrawing &source = *i.dragSource;
    try {
        // The text box corner and handle are read unchecked here: beginDrawingDrag sets both
        // whenever it sets -1.
        if (i.dragHandle == -1) {
            NativeDrawing::Changes sized;
            sized.textSize = nativeResizedTextSize(source, *i.textBoxTopLeft, *i.textResizeHandle, point);
            i.dragResult = source.copyWith(sized);
        } else {
            // The magnet acts on a dragged handle only; a whole drawing follows the pointer
            // freely, and a volume drawing goes from bar to bar.
            NativeAnchor target;
            if (isNativeVolumeTool(source.tool()))
                target = drawingAnchor(point, g, source.tool());
            else if (!i.dragHandle)
                target = NativeAnchor{g.time(point.x()), g.price(point.y())};
            else
                target = drawingAnchor(point, g);
            i.dragResult = moveNativeDrawing(
                source, *i.dragStartAnchor, target, i.dragHandle, [&g](double time) { return g.barIndexAtTime(time); },
                [&g](double index) { return g.timeAtBarIndex(index); });
        }
    } catch (const Failure &) {
        // A place the drawing cannot take (beyond the chart's time bounds): it stays where it last could.
        return;
    }
    ++m_sceneRevision;
    rebuild();
}

bool NativeChartCandidateState::canEditTextOnChart(const NativeDrawing &drawing) const
{
    return textBoxTool(drawing.tool()) && !drawing.locked() && !m_palette.lockDrawings() && !m_palette.hideDrawings();
}

// Opens the on-chart editor, either for a drawing in the list or for one still being placed.
void NativeChartCandidateState::beginTextEdit(const NativeDrawing &drawing, bool placing)
{
    // A new drawing starts with an empty field even though finishDrawing may have given it the
    // tool's label as text.
    m_interaction.textField = placing ? QString() : drawing.text();
    m_interaction.placingText = placing ? std::optional(drawing) : std::nullopt;
    m_interaction.textEditId = drawing.id();
    m_selectedDrawingId = drawing.id();
    ++m_sceneRevision;
    rebuild();
    QPointer<NativeChartCandidateState> self(this);
    // The id is copied for the timer, which then asks for focus only if this same edit is still
    // open.
    const QString id = drawing.id();
    // The editor exists once the chart has laid it out.
    QTimer::singleShot(0, this, [self, id] {
        if (self && self->m_mounted && self->m_interaction.textEditId == id)
            Q_EMIT self->textFocusRequested();
    });
}

std::optional<NativeDrawing> NativeChartCandidateState::editedTextDrawing() const
{
    if (!m_interaction.textEditId)
        return std::nullopt;
    // Checked first, because a drawing being placed is not in the list and a search by id would
    // miss it.
    if (m_interaction.placingText)
        return m_interaction.placingText;
    return drawingById(*m_interaction.textEditId);
}

void NativeChartCandidateState::textEditorFocusChanged(bool hasFocus)
{
    // Losing focus ends the edit; gaining it needs no action.
    if (!hasFocus)
        endTextEdit();
}

// Returns a copy, so callers can hold it across a wait and compare it later with what the list has
// then.
std::optional<NativeDrawing> NativeChartCandidateState::drawingById(const QString &id) const
{
    for (const NativeDrawing &drawing : m_drawings) {
        if (drawing.id() == id)
            return drawing;
    }
    return std::nullopt;
}

QCoro::Task<> NativeChartCandidateState::editDrawing(NativeDrawing drawing)
{
    // The open text edit is ended before the lookup, so the drawing is read from the list as it
    // stands afterwards and not from the argument.
    endTextEdit();
    const std::optional<NativeDrawing> current = drawingById(drawing.id());
    if (!current || !m_services.drawingSettings)
        co_return;
    const qint64 generation = m_chartGeneration;
    QPointer<NativeChartCandidateState> self(this);
    std::shared_ptr<const NativeViewGeometry> nominal;
    try {
        // The fixed size is not the one on screen; this geometry serves only to map times to bar
        // indexes for the dialog.
        nominal = std::make_shared<const NativeViewGeometry>(m_params.bars, m_view, QSizeF(100, 100), m_appearance,
                                                             m_params.precision);
    } catch (const Failure &) {
        // No price scale for these bars: the dialog places times without the bar grid.
    }
    // The dialog gets the upgraded geometry, while current keeps the drawing as listed for the
    // comparison after the wait.
    NativeDrawingSettingsRequest request{upgradeNativeDrawingGeometry(*current), std::nullopt, {}};
    if (const std::optional<int> interval = nativeChartIntervalSeconds(m_params.timeframe))
        request.barIntervalSeconds = double(*interval);
    // The lambda shares ownership, so the geometry lives as long as the request's callback does.
    if (nominal)
        request.barIndexAtTime = [nominal](double time) { return nominal->barIndexAtTime(time); };
    const NativeChartCandidateServices::DrawingSettingsDialog dialog = m_services.drawingSettings;
    const std::optional<NativeDrawing> answer = co_await dialog(std::move(request));
    if (!answer || !self || !self->m_mounted || self->m_chartGeneration != generation)
        co_return;
    // Something replaced the drawing while the dialog was open: its answer is about an older one.
    if (self->drawingById(current->id()) != current)
        co_return;
    self->replaceDrawing(*answer);
}

// The request means different things by state: it is ignored during a gesture, finishes a vertex
// drawing of two or more anchors, cancels any other active tool, and opens the menu only with the
// cursor on a drawing.
QCoro::Task<> NativeChartCandidateState::showDrawingContextMenu(QPointF point, QPointF globalPosition,
                                                                NativeViewGeometry geometry)
{
    if (m_gestureActive)
        co_return;
    if (vertexTool() && m_interaction.draftAnchors.size() >= 2) {
        finishDrawing();
        co_return;
    }
    if (m_activeTool != kCursor) {
        cancelDrawingInteraction();
        co_return;
    }
    const std::optional<NativeDrawingHit> hit = drawingHit(point, geometry);
    if (!hit || !m_services.menu)
        co_return;
    // Copied whole, since the check after the wait compares the complete drawing and not just its
    // id.
    const NativeDrawing drawing = hit->drawing;
    m_selectedDrawingId = drawing.id();
    ++m_sceneRevision;
    rebuild();
    const qint64 generation = m_chartGeneration;
    QPointer<NativeChartCandidateState> self(this);
    QList<NativeChartMenuItem> items;
    // The second string of each item is matched against the choice below, so the two places must
    // agree.
    items.append({QStringLiteral("Edit drawing"), QStringLiteral("edit")});
    items.append({drawing.locked() ? QStringLiteral("Unlock drawing") : QStringLiteral("Lock drawing"),
                  QStringLiteral("lock")});
    items.append({QStringLiteral("Duplicate drawing"), QStringLiteral("copy")});
    // Delete is offered only if neither the drawing nor the palette is locked; the other entries
    // stay available.
    if (!drawing.locked() && !m_palette.lockDrawings())
        items.append({QStringLiteral("Delete drawing"), QStringLiteral("delete")});
    const NativeChartCandidateServices::MenuAt menu = m_services.menu;
    const std::optional<QString> choice = co_await menu(std::move(items), globalPosition);
    // A drawing edited or deleted while the menu was open no longer equals the copy, and the
    // choice is then dropped.
    if (!choice || !self || !self->m_mounted || self->m_chartGeneration != generation
        || self->drawingById(drawing.id()) != drawing)
        co_return;
    // The chosen drawing is the selection again, whatever was selected while the menu was open.
    self->m_selectedDrawingId = drawing.id();
    if (*choice == u"edit")
        co_await self->editDrawing(drawing);
    else if (*choice == u"lock")
        self->toggleSelectedDrawingLock();
    else if (*choice == u"copy")
        self->duplicateSelectedDrawing();
    else if (*choice == u"delete")
        self->deleteSelectedDrawing();
}

// Drops drafts, drags and the transient drawing together and returns to the cursor. A drag is
// undone simply by discarding its result, as the list was not changed. The text editing fields are
// not touched here.
void NativeChartCandidateState::cancelDrawingInteraction()
{
    Q_EMIT managedDragCancelled();
    Interaction &i = m_interaction;
    i.multiTouch = true;
    i.lastTapDrawingId.reset();
    i.lastTapTime.reset();
    i.drawingDragByLongPress = false;
    i.newPositionDrag = false;
    i.strokeActive = false;
    i.liveDragByLongPress = false;
    i.liveDragByScale = false;
    m_gestureActive = false;
    i.gestureGeneration = -1;
    i.transientDrawing.reset();
    i.dragGeometry.reset();
    i.strokeGeometry.reset();
    i.dragResult.reset();
    i.dragSource.reset();
    i.dragHandle.reset();
    i.dragStartAnchor.reset();
    i.hoverAnchor.reset();
    i.hoverHit.reset();
    i.draftAnchors.clear();
    resetDraftTap();
    m_selectedDrawingId.reset();
    m_activeTool = kCursor;
    m_chartNotice.reset();
    ++m_sceneRevision;
    rebuild();
}

} // namespace dez
