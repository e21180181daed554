/*
 * Draws the animated decorations around a round picture, in a space of 100 by 100 units that is
 * scaled to the target area. paint asks the clock for a time and hands it to paintAt, which sets
 * up the painter and picks one Frame method by the effect's name. Without a time, each effect
 * draws a fixed still pose. Positions and fades are computed from the time alone and nothing is
 * carried over between frames, so a given time gives the same picture again. Later shapes cover
 * earlier ones, which makes the order of the drawing calls part of the look.
 */
#include "kelvaro_workspace/ui/feed/feed_frame_painter.h"

#include "kelvaro_workspace/core/feed/feed_clock.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace dez {

using namespace decor;

namespace {

constexpr double kPi = std::numbers::pi;
const QPointF kCentre(50, 50);

double degrees(double radians)
{
    return radians * 180 / kPi;
}

// A point at an angle clockwise from 12 o'clock (degrees) and a radius from the centre.
QPointF polar(double angle, double radius)
{
    // Sine goes to x and minus cosine to y because y grows downwards: angle 0 with radius 40 gives
    // (50, 10), and angle 90 gives (90, 50).
    const double a = angle * kPi / 180;
    return {50 + radius * std::sin(a), 50 - radius * std::cos(a)};
}

QRectF circle(double radius, QPointF centre = kCentre)
{
    return {centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius};
}

// An arc in the canvas convention: clockwise from 3 o'clock, in radians.
void arcTo(QPainterPath &path, double radius, double start, double sweep, bool move)
{
    // Qt measures arc angles anticlockwise in degrees, hence the minus signs. A start of -pi/2
    // becomes 90 degrees in Qt, which is 12 o'clock. Without the move, arcTo joins the current
    // point to the arc's start with a line, which is what a closed outline needs.
    if (move)
        path.arcMoveTo(circle(radius), -degrees(start));
    path.arcTo(circle(radius), -degrees(start), -degrees(sweep));
}

// Changes the painter's transform and leaves it changed, so callers wrap it in save and restore.
// With y pointing down, a positive angle turns clockwise.
void turnAbout(QPainter &painter, QPointF about, double angle)
{
    painter.translate(about);
    painter.rotate(angle);
    painter.translate(-about);
}

QColor alpha(QColor colour, double a)
{
    colour.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
    return colour;
}

// Lives for one paintAt call: it keeps references to the painter and the colours, so both must
// outlive it. An empty t selects the still pose.
class Frame {
public:
    Frame(QPainter &painter, const Colours &colours, std::optional<double> t)
        : p(painter)
        , c(colours)
        , t(t)
    {
    }

    void ring(double width, double radius = 36.5)
    {
        // The gradient runs between opposite corners of the ring's bounding box. The ring itself
        // only touches the box at the sides, so its top-left point sits about 15% along and is not
        // quite pure colour 0.
        QLinearGradient gradient(50 - radius, 50 - radius, 50 + radius, 50 + radius);
        gradient.setColorAt(0, c[0]);
        gradient.setColorAt(1, c[1]);
        p.setPen(QPen(QBrush(gradient), width));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle(radius));
    }

