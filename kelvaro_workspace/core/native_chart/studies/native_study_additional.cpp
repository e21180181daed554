// The second fallback calculator: oscillators and correlation studies, swing, volatility and stop
// systems, and the studies that need data a chart does not have, refused with their reasons.
#include "kelvaro_workspace/core/native_chart/studies/native_study_kit.h"

#include <numbers>
#include <vector>

namespace dez::chart {

namespace {

using namespace series;
using Frame = NativeStudyFrame;
using Output = NativeStudyOutput;

void bound(const Frame &f, qint64 window)
{
    requireWindowBudget(window, f.size(), "The selected study window exceeds the native calculation budget");
}

// Rolling Pearson correlation; no value over a window holding an unusable value or a flat series.
SeriesBuffer correlation(const Frame &f, SeriesView a, SeriesView b, qint64 window)
{
    bound(f, window);
    requireSameLength(a.size(), b.size());
    const std::size_t count = a.size();
    const std::size_t w = std::size_t(window);
    SeriesBuffer out = emptySeries(count);
    if (count < w)
        return out;
    const double *pa = a.data(), *pb = b.data();
    // Values are measured from the oldest value of each window: the same correlation, and a flat
    // window then sums to exactly 0 instead of to the rounding left in its mean. Window by window
    // across a block of bars, so the inner loops run over bars and vectorise.
    constexpr std::size_t kBlock = 512;
    double meanA[kBlock], meanB[kBlock], squaresA[kBlock], squaresB[kBlock], cross[kBlock];
    for (std::size_t start = w - 1; start < count; start += kBlock) {
        const std::size_t length = std::min(kBlock, count - start);
        const double *a0 = pa + start + 1 - w, *b0 = pb + start + 1 - w;
        std::fill(meanA, meanA + length, 0.0);
        std::fill(meanB, meanB + length, 0.0);
        for (std::size_t k = 0; k < w; ++k) {
            for (std::size_t i = 0; i < length; ++i) {
                meanA[i] += a0[i + k] - a0[i];
                meanB[i] += b0[i + k] - b0[i];
            }
        }
        for (std::size_t i = 0; i < length; ++i) {
            meanA[i] /= double(w);
            meanB[i] /= double(w);
        }
        std::fill(squaresA, squaresA + length, 0.0);
        std::fill(squaresB, squaresB + length, 0.0);
        std::fill(cross, cross + length, 0.0);
        for (std::size_t k = 0; k < w; ++k) {
            for (std::size_t i = 0; i < length; ++i) {
                const double da = a0[i + k] - a0[i] - meanA[i];
                const double db = b0[i + k] - b0[i] - meanB[i];
                squaresA[i] += da * da;
                squaresB[i] += db * db;
                cross[i] += da * db;
            }
        }
        for (std::size_t i = 0; i < length; ++i) {
            const double sa = squaresA[i], sb = squaresB[i];
            // An unusable value turns its window's sums to NaN, which fails both tests.
            out[start + i] = sa > 0 && sb > 0 ? std::clamp(cross[i] / std::sqrt(sa * sb), -1.0, 1.0) : kNaN;
        }
    }
    return out;
}

Output trendStrengthStudy(const Frame &f)
{
    SeriesBuffer positions(f.size());
    for (std::size_t i = 0; i < positions.size(); ++i)
        positions[i] = double(i);
    Output out;
    out.series.insert(QStringLiteral("Strength"), correlation(f, f.close, positions, f.length));
    return out;
}

Output vortexStudy(const Frame &f)
{
    const std::size_t count = f.size();
    const double *h = f.high.data(), *l = f.low.data();
    SeriesBuffer plus(count), minus(count);
    if (count > 0) {
        plus[0] = kNaN;
        minus[0] = kNaN;
    }
    for (std::size_t i = 1; i < count; ++i) {
        plus[i] = std::abs(h[i] - l[i - 1]);
        minus[i] = std::abs(l[i] - h[i - 1]);
    }
    const SeriesBuffer range = rollingSum(trueRange(f.high, f.low, f.close), f.length);
    Output out;
    out.series.insert(QStringLiteral("VI+"), ratio(rollingSum(plus, f.length), range));
    out.series.insert(QStringLiteral("VI\u2212"), ratio(rollingSum(minus, f.length), range));
    return out;
}

Output ultimateStudy(const Frame &f)
{
    const std::size_t count = f.size();
    const double *h = f.high.data(), *l = f.low.data(), *c = f.close.data();
    SeriesBuffer pressure = emptySeries(count), range = emptySeries(count);
    for (std::size_t i = 1; i < count; ++i) {
        const double floor = std::min(l[i], c[i - 1]);
        pressure[i] = c[i] - floor;
        range[i] = larger(h[i], c[i - 1]) - floor;
    }
    const qint64 lengths[] = {f.period(u"fast", 7), f.period(u"medium", 14), f.period(u"slow", 28)};
    const SeriesBuffer fast = ratio(rollingSum(pressure, lengths[0]), rollingSum(range, lengths[0]));
    const SeriesBuffer medium = ratio(rollingSum(pressure, lengths[1]), rollingSum(range, lengths[1]));
    const SeriesBuffer slow = ratio(rollingSum(pressure, lengths[2]), rollingSum(range, lengths[2]));
    SeriesBuffer out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = 100 * (4 * fast[i] + 2 * medium[i] + slow[i]) / 7;
    Output result;
    result.series.insert(QStringLiteral("Ultimate"), std::move(out));
    return result;
}

Output knowSureThingStudy(const Frame &f)
{
    static const char16_t *const kRocKeys[] = {u"roc1", u"roc2", u"roc3", u"roc4"};
    static const char16_t *const kMeanKeys[] = {u"sma1", u"sma2", u"sma3", u"sma4"};
    static constexpr qint64 kRocLengths[] = {10, 15, 20, 30};
    static constexpr qint64 kMeanLengths[] = {10, 10, 10, 15};
    SeriesBuffer kst = SeriesBuffer::filled(f.size(), 0.0);
    for (std::size_t m = 0; m < 4; ++m) {
        const qint64 rocLength = f.period(kRocKeys[m], kRocLengths[m]);
        const qint64 meanLength = f.period(kMeanKeys[m], kMeanLengths[m]);
        const SeriesBuffer line = sma(roc(f.close, rocLength), meanLength);
        const double weight = double(m + 1);
        for (std::size_t i = 0; i < kst.size(); ++i)
            kst[i] += weight * line[i];
    }
    const qint64 signal = f.period(u"signal", 9);
    SeriesBuffer signalLine = sma(kst, signal);
    Output out;
    out.series.insert(QStringLiteral("KST"), std::move(kst));
    out.series.insert(QStringLiteral("Signal"), std::move(signalLine));
    return out;
}

Output klingerStudy(const Frame &f)
{
    const std::size_t count = f.size();
    const double *h = f.high.data(), *l = f.low.data(), *c = f.close.data(), *v = f.volume.data();
    SeriesBuffer force = emptySeries(count);
    double trend = 1, measurement = 0, previousRange = 0;
    for (std::size_t i = 1; i < count; ++i) {
        const double sum = h[i] + l[i] + c[i];
        const double previousSum = h[i - 1] + l[i - 1] + c[i - 1];
        const double previousTrend = trend;
        if (sum > previousSum)
            trend = 1;
        else if (sum < previousSum)
            trend = -1;
        const double range = h[i] - l[i];
        measurement = trend == previousTrend ? measurement + range : previousRange + range;
        force[i] = measurement == 0 ? 0.0 : v[i] * trend * std::abs(2 * (range / measurement - 1)) * 100;
        previousRange = range;
    }
    const qint64 fast = f.period(u"fast", 34);
    const qint64 slow = f.period(u"slow", 55);
    SeriesBuffer klinger = sub(exponential(force, fast), exponential(force, slow));
    const qint64 signal = f.period(u"signal", 13);
    SeriesBuffer signalLine = exponential(klinger, signal);
    Output out;
    out.volume = true;
    out.series.insert(QStringLiteral("Klinger"), std::move(klinger));
    out.series.insert(QStringLiteral("Signal"), std::move(signalLine));
    return out;
}

Output connorsStudy(const Frame &f)
{
    const std::size_t count = f.size();
    const double *c = f.close.data();
    SeriesBuffer streak(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double previous = i == 0 ? 0.0 : streak[i - 1];
        if (i == 0 || c[i] == c[i - 1])
            streak[i] = 0;
        else
            streak[i] = c[i] > c[i - 1] ? larger(previous, 0.0) + 1 : std::min(previous, 0.0) - 1;
    }
    const SeriesBuffer closeRsi = rsi(f.close, f.period(u"rsiLength", 3));
    const SeriesBuffer streakRsi = rsi(streak, f.period(u"streakLength", 2));
    const SeriesBuffer changes = roc(f.close, 1);
    const qint64 rankLength = f.period(u"rankLength", 100);
    bound(f, rankLength);
    // How many of the R changes before each bar lie strictly below its own; the window of R + 1
    // ends at the bar itself, which never counts.
    const std::size_t r = std::size_t(rankLength);
    const double *d = changes.data();
    SeriesBuffer below = windowSums(count, r + 1, [&](std::size_t j, std::size_t k) {
        return d[j - r + k] < d[j] ? 1.0 : 0.0;
    });
    SeriesBuffer out(count);
    for (std::size_t j = 0; j < count; ++j) {
        const double rank = j >= r + 1 ? 100 * below[j] / double(r) : kNaN;
        out[j] = (closeRsi[j] + streakRsi[j] + rank) / 3;
    }
    Output result;
    result.series.insert(QStringLiteral("Connors RSI"), std::move(out));
    return result;
}

// Spearman's correlation between time and price. Each close of the window keeps how many others
// lie below it and how many equal it, updated as closes enter and leave, so its rank (below, plus
// half its ties) costs nothing to find. Ranks and positions are counted in halves as whole
// numbers, so the sums are exact and the loops over the window vectorise.
Output rankCorrelationStudy(const Frame &f)
{
    bound(f, f.length);
    const std::size_t count = f.size();
    const std::size_t n = std::size_t(f.length);
    const qint64 span = qint64(n) - 1; // twice the centre
    const double *c = f.close.data();
    qint64 timeSquares = 0; // of twice (position - centre)
    for (qint64 k = 0; k < qint64(n); ++k)
        timeSquares += (2 * k - span) * (2 * k - span);
    SeriesBuffer out = emptySeries(count);
    // The window's closes in a ring: bar j sits in slot j mod n. An empty slot holds NaN, which
    // compares false with everything and so counts for nothing.
    std::vector<double> value(n, kNaN);
    std::vector<qint64> below(n, 0), equal(n, 0);
    double *v = value.data();
    qint64 *lower = below.data(), *same = equal.data();
    for (std::size_t j = 0; j < count; ++j) {
        const std::size_t slot = j % n;
        if (j >= n) {
            const double leaving = v[slot];
            v[slot] = kNaN;
            for (std::size_t s = 0; s < n; ++s) {
                lower[s] -= qint64(leaving < v[s]);
                same[s] -= qint64(leaving == v[s]);
            }
        }
        const double entering = c[j];
        qint64 entryBelow = 0, entryEqual = 0;
        for (std::size_t s = 0; s < n; ++s) {
            entryBelow += qint64(v[s] < entering);
            entryEqual += qint64(v[s] == entering);
            lower[s] += qint64(entering < v[s]);
            same[s] += qint64(entering == v[s]);
        }
        v[slot] = entering;
        lower[slot] = entryBelow;
        same[slot] = entryEqual;
        if (j + 1 < n)
            continue;
        const qint64 oldest = qint64((j + 1) % n);
        qint64 cross = 0, priceSquares = 0;
        for (std::size_t s = 0; s < n; ++s) {
            const qint64 position = qint64(s) >= oldest ? qint64(s) - oldest : qint64(s) + qint64(n) - oldest;
            const qint64 rank = 2 * lower[s] + same[s] - span;
            cross += (2 * position - span) * rank;
            priceSquares += rank * rank;
        }
        if (priceSquares > 0 && timeSquares > 0)
            out[j] = 100 * double(cross) / std::sqrt(double(priceSquares) * double(timeSquares));
    }
    Output result;
    result.series.insert(QStringLiteral("RCI"), std::move(out));
    return result;
}

Output advanceDeclineStudy(const Frame &)
{
    throw NativeStudyUnavailable(QStringLiteral("Advance/Decline requires actual market breadth data"));
}

// A study of the chart's symbol against a second one, which the chart does not have.
template <const char *Name>
Output comparisonStudy(const Frame &)
{
    throw NativeStudyUnavailable(QString::fromLatin1(Name) + QStringLiteral(" needs a selected comparison symbol with aligned data"));
}

constexpr char kRatio[] = "Ratio";
constexpr char kSpread[] = "Spread";
constexpr char kCorrelation[] = "Correlation Coefficient";
constexpr char kLogCorrelation[] = "Correlation - Log";

// Wilder's accumulative swing index.
Output swingIndexStudy(const Frame &f)
{
    const double limit = f.scalar(u"limitMove", 10000.0);
    if (!(limit > 0))
        throw NativeStudyArgumentError(QStringLiteral("Positive limit move required"));
    const std::size_t count = f.size();
    const double *o = f.open.data(), *h = f.high.data(), *l = f.low.data(), *c = f.close.data();
    SeriesBuffer swing = emptySeries(count);
    for (std::size_t i = 1; i < count; ++i) {
        const double pc = c[i - 1], po = o[i - 1];
        const double a = std::abs(h[i] - pc), b = std::abs(l[i] - pc), d = std::abs(pc - po), range = h[i] - l[i];
        double r;
        if (a >= b && a >= range)
            r = a - 0.5 * b + 0.25 * d;
        else if (b >= a && b >= range)
            r = b - 0.5 * a + 0.25 * d;
        else
            r = range + 0.25 * d;
        swing[i] = r == 0 ? 0.0 : 50 * ((c[i] - pc) + 0.5 * (c[i] - o[i]) + 0.25 * (pc - po)) / r * larger(a, b) / limit;
    }
    Output out;
    out.series.insert(QStringLiteral("ASI"), cumulative(swing));
    return out;
}

double chopZone(double angle)
{
    if (angle >= 5)
        return 0;
    if (angle >= 3.57)
        return 1;
    if (angle >= 2.14)
        return 2;
    if (angle >= 0.71)
        return 3;
    if (angle <= -5)
        return 4;
    if (angle <= -3.57)
        return 5;
    if (angle <= -2.14)
        return 6;
    if (angle <= -0.71)
        return 7;
    return 8;
}

// The angle of the 34-bar average, scaled by the range of the highs over 30 bars, in nine zones.
Output chopZoneStudy(const Frame &f)
{
    const std::size_t count = f.size();
    const SeriesBuffer e = exponential(f.close, 34);
    const SeriesBuffer highest = extreme(f.high, 30);
    const SeriesBuffer lowest = extreme(f.high, 30, kLowest);
    SeriesBuffer zone = SeriesBuffer::filled(count, 8.0);
    for (std::size_t j = 1; j < count; ++j) {
        const double hh = highest[j], ll = lowest[j];
        if (!usable(e[j - 1]) || !usable(e[j]) || !(hh > ll))
            continue;
        const double average = (f.high[j] + f.low[j] + f.close[j]) / 3;
        if (average == 0)
            continue;
        const double y = (e[j - 1] - e[j]) / average * 25 / (hh - ll) * ll;
        double angle = std::round(std::acos(1 / std::sqrt(y * y + 1)) * 180 / std::numbers::pi);
        if (y > 0)
            angle = -angle;
        zone[j] = chopZone(angle);
    }
    Output out;
    out.series.insert(QStringLiteral("Height"), SeriesBuffer::filled(count, 1.0));
    out.series.insert(QStringLiteral("Zone"), std::move(zone));
    return out;
}

// The Garman-Klass estimate, annualised in percent.
Output garmanKlassStudy(const Frame &f)
{
    const std::size_t count = f.size();
    const double *o = f.open.data(), *h = f.high.data(), *l = f.low.data(), *c = f.close.data();
    const double weight = 2 * std::numbers::ln2 - 1;
    SeriesBuffer g(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (l[i] > 0 && o[i] > 0 && c[i] > 0) {
            const double span = std::log(h[i] / l[i]);
            const double body = std::log(c[i] / o[i]);
            g[i] = 0.5 * span * span - weight * body * body;
        } else {
            g[i] = kNaN;
        }
    }
    Output out;
    out.series.insert(QStringLiteral("Volatility"),
                      mapWithInput(f, sma(g, f.length), u"periodsPerYear", 252.0,
                                   [](double s, double perYear) { return 100 * std::sqrt(larger(s, 0.0) * perYear); }));
    return out;
}

// Wilder's volatility system: a stop a multiple of the average range away from the significant
// close, reversing when the close crosses it. The plot shows the stop of the bar before.
Output volatilityIndexStudy(const Frame &f)
{
    const qint64 periods = f.period(u"periods", 10);
    const double multiplier = f.scalar(u"multiplier", 3.0);
    const double mode = f.scalar(u"exponential", 0.0);
    const bool exponentialMode = mode == 1;
    const double p = double(periods);
    const std::size_t count = f.size();
    const double *h = f.high.data(), *l = f.low.data(), *c = f.close.data();
    SeriesBuffer out = emptySeries(count);
    qint64 k = 0;
    bool havePrevious = false, isLong = true;
    double previousClose = 0, significant = 0, accumulated = 0, atr = 0, stop = kNaN, last = kNaN;
    // The exponential mode's average of the ranges seen in the trailing steps.
    ExponentialStep rangeAverage(periods);
    for (std::size_t j = 0; j < count; ++j) {
        const double close = c[j];
        if (havePrevious && close == previousClose) {
            // An unchanged close is passed over: the plot repeats itself and the warm-up waits.
            out[j] = last;
            continue;
        }
        const double span = h[j] - l[j];
        const double tr = havePrevious ? larger(span, larger(h[j] - previousClose, previousClose - l[j])) : span;
        if (k == 0) {
        } else if (k == 1) {
            accumulated = span;
            significant = close;
        } else if (k < periods) {
            accumulated += tr;
            significant = larger(significant, close);
        } else if (k == periods) {
            accumulated += tr;
            atr = accumulated / p;
            significant = larger(significant, close);
            isLong = true;
            stop = significant - atr * multiplier;
        } else {
            if (isLong && close < stop) {
                isLong = false;
                significant = close;
            } else if (!isLong && close > stop) {
                isLong = true;
                significant = close;
            } else {
                significant = isLong ? larger(significant, close) : std::min(significant, close);
            }
            atr = exponentialMode ? rangeAverage(tr) : tr / p + (1 - 1 / p) * atr;
            out[j] = stop;
            last = stop;
            stop = isLong ? significant - atr * multiplier : significant + atr * multiplier;
        }
        previousClose = close;
        havePrevious = true;
        ++k;
    }
    Output result = overlayOutput();
    result.series.insert(QStringLiteral("Volatility"), std::move(out));
    return result;
}

// Wilder's parabolic stop and reverse.
Output parabolicStudy(const Frame &f)
{
    const std::size_t count = f.size();
    SeriesBuffer out = emptySeries(count);
    Output result = overlayOutput();
    if (count < 2) {
        result.series.insert(QStringLiteral("SAR"), std::move(out));
        return result;
    }
    const double start = f.scalar(u"start", 0.02);
    const double increment = f.scalar(u"increment", 0.02);
    const double maximum = f.scalar(u"maximum", 0.2);
    if (!(start > 0 && increment > 0 && maximum >= start))
        throw NativeStudyArgumentError(QStringLiteral("Valid SAR acceleration parameters required"));
    const double *h = f.high.data(), *l = f.low.data(), *c = f.close.data();
    bool isLong = c[1] >= c[0];
    double sar = isLong ? l[0] : h[0];
    double extremePoint = isLong ? h[1] : l[1];
    double acceleration = start;
    out[1] = sar;
    for (std::size_t j = 2; j < count; ++j) {
        sar += acceleration * (extremePoint - sar);
        sar = isLong ? std::min({sar, l[j - 1], l[j - 2]}) : std::max({sar, h[j - 1], h[j - 2]});
        if (isLong ? l[j] < sar : h[j] > sar) {
            // The stop of the new trend starts at the extreme of the one that ended.
            isLong = !isLong;
            sar = extremePoint;
            acceleration = start;
            extremePoint = isLong ? h[j] : l[j];
        } else if (isLong ? h[j] > extremePoint : l[j] < extremePoint) {
            extremePoint = isLong ? h[j] : l[j];
            acceleration = std::min(acceleration + increment, maximum);
        }
        out[j] = sar;
    }
    result.series.insert(QStringLiteral("SAR"), std::move(out));
    return result;
}

constexpr unsigned kClose = kCloseColumn;
constexpr unsigned kHLC = kHighColumn | kLowColumn | kCloseColumn;
constexpr unsigned kOHLC = kOpenColumn | kHLC;

constexpr NativeEngineStudy kStudies[] = {
    {"Trend Strength Index", kClose, trendStrengthStudy},
    {"Vortex Indicator", kHLC, vortexStudy},
    {"Ultimate Oscillator", kHLC, ultimateStudy},
    {"Know Sure Thing", kClose, knowSureThingStudy},
    {"Klinger Oscillator", kHLC | kVolumeColumn, klingerStudy},
    {"Connors RSI", kClose, connorsStudy},
    {"Rank Correlation Index", kClose, rankCorrelationStudy},
    {"Advance/Decline", 0, advanceDeclineStudy},
    {kRatio, 0, comparisonStudy<kRatio>},
    {kSpread, 0, comparisonStudy<kSpread>},
    {kCorrelation, 0, comparisonStudy<kCorrelation>},
    {kLogCorrelation, 0, comparisonStudy<kLogCorrelation>},
    {"Accumulative Swing Index", kOHLC, swingIndexStudy},
    {"Chop Zone", kHLC, chopZoneStudy},
    {"Volatility O-H-L-C", kOHLC, garmanKlassStudy},
    {"Volatility Index", kHLC, volatilityIndexStudy},
    {"Parabolic SAR", kHLC, parabolicStudy},
};

} // namespace

std::span<const NativeEngineStudy> nativeAdditionalStudies()
{
    return kStudies;
}

} // namespace dez::chart
