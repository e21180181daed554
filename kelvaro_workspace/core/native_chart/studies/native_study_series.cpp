#include "kelvaro_workspace/core/native_chart/studies/native_study_series.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace dez::chart {

namespace {

// Series blocks are recycled. The C allocator maps a block of a series' size afresh on every request
// and hands it back to the system when it is freed, so without this every calculation would fault
// in new pages for each series it makes (a third of its time on a full history). Blocks come back
// from whichever thread drops the last reference: the cache and the painters free results too.
class BlockPool {
public:
    static constexpr std::size_t kSmallest = 64 * 1024;
    static constexpr std::size_t kKeptBytes = 32u << 20;

    void *take(std::size_t bytes)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            for (std::size_t i = m_blocks.size(); i-- > 0;) {
                if (m_blocks[i].bytes == bytes) {
                    void *block = m_blocks[i].block;
                    m_blocks[i] = m_blocks.back();
                    m_blocks.pop_back();
                    m_kept -= bytes;
                    return block;
                }
            }
        }
        return ::operator new(bytes);
    }

    void give(void *block, std::size_t bytes)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_kept + bytes <= kKeptBytes) {
                m_blocks.push_back({block, bytes});
                m_kept += bytes;
                return;
            }
        }
        ::operator delete(block);
    }

private:
    struct Block {
        void *block;
        std::size_t bytes;
    };
    std::mutex m_mutex;
    std::vector<Block> m_blocks;
    std::size_t m_kept = 0;
};

BlockPool &pool()
{
    // Never destroyed: results may still be released while the program exits.
    static BlockPool *const instance = new BlockPool;
    return *instance;
}

struct ReturnToPool {
    std::size_t bytes;
    void operator()(double *values) const { pool().give(values, bytes); }
};

std::shared_ptr<double[]> allocate(std::size_t size)
{
    const std::size_t bytes = size * sizeof(double);
    if (bytes < BlockPool::kSmallest)
        return std::make_shared_for_overwrite<double[]>(size);
    return std::shared_ptr<double[]>(static_cast<double *>(pool().take(bytes)), ReturnToPool{bytes});
}

} // namespace

SeriesBuffer::SeriesBuffer(std::size_t size)
    : m_values(allocate(size))
    , m_size(size)
{
}

SeriesBuffer::SeriesBuffer(std::initializer_list<double> values)
    : SeriesBuffer(SeriesView(values.begin(), values.size()))
{
}

SeriesBuffer::SeriesBuffer(SeriesView values)
    : SeriesBuffer(values.size())
{
    if (!values.empty())
        std::memcpy(data(), values.data(), values.size() * sizeof(double));
}

SeriesBuffer SeriesBuffer::filled(std::size_t size, double value)
{
    SeriesBuffer out(size);
    std::fill(out.begin(), out.end(), value);
    return out;
}

NativeSeries::NativeSeries(SeriesBuffer &&buffer)
    : m_values(std::move(buffer.m_values))
    , m_size(std::exchange(buffer.m_size, 0))
{
}

NativeSeries::NativeSeries(std::initializer_list<double> values)
    : NativeSeries(SeriesBuffer(values))
{
}

NativeSeries::NativeSeries(SeriesView values)
    : NativeSeries(SeriesBuffer(values))
{
}

