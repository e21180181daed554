// The first fallback calculator: moving averages with shaped or adaptive weights, trend and stop
// overlays, channels, pivots, and the oscillators and regression-error studies that go with them.
#include "kelvaro_workspace/core/native_chart/studies/native_study_kit.h"

#include <numbers>
#include <vector>

namespace dez::chart {

namespace {

using namespace series;
using Frame = NativeStudyFrame;
using Output = NativeStudyOutput;

// Summing each window afresh costs the window length times the number of bars: 5,000 by 100,000 is
// 500 million steps. Callers run this check before they start on their windows.
void boundedWindow(const Frame &f, qint64 window)
{
    requireWindowBudget(window, f.size(), "This window exceeds the bounded native calculation budget");
}

// The weighted mean of each window of closes: the first weight on the oldest bar, the last on the
// newest. Weights that sum to 0 leave every bar without a value.
SeriesBuffer windowWeighted(const Frame &f, const std::vector<double> &weights)
{
    const std::size_t n = weights.size();
    // Checked before the weights are summed or any window is read.
    boundedWindow(f, qint64(n));
    double total = 0;
    for (const double w : weights)
        total += w;
    // Dividing by this total would give infinities or NaN. An empty weight list also ends here,
    // before n - 1 below could wrap around.
    if (total == 0)
        return emptySeries(f.size());
    const double *c = f.close.data();
    const double *w = weights.data();
    // Here i is the newest bar of the window and j the place within it, so with n = 3 and i = 10
    // the closes read are 8, 9 and 10. Adding 1 before subtracting n keeps the unsigned index from
    // wrapping at the first full window, where i is n - 1.
    SeriesBuffer out = windowSums(f.size(), n, [&](std::size_t i, std::size_t j) { return c[i + 1 - n + j] * w[j]; });
    // Only full windows are scaled; the first of them ends at bar n - 1.
    for (std::size_t i = n - 1; i < out.size(); ++i)
        out[i] /= total;
    return out;
}

// Weights the window with a bell curve whose peak can be moved towards the newest bar by the
// offset and narrowed by a larger sigma. They need not sum to 1, since windowWeighted divides by
// their total.
Output almaStudy(const Frame &f)
{
    const double sigma = f.scalar(u"sigma", 6.0);
    const double offset = f.scalar(u"offset", 0.85);
    // Sigma is a divisor below, and an offset outside 0 to 1 would put the peak of the curve
    // outside the window.
    if (sigma <= 0 || offset < 0 || offset > 1)
        throw NativeStudyArgumentError(QStringLiteral("Positive sigma and unit offset required"));
    const qint64 n = f.length;
    // The peak, rounded down to a whole place. For length 9 and offset 0.85 it is floor(6.8) = 6;
    // with sigma 6 the width s is 1.5, so the newest bar, at place 8, weighs exp(-4 / 4.5), about
    // 0.41.
    const double m = std::floor(offset * double(n - 1));
    const double s = double(n) / sigma;
    std::vector<double> weights(static_cast<std::size_t>(n));
    for (qint64 j = 0; j < n; ++j)
        weights[std::size_t(j)] = std::exp(-(double(j) - m) * (double(j) - m) / (2 * s * s));
    Output out = overlayOutput();
    out.series.insert(QStringLiteral("ALMA"), windowWeighted(f, weights));
    return out;
}

Output hammingStudy(const Frame &f)
{
    const qint64 n = f.length;
    std::vector<double> weights(static_cast<std::size_t>(n), 1.0);
    // For one bar the formula would divide by n - 1 = 0. The single weight then stays 1 and the
    // plot equals the close.
    if (n > 1) {
        // The weights are symmetric: for n = 5 they are 0.08, 0.54, 1, 0.54 and 0.08, with a total
        // of 2.24.
        for (qint64 j = 0; j < n; ++j)
            weights[std::size_t(j)] = 0.54 - 0.46 * std::cos(2 * std::numbers::pi * double(j) / double(n - 1));
    }
    Output out = overlayOutput();
    out.series.insert(QStringLiteral("Hamming"), windowWeighted(f, weights));
    return out;
}

// Kaufman's adaptive average: the efficiency of the move over the window steers the smoothing
// between the fast and the slow constant.
Output adaptiveStudy(const Frame &f)
{
    // The distance the price travelled bar by bar, whatever its direction. It is the divisor of
    // the efficiency below.
    const SeriesBuffer volatility =
        rollingSum(mapSeries(change(f.close), [](double d) { return std::abs(d); }), f.length);
    const qint64 fast = f.period(u"fast", 2);
    const qint64 slow = f.period(u"slow", 30);
    // With the defaults the slow constant is 2 / 31 = 0.0645 and the fast one 2 / 3, so the span
    // between them is 0.6022.
    const double slowConstant = 2.0 / double(slow + 1);
    const double span = 2.0 / double(fast + 1) - slowConstant;
    const std::size_t count = f.size();
    const std::size_t n = std::size_t(f.length);
    const double *c = f.close.data();
    SeriesBuffer out = emptySeries(count);
    double average = kNaN;
    // Bar n is the first with a close n bars before it, which the net move needs.
    for (std::size_t i = n; i < count; ++i) {
        const double v = volatility[i];
        if (!usable(v))
            continue;
        // The average starts from the close before the first calculated bar, so that bar already
        // receives a smoothed value and not simply its own close.
        if (std::isnan(average))
            average = c[i - 1];
        // The net move over the distance travelled, from 0 to 1. A window without movement would
        // give 0 / 0, so it counts as efficiency 0 and gets the slowest smoothing.
        const double efficiency = v == 0 ? 0.0 : std::abs(c[i] - c[i - n]) / v;
        // An efficiency of 0.5 gives k = 0.5 * 0.6022 + 0.0645 = 0.3656. Its square, about 0.134,
        // is the share of the gap to the close that the average covers on this bar.
        const double k = efficiency * span + slowConstant;
        average += k * k * (c[i] - average);
        out[i] = average;
    }
    Output result = overlayOutput();
    result.series.insert(QStringLiteral("Adaptive MA"), std::move(out));
    return result;
}

// Follows the close with a step that shrinks when the price runs above the line and grows when it
// falls below. The simple average only supplies the starting value; from then on each value
// depends on the one before, so bars must be taken in order.
Output mcGinleyStudy(const Frame &f)
{
    const SeriesBuffer base = sma(f.close, f.length);
    const double scale = 0.6 * double(f.length);
    const double *c = f.close.data();
    SeriesBuffer out(f.size());
    double value = kNaN;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Stays in this branch until the simple average has its first value.
        if (std::isnan(value)) {
            value = base[i];
        } else {
            const double r = c[i] / value;
            // For length 10, a line at 100 and a close of 110, r is 1.1 and its fourth power
            // 1.4641, so the divisor is about 8.78 and the line moves by 10 / 8.78 to about
            // 101.14. A line at 0 makes r meaningless, so the divisor is set to 0 instead.
            const double divisor = value == 0 ? 0.0 : scale * (r * r) * (r * r);
            // A divisor of 0 comes from a line or a close at 0. The line then restarts at the
            // close, which avoids a division by zero.
            value = divisor <= 0 ? c[i] : value + (c[i] - value) / divisor;
        }
        out[i] = value;
    }
    Output result = overlayOutput();
    result.series.insert(QStringLiteral("McGinley"), std::move(out));
    return result;
}

Output guppyStudy(const Frame &f)
{
    static constexpr qint64 kLengths[] = {3, 5, 8, 10, 12, 15, 30, 35, 40, 45, 50, 60};
    constexpr std::size_t kCount = std::size(kLengths);
    // All twelve averages in one pass, so their recurrences overlap.
    std::vector<ExponentialStep> steps;
    // The entries of steps and lines run parallel to kLengths: index k means the same length in
    // all three.
    std::vector<SeriesBuffer> lines;
    for (const qint64 length : kLengths) {
        steps.emplace_back(length);
        lines.emplace_back(f.size());
    }
    for (std::size_t i = 0; i < f.size(); ++i) {
        const double c = f.close[i];
        for (std::size_t k = 0; k < kCount; ++k)
            lines[k][i] = steps[k](c);
    }
    Output out = overlayOutput();
    for (std::size_t k = 0; k < kCount; ++k)
        out.series.insert(QStringLiteral("EMA ") + QString::number(kLengths[k]), std::move(lines[k]));
    return out;
}

Output multipleStudy(const Frame &f)
{
    // All three periods are read before the first average is calculated, so an invalid one is
    // refused before any of that work.
    const qint64 lengths[] = {f.period(u"fast", 20), f.period(u"medium", 50), f.period(u"slow", 200)};
    Output out = overlayOutput();
    // Equal lengths give one plot: the later insert replaces the earlier.
    for (const qint64 length : lengths)
        out.series.insert(QStringLiteral("MA ") + QString::number(length), sma(f.close, length));
    return out;
}

Output averageChannelStudy(const Frame &f)
{
    Output out = overlayOutput();
    out.series.insert(QStringLiteral("High"), sma(f.high, f.length));
    out.series.insert(QStringLiteral("Low"), sma(f.low, f.length));
    return out;
}

// Positions held as a queue in a vector: head and tail only move forward.
struct PositionQueue {
    // Slots are never reused, so the capacity must cover every push over the queue's life. Both
    // users push each bar once and pass the bar count.
    explicit PositionQueue(std::size_t capacity)
        : slots(capacity)
    {
    }
    std::vector<std::size_t> slots;
    std::size_t head = 0;
    std::size_t tail = 0;

