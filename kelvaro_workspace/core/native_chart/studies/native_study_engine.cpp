#include "kelvaro_workspace/core/native_chart/studies/native_study_engine.h"

#include "kelvaro_workspace/core/native_chart/studies/native_study_kit.h"

#include <QHash>

#include <array>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dez::chart {

namespace {

using namespace series;

enum class PriceSource { close, open, high, low, hl2, hlc3, ohlc4, unknown };

PriceSource priceSource(QStringView text)
{
    if (text == u"close")
        return PriceSource::close;
    if (text == u"open")
        return PriceSource::open;
    if (text == u"high")
        return PriceSource::high;
    if (text == u"low")
        return PriceSource::low;
    if (text == u"hl2")
        return PriceSource::hl2;
    if (text == u"hlc3")
        return PriceSource::hlc3;
    if (text == u"ohlc4")
        return PriceSource::ohlc4;
    return PriceSource::unknown;
}

// Qt's string hash tables leave the upper halves of the AVX registers marked in use, and on recent
// Intel processors every SSE instruction and every call into the maths library then pays for it
// (logarithms ran forty times slower in the benchmark). The calculation clears them once before
// its numeric work, whatever the calling thread did before.
void clearUpperVectorState()
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) {
        asm volatile("vzeroupper" ::: "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8",
                     "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
    }
#endif
}

unsigned sourceColumns(PriceSource source)
{
    switch (source) {
    case PriceSource::close:
        return kCloseColumn;
    case PriceSource::open:
        return kOpenColumn;
    case PriceSource::high:
        return kHighColumn;
    case PriceSource::low:
        return kLowColumn;
    case PriceSource::hl2:
        return kHighColumn | kLowColumn;
    case PriceSource::hlc3:
        return kHighColumn | kLowColumn | kCloseColumn;
    case PriceSource::ohlc4:
        return kOpenColumn | kHighColumn | kLowColumn | kCloseColumn;
    case PriceSource::unknown:
        break;
    }
    return 0;
}

bool takesSource(QStringView name)
{
    return name == u"Moving Average" || name == u"Moving Average Exponential" || name == u"Moving Average Weighted"
        || name == u"MACD" || name == u"Momentum";
}

// The engine's own studies and those of the two fallback calculators: no name is in two families,
// so one table answers for the calculators' order too.
const QHash<QString, const NativeEngineStudy *> &engineStudies()
{
    static const QHash<QString, const NativeEngineStudy *> studies = [] {
        QHash<QString, const NativeEngineStudy *> table;
        for (const auto family : {nativeAverageStudies(), nativeOscillatorStudies(), nativeExtendedStudies(),
                                  nativeAdditionalStudies()}) {
            for (const auto &study : family)
                table.insert(QString::fromLatin1(study.name), &study);
        }
        return table;
    }();
    return studies;
}

// The five raw columns a bar scan can fill.
struct Columns {
    double *open = nullptr;
    double *high = nullptr;
    double *low = nullptr;
    double *close = nullptr;
    double *volume = nullptr;
};

// The rules of one bar, written so that NaN fails every comparison: high and low are finite when
// their difference is; open and close then lie between them; volume is finite and not negative;
// time is finite and above the previous bar's (the first bar is compared with minus infinity).
inline bool barAllowed(double t, double o, double h, double l, double c, double v, double previous)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    return (std::abs(h - l) < inf) & (l <= o) & (l <= c) & (o <= h) & (c <= h) & (v >= 0) & (v < inf)
        & (t > previous) & (t < inf);
}

