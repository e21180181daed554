/*
 * Turns the Fibonacci drawings into lines, labels and fills in chart pixels. The entry function at
 * the end picks a family and an anchor count from the tool id, projects the anchors, checks their
 * number and calls one helper for that family. The helpers share a NativeGeometry, which carries
 * the drawing and viewport and collects the output in the order of the calls. They index the
 * projected anchors directly, so the count check has to come first. A tool outside these families
 * gives none.
 */
#include "kelvaro_workspace/core/native_chart/drawings/fibonacci_projection.h"

#include "kelvaro_workspace/core/native_chart/drawings/projection_geometry.h"

#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dez {

namespace {
// Neighbours in the result bound one band and the last is the largest, which the callers rely on.
// {1, 0.5, 1, 0} becomes {0, 0.5, 1}. Only exact repeats are dropped, so 0.618 and 0.6181 both
// stay.
QList<double> distinctSorted(const QList<double> &levels)
{
    QList<double> out;
    for (double w : levels) {
        if (!out.contains(w))
            out.append(w);
    }
    std::sort(out.begin(), out.end());
    return out;
}

void priceLevels(NativeGeometry &g, const QList<QPointF> &p)
{
    const NativeDrawing &d = g.d;
    const QList<NativeAnchor> &a = d.anchors();
    const bool retracement = d.tool() == u"fib_retracement";
    // Signed, so a falling move needs no case of its own: from 200 to 100 the range is -100 and
    // level 0.618 lies at 100 + 61.8 = 161.8.
    const double range = a[1].price - a[0].price;
    // the first geometry counted retracement levels from the other anchor
    const bool reverse = retracement && d.geometryVersion() == 1 ? !d.reverse() : d.reverse();
    // For a move from 100 to 200, level 0.618 of a retracement is 200 - 61.8 = 138.2, or 161.8
    // when reversed. An extension counts from the third anchor: at 150 it gives 211.8, or 88.2
    // when reversed.
    const auto levelPrice = [&](double w) {
        if (retracement)
            return reverse ? a[0].price + range * w : a[1].price - range * w;
        return reverse ? a[2].price - range * w : a[2].price + range * w;
    };
    // Extension levels start at the third anchor and run right by the width of the first leg,
    // whichever way that leg was drawn: legs from x 10 to 60 and a third anchor at 80 give 80 to
    // 130.
    const double x0 = retracement ? p[0].x() : p[2].x();
    const double x1 = retracement ? p[1].x() : p[2].x() + std::abs(p[1].x() - p[0].x());
    const QList<double> levels = distinctSorted(d.levels());
    QList<double> ys;
    for (double w : levels) {
        const double price = levelPrice(w);
        const double y = g.v.y(price);
        ys.append(y);
        const auto [from, to] = g.extended(QPointF(x0, y), QPointF(x1, y));
        g.line(from, to);
        g.label(QPointF(std::min(from.x(), to.x()) + 3, y - d.textSize() * 1.2),
                QString::number(w, 'f', 3) + QStringLiteral(" (") + g.price(price) + u')', 0.85);
    }
    // Min and max keep left before right when the second anchor lies left of the first. Bands fill
    // between neighbouring levels, so a single level has none.
    if (d.showBackground()) {
        const double left = d.extendLeft() ? 0 : std::min(x0, x1);
        const double right = d.extendRight() ? g.v.width : std::max(x0, x1);
        for (qsizetype i = 1; i < ys.size(); ++i)
            g.underlay({QPointF(left, ys[i - 1]), QPointF(right, ys[i - 1]), QPointF(right, ys[i]), QPointF(left, ys[i])});
    }
    g.line(p[0], p[1], true, 0.5);
    if (!retracement)
        g.line(p[1], p[2], true, 0.5);
}

// Whole levels without decimals, others in their shortest exact form (1.618 stays 1.618).
QString timeLevelText(double w)
{
    return QString::number(w, 'f', QLocale::FloatingPointShortest);
}

void timeLevels(NativeGeometry &g, const QList<QPointF> &p)
{
    const NativeDrawing &d = g.d;
    const QList<NativeAnchor> &a = d.anchors();
    const bool trend = d.tool() == u"fib_trend_time";
    // The trend tool counts from its third anchor, the plain one from its first; both take the
    // unit length from the first two.
    const double baseTime = trend ? a[2].time : a[0].time;
    // in bars where the chart maps them, so sessions and gaps keep the count
    const bool inBars = g.v.barIndexAtTime && g.v.timeAtBarIndex;
    // With anchors on bars 10 and 15 the span is 5, so level 8 falls on bar 10 + 40 = 50. Base and
    // span must be in the same unit, which is why one flag decides both.
    const double span = inBars ? g.v.barIndexAtTime(a[1].time) - g.v.barIndexAtTime(a[0].time) : a[1].time - a[0].time;
    const double base = inBars ? g.v.barIndexAtTime(baseTime) : baseTime;
    QList<double> xs;
    for (double w : d.levels()) {
        const double at = base + span * w;
        const double x = g.v.x(inBars ? g.v.timeAtBarIndex(at) : at);
        // Written as a negated range so that a NaN position is skipped along with those outside
        // the chart. Skipped levels add no x either, so bands lie only between visible lines.
        if (!(x >= 0 && x <= g.v.width))
            continue;
        g.line(QPointF(x, 0), QPointF(x, g.v.height));
        g.label(QPointF(x + 3, 12), timeLevelText(w), 0.85);
        xs.append(x);
    }
    if (d.showBackground()) {
        // The levels come in the drawing's own order, and a second anchor earlier than the first
        // reverses them, so the positions are sorted before neighbours are paired.
        std::sort(xs.begin(), xs.end());
        for (qsizetype i = 1; i < xs.size(); ++i)
            g.underlay({QPointF(xs[i - 1], 0), QPointF(xs[i], 0), QPointF(xs[i], g.v.height), QPointF(xs[i - 1], g.v.height)});
    }
    g.line(p[0], p[1], true, 0.5);
    if (trend)
        g.line(p[1], p[2], true, 0.5);
}

// Casts rays from the origin through points on the two sides of the box that meet at the far
// anchor. Price levels move the point along the vertical side, time levels along the horizontal
// one.
void speedFan(NativeGeometry &g, const QList<QPointF> &p)
{
    const NativeDrawing &d = g.d;
    const QPointF origin = d.reverse() ? p[1] : p[0];
    const QPointF far = d.reverse() ? p[0] : p[1];
    QSet<QString> directions;
    QList<QPointF> ends;
    const auto fanRay = [&](QPointF target, const QString &text) {
        const QPointF delta = target - origin;
        // A target on the origin has no direction to cast along.
        if (std::abs(delta.x()) + std::abs(delta.y()) < 1e-9)
            return;
        // Directions equal to ten decimals count as one ray, and the first label wins. The
        // diagonal is cast first, so a level 0 in either list adds no second ray or label.
        const QString key = QString::number(std::atan2(delta.y(), delta.x()), 'f', 10);
        if (directions.contains(key))
            return;
        directions.insert(key);
        if (const auto end = g.ray(origin, target))
            ends.append(*end);
        g.label(nativeMix(origin, target, 0.85), text, 0.75); // placed even when the ray was clipped away
    };
    fanRay(far, QStringLiteral("0"));
    for (double w : d.levels()) {
        // Level 0 is the far anchor's height and level 1 the origin's: with origin y 100 and far y
        // 0, level 0.5 gives 50. Grid lines are limited to 0 to 1, the levels inside the box.
        const double y = far.y() - w * (far.y() - origin.y());
        fanRay(QPointF(far.x(), y), QString::number(w, 'f', 3));
        if (d.showGrid() && w >= 0 && w <= 1)
            g.line(QPointF(origin.x(), y), QPointF(far.x(), y), true, 0.45);
    }
    for (double w : d.timeLevels()) {
        const double x = far.x() - w * (far.x() - origin.x());
        fanRay(QPointF(x, far.y()), QString::number(w, 'f', 3));
        if (d.showGrid() && w >= 0 && w <= 1)
            g.line(QPointF(x, origin.y()), QPointF(x, far.y()), true, 0.45);
    }
    if (d.showBackground() && ends.size() >= 2) {
        const auto angle = [origin](QPointF end) { return std::atan2(end.y() - origin.y(), end.x() - origin.x()); };
        // Ends arrive in level order, prices before times. Sorting by angle lets the outline sweep
        // round the origin, which is added afterwards because it has no angle of its own.
        std::stable_sort(ends.begin(), ends.end(), [&](QPointF a, QPointF b) { return angle(a) < angle(b); });
        ends.prepend(origin);
        g.underlay(ends);
    }
}

void rings(NativeGeometry &g, const QList<QPointF> &p)
{
    const NativeDrawing &d = g.d;
    const bool circles = d.tool() == u"fib_circles";
    // Circles are ellipses that at level 1 fit the box between the anchors: (0, 0) and (200, 100)
    // give centre (100, 50) and radii 100 and 50. Arcs are centred on the first anchor, and level
    // 1 passes through the second.
    const QPointF centre = circles ? nativeMix(p[0], p[1], 0.5) : p[0];
    const double distance = std::hypot(p[1].x() - p[0].x(), p[1].y() - p[0].y());
    const double rx = circles ? std::abs(p[1].x() - p[0].x()) / 2 : distance;
    const double ry = circles ? std::abs(p[1].y() - p[0].y()) / 2 : distance;
    const bool full = circles || d.fullCircles();
    const double side = circles || p[0].y() <= p[1].y() ? 1 : -1; // a half ring opens towards the second anchor
    // the angles are the same for every level
    const int steps = full ? 128 : 64;
    const double step = (full ? 2 : 1) * std::numbers::pi / steps;
    QList<QPointF> unit;
    unit.reserve(steps + 1);
    // Both ends are included, so a full ring has 129 points and the last closes it on the first.
    // Half rings use the same angle step with 65 points.
    for (int i = 0; i <= steps; ++i)
        unit.append(QPointF(std::cos(i * step), std::sin(i * step) * side));
    const auto ring = [&](double level) {
        QList<QPointF> points;
        points.reserve(unit.size());
        for (const QPointF &u : unit)
            points.append(QPointF(centre.x() + rx * level * u.x(), centre.y() + ry * level * u.y()));
        return points;
    };
    QList<double> levels;
    for (double w : distinctSorted(d.levels())) {
        // Zero would be a single point and a negative level a mirrored ring, so both are dropped.
        if (w > 0)
            levels.append(w);
    }
    if (d.showBackground() && !levels.isEmpty()) {
        // Only the largest ring is filled, since it covers the smaller ones.
        QList<QPointF> outline = ring(levels.last());
        if (!full)
            outline.prepend(centre);
        g.polygon(outline);
    }
    for (double w : levels) {
        g.path(ring(w));
        g.label(QPointF(centre.x(), centre.y() + w * ry * (full ? 1 : side)), QString::number(w, 'f', 3), 0.8);
    }
    g.line(p[0], p[1], true, 0.55);
}

void spiral(NativeGeometry &g, const QList<QPointF> &p)
{
    const double r = std::hypot(p[1].x() - p[0].x(), p[1].y() - p[0].y());
    // With both anchors on one pixel there is no start angle, and the logarithm below would divide
    // by zero.
    if (r <= 1e-9) {
        g.line(p[0], p[1]);
        return;
    }
    const double start = std::atan2(p[1].y() - p[0].y(), p[1].x() - p[0].x());
    const double sense = g.d.reverse() ? -1 : 1;
    const double phi = (std::sqrt(5.0) + 1) / 2;
    const double limit = std::max(r, 2 * std::hypot(g.v.width, g.v.height));
    // Solves r * phi^(i / 32) = limit for i. A limit of 10 r gives 32 * 4.785 = 153.1, so 154
    // steps. The limit is never below r, so the count can't be negative.
    const int count = int(std::ceil(32 * std::log(limit / r) / std::log(phi)));
    QList<QPointF> points{p[0]};
    points.reserve(count + 258);
    // the radius grows by phi each quarter turn, through the second anchor at i = 0
    for (int i = -256; i <= count; ++i) {
        const double u = i * std::numbers::pi / 64;
        const double radius = r * std::pow(phi, i / 32.0);
        points.append(p[0] + radius * QPointF(std::cos(sense * u + start), std::sin(sense * u + start)));
    }
    g.ray(p[0], p[1]);
    g.path(points);
}
} // namespace