    void circleStroke(double radius, const QPen &pen)
    {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle(radius));
    }

    // Lays a dash pattern round the circle, where total is the length that stands for one full
    // turn, whatever the radius. Even entries are drawn and odd ones are gaps, so the pattern
    // needs an even number of entries, and their lengths must be positive for the loop to end.
    // With a total of 240, a pattern that adds up to 60 fits exactly four times.
    void dashes(const std::vector<double> &pattern, const QPen &pen, double radius, double total, double start)
    {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        double at = 0;
        // The last step is cut to what remains, so nothing overlaps the start. The small margin
        // stops rounding errors from adding a sliver at the end.
        for (size_t i = 0; at < total - 0.001; ++i) {
            const double step = std::min(pattern[i % pattern.size()], total - at);
            if (i % 2 == 0) {
                QPainterPath path;
                arcTo(path, radius, at / total * 2 * kPi + start, step / total * 2 * kPi, true);
                p.drawPath(path);
            }
            at += step;
        }
    }

    void fillCircle(QPointF centre, double radius, QColor colour)
    {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(circle(radius, centre));
    }

    void scope()
    {
        circleStroke(37, stroke(c[0], 1.9));
        dashes({1.5, 4}, stroke(c[1], 0.9, 0.6), 44.5, 2 * kPi * 44.5, 0);
        QPen tick = stroke(c[0], 2.4);
        tick.setCapStyle(Qt::RoundCap);
        p.setPen(tick);
        p.drawLine(QPointF(50, 2.5), QPointF(50, 12.5));
        p.drawLine(QPointF(50, 87.5), QPointF(50, 97.5));
        p.drawLine(QPointF(2.5, 50), QPointF(12.5, 50));
        p.drawLine(QPointF(87.5, 50), QPointF(97.5, 50));
        p.save();
        // The turn stays inside this save and restore, so the four ticks above keep still while
        // the sweep and its dot go round together.
        if (t)
            turnAbout(p, kCentre, phase(5, *t) * 360);
        // Built once, since the shape depends on neither time nor colours. It runs 45 degrees
        // along radius 44.5 from the top, steps in to radius 37 at (76.2, 23.8), because 37 times
        // cos 45 is about 26.2, and follows the inner arc back.
        static const QPainterPath sweep = [] {
            QPainterPath path(QPointF(50, 5.5));
            arcTo(path, 44.5, -kPi / 2, kPi / 4, false);
            path.lineTo(76.2, 23.8);
            arcTo(path, 37, -kPi / 4, -kPi / 4, false);
            path.closeSubpath();
            return path;
        }();
        p.setPen(Qt::NoPen);
        p.setBrush(alpha(c[0], 0.5));
        p.drawPath(sweep);
        fillCircle(QPointF(50, 9.2), 1.7, c[2]);
        p.restore();
    }

    void bolt()
    {
        circleStroke(36.5, stroke(c[0], 3, 0.8));
        static const std::array<QPainterPath, 3> bolts = [] {
            std::array<QPainterPath, 3> paths;
            const std::array<double, 3> starts{-34, 86, 206};
            for (size_t i = 0; i < 3; ++i) {
                for (int k = 0; k <= 10; ++k) {
                    // Odd points lie on radius 44.5 and even ones between 38.5 and 40.5, which
                    // gives an uneven zigzag. Ten steps of 9 degrees span 90, so bolts that start
                    // 120 degrees apart leave gaps of 30.
                    const double radius = k % 2 ? 44.5 : 38.5 + (7 * k) % 3;
                    const QPointF at = polar(starts[i] + 9 * k, radius);
                    if (k == 0)
                        paths[i].moveTo(at);
                    else
                        paths[i].lineTo(at);
                }
            }
            return paths;
        }();
        for (int i = 0; i < 3; ++i) {
            double a = 1;
            if (t) {
                // Offsets of 0.5 s are a third of the 1.5 s cycle, so the bolts flash in turn.
                // Each one dims briefly between 0.15 and 0.24 s and is gone from 0.78 s on. At 0.9
                // s bolt 0 is at phase 0.6 and hidden, while bolt 2 is at about 0.27 and fully
                // lit.
                const double m = phase(1.5, *t + 0.5 * i);
                a = m < 0.10 ? 1 : m < 0.16 ? 0.25 : m < 0.46 ? 1 : m < 0.52 ? 0.9 : 0;
            }
            if (a <= 0)
                continue; // not drawn at all, not a transparent bolt
            // The wide stroke goes first, so that the narrow one in colour 2 lies on it as a
            // bright core.
            for (const auto &[colour, width] : {std::pair{c[0], 3.4}, std::pair{c[2], 1.3}}) {
                QPen pen = stroke(colour, width, a);
                pen.setJoinStyle(Qt::MiterJoin);
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                p.drawPath(bolts[size_t(i)]);
            }
        }
    }

    void pulse()
    {
        // Two waves half a cycle apart grow outwards and fade as they go. In the still pose both
        // sit at radius 36.5 with width 2, underneath the wider ring that is drawn next.
        for (const double offset : {0.0, 1.2}) {
            const double e = t ? easeOut(phase(2.4, *t + offset)) : 0;
            const double a = t ? 0.9 * (1 - e) : 1;
            circleStroke(36.5 * (1 + 0.34 * e), stroke(c[1], 2 * (1 + 0.34 * e), a));
        }
        ring(3.4);
        double pop = 0;
        if (t) {
            const double ph = phase(2.4, *t);
            // The arrow rests for the first 55% of the cycle, jumps out until 70%, then eases back
            // over the rest.
            pop = ph < 0.55 ? 0 : ph < 0.7 ? ease((ph - 0.55) / 0.15) : 1 - ease((ph - 0.7) / 0.3);
        }
        p.save();
        p.translate(1.5 * pop, -1.5 * pop);
        // Scaling between the two translations keeps the arrow's tail at (76, 24) as the fixed
        // point, so it grows towards its tip.
        p.translate(76, 24);
        p.scale(1 + 0.25 * pop, 1 + 0.25 * pop);
        p.translate(-76, -24);
        QPainterPath arrow(QPointF(76, 24));
        arrow.lineTo(85, 15);
        arrow.moveTo(78, 15);
        arrow.lineTo(85, 15);
        arrow.lineTo(85, 22);
        QPen pen = stroke(c[2], 2.4);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(arrow);
        p.restore();
    }

    void ticker()
    {
        circleStroke(38, stroke(c[1], 6.4, 0.22));
        dashes({14, 6, 4, 6, 22, 8}, stroke(c[0], 4.2), 38, 240, t ? phase(9, *t) * 2 * kPi : 0);
        // The minus sign turns the outer dashes against the inner ones, at a slower pace.
        dashes({2, 10}, stroke(c[2], 1.1), 43.6, 240, t ? -phase(16, *t) * 2 * kPi : 0);
    }

    void candles()
    {
        circleStroke(36, stroke(c[2], 1.2, 0.45));
        p.save();
        if (t)
            turnAbout(p, kCentre, phase(38, *t) * 360);
        for (int i = 0; i < 18; ++i) {
            const QColor colour = (5 * i) % 3 == 0 ? c[1] : c[0];
            // The values run from 4 to 9 as i goes through a group of six. Only the body shrinks
            // with h, down to about half its length; the wick keeps its full height, so the candle
            // seems to move along it.
            const double length = (7 * i) % 6 + 4;
            const double h = t ? 1 - 0.5 * ease(tri(scatter(i, 0.9, 1.3, *t))) : 1;
            p.save();
            turnAbout(p, kCentre, 20 * i);
            p.setPen(stroke(colour, 0.8));
            p.drawLine(QPointF(50, 12.5 - length), QPointF(50, 15.5));
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawRoundedRect(QRectF(QPointF(48.3, 14 - length * h), QPointF(51.7, 14)), 0.7, 0.7);
            p.restore();
        }
        p.restore();
    }

    void frost()
    {
        circleStroke(39.5, stroke(c[1], 7, 0.2));
        for (int i = 0; i < 16; ++i) {
            const double y0 = i % 2 == 0 ? 2.5 : 8;
            const double a = t ? 0.5 + 0.5 * ease(tri(scatter(i, 2.2, 1.6, *t))) : 1;
            QPainterPath crystal(QPointF(50, y0));
            crystal.lineTo(52.6, 15);
            crystal.lineTo(50, 18);
            crystal.lineTo(47.4, 15);
            crystal.closeSubpath();
            p.save();
            turnAbout(p, kCentre, 22.5 * i);
            p.setPen(Qt::NoPen);
            p.setBrush(alpha(c[i % 2 == 0 ? 0 : 1], a));
            p.drawPath(crystal);
            p.restore();
        }
        // Drawn after the crystals, so that it covers their lower parts where they cross the ring.
        ring(3.4);
        const std::array<double, 4> xs{20, 39, 62, 80};
        for (int j = 0; j < 4; ++j) {
            double y = j % 2 == 0 ? 6 : 12;
            double a = 1;
            if (t) {
                const double m = scatter(j, 2.6, 1.8, *t);
                // A flake starts 3 units above its resting place and sinks 12. Its opacity climbs
                // to 0.9 in the first quarter and falls to 0 by the end, which hides the jump back
                // to the top.
                y += -3 + 12 * m;
                a = m < 0.25 ? 0.9 * m / 0.25 : 0.9 * (1 - (m - 0.25) / 0.75);
            }
            fillCircle(QPointF(xs[size_t(j)], y), 1, alpha(c[1], a));
        }
    }

    void shimmer()
    {
        ring(5.4, 37);
        circleStroke(40.2, stroke(c[0], 0.9));
        const double b = t ? phase(3.2, *t) * 2 * kPi : 0;
        QPen glint = stroke(c[2], 5.4);
        glint.setCapStyle(Qt::RoundCap);
        // Only the pen is set, because circleStroke has just cleared the brush. With a brush left
        // on, drawPath would also fill the area between each arc and its chord.
        p.setPen(glint);
        for (const double start : {b, b + kPi}) {
            QPainterPath path;
            arcTo(path, 37, start, 0.18 * kPi, true);
            p.drawPath(path);
        }
        static const QPainterPath sparkle = [] {
            QPainterPath path(QPointF(0, -3.4));
            for (const QPointF &at : {QPointF(0.9, -0.9), QPointF(3.4, 0), QPointF(0.9, 0.9), QPointF(0, 3.4),
                                      QPointF(-0.9, 0.9), QPointF(-3.4, 0), QPointF(-0.9, -0.9)})
                path.lineTo(at);
            path.closeSubpath();
            return path;
        }();
        const std::array<double, 4> angles{35, 125, 215, 305};
        for (int j = 0; j < 4; ++j) {
            // Size and opacity share e, so a sparkle is faintest when it is smallest. It shrinks
            // to 0.3 of its size and does not vanish.
            const double e = t ? ease(tri(scatter(j, 1.4, 1.2, *t))) : 1;
            p.save();
            p.translate(polar(angles[size_t(j)], 44.5));
            p.scale(0.3 + 0.7 * e, 0.3 + 0.7 * e);
            p.setPen(Qt::NoPen);
            p.setBrush(alpha(c[2], 0.25 + 0.75 * e));
            p.drawPath(sparkle);
            p.restore();
        }
    }

    // Outlines one flame with its base centred at the origin and its tip at (-0.4w, -h). The tip
    // leans to one side, and the base reaches 3 units below the origin.
    static QPainterPath tongue(double w, double h)
    {
        QPainterPath path(QPointF(-w, 3));
        path.cubicTo(-1.2 * w, -0.34 * h, -0.2 * w, -0.5 * h, -0.4 * w, -h);
        path.cubicTo(0.5 * w, -0.72 * h, 1.25 * w, -0.3 * h, w, 3);
        path.closeSubpath();
        return path;
    }

    void flame()
    {
        circleStroke(38.5, stroke(c[0], 9, 0.2));
        for (int j = 0; j < 18; ++j) {
            const double angle = 20 * j;
            // Folds the angle into -180 to 180, so that left and right mirror each other. The lean
            // then turns a flame back towards upright: at 40 degrees it is -28, leaving a net tilt
            // of 12. The cap of 76 limits this near the bottom.
            const double s = angle > 180 ? angle - 360 : angle;
            const double up = std::max(std::cos(s * kPi / 180), 0.0);
            const double lean = -(s > 0 ? 1 : s < 0 ? -1 : 0) * std::min(0.7 * std::abs(s), 76.0);
            p.save();
            turnAbout(p, kCentre, angle);
            p.translate(50, 18.5);
            p.rotate(lean);
            if (j % 2)
                p.scale(-1, 1);
            if (t) {
                const double m = scatter(j, 0.55, 0.7, *t);
                // The moves by 3 make the base line the fixed point of the scaling, so flames
                // flicker at their tips without leaving the ring.
                p.translate(0, 3);
                p.scale(keys({1.0, 0.88, 1.1, 1.0}, m), keys({1.0, 1.2, 0.84, 1.0}, m));
                p.translate(0, -3);
            }
            const double w = 4.4 + 1.8 * up;
            // Flames are tallest at the top: 9 + 11 + 0 = 20 at angle 0, against 9 + 0 + 3 = 12 at
            // 180. The remainder term varies neighbouring heights by up to 3.
            const double h = 9 + 11 * up * up + (7 * j) % 4;
            p.setPen(Qt::NoPen);
            p.setBrush(c[0]);
            p.drawPath(tongue(w, h));
            p.setBrush(c[1]);
            p.drawPath(tongue(0.62 * w, 0.68 * h));
            p.setBrush(c[2]);
            p.drawPath(tongue(0.3 * w, 0.4 * h));
            p.restore();
        }
        const std::array<double, 4> xs{34, 45, 56, 66};
        for (int j = 0; j < 4; ++j) {
            double y = j % 2 == 0 ? 7 : 11;
            double a = 1;
            if (t) {
                const double m = scatter(j, 1.3, 1.1, *t);
                y += 4 - 13 * easeOut(m);
                a = m < 0.2 ? easeOut(m / 0.2) : 1 - easeOut((m - 0.2) / 0.8);
            }
            fillCircle(QPointF(xs[size_t(j)], y), j % 2 == 0 ? 0.9 : 1.3, alpha(c[1], a));
        }
    }

    QPainter &p;
    const Colours &c;
    std::optional<double> t;
};

} // namespace