// Checks every bar and copies the wanted fields into their columns in the same pass, so the bars,
// the largest input of a calculation, are read once. A rule broken anywhere fails the whole call
// with one message, so the checks run without early exits, two bars at a time where SSE2 exists.
template <unsigned Mask>
bool scanBars(const Bar *bars, std::size_t count, Columns c)
{
    static_assert(sizeof(Bar) == 6 * sizeof(double) && offsetof(Bar, time) == 0 && offsetof(Bar, volume) == 40);
    std::size_t i = 0;
    double previous = -std::numeric_limits<double>::infinity();
    bool ok = true;
#if defined(__SSE2__)
    // Bar is six doubles with time first, so the bars read as one run of doubles.
    const double *p = reinterpret_cast<const double *>(bars);
    const __m128d inf = _mm_set1_pd(std::numeric_limits<double>::infinity());
    const __m128d zero = _mm_setzero_pd();
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    __m128d allowed = _mm_castsi128_pd(_mm_set1_epi64x(-1));
    __m128d previousTimes = _mm_set1_pd(previous);
    for (; i + 2 <= count; i += 2) {
        const double *a = p + 6 * i;
        // The bars come from the outer caches; fetching 2 KB ahead hides part of the wait.
        _mm_prefetch(reinterpret_cast<const char *>(a + 256), _MM_HINT_T0);
        const __m128d a01 = _mm_loadu_pd(a), a23 = _mm_loadu_pd(a + 2), a45 = _mm_loadu_pd(a + 4);
        const __m128d b01 = _mm_loadu_pd(a + 6), b23 = _mm_loadu_pd(a + 8), b45 = _mm_loadu_pd(a + 10);
        const __m128d t = _mm_unpacklo_pd(a01, b01), o = _mm_unpackhi_pd(a01, b01);
        const __m128d h = _mm_unpacklo_pd(a23, b23), l = _mm_unpackhi_pd(a23, b23);
        const __m128d cl = _mm_unpacklo_pd(a45, b45), v = _mm_unpackhi_pd(a45, b45);
        const __m128d before = _mm_shuffle_pd(previousTimes, t, 1); // (time of bar i - 1, time of bar i)
        __m128d m = _mm_cmplt_pd(_mm_and_pd(_mm_sub_pd(h, l), magnitude), inf);
        m = _mm_and_pd(m, _mm_and_pd(_mm_cmple_pd(l, o), _mm_cmple_pd(l, cl)));
        m = _mm_and_pd(m, _mm_and_pd(_mm_cmple_pd(o, h), _mm_cmple_pd(cl, h)));
        m = _mm_and_pd(m, _mm_and_pd(_mm_cmpge_pd(v, zero), _mm_cmplt_pd(v, inf)));
        m = _mm_and_pd(m, _mm_and_pd(_mm_cmpgt_pd(t, before), _mm_cmplt_pd(t, inf)));
        allowed = _mm_and_pd(allowed, m);
        previousTimes = t;
        if constexpr ((Mask & kOpenColumn) != 0)
            _mm_storeu_pd(c.open + i, o);
        if constexpr ((Mask & kHighColumn) != 0)
            _mm_storeu_pd(c.high + i, h);
        if constexpr ((Mask & kLowColumn) != 0)
            _mm_storeu_pd(c.low + i, l);
        if constexpr ((Mask & kCloseColumn) != 0)
            _mm_storeu_pd(c.close + i, cl);
        if constexpr ((Mask & kVolumeColumn) != 0)
            _mm_storeu_pd(c.volume + i, v);
    }
    ok = _mm_movemask_pd(allowed) == 3;
    if (i > 0)
        previous = bars[i - 1].time;
#endif
    for (; i < count; ++i) {
        const Bar &b = bars[i];
        ok &= barAllowed(b.time, b.open, b.high, b.low, b.close, b.volume, previous);
        previous = b.time;
        if constexpr ((Mask & kOpenColumn) != 0)
            c.open[i] = b.open;
        if constexpr ((Mask & kHighColumn) != 0)
            c.high[i] = b.high;
        if constexpr ((Mask & kLowColumn) != 0)
            c.low[i] = b.low;
        if constexpr ((Mask & kCloseColumn) != 0)
            c.close[i] = b.close;
        if constexpr ((Mask & kVolumeColumn) != 0)
            c.volume[i] = b.volume;
    }
    return ok;
}

using ScanFunction = bool (*)(const Bar *, std::size_t, Columns);

