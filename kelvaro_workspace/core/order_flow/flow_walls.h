#pragma once

#include "kelvaro_workspace/core/order_flow/flow_series.h"
#include "kelvaro_workspace/core/order_flow/flow_strong_levels.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace dez::flow {

// A run of heat rows much stronger than the rest of the book, covering low up to (not including)
// high, in ticks.
struct FlowWall {
    qint64 low = 0;
    qint64 high = 0;
    qint64 peak = 0;
    double quantity = 0; // XAU
    bool bid = false; // below the price
    qint64 since = 0; // ms
    friend bool operator==(const FlowWall &, const FlowWall &) = default;
};

// A price level worth a line on the chart.
struct FlowKeyLevel {
    QString kind;
    QString label;
    double price = 0;
    std::optional<double> top;
    std::optional<double> quantity;
    std::optional<QString> context;
    friend bool operator==(const FlowKeyLevel &, const FlowKeyLevel &) = default;
};

// The walls of the heat column at time, at most three on each side of the mid price, highest peak
// first. fallbackPrice stands in for the mid price when no quote is near.
QList<FlowWall> flowWalls(const FlowSeries &series, qint64 time, std::optional<double> fallbackPrice);
// Walls, volume profile, VWAP, sessions, the given strong levels and the last price, highest first.
QList<FlowKeyLevel> flowKeyLevels(const QJsonObject &snapshot, const FlowSeries &series,
                                  const QList<FlowStrongLevel> &strongLevels, const QList<FlowWall> &walls);

} // namespace dez::flow
