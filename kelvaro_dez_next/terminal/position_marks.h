#pragma once

#include <QJsonObject>
#include <QList>
#include <QStringView>

#include <optional>

class QPainter;

namespace dez::terminal {

class ChartGeometry;

// The price at which a level ("openPrice", "stopLoss" or "takeProfit") of a position is drawn: its
// own value above 0, else, with placeholder, a proposed stop-loss or take-profit at 12 % of the
// visible band (at least 0.015 % of the entry) from the entry; none otherwise.
std::optional<double> positionChartPrice(const QJsonObject &position, QStringView level, bool placeholder, double min,
                                         double max);
// The money that closing the position at the price brings (positive) or costs, in the account
// currency; none when the tick values are missing or in another currency.
std::optional<double> positionProtectionPnl(const QJsonObject &position, double price);

// Horizontal-line overlays at the entry, stop-loss and take-profit of the first 25 positions.
QList<QJsonObject> positionLines(const ChartGeometry &geometry, const QList<QJsonObject> &positions);
// The price tags at the right of the plot for the first 3 positions; tags that would crowd the
// plot's edge or an earlier tag are left out.
void paintPositionTags(QPainter &canvas, const ChartGeometry &geometry, const QList<QJsonObject> &positions,
                       int precision);

} // namespace dez::terminal
