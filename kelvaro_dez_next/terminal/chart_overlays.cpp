/*
 * Hands the compact chart's overlays and shapes to the workspace chart's painters, with the
 * geometry's own frame as their coordinate system.
 */
#include "kelvaro_dez_next/terminal/chart_overlays.h"

#include "kelvaro_dez_next/terminal/chart_geometry.h"

namespace dez::terminal {

void paintOverlay(QPainter &canvas, const ChartGeometry &geometry, const QJsonObject &overlay)
{
    dez::paintOverlay(canvas, geometry.frame(), overlay, false, false);
}

void paintShapes(QPainter &canvas, const ChartGeometry &geometry, const QList<QJsonObject> &shapes)
{
    dez::paintShapes(canvas, geometry.frame(), shapes);
}

} // namespace dez::terminal
