// The heat side of the series: columns of resting liquidity, best quotes and book imbalance.
#include "kelvaro_workspace/core/order_flow/flow_series.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/order_flow/flow_readers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace dez::flow {

namespace {
// What each heat byte stands for, on a logarithmic scale of 36 steps per factor of ten: byte 108
// is 1, byte 144 is 10, and byte 255 about 12115. Entry 0 stays 0 and means that nothing rests
// there. Built on first use and then shared.
const std::array<double, 256> &heatTable()
{
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int i = 1; i < 256; ++i)
            t[size_t(i)] = std::pow(10.0, i / 36.0 - 3.0);
        return t;
    }();
    return table;
}

// C++ division cuts toward zero, which would put prices on both sides of zero into the same row.
// floorDiv(-5, 2) starts with -2, sees a remainder and differing signs, and gives -3. `b` must not
// be zero; the callers make sure that it is positive.
qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Relies on the map being ordered by time, so that its first entry is the oldest.
template<typename Map>
void dropOldest(Map &map, size_t keep)
{
    while (map.size() > keep)
        map.erase(map.begin());
}

// Rows outside the column count as empty, which lets callers step past either end without
// checking. The cast to quint8 matters where char is signed: byte 0xFF would otherwise read as -1
// and give 0.
double byteXau(const QByteArray &levels, qint64 index)
{
    if (index < 0 || index >= levels.size())
        return 0;
    return flowHeatXau(quint8(levels.at(index)));
}

// One level of a column while it is being summed. `price` holds the row number, the price divided
// by the heat group and rounded down, not the price itself.
struct Level {
    qint64 price;
    double quantity;
};

// Standard base64 read straight from the text with tables that place each character's six bits
// where they belong in the 24 of a group, and mark a character that is no base64 with the top bit:
// a deep book sends thousands of columns per snapshot, and Qt's decoder is several times slower.
struct Base64Tables {
    // One table for each position in a group of four characters.
    std::array<quint32, 256> at[4];
};

const Base64Tables &base64Tables()
{
    static const Base64Tables tables = [] {
        Base64Tables t;
        // Valid entries use only the low 24 bits, so the top bit survives when four entries are
        // combined with OR, and one test covers the whole group.
        for (auto &table : t.at)
            table.fill(0x80000000u);
        const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        // For "AQID" the entries are 0, 0x10000, 0x200 and 3, which combine to 0x010203, the bytes
        // 1, 2 and 3.
        for (quint32 i = 0; i < 64; ++i) {
            const auto c = size_t(quint8(alphabet[i]));
            t.at[0][c] = i << 18;
            t.at[1][c] = i << 12;
            t.at[2][c] = i << 6;
            t.at[3][c] = i;
        }
        return t;
    }();
    return tables;
}

#if defined(__x86_64__)
// 32 characters at a time into 24 bytes (the method of Mula and Lemire): two nibble tables mark any
// byte that is no base64 character, a third gives what to add to each character for its six bits,
// and two multiply-adds pack the bits. Stops at the first block holding anything else, which the
// plain loop then reads (and refuses). Writes 32 bytes per block, so the room after `out` is checked.
__attribute__((target("avx2"))) qsizetype decodeBase64Blocks(const char *in, qsizetype size, char *out,
                                                              qsizetype room)
{
    const __m256i lowTable = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                              0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                              0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i highTable = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                               0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                                               0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    // Indexed by the high half of each character: 'A' is 65 - 65 = 0, 'a' is 97 - 71 = 26, '0' is
    // 48 + 4 = 52. '/' shares its high half with '+' but needs another offset, so its index is
    // lowered by one, to the entry 16: 47 + 16 = 63.
    const __m256i shifts = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4, -65,
                                            -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    // Serves both as the '/' to compare with and as the mask for the half bytes. The extra bit 5
    // that it lets through does no harm, because the byte shuffle looks only at the low four bits
    // and the top one.
    const __m256i slash = _mm256_set1_epi8(0x2F);
    // Each group is a little-endian 32-bit number with its first output byte at position 2, so the
    // three bytes are reversed; -1 writes a zero.
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4,
                                           10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    qsizetype i = 0;
    // A block stores 32 bytes though only 24 count, so the last characters are left to the plain
    // loop. With 64 characters there is room for 48 bytes: the first block fits, but the second
    // would need 24 + 32 = 56.
    for (; i + 32 <= size && i / 4 * 3 + 32 <= room; i += 32) {
        const __m256i chars = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i));
        const __m256i high = _mm256_and_si256(_mm256_srli_epi32(chars, 4), slash);
        const __m256i low = _mm256_and_si256(chars, slash);
        // A character is valid when its two table entries share no bit. Leaving here keeps `i` at
        // the start of the block, so the caller reads it again from there.
        if (!_mm256_testz_si256(_mm256_shuffle_epi8(lowTable, low), _mm256_shuffle_epi8(highTable, high)))
            break;
        const __m256i isSlash = _mm256_cmpeq_epi8(chars, slash);
        const __m256i sixBits = _mm256_add_epi8(chars, _mm256_shuffle_epi8(shifts, _mm256_add_epi8(isSlash, high)));
        // Joins neighbours as first * 64 + second, 12 bits each; the next step joins two of those
        // as first * 4096 + second, the 24 bits of a group.
        const __m256i pairs = _mm256_maddubs_epi16(sixBits, _mm256_set1_epi32(0x01400140));
        const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
        // The byte shuffle works within each 128-bit half and leaves 12 bytes and a gap of 4 in
        // both, so the permutation moves the halves together. The 8 bytes after them are filler
        // that the next block or the plain loop overwrites.
        const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(groups, order),
                                                           _mm256_setr_epi32(0, 1, 2, 4, 5, 6, -1, -1));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i / 4 * 3), packed);
    }
    // The number of characters read, a multiple of 32, from which the caller works out how many
    // bytes were written.
    return i;
}