namespace series {

void checkPeriod(double period)
{
    if (!(period >= 1 && period <= 10000))
        throw NativeStudyArgumentError(QStringLiteral("period"), period);
}

SeriesBuffer emptySeries(std::size_t length)
{
    return SeriesBuffer::filled(length, kNaN);
}

void requireSameLength(std::size_t a, std::size_t b)
{
    if (a != b)
        throw NativeStudyArgumentError(QStringLiteral("Series lengths differ"));
}

namespace {

// The running sum shared by rollingSum and sma: an unusable value enters as 0 and is counted, so it
// blanks exactly the n windows that hold it. `scale` turns the sum into an average without a second
// pass; 1 leaves it a sum.
SeriesBuffer windowSum(SeriesView x, qint64 period, bool average)
{
    checkPeriod(double(period));
    const std::size_t count = x.size();
    const std::size_t n = std::size_t(period);
    const double divisor = average ? double(period) : 1.0;
    SeriesBuffer out(count);
    const double *__restrict in = x.data();
    double *__restrict o = out.data();
    double sum = 0;
    std::ptrdiff_t bad = 0;
    const std::size_t warm = std::min(count, n);
    std::size_t i = 0;
    for (; i < warm; ++i) {
        const double v = in[i];
        const bool ok = usable(v);
        sum += ok ? v : 0.0;
        bad += !ok;
        o[i] = i + 1 == n && bad == 0 ? (average ? sum / divisor : sum) : kNaN;
    }
    for (; i < count; ++i) {
        const double v = in[i];
        const double old = in[i - n];
        const bool ok = usable(v);
        const bool oldOk = usable(old);
        sum += ok ? v : 0.0;
        sum -= oldOk ? old : 0.0;
        bad += std::ptrdiff_t(!ok) - std::ptrdiff_t(!oldOk);
        o[i] = bad == 0 ? (average ? sum / divisor : sum) : kNaN;
    }
    return out;
}

} // namespace

SeriesBuffer rollingSum(SeriesView x, qint64 n)
{
    return windowSum(x, n, false);
}

SeriesBuffer sma(SeriesView x, qint64 n)
{
    return windowSum(x, n, true);
}

SeriesBuffer wma(SeriesView x, qint64 period)
{
    checkPeriod(double(period));
    const std::size_t count = x.size();
    const std::size_t n = std::size_t(period);
    const double weight = double(period);
    const double divisor = double(period) * double(period + 1) / 2;
    SeriesBuffer out(count);
    const double *__restrict in = x.data();
    double *__restrict o = out.data();
    double weighted = 0;
    double plain = 0;
    std::ptrdiff_t bad = 0;
    const std::size_t warm = std::min(count, n);
    std::size_t i = 0;
    for (; i < warm; ++i) {
        const bool ok = usable(in[i]);
        const double v = ok ? in[i] : 0.0;
        weighted += v * double(i + 1);
        plain += v;
        bad += !ok;
        o[i] = i + 1 == n && bad == 0 ? weighted / divisor : kNaN;
    }
    for (; i < count; ++i) {
        const bool ok = usable(in[i]);
        const bool oldOk = usable(in[i - n]);
        const double v = ok ? in[i] : 0.0;
        const double old = oldOk ? in[i - n] : 0.0;
        weighted += weight * v - plain;
        plain += v - old;
        bad += std::ptrdiff_t(!ok) - std::ptrdiff_t(!oldOk);
        o[i] = bad == 0 ? weighted / divisor : kNaN;
    }
    return out;
}

SeriesBuffer exponential(SeriesView x, qint64 period, bool wilder)
{
    ExponentialStep step(period, wilder);
    SeriesBuffer out(x.size());
    const double *__restrict in = x.data();
    double *__restrict o = out.data();
    for (std::size_t i = 0; i < x.size(); ++i)
        o[i] = step(in[i]);
    return out;
}

namespace {

// The better of two values, written so the compiler emits one max or min instruction.
template <bool Maximum>
inline double better(double a, double b)
{
    if constexpr (Maximum)
        return a > b ? a : b;
    else
        return a < b ? a : b;
}

template <bool Maximum>
SeriesBuffer windowExtreme(SeriesView x, qint64 period)
{
    const std::size_t count = x.size();
    const std::size_t n = std::size_t(period);
    SeriesBuffer out(count);
    const double *__restrict in = x.data();
    double *__restrict o = out.data();
    // A window is defined only when it holds no unusable value, so those can stand in as values that
    // never win; the count of unusable values then blanks their windows.
    constexpr double never = Maximum ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    // Cut into blocks of n: each window then spans the tail of one block and the head of the next,
    // so its extreme is the better of a running extreme from the block's end backwards and one from
    // the next block's start forwards. No branch depends on the data, whatever the period.
    SeriesBuffer forwardBuffer(count);
    SeriesBuffer backwardBuffer(count);
    double *__restrict forward = forwardBuffer.data();
    double *__restrict backward = backwardBuffer.data();
    for (std::size_t start = 0; start < count; start += n) {
        const std::size_t length = std::min(n, count - start);
        const std::size_t last = start + length - 1;
        double ahead = never;
        double behind = never;
        for (std::size_t j = 0; j < length; ++j) {
            const double a = in[start + j];
            const double b = in[last - j];
            ahead = better<Maximum>(ahead, usable(a) ? a : never);
            behind = better<Maximum>(behind, usable(b) ? b : never);
            forward[start + j] = ahead;
            backward[last - j] = behind;
        }
    }
    std::ptrdiff_t bad = 0;
    const std::size_t warm = std::min(count, n - 1);
    for (std::size_t i = 0; i < warm; ++i) {
        bad += !usable(in[i]);
        o[i] = kNaN;
    }
    for (std::size_t i = warm; i < count; ++i) {
        bad += !usable(in[i]);
        if (i >= n)
            bad -= !usable(in[i - n]);
        o[i] = bad == 0 ? better<Maximum>(backward[i + 1 - n], forward[i]) : kNaN;
    }
    return out;
}

} // namespace

SeriesBuffer extreme(SeriesView x, qint64 period, bool maximum)
{
    checkPeriod(double(period));
    return maximum ? windowExtreme<true>(x, period) : windowExtreme<false>(x, period);
}

SeriesBuffer deviation(SeriesView x, qint64 period, bool sample)
{
    checkPeriod(double(period));
    const std::size_t count = x.size();
    const std::size_t n = std::size_t(period);
    const double divisor = sample ? double(period - 1) : double(period);
    SeriesBuffer out(count);
    const double *__restrict in = x.data();
    double *__restrict o = out.data();
    qint64 held = 0;
    double mean = 0;
    double squares = 0;
    const double full = double(period);
    for (std::size_t i = 0; i < count; ++i) {
        if (i >= n && held == period && n > 1 && usable(in[i]) && usable(in[i - n])) {
            // A full window slides by one value: removing the oldest and adding the newest in one
            // step keeps the divisions off the running mean's chain of dependencies. It is the same
            // update as the two steps below, rounded differently in the last bits.
            const double old = in[i - n];
            const double v = in[i];
            const double next = mean + (v - old) / full;
            squares += (v - old) * ((v - next) + (old - mean));
            mean = next;
            const double q = squares / divisor;
            o[i] = q > 0 ? std::sqrt(q) : 0.0;
            continue;
        }
        if (i >= n && usable(in[i - n])) {
            const double old = in[i - n];
            if (held == 1) {
                held = 0;
                mean = 0;
                squares = 0;
            } else {
                const double next = (double(held) * mean - old) / double(held - 1);
                --held;
                squares -= (old - mean) * (old - next);
                mean = next;
            }
        }
        const double v = in[i];
        if (usable(v)) {
            ++held;
            const double next = mean + (v - mean) / double(held);
            squares += (v - mean) * (v - next);
            mean = next;
        }
        if (i + 1 >= n && held == period && divisor > 0) {
            const double q = squares / divisor;
            o[i] = q > 0 ? std::sqrt(q) : 0.0;
        } else {
            o[i] = kNaN;
        }
    }
    return out;
}

SeriesBuffer regression(SeriesView x, qint64 period, bool slope)
{
    checkPeriod(double(period));
    const std::size_t count = x.size();
    if (period == 1) {
        if (!slope)
            return SeriesBuffer(x);
        return mapSeries(x, [](double) { return 0.0; });
    }
    const std::size_t n = std::size_t(period);
    const double sx = double(period * (period - 1) / 2);
    const double d = double(period * (period * (period - 1) * (2 * period - 1) / 6)
                            - (period * (period - 1) / 2) * (period * (period - 1) / 2));
    const double w = double(period);
    const double last = double(period - 1);
    SeriesBuffer out(count);
    const double *__restrict in = x.data();
    double *__restrict o = out.data();
    double sy = 0;
    double sxy = 0;
    std::ptrdiff_t bad = 0;
    const auto value = [&]() {
        const double b = (w * sxy - sx * sy) / d;
        return slope ? b : (sy - b * sx) / w + b * last;
    };
    const std::size_t warm = std::min(count, n);
    std::size_t i = 0;
    for (; i < warm; ++i) {
        const bool ok = usable(in[i]);
        const double v = ok ? in[i] : 0.0;
        sy += v;
        sxy += double(i) * v;
        bad += !ok;
        o[i] = i + 1 == n && bad == 0 ? value() : kNaN;
    }
    for (; i < count; ++i) {
        const bool ok = usable(in[i]);
        const bool oldOk = usable(in[i - n]);
        const double v = ok ? in[i] : 0.0;
        const double old = oldOk ? in[i - n] : 0.0;
        sxy += last * v - (sy - old);
        sy += v - old;
        bad += std::ptrdiff_t(!ok) - std::ptrdiff_t(!oldOk);
        o[i] = bad == 0 ? value() : kNaN;
    }
    return out;
}

SeriesBuffer change(SeriesView x, qint64 period)
{
    checkPeriod(double(period));
    const std::size_t count = x.size();
    const std::size_t n = std::size_t(period);
    SeriesBuffer out(count);
    const double *__restrict in = x.data();
    double *__restrict o = out.data();
    const std::size_t warm = std::min(count, n);
    std::fill(o, o + warm, kNaN);
    for (std::size_t i = warm; i < count; ++i)
        o[i] = usable(in[i]) && usable(in[i - n]) ? in[i] - in[i - n] : kNaN;
    return out;
}

SeriesBuffer cumulative(SeriesView x)
{
    SeriesBuffer out(x.size());
    const double *__restrict in = x.data();
    double *__restrict o = out.data();
    double total = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        // A gap is skipped: the total goes on after it.
        if (usable(in[i])) {
            total += in[i];
            o[i] = total;
        } else {
            o[i] = kNaN;
        }
    }
    return out;
}

