#pragma once

#include "kelvaro_workspace/core/order_flow/flow_stop_zones.h"
#include "kelvaro_workspace/core/order_flow/flow_strong_levels.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace dez::flow {

// A strong demand (bull) or supply area remembered after the documents stopped sending its level.
struct FlowZoneArea {
    double top = 0;
    double bottom = 0;
    bool bull = false;
    int timeframeSeconds = 0;
    qint64 confirmedAt = 0; // ms, as first remembered
    qint64 seenAt = 0; // ms, server time of the last document that held the level

    // "demand M15", "supply H1".
    QString name() const;
    friend bool operator==(const FlowZoneArea &, const FlowZoneArea &) = default;
};

// The first of the areas, in their order, known at time `at`, on the side against the zone's stops
// (supply for a high, demand for a low), that holds the zone's extreme within a margin of 15% of its
// height, at least 10 price units.
std::optional<FlowZoneArea> flowAreaAround(const QList<FlowZoneArea> &areas, const FlowStopZone &zone, qint64 at);

// The strong levels of the documents, remembered by id in the order first seen; the oldest fall
// out past 80. Areas are never dropped for age.
class FlowZoneMemory {
public:
    static constexpr int kLimit = 80;

    // Takes in the levels of one document of server time `at`.
    void remember(const QList<FlowStrongLevel> &levels, qint64 at);
    QList<FlowZoneArea> areas() const;
    int size() const { return int(m_areas.size()); }

private:
    QList<QPair<QString, FlowZoneArea>> m_areas;
};

} // namespace dez::flow
