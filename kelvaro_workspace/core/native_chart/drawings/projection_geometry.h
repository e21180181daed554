#pragma once

#include "kelvaro_workspace/core/native_chart/drawings/drawing_projection.h"

#include <optional>
#include <utility>

namespace dez {

// The construction context of one channel, Gann, Fibonacci, pattern or forecast projection: the
// drawing, the viewport and the list the call returns. Screen space: y grows downwards.
class NativeGeometry {
public:
    NativeGeometry(const NativeDrawing &drawing, const NativeDrawingViewport &viewport)
        : d(drawing)
        , v(viewport)
    {
    }

    const NativeDrawing &d;
    const NativeDrawingViewport &v;
    QList<NativePrimitive> out;

    void line(QPointF a, QPointF b, std::optional<bool> dashed = std::nullopt,
              std::optional<double> opacity = std::nullopt);
    void path(QList<QPointF> points, std::optional<double> opacity = std::nullopt);
    // Filled while the drawing shows its background.
    void polygon(QList<QPointF> points, std::optional<QString> tone = std::nullopt);
    // A filled band or fan beneath everything drawn so far.
    void underlay(QList<QPointF> points);
    // The text's box has its top-left corner at the point; nothing for an empty text.
    void label(QPointF at, const QString &text, double scale = 1, std::optional<QString> tone = std::nullopt);
    // A label on a box 12 by 8 pixels larger than the text.
    void boxLabel(QPointF at, const QString &text, std::optional<QString> tone = std::nullopt);
    // The half-line from a through b up to the plot border; the end of the line drawn, none when
    // the start already lies beyond the border that way.
    std::optional<QPointF> ray(QPointF a, QPointF b);
    // The segment with its ends moved to the plot's left and right edges as asked.
    std::pair<QPointF, QPointF> extended(QPointF a, QPointF b) const { return extended(a, b, d.extendLeft(), d.extendRight()); }
    std::pair<QPointF, QPointF> extended(QPointF a, QPointF b, bool left, bool right) const;
    void arrowHead(QPointF from, QPointF to);
    // The dashed guide between two points with its ratio text, only while ratios are shown.
    void ratioGuide(QPointF a, QPointF b, const QString &text);
    QString price(double value) const { return nativeDrawingPriceText(v, value); }
};

inline QPointF nativeMix(QPointF a, QPointF b, double t) { return a + (b - a) * t; }
// |a ÷ b| with 3 decimals, "n/a" for a denominator of about nothing.
QString nativeDrawingRatio(double a, double b);

} // namespace dez
