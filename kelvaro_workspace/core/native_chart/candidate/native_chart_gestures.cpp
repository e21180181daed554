// The chart view's pointer gestures, wheel and keys: which action a press, tap, drag, pinch or long
// press starts, and the camera moves they make. One part of NativeChartCandidateState; the view
// recognises the gestures and hands them here in chart points.

#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_state.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/company/native_company_chart_data.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawing_tools.h"
#include "kelvaro_workspace/core/native_chart/model/layout_repository.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

// Shared by two kinds of quick second tap: the one that finishes a vertex drawing and the one that
// opens a drawing for editing.
constexpr qint64 kTapWindowMs = 350;
// Lower bound for the cursor's double tap only. Two taps 30 ms apart are not a pair; the second is
// stored as a new first tap.
constexpr qint64 kDoubleTapMinMs = 40;
// Radius in chart points, so it does not grow or shrink with the zoom. It also decides when a tap
// counts as being on a polyline's first vertex.
constexpr double kTapSlop = 14;
constexpr int kMaxPointers = 10;

double distance(QPointF a, QPointF b)
{
    const QPointF d = a - b;
    return std::hypot(d.x(), d.y());
}

// These tools build a whole drawing from a single point through newPositionAt, so they bypass the
// draft anchors that the other tools collect.
bool positionTool(const QString &tool)
{
    return tool == u"long_position" || tool == u"short_position";
}

} // namespace

// Chart x starts at the plot's left edge. With a left axis 60 wide, canvas x 50 becomes -10, and
// partAt takes that negative x as the price axis.
QPointF NativeChartCandidateState::chartPoint(QPointF canvasPoint, const NativeViewGeometry &geometry)
{
    return geometry.axisLeft() ? canvasPoint - QPointF(geometry.metrics().axisWidth, 0) : canvasPoint;
}

// The price test comes first, so the corner where both axes meet counts as price. A point exactly
// on plotWidth or plotHeight already belongs to an axis.
NativeChartCandidateState::ChartPart NativeChartCandidateState::partAt(QPointF point, const NativeViewGeometry &geometry)
{
    if (point.x() < 0 || point.x() >= geometry.plotWidth())
        return ChartPart::price;
    if (point.y() >= geometry.plotHeight())
        return ChartPart::time;
    return ChartPart::plot;
}

// Milliseconds from an arbitrary start, so only differences between two readings mean anything.
// The fallback timer is static: all instances share it, and it starts at the first call.
qint64 NativeChartCandidateState::frameTime() const
{
    if (m_frameClock)
        return m_frameClock();
    static QElapsedTimer monotonic;
    if (!monotonic.isValid())
        monotonic.start();
    return monotonic.elapsed();
}

// Clears the state without redrawing; callers raise m_sceneRevision and rebuild afterwards. Once
// strokeActive is false, scaleEnd has no stroke left to commit.
void NativeChartCandidateState::abandonStroke()
{
    m_interaction.strokeActive = false;
    m_interaction.strokeGeometry.reset();
    m_interaction.draftAnchors.clear();
    resetDraftTap();
}

// Discards the drag's outcome as well as its source, so whoever wants to keep the result must copy
// dragResult before calling this.
void NativeChartCandidateState::dropDrawingDrag()
{
    m_interaction.dragResult.reset();
    m_interaction.dragSource.reset();
    m_interaction.dragGeometry.reset();
}

// ---- pointers and hover ----

void NativeChartCandidateState::pointerDown(int pointer, QPointF point)
{
    Q_EMIT focusRequested();
    Interaction &i = m_interaction;
    if (i.transientDrawing) {
        i.transientDrawing.reset();
        ++m_sceneRevision;
        rebuild();
    }
    // A new touch sequence starts only when no pointer is down. multiTouch therefore stays set
    // after one of two fingers lifts, and the remaining finger cannot begin a stroke with the tail
    // of a pinch.
    if (i.activePointers.isEmpty()) {
        i.freshPress = true;
        i.multiTouch = false;
    }
    if (i.activePointers.size() < kMaxPointers)
        i.activePointers.insert(pointer, point);
    if (i.activePointers.size() > 1) {
        i.multiTouch = true;
        // A second finger means a pinch, so the half-made stroke goes at once. Anchors placed by
        // tapping are not a stroke and stay in the draft.
        if (i.strokeActive) {
            abandonStroke();
            ++m_sceneRevision;
            rebuild();
        }
    }
}

