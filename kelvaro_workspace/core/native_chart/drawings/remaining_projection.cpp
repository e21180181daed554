#include "kelvaro_workspace/core/native_chart/drawings/remaining_projection.h"

#include "kelvaro_workspace/core/native_chart/drawings/fibonacci_projection.h"
#include "kelvaro_workspace/core/native_chart/drawings/pattern_projection.h"
#include "kelvaro_workspace/core/native_chart/drawings/projection_geometry.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dez {

namespace {
void channel(NativeGeometry &g, const QList<QPointF> &p)
{
    const QString &tool = g.d.tool();
    QPointF offset;
    if (std::abs(p[1].x() - p[0].x()) >= 1e-9) {
        const double e = p[0].y() + (p[2].x() - p[0].x()) * (p[1].y() - p[0].y()) / (p[1].x() - p[0].x());
        offset = QPointF(0, p[2].y() - e);
    } else {
        offset = QPointF(p[2].x() - p[0].x(), 0);
    }
    QPointF s0 = p[0] + offset, s1 = p[1] + offset;
    if (tool == u"disjoint_angle") {
        s0 = p[2];
        s1 = p[2] + (p[1] - p[0]);
    } else if (tool == u"flat_bottom") {
        s0 = QPointF(p[0].x(), p[2].y());
        s1 = QPointF(p[1].x(), p[2].y());
    }
    const auto [b0, b1] = g.extended(p[0], p[1]);
    const auto [e0, e1] = g.extended(s0, s1);
    g.polygon({b0, b1, e1, e0});
    g.line(b0, b1);
    g.line(e0, e1);
    if (tool == u"fib_channel") {
        for (double w : g.d.levels()) {
            const auto [l0, l1] = g.extended(p[0] + offset * w, p[1] + offset * w);
            g.line(l0, l1);
            g.label(nativeMix(l0, l1, 0.5), QString::number(w * 100, 'f', 1) + u'%');
        }
    } else {
        g.line(nativeMix(b0, e0, 0.5), nativeMix(b1, e1, 0.5), true, 0.55);
    }
}

void pitchfork(NativeGeometry &g, const QList<QPointF> &p)
{
    const QString &tool = g.d.tool();
    const QPointF m = nativeMix(p[1], p[2], 0.5);
    QPointF pivot = p[0];
    if (tool == u"schiff_pitchfork")
        pivot = QPointF(p[0].x(), (p[0].y() + p[1].y()) / 2);
    else if (tool == u"schiff_pitchfork_modified" || tool == u"inside_pitchfork")
        pivot = nativeMix(p[0], p[1], 0.5);
    const bool inside = tool == u"inside_pitchfork";
    const QPointF direction = inside ? p[2] - pivot : m - pivot;
    const QPointF start = inside ? m : pivot;
    g.line(p[0], p[1], true, 0.5);
    g.line(p[1], p[2], true, 0.5);
    if (inside)
        g.line(pivot, p[2], true, 0.5);
    g.ray(start, start + direction);
    if (tool == u"pitchfan") {
        for (double w : g.d.levels()) {
            const QPointF target = p[1] + (p[2] - p[1]) * w;
            g.ray(pivot, target);
            g.label(pivot + (target - pivot) * 0.8, QString::number(w, 'f', 3), 0.8);
        }
        g.polygon({pivot, p[1], p[2]});
        return;
    }
    QList<double> seen;
    for (double w : g.d.levels()) {
        if (!(w > 0 && w <= 4) || seen.contains(w))
            continue;
        seen.append(w);
        for (int side : {-1, 1}) {
            const QPointF tine = m + (p[2] - p[1]) * (w * 0.5 * side);
            g.ray(tine, tine + direction);
        }
    }
    g.polygon({p[1], p[1] + direction, p[2] + direction, p[2]});
}

QList<double> levelsWithin(const QList<double> &levels, double span)
{
    QList<double> out;
    for (double w : levels) {
        if (w >= 0 && w <= span && !out.contains(w))
            out.append(w);
    }
    std::sort(out.begin(), out.end());
    return out;
}

void gannBox(NativeGeometry &g, const QList<QPointF> &p, const QList<NativeAnchor> &anchors)
{
    const QString &tool = g.d.tool();
    const double dx = p[1].x() - p[0].x();
    const double dy = p[1].y() - p[0].y();
    const bool fixed = tool == u"gannbox_fixed";
    const double span = fixed ? 5 : 1;
    const auto unit = [&](double u, double w) {
        const double across = g.d.reverse() ? span - u : u;
        return QPointF(p[0].x() + dx * across, p[0].y() + dy * w);
    };
    g.polygon({unit(0, 0), unit(span, 0), unit(span, span), unit(0, span)});
    for (double w : levelsWithin(g.d.levels(), span)) {
        g.line(unit(0, w), unit(span, w));
        g.label(unit(0, w) + QPointF(3, 3), QString::number(w, 'f', 2), 0.75);
    }
    for (double w : levelsWithin(tool == u"gannbox" ? g.d.timeLevels() : g.d.levels(), span)) {
        g.line(unit(w, 0), unit(w, span));
        g.label(unit(w, 0) + QPointF(3, 3), QString::number(w, 'f', 2), 0.75);
    }
    if (g.d.showFan()) {
        const QList<double> ratios = fixed ? QList<double>{0.125, 0.25, 1.0 / 3, 0.5, 1, 2, 3, 4, 8}
                                           : QList<double>{0.25, 0.5, 1, 2, 4};
        for (double r : ratios) {
            const QPointF end = r > 1 ? QPointF(span / r, span) : QPointF(span, span * r);
            g.line(unit(0, 0), unit(end.x(), end.y()), std::nullopt, 0.7);
            if (!fixed)
                g.line(unit(span, span), unit(span - end.x(), span - end.y()), std::nullopt, 0.7);
        }
    }
    if (tool != u"gannbox" && g.d.showArcs()) {
        const QList<double> radii =
            fixed ? QList<double>{1, std::sqrt(2.0), 1.5, 2, std::sqrt(5.0), 2.5, 2 * std::sqrt(2.0), 3, std::sqrt(10.0),
                                  std::sqrt(13.0), 4, 5}
                  : QList<double>{0.25, 0.5, std::sqrt(2.0) / 2, 1, std::sqrt(2.0)};
        for (double r : radii) {
            QList<QPointF> arc;
            for (int k = 0; k <= 64; ++k) {
                const double theta = k * std::numbers::pi / 128;
                const double u = r * std::cos(theta);
                const double w = r * std::sin(theta);
                if (u <= span + 1e-9 && w <= span + 1e-9)
                    arc.append(unit(u, w));
            }
            if (arc.size() >= 2)
                g.path(arc, 0.75);
        }
    }
    if (tool != u"gannbox" && g.d.showRatios()) {
        const NativeAnchor &a0 = anchors[0];
        const NativeAnchor &a1 = anchors[1];
        std::optional<double> bars;
        if (g.v.barIndexAtTime) {
            bars = std::abs(g.v.barIndexAtTime(a1.time) - g.v.barIndexAtTime(a0.time));
        } else {
            const std::optional<double> interval = g.d.barIntervalSeconds() ? g.d.barIntervalSeconds() : g.v.intervalSeconds;
            if (interval)
                bars = std::abs(a1.time - a0.time) / *interval;
        }
        QString text = QStringLiteral("\u0394 ") + g.price(a1.price - a0.price);
        if (bars)
            text += QStringLiteral(" \u00b7 ") + QString::number(*bars, 'f', 1) + QStringLiteral(" bars");
        if (bars && *bars != 0)
            text += u'\n' + g.price(std::abs(a1.price - a0.price) / *bars) + QStringLiteral(" / bar");
        g.label(p[0] + QPointF(4, -42), text, 0.85);
    }
}

void gannFan(NativeGeometry &g, const QList<QPointF> &p)
{
    const bool reverse = g.d.reverse();
    const QPointF origin = reverse ? p[1] : p[0];
    const double farX = reverse ? p[0].x() : p[1].x();
    const double top = origin.y();
    const double height = (reverse ? p[0].y() : p[1].y()) - top;
    QList<double> used;
    for (double w : g.d.levels()) {
        if (!(w > 0))
            continue;
        used.append(w);
        const QPointF end(farX, top + height * w);
        g.ray(origin, end);
        g.label(origin + (end - origin) * 0.7,
                w >= 1 ? QString::number(w, 'f', 2) + QStringLiteral("\u00d71")
                       : QStringLiteral("1\u00d7") + QString::number(1 / w, 'f', 2),
                0.8);
    }
    if (!used.isEmpty()) {
        const auto [low, high] = std::minmax_element(used.cbegin(), used.cend());
        g.polygon({origin, QPointF(farX, top + height * *low), QPointF(farX, top + height * *high)});
    }
}

void sector(NativeGeometry &g, const QList<QPointF> &p)
{
    const double radius = std::hypot(p[1].x() - p[0].x(), p[1].y() - p[0].y());
    const double start = std::atan2(p[1].y() - p[0].y(), p[1].x() - p[0].x());
    double sweep = std::atan2(p[2].y() - p[0].y(), p[2].x() - p[0].x()) - start;
    while (sweep > std::numbers::pi)
        sweep -= 2 * std::numbers::pi;
    while (sweep < -std::numbers::pi)
        sweep += 2 * std::numbers::pi;
    QList<QPointF> arc;
    for (int i = 0; i <= 48; ++i) {
        const double angle = start + i * sweep / 48;
        arc.append(p[0] + radius * QPointF(std::cos(angle), std::sin(angle)));
    }
    QList<QPointF> fan{p[0]};
    fan.append(arc);
    g.polygon(fan);
    g.line(p[0], arc.first());
    g.line(p[0], arc.last());
    g.path(arc);
}
// "2024-03-05 09:07 UTC"; far-off times are not dates.
QString stamp(double t)
{
    if (!(std::abs(t) <= 8.64e12))
        return QStringLiteral("Time unavailable");
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(t * 1000)), Qt::UTC);
    const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    const QDate date = at.date();
    const QTime time = at.time();
    return QString::number(date.year()) + u'-' + two(date.month()) + u'-' + two(date.day()) + u' ' + two(time.hour())
           + u':' + two(time.minute()) + QStringLiteral(" UTC");
}

