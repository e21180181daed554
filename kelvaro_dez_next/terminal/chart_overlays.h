#pragma once

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QString>

class QPainter;

namespace dez::terminal {

class ChartGeometry;

// The colour of a study's colour text: "rgb(r, g, b)" or "rgba(r, g, b, a)", else a hexadecimal
// number whose first "#" stands for an opaque alpha byte (#RRGGBB opaque, #AARRGGBB with its
// alpha); #0A84FF when neither reads.
QColor overlayColor(const QString &text);
// The darker ink the light chart uses for the study palette's pale colours, then overlayColor.
QColor overlayInk(const QString &text);

// One overlay of the types "rectangle", "trend_line", "horizontal_line", "polyline" or "icon";
// other types and overlays without a usable first point draw nothing.
void paintOverlay(QPainter &canvas, const ChartGeometry &geometry, const QJsonObject &overlay);
// The frame's shapes (boxes, lines, callouts and their labels), the first 4000 of them.
void paintShapes(QPainter &canvas, const ChartGeometry &geometry, const QList<QJsonObject> &shapes);
// A segment dashed 4 pixels on, 4 off from its start; a segment of no length draws nothing.
void paintDashedSegment(QPainter &canvas, QPointF from, QPointF to);

} // namespace dez::terminal
