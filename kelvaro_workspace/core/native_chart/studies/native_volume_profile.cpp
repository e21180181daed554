/*
 * Spreads the volume of the bars in a time range over equal price rows, then finds the busiest row
 * and the band around it that holds a given share. The calculation first refuses bad arguments and
 * bars, then fixes the price grid, fills separate up and down volumes, and only then looks for the
 * point of control, since the band grows from that row. An empty range or a range without volume
 * returns early with the optional row indexes unset. It keeps no state between calls.
 */
#include "kelvaro_workspace/core/native_chart/studies/native_volume_profile.h"

#include "kelvaro_workspace/core/native_chart/studies/native_study_failures.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace dez::chart {

namespace {

// The tests compare these sentences word for word.
const QString kBadArguments = QStringLiteral("Bounded ordered profile range and rows required");
const QString kBadBars = QStringLiteral("Finite unique ordered OHLCV bars required");
const QString kTooManyRows = QStringLiteral("Use a larger row price increment; maximum 500 rows.");
const QString kOverflow = QStringLiteral("Volume exceeds numeric range");

// The band around the point of control that holds the share of the volume; a row that would
// overshoot the target ends the widening without joining.
std::pair<int, int> valueAreaBand(const std::vector<double> &volumes, int poc, double share, double total)
{
    const double target = share * total;
    // The slack grows with the total, so rounding in the sums neither adds a row nor turns away
    // one that meets the target exactly.
    const double epsilon = std::abs(total) * 1e-12;
    const int rows = int(volumes.size());
    double accumulated = volumes[std::size_t(poc)];
    int low = poc;
    int high = poc;
    while (accumulated + epsilon < target && (low > 0 || high < rows - 1)) {
        // A side that has run out counts as -1, below any real volume, so even an empty row on the
        // other side wins. The loop condition ensures that at least one side is left.
        const double above = high + 1 < rows ? volumes[std::size_t(high + 1)] : -1;
        const double below = low > 0 ? volumes[std::size_t(low - 1)] : -1;
        bool up = above > below;
        // Equal neighbours go to the side that has grown less, and up when both have grown the
        // same. The test {1, 1, 9, 1, 1} therefore takes rows 3, 1 and 4 in that order.
        if (above == below)
            up = poc - low >= high - poc;
        const double taken = up ? above : below;
        accumulated += taken;
        // Checked before the band moves, so the row that overshoots stays outside.
        if (accumulated > target + epsilon)
            break;
        if (up)
            ++high;
        else
            --low;
    }
    return {low, high};
}

} // namespace

bool isSoundProfileBar(const Bar &bar, const Bar *previous)
{
    // Finiteness comes first because an infinite high would satisfy the comparisons below.
    for (double v : {bar.time, bar.open, bar.high, bar.low, bar.close, bar.volume}) {
        if (!std::isfinite(v))
            return false;
    }
    // The time must be strictly later, so two bars with the same time are refused.
    return (!previous || bar.time > previous->time) && bar.volume >= 0 && bar.high >= std::max(bar.open, bar.close)
        && bar.low <= std::min(bar.open, bar.close) && bar.low <= bar.high;
}

double NativeVolumeProfile::total() const
{
    double sum = 0;
    for (const NativeProfileRow &row : rows)
        sum += row.upVolume + row.downVolume;
    return sum;
}