void NativeChartCandidateState::pointerUp(int pointer)
{
    m_interaction.activePointers.remove(pointer);
}

void NativeChartCandidateState::pointerCancel(int pointer)
{
    Interaction &i = m_interaction;
    i.activePointers.remove(pointer);
    // Emitted whether or not a live drag was running, so receivers must accept it with nothing to
    // cancel.
    Q_EMIT managedDragCancelled();
    i.liveDragByLongPress = false;
    i.liveDragByScale = false;
    i.drawingDragByLongPress = false;
    i.newPositionDrag = false;
    m_gestureActive = false;
    dropDrawingDrag();
    // Only a dragged stroke loses its anchors here. Vertices that were tapped in one by one
    // survive a cancelled pointer.
    if (i.strokeActive)
        i.draftAnchors.clear();
    resetDraftTap();
    i.strokeActive = false;
    i.strokeGeometry.reset();
    ++m_sceneRevision;
    rebuild();
}

void NativeChartCandidateState::hover(QPointF point, const NativeViewGeometry &geometry)
{
    // Comes before the early return below, because the crosshair has to follow each move even when
    // nothing else about the hover changes.
    setCrosshair(point);
    Interaction &i = m_interaction;
    const ChartPart part = partAt(point, geometry);
    const bool cursor = m_activeTool == kCursor;
    std::optional<NativeDrawingHit> hit;
    if (cursor && part == ChartPart::plot)
        hit = drawingHit(point, geometry);
    const bool onHandle = part == ChartPart::plot && textResizeAt(point, geometry).has_value();
    // Hits are compared by drawing id and handle alone, which is all that a change of hover target
    // depends on.
    const auto hitId = [](const std::optional<NativeDrawingHit> &h) {
        return h ? std::optional(h->drawing.id()) : std::nullopt;
    };
    const auto hitHandle = [](const std::optional<NativeDrawingHit> &h) {
        return h ? h->handle : std::nullopt;
    };
    // Skips the rebuild while the pointer stays on the same target. With a drawing tool and a
    // started draft it carries on regardless, since hoverAnchor must keep up with the pointer.
    if (part == m_gesture.hoverPart && onHandle == i.hoverOnResizeHandle && hitId(hit) == hitId(i.hoverHit)
        && hitHandle(hit) == hitHandle(i.hoverHit) && (cursor || i.draftAnchors.isEmpty()))
        return;
    m_gesture.hoverPart = part;
    i.hoverOnResizeHandle = onHandle;
    i.hoverHit = hit;
    if (!cursor)
        ++m_sceneRevision;
    if (part == ChartPart::plot && !cursor)
        i.hoverAnchor = drawingAnchor(point, geometry);
    else
        i.hoverAnchor.reset();
    rebuild();
}

void NativeChartCandidateState::exitHover()
{
    setCrosshair(std::nullopt);
    Interaction &i = m_interaction;
    // With no hover state to clear, removing the crosshair is enough and the rebuild is spared.
    if (!i.hoverHit && !i.hoverAnchor && !i.hoverOnResizeHandle)
        return;
    i.hoverHit.reset();
    i.hoverAnchor.reset();
    i.hoverOnResizeHandle = false;
    ++m_sceneRevision;
    rebuild();
}

// The order of the tests is the priority: the axes win over the resize handle, the handle over the
// active tool, and the tool over a hovered drawing.
Qt::CursorShape NativeChartCandidateState::cursorShape() const
{
    const Interaction &i = m_interaction;
    if (m_gesture.hoverPart == ChartPart::price)
        return Qt::SizeVerCursor;
    if (m_gesture.hoverPart == ChartPart::time)
        return Qt::SizeHorCursor;
    if (i.hoverOnResizeHandle)
        return Qt::SizeFDiagCursor;
    if (m_activeTool != kCursor)
        return Qt::CrossCursor;
    // A drawing that cannot be moved gives the same cursor as empty chart, whether it is locked
    // itself or the palette locks them all.
    if (!i.hoverHit || i.hoverHit->drawing.locked() || m_palette.lockDrawings())
        return Qt::CrossCursor;
    if (!i.hoverHit->handle)
        return Qt::SizeAllCursor;
    // Freehand drawings show the move cursor even over a handle.
    return isNativeFreehandTool(i.hoverHit->drawing.tool()) ? Qt::SizeAllCursor : Qt::SizeFDiagCursor;
}

// ---- taps ----

