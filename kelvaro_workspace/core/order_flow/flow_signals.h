#pragma once

#include "kelvaro_workspace/core/order_flow/flow_series.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>
#include <set>

namespace dez::flow {

// Trade and imbalance signals of the order-flow data. Pure functions: they keep nothing between
// calls and never fail; unreadable values count as 0.

// One group of tape prints of one side at one time.
struct FlowLargeTrade {
    qint64 id = 0; // the group's highest id
    qint64 at = 0;
    double price = 0; // volume-weighted, ticks
    double quantity = 0; // steps
    QString side;
    std::set<qint64> ids;
    friend bool operator==(const FlowLargeTrade &, const FlowLargeTrade &) = default;
};

// A bubble that passed the big-trade size.
struct FlowBigTrade {
    qint64 at = 0;
    qint64 price = 0;
    double quantity = 0;
    bool buy = false;
    friend bool operator==(const FlowBigTrade &, const FlowBigTrade &) = default;
};

// One tape print, its values read once.
struct FlowTapePrint {
    double order = 0; // the id as a number, which orders the prints
    qint64 id = 0;
    qint64 at = 0;
    double price = 0;
    double quantity = 0;
    QString side;
};
FlowTapePrint flowTapePrint(const QJsonObject &row);
// The same of the row flowTapeRow builds from these values.
FlowTapePrint flowTapePrint(qint64 id, qint64 at, qint64 price, double quantity, bool buy);

// Quantity steps per XAU of the snapshot's instrument; 1000 without a usable step.
double flowQuantityUnits(const std::optional<QJsonObject> &snapshot);
// "+25% bids heavier", "−50% asks heavier" or "balanced".
QString flowImbalanceLabel(double value);
// (bid − ask) ÷ (bid + ask) over the whole book of [price, quantity, side] levels; none when empty.
std::optional<double> flowBookImbalance(const QJsonValue &levels);
// The book imbalance of every protocol-1 heat entry, oldest first.
QList<QPair<qint64, double>> flowImbalanceSeries(const std::optional<QJsonObject> &snapshot);
// Tape prints grouped by time and side whose total reaches minimum XAU, newest first.
QList<FlowLargeTrade> flowLargeTrades(const QList<QJsonObject> &rows, double minimum, double units);
QList<FlowLargeTrade> flowLargeTrades(QList<FlowTapePrint> prints, double minimum, double units);
// The bubbles of the held bars of at least minimum steps (the 120 largest), newest first.
QList<FlowBigTrade> flowBigTrades(const FlowSeries &series, double minimum);
// The bubble size in steps from which a bubble of these bars counts as large: the member's
// threshold in XAU, or when it is 0 one found from the bubbles themselves; infinite for none.
double flowLargeBubble(FlowSeries::BarIterator first, FlowSeries::BarIterator end, double threshold, double units);

} // namespace dez::flow
