/*
 * Turns a pointer drag into new anchors and returns a changed copy of the drawing. The drag is
 * reduced once to a distance in bars and a distance in price, which the helpers share. The entry
 * function then tries the special shapes in order, and the first match decides; what is left moves
 * by its plain anchors. The order matters, because later branches assume that the earlier shapes
 * are gone.
 */
#include "kelvaro_workspace/core/native_chart/drawings/drawing_move.h"

#include "kelvaro_workspace/core/native_chart/drawings/drawing_edit.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawing_tools.h"
#include "kelvaro_workspace/core/native_chart/drawings/remaining_projection.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

// The drag as every rule reads it: its distance in bars and in price.
struct DragDistance {
    // Both mappings are held by reference, so a DragDistance must not outlive the call that was
    // given them.
    const std::function<double(double)> &barIndexAtTime;
    const std::function<double(double)> &timeAtBarIndex;
    double bars = 0;
    double price = 0;

    double shifted(double time) const { return timeAtBarIndex(barIndexAtTime(time) + bars); }
    NativeAnchor moved(const NativeAnchor &anchor) const { return {shifted(anchor.time), anchor.price + price}; }
    QList<NativeAnchor> movedAll(const QList<NativeAnchor> &anchors) const
    {
        QList<NativeAnchor> out;
        out.reserve(anchors.size());
        for (const NativeAnchor &anchor : anchors)
            out.append(moved(anchor));
        return out;
    }
};

NativeDrawing withMovedAnchors(const NativeDrawing &drawing, QList<NativeAnchor> anchors)
{
    NativeDrawing::Changes changes;
    changes.anchors = std::move(anchors);
    return drawing.copyWith(changes);
}

[[noreturn]] void unknownAnchor()
{
    throw NativeChartArgumentError(QStringLiteral("Unknown drawing anchor"));
}

// A box edge dragged onto its opposite edge stops a hair short of it, on the side it came from.
double keptApart(double moved, double fixed, double before, double gap)
{
    // Only a near hit is corrected. An edge dragged well past the opposite one is accepted, so a
    // box can be turned over: from 4 across a fixed 10 to 12 stays 12, while a drop on 10 itself
    // ends just below 10.
    if (std::abs(moved - fixed) >= gap)
        return moved;
    return before < fixed ? fixed - gap : fixed + gap;
}

double minimalExtent(double a, double b, double other)
{
    // The gap grows with the numbers so that it survives rounding. Near a time of 1.7e9,
    // neighbouring doubles are about 2.4e-7 apart and a gap of 1e-9 would vanish; the second term
    // gives 1.7e-6. For a box 3600 seconds wide the first term wins with 3.6e-6.
    return std::max({std::abs(a - b) * 1e-9, std::abs(other) * 1e-15, 1e-9});
}

NativeDrawing movedBoxHandle(const NativeDrawing &drawing, int handle, const DragDistance &drag)
{
    const NativeAnchor a = drawing.anchors().at(0);
    const NativeAnchor b = drawing.anchors().at(1);
    double u = a.time;
    double l = a.price;
    double v = b.time;
    double m = b.price;
    // Handles 0 to 3 are corners and move one time and one price; 4 to 7 are sides and move a
    // single value. Handle 2, for example, takes the second anchor's time and the first anchor's
    // price. No handle moves both anchors along the same axis, so the opposite edge is still in
    // its old place when the two are kept apart below.
    const bool movesATime = handle == 0 || handle == 3 || handle == 7;
    const bool movesBTime = handle == 1 || handle == 2 || handle == 5;
    const bool movesAPrice = handle == 0 || handle == 2 || handle == 4;
    const bool movesBPrice = handle == 1 || handle == 3 || handle == 6;
    if (movesATime)
        u = drag.shifted(a.time);
    if (movesBTime)
        v = drag.shifted(b.time);
    if (movesAPrice)
        l = a.price + drag.price;
    if (movesBPrice)
        m = b.price + drag.price;
    if (movesATime)
        u = keptApart(u, v, a.time, minimalExtent(a.time, b.time, v));
    if (movesBTime)
        v = keptApart(v, u, b.time, minimalExtent(b.time, a.time, u));
    if (movesAPrice)
        l = keptApart(l, m, a.price, minimalExtent(a.price, b.price, m));
    if (movesBPrice)
        m = keptApart(m, l, b.price, minimalExtent(b.price, a.price, l));
    return withMovedAnchors(drawing, {{u, l}, {v, m}});
}

NativeDrawing movedRangeHandle(const NativeDrawing &drawing, int handle, const DragDistance &drag)
{
    const QList<NativeAnchor> h = nativeDrawingHandles(drawing);
    if (drawing.tool() == u"date_range") {
        // Both ends share the first handle's price, which keeps the range level. Dragging handle 1
        // changes only its time, whatever the pointer does vertically.
        const double price = handle == 0 ? h[0].price + drag.price : h[0].price;
        const double start = handle == 0 ? drag.shifted(h[0].time) : h[0].time;
        const double end = handle == 1 ? drag.shifted(h[1].time) : h[1].time;
        return withMovedAnchors(drawing, {{start, price}, {end, price}});
    }
    // Here the time is shared instead: handle 0 carries both ends sideways, and handle 1 changes
    // only its own price.
    const double time = handle == 0 ? drag.shifted(h[0].time) : h[0].time;
    return withMovedAnchors(drawing, {{time, handle == 0 ? h[0].price + drag.price : h[0].price},
                                      {time, handle == 1 ? h[1].price + drag.price : h[1].price}});
}

