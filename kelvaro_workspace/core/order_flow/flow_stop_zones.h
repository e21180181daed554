#pragma once

#include "kelvaro_workspace/core/order_flow/flow_series.h"

#include <QList>
#include <QString>

#include <optional>

namespace dez::flow {

// The stop zones of a list of footprint bars: the levels beyond swing highs and lows where stops
// rest, and what became of each when price traded through it. Pure computations over the bars
// passed in; prices in ticks, positions are indices into the bar list (0 = oldest). Every bar given
// has an open, a high, a low and a close.

// The rules that tune the zone finder, one set per range of timeframes.
struct FlowHuntRules {
    int span = 0;
    int majorSpan = 0;
    int huntBars = 0;
    int holdBars = 0;
    double minBurst = 0;

    // The rule set for bars of this many milliseconds.
    static const FlowHuntRules &forTimeframe(qint64 milliseconds);
    friend bool operator==(const FlowHuntRules &, const FlowHuntRules &) = default;
};

struct FlowStopZone {
    bool high = false;
    double price = 0;
    QList<int> touches;
    int formedAt = 0;
    QString state = QStringLiteral("resting");
    bool major = false;
    std::optional<int> huntedAt;
    std::optional<int> rejectedAt;
    std::optional<int> settledAt;
    double extreme = 0;
    double huntVolume = 0;
    double usualVolume = 1;
    double range = 0;
    double burst = 0;
    double beyond = 0;
    bool folded = false;
    int cluster = 1;
    double sizeNear = 0;
    double sizeBeyond = 0;

    int lastTouch() const { return touches.isEmpty() ? formedAt : touches.last(); }
    // The touches, plus one for a major zone, at most 4; above 1 the zone is strong.
    int strength() const;
    bool strong() const { return strength() > 1; }
    // "Major high", "Swing low", "3 highs", "2 lows + 1 more".
    QString label() const;
    friend bool operator==(const FlowStopZone &, const FlowStopZone &) = default;
};

// The mean true range of the bars from max(1, end - 13) up to end; the high minus the low of bar
// end when that span is empty.
double flowAverageRange(const QList<FlowBar> &bars, int end);
// The median of the values, 0 for none.
double _median(QList<double> values);
// The zones in the order they formed, run through their hunt states and folded where one bar
// took several of one side.
QList<FlowStopZone> flowStudyStops(const QList<FlowBar> &bars, const FlowHuntRules &rules);
// Fills the traded size near each level before its hunt and beyond it during the hunt; group is
// the price units of one footprint row.
void flowSizeStops(const QList<FlowBar> &bars, QList<FlowStopZone> &zones, qint64 group);

} // namespace dez::flow
