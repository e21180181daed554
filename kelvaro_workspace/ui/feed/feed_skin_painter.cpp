/*
 * Paints a post skin one layer at a time: a blurred glow behind the card, a glow inside its edge,
 * or a gradient border. paint() takes the time from the clock and hands it to the static
 * paintAt(), which picks the layer by part and its look by the effect's name. The time is
 * optional: without it the moving effects are drawn in a fixed resting state. An effect name that
 * a layer doesn't single out gets that layer's default look.
 */
#include "kelvaro_workspace/ui/feed/feed_skin_painter.h"

#include "kelvaro_workspace/core/feed/feed_clock.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace dez {

using namespace decor;

namespace {

QPainterPath rounded(const QRectF &rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QColor withAlpha(QColor colour, double a)
{
    // Replaces the colour's own alpha instead of scaling it.
    colour.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
    return colour;
}

void edge(QPainter &p, QSizeF size, const QString &effect, const Colours &c, std::optional<double> t, double radius)
{
    const QRectF area(QPointF(0, 0), size);
    QBrush brush;
    if (effect == QStringLiteral("ember")) {
        // Qt turns a conical gradient counter-clockwise from 3 o'clock; the skin's turns clockwise.
        const double turn = (t ? phase(4, *t) * 2 * std::numbers::pi : 0) - std::numbers::pi / 2;
        // Without a time, turn is -90 degrees and the angle passed is 90, so the sweep starts at
        // 12 o'clock. At a phase of 0.25 turn is 0 and it starts at 3 o'clock, a quarter turn
        // clockwise. The first and last colours match, so the ring has no seam.
        QConicalGradient gradient(area.center(), -turn * 180 / std::numbers::pi);
        const std::array<std::pair<double, QColor>, 5> stops{
            {{0, c[0]}, {0.25, c[1]}, {0.5, c[2]}, {0.75, c[1]}, {1, c[0]}}};
        for (const auto &stop : stops)
            gradient.setColorAt(1 - stop.first, stop.second);
        brush = QBrush(gradient);
    } else if (effect == QStringLiteral("foil")) {
        const double span = 2.4 * size.width();
        // The gradient's axis is slanted by (1, 0.36), so along x the pattern repeats every span *
        // (1 + 0.36 * 0.36) = span * 1.1296. Shifting by phase times that distance lets the loop
        // restart without a jump. For a width of 200, span is 480 and the repeat is about 542.
        const double x0 = t ? phase(2.9, *t) * span * 1.1296 : 0;
        QLinearGradient gradient(x0, 0, x0 + span, 0.36 * span);
        gradient.setSpread(QGradient::RepeatSpread);
        gradient.setColorAt(0, c[0]);
        gradient.setColorAt(0.3, c[1]);
        gradient.setColorAt(0.45, c[2]);
        gradient.setColorAt(0.6, c[1]);
        gradient.setColorAt(1, c[0]);
        brush = QBrush(gradient);
    } else if (effect == QStringLiteral("neon")) {
        QLinearGradient gradient(area.topLeft(), area.bottomRight());
        gradient.setColorAt(0, c[0]);
        gradient.setColorAt(1, c[1]);
        brush = QBrush(gradient);
    } else {
        QLinearGradient gradient(0.33 * size.width(), 0, 0.67 * size.width(), size.height());
        gradient.setColorAt(0, c[2]);
        gradient.setColorAt(0.45, c[0]);
        gradient.setColorAt(1, c[1]);
        brush = QBrush(gradient);
    }
    // The pen is centred on the card's outline, so one unit of the border falls inside the area
    // and one outside it.
    p.setPen(QPen(brush, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(rounded(area, radius));
}

} // namespace

namespace decor {

double breath(std::optional<double> t, double period)
{
    return t ? ease(tri(phase(period, *t))) : 0;
}

double tail(double x)
{
    // The approximation below holds only for x >= 0, so negative values are mirrored: tail(-1) = 1
    // - tail(1), about 0.841.
    if (x < 0)
        return 1 - tail(-x);
    const double z = x / std::sqrt(2.0);
    const double k = 1 / (1 + 0.3275911 * z);
    const double poly =
        k * (0.254829592 + k * (-0.284496736 + k * (1.421413741 + k * (-1.453152027 + k * 1.061405429))));
    const double erf = 1 - poly * std::exp(-z * z);
    return 0.5 * (1 - erf);
}

void insetGlow(QPainter &p, const QRectF &rect, double radius, QColor colour, double shift, double spread, bool around)
{
    // The glow is cut off where (distance + shift) / spread reaches 2.4, as the tail there is
    // under 0.01. With shift 2 and spread 13 that is 29.2 deep. The cap at half the shorter side
    // keeps opposite bands from overlapping, and a large shift can leave no glow at all.
    const double depth = std::min(2.4 * spread - shift, std::min(rect.width(), rect.height()) / 2);
    if (depth <= 0)
        return;
    const auto stops = [&](QLinearGradient gradient) {
        // A gradient is linear between stops, so six samples trace the curve from the edge
        // inwards. The final stop is forced to 0 so that the band ends without a visible line.
        for (int k = 0; k < 6; ++k)
            gradient.setColorAt(k / 6.0, withAlpha(colour, tail((k * depth / 6 + shift) / spread)));
        gradient.setColorAt(1, withAlpha(colour, 0));
        return QBrush(gradient);
    };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipPath(rounded(rect, radius));
    p.setPen(Qt::NoPen);
    p.fillRect(QRectF(rect.left(), rect.bottom() - depth, rect.width(), depth),
               stops(QLinearGradient(0, rect.bottom(), 0, rect.bottom() - depth)));
    // Neighbouring bands overlap in the corners and are blended over each other, so the glow is
    // stronger there.
    if (around) {
        p.fillRect(QRectF(rect.left(), rect.top(), rect.width(), depth),
                   stops(QLinearGradient(0, rect.top(), 0, rect.top() + depth)));
        p.fillRect(QRectF(rect.left(), rect.top(), depth, rect.height()),
                   stops(QLinearGradient(rect.left(), 0, rect.left() + depth, 0)));
        p.fillRect(QRectF(rect.right() - depth, rect.top(), depth, rect.height()),
                   stops(QLinearGradient(rect.right(), 0, rect.right() - depth, 0)));
    }
    p.restore();
}

} // namespace decor

FeedSkinPainter::FeedSkinPainter(QString effect, decor::Colours colors, FeedClock *clock, double radius,
                                 FeedSkinPart part)
    : m_effect(std::move(effect))
    , m_colors(colors)
    , m_clock(clock)
    , m_radius(radius)
    , m_part(part)
{
}

void FeedSkinPainter::paint(QPainter &painter, QSizeF size) const
{
    if (size.width() <= 0 || size.height() <= 0)
        return;
    // The clock is held through a QPointer, which turns null if the clock is destroyed first. The
    // time is read afresh on each paint, which is why shouldRepaint() compares the clock's
    // identity and not its time.
    paintAt(painter, size, m_effect, m_colors, seenAt(m_clock), m_radius, m_part);
}

bool FeedSkinPainter::shouldRepaint(const FeedSkinPainter &old) const
{
    return m_effect != old.m_effect || m_clock != old.m_clock || m_radius != old.m_radius || m_part != old.m_part
        || m_colors != old.m_colors;
}

void FeedSkinPainter::paintAt(QPainter &painter, QSizeF size, const QString &effect, const decor::Colours &colors,
                              std::optional<double> t, double radius, FeedSkinPart part)
{
    if (size.width() <= 0 || size.height() <= 0)
        return;
    const QRectF area(QPointF(0, 0), size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    switch (part) {
    case FeedSkinPart::edge:
        edge(painter, size, effect, colors, t, radius);
        break;
    case FeedSkinPart::inside:
        // Ember's inner glow ignores the time and rises from the bottom edge only.
        if (effect == QStringLiteral("ember")) {
            insetGlow(painter, area, radius, colors[0], 2, 13, false);
        } else {
            const double b = breath(t, 5);
            // A full swell moves shift from 15 to 10 and spread from 13 to 15, deepening the glow
            // from 16.2 to 26 on a card large enough.
            insetGlow(painter, area, radius, colors[0], 15 - 5 * b, 13 + 2 * b);
        }
        break;
    case FeedSkinPart::around: {
        double blur = 18;
        double growth = -9;
        if (effect == QStringLiteral("neon")) {
            const double b = breath(t, 2.4);
            // breath() gives 0 without a time, which would yield blur 14 and growth -8, so the
            // resting values are chosen separately.
            blur = t ? 14 + 8 * b : 18;
            growth = t ? 4 * b - 8 : -7;
        }
        // Growth is negative in every case, so this shrinks the rectangle: at -9 each side moves
        // in by 9, and a card 18 high or less has no glow.
        const QRectF glow = area.adjusted(-growth, -growth, growth, growth);
        if (glow.width() > 0 && glow.height() > 0)
            blurredFill(painter, glow, radius, colors[0], blur / 2);
        break;
    }
    }
    painter.restore();
}

} // namespace dez
