/*
 * Turns price bars into a study of stop hunts: the zones still waiting on either side of price,
 * the hunts that completed or broke, and the trades taken against them. flowHuntStudy gets the
 * zones, sorts them by state and hands the full list to flowHuntSetups, which prices an entry, a
 * stop and two targets for the zones that qualify. followSetup then replays the later bars to
 * settle the outcome, so it needs those prices already set. Zones and set-ups refer to bars by
 * index into one list, oldest first.
 */
#include "kelvaro_workspace/core/order_flow/flow_hunt_study.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace dez::flow {

namespace {
const QString kRestingZone = QStringLiteral("resting");

constexpr int kLeastBars = 12;
constexpr int kFollowBars = 80;

// Zones without a hunt count as bar -1 and go last; zones hunted at the same bar keep their order.
QList<FlowStopZone> byLatestHunt(QList<FlowStopZone> zones)
{
    std::stable_sort(zones.begin(), zones.end(), [](const FlowStopZone &a, const FlowStopZone &b) {
        return a.huntedAt.value_or(-1) > b.huntedAt.value_or(-1);
    });
    return zones;
}

// Up to three resting zones of a side: strong ones first, then the nearest; shown highest first.
QList<FlowStopZone> pickResting(const QList<FlowStopZone> &zones, bool high, double close)
{
    QList<FlowStopZone> side;
    for (const FlowStopZone &zone : zones) {
        if (zone.high == high && zone.state == kRestingZone)
            side.append(zone);
    }
    // Distance is sorted first because the stable partition after it keeps that order inside the
    // strong and the weak group. The cut to three then drops weak zones before strong ones, and
    // the farthest of a group first.
    std::stable_sort(side.begin(), side.end(), [close](const FlowStopZone &a, const FlowStopZone &b) {
        return std::abs(a.price - close) < std::abs(b.price - close);
    });
    std::stable_partition(side.begin(), side.end(), [](const FlowStopZone &zone) { return zone.strong(); });
    side = side.mid(0, 3);
    std::stable_sort(side.begin(), side.end(),
                     [](const FlowStopZone &a, const FlowStopZone &b) { return a.price > b.price; });
    return side;
}

// The price of the nearest untaken zone of the other side well past target 1; none without one.
std::optional<double> secondTargetOf(const QList<FlowStopZone> &zones, bool sell, int e, double target1, double risk)
{
    std::optional<double> best;
    for (const FlowStopZone &zone : zones) {
        // A sell aims at low zones, a buy at high ones. What counts is the state at the entry bar:
        // a zone formed later is passed over, while one hunted only later still qualifies.
        if (zone.high == sell || zone.formedAt > e || (zone.huntedAt && *zone.huntedAt <= e))
            continue;
        // With target 1 at 985 and a risk of 15, a sell needs a price under 980.5: 982 is too
        // close, 978 will do.
        const bool past = sell ? zone.price < target1 - 0.3 * risk : zone.price > target1 + 0.3 * risk;
        if (past && (!best || (sell ? zone.price > *best : zone.price < *best)))
            best = zone.price;
    }
    return best;
}

// Scans the bars from and to inclusive, and the bubbles of a bar in stored order, so the first
// large enough wins, not the largest. A sell needs a bubble that is not a buy, a buy one that is.
// An infinite largeBubble is reached by no finite quantity and gives none.
std::optional<FlowBubble> firstTrigger(const QList<FlowBar> &bars, int from, int to, bool sell, double largeBubble)
{
    for (int b = from; b <= to; ++b) {
        for (const FlowBubble &bubble : bars.at(b).bubbles) {
            if (bubble.quantity >= largeBubble && bubble.buy != sell)
                return bubble;
        }
    }
    return std::nullopt;
}

// Follows the set-up over at most 80 bars after its entry; the stop moves to the entry once
// target 1 was reached on an earlier bar.
void followSetup(FlowSetup &setup, const QList<FlowBar> &bars)
{
    const int n = int(bars.size());
    const int e = setup.enteredAt;
    // The entry is the close of bar e, so following starts one bar later. Entered at bar 20, the
    // last bar looked at is 100.
    for (int l = e + 1; l < std::min(n, e + kFollowBars + 1); ++l) {
        const FlowBar &bar = bars.at(l);
        const double high = bar.high.value_or(0);
        const double low = bar.low.value_or(0);
        // Read before this bar's targets are marked, so the bar that reaches target 1 is still
        // measured against the first stop.
        const double liveStop = setup.hits[0] ? setup.entry : setup.stop;
        // The stop is tested before the targets: a bar that touches both counts as stopped and
        // marks no target.
        if (setup.sell ? high >= liveStop : low <= liveStop) {
            setup.stoppedAt = l;
            break;
        }
        for (int k = 0; k < 2; ++k) {
            if (!setup.hits[k] && (setup.sell ? low <= setup.targets[k] : high >= setup.targets[k]))
                setup.hits[k] = l;
        }
        if (setup.hits[1])
            break;
    }
    // The best target decides. A set-up that reached target 1 and then fell back to its entry has
    // stoppedAt as well, yet stays "target 1".
    if (setup.hits[1])
        setup.outcome = QStringLiteral("target 2");
    else if (setup.hits[0])
        setup.outcome = QStringLiteral("target 1");
    else if (setup.stoppedAt)
        setup.outcome = QStringLiteral("stopped");
    else if (e + kFollowBars < n)
        setup.outcome = QStringLiteral("ran out");
    else
        setup.outcome = QStringLiteral("open");
}
} // namespace

