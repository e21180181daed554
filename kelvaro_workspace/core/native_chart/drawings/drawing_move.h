#pragma once

#include "kelvaro_workspace/core/native_chart/drawings/drawings.h"

#include <functional>
#include <optional>

namespace dez {

// A drawing dragged from `start` to `current`: the whole of it (no handle) or one handle of
// nativeDrawingHandles. Always computed from the drawing as the drag began. Times move by the
// drag's distance in bars, so a drawing keeps its place among the candles across gaps; the two
// mappings are the pane geometry's. A locked drawing comes back unchanged. Throws
// NativeChartArgumentError "Unknown drawing anchor" for a handle outside the list, and what the
// drawing record refuses of the new anchors.
NativeDrawing moveNativeDrawing(const NativeDrawing &drawing, const NativeAnchor &start, const NativeAnchor &current,
                                std::optional<int> handle, const std::function<double(double)> &barIndexAtTime,
                                const std::function<double(double)> &timeAtBarIndex);

} // namespace dez