// Must be asked before decodeBase64Blocks is called: on a processor without AVX2 its instructions
// would stop the program. The answer is kept after the first call.
bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// Works on code units, so UTF-16 and UTF-8 texts read alike: any character outside ASCII is no
// base64 in either.
template<typename Char>
std::optional<QByteArray> decodeBase64(const Char *in, qsizetype size)
{
    // The length without padding. Up to two '=' are taken off, and if there was one, the full
    // length must be a multiple of 4: "AQ==" and the unpadded "AQ" are read, "AQ=" is refused. A
    // further '=' stays in and fails in the tables.
    qsizetype n = size;
    if (n > 0 && in[n - 1] == Char('='))
        --n;
    if (n > 0 && in[n - 1] == Char('=')) {
        --n;
        if (size % 4 != 0)
            return std::nullopt;
    } else if (n < size && size % 4 != 0) {
        return std::nullopt;
    }
    // One character left over holds six bits, too few for a byte.
    if (n % 4 == 1)
        return std::nullopt;
    const auto &t = base64Tables().at;
    using Unit = std::make_unsigned_t<Char>;
    // A code unit past 255 (UTF-16 only) reads as one that is no base64.
    const auto index = [](Char c) -> size_t { return Unit(c) < 256 ? size_t(Unit(c)) : 0x80; };
    // Two leftover characters give one more byte and three give two, so 6 characters make 3 + 1 =
    // 4 bytes. The buffer may start uninitialized because a returned result has had every byte
    // written.
    QByteArray out(n / 4 * 3 + (n % 4 ? n % 4 - 1 : 0), Qt::Uninitialized);
    char *o = out.data();
    qsizetype i = 0;
#if defined(__x86_64__)
    // The block decoder reads bytes, so UTF-16 text goes through the plain loop alone.
    if constexpr (sizeof(Char) == 1) {
        if (hasAvx2()) {
            // Gets `n` rather than `size`, which keeps padding out of the blocks.
            i = decodeBase64Blocks(in, n, o, out.size());
            o += i / 4 * 3;
        }
    }
#endif
    for (; i + 4 <= n; i += 4) {
        const quint32 v = t[0][index(in[i])] | t[1][index(in[i + 1])] | t[2][index(in[i + 2])] | t[3][index(in[i + 3])];
        if (v & 0x80000000u)
            return std::nullopt;
        *o++ = char(v >> 16);
        *o++ = char(v >> 8);
        *o++ = char(v);
    }
    // Here 2 or 3 characters remain, as a single one was refused above. The third is looked up
    // only if it exists. Bits of the last character beyond a whole byte are dropped, so "AR" gives
    // the same byte as "AQ".
    if (const qsizetype rest = n - i; rest > 0) {
        const quint32 v = t[0][index(in[i])] | t[1][index(in[i + 1])] | (rest == 3 ? t[2][index(in[i + 2])] : 0);
        if (v & 0x80000000u)
            return std::nullopt;
        *o++ = char(v >> 16);
        if (rest == 3)
            *o++ = char(v >> 8);
    }
    return out;
}
} // namespace

// Empty text gives an empty array; only malformed text gives nullopt, so callers can tell the two
// apart.
std::optional<QByteArray> flowBase64(QStringView text)
{
    return decodeBase64(text.utf16(), text.size());
}

