// The engine's own oscillators, stochastics, volume studies and volatility measures; each has a
// pane of its own.
#include "kelvaro_workspace/core/native_chart/studies/native_study_kit.h"

namespace dez::chart {

namespace {

using namespace series;
using Frame = NativeStudyFrame;
using Output = NativeStudyOutput;

// Wraps one finished series as a study's output under its plot name. The buffer is taken by value
// and moved in, so callers can hand over a temporary or a moved local. Overlay keeps its default
// of false.
Output single(const char *plot, SeriesBuffer values, bool volume = false)
{
    Output out;
    out.volume = volume;
    out.series.insert(QString::fromLatin1(plot), std::move(values));
    return out;
}

// Calls value once per bar in ascending order. accumulationStudy depends on that order, because
// its callable keeps a running total between calls.
template <typename F>
SeriesBuffer build(std::size_t count, F value)
{
    SeriesBuffer out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = value(i);
    return out;
}

// 100 x (x[i] / x[i - lag] - 1) where the earlier value is finite and not 0.
SeriesBuffer relativeChange(SeriesView x, std::size_t lag)
{
    return build(x.size(), [&](std::size_t i) {
        // The lag test must stay first: i - lag is unsigned and would wrap on the early bars.
        // Going from 50 to 55 gives 100 * (1.1 - 1) = 10.
        return i >= lag && usable(x[i - lag]) && x[i - lag] != 0 ? 100 * (x[i] / x[i - lag] - 1) : kNaN;
    });
}

SeriesBuffer scaled(SeriesView x, double factor)
{
    return mapSeries(x, [factor](double v) { return factor * v; });
}

Output momentumStudy(const Frame &f)
{
    return single("Momentum", change(f.price, f.length));
}

Output rateOfChangeStudy(const Frame &f)
{
    return single("ROC", roc(f.price, f.length));
}

Output rsiStudy(const Frame &f)
{
    return single("RSI", rsi(f.price, f.length));
}

// All lengths and types are read before the branch, so a bad length is refused the same way on
// either path. Both paths fill the same three plots: the fast average minus the slow one, the
// average of that difference, and what remains between the two.
Output macdStudy(const Frame &f)
{
    const qint64 fast = f.period(u"fast", 12);
    const qint64 slow = f.period(u"slow", 26);
    const qint64 signalLength = f.period(u"signal", 9);
    const QString oscillatorType = f.option(u"oscillatorMAType", QStringLiteral("EMA"));
    const QString signalType = f.option(u"signalLineMAType", QStringLiteral("EMA"));
    Output out;
    // Only when both types are EMA can the state advance bar by bar. Other combinations go through
    // movingAverage, which also rejects an unknown type name.
    if (oscillatorType == u"EMA" && signalType == u"EMA") {
        // The usual settings: the three averages and both differences in one pass.
        ExponentialStep fastStep(fast), slowStep(slow), signalStep(signalLength);
        const std::size_t count = f.size();
        SeriesBuffer macd(count), signal(count), histogram(count);
        for (std::size_t i = 0; i < count; ++i) {
            const double a = fastStep(f.price[i]);
            const double b = slowStep(f.price[i]);
            const double m = usable(a) && usable(b) ? a - b : kNaN;
            // The signal step is fed on each bar, including those where m is still NaN, so it sees
            // the same sequence that a separate pass over the MACD series would give it.
            const double s = signalStep(m);
            macd[i] = m;
            signal[i] = s;
            histogram[i] = usable(m) && usable(s) ? m - s : kNaN;
        }
        out.series.insert(QStringLiteral("MACD"), std::move(macd));
        out.series.insert(QStringLiteral("Signal"), std::move(signal));
        out.series.insert(QStringLiteral("Histogram"), std::move(histogram));
        return out;
    }
    SeriesBuffer macd = sub(movingAverage(f.price, fast, oscillatorType), movingAverage(f.price, slow, oscillatorType));
    SeriesBuffer signal = movingAverage(macd, signalLength, signalType);
    // Signal and histogram both read macd, so they have to be computed before the buffers are
    // moved into the output below.
    SeriesBuffer histogram = sub(macd, signal);
    out.series.insert(QStringLiteral("MACD"), std::move(macd));
    out.series.insert(QStringLiteral("Signal"), std::move(signal));
    out.series.insert(QStringLiteral("Histogram"), std::move(histogram));
    return out;
}

Output priceOscillatorStudy(const Frame &f)
{
    const SeriesBuffer fast = sma(f.price, f.period(u"fast", 10));
    const SeriesBuffer slow = sma(f.price, f.period(u"slow", 21));
    // The gap as a percentage of the slow average: a fast average of 105 over a slow one of 100
    // gives 5. A slow average of 0 gives NaN through ratio.
    return single("Oscillator", ratio(sub(fast, slow), slow, 100));
}

// The windows are fixed at 5 and 34 bars of the median price, so the frame's length has no effect
// on this series or on the accelerator built from it.
SeriesBuffer awesome(const Frame &f)
{
    return sub(sma(f.median, 5), sma(f.median, 34));
}

Output awesomeStudy(const Frame &f)
{
    return single("Awesome Oscillator", awesome(f));
}

Output acceleratorStudy(const Frame &f)
{
    const SeriesBuffer ao = awesome(f);
    // The oscillator minus its own 5-bar average, so it is positive while the oscillator stands
    // above its recent mean.
    return single("Accelerator Oscillator", sub(ao, sma(ao, 5)));
}

Output chandeStudy(const Frame &f)
{
    // Rolling sums of the gains and losses of the one-bar change, then ratio(U - D, U + D, 100),
    // in one pass; the sums follow rollingSum exactly (add the new value, then drop the oldest).
    const SeriesBuffer d = change(f.price);
    const std::size_t count = f.size();
    const std::size_t n = std::size_t(f.length);
    SeriesBuffer out(count);
    double up = 0, down = 0;
    // Counts the unusable changes inside the current window. They enter the sums as 0, since
    // adding a NaN would spoil up and down for all later bars; this count blanks the affected
    // results instead.
    std::ptrdiff_t bad = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const bool ok = usable(d[i]);
        const double v = ok ? d[i] : 0.0;
        up += larger(v, 0.0);
        down += larger(-v, 0.0);
        bad += !ok;
        // After the new change is added, the one from n bars back leaves, so the window covers
        // bars i - n + 1 to i. What is subtracted must mirror what was added, including the 0 for
        // an unusable change, or the sums and the count would drift.
        if (i >= n) {
            const bool oldOk = usable(d[i - n]);
            const double old = oldOk ? d[i - n] : 0.0;
            up -= larger(old, 0.0);
            down -= larger(-old, 0.0);
            bad -= !oldOk;
        }
        const double total = up + down;
        // With n = 3 and changes of +2, -1 and +1, up is 3 and down is 1, so the result is 100 * 2
        // / 4 = 50. A window without movement has a total of 0 and gives NaN.
        out[i] = i + 1 >= n && bad == 0 && total != 0 ? 100 * (up - down) / total : kNaN;
    }
    return single("CMO", std::move(out));
}

Output trixStudy(const Frame &f)
{
    // E3 = exponential three times over P, then its relative change against the previous bar.
    ExponentialStep first(f.length), second(f.length), third(f.length);
    SeriesBuffer out(f.size());
    double previous = kNaN;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double e3 = third(second(first(f.price[i])));
        out[i] = usable(previous) && previous != 0 ? 100 * (e3 / previous - 1) : kNaN;
        // Stored even when e3 is NaN, so the next bar is compared with the bar directly before it
        // and not with an older usable value.
        previous = e3;
    }
    return single("TRIX", std::move(out));
}

