#pragma once

#include "kelvaro_workspace/core/native_chart/drawings/drawing_projection.h"

#include <functional>
#include <optional>

namespace dez {

// The Fibonacci, channel, pitchfork, pitchfan, Gann, forecast, sector and chart-pattern tools as
// primitives; none for a tool of another family. Throws NativeChartArgumentError ("pitchfork needs
// 3 anchors", "abcd_pattern needs 4 points", non-finite geometry).
std::optional<QList<NativePrimitive>> projectRemainingNativeDrawing(const NativeDrawing &drawing,
                                                                    const NativeDrawingViewport &viewport);

// The anchors a tool is drawn from; whatever cannot be resolved comes back unchanged.
// A Gann box keeps its time span and direction while its height follows its price-per-bar scale.
QList<NativeAnchor> nativeGannDrawingAnchors(const NativeDrawing &drawing,
                                             const std::function<double(double)> &barIndexAtTime = {});
// Two anchors: the third is the midpoint price at the second time.
QList<NativeAnchor> nativePitchfanDrawingAnchors(const NativeDrawing &drawing);
// Two anchors: the middle one at the second time and the first price fixes radius and start.
QList<NativeAnchor> nativeSectorDrawingAnchors(const NativeDrawing &drawing);

} // namespace dez
