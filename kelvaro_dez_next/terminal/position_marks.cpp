/*
 * Hands the Terminal's position lines and tags to the shared functions in namespace dez, giving
 * them the geometry's frame, so limits, colours and texts are decided there.
 */
#include "kelvaro_dez_next/terminal/position_marks.h"

#include "kelvaro_dez_next/terminal/chart_geometry.h"

namespace dez::terminal {

QList<QJsonObject> positionLines(const ChartGeometry &geometry, const QList<QJsonObject> &positions)
{
    return dez::positionLines(geometry.frame(), positions);
}

void paintPositionTags(QPainter &canvas, const ChartGeometry &geometry, const QList<QJsonObject> &positions,
                       int precision)
{
    dez::paintPositionTags(canvas, geometry.frame(), positions, precision, false);
}

} // namespace dez::terminal
