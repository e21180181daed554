#pragma once

#include "kelvaro_workspace/core/native_chart/drawings/drawing_projection.h"

#include <QColor>

class QPainter;

namespace dez {

// Paints a long or short position drawing: its profit and loss zones, the entry line, the price
// labels and, when selected, its four handles. False, with nothing painted, for any other drawing
// and for a position whose prices no longer make a plan (the generic projection shows it then).
// background is the chart's canvas colour; precision the instrument's price decimals; showLabels
// the chart's own label switch.
bool paintNativePositionDrawing(QPainter &canvas, const NativeDrawing &drawing, const NativeDrawingViewport &viewport,
                                const QColor &background, bool dark, int precision, bool selected, bool showLabels);

} // namespace dez