std::optional<QByteArray> flowBase64(QByteArrayView text)
{
    return decodeBase64(text.data(), text.size());
}

double flowHeatXau(int byte)
{
    if (byte < 1)
        return 0;
    return heatTable()[size_t(std::min(byte, 255))];
}

// The inverse of flowHeatXau up to rounding: 2.5 gives (0.398 + 3) * 36 = 122.3, so byte 122,
// which reads back as about 2.45. A positive amount never falls below 1, since 0 is kept for
// nothing resting. The negated test also sends NaN to 0.
int flowHeatByte(double xau)
{
    if (!(xau > 0))
        return 0;
    const double step = (std::log10(xau) + 3) * 36;
    return int(std::round(std::clamp(step, 1.0, 255.0)));
}

// Counts the levels as sent, including entries that flowReadHeatV1 later skips.
qsizetype flowHeatV1Levels(const QJsonArray &heat)
{
    qsizetype count = 0;
    for (const QJsonValue &element : heat)
        count += flowObject(element).value(u"levels").toArray().size();
    return count;
}

// Builds the columns and quotes without touching any series, so a fault thrown halfway leaves the
// stored heat as it was. applyHeatV1 then stores the result and must be given the same group.
FlowHeatV1 flowReadHeatV1(const QJsonArray &heat, qint64 heatGroup)
{
    heatGroup = std::max<qint64>(heatGroup, 1);
    FlowHeatV1 read;
    std::vector<Level> levels;
    std::vector<double> sums;
    for (const QJsonValue &element : heat) {
        const QJsonObject object = flowObject(element);
        const qint64 at = flowInt(object.value(u"at"));
        const QJsonValue rawLevels = object.value(u"levels");
        // Absent or null levels pass as an empty list and the element is skipped below; any other
        // value that is no list fails the whole read.
        if (!rawLevels.isUndefined() && !rawLevels.isNull() && !rawLevels.isArray())
            throw FormatError(QStringLiteral("The order-flow heat levels are not a list."));
        levels.clear();
        std::optional<qint64> bestBid, bestAsk;
        qint64 lo = std::numeric_limits<qint64>::max();
        qint64 hi = std::numeric_limits<qint64>::min();
        // Const, so the loop reads the shared list in place rather than copying it first.
        const QJsonArray cells = rawLevels.toArray();
        for (const QJsonValue &entry : cells) {
            if (!entry.isArray())
                continue;
            const QJsonArray cell = entry.toArray();
            if (cell.size() < 3)
                continue;
            const qint64 price = flowInt(cell.at(0));
            const double quantity = flowNum(cell.at(1));
            const QString side = cell.at(2).toString();
            // The best bid is the highest and the best ask the lowest. A level with any other side
            // still adds to its row but does not touch the quote.
            if (side == u"bid")
                bestBid = bestBid ? std::max(*bestBid, price) : price;
            else if (side == u"ask")
                bestAsk = bestAsk ? std::min(*bestAsk, price) : price;
            const qint64 row = floorDiv(price, heatGroup);
            lo = std::min(lo, row);
            hi = std::max(hi, row);
            levels.push_back({row, quantity});
        }
        if (levels.empty())
            continue;
        // Two far-apart levels must not make one column of millions of rows.
        if (double(hi) - double(lo) >= double(FlowSeries::kHeatRowLimit))
            throw FormatError(QStringLiteral("An order-flow heat column is too tall."));
        // The span was checked in reals first, so this subtraction cannot overflow. With a group
        // of 10, prices 95, 101 and 109 fall into rows 9, 10 and 10, which makes a height of 2.
        const qint64 height = hi - lo + 1;
        sums.assign(size_t(height), 0.0);
        // Levels that share a row are added before conversion, because the logarithmic bytes
        // themselves cannot be added.
        for (const Level &level : levels)
            sums[size_t(level.price - lo)] += level.quantity;
        QByteArray bytes(height, '\0');
        char *out = bytes.data();
        // A sum of 2500 becomes 2.5 and is stored as byte 122; rows without quantity keep the zero
        // they were filled with.
        for (qint64 r = 0; r < height; ++r) {
            if (sums[size_t(r)] != 0)
                out[r] = char(quint8(flowHeatByte(sums[size_t(r)] * 0.001)));
        }
        // The base is the price at the bottom of the lowest row, so dividing it by the group gives
        // that row number back.
        read.columns.push_back(FlowHeatColumn{at, lo * heatGroup, std::move(bytes)});
        if (bestBid && bestAsk)
            read.quotes.emplace_back(at, FlowQuote{*bestBid, *bestAsk});
    }
    return read;
}