QString durationText(double seconds)
{
    const double d = std::abs(seconds);
    const double days = std::floor(d / 86400);
    const double hours = std::floor(std::fmod(d, 86400) / 3600);
    const double minutes = std::floor(std::fmod(d, 3600) / 60);
    const auto whole = [](double n) { return QString::number(n, 'f', 0); };
    if (days < 1 && hours < 1)
        return whole(minutes) + u'm';
    if (days < 1)
        return whole(hours) + QStringLiteral("h ") + whole(minutes) + u'm';
    return whole(days) + QStringLiteral("d ") + whole(hours) + u'h';
}

void forecast(NativeGeometry &g, const QList<QPointF> &p)
{
    const QList<NativeAnchor> &a = g.d.anchors();
    const QPointF control(p[1].x(), p[0].y());
    QList<QPointF> curve;
    curve.reserve(33);
    for (int i = 0; i <= 32; ++i) {
        const double s = i / 32.0;
        const double u = 1 - s;
        curve.append(p[0] * (u * u) + control * (2 * u * s) + p[1] * (s * s));
    }
    g.path(curve);
    g.arrowHead(curve[31], curve[32]);
    g.boxLabel(p[0] + QPointF(8, 8), g.price(a[0].price) + u'\n' + stamp(a[0].time));
    g.boxLabel(p[1] + QPointF(8, 8), g.price(a[1].price) + u'\n' + stamp(a[1].time));
    const double change = a[1].price - a[0].price;
    QString status;
    QString tone;
    switch (evaluateNativeForecast(g.d, g.v.forecastBars, g.v.nowSeconds)) {
    case NativeForecastOutcome::pending:
        status = QStringLiteral("PENDING");
        tone = QStringLiteral("pending");
        break;
    case NativeForecastOutcome::success:
        status = QStringLiteral("SUCCESS");
        tone = QStringLiteral("positive");
        break;
    case NativeForecastOutcome::failure:
        status = QStringLiteral("FAILURE");
        tone = QStringLiteral("negative");
        break;
    case NativeForecastOutcome::unavailable:
        status = QStringLiteral("HISTORY UNAVAILABLE");
        tone = QStringLiteral("muted");
        break;
    }
    QString text = status + u'\n' + g.price(change);
    if (a[0].price != 0)
        text += QStringLiteral(" (") + QString::number(change / a[0].price * 100, 'f', 2) + QStringLiteral("%)");
    text += QStringLiteral(" in ") + durationText(a[1].time - a[0].time);
    g.boxLabel(nativeMix(p[0], p[1], 0.5) + QPointF(0, -54), text, tone);
}
} // namespace