// Serves two entries of the study table, so a change here shows up under both names. The numerator
// keeps the sign of the one-bar changes and the denominator drops it; if the price only rises, the
// two averages agree and the result is 100.
Output trueStrengthStudy(const Frame &f)
{
    const qint64 fast = f.period(u"fast", 13);
    const qint64 slow = f.period(u"slow", 25);
    const qint64 signalLength = f.period(u"signal", 13);
    // The double-smoothed change over the double-smoothed absolute change, its signal line and the
    // difference: five chained averages in one pass.
    ExponentialStep numSlow(slow), numFast(fast), denSlow(slow), denFast(fast), signalStep(signalLength);
    const std::size_t count = f.size();
    SeriesBuffer tsi(count), signal(count), oscillator(count);
    const SeriesView p = f.price;
    for (std::size_t i = 0; i < count; ++i) {
        const double d = i >= 1 && usable(p[i]) && usable(p[i - 1]) ? p[i] - p[i - 1] : kNaN;
        const double num = numFast(numSlow(d));
        // The numerator and denominator chains receive a NaN on the same bars, which keeps their
        // averages in step and their quotient meaningful.
        const double den = denFast(denSlow(usable(d) ? std::abs(d) : kNaN));
        const double t = usable(num) && usable(den) && den != 0 ? 100 * num / den : kNaN;
        const double s = signalStep(t);
        tsi[i] = t;
        signal[i] = s;
        oscillator[i] = usable(t) && usable(s) ? t - s : kNaN;
    }
    Output out;
    out.series.insert(QStringLiteral("TSI"), std::move(tsi));
    out.series.insert(QStringLiteral("Signal"), std::move(signal));
    out.series.insert(QStringLiteral("Oscillator"), std::move(oscillator));
    return out;
}

