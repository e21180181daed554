#pragma once

#include "kelvaro_workspace/core/native_chart/model/chart_appearance.h"
#include "kelvaro_workspace/core/native_chart/view/native_view_geometry.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

class QPainter;

namespace dez {

class ChartAnnotationCache;
class NativeCompanyChartData;
class NativeCompanyGeometry;

// The overlays marked as backgrounds, as full-height time bands beneath the candles, whatever the
// visibility switches say. x maps a time to the plot's x.
void paintNativeCompanyBackgrounds(QPainter &canvas, const NativeCompanyChartData &data, bool dark,
                                   const std::function<double(double)> &x, double plotHeight, double plotWidth);

// Above the candles, studies and drawings: the moving average, the overlays the switches let
// through (countdowns counted against now; none while real-time analysis is off), their labels
// with leader lines, and the company order blocks, whose labels join placed. A view that keeps
// `labels` between paints places the labels again only when they or its pane change; `mapping`
// is the key of the pane the geometry maps through.
void paintNativeCompanyData(QPainter &canvas, const NativeCompanyChartData &data, const NativeCompanyGeometry &geometry,
                            bool dark, const std::optional<QDateTime> &now, QList<QRectF> &placed, bool showLabels,
                            const NativeCompanyVisibility &visibility, ChartAnnotationCache *labels = nullptr,
                            const std::optional<NativeViewLayoutKey> &mapping = std::nullopt);

// The overlays to show under the switches, in their order; "levels:" texts spell out PDH and PDL.
QList<QJsonObject> visibleNativeCompanyOverlays(const QList<QJsonObject> &overlays,
                                                const NativeCompanyVisibility &visibility);

// The part of the segment inside the rectangle, or none.
std::optional<std::pair<QPointF, QPointF>> clipNativeCompanySegment(QPointF start, QPointF end, const QRectF &rect);

// "hh:mm:ss" until countdownAt (epoch seconds), empty once passed, beyond a day, or without a time.
QString nativeCompanyCountdown(double countdownAt, const std::optional<QDateTime> &now);

// The texts of the answer's countdowns as they read at now, in the answer's order: what of the
// maker's overlays a clock tick can change.
QStringList nativeCompanyCountdownTexts(const NativeCompanyChartData &data, const std::optional<QDateTime> &now);

// The time company countdowns count against: the server-corrected clock while real-time analysis
// is on (the server sets countdownAt by its own clock), else none.
std::optional<QDateTime> nativeCompanyCountdownClock(bool realtimeAnalysis);

} // namespace dez
