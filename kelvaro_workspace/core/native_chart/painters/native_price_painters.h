#pragma once

#include "kelvaro_workspace/core/chart_data/bar.h"
#include "kelvaro_workspace/core/native_chart/model/plot_appearance.h"
#include "kelvaro_workspace/core/native_chart/studies/native_volume_profile.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <span>

class QPainter;
class QPainterPath;

namespace dez {

class NativeChartAppearance;

// The chart view's geometry, handed in per frame: the centre x of a bar slot, the x of a time in
// epoch seconds and the y of a price.
using NativeIndexToX = std::function<double(int)>;
using NativeTimeToX = std::function<double(double)>;
using NativePriceToY = std::function<double(double)>;

// The candles of bar indexes start … end (exclusive), in the plot's coordinates. Company bar
// colours (by bar index) paint body, wicks and border of their bars.
void paintNativeCandles(QPainter &canvas, std::span<const Bar> bars, const NativeChartAppearance &appearance,
                        const QHash<int, QColor> &companyColors, int end, int start, double spacing,
                        const NativeIndexToX &xIndex, const NativePriceToY &y);

// "#RRGGBB" with the opacity as its alpha.
QColor nativePlotColor(QStringView color, double opacity);

// Pieces of `dash` px every `dash + gap` px along one stretch of points, the pattern starting anew
// at its first point, running on over its corners, and the last piece cut at its end. Unlike a
// dashed pen, the pattern does not scale with the line width.
void addNativeDashes(QPainterPath &out, const QList<QPointF> &stretch, double dash, double gap);

// One study plot on the price scale: value k belongs to bar offset + k; a value that is not finite
// breaks a line. zeroY is the y of the price 0, the base of histogram columns.
void paintNativePlot(QPainter &canvas, std::span<const double> values, int end, int offset, int start,
                     const NativePlotAppearance &appearance, double spacing, double zeroY, const NativeIndexToX &xIndex,
                     const NativePriceToY &y);

// Where one profile row's bar is drawn, and the share of its volume that went up.
struct NativeProfileRowGeometry {
    int rowIndex = 0;
    QRectF rect;
    double upShare = 0;
    friend bool operator==(const NativeProfileRowGeometry &, const NativeProfileRowGeometry &) = default;
};

// The row bars of a profile over its time span; empty when nothing would show.
QList<NativeProfileRowGeometry> nativeProfileGeometry(const NativeProfileAppearance &appearance,
                                                      const chart::NativeVolumeProfile &profile, const NativeTimeToX &x,
                                                      const NativePriceToY &y, double spacing, double plotWidth);

// The profile's rows beneath the candles, then its point-of-control and value-area lines with
// their labels when both the appearance and the chart show labels.
void paintNativeProfile(const NativeProfileAppearance &appearance, QPainter &canvas, bool dark, bool chartLabels,
                        const chart::NativeVolumeProfile &profile, const NativeTimeToX &x, double spacing,
                        double plotHeight, double plotWidth, const NativePriceToY &y);

} // namespace dez