Output majorityStudy(const Frame &f)
{
    // Each bar votes 1 when the price is above the open, otherwise 0, ties included. The average
    // of the votes times 100 is a percentage: 7 such bars out of 10 give 70.
    const SeriesBuffer up = zipSeries(f.price, f.open, [](double p, double o) { return p > o ? 1.0 : 0.0; });
    return single("Majority", scaled(sma(up, f.length), 100));
}

Output detrendedStudy(const Frame &f)
{
    const SeriesBuffer average = sma(f.price, f.length);
    // Integer division makes the shift 8 for a length of 14 and also for 15. The price from k bars
    // back is set against the average ending at the current bar, so no later bar is needed.
    const std::size_t k = std::size_t(f.length / 2 + 1);
    return single("DPO", build(f.size(), [&](std::size_t i) {
                      return i >= k && usable(average[i]) ? f.price[i - k] - average[i] : kNaN;
                  }));
}

Output coppockStudy(const Frame &f)
{
    const qint64 longRoc = f.period(u"longRoc", 14);
    const qint64 shortRoc = f.period(u"shortRoc", 11);
    const qint64 smoothing = f.period(u"smoothing", 10);
    // The two rates of change are added bar by bar, then smoothed. This calls wma directly, so the
    // one-bar delay that movingAverage adds to a weighted average does not apply here.
    return single("Coppock", wma(add(roc(f.price, longRoc), roc(f.price, shortRoc)), smoothing));
}

Output stochasticStudy(const Frame &f)
{
    const qint64 smoothK = f.period(u"smoothK", 1);
    const qint64 smoothD = f.period(u"smoothD", 3);
    SeriesBuffer k = sma(stochastic(f.price, f.high, f.low, f.length), smoothK);
    // %D is the average of the already smoothed %K, so it must be computed before k is moved into
    // the output.
    SeriesBuffer d = sma(k, smoothD);
    Output out;
    out.series.insert(QStringLiteral("%K"), std::move(k));
    out.series.insert(QStringLiteral("%D"), std::move(d));
    return out;
}

Output stochasticRsiStudy(const Frame &f)
{
    const qint64 rsiLength = f.period(u"rsiLength", 14);
    const qint64 smoothK = f.period(u"smoothK", 3);
    const qint64 smoothD = f.period(u"smoothD", 3);
    const SeriesBuffer r = rsi(f.price, rsiLength);
    // The RSI series stands in for price, high and low alike, so each value is placed between the
    // lowest and highest RSI of the last f.length bars. A window in which the RSI does not move
    // has a range of 0 and gives NaN.
    SeriesBuffer k = sma(stochastic(r, r, r, f.length), smoothK);
    SeriesBuffer d = sma(k, smoothD);
    Output out;
    out.series.insert(QStringLiteral("%K"), std::move(k));
    out.series.insert(QStringLiteral("%D"), std::move(d));
    return out;
}

Output williamsStudy(const Frame &f)
{
    // Shifting by 100 turns the 0 to 100 position into -100 to 0: a price at the window's high
    // gives 0, at its low -100.
    return single("%R", mapSeries(stochastic(f.price, f.high, f.low, f.length), [](double v) { return v - 100; }));
}

