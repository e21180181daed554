#pragma once

#include "kelvaro_workspace/core/native_chart/studies/native_study_failures.h"

#include <QtGlobal>

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <memory>
#include <span>
#include <vector>

namespace dez::chart {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A value a study may compute with: NaN and both infinities are treated alike as missing.
inline bool usable(double v)
{
    return std::isfinite(v);
}

// The larger of two usable values, as one max instruction: std::max must keep the sign of a zero
// and the order of a NaN, so compilers turn it into a branch on the data, which mispredicts on
// prices that go up and down at random.
inline double larger(double a, double b)
{
    return a > b ? a : b;
}

using SeriesView = std::span<const double>;

// A series while it is being filled: one real per bar, owned by one writer. Its values are left
// unset on purpose (every producer writes each position once), so making one costs no extra pass.
class SeriesBuffer {
public:
    SeriesBuffer() = default;
    explicit SeriesBuffer(std::size_t size);
    SeriesBuffer(std::initializer_list<double> values);
    explicit SeriesBuffer(SeriesView values);
    static SeriesBuffer filled(std::size_t size, double value);

    SeriesBuffer(SeriesBuffer &&) noexcept = default;
    SeriesBuffer &operator=(SeriesBuffer &&) noexcept = default;
    SeriesBuffer(const SeriesBuffer &) = delete;
    SeriesBuffer &operator=(const SeriesBuffer &) = delete;

    std::size_t size() const { return m_size; }
    double *data() { return m_values.get(); }
    const double *data() const { return m_values.get(); }
    double &operator[](std::size_t i) { return m_values[i]; }
    double operator[](std::size_t i) const { return m_values[i]; }
    double *begin() { return data(); }
    double *end() { return data() + m_size; }
    const double *begin() const { return data(); }
    const double *end() const { return data() + m_size; }
    SeriesView view() const { return {data(), m_size}; }
    operator SeriesView() const { return view(); }

private:
    friend class NativeSeries;
    std::shared_ptr<double[]> m_values;
    std::size_t m_size = 0;
};

// A finished study series: read-only and shared without copying between the worker that made it,
// the result cache and the painters.
class NativeSeries {
public:
    NativeSeries() = default;
    NativeSeries(SeriesBuffer &&buffer);
    NativeSeries(std::initializer_list<double> values);
    explicit NativeSeries(SeriesView values);

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const double *data() const { return m_values.get(); }
    double operator[](std::size_t i) const { return m_values[i]; }
    const double *begin() const { return data(); }
    const double *end() const { return data() + m_size; }
    SeriesView view() const { return {data(), m_size}; }
    operator SeriesView() const { return view(); }
    std::vector<double> toVector() const { return {begin(), end()}; }

private:
    std::shared_ptr<const double[]> m_values;
    std::size_t m_size = 0;
};

// The numeric kit every study is built from. Each function is pure: it returns a new series as long
// as its (first) input, NaN where it defines no value, and runs in one pass whatever the period.
namespace series {

inline constexpr bool kWilder = true;   // exponential: Wilder's smoothing, alpha = 1 / n
inline constexpr bool kHighest = true;  // extreme
inline constexpr bool kLowest = false;  // extreme
inline constexpr bool kSample = true;   // deviation: divide by n - 1
inline constexpr bool kSlope = true;    // regression: the slope instead of the newest value

// Fails with an argument error named "period" unless 1 <= period <= 10,000.
void checkPeriod(double period);

SeriesBuffer emptySeries(std::size_t length);

// f of each usable value; NaN elsewhere (f is not called there).
template <typename F>
SeriesBuffer mapSeries(SeriesView x, F f)
{
    SeriesBuffer out(x.size());
    const double *in = x.data();
    double *o = out.data();
    for (std::size_t i = 0; i < x.size(); ++i)
        o[i] = usable(in[i]) ? f(in[i]) : kNaN;
    return out;
}

void requireSameLength(std::size_t a, std::size_t b);

// f position by position where both values are usable; NaN elsewhere.
template <typename F>
SeriesBuffer zipSeries(SeriesView a, SeriesView b, F f)
{
    requireSameLength(a.size(), b.size());
    SeriesBuffer out(a.size());
    const double *pa = a.data();
    const double *pb = b.data();
    double *o = out.data();
    for (std::size_t i = 0; i < a.size(); ++i)
        o[i] = usable(pa[i]) && usable(pb[i]) ? f(pa[i], pb[i]) : kNaN;
    return out;
}

// `exponential` one value at a time, so that a study can run several averages, or an average of an
// average, in a single pass: the chained recurrences then overlap instead of waiting on each other.
// Fed the same values, it gives exactly what `exponential` gives.
class ExponentialStep {
public:
    // Inline, so the state can live in registers inside a study's loop.
    ExponentialStep(qint64 n, bool wilder = false)
        : m_period(n)
        , m_alpha(wilder ? 1.0 / double(n) : 2.0 / double(n + 1))
    {
        checkPeriod(double(n));
    }
    double operator()(double v)
    {
        if (!usable(v)) {
            // A gap starts the warm-up again after it.
            m_seen = 0;
            m_sum = 0;
            m_average = kNaN;
            m_defined = false;
            return kNaN;
        }
        if (m_defined) {
            m_average += m_alpha * (v - m_average);
            return m_average;
        }
        m_sum += v;
        if (++m_seen == m_period) {
            m_average = m_sum / double(m_period);
            m_defined = true;
        }
        return m_average;
    }

private:
    qint64 m_period;
    double m_alpha;
    qint64 m_seen = 0;
    double m_sum = 0;
    double m_average = kNaN;
    bool m_defined = false;
};

SeriesBuffer rollingSum(SeriesView x, qint64 n);
SeriesBuffer sma(SeriesView x, qint64 n);
SeriesBuffer wma(SeriesView x, qint64 n);
SeriesBuffer exponential(SeriesView x, qint64 n, bool wilder = false);
SeriesBuffer extreme(SeriesView x, qint64 n, bool maximum = kHighest);
SeriesBuffer deviation(SeriesView x, qint64 n, bool sample = false);
SeriesBuffer regression(SeriesView x, qint64 n, bool slope = false);
SeriesBuffer change(SeriesView x, qint64 n = 1);
SeriesBuffer cumulative(SeriesView x);
SeriesBuffer trueRange(SeriesView high, SeriesView low, SeriesView close);
SeriesBuffer rsi(SeriesView x, qint64 n);

} // namespace series
} // namespace dez::chart
