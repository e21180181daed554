/*
 * Turns the columns of resting depth in a time and price window into a premultiplied RGBA image. A
 * series is first copied into a plain source, which is then drawn with a palette of 256 packed
 * colours; the second flowHeatPixels overload runs these steps in order. Drawing passes over the
 * cells twice: once to count the depth bytes and find the range the colours span, once to write
 * the pixels. Palettes sit in a cache shared between calls, and floor division puts times on the
 * same slots when copying and when drawing.
 */
#include "kelvaro_workspace/core/order_flow/flow_heat_image.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <map>

namespace dez::flow {

namespace {
// A colour stop at a level from 0 to 1. The channels are not yet multiplied by alpha, and levels
// must rise strictly, since buildHeatTable divides by the distance between neighbours.
struct HeatAnchor {
    double at;
    double r, g, b, a;
};

const std::array<HeatAnchor, 7> kDarkHeatAnchors{{{0.0, 20, 44, 88, 0.0},
                                         {0.1, 24, 54, 108, 0.34},
                                         {0.42, 30, 88, 164, 0.7},
                                         {0.68, 58, 140, 222, 0.92},
                                         {0.82, 236, 184, 60, 1.0},
                                         {0.93, 255, 224, 120, 1.0},
                                         {1.0, 255, 250, 232, 1.0}}};
const std::array<HeatAnchor, 6> kLightHeatAnchors{{{0.0, 214, 228, 247, 0.0},
                                          {0.1, 204, 222, 246, 0.5},
                                          {0.42, 148, 186, 234, 0.8},
                                          {0.68, 72, 126, 208, 0.94},
                                          {0.85, 24, 64, 150, 1.0},
                                          {1.0, 8, 26, 82, 1.0}}};

// Halves away from zero, as the member's numbers round everywhere.
double heatRound(double v)
{
    return std::round(v);
}

template<size_t N>
FlowHeatTable buildHeatTable(const std::array<HeatAnchor, N> &anchors, double contrast, double intensity)
{
    FlowHeatTable table{};
    for (int i = 1; i < 256; ++i) {
        // Contrast above 1 lifts weak entries towards the strong colours: at contrast 2, entry 64
        // has a level of about 0.5 instead of 0.25.
        const double level = std::pow(i / 255.0, 1.0 / contrast);
        size_t j = 0;
        // Ends at N - 2 so that j + 1 is still a valid anchor.
        while (j < N - 2 && level > anchors[j + 1].at)
            ++j;
        const HeatAnchor &lo = anchors[j];
        const HeatAnchor &hi = anchors[j + 1];
        const double f = std::clamp((level - lo.at) / (hi.at - lo.at), 0.0, 1.0);
        const double alpha = std::clamp((lo.a + (hi.a - lo.a) * f) * intensity, 0.0, 1.0);
        const auto mix = [f](double a, double b) { return heatRound(a + (b - a) * f); };
        // The mixed channel is rounded both before and after alpha multiplies it. For dark entry
        // 26 at contrast and intensity 1, red mixes to 24, alpha is 0.342 and the stored red is 8.
        const auto channel = [&](double a, double b) { return quint32(heatRound(mix(a, b) * alpha)); };
        table[size_t(i)] = channel(lo.r, hi.r) << 24 | channel(lo.g, hi.g) << 16 | channel(lo.b, hi.b) << 8 |
                           quint32(heatRound(alpha * 255));
    }
    return table;
}
} // namespace

qint64 flowFloorDiv(qint64 a, qint64 b)
{
    // C++ division rounds towards zero, so -1500 / 1000 gives -1 and has to be lowered to -2. b
    // must not be zero.
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

std::shared_ptr<const FlowHeatTable> flowHeatColours(bool dark, double contrast, double intensity)
{
    using Key = std::tuple<bool, double, double>;
    static std::map<Key, std::shared_ptr<const FlowHeatTable>> cache;
    const Key key{dark, contrast, intensity};
    if (const auto found = cache.find(key); found != cache.end())
        return found->second;
    auto table = std::make_shared<const FlowHeatTable>(dark ? buildHeatTable(kDarkHeatAnchors, contrast, intensity)
                                                            : buildHeatTable(kLightHeatAnchors, contrast, intensity));
    // A tenth table first clears the nine held. Callers still holding an older one keep it alive
    // through their shared pointer.
    if (cache.size() > 8)
        cache.clear();
    cache.emplace(key, table);
    return table;
}

QString flowXau(double value)
{
    // Decimals are picked before rounding, so 99.996 counts as below 100 and prints as 100.0.
    const int decimals = value >= 100 ? 0 : value >= 10 ? 1 : 2;
    return QString::number(value, 'f', decimals);
}

FlowHeatSource FlowHeatSource::of(const FlowSeries &series, qint64 from, qint64 to)
{
    FlowHeatSource source;
    source.span = std::max<qint64>(series.heatSpan(), 1);
    source.heatGroup = series.heatGroup();
    // The slot containing `from` starts before it but reaches into the window: with span 1000,
    // 92500 searches from 92000.
    const qint64 first = flowFloorDiv(from, source.span) * source.span;
    const auto &columns = series.columns();
    for (auto it = columns.lower_bound(first); it != columns.end() && it->first < to; ++it)
        source.columns.append(it->second);
    source.live = series.live();
    return source;
}

std::optional<FlowHeatPixels> flowHeatPixels(const FlowHeatSource &source, qint64 from, qint64 to, double lowPrice,
                                             double highPrice, double minDepth, const FlowHeatTable &palette)
{
    const qint64 s = std::max<qint64>(source.span, 1);
    const qint64 hg = source.heatGroup;
    if (hg <= 0 || (source.columns.isEmpty() && !source.live))
        return std::nullopt;
    const qint64 m = flowFloorDiv(from, s) * s;
    QList<FlowHeatColumn> cols;
    for (const FlowHeatColumn &column : source.columns) {
        if (column.at >= m && column.at < to)
            cols.append(column);
    }
    // The live column may lie up to one span past `to`, so the image can run one slot beyond the
    // window.
    if (source.live && m <= source.live->at && source.live->at < to + s) {
        // The live column stands for the current step and hides any stored column at or after it.
        const qint64 slot = flowFloorDiv(source.live->at, s) * s;
        cols.erase(std::remove_if(cols.begin(), cols.end(), [slot](const FlowHeatColumn &c) { return c.at >= slot; }),
                   cols.end());
        FlowHeatColumn live = *source.live;
        live.at = slot;
        cols.append(live);
    }
    if (cols.isEmpty())
        return std::nullopt;
    // The last column sets the width, so columns must come in rising order of time. Columns past
    // the limit of 2000 are not drawn, though their cells still enter the count below.
    const int width = int(std::clamp<qint64>((cols.last().at - m) / s + 1, 1, 2000));
    // Rows are price divided by the heat group, with a margin around the window: prices 950 to
    // 1150 in groups of 2 give rows 473 to 576. Past 1200 rows the highest prices are cut off.
    const qint64 lowRow = qint64(std::floor(lowPrice / double(hg))) - 2;
    const int height = int(std::clamp<qint64>(qint64(std::ceil(highPrice / double(hg))) + 2 - lowRow, 1, 1200));

    std::array<qint64, 256> count{};
    qint64 n = 0;
    const auto rowsOf = [&](const FlowHeatColumn &column, auto visit) {
        const qint64 start = flowFloorDiv(column.base, hg);
        const qint64 first = std::max(lowRow, start);
        // Both ends stay within the image and the column's own levels, so r - start is a valid
        // index and a column without levels visits nothing.
        const qint64 last = std::min(lowRow + height - 1, start + qint64(column.levels.size()) - 1);
        for (qint64 r = first; r <= last; ++r)
            visit(r, int(quint8(column.levels.at(r - start))));
    };
    for (const FlowHeatColumn &column : std::as_const(cols)) {
        rowsOf(column, [&](qint64, int b) {
            if (b > 0) {
                ++count[size_t(b)];
                ++n;
            }
        });
    }
    if (n == 0)
        return std::nullopt;
    // Finds the lowest byte that, with those below it, covers the given share of non-empty cells.
    // With one cell for each byte from 1 to 100, 0.6 gives 60 and 0.995 gives 100.
    const auto cut = [&](double share) {
        qint64 sum = 0;
        for (int i = 1; i < 256; ++i) {
            sum += count[size_t(i)];
            if (double(sum) >= share * double(n))
                return i;
        }
        return 255;
    };
    const int floorByte = minDepth > 0 ? flowHeatByte(minDepth) : 0;
    const int lowByte = std::max(cut(0.6), floorByte);
    // Stays above lowByte so that the division while drawing has a divisor even when the cells
    // share a single byte.
    const int highByte = std::max(lowByte + 1, cut(0.995));

    FlowHeatPixels out;
    out.width = width;
    out.height = height;
    out.from = m;
    out.lowRow = lowRow;
    out.lowByte = lowByte;
    out.highByte = highByte;
    out.pixels = QByteArray(qsizetype(width) * height * 4, '\0');
    uchar *data = reinterpret_cast<uchar *>(out.pixels.data());
    for (const FlowHeatColumn &column : std::as_const(cols)) {
        const qint64 x = (column.at - m) / s;
        if (x < 0 || x >= width)
            continue;
        rowsOf(column, [&](qint64 r, int b) {
            if (b == 0 || b < lowByte)
                return;
            const double v = std::clamp(double(b - lowByte) / double(highByte - lowByte), 0.0, 1.0);
            // Strength 0 to 1 maps to entries 1 to 255, so a cell at lowByte takes the weakest
            // colour instead of the transparent entry 0. In a range of 60 to 100, byte 80 gives
            // 0.5 and entry 128.
            const quint32 colour = palette[size_t(std::lround(v * 254 + 1))];
            const qint64 y = lowRow + height - 1 - r;
            uchar *px = data + (x + qint64(width) * y) * 4;
            px[0] = uchar(colour >> 24);
            px[1] = uchar(colour >> 16);
            px[2] = uchar(colour >> 8);
            px[3] = uchar(colour);
        });
    }
    return out;
}

std::optional<FlowHeatPixels> flowHeatPixels(const FlowSeries &series, qint64 from, qint64 to, bool dark,
                                             double lowPrice, double highPrice, double contrast, double intensity,
                                             double minDepth)
{
    const auto palette = flowHeatColours(dark, contrast, intensity);
    return flowHeatPixels(FlowHeatSource::of(series, from, to), from, to, lowPrice, highPrice, minDepth, *palette);
}

} // namespace dez::flow