void NativeChartCandidateState::tapUp(QPointF p, const NativeViewGeometry &geometry)
{
    const QList<Bar> &bars = m_params.bars;
    if (bars.isEmpty())
        return;
    const double w = geometry.plotWidth();
    const double h = geometry.plotHeight();
    // The right and bottom edges are accepted here, while partAt already assigns them to the axes.
    if (p.x() < 0 || p.x() > w || p.y() < 0 || p.y() > h)
        return;
    if (m_params.onPickReplayBar) {
        // With firstIndex 100, 80 visible bars and a plot 800 wide, a tap at x 405 gives 100 +
        // 40.5, so bar 140. The view can reach past either end of the bars, hence the range check
        // before the cast to int.
        const double index = std::floor(geometry.firstIndex() + p.x() / w * m_view.visibleBars());
        if (index >= 0 && index < double(bars.size()))
            m_params.onPickReplayBar(int(index));
        // While a replay bar is being picked the tap is used up even when it hits no bar, so it
        // cannot place or select a drawing.
        return;
    }
    Interaction &i = m_interaction;
    if (m_activeTool != kCursor) {
        if (freehandTool())
            return; // freehand tools draw only by dragging
        const NativeAnchor anchor = drawingAnchor(p, geometry);
        if (m_layoutSession)
            m_layoutSession->noteUserEdit();
        if (positionTool(m_activeTool)) {
            // Written as a negation so that a NaN price is refused along with zero and negative
            // ones.
            if (!(anchor.price > 0))
                return;
            std::optional<NativeDrawing> made;
            try {
                made.emplace(newPositionAt(p, geometry));
            } catch (const Failure &) {
                return; // no finite positive range to plan with here: nothing is placed
            }
            m_selectedDrawingId = made->id();
            i.draftAnchors.clear();
            resetDraftTap();
            // A tool is good for one drawing unless the palette keeps drawing mode on.
            if (!m_palette.stayInDrawingMode())
                m_activeTool = kCursor;
            m_chartNotice.reset();
            commitPlacedDrawing(*made);
            return;
        }
        const std::optional<NativeDrawingTool> tool = nativeDrawingTool(m_activeTool);
        if (vertexTool()) {
            const qint64 t = frameTime();
            // Taps at 1000 and 1300 ms within 14 points of each other finish the drawing, as 300
            // is inside the window. With fewer than two anchors the quick tap adds a vertex as
            // usual. The test for a negative difference covers a supplied clock that steps back.
            if (i.draftAnchors.size() >= 2 && i.lastVertexTapTime && t - *i.lastVertexTapTime >= 0
                && t - *i.lastVertexTapTime <= kTapWindowMs && i.lastVertexTapPoint
                && distance(p, *i.lastVertexTapPoint) <= kTapSlop) {
                finishDrawing();
                return; // the second tap of a double tap adds no vertex
            }
            // Tapping the first vertex again closes the shape, which takes at least three. The
            // vertex is converted to points with the current geometry because the view may have
            // moved since it was placed.
            if (m_activeTool == u"polyline" && i.draftAnchors.size() >= 3) {
                const NativeAnchor &first = i.draftAnchors.constFirst();
                const QPointF firstPoint(geometry.x(first.time), geometry.y(first.price));
                if (distance(p, firstPoint) <= kTapSlop) {
                    finishDrawing(true);
                    return;
                }
            }
            i.lastVertexTapTime = t;
            i.lastVertexTapPoint = p;
        }
        // Caps the draft's size. The finishing taps are tested above, so a full draft can still be
        // completed.
        if (i.draftAnchors.size() >= 2048)
            return;
        i.draftRedo.clear();
        i.draftAnchors.append(anchor);
        ++m_sceneRevision;
        rebuild();
        // Tools with a fixed number of anchors finish on the last one. A count of zero or less
        // does not complete here; vertex tools end by a double tap, Enter or Escape instead.
        if (tool && tool->anchorCount > 0 && tool->anchorCount == i.draftAnchors.size())
            finishDrawing();
        return;
    }

    const std::optional<NativeDrawingHit> hit = drawingHit(p, geometry);
    const qint64 t = frameTime();
    // Both taps must hit the same drawing, 40 to 350 ms apart and within the slop. Taps at 1000
    // and 1200 ms qualify.
    const bool doubleTap = hit && i.lastTapDrawingId == hit->drawing.id() && i.lastTapTime
        && t - *i.lastTapTime >= kDoubleTapMinMs && t - *i.lastTapTime <= kTapWindowMs && i.lastTapPoint
        && distance(*i.lastTapPoint, p) <= kTapSlop;
    if (doubleTap || !hit) {
        i.lastTapDrawingId.reset();
    } else {
        i.lastTapDrawingId = hit->drawing.id();
    }
    // A completed double tap wipes the record, so a quick third tap starts a new pair rather than
    // opening the editor again.
    i.lastTapTime = doubleTap ? std::nullopt : std::optional(t);
    i.lastTapPoint = doubleTap ? std::nullopt : std::optional(p);
    // A tap that hits no drawing clears the selection.
    m_selectedDrawingId = hit ? std::optional(hit->drawing.id()) : std::nullopt;
    ++m_sceneRevision;
    rebuild();
    if (doubleTap) {
        if (canEditTextOnChart(hit->drawing))
            beginTextEdit(hit->drawing);
        else
            startDetached(editDrawing(hit->drawing)); // the dialog's answer lands through the generation checks
        return;
    }
    if (hit)
        return;
    // Drawings take precedence: an order block is looked up only where no drawing was hit.
    openOrderBlockAt(p, geometry);
}

