/*
 * Finds swing highs and lows in a list of bars, merges nearby ones into zones and follows what
 * happens when price trades through each zone. flowStudyStops walks the bars once from first to
 * last, taking new pivots before stepping the zones, and folds zones hunted by the same bar at the
 * end. flowSizeStops then adds traded sizes to those zones. It needs the same bar list, since the
 * zones refer to bars by index.
 */
#include "kelvaro_workspace/core/order_flow/flow_stop_zones.h"


#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace dez::flow {

namespace {
// A resting zone becomes hunting when a bar trades through it, and rejected when a bar closes
// back, possibly the same bar. A hunting zone can end as broken; a rejected one ends as broken,
// tapped or complete.
const QString kResting = QStringLiteral("resting");
const QString kHunting = QStringLiteral("hunting");
const QString kRejected = QStringLiteral("rejected");
const QString kBroken = QStringLiteral("broken");
const QString kTapped = QStringLiteral("tapped");
const QString kComplete = QStringLiteral("complete");

// An absent high counts as 0; lowOf and closeOf treat their values the same way.
double highOf(const FlowBar &bar)
{
    return bar.high.value_or(0);
}

double lowOf(const FlowBar &bar)
{
    return bar.low.value_or(0);
}

double closeOf(const FlowBar &bar)
{
    return bar.close.value_or(0);
}

// Bar p stands out of the window p - span .. p + span: nothing beyond it, and not all alike.
bool isStopPivot(const QList<FlowBar> &bars, int p, int span, bool high)
{
    // The whole window must lie inside the list; flowStudyStops ensures it by testing p against
    // the span and by having bar p + span as its current bar.
    const double v = high ? highOf(bars.at(p)) : lowOf(bars.at(p));
    bool differs = false;
    for (int k = p - span; k <= p + span; ++k) {
        const double other = high ? highOf(bars.at(k)) : lowOf(bars.at(k));
        // Only a value beyond v rules the bar out, so two equal highs in one window can both be
        // pivots and become touches of one zone.
        if (high ? other > v : other < v)
            return false;
        differs = differs || other != v;
    }
    return differs;
}

// The usual per-bar volume of one side over the 50 bars before bar i.
double usualSideVolume(const QList<FlowBar> &bars, int i, bool high)
{
    // Highs are measured by buy volume and lows by sell volume, as stepZone does for the hunt. Bar
    // i itself is left out so that the hunt does not raise its own yardstick.
    QList<double> volumes;
    for (int k = std::max(0, i - 50); k < i; ++k)
        volumes.append(high ? bars.at(k).buy : bars.at(k).sell);
    const double median = _median(std::move(volumes));
    // No bars or a median of 0 gives 1, which keeps the division for burst in stepZone away from
    // zero.
    return median > 0 ? median : 1;
}

void takeStopPivot(QList<FlowStopZone> &zones, const QList<FlowBar> &bars, int p, int i, bool high)
{
    const double v = high ? highOf(bars.at(p)) : lowOf(bars.at(p));
    // A quarter of the average range, but at least 3: an average of 20 gives 5, an average of 8
    // gives 3.
    const double tolerance = std::max(3.0, 0.25 * flowAverageRange(bars, p));
    for (FlowStopZone &zone : zones) {
        // Only a resting zone takes further touches. Once it is hunted, a pivot at the same price
        // starts a new zone.
        if (zone.high != high || zone.state != kResting || !(std::abs(zone.price - v) <= tolerance))
            continue;
        zone.touches.append(p);
        // The price moves to the outermost touch, so trading through the zone means passing all of
        // its touches.
        zone.price = high ? std::max(zone.price, v) : std::min(zone.price, v);
        return;
    }
    FlowStopZone zone;
    zone.high = high;
    zone.price = v;
    zone.touches = {p};
    // The zone dates from bar i, when the pivot is confirmed, not from the pivot bar p.
    zone.formedAt = i;
    zones.append(std::move(zone));
}

void markMajorPivot(QList<FlowStopZone> &zones, int q, bool high)
{
    for (FlowStopZone &zone : zones) {
        // A wide pivot need not be a touch: if its nearer neighbours were all alike it was not
        // taken, and then nothing is marked.
        if (zone.high == high && zone.touches.contains(q)) {
            zone.major = true;
            return;
        }
    }
}

void settleZone(FlowStopZone &zone, const QString &state, int i)
{
    zone.state = state;
    // A set settledAt also stops flowStudyStops from stepping the zone again.
    zone.settledAt = i;
}

// One bar of one zone's hunt states.
void stepZone(FlowStopZone &zone, const QList<FlowBar> &bars, int i, const FlowHuntRules &rules)
{
    const FlowBar &bar = bars.at(i);
    const double through = zone.high ? highOf(bar) : lowOf(bar);
    const double close = closeOf(bar);
    const double volume = zone.high ? bar.buy : bar.sell;
    const bool tradedThrough = zone.high ? through > zone.price : through < zone.price;
    // A close exactly on the price is neither back nor beyond, so it does not reject a hunt and
    // does not break a rejected zone.
    const bool closedBack = zone.high ? close < zone.price : close > zone.price;
    const bool closedBeyond = zone.high ? close > zone.price : close < zone.price;
    if (zone.state == kResting) {
        if (!tradedThrough)
            return;
        zone.state = kHunting;
        zone.huntedAt = i;
        zone.extreme = through;
        zone.huntVolume = volume;
        zone.usualVolume = usualSideVolume(bars, i, zone.high);
        // The average ends at the bar before the hunt and is fixed here, so the hunt's own wide
        // bars do not change the measure used for completion.
        zone.range = flowAverageRange(bars, std::max(i - 1, 1));
        if (closedBack) {
            zone.state = kRejected;
            zone.rejectedAt = i;
        }
    } else if (zone.state == kHunting) {
        // The extreme and volume are updated before the close is judged, so the bar that closes
        // back is still part of the hunt.
        zone.extreme = zone.high ? std::max(zone.extreme, through) : std::min(zone.extreme, through);
        zone.huntVolume += volume;
        if (closedBack) {
            zone.state = kRejected;
            // The hunting bar counts as the first. With huntBars 4 and a hunt from bar 20, bar 23
            // breaks the zone unless it closes back.
            zone.rejectedAt = i;
        } else if (i - *zone.huntedAt + 1 >= rules.huntBars) {
            settleZone(zone, kBroken, i);
        }
    } else if (zone.state == kRejected) {
        // A close beyond the price wins over the hold count on the same bar. With holdBars 3 and a
        // rejection at bar 25, the zone settles at bar 28. The burst and beyond used here were
        // worked out at the end of earlier steps.
        if (closedBeyond)
            settleZone(zone, kBroken, i);
        else if (i - *zone.rejectedAt >= rules.holdBars)
            settleZone(zone, zone.burst >= rules.minBurst && zone.beyond >= 0.15 * zone.range ? kComplete : kTapped, i);
    }
    if (zone.huntedAt) {
        // Once rejected, the hunt's length stays fixed. A hunt volume of 900 against a usual 200
        // over three bars gives 900 / (200 * 3) = 1.5.
        const int last = zone.rejectedAt.value_or(i);
        zone.burst = zone.huntVolume / (zone.usualVolume * (last - *zone.huntedAt + 1));
        zone.beyond = std::abs(zone.extreme - zone.price);
    }
}

// Zones of one side taken by one bar are shown as one: the strongest stands for the group.
void foldTakenTogether(QList<FlowStopZone> &zones)
{
    // Groups by the hunting bar and side, in order of first appearance.
    std::map<std::pair<int, bool>, qsizetype> index;
    QList<QList<int>> groups;
    for (int z = 0; z < zones.size(); ++z) {
        const FlowStopZone &zone = zones.at(z);
        if (!zone.huntedAt)
            continue;
        // The group count is read before the append, so it is the index the new group will have.
        // For a known key emplace leaves the stored index alone.
        const auto [it, fresh] = index.emplace(std::make_pair(*zone.huntedAt, zone.high), groups.size());
        if (fresh)
            groups.append(QList<int>());
        groups[it->second].append(z);
    }
    for (QList<int> &group : groups) {
        if (group.size() < 2)
            continue;
        // The strongest zone leads. Among equals it is the one price reached first: the lowest of
        // the highs or the highest of the lows.
        std::stable_sort(group.begin(), group.end(), [&zones](int a, int b) {
            const FlowStopZone &za = zones.at(a);
            const FlowStopZone &zb = zones.at(b);
            if (za.strength() != zb.strength())
                return za.strength() > zb.strength();
            return za.high ? za.price < zb.price : za.price > zb.price;
        });
        double beyond = 0;
        for (int z : group)
            beyond = std::max(beyond, zones.at(z).beyond);
        // The leader takes the group's size and its deepest reach. The other zones stay in the
        // list, marked as folded, so indexes into it remain valid.
        FlowStopZone &first = zones[group.first()];
        first.cluster = int(group.size());
        first.beyond = beyond;
        for (qsizetype k = 1; k < group.size(); ++k)
            zones[group.at(k)].folded = true;
    }
}
} // namespace