QList<NativeAnchor> nativePitchfanDrawingAnchors(const NativeDrawing &drawing)
{
    const QList<NativeAnchor> &a = drawing.anchors();
    if (a.size() != 2)
        return a;
    return {a[0], a[1], NativeAnchor{a[1].time, (a[0].price + a[1].price) / 2}};
}

QList<NativeAnchor> nativeSectorDrawingAnchors(const NativeDrawing &drawing)
{
    const QList<NativeAnchor> &a = drawing.anchors();
    if (a.size() != 2)
        return a;
    return {a[0], NativeAnchor{a[1].time, a[0].price}, a[1]};
}

QList<NativeAnchor> nativeGannDrawingAnchors(const NativeDrawing &drawing, const std::function<double(double)> &barIndexAtTime)
{
    const QList<NativeAnchor> &a = drawing.anchors();
    if (a.size() != 2 || !drawing.gannPricePerBar() || !drawing.barIntervalSeconds())
        return a;
    const double bars = barIndexAtTime ? std::abs(barIndexAtTime(a[1].time) - barIndexAtTime(a[0].time))
                                       : std::abs(a[1].time - a[0].time) / *drawing.barIntervalSeconds();
    const double direction = a[1].price >= a[0].price ? 1 : -1;
    return {a[0], NativeAnchor{a[1].time, a[0].price + direction * bars * *drawing.gannPricePerBar()}};
}

