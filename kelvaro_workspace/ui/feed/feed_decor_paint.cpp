/*
 * Computes the timing curves of the decorations and makes their pens and blurred glows. The curve
 * functions keep no state: phase turns a time into a position within a cycle, which the easing and
 * key functions can shape further. blurredFill does keep state, a picture cache shared by its
 * callers.
 */
#include "kelvaro_workspace/ui/feed/feed_decor_paint.h"

#include "kelvaro_workspace/core/feed/feed_clock.h"
#include "kelvaro_workspace/ui/kit/blur.h"

#include <QCache>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace dez::decor {

namespace {
// y of the cubic Bézier from (0, 0) to (1, 1) with the two control points, at the given x.
double cubic(double x1, double y1, double x2, double y2, double x)
{
    x = std::clamp(x, 0.0, 1.0);
    const auto at = [](double a, double b, double s) {
        const double r = 1 - s;
        return 3 * r * r * s * a + 3 * r * s * s * b + s * s * s;
    };
    // Bisection finds the curve parameter whose x matches. It needs x to rise with the parameter,
    // which holds for control x values within [0, 1]; 40 halvings narrow the interval to about
    // 1e-12.
    double low = 0, high = 1;
    for (int i = 0; i < 40; ++i) {
        const double mid = (low + high) / 2;
        (at(x1, x2, mid) < x ? low : high) = mid;
    }
    return at(y1, y2, (low + high) / 2);
}
} // namespace

double phase(double period, double t, double offset)
{
    const double x = (t + offset) / period;
    const double f = x - std::floor(x);
    // For a tiny negative x the floor is -1 and the difference can round to exactly 1, which would
    // leave the range. An ordinary negative works by itself: x = -0.25 gives -0.25 + 1 = 0.75.
    return f >= 1 ? 0 : f;
}

double ease(double x)
{
    return cubic(0.42, 0, 0.58, 1, x);
}

double easeOut(double x)
{
    return cubic(0, 0, 0.58, 1, x);
}

double tri(double m)
{
    // Rises from 0 to 1 at m = 0.5 and falls back, so 0.25 and 0.75 both give 0.5.
    return m < 0.5 ? 2 * m : 2 * (1 - m);
}

double keys(const std::array<double, 4> &values, double x)
{
    static constexpr std::array<double, 4> at{0, 0.35, 0.7, 1};
    if (x > 1)
        return values[3];
    for (size_t k = 1; k < 4; ++k) {
        if (x <= at[k]) {
            // For x = 0.525, halfway between 0.35 and 0.7, ease(0.5) is 0.5 and the result is the
            // mean of values[1] and values[2]. A negative x is clamped by ease and gives
            // values[0].
            const double f = ease((x - at[k - 1]) / (at[k] - at[k - 1]));
            return values[k - 1] + (values[k] - values[k - 1]) * f;
        }
    }
    return values[3];
}

QPen stroke(QColor colour, double width, double opacity)
{
    // An opacity other than 1 replaces the colour's own alpha instead of multiplying it; 1 leaves
    // that alpha as it is.
    if (opacity != 1)
        colour.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    QPen pen(colour, width);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

double scatter(int i, double base, double spread, double t)
{
    // The spread is fixed by i, so an element keeps its timing from paint to paint: i = 1 gives
    // offset 0.2 and period base + 0.7 * spread.
    const double offset = double((53 * i) % 17) / 10;
    const double period = base + spread * double((37 * i) % 10) / 10;
    return phase(period, t, offset);
}

std::optional<double> seenAt(FeedClock *clock)
{
    if (!clock)
        return std::nullopt;
    clock->seen();
    return clock->value();
}

void blurredFill(QPainter &painter, const QRectF &rect, double radius, QColor colour, double sigma)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    static QCache<QString, QImage> pictures(48 * 1024 * 1024);
    // Three sigma hold nearly all of a normal blur; sigma 4 gives a margin of 13 on each side.
    const double margin = std::ceil(3 * sigma) + 1;
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    // The position is left out, so equal glows in different places share a picture. The scale is
    // included because the pixel size depends on it.
    const QString key = QString::asprintf("%.2f %.2f %.2f %08x %.2f %.2f", rect.width(), rect.height(), radius,
                                          colour.rgba(), sigma, scale);
    QImage *picture = pictures.object(key);
    if (!picture) {
        const QSizeF outer = rect.size() + QSizeF(2 * margin, 2 * margin);
        QImage image((outer * scale).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        {
            QPainter fill(&image);
            fill.setRenderHint(QPainter::Antialiasing);
            fill.setPen(Qt::NoPen);
            fill.setBrush(colour);
            fill.drawRoundedRect(QRectF(QPointF(margin, margin), rect.size()), radius, radius);
        }
        picture = new QImage(sigma > 0 ? blurImage(image, sigma) : image);
        const qsizetype cost = picture->sizeInBytes();
        // The cache owns the picture from here on and counts its cost in bytes against the limit
        // above.
        if (!pictures.insert(key, picture, cost))
            return; // larger than the whole cache, and already freed by it
        picture = pictures.object(key);
    }
    painter.drawImage(rect.topLeft() - QPointF(margin, margin), *picture);
}

} // namespace dez::decor