// None means the tool belongs to no family here, which differs from a list of primitives.
std::optional<QList<NativePrimitive>> projectNativeFibonacciDrawing(const NativeDrawing &drawing,
                                                                    const NativeDrawingViewport &viewport)
{
    const QString &tool = drawing.tool();
    enum Family { Prices, Times, Fan, Rings, Spiral };
    Family family;
    int count = 2;
    if (tool == u"fib_retracement" || tool == u"fib_trend_ext") {
        family = Prices;
        count = tool == u"fib_trend_ext" ? 3 : 2;
    } else if (tool == u"fib_timezone" || tool == u"fib_trend_time") {
        family = Times;
        count = tool == u"fib_trend_time" ? 3 : 2;
    } else if (tool == u"fib_speed_resist_fan") {
        family = Fan;
    } else if (tool == u"fib_circles" || tool == u"fib_speed_resist_arcs") {
        family = Rings;
    } else if (tool == u"fib_spiral") {
        family = Spiral;
    } else {
        return std::nullopt;
    }
    NativeGeometry g(drawing, viewport);
    QList<QPointF> p;
    p.reserve(drawing.anchors().size());
    for (const NativeAnchor &a : drawing.anchors())
        p.append(viewport.project(a));
    // Has to stay ahead of the switch: a drawing with a single anchor is valid in itself, but the
    // helpers read p[1], and for the three-anchor tools p[2], without testing the size.
    requireNativeAnchors(drawing, p.size(), count);
    switch (family) {
    case Prices:
        priceLevels(g, p);
        break;
    case Times:
        timeLevels(g, p);
        break;
    case Fan:
        speedFan(g, p);
        break;
    case Rings:
        rings(g, p);
        break;
    case Spiral:
        spiral(g, p);
        break;
    }
    g.label(nativeMix(p[0], p[1], 0.5) + QPointF(4, 12), drawing.text());
    return g.out;
}

} // namespace dez