    bool empty() const { return head == tail; }
    std::size_t front() const { return slots[head]; }
    // Valid only while the queue is not empty, like front and the two pops; none of them checks,
    // so callers test empty first or have just pushed.
    std::size_t back() const { return slots[tail - 1]; }
    void push(std::size_t i) { slots[tail++] = i; }
    void popBack() { --tail; }
    void popFront() { ++head; }
};

// Tells how recently the highest high and lowest low occurred, as a percentage of the length. Each
// bar enters and leaves a queue at most once, so the loop stays linear in the number of bars
// whatever the length.
Output aroonStudy(const Frame &f)
{
    boundedWindow(f, f.length);
    const std::size_t count = f.size();
    const std::size_t n = std::size_t(f.length);
    const double *h = f.high.data(), *l = f.low.data();
    SeriesBuffer up = emptySeries(count), down = emptySeries(count);
    // Candidate extremes of the n + 1 bars, best first; an equal later value replaces an earlier one,
    // so ties go to the most recent bar.
    PositionQueue highs(count), lows(count);
    for (std::size_t e = 0; e < count; ++e) {
        while (!highs.empty() && h[highs.back()] <= h[e])
            highs.popBack();
        highs.push(e);
        while (!lows.empty() && l[lows.back()] >= l[e])
            lows.popBack();
        lows.push(e);
        // A value needs the current bar and n before it, so the first is at bar n. The test also
        // keeps e - n below from wrapping around.
        if (e < n)
            continue;
        // No check for an empty queue is needed: bar e has just been pushed and is never older
        // than e - n, so the loop stops there at the latest.
        while (highs.front() < e - n)
            highs.popFront();
        while (lows.front() < e - n)
            lows.popFront();
        // A high made 3 bars ago with length 14 gives 100 * 11 / 14, about 78.6; one on this bar
        // gives 100 and one 14 bars ago gives 0.
        up[e] = 100 * double(n - (e - highs.front())) / double(n);
        down[e] = 100 * double(n - (e - lows.front())) / double(n);
    }
    Output out;
    out.series.insert(QStringLiteral("Up"), std::move(up));
    out.series.insert(QStringLiteral("Down"), std::move(down));
    return out;
}

// Serves two names in the table with the same three plots. The true range and both directional
// moves pass through separate Wilder smoothers in step, and the spread between the two resulting
// lines is then smoothed once more for ADX.
Output directionalStudy(const Frame &f)
{
    const std::size_t count = f.size();
    const double *h = f.high.data(), *l = f.low.data();
    const SeriesBuffer range = trueRange(f.high, f.low, f.close);
    ExponentialStep atr(f.length, kWilder), plus(f.length, kWilder), minus(f.length, kWilder);
    SeriesBuffer plusDi(count), minusDi(count), dx(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Bar 0 has no bar before it, so its moves are NaN and not 0, which would count as a real
        // bar without movement.
        double up = kNaN, down = kNaN;
        if (i >= 1) {
            const double rise = h[i] - h[i - 1];
            const double fall = l[i - 1] - l[i];
            // Only the larger of the two moves counts: a rise of 3 with a fall of 1 gives up = 3
            // and down = 0. Equal moves, as on some outside bars, give 0 for both.
            up = rise > fall && rise > 0 ? rise : 0.0;
            down = fall > rise && fall > 0 ? fall : 0.0;
        }
        const double a = atr(range[i]);
        const double p = plus(up);
        const double m = minus(down);
        // A smoothed range of 0 cannot be a divisor, so both lines have no value on such a bar.
        const bool ok = usable(a) && a != 0;
        const double pdi = ok && usable(p) ? 100 * p / a : kNaN;
        const double mdi = ok && usable(m) ? 100 * m / a : kNaN;
        plusDi[i] = pdi;
        minusDi[i] = mdi;
        const double sum = pdi + mdi;
        // NaN in either line carries into the sum and is caught first. Two lines at 0 would give 0
        // / 0 and are set to 0. Lines at 30 and 10 give 100 * 20 / 40 = 50.
        dx[i] = !usable(sum) ? kNaN : sum == 0 ? 0.0 : 100 * std::abs(pdi - mdi) / sum;
    }
    const qint64 smoothing = f.period(u"smoothing", 14);
    Output out;
    out.series.insert(QStringLiteral("+DI"), std::move(plusDi));
    // The name starts with the minus sign U+2212, not a hyphen, so a lookup by name has to use the
    // same character.
    out.series.insert(QStringLiteral("\u2212DI"), std::move(minusDi));
    out.series.insert(QStringLiteral("ADX"), exponential(dx, smoothing, kWilder));
    return out;
}

// Keeps a band above and one below the price, and shows the one on the far side of the current
// trend. A band may only tighten until a close crosses it, so each bar depends on the final bands
// and the trend of the bar before.
Output superTrendStudy(const Frame &f)
{
    const qint64 atrLength = f.period(u"atrLength", 10);
    const SeriesBuffer atr = exponential(trueRange(f.high, f.low, f.close), atrLength, kWilder);
    const double multiplier = f.scalar(u"multiplier", 3.0);
    const std::size_t count = f.size();
    const double *h = f.high.data(), *l = f.low.data(), *c = f.close.data();
    SeriesBuffer bull = emptySeries(count), bear = emptySeries(count), direction = emptySeries(count);
    // The trend is taken as up at first, and the first bar with bands keeps that choice because
    // the reversal test needs earlier bands.
    bool up = true;
    double previousUpper = kNaN, previousLower = kNaN;
    for (std::size_t i = 0; i < count; ++i) {
        if (!usable(atr[i]))
            continue;
        // With high 102, low 98, a smoothed range of 2 and multiplier 3, the middle is 100 and the
        // basic bands are 106 and 94.
        const double mid = (h[i] + l[i]) / 2;
        const double basicUpper = mid + atr[i] * multiplier;
        const double basicLower = mid - atr[i] * multiplier;
        const bool havePrevious = usable(previousUpper) && usable(previousLower);
        // Without previous bands there is no previous close to compare either.
        const double upper = usable(previousUpper) && basicUpper >= previousUpper && c[i - 1] <= previousUpper
            ? previousUpper
            : basicUpper;
        // The lower band does not drop while the previous close held at or above it: with 94
        // before, a new basic value of 92 and a previous close of 97, it stays at 94. A close
        // below it releases it to the basic value. The upper band mirrors this.
        const double lower = usable(previousLower) && basicLower <= previousLower && c[i - 1] >= previousLower
            ? previousLower
            : basicLower;
        if (havePrevious) {
            // The close is compared with this bar's band, after tightening. The else matters: the
            // trend can turn at most once per bar.
            if (up && c[i] < lower)
                up = false;
            else if (!up && c[i] > upper)
                up = true;
        }
        direction[i] = up ? 1.0 : -1.0;
        // From the first bar with bands, each bar fills one of the two plots and leaves the other
        // empty, which breaks the lines where the trend turns.
        if (up)
            bull[i] = lower;
        else
            bear[i] = upper;
        // The final bands are carried over, not the basic ones; otherwise the tightening would be
        // lost after one bar.
        previousUpper = upper;
        previousLower = lower;
    }
    Output out = overlayOutput();
    out.series.insert(QStringLiteral("Bull"), std::move(bull));
    out.series.insert(QStringLiteral("Bear"), std::move(bear));
    out.series.insert(QStringLiteral("Direction"), std::move(direction));
    return out;
}

// Works in two stages: a stop at a multiple of the smoothed range from the window's extreme, then
// the extreme of those stops over stopLength. A highest high of 110 with a range of 2 and
// multiplier 1 gives a first stop of 108, and the plot shows the highest such stop of the last 9
// bars by default.
Output chandeKrollStudy(const Frame &f)
{
    const qint64 atrLength = f.period(u"atrLength", 10);
    const SeriesBuffer x = mapWithInput(f, exponential(trueRange(f.high, f.low, f.close), atrLength, kWilder),
                                        u"multiplier", 1.0, [](double v, double m) { return v * m; });
    const SeriesBuffer highStop = sub(extreme(f.high, f.length), x);
    const SeriesBuffer lowStop = add(extreme(f.low, f.length, kLowest), x);
    const qint64 stopLength = f.period(u"stopLength", 9);
    Output out = overlayOutput();
    out.series.insert(QStringLiteral("Long stop"), extreme(highStop, stopLength));
    out.series.insert(QStringLiteral("Short stop"), extreme(lowStop, stopLength, kLowest));
    return out;
}

// The middle between the highest high and the lowest low of the window, not an average over its
// bars.
SeriesBuffer midpoint(const Frame &f, qint64 length)
{
    return zipSeries(extreme(f.high, length), extreme(f.low, length, kLowest),
                     [](double a, double b) { return (a + b) / 2; });
}

Output ichimokuStudy(const Frame &f)
{
    const qint64 conversionLength = f.period(u"conversion", 9);
    const qint64 baseLength = f.period(u"base", 26);
    const qint64 displacement = f.period(u"displacement", 26);
    const qint64 spanBLength = f.period(u"spanB", 52);
    SeriesBuffer conversion = midpoint(f, conversionLength);
    SeriesBuffer base = midpoint(f, baseLength);
    // Must be calculated before the two lines are moved into the output below.
    SeriesBuffer leadingA = zipSeries(conversion, base, [](double a, double b) { return (a + b) / 2; });
    Output out = overlayOutput();
    out.series.insert(QStringLiteral("Conversion"), std::move(conversion));
    out.series.insert(QStringLiteral("Base"), std::move(base));
    out.series.insert(QStringLiteral("Leading A"), std::move(leadingA));
    out.series.insert(QStringLiteral("Leading B"), midpoint(f, spanBLength));
    out.series.insert(QStringLiteral("Lagging"), SeriesBuffer(f.close));
    // The series keep their values at the bars they were calculated from; only the drawing is
    // moved. By default the leading spans appear 26 bars later and the lagging close 26 bars
    // earlier.
    out.offsets.insert(QStringLiteral("Leading A"), int(displacement));
    out.offsets.insert(QStringLiteral("Leading B"), int(displacement));
    out.offsets.insert(QStringLiteral("Lagging"), -int(displacement));
    return out;
}

Output alligatorStudy(const Frame &f)
{
    // The lengths 13, 8 and 5 and the display offsets are fixed here, so the frame's length has no
    // effect on this study. All three smoothers take the median price.
    ExponentialStep jawStep(13, kWilder), teethStep(8, kWilder), lipsStep(5, kWilder);
    const std::size_t count = f.size();
    SeriesBuffer jaw(count), teeth(count), lips(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double m = f.median[i];
        jaw[i] = jawStep(m);
        teeth[i] = teethStep(m);
        lips[i] = lipsStep(m);
    }
    Output out = overlayOutput();
    out.series.insert(QStringLiteral("Jaw"), std::move(jaw));
    out.series.insert(QStringLiteral("Teeth"), std::move(teeth));
    out.series.insert(QStringLiteral("Lips"), std::move(lips));
    out.offsets.insert(QStringLiteral("Jaw"), 8);
    out.offsets.insert(QStringLiteral("Teeth"), 5);
    out.offsets.insert(QStringLiteral("Lips"), 3);
    return out;
}

Output fractalStudy(const Frame &f)
{
    const std::size_t count = f.size();
    const double *h = f.high.data(), *l = f.low.data();
    SeriesBuffer upper = emptySeries(count), lower = emptySeries(count);
    // Stored at the bar that confirms the five-bar pattern; the offset draws it at the extreme.
    for (std::size_t j = 4; j < count; ++j) {
        const double top = h[j - 2];
        // The comparisons are strict, so two equal highs among the five give no fractal. Highs of
        // 5, 6, 9, 7 and 6 store 9 at the fifth bar.
        if (top > h[j - 4] && top > h[j - 3] && top > h[j - 1] && top > h[j])
            upper[j] = top;
        const double bottom = l[j - 2];
        if (bottom < l[j - 4] && bottom < l[j - 3] && bottom < l[j - 1] && bottom < l[j])
            lower[j] = bottom;
    }
    Output out = overlayOutput();
    out.series.insert(QStringLiteral("Upper fractal"), std::move(upper));
    out.series.insert(QStringLiteral("Lower fractal"), std::move(lower));
    // Must match the j - 2 above, which places the extreme two bars before the bar that stores it.
    out.offsets.insert(QStringLiteral("Upper fractal"), -2);
    out.offsets.insert(QStringLiteral("Lower fractal"), -2);
    return out;
}

// The window is measured in time and not in bars, so gaps and any bar interval are handled alike.
// Early bars use the history there is and have a value from the first bar on.
Output yearRangeStudy(const Frame &f)
{
    // 364 days, so the window holds the same weekday a year back.
    constexpr double kWindowSeconds = 364 * 86400.0;
    const std::size_t count = f.size();
    const double *h = f.high.data(), *l = f.low.data();
    SeriesBuffer high(count), low(count);
    PositionQueue highs(count), lows(count);
    for (std::size_t j = 0; j < count; ++j) {
        // A bar exactly 364 days old still counts, since only strictly earlier times are dropped.
        const double since = f.bars[j].time - kWindowSeconds;
        // Old positions are dropped before the current bar is pushed, so a gap longer than the
        // window can empty the queue and the empty test is needed.
        while (!highs.empty() && f.bars[highs.front()].time < since)
            highs.popFront();
        while (!lows.empty() && f.bars[lows.front()].time < since)
            lows.popFront();
        while (!highs.empty() && h[highs.back()] <= h[j])
            highs.popBack();
        highs.push(j);
        while (!lows.empty() && l[lows.back()] >= l[j])
            lows.popBack();
        lows.push(j);
        // The current bar was just pushed, so both queues have a front here.
        high[j] = h[highs.front()];
        low[j] = l[lows.front()];
    }
    Output out = overlayOutput();
    out.series.insert(QStringLiteral("High"), std::move(high));
    out.series.insert(QStringLiteral("Low"), std::move(low));
    return out;
}

// Classic floor pivots: each day carries the levels of the day before it in the data.
Output pivotStudy(const Frame &f)
{
    // Shifts where one day ends and the next begins. With an offset of 3600, a bar 82,800 seconds
    // into a day falls exactly on 86,400 and counts for the following day.
    const double offset = f.scalar(u"sessionOffsetSeconds", 0.0);
    const std::size_t count = f.size();
    const double *h = f.high.data(), *l = f.low.data(), *c = f.close.data();
    SeriesBuffer pivot = emptySeries(count), r1 = emptySeries(count), s1 = emptySeries(count),
                 r2 = emptySeries(count), s2 = emptySeries(count), r3 = emptySeries(count), s3 = emptySeries(count);
    double day = kNaN, dayHigh = kNaN, dayLow = kNaN, dayClose = kNaN;
    // The order is pivot, R1, S1, R2, S2, R3, S3, and the copying at the end of the loop relies on
    // it. The levels stay NaN throughout the first day, which has no day before it.
    double levels[7] = {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN};
    for (std::size_t i = 0; i < count; ++i) {
        const double barDay = std::floor((f.bars[i].time + offset) / 86400);
        // NaN differs from any number, so the first bar also enters this branch and starts the
        // first day.
        if (barDay != day) {
            if (!std::isnan(day)) {
                // Runs once per change of day, while the day variables still describe the finished
                // day. High 110, low 100 and close 105 give a pivot of 105, R1 110, S1 100, R2
                // 115, S2 95, R3 120 and S3 90.
                const double p = (dayHigh + dayLow + dayClose) / 3;
                levels[0] = p;
                levels[1] = 2 * p - dayLow;
                levels[2] = 2 * p - dayHigh;
                levels[3] = p + dayHigh - dayLow;
                levels[4] = p - dayHigh + dayLow;
                levels[5] = dayHigh + 2 * (p - dayLow);
                levels[6] = dayLow - 2 * (dayHigh - p);
            }
            day = barDay;
            dayHigh = h[i];
            dayLow = l[i];
        } else {
            dayHigh = larger(dayHigh, h[i]);
            dayLow = std::min(dayLow, l[i]);
        }
        // Overwritten on each bar, so when the day changes it holds the close of that day's last
        // bar. It must come after the levels are worked out.
        dayClose = c[i];
        pivot[i] = levels[0];
        r1[i] = levels[1];
        s1[i] = levels[2];
        r2[i] = levels[3];
        s2[i] = levels[4];
        r3[i] = levels[5];
        s3[i] = levels[6];
    }
    Output out = overlayOutput();
    out.series.insert(QStringLiteral("Pivot"), std::move(pivot));
    out.series.insert(QStringLiteral("R1"), std::move(r1));
    out.series.insert(QStringLiteral("S1"), std::move(s1));
    out.series.insert(QStringLiteral("R2"), std::move(r2));
    out.series.insert(QStringLiteral("S2"), std::move(s2));
    out.series.insert(QStringLiteral("R3"), std::move(r3));
    out.series.insert(QStringLiteral("S3"), std::move(s3));
    return out;
}

Output cciStudy(const Frame &f)
{
    boundedWindow(f, f.length);
    const std::size_t n = std::size_t(f.length);
    const SeriesBuffer mean = sma(f.typical, f.length);
    const double *tp = f.typical.data(), *m = mean.data();
    // The absolute deviations from the mean of the newest bar of each window.
    SeriesBuffer out = windowSums(f.size(), n, [&](std::size_t j, std::size_t k) { return std::abs(tp[j + 1 - n + k] - m[j]); });
    // Replaces each sum of deviations with the final value in place. With n = 20 and a sum of 40
    // the mean deviation is 2, so a price 1.5 above its mean gives 1.5 / (0.015 * 2) = 50. A flat
    // window has a sum of 0 and gives 0.
    for (std::size_t j = n - 1; j < out.size(); ++j) {
        const double s = out[j];
        out[j] = s == 0 ? 0.0 : (tp[j] - m[j]) / (s * 0.015 / double(n));
    }
    Output result;
    result.series.insert(QStringLiteral("CCI"), std::move(out));
    return result;
}

Output fisherStudy(const Frame &f)
{
    const SeriesBuffer hi = extreme(f.median, f.length);
    const SeriesBuffer lo = extreme(f.median, f.length, kLowest);
    const std::size_t count = f.size();
    SeriesBuffer out = emptySeries(count);
    // Both values carry over from bar to bar, so a result depends on all bars since the first full
    // window and not just on the current one.
    double v = 0, fisher = 0;
    for (std::size_t j = std::size_t(f.length) - 1; j < count; ++j) {
        // The place of the median within its range, shifted to run from -0.5 to 0.5; a range
        // without width counts as the middle.
        const double x = hi[j] == lo[j] ? 0.0 : (f.median[j] - lo[j]) / (hi[j] - lo[j]) - 0.5;
        // Clamped short of 1, so the logarithm stays finite.
        v = std::clamp(0.66 * x + 0.67 * v, -0.999, 0.999);
        // Starting from zeros, a median at the top of its range gives v = 0.33 and a result of 0.5
        // * ln(1.33 / 0.67), about 0.34. Half of the previous result is added on later bars.
        fisher = 0.5 * std::log((1 + v) / (1 - v)) + 0.5 * fisher;
        out[j] = fisher;
    }
    Output result;
    result.series.insert(QStringLiteral("Fisher"), std::move(out));
    return result;
}

// (q(j) + 2 q(j - 1) + 2 q(j - 2) + q(j - 3)) / 6 from bar 3.
template <typename Q>
SeriesBuffer symmetricWeighted(std::size_t count, Q q)
{
    SeriesBuffer out = emptySeries(count);
    // Starting at bar 3 keeps j - 3 from wrapping around, and Q is asked only for bars that exist.
    for (std::size_t j = 3; j < count; ++j)
        out[j] = (q(j) + 2 * q(j - 1) + 2 * q(j - 2) + q(j - 3)) / 6;
    return out;
}

Output vigorStudy(const Frame &f)
{
    const std::size_t count = f.size();
    const double *o = f.open.data(), *h = f.high.data(), *l = f.low.data(), *c = f.close.data();
    const SeriesBuffer numerator = symmetricWeighted(count, [&](std::size_t i) { return c[i] - o[i]; });
    const SeriesBuffer denominator = symmetricWeighted(count, [&](std::size_t i) { return h[i] - l[i]; });
    // Both parts are averaged before the division, so one bar with a tiny range cannot dominate as
    // it would in an average of ratios.
    SeriesBuffer vigor = ratio(sma(numerator, f.length), sma(denominator, f.length));
    const double *v = vigor.data();
    // Reads the vigor values through a pointer, so it must be finished before that series is moved
    // into the output.
    SeriesBuffer signal = symmetricWeighted(count, [&](std::size_t i) { return v[i]; });
    Output out;
    out.series.insert(QStringLiteral("Vigor"), std::move(vigor));
    out.series.insert(QStringLiteral("Signal"), std::move(signal));
    return out;
}

Output relativeVolatilityStudy(const Frame &f)
{
    const qint64 deviationLength = f.period(u"deviationLength", 10);
    const SeriesBuffer sd = deviation(f.close, deviationLength);
    const double *c = f.close.data();
    ExponentialStep ups(f.length, kWilder), downs(f.length, kWilder);
    SeriesBuffer out(f.size());
    for (std::size_t j = 0; j < out.size(); ++j) {
        // Bars without a previous close or a usable deviation go in as NaN, so they are not taken
        // for bars with zero volatility.
        double up = kNaN, down = kNaN;
        if (j >= 1 && usable(sd[j])) {
            // The deviation counts wholly as up or wholly as down by the direction of the close;
            // an unchanged close adds 0 to both.
            up = c[j] > c[j - 1] ? sd[j] : 0.0;
            down = c[j] < c[j - 1] ? sd[j] : 0.0;
        }
        const double u = ups(up);
        const double d = downs(down);
        // Smoothed values of 3 up and 1 down give 75. When both are 0 neither side leads, and 50
        // replaces 0 / 0.
        out[j] = !usable(u) || !usable(d) ? kNaN : u + d == 0 ? 50.0 : 100 * u / (u + d);
    }
    Output result;
    result.series.insert(QStringLiteral("RVI"), std::move(out));
    return result;
}

// The standard error of the least-squares line of each window, with that line's newest value.
std::pair<SeriesBuffer, SeriesBuffer> standardError(const Frame &f)
{
    boundedWindow(f, f.length);
    SeriesBuffer line = regression(f.close, f.length);
    const SeriesBuffer slope = regression(f.close, f.length, kSlope);
    // The divisor below is n - 2, because fitting a line uses up two degrees of freedom, so two
    // samples would divide by zero.
    if (f.length < 3)
        throw NativeStudyArgumentError(QStringLiteral("At least three samples are needed for standard error"));
    const std::size_t n = std::size_t(f.length);
    const double *c = f.close.data(), *r = line.data(), *b = slope.data();
    SeriesBuffer error = windowSums(f.size(), n, [&](std::size_t j, std::size_t k) {
        // Rebuilds the line at place k by stepping back from its newest value. With n = 5, a
        // newest value of 20 and slope 1, the line is 16 at k = 0 and 20 at k = 4.
        const double residual = c[j + 1 - n + k] - (r[j] - b[j] * double(n - 1 - k));
        return residual * residual;
    });
    const double divisor = double(n - 2);
    for (std::size_t j = n - 1; j < error.size(); ++j)
        error[j] = std::sqrt(larger(0.0, error[j] / divisor));
    return {std::move(line), std::move(error)};
}

Output standardErrorStudy(const Frame &f)
{
    Output out;
    out.series.insert(QStringLiteral("Error"), standardError(f).second);
    return out;
}

Output standardErrorBandsStudy(const Frame &f)
{
    auto [line, error] = standardError(f);
    const SeriesBuffer spread = mapWithInput(f, error, u"multiplier", 2.0, [](double e, double m) { return e * m; });
    // Both bands read the regression line, so they are made before it is moved into the output.
    SeriesBuffer upper = add(line, spread);
    SeriesBuffer lower = sub(line, spread);
    Output out = overlayOutput();
    out.series.insert(QStringLiteral("Regression"), std::move(line));
    out.series.insert(QStringLiteral("Upper"), std::move(upper));
    out.series.insert(QStringLiteral("Lower"), std::move(lower));
    return out;
}

constexpr unsigned kClose = kCloseColumn;
constexpr unsigned kHL = kHighColumn | kLowColumn;
constexpr unsigned kHLC = kHighColumn | kLowColumn | kCloseColumn;

// Ties each public study name to the price columns it reads and the function that calculates it.
// The mask has to cover all columns the function uses, so a study that starts to read another one
// needs its entry changed as well.
constexpr NativeEngineStudy kStudies[] = {
    {"Arnaud Legoux Moving Average", kClose, almaStudy},
    {"Moving Average Hamming", kClose, hammingStudy},
    {"Moving Average Adaptive", kClose, adaptiveStudy},
    {"McGinley Dynamic", kClose, mcGinleyStudy},
    {"Guppy Multiple Moving Average", kClose, guppyStudy},
    {"Moving Average Multiple", kClose, multipleStudy},
    {"Moving Average Channel", kHL, averageChannelStudy},
    {"Aroon", kHL, aroonStudy},
    {"Average Directional Index", kHLC, directionalStudy},
    {"Directional Movement", kHLC, directionalStudy},
    {"SuperTrend", kHLC, superTrendStudy},
    {"Chande Kroll Stop", kHLC, chandeKrollStudy},
    {"Ichimoku Cloud", kHLC, ichimokuStudy},
    {"Williams Alligator", kMedianColumn, alligatorStudy},
    {"Williams Fractal", kHL, fractalStudy},
    {"52 Week High/Low", kHL, yearRangeStudy},
    {"Pivot Points Standard", kHLC, pivotStudy},
    {"Commodity Channel Index", kTypicalColumn, cciStudy},
    {"Fisher Transform", kMedianColumn, fisherStudy},
    {"Relative Vigor Index", kOpenColumn | kHLC, vigorStudy},
    {"Relative Volatility Index", kClose, relativeVolatilityStudy},
    {"Standard Error", kClose, standardErrorStudy},
    {"Standard Error Bands", kClose, standardErrorBandsStudy},
};

} // namespace

// The table has static storage, so the span stays valid for the life of the program.
std::span<const NativeEngineStudy> nativeExtendedStudies()
{
    return kStudies;
}

} // namespace dez::chart
