#pragma once

#include "kelvaro_workspace/core/native_chart/drawings/drawing_projection.h"

#include <optional>

namespace dez {

// The eight Fibonacci tools (retracement, trend extension, time zones, trend time, speed fan,
// circles, speed arcs, spiral) as primitives; none for any other tool. Throws
// NativeChartArgumentError ("fib_trend_ext needs 3 anchors", non-finite geometry).
std::optional<QList<NativePrimitive>> projectNativeFibonacciDrawing(const NativeDrawing &drawing,
                                                                    const NativeDrawingViewport &viewport);

} // namespace dez
