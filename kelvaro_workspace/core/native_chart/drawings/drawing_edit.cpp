/*
 * Finds where a drawing can be grabbed, which drawing lies under the pointer, and where its text
 * box sits and how a drag resizes the text. Handles are first chosen in chart coordinates, then
 * projected to pixels; the hit test compares the pointer with the selected drawing's handles and
 * after that with the projected shapes of the drawings, from the top down. A handle is known by
 * its place in the list, so the order of the lists built here is part of the contract with
 * callers. Nothing is remembered between calls.
 */
#include "kelvaro_workspace/core/native_chart/drawings/drawing_edit.h"

#include "kelvaro_workspace/core/native_chart/drawings/drawing_tools.h"
#include "kelvaro_workspace/core/native_chart/drawings/remaining_projection.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace dez {

namespace {
// In pixels and inclusive, for handles and bodies alike: 14 hits, 14.01 does not.
constexpr double kTolerance = 14;

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

// The projection as hit-testing and the text box see it: a drawing that does not project is absent.
std::optional<QList<NativePrimitive>> projectedOrAbsent(const NativeDrawing &drawing, const NativeDrawingViewport &viewport)
{
    // Only these two failures mean "absent"; any other exception goes on to the caller.
    try {
        return projectNativeDrawing(drawing, viewport);
    } catch (const NativeDrawingUnavailable &) {
        return std::nullopt;
    } catch (const NativeChartArgumentError &) {
        return std::nullopt;
    }
}

double segmentDistance(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double span = ab.x() * ab.x() + ab.y() * ab.y();
    const QPointF ap = p - a;
    // t is the place of the nearest point along the segment, held within its ends: for (13, 4) and
    // the segment (0, 0) to (10, 0) it is 1.3, cut to 1, which gives distance 5. A segment of no
    // length has span 0 and is measured as the point a, avoiding a division by zero.
    const double t = span == 0 ? 0 : std::clamp((ap.x() * ab.x() + ap.y() * ab.y()) / span, 0.0, 1.0);
    return distance(p, a + ab * t);
}

// Even-odd containment, edges taken from the last point to the first onwards.
bool inside(const QList<QPointF> &polygon, QPointF p)
{
    bool in = false;
    for (qsizetype i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const QPointF a = polygon[j];
        const QPointF b = polygon[i];
        // The first test passes only for edges that cross the height of p, so b.y() - a.y() in the
        // second is not zero. Each crossing to the right of p flips the result.
        if ((a.y() > p.y()) != (b.y() > p.y())
            && p.x() < a.x() + (p.y() - a.y()) * (b.x() - a.x()) / (b.y() - a.y()))
            in = !in;
    }
    return in;
}

const QSet<QString> &textBoxTools()
{
    static const QSet<QString> tools{QStringLiteral("text"),     QStringLiteral("anchored_text"), QStringLiteral("note"),
                                     QStringLiteral("anchored_note"), QStringLiteral("balloon"), QStringLiteral("comment"),
                                     QStringLiteral("text_note"), QStringLiteral("signpost"),     QStringLiteral("callout")};
    return tools;
}
} // namespace

