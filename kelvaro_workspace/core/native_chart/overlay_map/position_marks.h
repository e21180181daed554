#pragma once

#include "kelvaro_workspace/core/chart_data/bar.h"
#include "kelvaro_workspace/core/native_chart/view/chart_geometry.h"

#include <QJsonObject>
#include <QString>
#include <QList>
#include <QStringView>

#include <optional>

class QPainter;

namespace dez {

// The price at which a level ("openPrice", "stopLoss" or "takeProfit") of an open position is drawn:
// its own value above 0, else, with placeholder, a proposed stop-loss or take-profit at 12 % of the
// band in view (at least 0.015 % of the entry) from the entry, so the member has a tag to drag.
std::optional<double> positionChartPrice(const QJsonObject &position, QStringView level, bool placeholder, double min,
                                         double max);
// The money that closing the whole position at the price brings (positive) or costs, in the
// position's currency; none when the tick values are missing or in another currency.
std::optional<double> positionProtectionPnl(const QJsonObject &position, double price);
// A band that shows every open trade's prices together with the last 48 bars; none when no trade
// has a price above 0.
std::optional<PriceRange> openTradeChartRange(const QList<QJsonObject> &trades, const QList<Bar> &bars);

// Horizontal-line overlays at the entry, stop-loss and take-profit of the first 25 positions (the
// first one with placeholder protection levels), keyed "position:" ticket ":" level.
QList<QJsonObject> positionLines(const ChartGeometry &geometry, const QList<QJsonObject> &positions);
// The price tags at the right of the plot for the first 3 positions; tags that would crowd the
// plot's edge or an earlier tag are left out.
void paintPositionTags(QPainter &canvas, const ChartGeometry &geometry, const QList<QJsonObject> &positions,
                       int precision, bool dark, const QString &family = QString());

} // namespace dez
