// The engine's studies drawn over the price: moving averages, regression lines, crosses, bands and
// channels, price lines and the volume-weighted averages.
#include "kelvaro_workspace/core/native_chart/studies/native_study_kit.h"

namespace dez::chart {

namespace {

using namespace series;
using Frame = NativeStudyFrame;
using Output = NativeStudyOutput;

// An unscoped enum, so flags combine with | into the plain unsigned that make and single take:
// kOverlay | kVolume is 3 and sets both marks.
enum Flags : unsigned { kPlain = 0, kOverlay = 1, kVolume = 2 };

// The output starts without series; overlay and volume come from the flags alone, whatever is
// inserted later.
Output make(unsigned flags)
{
    Output out;
    out.overlay = (flags & kOverlay) != 0;
    out.volume = (flags & kVolume) != 0;
    return out;
}

// Takes the buffer by value and moves it in, so a caller that passes std::move(out) must not read
// it afterwards. The plot name is read as Latin-1.
Output single(const char *plot, SeriesBuffer values, unsigned flags)
{
    Output out = make(flags);
    out.series.insert(QString::fromLatin1(plot), std::move(values));
    return out;
}

Output movingAverageStudy(const Frame &f)
{
    return single("MA", sma(f.price, f.length), kOverlay);
}

Output exponentialStudy(const Frame &f)
{
    return single("EMA", exponential(f.price, f.length), kOverlay);
}

Output smoothedStudy(const Frame &f)
{
    return single("SMMA", exponential(f.price, f.length, kWilder), kOverlay);
}

Output weightedStudy(const Frame &f)
{
    // With length 9 the first complete window ends at index 8; that value is blanked and the line
    // starts at index 9. The size test keeps the write inside the buffer when there are fewer bars
    // than the length.
    SeriesBuffer w = wma(f.price, f.length);
    // The first complete window is left out, so the line starts one bar later.
    if (w.size() >= std::size_t(f.length))
        w[std::size_t(f.length) - 1] = kNaN;
    return single("WMA", std::move(w), kOverlay);
}

// Each ExponentialStep carries its state from bar to bar, so both must be called once per bar, in
// bar order. The second is fed even while the first has no usable value, and the output stays NaN
// until both are usable.
Output doubleStudy(const Frame &f)
{
    // E1 = exponential(P), E2 = exponential(E1), 2 x E1 - E2, in one pass.
    ExponentialStep first(f.length), second(f.length);
    SeriesBuffer out(f.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double e1 = first(f.price[i]);
        const double e2 = second(e1);
        out[i] = usable(e1) && usable(e2) ? 2 * e1 - e2 : kNaN;
    }
    return single("DEMA", std::move(out), kOverlay);
}

Output tripleStudy(const Frame &f)
{
    return single("TEMA", tema(f.price, f.length), kOverlay);
}

// Integer division cuts the half length and rounding sets the last one: length 9 gives 4 and 3,
// length 14 gives 7 and 4. The lower bound of 1 matters for length 1, whose half would otherwise
// be 0.
Output hullStudy(const Frame &f)
{
    const qint64 half = std::max<qint64>(1, f.length / 2);
    const qint64 root = std::max<qint64>(1, qint64(std::round(std::sqrt(double(f.length)))));
    const SeriesBuffer fast = wma(f.price, half);
    const SeriesBuffer slow = wma(f.price, f.length);
    // Doubling the short average and taking off the long one leans the line towards recent prices:
    // 105 and 102 give 108. The last wma over root bars then smooths this raw series.
    const SeriesBuffer raw = zipSeries(fast, slow, [](double a, double b) { return 2 * a - b; });
    return single("HMA", wma(raw, root), kOverlay);
}

Output leastSquaresStudy(const Frame &f)
{
    return single("Regression", regression(f.price, f.length), kOverlay);
}

// A slope is a change per bar and not a price, so unlike the regression line it is not marked as
// an overlay.
Output slopeStudy(const Frame &f)
{
    return single("Slope", regression(f.price, f.length, kSlope), kPlain);
}

enum class CrossKind { simple, exponential, mixed };

// The kind is a template argument because the study table holds functions that take only a frame;
// each instantiation is such a function. The lengths come from the inputs fast and slow, not from
// f.length, with 9 and 21 as defaults.
template <CrossKind Kind>
Output crossStudy(const Frame &f)
{
    const qint64 fast = f.period(u"fast", 9);
    const qint64 slow = f.period(u"slow", 21);
    Output out = make(kOverlay);
    if constexpr (Kind == CrossKind::exponential) {
        // Both averages in one pass.
        ExponentialStep fastStep(fast), slowStep(slow);
        SeriesBuffer a(f.size()), b(f.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            a[i] = fastStep(f.price[i]);
            b[i] = slowStep(f.price[i]);
        }
        out.series.insert(QStringLiteral("Fast"), std::move(a));
        out.series.insert(QStringLiteral("Slow"), std::move(b));
        return out;
    }
    // The simple and mixed kinds arrive here. Fast is a simple average for both; Slow is simple
    // for the first and exponential for the second.
    out.series.insert(QStringLiteral("Fast"),
                      Kind == CrossKind::exponential ? exponential(f.price, fast) : sma(f.price, fast));
    out.series.insert(QStringLiteral("Slow"),
                      Kind == CrossKind::simple ? sma(f.price, slow) : exponential(f.price, slow));
    return out;
}

// The three Bollinger studies share their bands and so their inputs and failures; the name picks
// the variant once the bands exist.
Output bollingerStudy(const Frame &f, QStringView name)
{
    // The averageType option changes the basis only. The deviation is taken from the same prices
    // and length whichever average is chosen.
    SeriesBuffer basis = movingAverage(f.price, f.length, f.option(u"averageType", QStringLiteral("SMA")));
    const double multiplier = f.scalar(u"multiplier", 2.0);
    const SeriesBuffer deviations = deviation(f.price, f.length);
    // Spread = deviation x multiplier, Upper = Basis + spread, Lower = Basis - spread, and the
    // variants from those, element by element in one pass with the usable-value rules of the kit.
    const std::size_t count = f.size();
    const bool percentB = name.endsWith(u"%B");
    const bool width = name.endsWith(u"Width");
    // The variant buffer stays empty for the plain bands, and the loop writes to it only when one
    // of the two names matched.
    SeriesBuffer upper(count), lower(count), variant(percentB || width ? count : 0);
    for (std::size_t i = 0; i < count; ++i) {
        const double b = basis[i];
        // An unusable deviation, basis or spread makes both bands NaN for that bar, while the
        // basis keeps its own value.
        const double spread = usable(deviations[i]) ? deviations[i] * multiplier : kNaN;
        const bool ok = usable(b) && usable(spread);
        const double up = ok ? b + spread : kNaN;
        const double low = ok ? b - spread : kNaN;
        upper[i] = up;
        lower[i] = low;
        if (percentB || width) {
            const double range = usable(up) && usable(low) ? up - low : kNaN;
            // With basis 100, deviation 2 and multiplier 2 the bands are 104 and 96. A price of
            // 102 gives %B (102 - 96) / 8 = 0.75, and the width is 100 x 8 / 100 = 8 percent of
            // the basis.
            const double numerator = percentB ? (usable(f.price[i]) && usable(low) ? f.price[i] - low : kNaN) : range;
            const double divisor = percentB ? range : b;
            const double scale = percentB ? 1.0 : 100.0;
            // A zero divisor gives NaN, not infinity. When the deviation is 0 the bands meet, so
            // %B has no value, yet the width is 0 as long as the basis is not zero.
            variant[i] = usable(numerator) && usable(divisor) && divisor != 0 ? scale * numerator / divisor : kNaN;
        }
    }
    // %B is a ratio and the width a percentage, so both leave the price scale and return without
    // the bands.
    if (percentB)
        return single("%B", std::move(variant), kPlain);
    if (width)
        return single("Width", std::move(variant), kPlain);
    Output out = make(kOverlay);
    out.series.insert(QStringLiteral("Basis"), std::move(basis));
    out.series.insert(QStringLiteral("Upper"), std::move(upper));
    out.series.insert(QStringLiteral("Lower"), std::move(lower));
    return out;
}

Output bandsStudy(const Frame &f)
{
    return bollingerStudy(f, u"Bollinger Bands");
}

Output percentBStudy(const Frame &f)
{
    return bollingerStudy(f, u"Bollinger Bands %B");
}

Output widthStudy(const Frame &f)
{
    return bollingerStudy(f, u"Bollinger Bands Width");
}

Output donchianStudy(const Frame &f)
{
    SeriesBuffer upper = extreme(f.high, f.length);
    SeriesBuffer lower = extreme(f.low, f.length, kLowest);
    // The middle line must be built before upper and lower are moved into the output below.
    SeriesBuffer basis = zipSeries(upper, lower, [](double u, double l) { return (u + l) / 2; });
    Output out = make(kOverlay);
    out.series.insert(QStringLiteral("Upper"), std::move(upper));
    out.series.insert(QStringLiteral("Basis"), std::move(basis));
    out.series.insert(QStringLiteral("Lower"), std::move(lower));
    return out;
}

Output keltnerStudy(const Frame &f)
{
    // The band has its own length, separate from the f.length used for the basis, so the two lines
    // can begin at different bars.
    const qint64 atrLength = f.period(u"atrLength", 10);
    const double multiplier = f.scalar(u"multiplier", 2.0);
    // Basis = exponential(P, L); the band is Wilder's average of the true range without its first
    // value, times the multiplier. One pass.
    ExponentialStep basisStep(f.length), rangeStep(atrLength, kWilder);
    const std::size_t count = f.size();
    SeriesBuffer basis(count), upper(count), lower(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double b = basisStep(f.price[i]);
        double range = kNaN;
        // The true range needs the previous close, which the first bar lacks; it stays NaN there,
        // and i - 1 never falls below zero.
        if (i >= 1) {
            const double span = f.high[i] - f.low[i];
            const double up = std::abs(f.high[i] - f.close[i - 1]);
            const double down = std::abs(f.low[i] - f.close[i - 1]);
            // The largest of the three distances wins: high 12, low 10 and previous close 8 give
            // 2, 4 and 2, so the range is 4. One missing price makes the whole range NaN.
            range = std::isnan(span) || std::isnan(up) || std::isnan(down) ? kNaN : larger(span, larger(up, down));
        }
        // rangeStep is called on every bar, also with NaN, so that it advances in step with the
        // bars.
        const double r = rangeStep(range);
        const double spread = usable(r) ? r * multiplier : kNaN;
        const bool ok = usable(b) && usable(spread);
        // The basis is stored even while the spread is unusable, so the middle line can show
        // without its bands.
        basis[i] = b;
        upper[i] = ok ? b + spread : kNaN;
        lower[i] = ok ? b - spread : kNaN;
    }
    Output out = make(kOverlay);
    out.series.insert(QStringLiteral("Basis"), std::move(basis));
    out.series.insert(QStringLiteral("Upper"), std::move(upper));
    out.series.insert(QStringLiteral("Lower"), std::move(lower));
    return out;
}

Output envelopesStudy(const Frame &f)
{
    SeriesBuffer basis = sma(f.price, f.length);
    // The percent input becomes a fraction: 10 gives k = 0.1, and a basis of 200 gives bands at
    // 220 and 180.
    const double k = f.scalar(u"percent", 10.0) / 100;
    Output out = make(kOverlay);
    // Both bands read the basis, so they are mapped before it is moved into the output.
    SeriesBuffer upper = mapSeries(basis, [k](double b) { return b * (1 + k); });
    SeriesBuffer lower = mapSeries(basis, [k](double b) { return b * (1 - k); });
    out.series.insert(QStringLiteral("Basis"), std::move(basis));
    out.series.insert(QStringLiteral("Upper"), std::move(upper));
    out.series.insert(QStringLiteral("Lower"), std::move(lower));
    return out;
}

Output averagePriceStudy(const Frame &f)
{
    SeriesBuffer out(f.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = (f.open[i] + f.high[i] + f.low[i] + f.close[i]) / 4;
    return single("Average", std::move(out), kOverlay);
}

Output medianPriceStudy(const Frame &f)
{
    // The frame is const and single takes over its argument, so the column goes into a buffer of
    // its own.
    return single("Median", SeriesBuffer(f.median), kOverlay);
}

Output typicalPriceStudy(const Frame &f)
{
    return single("Typical", SeriesBuffer(f.typical), kOverlay);
}

Output vwmaStudy(const Frame &f)
{
    // Each price counts by its volume: prices 10 and 20 with volumes 1 and 3 give 70 / 4 = 17.5.
    // Both rolling sums must use the same length for the ratio to be an average.
    const SeriesBuffer weighted = zipSeries(f.price, f.volume, [](double p, double v) { return p * v; });
    return single("VWMA", ratio(rollingSum(weighted, f.length), rollingSum(f.volume, f.length)), kOverlay | kVolume);
}

Output vwapStudy(const Frame &f)
{
    // The offset in seconds moves the day boundary: a bar at 82800 with offset 3600 gives q = 1
    // and belongs to day 1, without the offset to day 0.
    const double offset = f.scalar(u"sessionOffsetSeconds", 0.0);
    const std::size_t count = f.size();
    SeriesBuffer out(count);
    double day = kNaN;
    double volumeSum = 0;
    double valueSum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Times rise, so the day key floor(q) changes exactly when q reaches the next whole number;
        // the first bar compares with NaN and starts the sums.
        const double q = (f.bars[i].time + offset) / 86400;
        // The negated test is needed for the first bar: a comparison with NaN is false, so !(q <
        // day + 1) is true, whereas q >= day + 1 would never start a day. A gap of several days
        // also resets the sums just once, since day is taken from q.
        if (!(q < day + 1)) {
            day = std::floor(q);
            volumeSum = 0;
            valueSum = 0;
        }
        volumeSum += f.volume[i];
        // The typical price is worked out here, so the table asks for high, low and close and not
        // for the typical column.
        const double typical = (f.high[i] + f.low[i] + f.close[i]) / 3;
        valueSum += typical * f.volume[i];
        // Until the day has seen some volume there is nothing to divide by, and the line has a
        // gap.
        out[i] = volumeSum > 0 ? valueSum / volumeSum : kNaN;
    }
    return single("VWAP", std::move(out), kOverlay | kVolume);
}

constexpr unsigned kPrice = kPriceColumn;
constexpr unsigned kHLC = kHighColumn | kLowColumn | kCloseColumn;

// Each row ties a study name to the frame columns its function reads and to that function. The
// mask has to follow the function: one that starts to read another column needs its bit here. Some
// functions stand under two names, such as doubleStudy, so a change there alters both studies.
constexpr NativeEngineStudy kStudies[] = {
    {"Moving Average", kPrice, movingAverageStudy},
    {"Moving Average Exponential", kPrice, exponentialStudy},
    {"Smoothed Moving Average", kPrice, smoothedStudy},
    {"Moving Average Weighted", kPrice, weightedStudy},
    {"Double EMA", kPrice, doubleStudy},
    {"Moving Average Double", kPrice, doubleStudy},
    {"Triple EMA", kPrice, tripleStudy},
    {"Moving Average Triple", kPrice, tripleStudy},
    {"Hull Moving Average", kPrice, hullStudy},
    {"Least Squares Moving Average", kPrice, leastSquaresStudy},
    {"Linear Regression Curve", kPrice, leastSquaresStudy},
    {"Linear Regression Slope", kPrice, slopeStudy},
    {"MA Cross", kPrice, crossStudy<CrossKind::simple>},
    {"EMA Cross", kPrice, crossStudy<CrossKind::exponential>},
    {"MA with EMA Cross", kPrice, crossStudy<CrossKind::mixed>},
    {"Bollinger Bands", kPrice, bandsStudy},
    {"Bollinger Bands %B", kPrice, percentBStudy},
    {"Bollinger Bands Width", kPrice, widthStudy},
    {"Donchian Channels", kHighColumn | kLowColumn, donchianStudy},
    {"Price Channel", kHighColumn | kLowColumn, donchianStudy},
    {"Keltner Channels", kPrice | kHLC, keltnerStudy},
    {"Envelopes", kPrice, envelopesStudy},
    {"Average Price", kOpenColumn | kHLC, averagePriceStudy},
    {"Median Price", kMedianColumn, medianPriceStudy},
    {"Typical Price", kTypicalColumn, typicalPriceStudy},
    {"VWMA", kPrice | kVolumeColumn, vwmaStudy},
    {"VWAP", kHLC | kVolumeColumn, vwapStudy},
};

} // namespace

// The span points at a constant array with static storage, so it stays valid for the whole run and
// the caller owns nothing.
std::span<const NativeEngineStudy> nativeAverageStudies()
{
    return kStudies;
}

} // namespace dez::chart
