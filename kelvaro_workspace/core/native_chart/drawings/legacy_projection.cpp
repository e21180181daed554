/*
 * Builds the first-geometry shapes of the Gann, Fibonacci, pitchfan and projection tools. Anchors
 * are projected to pixels once, their count is checked, and a chain of tool names picks the
 * construction, which appends to the output list through the Legacy helper. Most shapes work on
 * screen points, but time zones and the trend extension compute in time and price first and then
 * map the result. A tool that matches no branch yields an empty list.
 */
#include "kelvaro_workspace/core/native_chart/drawings/legacy_projection.h"

#include <cmath>
#include <numbers>

namespace dez {

namespace {
// Holds references, so the drawing and viewport must outlive it, and collects primitives in
// drawing order.
class Legacy {
public:
    Legacy(const NativeDrawing &drawing, const NativeDrawingViewport &viewport)
        : d(drawing)
        , v(viewport)
    {
    }
    const NativeDrawing &d;
    const NativeDrawingViewport &v;
    QList<NativePrimitive> out;

    void line(QPointF a, QPointF b) { out.append(NativePrimitive(QStringLiteral("line"), {a, b})); }
    void path(QList<QPointF> points) { out.append(NativePrimitive(QStringLiteral("path"), std::move(points))); }
    // The clipping decides how many segments there are: none for a ray that misses the plot, and
    // extra ones for an arrow head.
    void infinite(QPointF a, QPointF b, bool right, bool arrow)
    {
        for (const auto &[from, to] : nativeClippedLine(v, a, b, false, right, arrow))
            line(from, to);
    }
    void text(QPointF at, const QString &label)
    {
        NativePrimitiveStyle style;
        style.text = label;
        style.textSize = d.textSize();
        // The second point is the opposite corner of the measured text box, so the label extends
        // right and down from its position.
        const QSizeF size = nativeDrawingTextSize(v, label, d.textSize(), true);
        out.append(NativePrimitive(QStringLiteral("text"), {at, at + QPointF(size.width(), size.height())}, style));
    }
};

const QList<double> kGannFan{0.125, 0.25, 0.5, 1, 2, 4, 8};
const QList<double> kSpeedFan{0.382, 0.5, 0.618, 1};
const QList<int> kTimeZones{0, 1, 2, 3, 5, 8, 13, 21, 34};
} // namespace

QList<NativePrimitive> projectLegacyNativeDrawing(const NativeDrawing &drawing, const NativeDrawingViewport &viewport)
{
    Legacy f(drawing, viewport);
    const QString &tool = drawing.tool();
    const QList<NativeAnchor> &a = drawing.anchors();
    QList<QPointF> p;
    p.reserve(a.size());
    for (const NativeAnchor &anchor : a)
        p.append(viewport.project(anchor));
    const bool threeAnchors = tool == u"fib_trend_ext" || tool == u"fib_trend_time";
    // Must come before the branches, which index p and a without checking.
    requireNativeAnchors(drawing, p.size(), threeAnchors ? 3 : 2);

    if (tool == u"gannbox" || tool == u"gannbox_square" || tool == u"gannbox_fixed") {
        NativePrimitiveStyle outline;
        outline.fill = false;
        f.out.append(NativePrimitive(QStringLiteral("polygon"),
                                     {p[0], QPointF(p[1].x(), p[0].y()), p[1], QPointF(p[0].x(), p[1].y())}, outline));
        for (double k : {0.25, 0.5, 0.75}) {
            const double x = p[0].x() + (p[1].x() - p[0].x()) * k;
            f.line(QPointF(x, p[0].y()), QPointF(x, p[1].y()));
            const double y = p[0].y() + (p[1].y() - p[0].y()) * k;
            f.line(QPointF(p[0].x(), y), QPointF(p[1].x(), y));
        }
        f.line(p[0], p[1]);
        f.line(QPointF(p[1].x(), p[0].y()), QPointF(p[0].x(), p[1].y()));
    } else if (tool == u"gannbox_fan" || tool == u"fib_speed_resist_fan" || tool == u"pitchfan") {
        // Each ratio scales the vertical distance at the second anchor's x. From (100, 100) to
        // (300, 200), ratio 0.5 aims at (300, 150).
        for (double r : tool == u"gannbox_fan" ? kGannFan : kSpeedFan)
            f.infinite(p[0], QPointF(p[1].x(), p[0].y() + (p[1].y() - p[0].y()) * r), true, false);
    } else if (tool == u"fib_circles" || tool == u"fib_speed_resist_arcs") {
        const double d = std::hypot(p[1].x() - p[0].x(), p[1].y() - p[0].y());
        const bool circles = tool == u"fib_circles";
        // 64 steps for a full turn and 32 for a half give the same angle per step. Screen y grows
        // downward, so the half ring is the lower one.
        const int n = circles ? 64 : 32;
        const double span = circles ? 2 * std::numbers::pi : std::numbers::pi;
        for (double level : drawing.levels()) {
            // Written as a negation so that NaN is skipped too. Levels are neither sorted nor
            // merged: 1, 0, −0.5, 0.5, 1 draws three rings.
            if (!(level > 0))
                continue;
            QList<QPointF> ring;
            ring.reserve(n + 1);
            for (int i = 0; i <= n; ++i) {
                const double theta = i * span / n;
                ring.append(p[0] + QPointF(level * d * std::cos(theta), level * d * std::sin(theta)));
            }
            f.path(std::move(ring));
        }
    } else if (tool == u"fib_spiral") {
        const double d = std::hypot(p[1].x() - p[0].x(), p[1].y() - p[0].y());
        const double phi = std::atan2(p[1].y() - p[0].y(), p[1].x() - p[0].x());
        QList<QPointF> spiral;
        spiral.reserve(129);
        for (int i = 0; i <= 128; ++i) {
            // The radius grows by 1.618 per half turn, from d / 2.618 at i = 0. At i = 64 it
            // equals d after one full turn, so the curve passes through the second anchor.
            const double radius = d * std::pow(1.618, i / 32.0 - 2);
            const double angle = phi + i * std::numbers::pi / 32;
            spiral.append(p[0] + QPointF(radius * std::cos(angle), radius * std::sin(angle)));
        }
        f.path(std::move(spiral));
    } else if (tool == u"fib_timezone" || tool == u"fib_trend_time") {
        const double base = tool == u"fib_timezone" ? a[0].time : a[2].time;
        // The step is in time and may be zero or negative; the zones then coincide or run to the
        // left.
        const double step = a[1].time - a[0].time;
        for (int n : kTimeZones) {
            const double x = viewport.x(base + n * step);
            if (x < 0 || x > viewport.width)
                continue;
            f.line(QPointF(x, 0), QPointF(x, viewport.height));
            f.text(QPointF(x, 12), QString::number(n));
        }
    } else if (tool == u"fib_trend_ext") {
        for (double level : drawing.levels()) {
            const double y = viewport.y(a[2].price + (a[1].price - a[0].price) * level);
            // Reaches the second anchor's x if that is further right, but is at least 60 pixels
            // long.
            f.line(QPointF(p[2].x(), y), QPointF(std::max(p[2].x() + 60, p[1].x()), y));
            f.text(QPointF(p[2].x(), y), QString::number(level * 100, 'f', 1) + QLatin1Char('%'));
        }
    } else if (tool == u"projection") {
        f.infinite(p[0], p[1], false, true);
        f.text(p[1], drawing.text());
    }
    return f.out;
}

} // namespace dez