template <std::size_t... Masks>
constexpr std::array<ScanFunction, sizeof...(Masks)> scanTable(std::index_sequence<Masks...>)
{
    return {&scanBars<unsigned(Masks)>...};
}

constexpr auto kScans = scanTable(std::make_index_sequence<32>());

double displayOffset(QStringView name, const NativeNumericInputs &numericInputs)
{
    if (name != u"Moving Average" && name != u"Moving Average Exponential" && name != u"Moving Average Weighted"
        && name != u"Bollinger Bands")
        return 0;
    const double offset = numericInputs.value(u"offset", 0.0);
    if (!std::isfinite(offset) || offset != std::floor(offset) || std::abs(offset) > 10000)
        throw NativeStudyArgumentError(QStringLiteral("Invalid display offset"));
    return offset;
}

std::optional<qint64> smoothingFallback(QStringView name)
{
    if (name == u"Relative Strength Index")
        return 14;
    if (name == u"Commodity Channel Index")
        return 20;
    if (name == u"Moving Average" || name == u"Moving Average Exponential" || name == u"On Balance Volume")
        return 9;
    return std::nullopt;
}

} // namespace

qint64 NativeStudyFrame::period(QStringView key, qint64 fallback) const
{
    double value = double(fallback);
    if (const double *given = numericInputs.find(key)) {
        if (!std::isfinite(*given) || *given != std::floor(*given))
            throw NativeStudyArgumentError(key.toString(), *given);
        value = *given;
    }
    // Checked as a real first, so a huge whole number fails here instead of overflowing.
    checkPeriod(value);
    return qint64(value);
}

double NativeStudyFrame::scalar(QStringView key, double fallback) const
{
    const double value = numericInputs.value(key, fallback);
    if (!std::isfinite(value) || std::abs(value) > 10000)
        throw NativeStudyArgumentError(key.toString(), value);
    return value;
}

QString NativeStudyFrame::option(QStringView key, const QString &fallback) const
{
    const QString *given = options.find(key);
    return given ? *given : fallback;
}

namespace {
QStringList studyNames(std::initializer_list<std::span<const NativeEngineStudy>> families)
{
    QStringList names;
    for (const auto family : families) {
        for (const auto &study : family)
            names.append(QString::fromLatin1(study.name));
    }
    return names;
}
} // namespace

QStringList NativeStudyEngine::engineStudyNames()
{
    return studyNames({nativeAverageStudies(), nativeOscillatorStudies()});
}

QStringList NativeStudyEngine::fallbackStudyNames()
{
    return studyNames({nativeExtendedStudies(), nativeAdditionalStudies()});
}

