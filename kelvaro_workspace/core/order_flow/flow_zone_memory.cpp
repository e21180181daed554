/*
 * Keeps strong price areas by level id after the documents stop carrying them, and finds the one
 * around a stop zone's extreme. remember() updates or appends entries, areas() copies them out in
 * first-seen order, and flowAreaAround() takes the first match in that order, so of overlapping
 * areas the one seen earliest wins.
 */
#include "kelvaro_workspace/core/order_flow/flow_zone_memory.h"

#include "kelvaro_workspace/core/order_flow/flow_readers.h"

#include <algorithm>
#include <cmath>

namespace dez::flow {

QString FlowZoneArea::name() const
{
    const QString side = bull ? QStringLiteral("demand ") : QStringLiteral("supply ");
    if (timeframeSeconds < 3600)
        return side + u'M' + QString::number(timeframeSeconds / 60);
    return side + u'H' + QString::number(timeframeSeconds / 3600);
}

std::optional<FlowZoneArea> flowAreaAround(const QList<FlowZoneArea> &areas, const FlowStopZone &zone, qint64 at)
{
    for (const FlowZoneArea &area : areas) {
        // Both ends of the known time are inclusive, so a time equal to confirmedAt or seenAt
        // still matches.
        if (area.bull == zone.high || at < area.confirmedAt || at > area.seenAt)
            continue;
        // A height of 100 gives 15 on each side; a height of 20 would give 3, so the floor of 10
        // applies.
        const double margin = std::max(10.0, 0.15 * (area.top - area.bottom));
        if (area.bottom - margin <= zone.extreme && zone.extreme <= area.top + margin)
            return area;
    }
    return std::nullopt;
}

void FlowZoneMemory::remember(const QList<FlowStrongLevel> &levels, qint64 at)
{
    for (const FlowStrongLevel &level : levels) {
        FlowZoneArea area{level.top, level.bottom, level.bull, level.timeframeSeconds,
                          flowTruncateOrZero(std::round(level.confirmedAt)), at};
        const auto known = std::find_if(m_areas.begin(), m_areas.end(),
                                        [&level](const QPair<QString, FlowZoneArea> &entry) { return entry.first == level.id; });
        if (known != m_areas.end()) {
            // The first confirmation survives the overwrite; otherwise a hunt before a later
            // reconfirmation would lose its area.
            area.confirmedAt = known->second.confirmedAt;
            known->second = area;
        } else {
            m_areas.append({level.id, area});
        }
    }
    while (m_areas.size() > kLimit)
        m_areas.removeFirst();
}

QList<FlowZoneArea> FlowZoneMemory::areas() const
{
    QList<FlowZoneArea> out;
    out.reserve(m_areas.size());
    for (const auto &entry : m_areas)
        out.append(entry.second);
    return out;
}

} // namespace dez::flow
