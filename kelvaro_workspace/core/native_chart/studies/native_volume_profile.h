#pragma once

#include "kelvaro_workspace/core/chart_data/bar.h"

#include <QList>
#include <QString>

#include <optional>
#include <span>

namespace dez::chart {

// What a profile's volume counts: the chart's own bars, or the tick volume of lower-timeframe bars.
enum class NativeVolumeKind { chart, tick };

// A bar a profile can count: finite, later than the previous bar when there is one, with a volume of
// at least 0 and its high and low around its open and close.
bool isSoundProfileBar(const Bar &bar, const Bar *previous);

// One price row of a volume profile.
struct NativeProfileRow {
    double low = 0;
    double high = 0;
    double upVolume = 0;   // bars that closed at or above their open
    double downVolume = 0; // bars that closed below their open

    double volume() const { return upVolume + downVolume; }
    friend bool operator==(const NativeProfileRow &, const NativeProfileRow &) = default;
};

// The volume of a time range of bars by price row, with its point of control and value area.
// A pure calculation that may run on any thread.
struct NativeVolumeProfile {
    static constexpr int kMostBars = 120000;
    static constexpr int kMostRows = 500;

    QList<NativeProfileRow> rows; // lowest prices first; empty when no bar lies in the range
    std::optional<int> pointOfControl;
    std::optional<int> valueAreaLow;
    std::optional<int> valueAreaHigh;
    NativeVolumeKind kind = NativeVolumeKind::chart;
    qint64 start = 0;
    qint64 end = 0;

    // The sum of the rows' volumes, lowest row first.
    double total() const;

    // The bars are oldest first; a bar belongs to the range when start <= time <= end. With a
    // `rowSize` the rows align to multiples of that price step and their number follows from it.
    // Throws NativeStudyArgumentError with the sentence of the broken rule.
    static NativeVolumeProfile calculate(std::span<const Bar> bars, qint64 start, qint64 end, int rowCount,
                                         double valueArea, NativeVolumeKind kind,
                                         std::optional<double> rowSize = std::nullopt);
};

} // namespace dez::chart
