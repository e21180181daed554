#pragma once

// What the engine hands the studies it computes itself, and the local operations they share.
// Internal to the study engine.

#include "kelvaro_workspace/core/chart_data/bar.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_result.h"

#include <algorithm>
#include <span>

namespace dez::chart {

// The bar columns a study reads; the engine fills only those.
enum NativeStudyColumn : unsigned {
    kOpenColumn = 1u << 0,
    kHighColumn = 1u << 1,
    kLowColumn = 1u << 2,
    kCloseColumn = 1u << 3,
    kVolumeColumn = 1u << 4,
    kMedianColumn = 1u << 5,  // (high + low) / 2
    kTypicalColumn = 1u << 6, // (high + low + close) / 3
    kPriceColumn = 1u << 7,   // the price source
    kAllColumns = (1u << 8) - 1,
};

// One calculation's bars, inputs and the series built from them. Columns a study did not ask for
// are empty.
struct NativeStudyFrame {
    std::span<const Bar> bars;
    const NativeNumericInputs &numericInputs;
    const NativeStudyOptions &options;
    SeriesView price{};
    SeriesView open{};
    SeriesView high{};
    SeriesView low{};
    SeriesView close{};
    SeriesView volume{};
    SeriesView median{};
    SeriesView typical{};
    qint64 length = 14;

    std::size_t size() const { return bars.size(); }
    // A whole-number input: present, it must be finite and whole; then it (or the fallback) must lie
    // within 1 to 10,000.
    qint64 period(QStringView key, qint64 fallback) const;
    // A real input: it (or the fallback) must be finite with a magnitude of at most 10,000.
    double scalar(QStringView key, double fallback) const;
    QString option(QStringView key, const QString &fallback) const;
};

// What a study computes, before the engine completes it into a result.
struct NativeStudyOutput {
    NativeStudyMap<NativeSeries> series;
    bool overlay = false;
    bool volume = false;
    NativeStudyMap<int> offsets;
};

struct NativeEngineStudy {
    const char *name;
    unsigned columns;
    NativeStudyOutput (*calculate)(const NativeStudyFrame &frame);
};

// The studies of the two families, in the order of their tables.
std::span<const NativeEngineStudy> nativeAverageStudies();
std::span<const NativeEngineStudy> nativeOscillatorStudies();
// The two fallback calculators, asked in this order for a name the engine does not compute itself;
// their names do not overlap.
std::span<const NativeEngineStudy> nativeExtendedStudies();
std::span<const NativeEngineStudy> nativeAdditionalStudies();

// Windowed fallback studies cost window x bars; above 24,000,000 they are refused with the message.
void requireWindowBudget(qint64 window, std::size_t bars, const char *message);
// An output drawn over the price.
NativeStudyOutput overlayOutput();

// out[i] = term(i, 0) + ... + term(i, n - 1), summed in that order, for every bar i from n - 1; NaN
// before. Term by term across a block of bars, so the inner loop runs over bars and vectorises.
template <typename Term>
SeriesBuffer windowSums(std::size_t count, std::size_t n, Term term)
{
    SeriesBuffer out = series::emptySeries(count);
    double *o = out.data();
    constexpr std::size_t kBlock = 1024;
    for (std::size_t start = n - 1; start < count; start += kBlock) {
        const std::size_t end = std::min(count, start + kBlock);
        std::fill(o + start, o + end, 0.0);
        for (std::size_t k = 0; k < n; ++k) {
            for (std::size_t i = start; i < end; ++i)
                o[i] += term(i, k);
        }
    }
    return out;
}

// f(value, input) of each usable value of x. The real input is read only when x has a usable value,
// so a series without any never checks it.
template <typename F>
SeriesBuffer mapWithInput(const NativeStudyFrame &frame, SeriesView x, QStringView key, double fallback, F f)
{
    const bool any = std::any_of(x.begin(), x.end(), usable);
    const double input = any ? frame.scalar(key, fallback) : fallback;
    return series::mapSeries(x, [&](double v) { return f(v, input); });
}

// "SMA", "EMA" or "WMA"; a weighted average starts one bar after its first complete window.
SeriesBuffer movingAverage(SeriesView x, qint64 n, QStringView type);
// 100 x (price - lowest low) / (highest high - lowest low), NaN where the range is 0.
SeriesBuffer stochastic(SeriesView price, SeriesView high, SeriesView low, qint64 n);
// Per bar, ((price - low) - (high - price)) / (high - low) x volume; 0 where high equals low.
SeriesBuffer moneyFlow(const NativeStudyFrame &frame);
SeriesBuffer tema(SeriesView price, qint64 n);
// 100 x (price / price n bars back - 1).
SeriesBuffer roc(SeriesView price, qint64 n);
SeriesBuffer ratio(SeriesView a, SeriesView b, double scale = 1.0);
SeriesBuffer sub(SeriesView a, SeriesView b);
SeriesBuffer add(SeriesView a, SeriesView b);

} // namespace dez::chart