Output deviationStudy(const Frame &f)
{
    return single("Deviation", deviation(f.price, f.length));
}

// The true range of bar i >= 1, as trueRange computes it.
double trueRangeAt(const Frame &f, std::size_t i)
{
    // Reads the close of bar i - 1, so callers must keep bar 0 out. With a high of 12, a low of 10
    // and a previous close of 8, the three distances are 2, 4 and 2, and the result is 4.
    const double span = f.high[i] - f.low[i];
    const double up = std::abs(f.high[i] - f.close[i - 1]);
    const double down = std::abs(f.low[i] - f.close[i - 1]);
    // NaN is tested explicitly because comparisons with NaN are false, so choosing the larger
    // value could otherwise hide a missing price.
    return std::isnan(span) || std::isnan(up) || std::isnan(down) ? kNaN : larger(span, larger(up, down));
}

Output atrStudy(const Frame &f)
{
    ExponentialStep step(f.length, kWilder);
    SeriesBuffer out(f.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = step(i == 0 ? kNaN : trueRangeAt(f, i));
    return single("ATR", std::move(out));
}

Output choppinessStudy(const Frame &f)
{
    // The path travelled, as summed true ranges, is compared with the height of the same window.
    // The logarithm puts the ratio on a scale: for a length of 14, a ratio of 1 gives 0 and a
    // ratio of 14 gives 100.
    const SeriesBuffer sum = rollingSum(trueRange(f.high, f.low, f.close), f.length);
    const SeriesBuffer highest = extreme(f.high, f.length);
    const SeriesBuffer lowest = extreme(f.low, f.length, kLowest);
    const double logLength = std::log(double(f.length));
    // A length of 1 has a logarithm of 0, which cannot serve as the divisor, so the whole series
    // is NaN in that case.
    const bool defined = f.length > 1;
    return single("Choppiness", build(f.size(), [&](std::size_t i) {
                      const double width = usable(highest[i]) && usable(lowest[i]) ? highest[i] - lowest[i] : kNaN;
                      const double x = usable(sum[i]) && usable(width) && width != 0 ? sum[i] / width : kNaN;
                      // The test x > 0 is false for NaN too, so it covers both missing inputs and
                      // values that have no logarithm.
                      return defined && x > 0 ? 100 * std::log(x) / logLength : kNaN;
                  }));
}

SeriesBuffer barRange(const Frame &f)
{
    return sub(f.high, f.low);
}

Output chaikinVolatilityStudy(const Frame &f)
{
    ExponentialStep step(f.length);
    SeriesBuffer e(f.size());
    for (std::size_t i = 0; i < e.size(); ++i)
        e[i] = step(usable(f.high[i]) && usable(f.low[i]) ? f.high[i] - f.low[i] : kNaN);
    const qint64 lag = f.period(u"rateLength", 10);
    // Plots how much the averaged high-low range has changed, in percent, against its value lag
    // bars earlier, not the range itself.
    return single("Volatility", relativeChange(e, std::size_t(lag)));
}

// The running total of the money flow, as cumulative(moneyFlow()) gives it.
class AccumulationStep {
public:
    // Keeps a reference to the frame, so the frame must outlive the step object. An instance
    // serves one pass: call it once per bar, from bar 0 upwards.
    explicit AccumulationStep(const Frame &f)
        : m_f(f)
    {
    }
    double operator()(std::size_t i)
    {
        const double p = m_f.price[i], h = m_f.high[i], l = m_f.low[i];
        // Must stay the same formula as moneyFlow, including the 0 for a bar whose high equals its
        // low, where the division would be undefined.
        const double flow = h == l ? 0.0 : ((p - l) - (h - p)) / (h - l) * m_f.volume[i];
        // An unusable bar yields NaN but leaves the total untouched, so the line resumes from its
        // last value at the next usable bar.
        if (!usable(flow))
            return kNaN;
        m_total += flow;
        return m_total;
    }

private:
    const Frame &m_f;
    double m_total = 0;
};

// Logarithmic returns of the price; NaN at the first bar and where a price is not above 0.
SeriesBuffer logReturns(SeriesView p)
{
    return build(p.size(), [&](std::size_t i) {
        // A NaN price fails the > 0 tests, so it needs no check of its own. Going from 100 to 110
        // gives log(1.1), about 0.0953.
        return i >= 1 && p[i] > 0 && p[i - 1] > 0 ? std::log(p[i] / p[i - 1]) : kNaN;
    });
}

Output historicalVolatilityStudy(const Frame &f)
{
    const double perYear = f.scalar(u"periodsPerYear", 252.0);
    // Deviation grows with the square root of time, so the per-bar figure is scaled by the root of
    // the bars per year and by 100 for percent. With 252, a deviation of 0.01 becomes about 15.87.
    const double factor = 100 * std::sqrt(perYear);
    return single("Volatility", mapSeries(deviation(logReturns(f.price), f.length, kSample),
                                          [factor](double d) { return d * factor; }));
}

Output zeroTrendVolatilityStudy(const Frame &f)
{
    const double perYear = f.scalar(u"periodsPerYear", 252.0);
    // Averages the squared returns as they are, without first subtracting their mean, so a steady
    // drift in the price counts as volatility here. The square root is taken after averaging and
    // scaling.
    const SeriesBuffer squares = mapSeries(logReturns(f.price), [](double g) { return g * g; });
    return single("Volatility", mapSeries(sma(squares, f.length), [perYear](double v) {
                      return 100 * std::sqrt(v * perYear);
                  }));
}

Output massIndexStudy(const Frame &f)
{
    const qint64 smoothing = f.period(u"smoothing", 9);
    const qint64 sumLength = f.period(u"sumLength", 25);
    ExponentialStep first(smoothing), second(smoothing);
    SeriesBuffer r(f.size());
    for (std::size_t i = 0; i < r.size(); ++i) {
        const double e1 = first(usable(f.high[i]) && usable(f.low[i]) ? f.high[i] - f.low[i] : kNaN);
        const double e2 = second(e1);
        // Compares the averaged range with its own second average. When the range is constant the
        // quotient is 1, so with the default sum length of 25 the plotted value rests at 25 and
        // rises as ranges widen.
        r[i] = usable(e1) && usable(e2) && e2 != 0 ? e1 / e2 : kNaN;
    }
    return single("Mass", rollingSum(r, sumLength));
}

Output volumeStudy(const Frame &f)
{
    return single("Volume", SeriesBuffer(f.volume), true);
}

Output netVolumeStudy(const Frame &f)
{
    return single("Net volume", build(f.size(), [&](std::size_t i) {
                      const double p = f.price[i], o = f.open[i], v = f.volume[i];
                      // The whole volume counts as up or down by where the price stands against
                      // the open. Equal prices give 0, and so does a NaN price or open, since both
                      // comparisons are then false.
                      return p > o ? v : p < o ? -v : 0.0;
                  }),
                  true);
}

Output obvStudy(const Frame &f)
{
    // d[0] = 0, then plus or minus the volume by the close's direction; its running total.
    const SeriesView p = f.price;
    const SeriesView v = f.volume;
    SeriesBuffer out(f.size());
    double total = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Bar 0 keeps d at 0, so the line starts from 0. Prices 10, 11, 11, 9 with volumes 5, 3,
        // 4, 2 give 0, 3, 3, 1.
        double d = 0;
        if (i > 0) {
            const double up = p[i] > p[i - 1] ? 1.0 : 0.0;
            const double down = p[i] < p[i - 1] ? 1.0 : 0.0;
            d = (up - down) * v[i];
        }
        // A bar with unusable volume is left blank and the total is kept, so one gap does not
        // carry into the bars after it.
        if (usable(d)) {
            total += d;
            out[i] = total;
        } else {
            out[i] = kNaN;
        }
    }
    return single("OBV", std::move(out), true);
}

