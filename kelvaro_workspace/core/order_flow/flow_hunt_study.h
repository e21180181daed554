#pragma once

#include "kelvaro_workspace/core/order_flow/flow_series.h"
#include "kelvaro_workspace/core/order_flow/flow_stop_zones.h"
#include "kelvaro_workspace/core/order_flow/flow_zone_memory.h"

#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace dez::flow {

// A trade against a hunt: after the stops beyond a level were taken inside a supply or demand area
// and price closed back inside, entered at that close and followed bar by bar.
struct FlowSetup {
    FlowStopZone zone;
    FlowZoneArea area;
    bool sell = false;
    int enteredAt = 0;
    double entry = 0;
    double stop = 0;
    std::array<double, 2> targets{};
    std::optional<FlowBubble> trigger;
    std::array<std::optional<int>, 2> hits;
    std::optional<int> stoppedAt;
    // "open", "stopped", "target 1", "target 2" or "ran out".
    QString outcome;

    double risk() const;
    std::optional<int> endedAt() const;
    friend bool operator==(const FlowSetup &, const FlowSetup &) = default;
};

// What the hunt panel and the chart overlays show, computed once from the bars.
struct FlowHuntStudy {
    QList<FlowBar> bars;
    QList<FlowStopZone> above;
    QList<FlowStopZone> below;
    QList<FlowStopZone> completed;
    QList<FlowStopZone> broken;
    std::optional<FlowStopZone> current;
    std::optional<FlowStopZone> recent;
    QList<FlowSetup> setups;
    std::optional<FlowSetup> setup;
    double nearDepth = 0;
    double farDepth = 0;
    FlowHuntRules rules;

    // The one study of too few bars.
    static const std::shared_ptr<const FlowHuntStudy> &empty();
    // The time of the bar at the index clamped into the bars; asked only of a study with bars.
    qint64 timeOf(int index) const;
    std::optional<double> last() const;
};

// The areas known at a bar index, in their order.
using FlowAreasAt = std::function<QList<FlowZoneArea>(int index)>;

// The study of bars (oldest first, all four prices present) with the remembered areas; group is
// price units per footprint row (at least 1), timeframe milliseconds per bar, largeBubble the size
// from which a bubble counts as large (may be infinite). Fewer than 12 bars give empty().
std::shared_ptr<const FlowHuntStudy> flowHuntStudy(const QList<FlowBar> &bars, const QList<FlowZoneArea> &areas,
                                                   qint64 group, qint64 timeframe, double largeBubble);
// The bars after a hunt in which a set-up's trigger is looked for: about 90 seconds, at least 2.
int flowHuntWindow(qint64 timeframe);
// The set-ups of the zones (folded ones included), by entry bar; window is the bars after a hunt
// in which a large bubble against the stops is looked for.
QList<FlowSetup> flowHuntSetups(const QList<FlowBar> &bars, const QList<FlowStopZone> &zones,
                                const FlowAreasAt &areasAt, int window, double largeBubble);

} // namespace dez::flow
