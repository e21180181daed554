#include "kelvaro_workspace/core/order_flow/flow_lasting_walls.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

namespace dez::flow {

namespace {
constexpr int kMostWalls = 34;
// Rows are tracked in a plain table while the window spans no more than this many of them.
constexpr qint64 kTableRows = qint64(1) << 18;

struct OpenWall {
    qint64 first = 0;
    qint64 last = 0;
    double sum = 0;
    qint64 count = 0;
    bool open = false;
};

struct ClosedWall {
    qint64 row;
    OpenWall wall;
};

// The open walls by row: a table over the window's rows, or a map when prices are far apart.
class OpenWalls {
public:
    OpenWalls(qint64 lowRow, qint64 highRow)
        : m_low(lowRow)
    {
        if (double(highRow) - double(lowRow) < double(kTableRows))
            m_table.resize(size_t(highRow - lowRow + 1));
    }

    OpenWall &at(qint64 row) { return m_table.empty() ? m_map[row] : m_table[size_t(row - m_low)]; }

private:
    qint64 m_low;
    std::vector<OpenWall> m_table;
    std::unordered_map<qint64, OpenWall> m_map;
};

int byteReaching(const std::array<qint64, 256> &counts, qint64 total, double share)
{
    qint64 running = 0;
    for (int b = 1; b < 256; ++b) {
        running += counts[size_t(b)];
        if (double(running) >= share * double(total))
            return b;
    }
    return 255;
}

bool touched(const FlowSeries &series, qint64 end, double price)
{
    const double timeframe = double(series.timeframe());
    const double group = double(series.heatGroup());
    const auto &bars = series.bars();
    // Bars with end - 2 timeframes < t <= end + timeframe, bounded in reals so no sum overflows.
    const double low = double(end) - 2 * timeframe;
    const double high = double(end) + timeframe;
    auto it = low < -9.2e18 ? bars.begin() : bars.upper_bound(qint64(std::floor(low)));
    for (; it != bars.end() && double(it->first) <= high; ++it) {
        if (double(it->first) <= low)
            continue;
        const FlowBar &bar = it->second;
        if (bar.hasPrice() && *bar.low <= price + group && *bar.high >= price - group)
            return true;
    }
    return false;
}
} // namespace

std::pair<double, QList<FlowLastingWall>> flowLastingWalls(const FlowSeries &series, qint64 from, qint64 to)
{
    const std::pair<double, QList<FlowLastingWall>> nothing{std::numeric_limits<double>::infinity(), {}};
    const qint64 group = series.heatGroup();
    const qint64 span = series.heatSpan();
    if (group <= 0 || span <= 0 || to <= from)
        return nothing;
    const auto first = series.columns().lower_bound(from);
    const auto end = series.columns().lower_bound(to);

    std::array<qint64, 256> counts{};
    qint64 total = 0;
    qsizetype columns = 0;
    qint64 lowRow = std::numeric_limits<qint64>::max();
    qint64 highRow = std::numeric_limits<qint64>::min();
    for (auto it = first; it != end; ++it) {
        const FlowHeatColumn &column = it->second;
        ++columns;
        for (const char byte : column.levels)
            ++counts[quint8(byte)];
        if (!column.levels.isEmpty()) {
            lowRow = std::min(lowRow, column.base / group);
            highRow = std::max(highRow, column.base / group + column.levels.size() - 1);
        }
    }
    for (int b = 1; b < 256; ++b)
        total += counts[size_t(b)];
    counts[0] = 0;
    if (columns < 4 || total < 200)
        return nothing;

    const int cut = std::min(255, std::max(byteReaching(counts, total, 0.98), byteReaching(counts, total, 0.5) + 22));
    const int keep = std::max(1, cut - 11);
    const qint64 gap = 2 * span;

    // A wall shorter than this is dropped; it is dropped as it closes, since a busy book closes
    // tens of thousands of short ones.
    const qint64 shortest = std::max<qint64>(60000, 4 * span);
    std::vector<ClosedWall> closed;
    const auto close = [&closed, shortest, span](qint64 row, const OpenWall &wall) {
        if (wall.last + span - wall.first >= shortest)
            closed.push_back({row, wall});
    };
    OpenWalls open(lowRow, highRow);
    // The rows with an open wall: few, so each column looks at them first and then only at its
    // bytes that start a wall.
    std::vector<qint64> openRows;
    std::vector<qint64> stillOpen;
    qint64 lastAt = 0;
    for (auto it = first; it != end; ++it) {
        const FlowHeatColumn &column = it->second;
        const qint64 at = column.at;
        lastAt = at;
        const qint64 firstRow = column.base / group;
        const qsizetype height = column.levels.size();
        const char *levels = column.levels.constData();
        stillOpen.clear();
        for (const qint64 row : openRows) {
            OpenWall &wall = open.at(row);
            const qint64 i = row - firstRow;
            const int v = i >= 0 && i < height ? quint8(levels[i]) : 0;
            if (v == 0) {
                stillOpen.push_back(row); // no liquidity neither extends nor closes a wall
            } else if (at - wall.last <= gap && v >= keep) {
                wall.last = at;
                wall.sum += flowHeatXau(v);
                ++wall.count;
                stillOpen.push_back(row);
            } else if (v >= cut) {
                close(row, wall);
                wall = OpenWall{at, at, flowHeatXau(v), 1, true};
                stillOpen.push_back(row);
            } else if (at - wall.last > gap) {
                close(row, wall);
                wall.open = false;
            } else {
                stillOpen.push_back(row);
            }
        }
        openRows.swap(stillOpen);
        for (qsizetype i = 0; i < height; ++i) {
            if (quint8(levels[i]) < cut)
                continue;
            OpenWall &wall = open.at(firstRow + i);
            if (wall.open)
                continue; // taken above
            wall = OpenWall{at, at, flowHeatXau(quint8(levels[i])), 1, true};
            openRows.push_back(firstRow + i);
        }
    }
    for (const qint64 row : openRows)
        close(row, open.at(row));

    QList<FlowLastingWall> walls;
    for (const ClosedWall &c : closed) {
        FlowLastingWall wall;
        wall.start = c.wall.first;
        wall.end = c.wall.last + span;
        wall.price = (double(c.row) + 0.5) * double(group);
        wall.active = c.wall.last >= lastAt - span;
        wall.touched = !wall.active && series.timeframe() > 0 && touched(series, wall.end, wall.price);
        wall.size = c.wall.sum / double(c.wall.count);
        walls.append(wall);
    }
    std::stable_sort(walls.begin(), walls.end(), [](const FlowLastingWall &a, const FlowLastingWall &b) {
        return a.size * double(a.end - a.start) > b.size * double(b.end - b.start);
    });
    if (walls.size() > kMostWalls)
        walls.resize(kMostWalls);
    return {flowHeatXau(cut), walls};
}

} // namespace dez::flow