Output accumulationStudy(const Frame &f)
{
    AccumulationStep step(f);
    // The lambda holds step by reference, so all calls share one running total.
    return single("AD", build(f.size(), [&](std::size_t i) { return step(i); }), true);
}

Output moneyFlowStudy(const Frame &f)
{
    // Dividing summed flow by summed volume weights each bar by its volume. The result is a
    // fraction, not a percentage, and is NaN where the volume of the window sums to 0.
    return single("CMF", ratio(rollingSum(moneyFlow(f), f.length), rollingSum(f.volume, f.length)), true);
}

Output chaikinOscillatorStudy(const Frame &f)
{
    const qint64 fast = f.period(u"fast", 3);
    const qint64 slow = f.period(u"slow", 10);
    // The accumulation line and its two averages in one pass.
    AccumulationStep accumulation(f);
    ExponentialStep fastStep(fast), slowStep(slow);
    SeriesBuffer out(f.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Called once per bar and its result shared: a second call for the same bar would add that
        // bar's flow to the total twice.
        const double a = accumulation(i);
        const double x = fastStep(a);
        const double y = slowStep(a);
        out[i] = usable(x) && usable(y) ? x - y : kNaN;
    }
    return single("Chaikin", std::move(out), true);
}

Output priceVolumeTrendStudy(const Frame &f)
{
    const SeriesView p = f.price;
    const SeriesBuffer d = build(f.size(), [&](std::size_t i) {
        // Weights the volume by the relative price move: from 100 to 102 on a volume of 500 adds
        // 0.02 * 500 = 10. The first bar has no earlier price and is NaN.
        return i >= 1 && p[i - 1] != 0 ? (p[i] - p[i - 1]) / p[i - 1] * f.volume[i] : kNaN;
    });
    return single("PVT", cumulative(d), true);
}