NativeVolumeProfile NativeVolumeProfile::calculate(std::span<const Bar> bars, qint64 start, qint64 end, int rowCount,
                                                   double valueArea, NativeVolumeKind kind, std::optional<double> rowSize)
{
    // The finite checks also refuse NaN, which would slip through plain comparisons such as
    // `valueArea < 0`.
    if ((rowSize && !(std::isfinite(*rowSize) && *rowSize > 0)) || start > end || rowCount < 1 || rowCount > kMostRows
        || !std::isfinite(valueArea) || valueArea < 0 || valueArea > 1 || bars.size() > std::size_t(kMostBars))
        throw NativeStudyArgumentError(kBadArguments);

    std::vector<const Bar *> inRange;
    const Bar *previous = nullptr;
    // Bars outside the time range are checked as well, so one bad bar anywhere refuses the whole
    // call.
    for (const Bar &bar : bars) {
        if (!isSoundProfileBar(bar, previous))
            throw NativeStudyArgumentError(kBadBars);
        previous = &bar;
        if (bar.time >= double(start) && bar.time <= double(end))
            inRange.push_back(&bar);
    }

    NativeVolumeProfile profile;
    profile.kind = kind;
    profile.start = start;
    profile.end = end;
    if (inRange.empty())
        return profile;

    double bottom = inRange.front()->low;
    double top = inRange.front()->high;
    for (const Bar *bar : inRange) {
        bottom = std::min(bottom, bar->low);
        top = std::max(top, bar->high);
    }
    int rows = rowCount;
    // With a single price there is nothing to divide: one row of no height takes everything, and
    // both `rowCount` and `rowSize` are ignored.
    if (bottom == top) {
        rows = 1;
    } else if (rowSize) {
        // Widens the range outwards to multiples of the step. With a step of 2, prices 101 to 107
        // become 100 to 108, which makes 4 rows whatever `rowCount` says.
        bottom = std::floor(bottom / *rowSize) * *rowSize;
        top = std::ceil(top / *rowSize) * *rowSize;
        const double count = std::round((top - bottom) / *rowSize); // halves away from zero
        // Checked while still a double, because a huge count would not fit the conversion to int.
        if (!(count >= 1 && count <= kMostRows))
            throw NativeStudyArgumentError(kTooManyRows);
        rows = int(count);
    }
    const double h = (top - bottom) / rows;

    std::vector<double> up(std::size_t(rows), 0.0);
    std::vector<double> down(std::size_t(rows), 0.0);
    for (const Bar *bar : inRange) {
        std::vector<double> &into = bar->close >= bar->open ? up : down;
        // A bar without a range has no span to share out, so its volume goes whole to the row of
        // its close. The clamp matters for a close at the very top, where the division gives the
        // index one past the last row.
        if (bar->high == bar->low || h == 0) {
            const int row = h == 0 ? 0 : std::clamp(int(std::floor((bar->close - bottom) / h)), 0, rows - 1);
            into[std::size_t(row)] += bar->volume;
            continue;
        }
        const double span = bar->high - bar->low;
        // Only the rows the bar touches can overlap it; one more on each side covers rounding.
        const int first = std::clamp(int(std::floor((bar->low - bottom) / h)) - 1, 0, rows - 1);
        const int last = std::clamp(int(std::floor((bar->high - bottom) / h)) + 1, 0, rows - 1);
        for (int j = first; j <= last; ++j) {
            const double rowLow = bottom + j * h;
            const double rowHigh = bottom + (j + 1) * h;
            // Zero or negative for a row the bar doesn't reach, which the next check drops. A bar
            // from 100 to 104 with volume 8 leaves 4 in each of two rows of height 2.
            const double overlap = std::min(bar->high, rowHigh) - std::max(bar->low, rowLow);
            if (overlap > 0)
                into[std::size_t(j)] += bar->volume * overlap / span;
        }
    }

    std::vector<double> volumes(static_cast<std::size_t>(rows), 0.0);
    profile.rows.reserve(rows);
    double total = 0;
    for (int i = 0; i < rows; ++i) {
        profile.rows.append(NativeProfileRow{bottom + i * h, bottom + (i + 1) * h, up[std::size_t(i)], down[std::size_t(i)]});
        volumes[std::size_t(i)] = up[std::size_t(i)] + down[std::size_t(i)];
        total += volumes[std::size_t(i)];
    }
    // Finite volumes can still add up to infinity, and no share of that could be found.
    if (!std::isfinite(total))
        throw NativeStudyArgumentError(kOverflow);
    // The rows are kept to show the grid, but without volume no row is the busiest.
    if (total == 0)
        return profile;

    int poc = 0;
    for (int i = 1; i < rows; ++i) {
        if (volumes[std::size_t(i)] > volumes[std::size_t(poc)])
            poc = i; // ties stay with the lower row
    }
    const auto [low, high] = valueAreaBand(volumes, poc, valueArea, total);
    profile.pointOfControl = poc;
    profile.valueAreaLow = low;
    profile.valueAreaHigh = high;
    return profile;
}

} // namespace dez::chart
