#include "kelvaro_workspace/core/native_chart/drawings/projection_geometry.h"

#include <cmath>
#include <limits>

namespace dez {

void NativeGeometry::line(QPointF a, QPointF b, std::optional<bool> dashed, std::optional<double> opacity)
{
    NativePrimitiveStyle style;
    style.dashed = dashed;
    style.opacity = opacity;
    out.append(NativePrimitive(QStringLiteral("line"), {a, b}, style));
}

void NativeGeometry::path(QList<QPointF> points, std::optional<double> opacity)
{
    NativePrimitiveStyle style;
    style.opacity = opacity;
    out.append(NativePrimitive(QStringLiteral("path"), std::move(points), style));
}

void NativeGeometry::polygon(QList<QPointF> points, std::optional<QString> tone)
{
    NativePrimitiveStyle style;
    style.fill = d.showBackground();
    style.tone = std::move(tone);
    out.append(NativePrimitive(QStringLiteral("polygon"), std::move(points), style));
}

void NativeGeometry::underlay(QList<QPointF> points)
{
    NativePrimitiveStyle style;
    style.fill = true;
    out.prepend(NativePrimitive(QStringLiteral("polygon"), std::move(points), style));
}

void NativeGeometry::label(QPointF at, const QString &text, double scale, std::optional<QString> tone)
{
    if (text.isEmpty())
        return;
    const double size = d.textSize() * scale;
    const QSizeF box = nativeDrawingTextSize(v, text, size, false);
    NativePrimitiveStyle style;
    style.text = text;
    style.textSize = size;
    style.tone = std::move(tone);
    out.append(NativePrimitive(QStringLiteral("text"), {at, at + QPointF(box.width(), box.height())}, style));
}

void NativeGeometry::boxLabel(QPointF at, const QString &text, std::optional<QString> tone)
{
    if (text.isEmpty())
        return;
    QSizeF content;
    if (v.measureText) {
        content = v.measureText(text, d.textSize());
    } else {
        // the box's own estimate counts UTF-16 units, unlike a bare label's
        const QStringList lines = text.split(u'\n');
        qsizetype longest = 0;
        for (const QString &line : lines)
            longest = std::max(longest, line.size());
        content = QSizeF(double(longest) * d.textSize() * 0.6, double(lines.size()) * d.textSize() * 1.3);
    }
    const QPointF corner = at + QPointF(content.width() + 12, content.height() + 8);
    polygon({at, QPointF(corner.x(), at.y()), corner, QPointF(at.x(), corner.y())}, tone);
    label(at + QPointF(6, 4), text, 1, tone);
}

std::optional<QPointF> NativeGeometry::ray(QPointF a, QPointF b)
{
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    if (std::abs(dx) + std::abs(dy) < 1e-9) {
        line(a, b);
        return b;
    }
    double f = std::numeric_limits<double>::infinity();
    if (dx > 0)
        f = std::min(f, (v.width - a.x()) / dx);
    if (dx < 0)
        f = std::min(f, -a.x() / dx);
    if (dy > 0)
        f = std::min(f, (v.height - a.y()) / dy);
    if (dy < 0)
        f = std::min(f, -a.y() / dy);
    if (!std::isfinite(f) || f < 0)
        return std::nullopt;
    const QPointF end = a + (b - a) * f;
    line(a, end);
    return end;
}

std::pair<QPointF, QPointF> NativeGeometry::extended(QPointF a, QPointF b, bool left, bool right) const
{
    if (std::abs(b.x() - a.x()) >= 1e-9) {
        const double m = (b.y() - a.y()) / (b.x() - a.x());
        QPointF &low = b.x() < a.x() ? b : a;
        QPointF &high = b.x() < a.x() ? a : b;
        const QPointF origin = a;
        if (left)
            low = QPointF(0, origin.y() - origin.x() * m);
        if (right)
            high = QPointF(v.width, origin.y() + (v.width - origin.x()) * m);
        return {a, b};
    }
    const bool down = b.y() >= a.y();
    if (left)
        a.setY(down ? 0 : v.height);
    if (right)
        b.setY(down ? v.height : 0);
    return {a, b};
}

void NativeGeometry::arrowHead(QPointF from, QPointF to)
{
    const QPointF delta = to - from;
    const double length = std::hypot(delta.x(), delta.y());
    if (length < 1e-9)
        return;
    const QPointF u = delta / length;
    const QPointF n(-u.y(), u.x());
    const double s = std::max(7.0, 3 * d.lineWidth());
    const QPointF base = to - u * s;
    line(to, base + n * (0.45 * s));
    line(to, base - n * (0.45 * s));
}

void NativeGeometry::ratioGuide(QPointF a, QPointF b, const QString &text)
{
    if (!d.showRatios())
        return;
    line(a, b, true, 0.65);
    label(nativeMix(a, b, 0.5) + QPointF(3, -18), text, 0.85);
}

QString nativeDrawingRatio(double a, double b)
{
    if (!(std::abs(b) >= 1e-12))
        return QStringLiteral("n/a");
    return QString::number(std::abs(a / b), 'f', 3);
}

} // namespace dez