bool NativeChartCandidateState::openOrderBlockAt(QPointF p, const NativeViewGeometry &geometry)
{
    if (!m_params.showLabels)
        return false;
    // A local copy, so the company's blocks can be appended without touching the parameters.
    QList<NativeOrderBlock> blocks = m_params.orderBlocks;
    if (m_params.companyData)
        blocks.append(m_params.companyData->orderBlocks());
    const double w = geometry.plotWidth();
    const double h = geometry.plotHeight();
    // Runs from the end, so where blocks overlap the later one wins, and the company's blocks win
    // over those in the parameters.
    for (qsizetype k = blocks.size() - 1; k >= 0; --k) {
        const NativeOrderBlock &block = blocks.at(k);
        double left = geometry.x(block.start());
        double right = geometry.x(block.end());
        double top = geometry.y(block.high());
        double bottom = geometry.y(block.low());
        // Either pair of edges can come out reversed after conversion to points, and the tests
        // below rely on left < right and top < bottom.
        if (left > right)
            std::swap(left, right);
        if (top > bottom)
            std::swap(top, bottom);
        // Clipping to the plot comes before the hit test. A block spanning x -50 to -10 becomes 0
        // to -10 and is skipped, so the padding below cannot make an off-screen block tappable.
        left = std::max(left, 0.0);
        top = std::max(top, 0.0);
        right = std::min(right, w);
        bottom = std::min(bottom, h);
        if (!(left < right) || !(top < bottom))
            continue;
        // Six points of padding keep thin blocks reachable: one from x 100 to 102 accepts taps
        // from 94 up to 108.
        if (left - 6 <= p.x() && p.x() < right + 6 && top - 6 <= p.y() && p.y() < bottom + 6) {
            Q_EMIT orderBlockDetailsRequested(block);
            return true;
        }
    }
    return false;
}

// ---- scale gestures (one-pointer drags and pinches) ----