void FlowSeries::applyHeatV1(FlowHeatV1 heat, qint64 heatGroup)
{
    heatGroup = std::max<qint64>(heatGroup, 1);
    // Stored bytes only make sense for the group and span they were made with, so a change of
    // either discards the columns. Quotes are plain prices and stay.
    if (heatGroup != m_heatGroup || m_heatSpan != 1000) {
        m_columns.clear();
        m_heatGroup = heatGroup;
        m_heatSpan = 1000;
    }
    for (FlowHeatColumn &column : heat.columns) {
        // Copied before the column is moved into the map. A column already stored at that time is
        // replaced.
        const qint64 at = column.at;
        m_columns.insert_or_assign(at, std::move(column));
    }
    for (const auto &[at, quote] : heat.quotes)
        m_quotes.insert_or_assign(at, quote);
    dropOldest(m_columns, size_t(kV1Columns));
    // Kept to the same bound as the other protocol, so a long session does not grow without end.
    dropOldest(m_quotes, size_t(kQuotes));
    // This protocol brings no live column, so one left by the other would linger in columnAt.
    m_live.reset();
    ++m_heatRevision;
}

// Anything that is no list of at least three items with base64 text in the third gives nullopt,
// and the caller skips it. The text is decoded first, so the numbers of a column with bad text are
// not read.
std::optional<FlowHeatColumn> FlowSeries::column(const QJsonValue &value) const
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray cell = value.toArray();
    if (cell.size() < 3 || !cell.at(2).isString())
        return std::nullopt;
    const QString text = cell.at(2).toString();
    auto levels = flowBase64(text);
    if (!levels)
        return std::nullopt;
    return FlowHeatColumn{flowInt(cell.at(0)), flowInt(cell.at(1)), std::move(*levels)};
}

// Has to run before any column of the object is stored, since it may empty both maps. It leaves
// the live column alone; both callers replace that themselves.
void FlowSeries::takeHeatShape(qint64 span, qint64 group)
{
    // A heat object without a positive span keeps the span in force instead of resetting the map.
    if (group != m_heatGroup || (span > 0 && span != m_heatSpan)) {
        m_columns.clear();
        m_quotes.clear();
        // Reached without a positive span only when the group changed, and then the span falls
        // back to 1000.
        m_heatSpan = span > 0 ? span : 1000;
        m_heatGroup = group;
    }
}

// Trims once everything is stored, so the newest entries are kept whatever order they came in.
void FlowSeries::endHeatV2()
{
    dropOldest(m_columns, size_t(kV2Columns));
    dropOldest(m_quotes, size_t(kQuotes));
    ++m_heatRevision;
}

// Does the same as the overload for a read FlowHeatV2, so a change to one has to be made in the
// other. The shape is taken before the lists are checked, so when this throws, a new shape and the
// emptied maps stay; no column or quote has been stored by then.
void FlowSeries::applyHeatV2(const QJsonObject &heat)
{
    const qint64 span = flowInt(heat.value(u"span"));
    takeHeatShape(span, flowInt(heat.value(u"group")));
    const QJsonValue columns = heat.value(u"columns");
    const QJsonValue quotes = heat.value(u"quotes");
    if ((!columns.isUndefined() && !columns.isNull() && !columns.isArray())
        || (!quotes.isUndefined() && !quotes.isNull() && !quotes.isArray()))
        throw FormatError(QStringLiteral("The order-flow heat columns are not a list."));
    for (const QJsonValue &element : columns.toArray()) {
        if (auto c = column(element)) {
            const qint64 at = c->at;
            m_columns.insert_or_assign(at, std::move(*c));
        }
    }
    for (const QJsonValue &element : quotes.toArray()) {
        if (!element.isArray())
            continue;
        const QJsonArray cell = element.toArray();
        if (cell.size() < 3)
            continue;
        m_quotes.insert_or_assign(flowInt(cell.at(0)), FlowQuote{flowInt(cell.at(1)), flowInt(cell.at(2))});
    }
    // Replaced by every heat object: one without a readable "live" removes the earlier live
    // column.
    m_live = column(heat.value(u"live"));
    endHeatV2();
}