Output forceStudy(const Frame &f)
{
    const SeriesView p = f.price;
    ExponentialStep step(f.length);
    SeriesBuffer out(f.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double d = i >= 1 && usable(p[i]) && usable(p[i - 1]) ? p[i] - p[i - 1] : kNaN;
        // The move times the volume is smoothed as one value, so a bar lacking either of them
        // enters the average as NaN.
        out[i] = step(usable(d) && usable(f.volume[i]) ? d * f.volume[i] : kNaN);
    }
    return single("Force", std::move(out), true);
}

Output moneyFlowIndexStudy(const Frame &f)
{
    const SeriesView t = f.typical;
    const SeriesView v = f.volume;
    const SeriesBuffer up = build(f.size(), [&](std::size_t i) {
        // Multiplying by 0 or 1, instead of returning a plain 0, lets a NaN price or volume
        // through. Both series then have their gaps on the same bars.
        return i == 0 ? kNaN : (t[i] > t[i - 1] ? 1.0 : 0.0) * (t[i] * v[i]);
    });
    const SeriesBuffer down = build(f.size(), [&](std::size_t i) {
        return i == 0 ? kNaN : (t[i] < t[i - 1] ? 1.0 : 0.0) * (t[i] * v[i]);
    });
    // 100 - 100 / (U / D + 1) written as 100 U / (U + D), as in rsi.
    return single("MFI", zipSeries(rollingSum(up, f.length), rollingSum(down, f.length), [](double u, double d) {
                      // Flows of 300 up and 100 down give 100 * 300 / 400 = 75. Without down flow
                      // the result is fixed at 100, or at the neutral 50 when there was no up flow
                      // either, which avoids dividing 0 by 0.
                      if (d != 0)
                          return 100 * u / (u + d);
                      return u != 0 ? 100.0 : 50.0;
                  }),
                  true);
}

Output volumeOscillatorStudy(const Frame &f)
{
    ExponentialStep fastStep(f.period(u"fast", 5));
    ExponentialStep slowStep(f.period(u"slow", 10));
    SeriesBuffer out(f.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double a = fastStep(f.volume[i]);
        const double b = slowStep(f.volume[i]);
        // The gap is taken relative to the slow average, so instruments with very different
        // volumes share one percentage scale.
        out[i] = usable(a) && usable(b) && b != 0 ? 100 * (a - b) / b : kNaN;
    }
    return single("Volume oscillator", std::move(out), true);
}

Output easeOfMovementStudy(const Frame &f)
{
    const SeriesBuffer d = change(f.median);
    // Range per unit of volume; a bar without volume gives NaN through ratio.
    const SeriesBuffer b = ratio(barRange(f), f.volume);
    const double divisor = f.scalar(u"divisor", 10000.0);
    // The divisor input multiplies, lifting very small quotients to a readable size. A median
    // change of 0.5, a range of 2, a volume of 1000 and the default 10000 give 0.5 * 0.002 * 10000
    // = 10.
    const SeriesBuffer e = zipSeries(d, b, [divisor](double x, double y) { return x * y * divisor; });
    return single("EMV", sma(e, f.length), true);
}