NativeStudyResult NativeStudyEngine::calculate(const QString &name,
                                               std::span<const Bar> bars,
                                               bool auxiliaryPlots,
                                               const NativeNumericInputs &numericInputs,
                                               const NativeStudyOptions &options) const
{
    if (bars.size() > kMaximumBars)
        throw NativeStudyArgumentError(QStringLiteral("Study history exceeds the bounded chart cache"));

    const NativeEngineStudy *study = engineStudies().value(name, nullptr);
    clearUpperVectorState();
    const QString *sourceText = options.find(u"source");
    const PriceSource source = sourceText ? priceSource(*sourceText) : PriceSource::close;

    // Only the columns the study reads are built. The calculators for other names take every column.
    unsigned wanted = study ? study->columns : kAllColumns;
    if (wanted & kPriceColumn)
        wanted |= sourceColumns(source);
    if (wanted & kMedianColumn)
        wanted |= kHighColumn | kLowColumn;
    if (wanted & kTypicalColumn)
        wanted |= kHighColumn | kLowColumn | kCloseColumn;

    const std::size_t count = bars.size();
    const auto column = [&](unsigned bit) { return wanted & bit ? SeriesBuffer(count) : SeriesBuffer(); };
    SeriesBuffer open = column(kOpenColumn), high = column(kHighColumn), low = column(kLowColumn),
                 close = column(kCloseColumn), volume = column(kVolumeColumn);
    const Columns target{open.data(), high.data(), low.data(), close.data(), volume.data()};
    if (!kScans[wanted & 31u](bars.data(), count, target))
        throw NativeStudyArgumentError(QStringLiteral("Ordered finite OHLCV bars required"));

    if (sourceText && *sourceText != u"close" && !takesSource(name))
        throw NativeStudyUnavailable(QStringLiteral("Selected source is not supported by this study yet"));
    if (source == PriceSource::unknown)
        throw NativeStudyUnavailable(QStringLiteral("Unknown price source"));

    NativeStudyFrame frame{bars, numericInputs, options};
    frame.open = open;
    frame.high = high;
    frame.low = low;
    frame.close = close;
    frame.volume = volume;
    frame.length = frame.period(u"length", 14);

    SeriesBuffer median, typical, price;
    const double *h = high.data(), *l = low.data(), *c = close.data(), *o = open.data();
    if (wanted & kMedianColumn) {
        median = SeriesBuffer(count);
        for (std::size_t i = 0; i < count; ++i)
            median[i] = (h[i] + l[i]) / 2;
        frame.median = median;
    }
    if (wanted & kTypicalColumn) {
        typical = SeriesBuffer(count);
        for (std::size_t i = 0; i < count; ++i)
            typical[i] = (h[i] + l[i] + c[i]) / 3;
        frame.typical = typical;
    }
    if (wanted & kPriceColumn) {
        switch (source) {
        case PriceSource::close:
            frame.price = frame.close;
            break;
        case PriceSource::open:
            frame.price = frame.open;
            break;
        case PriceSource::high:
            frame.price = frame.high;
            break;
        case PriceSource::low:
            frame.price = frame.low;
            break;
        case PriceSource::hl2:
            if (frame.median.empty() && count > 0) {
                price = SeriesBuffer(count);
                for (std::size_t i = 0; i < count; ++i)
                    price[i] = (h[i] + l[i]) / 2;
                frame.price = price;
            } else {
                frame.price = frame.median;
            }
            break;
        case PriceSource::hlc3:
            price = SeriesBuffer(count);
            for (std::size_t i = 0; i < count; ++i)
                price[i] = (h[i] + l[i] + c[i]) / 3;
            frame.price = price;
            break;
        case PriceSource::ohlc4:
            price = SeriesBuffer(count);
            for (std::size_t i = 0; i < count; ++i)
                price[i] = (o[i] + h[i] + l[i] + c[i]) / 4;
            frame.price = price;
            break;
        case PriceSource::unknown:
            break;
        }
    }

    if (!study)
        throw NativeStudyUnavailable(name + QStringLiteral(" has not passed native implementation and equivalence checks"));
    NativeStudyOutput output = study->calculate(frame);

    // Completion: the optional smoothing line, the display offset and the input snapshot.
    NativeStudyMap<NativeSeries> plots = std::move(output.series);
    if (auxiliaryPlots && !plots.empty()) {
        if (const auto fallback = smoothingFallback(name)) {
            const qint64 length = frame.period(u"smoothingLength", *fallback);
            const QString type = frame.option(u"smoothingLine", QStringLiteral("SMA"));
            plots.insert(QStringLiteral("Smoothed MA"), movingAverage(plots.begin()->second, length, type));
        }
    }
    const double offset = displayOffset(name, numericInputs);
    NativeStudyMap<int> offsets = std::move(output.offsets);
    if (offset != 0) {
        for (const auto &plot : plots)
            offsets.insert(plot.first, int(offset));
    }
    NativeStudyMap<NativeSnapshotValue> snapshot;
    snapshot.insert(QStringLiteral("length"), double(frame.length));
    for (const auto &input : numericInputs)
        snapshot.insert(input.first, input.second);
    for (const auto &option : options)
        snapshot.insert(option.first, option.second);
    return NativeStudyResult(name, std::move(plots), output.overlay, output.volume, std::move(offsets),
                             std::move(snapshot));
}

} // namespace dez::chart
