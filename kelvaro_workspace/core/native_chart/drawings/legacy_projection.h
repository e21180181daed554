#pragma once

#include "kelvaro_workspace/core/native_chart/drawings/drawing_projection.h"

namespace dez {

// The first-geometry construction of a drawing that still needs its geometry upgrade, from the
// anchors' screen points as they are; projectNativeDrawing has checked the viewport. Throws
// NativeChartArgumentError for too few anchors ("fib_trend_ext needs 3 anchors") or non-finite
// geometry.
QList<NativePrimitive> projectLegacyNativeDrawing(const NativeDrawing &drawing, const NativeDrawingViewport &viewport);

} // namespace dez