FeedFramePainter::FeedFramePainter(QString effect, decor::Colours colors, FeedClock *clock)
    : m_effect(std::move(effect))
    , m_colors(colors)
    , m_clock(clock)
{
}

void FeedFramePainter::paint(QPainter &painter, QSizeF size) const
{
    // Returns before the clock is consulted, so a frame with no area does not count as seen.
    if (size.width() <= 0 || size.height() <= 0)
        return;
    paintAt(painter, size, m_effect, m_colors, seenAt(m_clock));
}

// Compares what the painters were built with, not the clock's current time, so the passing of time
// alone does not make this true. A clock that has been destroyed compares as null.
bool FeedFramePainter::shouldRepaint(const FeedFramePainter &old) const
{
    return m_effect != old.m_effect || m_clock != old.m_clock || m_colors != old.m_colors;
}

void FeedFramePainter::paintAt(QPainter &painter, QSizeF size, const QString &effect, const decor::Colours &colors,
                               std::optional<double> t)
{
    if (size.width() <= 0 || size.height() <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Width and height scale separately, so an area that is not square stretches the circles into
    // ellipses.
    painter.scale(size.width() / 100, size.height() / 100);
    Frame frame(painter, colors, t);
    if (effect == QStringLiteral("scope"))
        frame.scope();
    else if (effect == QStringLiteral("bolt"))
        frame.bolt();
    else if (effect == QStringLiteral("pulse"))
        frame.pulse();
    else if (effect == QStringLiteral("ticker"))
        frame.ticker();
    else if (effect == QStringLiteral("candles"))
        frame.candles();
    else if (effect == QStringLiteral("frost"))
        frame.frost();
    else if (effect == QStringLiteral("shimmer"))
        frame.shimmer();
    else if (effect == QStringLiteral("flame"))
        frame.flame();
    else
        frame.ring(3.6);
    painter.restore();
}

} // namespace dez
