#pragma once

#include "kelvaro_workspace/core/native_chart/drawings/projection_geometry.h"

namespace dez {

// Whether the tool is one of the eleven chart patterns and Elliott waves.
bool isNativePatternTool(const QString &toolId);

// A chart pattern into the context: the polyline through its points with their labels, then its
// own shapes and ratio guides. The ratios come from the stored anchors' prices, so they do not
// depend on the screen. Throws NativeChartArgumentError "xabcd_pattern needs 5 points".
void projectNativePattern(const QList<NativeAnchor> &anchors, const QList<QPointF> &points, NativeGeometry &g);

} // namespace dez
