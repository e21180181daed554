#pragma once

// What the engine hands the studies it computes itself, and the local operations they share.
// Internal to the study engine.

#include "kelvaro_workspace/core/chart_data/bar.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_result.h"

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
