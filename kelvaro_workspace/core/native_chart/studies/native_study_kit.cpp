/*
 * Turns price, high, low and volume columns into new series, bar by bar, for the study
 * calculators. Results line up with their inputs by index, and NaN marks a bar without a value, so
 * one result can feed the next. Lengths are converted to unsigned here, so callers must pass
 * positive ones. Settings that cannot be served are refused by throwing NativeStudyUnavailable.
 */
#include "kelvaro_workspace/core/native_chart/studies/native_study_kit.h"

namespace dez::chart {

using namespace series;

SeriesBuffer movingAverage(SeriesView x, qint64 n, QStringView type)
{
    if (type == u"SMA")
        return sma(x, n);
    if (type == u"EMA")
        return exponential(x, n);
    if (type != u"WMA")
        throw NativeStudyUnavailable(QStringLiteral("Unknown moving-average type"));
    SeriesBuffer out = wma(x, n);
    const auto first = std::find_if(x.begin(), x.end(), usable);
    if (first != x.end()) {
        // With n = 3 and the first usable value at index 2, the first full window ends at 2 + 3 -
        // 1 = 4; that bar is blanked.
        const std::size_t complete = std::size_t(first - x.begin()) + std::size_t(n) - 1;
        if (complete < out.size())
            out[complete] = kNaN;
    }
    return out;
}

SeriesBuffer stochastic(SeriesView price, SeriesView high, SeriesView low, qint64 n)
{
    const SeriesBuffer lowest = extreme(low, n, kLowest);
    const SeriesBuffer highest = extreme(high, n, kHighest);
    requireSameLength(price.size(), lowest.size());
    requireSameLength(highest.size(), lowest.size());
    // ratio(sub(price, lowest), sub(highest, lowest), 100) in one pass.
    SeriesBuffer out(price.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double p = price[i], lo = lowest[i], hi = highest[i];
        const double numerator = usable(p) && usable(lo) ? p - lo : kNaN;
        const double range = usable(hi) && usable(lo) ? hi - lo : kNaN;
        // With a low of 10, a high of 20 and a price of 15 this gives 100 * 5 / 10 = 50.
        out[i] = usable(numerator) && usable(range) && range != 0 ? 100 * numerator / range : kNaN;
    }
    return out;
}

SeriesBuffer moneyFlow(const NativeStudyFrame &frame)
{
    const std::size_t count = frame.size();
    SeriesBuffer out(count);
    // Raw pointers carry no length, so all four columns must be filled for the whole frame.
    const double *p = frame.price.data(), *h = frame.high.data(), *l = frame.low.data(), *v = frame.volume.data();
    for (std::size_t i = 0; i < count; ++i)
        out[i] = h[i] == l[i] ? 0.0 : ((p[i] - l[i]) - (h[i] - p[i])) / (h[i] - l[i]) * v[i];
    return out;
}

SeriesBuffer tema(SeriesView price, qint64 n)
{
    // Three chained exponential averages in one pass.
    ExponentialStep first(n), second(n), third(n);
    SeriesBuffer out(price.size());
    // The step objects carry the averages' state, so bars must go through in order, once each.
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double e1 = first(price[i]);
        const double e2 = second(e1);
        const double e3 = third(e2);
        out[i] = 3 * e1 - 3 * e2 + e3;
    }
    return out;
}

SeriesBuffer roc(SeriesView price, qint64 period)
{
    const std::size_t count = price.size();
    const std::size_t n = std::size_t(period);
    SeriesBuffer out(count);
    // The i >= n test comes first because i - n is unsigned and would wrap.
    for (std::size_t i = 0; i < count; ++i)
        out[i] = i >= n && price[i - n] != 0 ? 100 * (price[i] / price[i - n] - 1) : kNaN;
    return out;
}

SeriesBuffer ratio(SeriesView a, SeriesView b, double scale)
{
    return zipSeries(a, b, [scale](double x, double y) { return y == 0 ? kNaN : scale * x / y; });
}

void requireWindowBudget(qint64 window, std::size_t bars, const char *message)
{
    // The product is taken in double, so large operands cannot overflow an integer; exactly
    // 24,000,000 still passes.
    if (double(window) * double(bars) > 24000000.0)
        throw NativeStudyUnavailable(QString::fromLatin1(message));
}

NativeStudyOutput overlayOutput()
{
    NativeStudyOutput out;
    out.overlay = true;
    return out;
}

SeriesBuffer sub(SeriesView a, SeriesView b)
{
    return zipSeries(a, b, [](double x, double y) { return x - y; });
}

SeriesBuffer add(SeriesView a, SeriesView b)
{
    return zipSeries(a, b, [](double x, double y) { return x + y; });
}

} // namespace dez::chart