// The order of the checks matters. Drawings that still need the geometry upgrade leave with their
// stored anchors before the resolved tools are reached, so an old two-anchor pitchfan keeps two
// handles where a newer one gets three.
QList<NativeAnchor> nativeDrawingHandles(const NativeDrawing &drawing, const std::function<double(double)> &barIndexAtTime)
{
    const QString &tool = drawing.tool();
    const QList<NativeAnchor> &a = drawing.anchors();
    if (isNativeFreehandTool(tool) && a.size() > 2)
        return {a.first(), a.last()};
    // Anchors after the fourth get no handle.
    if (tool == u"elliott_double_combo" && a.size() > 4)
        return a.first(4);
    if (nativeDrawingNeedsGeometryUpgrade(drawing))
        return a;
    if (tool == u"projection")
        return nativeSectorDrawingAnchors(drawing);
    if (tool == u"pitchfan")
        return nativePitchfanDrawingAnchors(drawing);
    if (tool.startsWith(u"gannbox"))
        return nativeGannDrawingAnchors(drawing, barIndexAtTime);
    // a[0] and a[1] are read without a size check here, so this relies on the box test holding
    // only for drawings that have them.
    if (isNativeBoxDrawing(drawing)) {
        const double tm = (a[0].time + a[1].time) / 2;
        const double pm = (a[0].price + a[1].price) / 2;
        // Indexes 0 to 3 are the corners, with the two stored anchors first; 4 to 7 are the edge
        // midpoints.
        return {a[0],
                a[1],
                {a[1].time, a[0].price},
                {a[0].time, a[1].price},
                {tm, a[0].price},
                {a[1].time, pm},
                {tm, a[1].price},
                {a[0].time, pm}};
    }
    if (tool == u"date_range" && a.size() == 2)
        return {a[0], {a[1].time, a[0].price}};
    if (tool == u"price_range" && a.size() == 2)
        return {a[0], {a[0].time, a[1].price}};
    if (isNativePositionDrawing(drawing)) {
        // The levels share the latest of the three times: 100, 160 and 150 give 160. The fourth
        // handle, at the entry price, has no anchor of its own.
        const double right = std::max({a[0].time, a[1].time, a[2].time});
        return {a[0], {right, a[1].price}, {right, a[2].price}, {right, a[0].price}};
    }
    return a;
}

QList<QPointF> nativeDrawingScreenHandles(const NativeDrawing &drawing, const NativeDrawingViewport &viewport)
{
    QList<QPointF> out;
    // Without bars there is no close to sit on, and the ordinary handles are used.
    if (isNativeVolumeTool(drawing.tool()) && !viewport.bars.isEmpty()) {
        for (const NativeAnchor &anchor : drawing.anchors()) {
            // the nearest bar's close, the earlier bar when two are as near
            const Bar *nearest = &viewport.bars.first();
            for (const Bar &bar : viewport.bars) {
                const double gap = std::abs(bar.time - anchor.time);
                const double best = std::abs(nearest->time - anchor.time);
                // The tie is settled by time and not by place in the list, so the bars need not be
                // sorted.
                if (gap < best || (gap == best && bar.time < nearest->time))
                    nearest = &bar;
            }
            out.append(QPointF(viewport.x(anchor.time), viewport.y(nearest->close)));
        }
        return out;
    }
    const QList<NativeAnchor> handles = nativeDrawingHandles(drawing, viewport.barIndexAtTime);
    out.reserve(handles.size());
    for (const NativeAnchor &handle : handles)
        out.append(viewport.project(handle));
    // An end handle lying on the centre has no direction, and the division below would be by zero;
    // it is left where it is.
    if (drawing.tool() == u"projection" && out.size() >= 3 && (out[2].x() != out[0].x() || out[2].y() != out[0].y())) {
        // the end handle rides the sector's circle, in the stored direction
        const double radius = distance(out[1], out[0]);
        out[2] = out[0] + (out[2] - out[0]) * (radius / distance(out[2], out[0]));
    }
    return out;
}

std::optional<NativeDrawingHit> hitNativeDrawings(const QList<NativeDrawing> &drawings,
                                                  const NativeDrawingViewport &viewport, QPointF point,
                                                  const std::optional<QString> &selected)
{
    // The selected drawing's handles come before any body, so they can be grabbed even under
    // another drawing. If none is near, the search goes on to the bodies.
    if (selected) {
        for (const NativeDrawing &drawing : drawings) {
            if (drawing.id() != *selected || !drawing.visible())
                continue;
            const QList<QPointF> handles = nativeDrawingScreenHandles(drawing, viewport);
            std::optional<int> best;
            // Starting at the tolerance makes it the limit as well: a gap above 14 cannot become
            // the best.
            double bestDistance = kTolerance;
            for (qsizetype i = 0; i < handles.size(); ++i) {
                const double gap = distance(point, handles[i]);
                if (gap <= bestDistance) { // the later of two equally near handles wins
                    best = int(i);
                    bestDistance = gap;
                }
            }
            if (best)
                return NativeDrawingHit{drawing, best};
        }
    }
    // Backwards, because the last drawing is painted on top. The first one within reach is
    // returned, even if a lower one is nearer.
    for (auto it = drawings.crbegin(); it != drawings.crend(); ++it) {
        if (!it->visible())
            continue;
        std::optional<QList<NativePrimitive>> primitives = projectedOrAbsent(*it, viewport);
        if (!primitives)
            continue;
        // Text that is not shown must not catch the pointer, so it is taken out before measuring.
        if (!it->showLabels())
            primitives->removeIf([](const NativePrimitive &p) { return p.kind == u"text"; });
        if (nativeDrawingDistance(*primitives, point) <= kTolerance)
            return NativeDrawingHit{*it, std::nullopt};
    }
    return std::nullopt;
}