void NativeChartCandidateState::scaleStart(QPointF focal, QPointF global, int pointers, const NativeViewGeometry &geometry)
{
    Interaction &i = m_interaction;
    Gesture &g = m_gesture;
    // A wheel report still pending must not fire in the middle of the gesture; scaleEnd reports
    // the range itself.
    m_settleTimer.stop();
    setGestureActive(true);
    // Stamps the gesture with its chart. scaleUpdate and scaleEnd compare the stamp, so a gesture
    // that outlives its chart generation moves and commits nothing.
    i.gestureGeneration = m_chartGeneration;
    // From here the starting view is captured. Each update works from this snapshot and the total
    // movement, so errors do not build up from one move to the next.
    g.visibleBars = m_view.visibleBars();
    g.rightOffset = m_view.rightOffset();
    // A drag is measured from where the pointer went down, not from where it was recognised.
    const QPointF s = i.freshPress && pointers == 1 && i.activePointers.size() == 1 ? *i.activePointers.cbegin() : focal;
    // The press point serves one start only. If the gesture starts again under the same press, it
    // is measured from the focal point.
    i.freshPress = false;
    g.start = s;
    g.startX = s.x();
    g.part = partAt(s, geometry);
    g.plotWidth = geometry.plotWidth();
    g.plotHeight = geometry.plotHeight();
    g.transform = geometry.transform();
    try {
        g.priceRange = NativePriceRange(geometry.low(), geometry.high());
    } catch (const Failure &) {
        g.priceRange.reset(); // no price span to move from
    }
    // Index at the plot's left edge: 500 bars with 80 visible and a right offset of 5 give 415.
    g.firstIndex = double(m_params.bars.size()) - g.visibleBars - g.rightOffset;
    dropDrawingDrag();
    i.newPositionDrag = false;
    const bool onePlot = g.part == ChartPart::plot && pointers == 1;

    if (positionTool(m_activeTool) && onePlot && geometry.price(s.y()) > 0) {
        std::optional<NativeDrawing> made;
        try {
            made.emplace(newPositionAt(s, geometry));
        } catch (const Failure &) {
            // no planning range here: the drag places nothing
        }
        if (made) {
            i.dragSource = *made;
            i.dragResult = *made;
            i.dragHandle = 3;
            i.dragStartAnchor = NativeAnchor{made->anchors().at(1).time, geometry.price(s.y())};
            i.dragGeometry = geometry;
            // Tells scaleEnd to place the result as a new drawing, where an ordinary drag replaces
            // an existing one.
            i.newPositionDrag = true;
            if (m_layoutSession)
                m_layoutSession->noteUserEdit();
            // Applies the distance already covered between the press and the moment the drag was
            // recognised.
            updateDrawingDrag(focal);
            return;
        }
    }
    i.strokeActive = false;
    i.strokeGeometry.reset();
    if (!i.multiTouch && freehandTool() && onePlot) {
        i.strokeActive = true;
        // The geometry is frozen for the whole stroke, so all its points are converted with the
        // same view.
        i.strokeGeometry = geometry;
        if (m_layoutSession)
            m_layoutSession->noteUserEdit();
        clearLiveStroke();
        // Both the press point and the current one go in, so the line has no gap where the drag
        // was still being recognised.
        addFreehandPoint(s);
        addFreehandPoint(focal);
        return;
    }
    const std::optional<NativeDrawingTool> tool = nativeDrawingTool(m_activeTool);
    // Two-anchor tools can be dragged out in one go, but only from an empty draft. If the first
    // anchor was already tapped, a drag starts no stroke.
    if (!i.multiTouch && m_activeTool != kCursor && i.draftAnchors.isEmpty() && onePlot && tool
        && tool->anchorCount == 2) {
        i.strokeActive = true;
        i.strokeGeometry = geometry;
        if (m_layoutSession)
            m_layoutSession->noteUserEdit();
        i.draftAnchors.append(drawingAnchor(s, geometry));
        i.draftAnchors.append(drawingAnchor(focal, geometry));
        ++m_sceneRevision;
        rebuild();
        return;
    }
    // With the cursor, a live drag gets the first claim, then a drawing under the pointer, and the
    // camera takes what is left.
    if (m_activeTool == kCursor && onePlot && m_liveDrag.begin) {
        // Moves the global point back to the press: pressed at x 100, recognised at 110 with
        // global 510, it begins at 500. The update that follows then sends the true position.
        i.liveDragByScale = m_liveDrag.begin(global + (s - focal));
        if (i.liveDragByScale) {
            if (m_liveDrag.update)
                m_liveDrag.update(global);
            return;
        }
    }
    // beginDrawingDrag stands last because it acts as well as answers; it must run only once the
    // other tests have passed.
    if (m_activeTool != kCursor || !onePlot || !beginDrawingDrag(s, geometry))
        return; // a camera gesture
    updateDrawingDrag(focal);
}

