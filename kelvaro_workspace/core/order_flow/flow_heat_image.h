#pragma once

#include "kelvaro_workspace/core/order_flow/flow_series.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <memory>
#include <optional>

namespace dez::flow {

// 256 premultiplied colours packed R, G, B, alpha from the high byte down; entry 0 is transparent.
using FlowHeatTable = std::array<quint32, 256>;

// The heat colours of a theme shaped by contrast and intensity; the same table is handed out again
// for the same values while it stays in the cache of at most nine.
std::shared_ptr<const FlowHeatTable> flowHeatColours(bool dark, double contrast, double intensity);

// Whole-number division rounding towards minus infinity, for times and prices before zero too.
qint64 flowFloorDiv(qint64 a, qint64 b);

// A size of resting XAU for the heat legend and readouts.
QString flowXau(double value);

// The heat columns a window needs, copied out of the series so that a worker can read them.
struct FlowHeatSource {
    qint64 span = 1000;
    qint64 heatGroup = 0;
    QList<FlowHeatColumn> columns; // stored columns at or after the first slot and before the end
    std::optional<FlowHeatColumn> live;
    static FlowHeatSource of(const FlowSeries &series, qint64 from, qint64 to);
};

// One RGBA image of the heat columns in a window, highest price at the top.
struct FlowHeatPixels {
    QByteArray pixels;
    int width = 0;
    int height = 0;
    qint64 from = 0;
    qint64 lowRow = 0;
    int lowByte = 0;
    int highByte = 0;
};

// None when there are no heat rows, no column in the window or nothing resting there.
std::optional<FlowHeatPixels> flowHeatPixels(const FlowHeatSource &source, qint64 from, qint64 to, double lowPrice,
                                             double highPrice, double minDepth, const FlowHeatTable &palette);
std::optional<FlowHeatPixels> flowHeatPixels(const FlowSeries &series, qint64 from, qint64 to, bool dark,
                                             double lowPrice, double highPrice, double contrast, double intensity,
                                             double minDepth);

} // namespace dez::flow
