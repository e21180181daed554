#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPen>

#include <array>
#include <optional>

namespace dez {
class FeedClock;
}

class QPainter;

// Timing and paint helpers shared by the frames, tags and skins.
namespace dez::decor {

using Colours = std::array<QColor, 3>;

// The fractional part of (t + offset) / period, in [0, 1) also for negative arguments.
double phase(double period, double t, double offset = 0);
// Ease-in-out cubic, x clamped to [0, 1].
double ease(double x);
// Ease-out cubic, x clamped to [0, 1].
double easeOut(double x);
double tri(double m);
// Four values at the key times 0, 0.35, 0.7 and 1, eased between.
double keys(const std::array<double, 4> &values, double x);
QPen stroke(QColor colour, double width, double opacity = 1);
// Element i's own phase: offset (53i mod 17)/10 s, period base + spread (37i mod 10)/10 s.
double scatter(int i, double base, double spread, double t);
// Tells the clock that a decoration was just drawn from it and gives its time; none without a clock.
std::optional<double> seenAt(FeedClock *clock);
// The rounded rectangle filled with the colour under a normal blur of that sigma; the blur may spill
// past it. Blurred pictures are kept by size, corner, colour and sigma: a glow repeats every cycle of
// its clock, so after one cycle a tick blurs nothing.
void blurredFill(QPainter &painter, const QRectF &rect, double radius, QColor colour, double sigma);

} // namespace dez::decor