void NativeChartCandidateState::scaleUpdate(QPointF focal, QPointF global, double scale, double verticalScale,
                                            int pointers)
{
    Interaction &i = m_interaction;
    const Gesture &g = m_gesture;
    if (i.gestureGeneration != m_chartGeneration)
        return;
    if (i.liveDragByScale) {
        if (pointers == 1) {
            if (m_liveDrag.update)
                m_liveDrag.update(global);
        } else {
            Q_EMIT managedDragCancelled();
        }
        return;
    }
    if (i.strokeActive && i.strokeGeometry) {
        const NativeViewGeometry &frozen = *i.strokeGeometry;
        // Clamping keeps the stroke inside the plot even when the pointer runs over an axis.
        const QPointF clamped(std::clamp(focal.x(), 0.0, frozen.plotWidth()),
                              std::clamp(focal.y(), 0.0, frozen.plotHeight()));
        if (freehandTool() && pointers == 1) {
            addFreehandPoint(clamped);
            return;
        }
        if (pointers == 1) {
            // The first anchor stays at the press; only the last one follows the pointer.
            if (!i.draftAnchors.isEmpty())
                i.draftAnchors.last() = drawingAnchor(clamped, frozen);
        } else {
            abandonStroke();
        }
        ++m_sceneRevision;
        rebuild();
        return;
    }
    const double n = double(m_params.bars.size());
    const double v0 = g.visibleBars;
    const double f0 = g.firstIndex;
    const QPointF delta = focal - g.start;
    // Changes the bar count around the middle of the starting view. With n 500, v0 80 and f0 415,
    // a v of 40 gives a right offset of 25, so the view starts at 435 and its middle is still 455.
    const auto keepMiddle = [&](double v) { m_view.update(n, v, n - v - f0 - v0 / 2 + v / 2); };
    if (g.part == ChartPart::price) {
        if (!m_appearance.lockPriceToBarRatio()) {
            if (g.priceRange)
                m_view.zoomPrice(*g.priceRange, g.transform, std::exp(-delta.y() / 160), 0.5);
        } else {
            // With the ratio locked, the price axis zooms time instead. Dragging down 160 points
            // multiplies the bar count by e, so 80 becomes about 217.
            keepMiddle(std::clamp(v0 / std::exp(-delta.y() / 160), 10.0, 5000.0));
        }
        return;
    }
    if (g.part == ChartPart::time) {
        // Dragging right 180 points divides the bar count by e, so 80 becomes about 29. The clamp
        // holds it between 10 and 5000.
        keepMiddle(std::clamp(v0 / std::exp(delta.x() / 180), 10.0, 5000.0));
        return;
    }
    if (i.newPositionDrag) {
        if (pointers == 1) {
            updateDrawingDrag(focal);
        } else {
            // A second finger gives up the new position, and with dragResult gone scaleEnd has
            // nothing to place.
            i.newPositionDrag = false;
            dropDrawingDrag();
        }
        return;
    }
    if (m_activeTool != kCursor)
        return; // the plot does not pan while a tool is active
    // A pinch drops the drawing drag and continues below as a camera move.
    if (pointers > 1)
        dropDrawingDrag();
    if (i.dragSource) {
        updateDrawingDrag(focal);
        return;
    }
    const double w = g.plotWidth;
    const double h = g.plotHeight;
    const double v = std::clamp(v0 / scale, 10.0, 5000.0);
    const double x0 = std::clamp(g.startX, 0.0, w);
    const double u = std::clamp(focal.x(), 0.0, w);
    // Keeps the bar that was under the press under the focal point. With n 500, v0 80, f0 415 and
    // a plot 800 wide, moving from x 400 to 300 at scale 1 gives an offset of -5; the view starts
    // at 425 and bar 455 is now at 300.
    m_view.update(n, v, n - v - f0 - (x0 / w) * v0 + (u / w) * v);
    // An almost unscaled drag pans price only after more than 4 points of vertical movement, so a
    // sideways pan does not disturb the price range.
    if (std::abs(scale - 1) < 0.01 && std::abs(delta.y()) > 4) {
        if (g.priceRange)
            m_view.panPrice(*g.priceRange, g.transform, delta.y(), h);
        return;
    }
    // Pinching changes price only when the view already holds a price range; otherwise just the
    // time scale follows.
    if (pointers > 1 && m_view.priceRange() && g.priceRange)
        m_view.zoomPrice(*g.priceRange, g.transform, verticalScale, g.start.y() / h);
}

void NativeChartCandidateState::scaleEnd()
{
    Interaction &i = m_interaction;
    setGestureActive(false);
    const bool current = i.gestureGeneration == m_chartGeneration;
    if (i.liveDragByScale) {
        i.liveDragByScale = false;
        if (current && m_liveDrag.finish)
            m_liveDrag.finish();
        else
            Q_EMIT managedDragCancelled();
    } else if (current) {
        if (i.strokeActive) {
            // Copied before the reset below, because the stroke's points still have to be turned
            // into anchors with the geometry they were drawn in.
            const std::optional<NativeViewGeometry> frozen = i.strokeGeometry;
            i.strokeActive = false;
            i.strokeGeometry.reset();
            if (freehandTool()) {
                QList<NativeAnchor> anchors;
                // A stroke of fewer than two points leaves the list empty, and nothing is drawn.
                if (frozen && i.liveStroke.size() >= 2)
                    anchors = liveStrokeAnchors(*frozen);
                clearLiveStroke();
                if (anchors.size() >= 2) {
                    i.draftAnchors = anchors;
                    finishDrawing();
                }
            } else {
                finishDrawing();
            }
            reportVisibleRange();
            return;
        }
        // Taken before dropDrawingDrag clears it.
        const std::optional<NativeDrawing> result = i.dragResult;
        const bool newPosition = i.newPositionDrag;
        i.newPositionDrag = false;
        dropDrawingDrag();
        if (result) {
            if (newPosition) {
                m_selectedDrawingId = result->id();
                if (!m_palette.stayInDrawingMode())
                    m_activeTool = kCursor;
                m_chartNotice.reset();
                commitPlacedDrawing(*result);
            } else {
                replaceDrawing(*result);
            }
        }
    }
    reportVisibleRange();
}