double FlowSetup::risk() const
{
    return std::abs(stop - entry);
}

std::optional<int> FlowSetup::endedAt() const
{
    if (outcome == u"stopped")
        return stoppedAt;
    if (outcome == u"target 2")
        return hits[1];
    // After target 1 the end is the bar where price came back to the entry; without such a bar it
    // is the bar of target 1 itself.
    if (outcome == u"target 1")
        return stoppedAt ? stoppedAt : hits[0];
    return std::nullopt;
}

// Built on the first call and shared from then on, so a caller can recognise it by comparing
// pointers.
const std::shared_ptr<const FlowHuntStudy> &FlowHuntStudy::empty()
{
    static const std::shared_ptr<const FlowHuntStudy> study = [] {
        auto s = std::make_shared<FlowHuntStudy>();
        s->rules = FlowHuntRules::forTimeframe(0);
        return std::shared_ptr<const FlowHuntStudy>(std::move(s));
    }();
    return study;
}

qint64 FlowHuntStudy::timeOf(int index) const
{
    if (bars.isEmpty())
        return 0;
    // std::clamp needs an upper bound no lower than 0, which the check for empty bars ensures.
    return bars.at(std::clamp(index, 0, int(bars.size()) - 1)).at;
}

std::optional<double> FlowHuntStudy::last() const
{
    if (bars.isEmpty())
        return std::nullopt;
    return bars.last().close;
}

int flowHuntWindow(qint64 timeframe)
{
    // A timeframe of nothing is no bound at all; the scan stops at the last bar anyway.
    constexpr double kUnbounded = 1e6;
    if (timeframe <= 0)
        return int(kUnbounded);
    // 5000 ms gives 18 bars; 60000 ms rounds 1.5 up to 2; 300000 ms rounds to 0 and is raised to
    // 2.
    return int(std::clamp(std::round(90000.0 / double(timeframe)), 2.0, kUnbounded));
}