Output balanceOfPowerStudy(const Frame &f)
{
    return single("BOP", build(f.size(), [&](std::size_t i) {
                      const double range = f.high[i] - f.low[i];
                      // Where the price closed relative to the open, as a share of the bar's
                      // range: open 10, price 13, low 9 and high 14 give 3 / 5 = 0.6. A bar
                      // without range gives NaN.
                      return range != 0 ? (f.price[i] - f.open[i]) / range : kNaN;
                  }));
}

// Short names for the column sets that recur in the table below.
constexpr unsigned kPrice = kPriceColumn;
constexpr unsigned kHL = kHighColumn | kLowColumn;
constexpr unsigned kHLC = kHighColumn | kLowColumn | kCloseColumn;
constexpr unsigned kVolume = kVolumeColumn;

// The column mask of an entry must include each column its function reads, also through helpers
// such as barRange, awesome or AccumulationStep. Columns left out stay empty, while the functions
// index them up to the frame's bar count. When a study starts using another column, extend its
// mask here as well.
constexpr NativeEngineStudy kStudies[] = {
    {"Momentum", kPrice, momentumStudy},
    {"Rate Of Change", kPrice, rateOfChangeStudy},
    {"Relative Strength Index", kPrice, rsiStudy},
    {"MACD", kPrice, macdStudy},
    {"Price Oscillator", kPrice, priceOscillatorStudy},
    {"Awesome Oscillator", kMedianColumn, awesomeStudy},
    {"Accelerator Oscillator", kMedianColumn, acceleratorStudy},
    {"Chande Momentum Oscillator", kPrice, chandeStudy},
    {"TRIX", kPrice, trixStudy},
    {"True Strength Indicator", kPrice, trueStrengthStudy},
    {"SMI Ergodic Indicator/Oscillator", kPrice, trueStrengthStudy},
    {"Majority Rule", kPrice | kOpenColumn, majorityStudy},
    {"Detrended Price Oscillator", kPrice, detrendedStudy},
    {"Coppock Curve", kPrice, coppockStudy},
    {"Stochastic", kPrice | kHL, stochasticStudy},
    {"Stochastic RSI", kPrice, stochasticRsiStudy},
    {"Williams %R", kPrice | kHL, williamsStudy},
    {"Standard Deviation", kPrice, deviationStudy},
    {"Average True Range", kHLC, atrStudy},
    {"Choppiness Index", kHLC, choppinessStudy},
    {"Chaikin Volatility", kHL, chaikinVolatilityStudy},
    {"Historical Volatility", kPrice, historicalVolatilityStudy},
    {"Volatility Close-to-Close", kPrice, historicalVolatilityStudy},
    {"Volatility Zero Trend Close-to-Close", kPrice, zeroTrendVolatilityStudy},
    {"Mass Index", kHL, massIndexStudy},
    {"Volume", kVolume, volumeStudy},
    {"Net Volume", kPrice | kOpenColumn | kVolume, netVolumeStudy},
    {"On Balance Volume", kPrice | kVolume, obvStudy},
    {"Accumulation/Distribution", kPrice | kHL | kVolume, accumulationStudy},
    {"Chaikin Money Flow", kPrice | kHL | kVolume, moneyFlowStudy},
    {"Chaikin Oscillator", kPrice | kHL | kVolume, chaikinOscillatorStudy},
    {"Price Volume Trend", kPrice | kVolume, priceVolumeTrendStudy},
    {"Elder's Force Index", kPrice | kVolume, forceStudy},
    {"Money Flow Index", kTypicalColumn | kVolume, moneyFlowIndexStudy},
    {"Volume Oscillator", kVolume, volumeOscillatorStudy},
    {"Ease of Movement", kMedianColumn | kHL | kVolume, easeOfMovementStudy},
    {"Balance of Power", kPrice | kOpenColumn | kHL, balanceOfPowerStudy},
};

} // namespace

std::span<const NativeEngineStudy> nativeOscillatorStudies()
{
    // The table has static storage, so the returned span stays valid for the life of the program.
    return kStudies;
}

} // namespace dez::chart
