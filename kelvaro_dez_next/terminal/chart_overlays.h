#pragma once

#include "kelvaro_workspace/core/native_chart/overlay_map/overlay_drawing.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>

class QPainter;

namespace dez::terminal {

class ChartGeometry;

using dez::overlayColor;
using dez::paintDashedSegment;

// The compact chart has only the light scheme: its inks are the light theme's.
inline QColor overlayInk(const QString &text) { return dez::overlayInk(text, false); }

// One overlay of the types "rectangle", "trend_line", "horizontal_line", "polyline" or "icon";
// other types and overlays without a usable first point draw nothing.
void paintOverlay(QPainter &canvas, const ChartGeometry &geometry, const QJsonObject &overlay);
// The frame's shapes (boxes, lines, callouts and their labels), the first 4000 of them.
void paintShapes(QPainter &canvas, const ChartGeometry &geometry, const QList<QJsonObject> &shapes);

} // namespace dez::terminal
