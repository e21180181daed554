/*
 * Finds walls in one heat column and gathers the price levels worth drawing. flowWalls derives a
 * cut from the column's own bytes, joins neighbouring rows that reach it into walls, and asks
 * heldSince how long each has stood. flowKeyLevels takes those walls and adds levels from the
 * snapshot, the series and the strong levels, then sorts the lot by upper edge.
 */
#include "kelvaro_workspace/core/order_flow/flow_walls.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/order_flow/flow_readers.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>

namespace dez::flow {

namespace {
constexpr int kWallsPerSide = 3;
constexpr int kHeldLookBack = 240;

// The smallest byte value whose running count reaches share of all counted bytes.
int byteShare(const std::array<qint64, 256> &counts, qint64 total, double share)
{
    qint64 running = 0;
    // Byte 0 marks an empty row and is left out, both here and in total.
    for (int v = 1; v < 256; ++v) {
        running += counts[size_t(v)];
        if (double(running) >= share * double(total))
            return v;
    }
    return 255;
}

qint64 floorRow(double price, qint64 group)
{
    // floor comes first because plain truncation rounds towards zero: a price of -55 with a group
    // of 10 belongs to row -6, not -5.
    return flowTruncateOrZero(std::floor(price / double(group)));
}

// How far back, in an unbroken walk over the stored columns, the rows carried about half the peak.
qint64 heldSince(const FlowSeries &series, qint64 at, qint64 lowRow, qint64 highRow, int minimumByte)
{
    const qint64 group = series.heatGroup();
    const auto &columns = series.columns();
    qint64 since = at;
    qint64 previous = at;
    int misses = 0;
    // The walk steps back before it reads, so it begins with the column just older than at.
    auto it = columns.lower_bound(at);
    for (int looked = 0; looked < kHeldLookBack && it != columns.begin(); ++looked) {
        --it;
        const FlowHeatColumn &column = it->second;
        // The gap is measured between neighbouring stored columns, whether they held or not. With
        // a span of 1000, a step from 9000 to 6000 goes on and one from 9000 to 5000 ends the
        // walk.
        if (double(previous) - double(column.at) > 3.0 * double(series.heatSpan()))
            break; // a hole in the heat data
        // Columns may start at different prices, so rows are compared by absolute number. A column
        // that does not reach the wall's rows counts as a miss.
        const qint64 base = column.base / group;
        bool holds = false;
        for (qint64 row = std::max(lowRow, base); row < highRow && row - base < column.levels.size(); ++row) {
            if (quint8(column.levels.at(row - base)) >= minimumByte) {
                holds = true;
                break;
            }
        }
        if (holds) {
            since = column.at;
            // Only two misses in a row end the walk; since moves only to columns that held.
            misses = 0;
        } else if (++misses == 2) {
            break;
        }
        previous = column.at;
    }
    return since;
}

void keepLargest(QList<FlowWall> &walls)
{
    // The stable sort lets the lower wall stay ahead when quantities are equal, as walls arrive
    // from low to high.
    std::stable_sort(walls.begin(), walls.end(),
                     [](const FlowWall &a, const FlowWall &b) { return a.quantity > b.quantity; });
    if (walls.size() > kWallsPerSide)
        walls.resize(kWallsPerSide);
}
} // namespace

QList<FlowWall> flowWalls(const FlowSeries &series, qint64 time, std::optional<double> fallbackPrice)
{
    const qint64 group = series.heatGroup();
    // The group is a divisor below.
    if (group <= 0)
        return {};
    const std::optional<FlowHeatColumn> column = series.columnAt(time);
    if (!column)
        return {};
    std::optional<double> mid = fallbackPrice;
    // A quote near the time wins over the fallback price.
    if (const auto quote = series.quoteAt(time))
        mid = (double(quote->bid) + double(quote->ask)) / 2;
    if (!mid || !std::isfinite(*mid))
        return {};

    const QByteArray &levels = column->levels;
    std::array<qint64, 256> counts{};
    qint64 filled = 0;
    for (const char byte : levels) {
        if (byte != 0) {
            // char may be signed, so without the cast a byte such as 200 would give a negative
            // index.
            ++counts[quint8(byte)];
            ++filled;
        }
    }
    if (filled < 8)
        return {};
    // A wall must be in the top part of the column and also at least 22 above its median. With 49
    // rows of 10 and 11 rows of 200, the shares give 200 and 10, so the cut is max(200, 32) = 200.
    // In an evenly strong column with a median of 240 the cut is 262, which no byte reaches.
    const int cut = std::max(byteShare(counts, filled, 0.94), byteShare(counts, filled, 0.5) + 22);
    const qint64 baseRow = column->base / group;
    // Counted from the column's first row, and it may fall outside the column; then no row is
    // skipped and the walls are all on one side.
    const qint64 midRow = floorRow(*mid, group) - baseRow;

    QList<FlowWall> asks;
    QList<FlowWall> bids;
    const qint64 size = levels.size();
    for (qint64 s = 0; s < size;) {
        // The mid row is never strong, so a run through the price splits into a bid wall and an
        // ask wall.
        const auto strong = [&](qint64 row) { return row != midRow && quint8(levels.at(row)) >= cut; };
        if (!strong(s)) {
            ++s;
            continue;
        }
        qint64 e = s;
        qint64 peakRow = s;
        double quantity = 0;
        for (; e < size && strong(e); ++e) {
            quantity += flowHeatXau(quint8(levels.at(e)));
            // The strict comparison keeps the lowest of several equal peaks.
            if (quint8(levels.at(e)) > quint8(levels.at(peakRow)))
                peakRow = e;
        }
        FlowWall wall;
        wall.low = (baseRow + s) * group;
        wall.high = (baseRow + e) * group;
        wall.peak = (baseRow + peakRow) * group;
        wall.quantity = quantity;
        // A run cannot cross the mid row, so its first row decides the side.
        wall.bid = s < midRow;
        // The cut is at least 23, so this minimum is at least 12 and an empty row never counts as
        // holding.
        wall.since = heldSince(series, column->at, baseRow + s, baseRow + e, quint8(levels.at(peakRow)) - 11);
        (wall.bid ? bids : asks).append(wall);
        s = e;
    }
    keepLargest(asks);
    keepLargest(bids);
    QList<FlowWall> walls = asks + bids;
    std::stable_sort(walls.begin(), walls.end(), [](const FlowWall &a, const FlowWall &b) { return a.peak > b.peak; });
    return walls;
}

QList<FlowKeyLevel> flowKeyLevels(const QJsonObject &snapshot, const FlowSeries &series,
                                  const QList<FlowStrongLevel> &strongLevels, const QList<FlowWall> &walls)
{
    QList<FlowKeyLevel> levels;
    const auto add = [&levels](QString kind, QString label, double price) {
        levels.append(FlowKeyLevel{std::move(kind), std::move(label), price, std::nullopt, std::nullopt, std::nullopt});
    };

    const qint64 heatGroup = series.heatGroup();
    for (const FlowWall &wall : walls) {
        // The level is put in the middle of a row taller than two ticks: a peak of 60 with a group
        // of 4 gives 62. With a group of 2 it stays at 60.
        const double price = heatGroup > 2 ? double(wall.peak) + double(heatGroup) / 2 : double(wall.peak);
        add(wall.bid ? QStringLiteral("bid-wall") : QStringLiteral("ask-wall"),
            wall.bid ? QStringLiteral("Bid wall") : QStringLiteral("Ask wall"), price);
        levels.last().quantity = wall.quantity;
    }

    const QJsonObject profile = flowObject(snapshot.value(u"profile"));
    // Profile prices are the lower edges of rows, so half a row is added: with a group of 10, 140
    // becomes 145. A group below 1 counts as 1.
    const double halfRow = double(std::max<qint64>(flowTruncateOrZero(flowNum(snapshot.value(u"group"))), 1)) / 2;
    const std::array<std::array<const char16_t *, 3>, 3> profileLevels{{
        {u"vah", u"value", u"VA high"},
        {u"poc", u"poc", u"POC"},
        {u"val", u"value", u"VA low"},
    }};
    for (const auto &[key, kind, label] : profileLevels) {
        if (const auto value = number(profile.value(QStringView(key))))
            add(QString::fromUtf16(kind), QString::fromUtf16(label), *value + halfRow);
    }

    int looked = 0;
    // Newest bar first; the newest bars may have no VWAP yet, so up to 200 are searched.
    for (auto it = series.bars().rbegin(); it != series.bars().rend() && looked < 200; ++it, ++looked) {
        if (it->second.vwap) {
            add(QStringLiteral("vwap"), QStringLiteral("VWAP"), *it->second.vwap);
            break;
        }
    }

    const QList<QJsonObject> &sessions = series.sessions();
    const auto sessionLevels = [&](const QJsonObject &session, const QString &kind,
                                   std::initializer_list<std::pair<const char16_t *, const char16_t *>> keys) {
        for (const auto &[key, label] : keys) {
            if (const auto value = number(session.value(QStringView(key))))
                add(kind, QString::fromUtf16(label), *value);
        }
    };
    if (!sessions.isEmpty())
        sessionLevels(sessions.last(), QStringLiteral("session"),
                      {{u"high", u"Session high"}, {u"low", u"Session low"}, {u"open", u"Session open"}});
    if (sessions.size() >= 2)
        sessionLevels(sessions.at(sessions.size() - 2), QStringLiteral("prior"),
                      {{u"high", u"Prior high"}, {u"low", u"Prior low"}, {u"close", u"Prior close"}});

    for (const FlowStrongLevel &strong : strongLevels) {
        // price is the zone's bottom; its upper edge goes into top, which the sort below uses.
        add(strong.bull ? QStringLiteral("demand") : QStringLiteral("supply"),
            strong.bull ? QStringLiteral("Demand") : QStringLiteral("Supply"), strong.bottom);
        QStringList context;
        for (const int seconds : strong.confluenceTimeframes)
            context.append(flowContextLabel(seconds));
        levels.last().top = strong.top;
        levels.last().context = context.join(u'/');
    }

    if (const auto last = series.newestPriced(); last && last->close)
        add(QStringLiteral("price"), QStringLiteral("Last price"), *last->close);

    // Zones take their place by their top. On a tie the last price goes first, and the other
    // levels keep the order in which they were added.
    std::stable_sort(levels.begin(), levels.end(), [](const FlowKeyLevel &a, const FlowKeyLevel &b) {
        const double x = a.top.value_or(a.price);
        const double y = b.top.value_or(b.price);
        if (x != y)
            return x > y;
        return a.kind == u"price" && b.kind != u"price";
    });
    return levels;
}

} // namespace dez::flow