// ---- long press ----

void NativeChartCandidateState::longPressStart(QPointF point, QPointF global, const NativeViewGeometry &geometry)
{
    Interaction &i = m_interaction;
    // Kept apart from the scale gesture's stamp, so the two recognisers do not overwrite each
    // other's.
    m_gesture.longPressGeneration = m_chartGeneration;
    const bool cursor = m_activeTool == kCursor;
    // Same priority as in scaleStart: live drag, then drawing drag. When neither takes the press,
    // or a tool is active, it only moves the crosshair.
    if (cursor && m_liveDrag.begin) {
        i.liveDragByLongPress = m_liveDrag.begin(global);
        if (i.liveDragByLongPress)
            setGestureActive(true);
    }
    if (!i.liveDragByLongPress && cursor) {
        i.drawingDragByLongPress = beginDrawingDrag(point, geometry);
        if (i.drawingDragByLongPress)
            setGestureActive(true);
    }
    if (!i.liveDragByLongPress && !i.drawingDragByLongPress)
        setCrosshair(point);
}

void NativeChartCandidateState::longPressMove(QPointF point, QPointF global)
{
    Interaction &i = m_interaction;
    const bool current = m_gesture.longPressGeneration == m_chartGeneration;
    if (i.liveDragByLongPress) {
        // If the chart generation has changed, a live drag is cancelled, while a drawing drag
        // below simply stops following.
        if (current && m_liveDrag.update)
            m_liveDrag.update(global);
        else if (!current)
            Q_EMIT managedDragCancelled();
    } else if (i.drawingDragByLongPress) {
        if (current)
            updateDrawingDrag(point);
    } else {
        setCrosshair(point);
    }
}

void NativeChartCandidateState::longPressEnd()
{
    Interaction &i = m_interaction;
    const bool current = m_gesture.longPressGeneration == m_chartGeneration;
    if (i.drawingDragByLongPress) {
        i.drawingDragByLongPress = false;
        setGestureActive(false);
        const std::optional<NativeDrawing> result = i.dragResult;
        dropDrawingDrag();
        // A result from an earlier chart generation is dropped instead of being written into the
        // current drawings.
        if (result && current)
            replaceDrawing(*result);
    } else if (i.liveDragByLongPress) {
        i.liveDragByLongPress = false;
        setGestureActive(false);
        if (current && m_liveDrag.finish)
            m_liveDrag.finish();
        else
            Q_EMIT managedDragCancelled();
    } else {
        // A press that only moved the crosshair left the view alone, so there is no range to
        // report.
        return;
    }
    reportVisibleRange();
}

void NativeChartCandidateState::longPressCancel()
{
    Interaction &i = m_interaction;
    if (i.drawingDragByLongPress) {
        dropDrawingDrag();
        i.drawingDragByLongPress = false;
        setGestureActive(false);
        // The dragged result is gone, so the scene has to be rebuilt to show the drawing at its
        // stored place.
        ++m_sceneRevision;
        rebuild();
    }
    if (i.liveDragByLongPress) {
        Q_EMIT managedDragCancelled();
        setGestureActive(false);
    }
    i.liveDragByLongPress = false;
}

// ---- wheel ----

