#pragma once

#include "kelvaro_workspace/core/native_chart/drawings/drawings.h"

#include <QList>
#include <QPointF>
#include <QRectF>

#include <optional>

namespace dez {

// Where the floating toolbar of the selected drawing lies in the price pane: at its default
// place, or where the member dragged it, kept inside the plot. plotLeft and plotWidth are the
// plot's, paneHeight and timeHeight the pane's and its time strip's; defaultTop is the top of the
// default place, under what the chart shows at the plot's top.
QRectF nativeSelectionToolbarRect(const std::optional<QPointF> &offset, double plotLeft, double plotWidth,
                                  double paneHeight, double timeHeight, double defaultTop);

// The text sizes the selection toolbar offers: the fixed steps and the drawing's own, ascending.
QList<double> nativeDrawingTextSizeChoices(double current);

// Whether the drawing's text size can be changed where it stands: every drawing of the current
// geometry, and of the legacy ones only those whose text the upgrade leaves alone.
bool nativeDrawingSupportsTextSize(const NativeDrawing &drawing);

} // namespace dez