const FlowHuntRules &FlowHuntRules::forTimeframe(qint64 milliseconds)
{
    static const FlowHuntRules seconds{4, 10, 6, 3, 1.5};
    static const FlowHuntRules minutes{3, 8, 4, 2, 1.5};
    static const FlowHuntRules longer{3, 8, 3, 2, 1.5};
    // The limits belong to the longer side: 60000 takes the minutes rules and 300000 the last set.
    if (milliseconds < 60000)
        return seconds;
    if (milliseconds < 300000)
        return minutes;
    return longer;
}

int FlowStopZone::strength() const
{
    // Three touches and a major mark give 4, and five touches give 4 as well.
    return int(std::min<qsizetype>(4, touches.size() + (major ? 1 : 0)));
}

QString FlowStopZone::label() const
{
    const qsizetype n = touches.size();
    QString text;
    // The major mark shows only in the name of a single-touch zone. Three touched highs read "3
    // highs", and a cluster of three adds " + 2 more".
    if (n < 2)
        text = (major ? QStringLiteral("Major ") : QStringLiteral("Swing ")) + (high ? QStringLiteral("high") : QStringLiteral("low"));
    else
        text = QString::number(n) + u' ' + (high ? QStringLiteral("highs") : QStringLiteral("lows"));
    if (cluster >= 2)
        text += QStringLiteral(" + ") + QString::number(cluster - 1) + QStringLiteral(" more");
    return text;
}

