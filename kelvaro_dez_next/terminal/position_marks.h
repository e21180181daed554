#pragma once

#include "kelvaro_workspace/core/native_chart/overlay_map/position_marks.h"

#include <QJsonObject>
#include <QList>
#include <QStringView>

#include <optional>

class QPainter;

namespace dez::terminal {

class ChartGeometry;

using dez::positionChartPrice;
using dez::positionProtectionPnl;

// Horizontal-line overlays at the entry, stop-loss and take-profit of the first 25 positions.
QList<QJsonObject> positionLines(const ChartGeometry &geometry, const QList<QJsonObject> &positions);
// The price tags at the right of the plot for the first 3 positions; tags that would crowd the
// plot's edge or an earlier tag are left out.
void paintPositionTags(QPainter &canvas, const ChartGeometry &geometry, const QList<QJsonObject> &positions,
                       int precision);

} // namespace dez::terminal