double nativeDrawingDistance(const QList<NativePrimitive> &primitives, QPointF point)
{
    double best = std::numeric_limits<double>::infinity();
    for (const NativePrimitive &primitive : primitives) {
        const QList<QPointF> &p = primitive.points;
        if (p.isEmpty())
            continue;
        // Two points of a text are the corners of its box. Between two sides the gap is 0, so
        // inside both are 0; (7, 6) beside a box from (10, 10) gives 3 and 4, hence 5.
        if (primitive.kind == u"text" && p.size() == 2) {
            const double dx = std::max({p[0].x() - point.x(), point.x() - p[1].x(), 0.0});
            const double dy = std::max({p[0].y() - point.y(), point.y() - p[1].y(), 0.0});
            best = std::min(best, std::hypot(dx, dy));
            continue;
        }
        if (p.size() == 1) {
            best = std::min(best, distance(point, p[0]));
            continue;
        }
        // With two points a polygon is a plain segment and needs no closing edge.
        const bool closed = primitive.kind == u"polygon" && p.size() > 2;
        // Nothing can be nearer than 0, so the search ends here. An unfilled polygon counts by its
        // outline alone.
        if (closed && primitive.style.fill && inside(p, point))
            return 0;
        for (qsizetype i = 1; i < p.size(); ++i)
            best = std::min(best, segmentDistance(point, p[i - 1], p[i]));
        if (closed)
            best = std::min(best, segmentDistance(point, p.last(), p.first()));
    }
    return best;
}

std::optional<QRectF> nativeDrawingTextBox(const NativeDrawing &drawing, const NativeDrawingViewport &viewport)
{
    if (!textBoxTools().contains(drawing.tool()))
        return std::nullopt;
    const std::optional<QList<NativePrimitive>> primitives = projectedOrAbsent(drawing, viewport);
    if (!primitives)
        return std::nullopt;
    for (const NativePrimitive &p : *primitives) {
        if (p.kind == u"text" && p.points.size() == 2) {
            const QPointF size = p.points[1] - p.points[0];
            // A measured size below zero becomes 0, so the editor never gets an inverted box.
            return QRectF(p.points[0].x(), p.points[0].y(), std::max(size.x(), 0.0), std::max(size.y(), 0.0));
        }
    }
    return std::nullopt;
}

QPointF nativeDrawingTextResizeHandle(const QRectF &box) { return QPointF(box.right() + 8, box.bottom() + 8); }

double nativeResizedTextSize(const NativeDrawing &drawing, QPointF origin, QPointF handle, QPointF pointer)
{
    const QPointF d = handle - origin;
    const double length = std::hypot(d.x(), d.y());
    // Below one pixel the diagonal gives no usable direction or scale, so the size stays.
    if (length < 1)
        return drawing.textSize();
    const QPointF drag = pointer - origin;
    // The drag projected on the diagonal, as a share of its length: 1 at the handle, 2 at twice
    // the distance, negative behind the origin. Movement across the diagonal does not count.
    const double scale = (drag.x() * d.x() + drag.y() * d.y()) / (length * length);
    // Clamped first and rounded after; the bounds are whole numbers, so rounding cannot leave the
    // range.
    return std::round(std::clamp(drawing.textSize() * scale, 8.0, 96.0));
}

} // namespace dez