double flowAverageRange(const QList<FlowBar> &bars, int end)
{
    if (bars.isEmpty())
        return 0;
    // An end outside the list is moved to the nearest bar, so callers may pass one without
    // checking it.
    end = std::clamp(end, 0, int(bars.size()) - 1);
    // At most 14 bars are averaged. They start at bar 1 at the earliest, because each range needs
    // the close before it.
    const int from = std::max(1, end - 13);
    // Reached only when end is 0, where there is no earlier close and the plain range has to do.
    if (from > end)
        return highOf(bars.at(end)) - lowOf(bars.at(end));
    double sum = 0;
    for (int i = from; i <= end; ++i) {
        const FlowBar &bar = bars.at(i);
        const double previous = closeOf(bars.at(i - 1));
        // Gaps count towards the range: a high of 110 and low of 105 after a close of 100 give 10,
        // not 5.
        sum += std::max({highOf(bar) - lowOf(bar), std::abs(highOf(bar) - previous), std::abs(lowOf(bar) - previous)});
    }
    return sum / (end - from + 1);
}

double _median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    // For an even count the two middle values are averaged: 2, 4, 6, 10 gives 5. The list is taken
    // by value because it is sorted here.
    const qsizetype middle = values.size() / 2;
    if (values.size() % 2 == 1)
        return values.at(middle);
    return (values.at(middle - 1) + values.at(middle)) / 2;
}

