#pragma once

#include "kelvaro_workspace/core/native_chart/overlay_map/chart_annotations.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/chart_text.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace dez::terminal {

class ChartGeometry;

// One label of the compact chart with the place it won: made only by chartAnnotations.
struct ChartAnnotation {
    QJsonObject source; // the label overlay
    ChartText layout;   // laid out at its final width
    QPointF anchor;     // the chart point it belongs to
    QRectF bounds;      // where the text goes
    QColor color;
};

// Places the label overlays ("text", "arrow_up", "arrow_down") of the painter's overlay list so that
// no two overlap: order-zone notes first, then level names, then the rest; a label that finds no
// free place is left out. Draws nothing.
QList<ChartAnnotation> chartAnnotations(const ChartGeometry &geometry, const QList<QJsonObject> &overlays);
QList<ChartAnnotation> chartAnnotations(const ChartGeometry &geometry, const QList<dez::ChartOverlay> &overlays);
// The same placement, kept in the view's cache until the overlays or the view change.
const QList<dez::ChartAnnotation> &chartAnnotations(const ChartGeometry &geometry, const QList<QJsonObject> &overlays,
                                                    dez::ChartAnnotationCache &cache);
const QList<dez::ChartAnnotation> &chartAnnotations(const ChartGeometry &geometry,
                                                    const QList<dez::ChartOverlay> &overlays,
                                                    dez::ChartAnnotationCache &cache);
// Each label with, where it moved away from its point, a faint leader line back to it.
void paintAnnotations(QPainter &canvas, const QList<dez::ChartAnnotation> &annotations);

} // namespace dez::terminal