void NativeChartCandidateState::scrollChart(QPointF point, QPointF delta, bool shift, const NativeViewGeometry &geometry)
{
    if (m_params.bars.isEmpty() || !m_mounted)
        return;
    Interaction &i = m_interaction;
    if (i.transientDrawing) {
        i.transientDrawing.reset();
        ++m_sceneRevision;
        rebuild();
    }
    const ChartPart part = partAt(point, geometry);
    const double dx = delta.x();
    const double dy = delta.y();
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return;
    if (i.strokeActive) {
        i.multiTouch = true; // no new stroke until every pointer is up
        abandonStroke();
        ++m_sceneRevision;
        rebuild();
    }
    // A dy of 100 gives exp(-0.3), about 0.74, and -100 gives about 1.35. The clamp limits a
    // single event to between about 0.17 and 6.
    const double factor = std::exp(-std::clamp(dy, -600.0, 600.0) * 0.003);
    const double n = double(m_params.bars.size());
    if (part == ChartPart::price && m_appearance.lockPriceToBarRatio()) {
        m_view.zoomTime(n, factor, 0.5);
    } else if (part == ChartPart::price) {
        try {
            // The last argument is the pointer's height as a fraction of the plot, so the zoom is
            // centred on the pointer and not on the middle.
            m_view.zoomPrice(NativePriceRange(geometry.low(), geometry.high()), geometry.transform(), factor,
                             point.y() / geometry.plotHeight());
        } catch (const Failure &) {
            return; // no price span to zoom
        }
    } else if (!shift && (part != ChartPart::plot || m_appearance.wheel() != u"scroll") && std::abs(dx) <= std::abs(dy)) {
        // Reached without Shift, for a mainly vertical wheel over the time axis, or over the plot
        // unless the wheel is set to scroll.
        m_view.zoomTime(n, factor, point.x() / geometry.plotWidth());
    } else {
        // The larger component drives the pan, which lets Shift with an ordinary vertical wheel
        // move the chart sideways.
        const double d = std::abs(dx) > std::abs(dy) ? dx : dy;
        m_view.panTime(n, -d, geometry.plotWidth());
    }
    m_settleTimer.stop();
    const qint64 generation = m_chartGeneration;
    // Without this each wheel event would add another connection, and one timeout would report the
    // range many times.
    m_settleTimer.disconnect(this);
    connect(&m_settleTimer, &QTimer::timeout, this, [this, generation] {
        // The generation is captured at the wheel event, so a timeout that arrives after the chart
        // has changed reports nothing.
        if (m_mounted && m_chartGeneration == generation)
            reportVisibleRange();
    });
    // Each event restarts the wait, so the range is reported once the wheel has been quiet for 140
    // ms.
    m_settleTimer.start(140);
}

// ---- keys ----

bool NativeChartCandidateState::handleKey(const Key &key)
{
    // The result tells the caller whether the key was used; held-down repeats and keys typed into
    // a text field are left alone.
    if (key.repeat || !key.pageCurrent || key.inTextField)
        return false;
    Interaction &i = m_interaction;
    const Qt::KeyboardModifiers mods = key.modifiers;
    if (key.key == Qt::Key_Escape) {
        // Escape is handled ahead of the gesture check below, so it can also break off a running
        // drag. A vertex drawing with two or more anchors is finished, not thrown away.
        if (vertexTool() && i.draftAnchors.size() >= 2 && !m_gestureActive)
            finishDrawing();
        else
            cancelDrawingInteraction();
        return true;
    }
    // Undo, redo and delete wait until the gesture ends, so the list of drawings does not change
    // under a drag.
    if (m_gestureActive)
        return false;
    if ((key.key == Qt::Key_Return || key.key == Qt::Key_Enter) && vertexTool() && i.draftAnchors.size() >= 2) {
        finishDrawing();
        return true;
    }
    // Qt names the Control key Meta on macOS and the other way round; both are the command keys here.
    const bool control = mods.testFlag(Qt::ControlModifier);
    const bool meta = mods.testFlag(Qt::MetaModifier);
    const bool alt = mods.testFlag(Qt::AltModifier);
    if ((control || meta) && !alt && key.key == Qt::Key_Z) {
        // Shift selects the other direction, the same one as Control+Y below.
        travelActiveDrawingHistory(mods.testFlag(Qt::ShiftModifier));
        return true;
    }
    if (control && !meta && !alt && key.key == Qt::Key_Y) {
        travelActiveDrawingHistory(true);
        return true;
    }
    if ((key.key == Qt::Key_Delete || key.key == Qt::Key_Backspace) && !control && !meta && !alt) {
        const std::optional<NativeDrawing> selected = selectedDrawing();
        // A selected drawing that is locked or hidden is not deleted, and the key is passed back
        // as unused.
        if (!selected || selected->locked() || m_palette.lockDrawings() || m_palette.hideDrawings())
            return false;
        // The removal is made on a copy, and commitDrawings receives the complete new list.
        QList<NativeDrawing> next = m_drawings;
        next.removeIf([&selected](const NativeDrawing &d) { return d.id() == selected->id(); });
        commitDrawings(next);
        return true;
    }
    return false;
}

} // namespace dez