QList<FlowSetup> flowHuntSetups(const QList<FlowBar> &bars, const QList<FlowStopZone> &zones,
                                const FlowAreasAt &areasAt, int window, double largeBubble)
{
    QList<FlowSetup> setups;
    QSet<QString> keys;
    const int last = int(bars.size()) - 1;
    for (const FlowStopZone &zone : zones) {
        // The last two tests are negated comparisons, so a NaN drops the zone too. With a range of
        // 12, beyond must be at least 1.8.
        if (!zone.rejectedAt || !zone.huntedAt || !(zone.burst >= 1.5) || !(zone.beyond >= 0.15 * zone.range))
            continue;
        const int h = *zone.huntedAt;
        // Areas are taken as known at the hunting bar, not at the entry.
        const std::optional<FlowZoneArea> area = flowAreaAround(areasAt(h), zone, bars.at(h).at);
        if (!area)
            continue;
        // One set-up per hunting bar and side: a high taken at bar 19 has the key "19s". The key
        // is stored only when a set-up is added, so a zone dropped for its stop leaves the place
        // to a later one.
        const QString key = QString::number(h) + (zone.high ? QStringLiteral("s") : QStringLiteral("b"));
        if (keys.contains(key))
            continue;
        FlowSetup setup;
        setup.zone = zone;
        setup.area = *area;
        setup.enteredAt = *zone.rejectedAt;
        const int e = setup.enteredAt;
        setup.entry = bars.at(e).close.value_or(0);
        setup.sell = zone.high;
        // A range of 12 gives 3, raised to 5; a high with its extreme at 1010 then has its stop at
        // 1015.
        const double pad = std::max(5.0, std::round(0.25 * flowAverageRange(bars, e)));
        setup.stop = setup.sell ? zone.extreme + pad : zone.extreme - pad;
        const double risk = setup.risk();
        // risk() is an absolute distance and cannot show a stop on the wrong side of the entry, so
        // the side is tested by itself.
        if ((setup.sell ? !(setup.stop > setup.entry) : !(setup.stop < setup.entry)) || !(risk > 0))
            continue;
        setup.targets[0] = std::round(setup.sell ? setup.entry - risk : setup.entry + risk);
        setup.targets[1] = secondTargetOf(zones, setup.sell, e, setup.targets[0], risk)
                               .value_or(std::round(setup.sell ? setup.entry - 2 * risk : setup.entry + 2 * risk));
        // The search starts at the hunting bar, so a trigger may come before the entry. The sum is
        // made in 64 bits so that a large window cannot overflow before it is cut to the last bar.
        setup.trigger = firstTrigger(bars, h, int(std::min<qint64>(last, qint64(e) + window)), setup.sell, largeBubble);
        followSetup(setup, bars);
        setups.append(std::move(setup));
        keys.insert(key);
    }
    std::stable_sort(setups.begin(), setups.end(),
                     [](const FlowSetup &a, const FlowSetup &b) { return a.enteredAt < b.enteredAt; });
    return setups;
}

std::shared_ptr<const FlowHuntStudy> flowHuntStudy(const QList<FlowBar> &bars, const QList<FlowZoneArea> &areas,
                                                   qint64 group, qint64 timeframe, double largeBubble)
{
    if (bars.size() < kLeastBars)
        return FlowHuntStudy::empty();
    auto study = std::make_shared<FlowHuntStudy>();
    study->bars = bars;
    study->rules = FlowHuntRules::forTimeframe(timeframe);
    QList<FlowStopZone> zones = flowStudyStops(bars, study->rules);
    flowSizeStops(bars, zones, group);
    const double close = bars.last().close.value_or(0);
    const int last = int(bars.size()) - 1;

    QList<FlowStopZone> inProgress;
    // Folded zones are kept out of these lists only; the set-ups and the resting zones below are
    // picked from the full list.
    for (const FlowStopZone &zone : zones) {
        if (zone.folded)
            continue;
        if (zone.state == u"hunting" || zone.state == u"rejected")
            inProgress.append(zone);
        else if (zone.state == u"complete")
            study->completed.append(zone);
        else if (zone.state == u"broken" && (zone.strong() || zone.cluster > 1))
            study->broken.append(zone);
    }
    inProgress = byLatestHunt(std::move(inProgress));
    if (!inProgress.isEmpty())
        study->current = inProgress.first();
    study->completed = byLatestHunt(std::move(study->completed));

    if (!areas.isEmpty()) {
        // Holds bars and areas by reference, so it must not outlive this call. Both ends of an
        // area's time span count as known.
        const FlowAreasAt areasAt = [&bars, &areas](int index) {
            const qint64 at = bars.at(std::clamp(index, 0, int(bars.size()) - 1)).at;
            QList<FlowZoneArea> known;
            for (const FlowZoneArea &area : areas) {
                if (area.confirmedAt <= at && at <= area.seenAt)
                    known.append(area);
            }
            return known;
        };
        study->setups = flowHuntSetups(bars, zones, areasAt, flowHuntWindow(timeframe), largeBubble);
    }

    const double range = flowAverageRange(bars, last);
    study->above = pickResting(zones, true, close);
    study->below = pickResting(zones, false, close);
    // The latest hunt stands first after the sort. One without settledAt is taken as settled at
    // the last bar, and so as recent.
    if (!study->completed.isEmpty() && last - study->completed.first().settledAt.value_or(last) <= 24)
        study->recent = study->completed.first();
    if (!study->setups.isEmpty() && last - study->setups.last().enteredAt <= 60)
        study->setup = study->setups.last();
    const double g = double(group);
    // A range of 20 gives 9 and 17; a group of 10 raises them to 10 and 20.
    study->nearDepth = std::max(g, std::round(0.43 * range));
    study->farDepth = std::max(2 * g, std::round(0.84 * range));
    return study;
}

} // namespace dez::flow