NativeDrawing movedPositionPlan(const NativeDrawing &drawing, std::optional<int> handle, const DragDistance &drag)
{
    QList<NativeAnchor> a = drawing.anchors();
    const double entry = a[0].price;
    const double gap = entry * 1e-6;
    // An empty handle compares unequal to any number, so a drag of the whole plan passes both
    // handle branches, as handle 0 does, and shifts all three anchors at the end.
    if (handle == 1 || handle == 2) {
        const int level = *handle;
        const double price = a[level].price + drag.price;
        const bool longPlan = drawing.tool() == u"long_position";
        const bool aboveEntry = longPlan ? level == 2 : level == 1;
        // Each level stays on its own side of the entry. For a long plan entered at 2300 the gap
        // is 0.0023, so level 2 dragged down to 2290 stops at 2300.0023. The level below is also
        // held at least one gap above zero.
        a[level].price = aboveEntry ? std::max(entry + gap, price) : std::min(std::max(price, gap), entry - gap);
        return withMovedAnchors(drawing, std::move(a));
    }
    if (handle == 3) {
        // Both levels end at the same time: the later of the two is shifted, and the result stays
        // at least 1 after the entry.
        const double end = std::max(a[0].time + 1, drag.shifted(std::max(a[1].time, a[2].time)));
        a[1].time = end;
        a[2].time = end;
        return withMovedAnchors(drawing, std::move(a));
    }
    // No level may sink below the minimal gap above zero.
    const double lowest = std::min({a[0].price, a[1].price, a[2].price});
    DragDistance bounded = drag;
    // Limiting the shared distance rather than each price keeps the levels' spacing. With an entry
    // of 2300 and a lowest level of 2290, a drag of -5000 becomes -2289.9977.
    bounded.price = std::max(drag.price, gap - lowest);
    return withMovedAnchors(drawing, bounded.movedAll(a));
}

} // namespace

NativeDrawing moveNativeDrawing(const NativeDrawing &drawing, const NativeAnchor &start, const NativeAnchor &current,
                                std::optional<int> handle, const std::function<double(double)> &barIndexAtTime,
                                const std::function<double(double)> &timeAtBarIndex)
{
    // Comes before the handle check, so a locked drawing is returned even for an unknown handle.
    if (drawing.locked())
        return drawing;
    const QString &tool = drawing.tool();
    // A freehand stroke only ever moves as a whole.
    if (isNativeFreehandTool(tool))
        handle.reset();
    if (handle) {
        const qsizetype handles = nativeDrawingHandles(drawing, barIndexAtTime).size();
        if (*handle < 0 || *handle >= handles)
            unknownAnchor();
    }
    const DragDistance drag{barIndexAtTime, timeAtBarIndex,
                            barIndexAtTime(current.time) - barIndexAtTime(start.time), current.price - start.price};
    const bool gannBox = tool.startsWith(u"gannbox") && drawing.gannPricePerBar().has_value();

    if (handle && (tool == u"projection" || tool == u"pitchfan") && !nativeDrawingNeedsGeometryUpgrade(drawing)) {
        QList<NativeAnchor> anchors =
            tool == u"projection" ? nativeSectorDrawingAnchors(drawing) : nativePitchfanDrawingAnchors(drawing);
        // Handle 2 of a projection jumps to the pointer itself; the other handles move by the
        // drag's distance.
        anchors[*handle] = tool == u"projection" && *handle == 2 ? current : drag.moved(anchors[*handle]);
        return withMovedAnchors(drawing, std::move(anchors));
    }
    if (handle && gannBox) {
        const QList<NativeAnchor> g = nativeGannDrawingAnchors(drawing, barIndexAtTime);
        if (*handle == 0)
            return withMovedAnchors(drawing, drag.movedAll(g));
        // The box keeps its direction and price per bar; only its width follows the pointer.
        const double end = drag.shifted(g[1].time);
        // The width is counted in bars, so the height follows from it: at 0.5 per bar, widening an
        // upward box from 20 to 24 bars raises its far price from 10 to 12 above the first anchor.
        // The absolute value keeps that direction even when the end is dragged past the start.
        const double bars = std::abs(barIndexAtTime(end) - barIndexAtTime(g[0].time));
        const double direction = g[1].price >= g[0].price ? 1 : -1;
        return withMovedAnchors(drawing,
                                {g[0], {end, g[0].price + direction * bars * *drawing.gannPricePerBar()}});
    }
    if (handle && isNativeBoxDrawing(drawing))
        return movedBoxHandle(drawing, *handle, drag);
    if (handle && drawing.anchors().size() == 2 && (tool == u"date_range" || tool == u"price_range"))
        return movedRangeHandle(drawing, *handle, drag);
    // Taken with or without a handle, and ahead of the plain whole move below, which would not
    // hold the prices above zero.
    if (isNativePositionDrawing(drawing))
        return movedPositionPlan(drawing, handle, drag);
    if (!handle && gannBox)
        return withMovedAnchors(drawing, drag.movedAll(nativeGannDrawingAnchors(drawing, barIndexAtTime)));
    if (!handle)
        return withMovedAnchors(drawing, drag.movedAll(drawing.anchors()));
    QList<NativeAnchor> anchors = drawing.anchors();
    // The earlier check used the handle list, which can be longer than the stored anchors, so the
    // index is checked again before it is used.
    if (*handle >= anchors.size())
        unknownAnchor();
    anchors[*handle] = drag.moved(anchors[*handle]);
    return withMovedAnchors(drawing, std::move(anchors));
}

} // namespace dez