QList<FlowStopZone> flowStudyStops(const QList<FlowBar> &bars, const FlowHuntRules &rules)
{
    QList<FlowStopZone> zones;
    const int n = int(bars.size());
    for (int i = 0; i < n; ++i) {
        // A pivot is known only after span bars have followed it. With a span of 4 the first bar
        // that can be judged is 4, at i = 8.
        const int p = i - rules.span;
        if (p >= rules.span) {
            if (isStopPivot(bars, p, rules.span, true))
                takeStopPivot(zones, bars, p, i, true);
            if (isStopPivot(bars, p, rules.span, false))
                takeStopPivot(zones, bars, p, i, false);
        }
        // Runs after the normal pivots of this bar, so that a touch taken just now can already be
        // marked.
        const int q = i - rules.majorSpan;
        if (q >= rules.majorSpan) {
            if (isStopPivot(bars, q, rules.majorSpan, true))
                markMajorPivot(zones, q, true);
            if (isStopPivot(bars, q, rules.majorSpan, false))
                markMajorPivot(zones, q, false);
        }
        for (FlowStopZone &zone : zones) {
            // Settled zones are finished. A zone formed on this bar waits for the next one, since
            // bar i belongs to its pivot's window and cannot lie beyond it.
            if (zone.settledAt || (zone.formedAt == i && zone.state == kResting))
                continue;
            stepZone(zone, bars, i, rules);
        }
    }
    // Done after the last bar, because the order within a group depends on the final touches and
    // major marks.
    foldTakenTogether(zones);
    return zones;
}

void flowSizeStops(const QList<FlowBar> &bars, QList<FlowStopZone> &zones, qint64 group)
{
    // A group below 1 or an empty bar list leaves the zones as they are.
    if (group < 1 || bars.isEmpty())
        return;
    const int n = int(bars.size());
    const double g = double(group);
    for (FlowStopZone &zone : zones) {
        // At least two rows deep: with a group of 10 and an average range of 100 the depth is 35,
        // with an average of 40 it is 20.
        const double depth = std::max(2 * g, std::round(0.35 * flowAverageRange(bars, std::max(zone.lastTouch(), 1))));
        // For a zone not yet hunted this is the end of the list, so no bar is shut out. Otherwise
        // bars from the hunt on are left to sizeBeyond.
        const int before = zone.huntedAt.value_or(n);
        // Keeps a bar from counting twice when touches lie close together: touches at 10 and 12
        // both reach bars 10 to 12.
        std::vector<bool> visited(size_t(n), false);
        zone.sizeNear = 0;
        for (int t : zone.touches) {
            for (int b = std::max(t - 2, 0); b <= std::min(n - 1, t + 2); ++b) {
                if (visited[size_t(b)] || b >= before)
                    continue;
                visited[size_t(b)] = true;
                for (const FlowRow &row : bars.at(b).rows) {
                    const double centre = double(row.price) + g / 2;
                    // The band reaches depth inside the price but only one group beyond it. A high
                    // at 1000 with depth 35 and group 10 takes row centres from 965 to 1010.
                    const bool near = zone.high ? zone.price - depth <= centre && centre <= zone.price + g
                                                : zone.price - g <= centre && centre <= zone.price + depth;
                    if (near)
                        zone.sizeNear += row.bid + row.ask;
                }
            }
        }
        // Reset like sizeNear above, so calling the function again does not add to the old sums.
        zone.sizeBeyond = 0;
        if (!zone.huntedAt)
            continue;
        const int end = zone.rejectedAt.value_or(zone.settledAt.value_or(*zone.huntedAt));
        for (int b = *zone.huntedAt; b <= std::min(n - 1, end); ++b) {
            for (const FlowRow &row : bars.at(b).rows) {
                const double centre = double(row.price) + g / 2;
                // Highs count the ask size of rows above the price and lows the bid size of rows
                // below; a centre exactly on the price counts for neither.
                if (zone.high && centre > zone.price)
                    zone.sizeBeyond += row.ask;
                else if (!zone.high && centre < zone.price)
                    zone.sizeBeyond += row.bid;
            }
        }
    }
}

} // namespace dez::flow
