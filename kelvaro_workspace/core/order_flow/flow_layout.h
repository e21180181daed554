#pragma once

#include "kelvaro_workspace/core/order_flow/flow_series.h"
#include "kelvaro_workspace/core/order_flow/flow_settings.h"
#include "kelvaro_workspace/core/order_flow/flow_strong_levels.h"

#include <QJsonObject>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <utility>

namespace dez::flow {

// The geometry of one frame of an order-flow chart, computed once per build and shared by every
// painter of the frame so that all layers agree to the pixel.
struct FlowLayout {
    static constexpr double kPriceColumn = 64;
    static constexpr double kTimeStrip = 18;

    QSizeF size;
    QRectF plot;
    QRectF footer;
    FlowViewport viewport;
    double low = 0;
    double high = 0;
    double depthWidth = 0;
    QList<FlowBar> bars;

    struct Inputs {
        bool compact = false;
        bool rowsMode = false;
        QList<double> fit;
        qint64 right = 0;
        double barWidth = 96;
        double depthWidth = 0;
        double offset = 0;
        double stretch = 1;
        QSizeF size;
        QList<FlowStrongLevel> strong;
    };
    static FlowLayout compute(const Inputs &inputs, const FlowSeries &series, const FlowSettings &settings);

    double y(double price) const;
    double priceAt(double y) const;
};

// The bar width a chart of plot width W uses: the stored width of the mode, the untouched defaults
// shrunk on narrow charts, kept within a range that stays valid at any width.
double flowBarWidthFor(double plotWidth, const FlowSettings &settings,
                       const std::optional<std::pair<double, double>> &fixedRange = std::nullopt);

bool flowLevelSelectionMatches(const FlowStrongContext &context, const QJsonObject &snapshot,
                               const FlowSettings &settings);
// The levels of the context (the controller's strongContext()) that the chart shows.
QList<FlowStrongLevel> flowSelectedStrongLevels(const FlowStrongContext &context, const QJsonObject &snapshot,
                                                const FlowSettings &settings);
// The span of the count newest bars of the snapshot, the end of the last bar included.
std::optional<std::pair<double, double>> flowVisibleTimeRange(const std::optional<QJsonObject> &snapshot,
                                                              std::optional<int> count = std::nullopt);
// The same from the start times of the snapshot's bars, in order, and its timeframe.
std::optional<std::pair<double, double>> flowVisibleTimeRange(const QList<double> &barTimes, double timeframe,
                                                              std::optional<int> count = std::nullopt);

} // namespace dez::flow
