#pragma once

#include "kelvaro_workspace/core/chart_data/bar.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawings.h"
#include "kelvaro_workspace/core/native_chart/drawings/forecast.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace dez {

class NativeVolumeDrawingCache;

// One plot as drawing projection sees it; built afresh for every paint and every edit.
struct NativeDrawingViewport {
    // Equal exactly while the mappings and the plot size are unchanged; none turns the stroke cache off.
    std::optional<quint64> layoutKey;
    double width = 0;
    double height = 0;
    std::function<double(double)> x;
    std::function<double(double)> y;
    std::function<QSizeF(const QString &, double)> measureText; // may be empty: sizes are estimated
    std::function<QString(double)> formatPrice;                 // may be empty or answer an empty text
    QList<Bar> bars;
    QString dataKey;
    // The chart view's volume data, kept over paints; none computes the volume drawings afresh.
    std::shared_ptr<NativeVolumeDrawingCache> volumeCache;
    QList<NativeForecastBar> forecastBars; // what forecasts are scored against
    std::optional<double> nowSeconds;
    std::optional<double> intervalSeconds;
    std::function<double(double)> barIndexAtTime; // may be empty
    std::function<double(double)> timeAtBarIndex; // may be empty

    QPointF project(const NativeAnchor &anchor) const { return QPointF(x(anchor.time), y(anchor.price)); }
};

// How a primitive departs from its drawing's own style; unset values follow the drawing.
struct NativePrimitiveStyle {
    QString text;
    double textSize = 14;
    bool fill = false;
    std::optional<QString> tone; // "positive", "negative", "pending" or "muted"
    std::optional<bool> dashed;
    std::optional<double> opacity;
    std::optional<double> fillOpacity;
    std::optional<QString> color; // "#RRGGBB"
    bool stroke = true;
    std::optional<double> lineWidth;
    std::optional<double> maxTextWidth;
    std::optional<QString> lineStyle; // "dotted" or "dashed"
};

// One screen primitive of a projected drawing: "line", "path" or "polygon" through its points, or
// "text" with its box's top-left and bottom-right corners. Throws NativeChartArgumentError
// "Non-finite projected geometry" for a point that is not finite.
struct NativePrimitive {
    NativePrimitive(QString kind, QList<QPointF> points, NativePrimitiveStyle style = {});
    QString kind;
    QList<QPointF> points;
    NativePrimitiveStyle style;
};

// The drawing as primitives in painting order. Throws NativeChartArgumentError for a bad viewport
// ("Finite positive viewport required"), too few anchors ("trend_line needs 2 anchors") or
// non-finite geometry, and NativeDrawingUnavailable for a tool nothing projects.
QList<NativePrimitive> projectNativeDrawing(const NativeDrawing &drawing, const NativeDrawingViewport &viewport);

// A projected freehand stroke as it shows: nothing when wholly off the plot (with margin), points
// closer than 1.5 pixels dropped, then simplified.
QList<QPointF> nativeStrokeOnScreen(const QList<QPointF> &points, double width, double height, double margin);
// Douglas–Peucker within 0.4 pixels; the first and last points always stay.
QList<QPointF> simplifyNativeStroke(const QList<QPointF> &points);
// "1 d 1 h", "2 min 5 s", "0 s": the larger two units of a duration.
QString nativeElapsedLabel(double seconds);
// The construction helpers every projection shares.
// The price or price difference in the chart's own text, else with 3 decimals (6 below 1).
QString nativeDrawingPriceText(const NativeDrawingViewport &viewport, double value);
// A text's box by the viewport's measurer, else estimated: 0.6 × size per character of the longest
// line (at most 600 when capped) by 1.3 × size per line.
QSizeF nativeDrawingTextSize(const NativeDrawingViewport &viewport, const QString &text, double size, bool capped);
// The part of the line through a and b inside the plot (from a when left is off, to b when right is
// off, else unbounded that way), then with arrow two 9-pixel strokes of a head at its far end;
// nothing when the line misses the plot, and a to b alone when the two points are equal.
QList<std::pair<QPointF, QPointF>> nativeClippedLine(const NativeDrawingViewport &viewport, QPointF a, QPointF b,
                                                     bool left = false, bool right = false, bool arrow = false);
// Throws NativeChartArgumentError "<tool> needs <count> anchors" when have is less than count.
void requireNativeAnchors(const NativeDrawing &drawing, qsizetype have, int count);
// How many stroke layouts have been computed (not found in the cache) so far.
quint64 nativeStrokeLayoutsComputed();

} // namespace dez
