#pragma once

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QString>

class QPainter;

namespace dez {

class ChartGeometry;

// The colour of a study's colour text: "rgb(r, g, b)" or "rgba(r, g, b, a)" (the opacity clamped
// into [0, 1]), else a hexadecimal number of at most 16 digits whose first "#" stands for an opaque
// alpha byte (#RRGGBB opaque, #AARRGGBB with its alpha); #0A84FF when neither reads.
QColor overlayColor(const QString &text);
// The theme's replacement of the maker's palette colour (lighter on dark, darker on light), then
// overlayColor. Only the exact lower-case texts are replaced.
QColor overlayInk(const QString &text, bool dark);

// A segment dashed 4 pixels on, 4 off from its start; a segment of no length draws nothing.
void paintDashedSegment(QPainter &canvas, QPointF from, QPointF to);

// One overlay map of the types "rectangle", "trend_line", "horizontal_line", "polyline" or "icon";
// other types and overlays without a usable first point draw nothing. A rectangle whose "color" is
// "#" and six hexadecimal digits is outlined in it when outlines is set.
void paintOverlay(QPainter &canvas, const ChartGeometry &geometry, const QJsonObject &overlay, bool dark,
                  bool outlines = true);

// A text with its top left at the position, wrapped at 110 pixels, at most 3 lines.
void paintChartLabel(QPainter &canvas, const QString &text, QPointF position, const QColor &colour, double font = 9,
                     const QString &family = QString());

// Boxes, lines, callouts and their labels (the chart answer's shapes and the member's own drawings),
// the first 4000 of them; labels in the given family.
void paintShapes(QPainter &canvas, const ChartGeometry &geometry, const QList<QJsonObject> &shapes,
                 const QString &family = QString());

} // namespace dez
