#pragma once

#include "kelvaro_workspace/core/native_chart/drawings/drawing_projection.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

namespace dez {

// What lies under the pointer: a drawing, and the index of its grabbed handle (none: the body).
struct NativeDrawingHit {
    NativeDrawing drawing;
    std::optional<int> handle;
    friend bool operator==(const NativeDrawingHit &, const NativeDrawingHit &) = default;
};

// The grab points of a drawing in chart coordinates; a hit's handle index and a move count in this
// list. Boxes get their corners and edge midpoints, position plans their right-edge levels, the
// resolved tools the anchors they are drawn from. barIndexAtTime serves the Gann boxes alone.
QList<NativeAnchor> nativeDrawingHandles(const NativeDrawing &drawing,
                                         const std::function<double(double)> &barIndexAtTime = {});
// The same handles on the screen. Volume drawings sit on the close of the bar nearest each anchor.
QList<QPointF> nativeDrawingScreenHandles(const NativeDrawing &drawing, const NativeDrawingViewport &viewport);

// The drawing under a plot point within 14 pixels: first a handle of the selected drawing, then
// the top-most body. Drawings in painting order (the last on top); hidden ones are passed over and
// a drawing that does not project counts as absent.
std::optional<NativeDrawingHit> hitNativeDrawings(const QList<NativeDrawing> &drawings,
                                                  const NativeDrawingViewport &viewport, QPointF point,
                                                  const std::optional<QString> &selected);

// The pixels from the point to the nearest primitive: 0 inside a text box or a filled polygon;
// infinity for none.
double nativeDrawingDistance(const QList<NativePrimitive> &primitives, QPointF point);

// The screen box of a text or note drawing, where its inline editor opens; none for other tools and
// for a drawing that does not project.
std::optional<QRectF> nativeDrawingTextBox(const NativeDrawing &drawing, const NativeDrawingViewport &viewport);
// 8 pixels beyond the box's bottom-right corner.
QPointF nativeDrawingTextResizeHandle(const QRectF &box);
// The text size a resize drag from the handle to the pointer gives: the size scaled by the drag
// along the box diagonal from its top-left origin, kept within 8..96 and whole.
double nativeResizedTextSize(const NativeDrawing &drawing, QPointF origin, QPointF handle, QPointF pointer);

} // namespace dez