SeriesBuffer trueRange(SeriesView high, SeriesView low, SeriesView close)
{
    if (high.size() != low.size() || high.size() != close.size())
        throw NativeStudyArgumentError(QStringLiteral("OHLC lengths differ"));
    const std::size_t count = high.size();
    SeriesBuffer out(count);
    if (count == 0)
        return out;
    const double *__restrict h = high.data();
    const double *__restrict l = low.data();
    const double *__restrict c = close.data();
    double *__restrict o = out.data();
    o[0] = h[0] - l[0];
    for (std::size_t i = 1; i < count; ++i) {
        const double span = h[i] - l[i];
        const double up = std::abs(h[i] - c[i - 1]);
        const double down = std::abs(l[i] - c[i - 1]);
        o[i] = std::isnan(span) || std::isnan(up) || std::isnan(down) ? kNaN
                                                                       : larger(span, larger(up, down));
    }
    return out;
}

SeriesBuffer rsi(SeriesView x, qint64 n)
{
    // The one-bar change, its gains and losses, their two Wilder averages and the ratio, in one pass.
    ExponentialStep gains(n, kWilder);
    ExponentialStep losses(n, kWilder);
    const std::size_t count = x.size();
    SeriesBuffer out(count);
    const double *__restrict in = x.data();
    double *__restrict o = out.data();
    for (std::size_t i = 0; i < count; ++i) {
        const double c = i >= 1 && usable(in[i]) && usable(in[i - 1]) ? in[i] - in[i - 1] : kNaN;
        const bool ok = usable(c);
        const double g = gains(ok ? larger(c, 0.0) : kNaN);
        const double l = losses(ok ? larger(-c, 0.0) : kNaN);
        // 100 - 100 / (g / l + 1) is 100 g / (g + l): one division instead of two dependent ones,
        // the same value up to the last bits.
        if (!usable(g) || !usable(l))
            o[i] = kNaN;
        else if (l != 0)
            o[i] = 100 * g / (g + l);
        else
            o[i] = g != 0 ? 100.0 : 50.0;
    }
    return out;
}

} // namespace series
} // namespace dez::chart
