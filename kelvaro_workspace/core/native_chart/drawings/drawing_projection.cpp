/*
 * Turns a drawing's anchors, given as times and prices, into pixel primitives for one viewport.
 * projectNativeDrawing() passes volume tools, drawings on the older geometry and the remaining
 * tools to their own projections; what is left goes through a Frame, whose helpers append lines,
 * polygons, paths and texts to one list in call order. Brush strokes take a detour: they are
 * clipped, thinned and kept in a process-wide cache under the viewport's layout key. That cache
 * and its counter have no lock, so projection has to stay on one thread.
 */
#include "kelvaro_workspace/core/native_chart/drawings/drawing_projection.h"

#include "kelvaro_workspace/core/native_chart/drawings/drawing_tools.h"
#include "kelvaro_workspace/core/native_chart/drawings/legacy_projection.h"
#include "kelvaro_workspace/core/native_chart/drawings/volume_projection.h"
#include "kelvaro_workspace/core/native_chart/drawings/position_plan.h"
#include "kelvaro_workspace/core/native_chart/drawings/remaining_projection.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"

#include <QHash>
#include <QSet>

#include <cmath>
#include <numbers>

namespace dez {

namespace {
// Tools in this set get no extra label from projectNativeDrawing(). Without their entry, a tool
// that places its own text would show it twice.
const QSet<QString> &textBearingTools()
{
    static const QSet<QString> tools{
        QStringLiteral("text"),         QStringLiteral("anchored_text"), QStringLiteral("note"),
        QStringLiteral("anchored_note"), QStringLiteral("signpost"),     QStringLiteral("price_label"),
        QStringLiteral("price_note"),   QStringLiteral("balloon"),       QStringLiteral("comment"),
        QStringLiteral("text_note"),    QStringLiteral("callout"),       QStringLiteral("arrow_up"),
        QStringLiteral("arrow_down"),   QStringLiteral("arrow_left"),    QStringLiteral("arrow_right"),
        QStringLiteral("arrow_marker"), QStringLiteral("flag"),          QStringLiteral("icon"),
        QStringLiteral("emoji"),        QStringLiteral("sticker"),       QStringLiteral("long_position"),
        QStringLiteral("short_position")};
    return tools;
}

// The glyph shown while the drawing has no text of its own. The keys also decide which tools
// ownGeometry() treats as markers.
const QHash<QString, QString> &markerSymbols()
{
    static const QHash<QString, QString> symbols{
        {QStringLiteral("arrow_up"), QStringLiteral("\u2191")},    {QStringLiteral("arrow_down"), QStringLiteral("\u2193")},
        {QStringLiteral("arrow_left"), QStringLiteral("\u2190")},  {QStringLiteral("arrow_right"), QStringLiteral("\u2192")},
        {QStringLiteral("arrow_marker"), QStringLiteral("\u27a4")}, {QStringLiteral("flag"), QStringLiteral("\u2691")},
        {QStringLiteral("icon"), QStringLiteral("\u25c6")},        {QStringLiteral("emoji"), QStringLiteral("\u25cf")},
        {QStringLiteral("sticker"), QStringLiteral("\u2605")}};
    return symbols;
}

bool finitePoint(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

double length(QPointF v) { return std::hypot(v.x(), v.y()); }

// The full drawing is kept beside the points so that a lookup can compare it with the current one.
struct StrokeLayout {
    NativeDrawing drawing;
    QList<QPointF> points;
};

// Stroke layouts by layout and drawing id, so that two panes showing one drawing keep one each; an
// edited drawing differs from the kept copy and is laid out anew.
using StrokeLayoutKey = QPair<quint64, QString>;
QHash<StrokeLayoutKey, StrokeLayout> &strokeLayouts()
{
    static QHash<StrokeLayoutKey, StrokeLayout> layouts;
    return layouts;
}
// Counts the layouts that were worked out, not those served from the cache.
quint64 g_strokeLayoutsComputed = 0;

// Returns the visible, thinned points of a stroke, or an empty list if it lies outside the
// viewport. Without a layout key the cache is neither read nor filled.
QList<QPointF> strokeLayout(const NativeDrawing &drawing, const NativeDrawingViewport &viewport)
{
    auto &layouts = strokeLayouts();
    if (viewport.layoutKey) {
        const auto found = layouts.constFind(StrokeLayoutKey(*viewport.layoutKey, drawing.id()));
        // The viewport's size and mapping are not compared. A layout key must therefore stand for
        // one fixed view, or points of the former view come back after a scroll or zoom.
        if (found != layouts.cend() && found->drawing == drawing)
            return found->points;
    }
    ++g_strokeLayoutsComputed;
    QList<QPointF> projected;
    projected.reserve(drawing.anchors().size());
    for (const NativeAnchor &a : drawing.anchors())
        projected.append(viewport.project(a));
    // The margin widens with the line, so a thick stroke just outside the edge is not cut off
    // while part of it still shows.
    QList<QPointF> out = nativeStrokeOnScreen(projected, viewport.width, viewport.height, drawing.lineWidth() + 2);
    if (viewport.layoutKey) {
        if (layouts.size() >= 1024) // a bound instead of weak references: nothing outlives many drawings
            layouts.clear();
        // Replaces the entry of an edited drawing, since the key stays the same.
        layouts.insert(StrokeLayoutKey(*viewport.layoutKey, drawing.id()), StrokeLayout{drawing, out});
    }
    return out;
}

// The construction steps of one projection call, sharing its output list.
class Frame {
public:
    // Keeps references, so the drawing and the viewport must outlive the frame.
    Frame(const NativeDrawing &drawing, const NativeDrawingViewport &viewport)
        : d(drawing)
        , v(viewport)
    {
    }

    const NativeDrawing &d;
    const NativeDrawingViewport &v;
    QList<NativePrimitive> out;

    // The order of calls is the order in the result. Throws if a point is not finite, which ends
    // the whole projection.
    void add(const QString &kind, QList<QPointF> points, NativePrimitiveStyle style = {})
    {
        out.append(NativePrimitive(kind, std::move(points), std::move(style)));
    }
    void line(QPointF a, QPointF b, std::optional<QString> tone = std::nullopt)
    {
        NativePrimitiveStyle style;
        style.tone = std::move(tone);
        add(QStringLiteral("line"), {a, b}, style);
    }
    void polygon(QList<QPointF> points, bool fill = true)
    {
        NativePrimitiveStyle style;
        style.fill = fill;
        add(QStringLiteral("polygon"), std::move(points), style);
    }
    QSizeF textMeasure(const QString &text) const { return nativeDrawingTextSize(v, text, d.textSize(), true); }
    // The second point is the opposite corner of the text's box, so the primitive carries its
    // extent as well as its position.
    void text(QPointF at, const QString &string)
    {
        NativePrimitiveStyle style;
        style.text = string;
        style.textSize = d.textSize();
        const QSizeF size = textMeasure(string);
        add(QStringLiteral("text"), {at, at + QPointF(size.width(), size.height())}, style);
    }
    // Draws a filled box with text, an optional pointer and an optional folded corner. The box
    // grows right and down from its top left corner.
    void labelBox(QPointF at, const QString &string, std::optional<QPointF> pointer, bool folded)
    {
        const QSizeF size = textMeasure(string);
        // 12 is twice the horizontal padding of 6 and 8 twice the vertical padding of 4, matching
        // the text offset at the end.
        const double right = at.x() + size.width() + 12;
        const double bottom = at.y() + size.height() + 8;
        polygon({at, QPointF(right, at.y()), QPointF(right, bottom), QPointF(at.x(), bottom)});
        if (pointer) {
            const QPointF p = *pointer;
            // Clamping gives the point of the box nearest to the target. A target inside the box
            // is its own nearest point, which leaves a line of no length.
            const QPointF tip(std::clamp(p.x(), at.x(), right), std::clamp(p.y(), at.y(), bottom));
            line(p, tip);
            // Half the width of the diamond at the target: 3 for text size 9, and no more than 4
            // from size 12 on.
            const double r = std::min(d.textSize() / 3, 4.0);
            polygon({QPointF(p.x(), p.y() - r), QPointF(p.x() + r, p.y()), QPointF(p.x(), p.y() + r),
                     QPointF(p.x() - r, p.y())});
        }
        if (folded) {
            line(QPointF(right - 7, at.y()), QPointF(right - 7, at.y() + 7));
            line(QPointF(right - 7, at.y() + 7), QPointF(right, at.y() + 7));
        }
        text(QPointF(at.x() + 6, at.y() + 4), string);
    }
    // With left and right both off this is an ordinary segment cut to the viewport. It adds
    // nothing when no part of it is visible.
    void infinite(QPointF a, QPointF b, bool left = false, bool right = false, bool arrow = false)
    {
        for (const auto &[from, to] : nativeClippedLine(v, a, b, left, right, arrow))
            line(from, to);
    }
    // The two points are opposite corners of the surrounding box, in either order.
    void ellipse(QPointF p, QPointF q)
    {
        const QPointF centre((p.x() + q.x()) / 2, (p.y() + q.y()) / 2);
        const double rx = std::abs(q.x() - p.x()) / 2;
        const double ry = std::abs(q.y() - p.y()) / 2;
        QList<QPointF> points;
        points.reserve(64);
        // 64 corners, 5.625 degrees apart; the first is not repeated at the end.
        for (int i = 0; i < 64; ++i) {
            const double angle = 2 * std::numbers::pi * i / 64;
            points.append(centre + QPointF(rx * std::cos(angle), ry * std::sin(angle)));
        }
        polygon(points);
    }
    QString priceText(double value) const { return nativeDrawingPriceText(v, value); }
};

QPointF mix(QPointF a, QPointF b, double t) { return a + (b - a) * t; }

void needs(const NativeDrawing &drawing, qsizetype have, int count) { requireNativeAnchors(drawing, have, count); }

// Samples a quadratic or cubic Bézier curve into a path, continued beyond its ends when the
// drawing is extended.
void curve(Frame &f, const QList<QPointF> &p)
{
    const NativeDrawing &d = f.d;
    const bool cubic = d.tool() == u"double_curve";
    needs(d, p.size(), cubic ? 4 : 3);
    QPointF start = p[0], end, c1, c2;
    // The older order is start, controls, end. From version 2 on the end comes second and the
    // controls follow, so reading one as the other would swap an end with a control point.
    if (d.geometryVersion() < 2) {
        c1 = p[1];
        c2 = cubic ? p[2] : QPointF();
        end = cubic ? p[3] : p[2];
    } else {
        end = p[1];
        c1 = p[2];
        c2 = cubic ? p[3] : QPointF();
    }
    // How far the parameter runs beyond the curve, growing as the chord shrinks against the
    // viewport: 1000 pixels and a chord of 100 give 12. The inner limit of 1 prevents a division
    // by zero when both ends coincide.
    const double e = std::clamp(std::max(f.v.width, f.v.height) / std::max(1.0, length(end - start)) + 2, 2.0, 16.0);
    const double t0 = d.extendLeft() ? -e : 0;
    const double t1 = d.extendRight() ? e + 1 : 1;
    // 32 steps per unit of t, at least 48. Extended both ways with e = 12, t runs from -12 to 13
    // and takes 800 steps.
    const int n = std::max(48, int(std::ceil(32 * (t1 - t0))));
    QList<QPointF> samples;
    samples.reserve(n + 1);
    for (int i = 0; i <= n; ++i) {
        const double t = t0 + i * (t1 - t0) / n;
        // The weights below add up to 1 for every t. Outside 0 to 1 the same formula continues the
        // curve, so the extension joins without a kink.
        const double u = 1 - t;
        samples.append(cubic ? start * (u * u * u) + c1 * (3 * u * u * t) + c2 * (3 * u * t * t) + end * (t * t * t)
                             : start * (u * u) + c1 * (2 * u * t) + end * (t * t));
    }
    if (d.showBackground() && d.geometryVersion() >= 2)
        f.polygon(samples);
    f.add(QStringLiteral("path"), samples);
    // The outermost two samples give the arrowhead the direction of the curve at its end, not that
    // of the chord.
    if (d.arrowStart())
        f.infinite(samples[1], samples[0], false, false, true);
    if (d.arrowEnd())
        f.infinite(samples[n - 1], samples[n], false, false, true);
}

// Draws the measuring tools. Labels come from the anchors' prices and times and shapes from the
// pixels, so rounding on screen does not affect the numbers.
void ranges(Frame &f, const QList<QPointF> &p)
{
    const NativeDrawing &d = f.d;
    needs(d, p.size(), 2);
    const NativeAnchor &a0 = d.anchors()[0];
    const NativeAnchor &a1 = d.anchors()[d.anchors().size() > 1 ? 1 : 0];
    const double diff = a1.price - a0.price;
    QString priceText = QStringLiteral("\u0394 ") + f.priceText(diff);
    // A start price of zero has no percentage, so that part is left out. From 100 to 108 the
    // default formatting gives 8.000 (+8.00%); a minus sign comes from the number itself.
    if (a0.price != 0) {
        const double pct = diff / a0.price * 100;
        priceText += QStringLiteral(" (") + (pct >= 0 ? QStringLiteral("+") : QString()) + QString::number(pct, 'f', 2)
                     + QStringLiteral("%)");
    }
    const QString elapsed = nativeElapsedLabel(a1.time - a0.time);
    const QString &tool = d.tool();
    if (tool == u"date_range") {
        // The height comes from the first anchor alone and the second adds just its x, which gives
        // a flat band 24 pixels high.
        const double x1 = p[1].x();
        const double yc = p[0].y();
        f.polygon({QPointF(p[0].x(), yc - 12), QPointF(x1, yc - 12), QPointF(x1, yc + 12), QPointF(p[0].x(), yc + 12)});
        // Drawn once in each direction, because infinite() puts an arrowhead at the second point
        // only.
        f.infinite(p[0], QPointF(x1, yc), false, false, true);
        f.infinite(QPointF(x1, yc), p[0], false, false, true);
        f.text(QPointF((p[0].x() + x1) / 2, yc + 16), elapsed);
    } else if (tool == u"price_range") {
        const double xc = p[0].x();
        const double y1 = p[1].y();
        f.polygon({QPointF(xc - 12, p[0].y()), QPointF(xc + 12, p[0].y()), QPointF(xc + 12, y1), QPointF(xc - 12, y1)});
        f.infinite(p[0], QPointF(xc, y1), false, false, true);
        f.infinite(QPointF(xc, y1), p[0], false, false, true);
        f.text(QPointF(xc + 16, (p[0].y() + y1) / 2), priceText);
    } else {
        f.polygon({p[0], QPointF(p[1].x(), p[0].y()), p[1], QPointF(p[0].x(), p[1].y())});
        f.text(mix(p[0], p[1], 0.5), priceText + u'\n' + elapsed);
    }
}

// Draws the entry line with one box to the stop and one to the target. The anchors are entry, stop
// and target, in that order.
void positionTool(Frame &f, const QList<QPointF> &p)
{
    const NativeDrawing &d = f.d;
    needs(d, p.size(), 3);
    const QList<NativeAnchor> &a = d.anchors();
    // The plan is built for its checks and then discarded. If it is refused, a message takes the
    // place of the boxes and the projection goes on.
    try {
        NativePositionPlan(d.tool() == u"long_position" ? NativePlanSide::Long : NativePlanSide::Short, a[0].price,
                           a[1].price, a[2].price);
    } catch (const NativeChartArgumentError &) {
        f.text(p[0], QStringLiteral("Invalid setup: review entry, stop and target"));
        return;
    }
    // The boxes reach to the later of the two ends and stay at least one pixel wide, even if both
    // ends fall on or before the entry.
    const double right = std::max({p[0].x() + 1, p[1].x(), p[2].x()});
    f.polygon({p[0], QPointF(right, p[0].y()), QPointF(right, p[1].y()), QPointF(p[0].x(), p[1].y())});
    f.polygon({p[0], QPointF(right, p[0].y()), QPointF(right, p[2].y()), QPointF(p[0].x(), p[2].y())});
    f.line(p[0], QPointF(right, p[0].y()));
    // Reward over risk: entry 100, stop 95 and target 110 give 10 / 5, shown as 2.00.
    f.text(p[0], QStringLiteral("R:R ")
                     + QString::number(std::abs(a[2].price - a[0].price) / std::abs(a[1].price - a[0].price), 'f', 2));
}

// The tool's own geometry; false for a tool this frame does not know.
bool ownGeometry(Frame &f, const QList<QPointF> &p)
{
    // One-point tools read p[0] without a check, so p must hold at least one point. Tools that
    // need more call needs() first.
    const NativeDrawing &d = f.d;
    const QString &tool = d.tool();
    const double W = f.v.width;
    const double H = f.v.height;
    const double s = d.textSize();
    const auto textOr = [&d](const QString &fallback) { return d.text().isEmpty() ? fallback : d.text(); };

    if (tool == u"horizontal_line") {
        f.line(QPointF(0, p[0].y()), QPointF(W, p[0].y()));
    } else if (tool == u"horizontal_ray") {
        f.line(p[0], QPointF(W, p[0].y()));
    } else if (tool == u"vertical_line") {
        f.line(QPointF(p[0].x(), 0), QPointF(p[0].x(), H));
    } else if (tool == u"cross_line") {
        f.line(QPointF(0, p[0].y()), QPointF(W, p[0].y()));
        f.line(QPointF(p[0].x(), 0), QPointF(p[0].x(), H));
    } else if (tool == u"trend_line" || tool == u"info_line" || tool == u"trend_angle" || tool == u"arrow"
               || tool == u"ray" || tool == u"extended") {
        needs(d, p.size(), 2);
        const bool extended = tool == u"extended";
        // Left means beyond the first anchor and right beyond the second, whichever side of the
        // screen they are on. A ray extends beyond the second one.
        f.infinite(p[0], p[1], extended || d.extendLeft(), extended || tool == u"ray" || d.extendRight(),
                   tool == u"arrow" || d.arrowEnd());
        // Repeats the segment backwards to get an arrowhead at the first anchor.
        if (d.arrowStart())
            f.infinite(p[1], p[0], false, false, true);
        if (tool == u"info_line")
            f.text(mix(p[0], p[1], 0.5),
                   QStringLiteral("\u0394 ") + f.priceText(d.anchors()[1].price - d.anchors()[0].price));
        if (tool == u"trend_angle") {
            // Negated because y grows downwards on screen: from (0, 100) to (100, 0) reads 45.0
            // degrees. The angle is in pixels, so it changes with the zoom.
            const double degrees = -std::atan2(p[1].y() - p[0].y(), p[1].x() - p[0].x()) * 180 / std::numbers::pi;
            f.text(mix(p[0], p[1], 0.5), QString::number(degrees, 'f', 1) + QStringLiteral("\u00b0"));
        }
    } else if (tool == u"rectangle") {
        needs(d, p.size(), 2);
        f.polygon({p[0], QPointF(p[1].x(), p[0].y()), p[1], QPointF(p[0].x(), p[1].y())});
    } else if (tool == u"rotated_rectangle") {
        needs(d, p.size(), 3);
        const QPointF along = p[1] - p[0];
        const double l = length(along);
        // Coinciding base points have no direction, and the normal below would divide by zero.
        if (l == 0) {
            f.line(p[0], p[1]);
        } else {
            const QPointF normal(-along.y() / l, along.x() / l);
            const QPointF side = p[2] - p[0];
            // The third point counts only by its distance from the base line. With a base from (0,
            // 0) to (10, 0), the point (3, 5) gives the offset (0, 5), so the corners stay square.
            const QPointF offset = normal * (side.x() * normal.x() + side.y() * normal.y());
            f.polygon({p[0], p[1], p[1] + offset, p[0] + offset});
        }
    } else if (tool == u"triangle") {
        needs(d, p.size(), 3);
        f.polygon({p[0], p[1], p[2]});
    } else if (tool == u"circle") {
        needs(d, p.size(), 2);
        // The radius is measured in pixels, which keeps the shape round whatever the scales of
        // time and price.
        const double r = length(p[1] - p[0]);
        f.ellipse(p[0] - QPointF(r, r), p[0] + QPointF(r, r));
    } else if (tool == u"ellipse") {
        needs(d, p.size(), 2);
        f.ellipse(p[0], p[1]);
    } else if (tool == u"brush" || tool == u"highlighter") {
        needs(d, p.size(), 2);
        // For longer strokes p holds just the two ends, so the path has to come from the full
        // layout.
        const QList<QPointF> stroke = strokeLayout(d, f.v);
        // An off-screen stroke comes back empty and adds no primitive.
        if (stroke.size() >= 2) {
            NativePrimitiveStyle style;
            if (tool == u"highlighter")
                style.opacity = 0.35;
            f.add(QStringLiteral("path"), stroke, style);
        }
    } else if (tool == u"polyline" || tool == u"path") {
        needs(d, p.size(), 2);
        if (d.closed())
            f.polygon(p, d.showBackground());
        else
            f.add(QStringLiteral("path"), p);
        // Redraws the first segment reversed, for the head alone. The end arrow below does the
        // same with the last segment.
        if (d.arrowStart())
            f.infinite(p[1], p[0], false, false, true);
        if (d.arrowEnd())
            f.infinite(p[p.size() - 2], p.last(), false, false, true);
    } else if (tool == u"curve" || tool == u"double_curve") {
        curve(f, p);
    } else if (tool == u"text" || tool == u"anchored_text") {
        f.text(p[0], textOr(QStringLiteral("Text")));
    } else if (tool == u"note" || tool == u"anchored_note") {
        // Places a box with one line of text above the anchor: 1.3 s for the line, 8 for the
        // padding and 12 of space. Further lines grow downwards from there.
        f.labelBox(QPointF(p[0].x() + 12, p[0].y() - 1.3 * s - 20), textOr(QStringLiteral("Note")), p[0], true);
    } else if (tool == u"balloon" || tool == u"comment" || tool == u"text_note") {
        f.labelBox(QPointF(p[0].x() + 12, p[0].y() - 1.3 * s - 20), textOr(QStringLiteral("Note")), p[0], false);
    } else if (tool == u"signpost") {
        // The post runs up to the box's top left corner, so the box needs no pointer.
        const QPointF q(p[0].x(), p[0].y() - 1.3 * s - 28);
        f.line(p[0], q);
        f.labelBox(q, textOr(QStringLiteral("Signpost")), std::nullopt, false);
    } else if (tool == u"price_label") {
        f.labelBox(QPointF(p[0].x() + 12, p[0].y() - 1.3 * s - 14), f.priceText(d.anchors()[0].price), p[0], false);
    } else if (tool == u"price_note") {
        QString note = f.priceText(d.anchors()[0].price);
        if (!d.text().isEmpty())
            note += u'\n' + d.text();
        // The second anchor is optional: with one, the box sits there; without it, at a fixed
        // offset from the first.
        f.labelBox(p.size() >= 2 ? p[1] : QPointF(p[0].x() + 20, p[0].y() - 36), note, p[0], false);
    } else if (tool == u"callout") {
        needs(d, p.size(), 2);
        f.labelBox(p[1], textOr(QStringLiteral("Callout")), p[0], false);
    } else if (markerSymbols().contains(tool)) {
        f.text(p[0], textOr(markerSymbols().value(tool)));
    } else if (tool == u"date_range" || tool == u"price_range" || tool == u"date_and_price_range"
               || tool == u"measure") {
        ranges(f, p);
    } else if (tool == u"cyclic_lines") {
        needs(d, p.size(), 2);
        // The sign is dropped because the lines repeat on both sides of the first anchor.
        const double step = std::abs(p[1].x() - p[0].x());
        // Written as a negation so that NaN ends here as well. Returning true means the tool is
        // known but has nothing to show.
        if (!(step > std::max(1e-15 * W, 1e-9)))
            return true;
        // The first and last multiples inside the viewport: with W = 1000, the anchor at 250 and a
        // step of 100, k runs from -2 to 7 and x from 50 to 950.
        const double k0 = std::ceil(-p[0].x() / step);
        const double k1 = std::floor((W - p[0].x()) / step);
        const double columns = std::clamp(std::ceil(W) + 1, 2.0, 4096.0);
        // Skips lines that would fall within the same pixel. A step of 0.1 over 1000 pixels has
        // 10001 lines for 1001 columns, so the stride is 10.
        const double stride = std::max(1.0, std::ceil((k1 - k0 + 1) / columns));
        // Starts at a multiple of the stride counted from the anchor, not from the edge, so
        // scrolling does not switch to a different set of lines.
        for (double k = std::ceil(k0 / stride) * stride; k <= k1; k += stride) {
            const double x = std::clamp(p[0].x() + k * step, 0.0, W);
            f.line(QPointF(x, 0), QPointF(x, H));
        }
    } else if (tool == u"sine_line") {
        needs(d, p.size(), 2);
        // The anchors' distance is one full period, and the difference in height is the amplitude.
        // The wave is back at the first anchor's height at the second anchor's x.
        const double period = p[1].x() - p[0].x();
        // A period under one pixel cannot be shown by 257 samples, so nothing is drawn.
        if (std::abs(period) < 1)
            return true;
        QList<QPointF> wave;
        wave.reserve(257);
        for (int i = 0; i <= 256; ++i) {
            const double x = W * i / 256;
            wave.append(QPointF(x, p[0].y() + (p[1].y() - p[0].y()) * std::sin((x - p[0].x()) * 2 * std::numbers::pi / period)));
        }
        f.add(QStringLiteral("path"), wave);
    } else if (tool == u"long_position" || tool == u"short_position") {
        positionTool(f, p);
    } else if (tool == u"cursor" || tool == u"dot" || tool == u"arrow_cursor" || tool == u"eraser" || tool == u"zoom") {
        // no geometry of their own
    } else {
        // Makes projectNativeDrawing() throw, unlike a known tool that simply has nothing to draw.
        return false;
    }
    return true;
}
} // namespace

NativePrimitive::NativePrimitive(QString kind, QList<QPointF> points, NativePrimitiveStyle style)
    : kind(std::move(kind))
    , points(std::move(points))
    , style(std::move(style))
{
    // Reads the member through this, since the parameter of the same name has been moved from.
    if (!std::all_of(this->points.cbegin(), this->points.cend(), finitePoint))
        throw NativeChartArgumentError(QStringLiteral("Non-finite projected geometry"));
}

// Cuts a line to the viewport by narrowing the range of t in a + (b - a) * t, first across and
// then down. The result is empty when nothing is visible, otherwise the segment, followed by two
// strokes if an arrow is wanted.
QList<std::pair<QPointF, QPointF>> nativeClippedLine(const NativeDrawingViewport &viewport, QPointF a, QPointF b,
                                                     bool left, bool right, bool arrow)
{
    if (a.x() == b.x() && a.y() == b.y()) // exactly: QPointF compares fuzzily
        return {{a, b}};
    // An extended side reaches a million times the distance between the points. For a plain
    // segment t stays within 0 to 1.
    double t0 = left ? -1'000'000 : 0;
    double t1 = right ? 1'000'000 : 1;
    const QPointF delta = b - a;
    const auto clip = [&](double start, double change, double size) {
        // Parallel to this pair of edges: the line is either within them over its whole length or
        // not at all, and the division below would be by zero.
        if (change == 0)
            return start >= 0 && start <= size;
        double ta = (0 - start) / change;
        double tb = (size - start) / change;
        if (ta > tb)
            std::swap(ta, tb);
        // In a viewport 100 wide, a line from x = -50 to 50 enters at t = 0.5, so it is drawn from
        // x = 0 to 50.
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        return true;
    };
    if (!clip(a.x(), delta.x(), viewport.width) || !clip(a.y(), delta.y(), viewport.height) || t1 < t0)
        return {};
    const QPointF from = a + delta * t0;
    const QPointF to = a + delta * t1;
    QList<std::pair<QPointF, QPointF>> out{{from, to}};
    if (arrow) {
        // The head sits at the end after clipping, so a line that leaves the viewport shows its
        // arrow at the edge. Its strokes are 9 pixels long, 0.45 radians to either side.
        const double theta = std::atan2(to.y() - from.y(), to.x() - from.x());
        for (double angle : {theta - 0.45, theta + 0.45})
            out.append({to, to - 9 * QPointF(std::cos(angle), std::sin(angle))});
    }
    return out;
}

// The order of the branches matters: a drawing on the older geometry has to leave before the newer
// constructions read its anchors. Throws for a viewport without a finite positive size, for
// missing anchors and for an unknown tool.
QList<NativePrimitive> projectNativeDrawing(const NativeDrawing &drawing, const NativeDrawingViewport &viewport)
{
    if (!std::isfinite(viewport.width) || !std::isfinite(viewport.height) || !(viewport.width > 0)
        || !(viewport.height > 0))
        throw NativeChartArgumentError(QStringLiteral("Finite positive viewport required"));
    if (isNativeVolumeTool(drawing.tool()))
        return projectNativeVolumeDrawing(drawing, viewport);
    // Drawings stored before the second geometry keep their first construction until upgraded.
    if (nativeDrawingNeedsGeometryUpgrade(drawing))
        return projectLegacyNativeDrawing(drawing, viewport);
    // An empty optional means the tool is not handled there. An empty list is a valid result and
    // is returned as it is.
    if (auto remaining = projectRemainingNativeDrawing(drawing, viewport))
        return *remaining;

    Frame f(drawing, viewport);
    const QList<NativeAnchor> &anchors = drawing.anchors();
    QList<QPointF> points;
    // The ends are enough here, for the anchor count and the label position. Projecting a long
    // stroke in full would undo what the stroke cache saves.
    if (isNativeFreehandTool(drawing.tool()) && anchors.size() > 2) {
        points = {viewport.project(anchors.first()), viewport.project(anchors.last())};
    } else {
        points.reserve(anchors.size());
        for (const NativeAnchor &a : anchors)
            points.append(viewport.project(a));
    }
    if (!ownGeometry(f, points))
        throw NativeDrawingUnavailable();
    if (!drawing.text().isEmpty() && !textBearingTools().contains(drawing.tool())) {
        const bool curveEnd =
            (drawing.tool() == u"curve" || drawing.tool() == u"double_curve") && drawing.geometryVersion() >= 2;
        // From version 2 on the last point of a curve is a control point and the end is the second
        // one, so the label would otherwise sit halfway to the control.
        const QPointF end = curveEnd && points.size() > 1 ? points[1] : points.last();
        f.text(mix(points.first(), end, 0.5) + QPointF(4, 2.8 * drawing.textSize()), drawing.text());
    }
    return f.out;
}

// Drops points that lie close to the line between their kept neighbours, by the
// Ramer-Douglas-Peucker method. Order and both ends are preserved.
QList<QPointF> simplifyNativeStroke(const QList<QPointF> &points)
{
    if (points.size() < 3)
        return points;
    QList<bool> keep(points.size(), false);
    keep.first() = true;
    keep.last() = true;
    // Spans still to be examined. A list in place of recursion keeps long strokes from using up
    // the call stack.
    QList<std::pair<qsizetype, qsizetype>> stack{{0, points.size() - 1}};
    while (!stack.isEmpty()) {
        const auto [from, to] = stack.takeLast();
        const QPointF a = points[from];
        const QPointF b = points[to];
        const QPointF ab = b - a;
        const double span = ab.x() * ab.x() + ab.y() * ab.y();
        double farthest = 0.4 * 0.4; // as computed, so a point exactly 0.4 pixels off still goes
        qsizetype index = -1;
        for (qsizetype i = from + 1; i < to; ++i) {
            const QPointF ap = points[i] - a;
            // Clamping measures the distance to the segment, not to the endless line. If both ends
            // coincide, as in a closed stroke, it is the distance to that point.
            const double t = span > 0 ? std::clamp((ap.x() * ab.x() + ap.y() * ab.y()) / span, 0.0, 1.0) : 0.0;
            const QPointF gap = points[i] - (a + ab * t);
            const double squared = gap.x() * gap.x() + gap.y() * gap.y();
            if (squared > farthest) {
                farthest = squared;
                index = i;
            }
        }
        // The farthest point splits the span in two, each shorter than before, so the loop ends.
        // Between (0, 0) and (10, 0), a point at (5, 0.3) goes and one at (5, 1) stays.
        if (index >= 0) {
            keep[index] = true;
            stack.append({from, index});
            stack.append({index, to});
        }
    }
    QList<QPointF> out;
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (keep[i])
            out.append(points[i]);
    }
    return out;
}

// Works on the surrounding box, so a stroke that merely passes around a corner of the viewport is
// kept. Fewer than two points come back unchecked.
QList<QPointF> nativeStrokeOnScreen(const QList<QPointF> &points, double width, double height, double margin)
{
    if (points.size() < 2)
        return points;
    double minX = points.first().x(), maxX = minX, minY = points.first().y(), maxY = minY;
    for (const QPointF &p : points) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    if (maxX < -margin || minX > width + margin || maxY < -margin || minY > height + margin)
        return {};
    QList<QPointF> thinned{points.first()};
    for (qsizetype i = 1; i + 1 < points.size(); ++i) {
        const QPointF gap = points[i] - thinned.last();
        // 2.25 is 1.5 pixels squared. The distance is taken from the last kept point, so slow
        // movement adds up until a point is kept.
        if (gap.x() * gap.x() + gap.y() * gap.y() >= 2.25)
            thinned.append(points[i]);
    }
    // Added whatever its distance, so the stroke ends where it was drawn to.
    thinned.append(points.last());
    return simplifyNativeStroke(thinned);
}

// Shows the largest unit and the next smaller one, without a sign. 90061 seconds read "1 d 1 h":
// the minute and second are cut off, not rounded.
QString nativeElapsedLabel(double seconds)
{
    const qint64 n = qint64(std::llround(std::abs(seconds)));
    const qint64 days = n / 86400, hours = (n % 86400) / 3600, minutes = (n % 3600) / 60, secs = n % 60;
    const auto two = [](qint64 big, const char *bigUnit, qint64 small, const char *smallUnit) {
        QString text = QString::number(big) + QLatin1String(bigUnit);
        // A second part of zero is left out, so 86400 gives "1 d".
        if (small != 0)
            text += u' ' + QString::number(small) + QLatin1String(smallUnit);
        return text;
    };
    if (days >= 1)
        return two(days, " d", hours, " h");
    if (hours >= 1)
        return two(hours, " h", minutes, " min");
    if (minutes >= 1)
        return two(minutes, " min", secs, " s");
    return QString::number(secs) + QStringLiteral(" s");
}

QString nativeDrawingPriceText(const NativeDrawingViewport &viewport, double value)
{
    // The viewport's own format goes first, and an empty answer from it falls back to the default.
    if (viewport.formatPrice) {
        const QString own = viewport.formatPrice(value);
        if (!own.isEmpty())
            return own;
    }
    // Small values get more digits: 1.5 becomes 1.500 and 0.5 becomes 0.500000.
    return QString::number(value, 'f', std::abs(value) >= 1 ? 3 : 6);
}

QSizeF nativeDrawingTextSize(const NativeDrawingViewport &viewport, const QString &text, double size, bool capped)
{
    // A real measurement is returned as it is; the limit of 600 applies to the estimate below.
    if (viewport.measureText)
        return viewport.measureText(text, size);
    qsizetype longest = 0;
    const QStringList lines = text.split(u'\n');
    // Counts code points, so a character stored as a surrogate pair counts once.
    for (const QString &line : lines)
        longest = std::max(longest, line.toUcs4().size());
    // Assumes 0.6 of the text size per character and 1.3 per line: "Text" at size 12 is 28.8 wide
    // and 15.6 high. Empty text still has the height of one line.
    const double width = 0.6 * size * double(longest);
    return QSizeF(capped ? std::min(width, 600.0) : width, 1.3 * size * double(lines.size()));
}

// Takes the count separately from the drawing, so callers can pass the number of projected points.
// The failure names the tool, as in "curve needs 3 anchors".
void requireNativeAnchors(const NativeDrawing &drawing, qsizetype have, int count)
{
    if (have < count)
        throw NativeChartArgumentError(drawing.tool() + QStringLiteral(" needs ") + QString::number(count)
                                       + QStringLiteral(" anchors"));
}

// Comparing the value before and after a projection shows whether a stroke was laid out anew or
// came from the cache.
quint64 nativeStrokeLayoutsComputed() { return g_strokeLayoutsComputed; }

} // namespace dez