void FlowSeries::applyHeatV2(FlowHeatV2 heat)
{
    takeHeatShape(heat.span, heat.group);
    // The columns and quotes come in time order, so each lands at, or just before, the place after
    // the one before it: a hint there spares a search of the whole map.
    auto column = m_columns.end();
    // The hint affects only speed: a column out of order still lands in its right place, after a
    // full search.
    for (FlowHeatColumn &c : heat.columns) {
        const qint64 at = c.at;
        column = std::next(m_columns.insert_or_assign(column, at, std::move(c)));
    }
    auto quote = m_quotes.end();
    for (const auto &[at, q] : heat.quotes)
        quote = std::next(m_quotes.insert_or_assign(quote, at, q));
    m_live = std::move(heat.live);
    endHeatV2();
}

// Gives the latest quote at or before the time, unless it is too old. The limit is four spans but
// at least 20000: a span of 1000 gives 20000, one of 10000 gives 40000.
std::optional<FlowQuote> FlowSeries::quoteAt(qint64 time) const
{
    auto it = m_quotes.upper_bound(time);
    if (it == m_quotes.begin())
        return std::nullopt;
    --it;
    // Subtracts as reals, since the difference of two far-apart 64-bit times could overflow.
    if (double(time) - double(it->first) > std::max(4.0 * double(m_heatSpan), 20000.0))
        return std::nullopt;
    return it->second;
}

std::optional<FlowHeatColumn> FlowSeries::columnAt(qint64 time) const
{
    const FlowHeatColumn *chosen = nullptr;
    auto it = m_columns.upper_bound(time);
    if (it != m_columns.begin())
        chosen = &std::prev(it)->second;
    // The live column wins when it is at least as new as the stored one. With a stored column at
    // 3000 and a live one at 3500, time 3400 gets the stored column and 3600 the live one.
    if (m_live && m_live->at <= time && (!chosen || m_live->at >= chosen->at))
        chosen = &*m_live;
    if (!chosen || double(time) - double(chosen->at) > std::max(3.0 * double(m_heatSpan), 15000.0))
        return std::nullopt;
    return *chosen;
}

// Uses stored columns only, never the live one, and allows an age of just two spans with no
// minimum. nullopt means that no column covers the time, while 0 means that the column shows
// nothing at this price.
std::optional<double> FlowSeries::restingAt(qint64 time, qint64 price) const
{
    if (m_heatGroup <= 0)
        return std::nullopt;
    auto it = m_columns.upper_bound(time);
    if (it == m_columns.begin())
        return std::nullopt;
    const FlowHeatColumn &c = std::prev(it)->second;
    if (double(time) - double(c.at) > 2.0 * double(m_heatSpan))
        return std::nullopt;
    // With group 2 and base 100, price 103 is row 51 and the base is row 50, so the second byte is
    // read.
    return byteXau(c.levels, floorDiv(price, m_heatGroup) - c.base / m_heatGroup);
}

// For each stored column from `from` up to but not including `to`, weighs the rows just below the
// middle price against those just above. The result runs from -1, only asks, to 1, only bids.
QList<QPair<qint64, double>> FlowSeries::imbalance(qint64 from, qint64 to) const
{
    QList<QPair<qint64, double>> points;
    if (m_heatGroup <= 0)
        return points;
    // Enough rows to cover 40 price units on each side, rounded up and held between 3 and 20:
    // group 10 gives 4, group 1 gives 20 and group 20 gives 3.
    const qint64 n = std::clamp<qint64>((40 + m_heatGroup - 1) / m_heatGroup, 3, 20);
    for (auto it = m_columns.lower_bound(from); it != m_columns.end() && it->first < to; ++it) {
        // Needs a quote at exactly the column's time; an earlier quote is not used in its place.
        const auto quote = m_quotes.find(it->first);
        if (quote == m_quotes.end())
            continue;
        const FlowHeatColumn &c = it->second;
        // The middle price counted in rows. For group 2, base 100 and a quote of 101 and 103 it is
        // 51, so `m` is 1: bids are summed from row 1 down and asks from row 2 up.
        const double mid = (double(quote->second.bid) + double(quote->second.ask)) / 2 / double(m_heatGroup);
        const qint64 m = qint64(std::floor(mid)) - c.base / m_heatGroup;
        double bids = 0;
        double asks = 0;
        for (qint64 i = 0; i < n; ++i) {
            bids += byteXau(c.levels, m - i);
            asks += byteXau(c.levels, m + 1 + i);
        }
        // Skips columns with nothing near the middle, which would divide zero by zero. In the
        // example above, the bytes 1, 2, 3 give about 0.0022 of bids and 0.0012 of asks, a point
        // of about 0.29.
        if (bids + asks > 0)
            points.append({it->first, (bids - asks) / (bids + asks)});
    }
    return points;
}

} // namespace dez::flow
