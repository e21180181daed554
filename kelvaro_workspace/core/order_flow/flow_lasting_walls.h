#pragma once

#include "kelvaro_workspace/core/order_flow/flow_series.h"

#include <QList>

#include <utility>

namespace dez::flow {

// A heat row that held heavy liquidity for a long time.
struct FlowLastingWall {
    double price = 0; // centre of the row, ticks
    qint64 start = 0; // ms
    qint64 end = 0; // ms, the last column's time plus the heat span
    double size = 0; // mean XAU
    bool active = false; // still there in the last or second-last column of the window
    bool touched = false; // ended while price traded at it
    friend bool operator==(const FlowLastingWall &, const FlowLastingWall &) = default;
};

// The lasting walls of the heat columns from <= t < to, at most 34, largest size x duration first,
// with the XAU from which liquidity counted as heavy; (infinity, none) when the window is too thin.
std::pair<double, QList<FlowLastingWall>> flowLastingWalls(const FlowSeries &series, qint64 from, qint64 to);

} // namespace dez::flow