std::optional<QList<NativePrimitive>> projectRemainingNativeDrawing(const NativeDrawing &drawing,
                                                                    const NativeDrawingViewport &viewport)
{
    if (auto fibonacci = projectNativeFibonacciDrawing(drawing, viewport))
        return fibonacci;
    const QString &tool = drawing.tool();
    enum Family { Channel, Fork, Fan, Box, GannFan, Forecast, Sector, Pattern };
    Family family;
    int count = 3;
    QList<NativeAnchor> anchors = drawing.anchors();
    if (tool == u"parallel_channel" || tool == u"disjoint_angle" || tool == u"flat_bottom" || tool == u"fib_channel") {
        family = Channel;
    } else if (tool == u"pitchfork" || tool == u"schiff_pitchfork" || tool == u"schiff_pitchfork_modified"
               || tool == u"inside_pitchfork") {
        family = Fork;
    } else if (tool == u"pitchfan") {
        family = Fan;
        anchors = nativePitchfanDrawingAnchors(drawing);
    } else if (tool == u"gannbox" || tool == u"gannbox_square" || tool == u"gannbox_fixed") {
        family = Box;
        count = 2;
        anchors = nativeGannDrawingAnchors(drawing, viewport.barIndexAtTime);
    } else if (tool == u"gannbox_fan") {
        family = GannFan;
        count = 2;
        anchors = nativeGannDrawingAnchors(drawing, viewport.barIndexAtTime);
    } else if (tool == u"forecast") {
        family = Forecast;
        count = 2;
    } else if (tool == u"projection") {
        family = Sector;
        anchors = nativeSectorDrawingAnchors(drawing);
    } else if (isNativePatternTool(tool)) {
        family = Pattern;
        count = 0; // each pattern counts its own points
    } else {
        return std::nullopt;
    }
    QList<QPointF> p;
    for (const NativeAnchor &a : anchors)
        p.append(viewport.project(a));
    requireNativeAnchors(drawing, p.size(), count);
    NativeGeometry g(drawing, viewport);
    switch (family) {
    case Channel:
        channel(g, p);
        break;
    case Fork:
    case Fan:
        pitchfork(g, p);
        break;
    case Box:
    case GannFan:
        if (std::abs(p[1].x() - p[0].x()) < 1e-9 || std::abs(p[1].y() - p[0].y()) < 1e-9) {
            g.label(p[0], QStringLiteral("Set distinct time and price points"));
            return g.out;
        }
        if (family == Box)
            gannBox(g, p, anchors);
        else
            gannFan(g, p);
        break;
    case Forecast:
        forecast(g, p);
        break;
    case Sector:
        sector(g, p);
        break;
    case Pattern:
        projectNativePattern(anchors, p, g);
        break;
    }
    g.label(nativeMix(p.first(), p.last(), 0.5) + QPointF(4, 12), drawing.text());
    return g.out;
}

} // namespace dez
