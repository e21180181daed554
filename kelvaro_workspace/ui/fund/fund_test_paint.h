#pragma once

#include <QHash>
#include <QImage>
#include <QWidget>

#include <cstdlib>

namespace dez::test {

// A widget's own paint over nothing, so that drawn opacity shows in the alpha.
inline QImage paintOf(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The colour a part of a shown window paints most strongly over its ground (the commonest colour
// of its area), taken from the window's own pixels.
inline QColor inkOf(QWidget *part)
{
    QWidget *window = part->window();
    const QImage shot = window->grab(QRect(part->mapTo(window, QPoint()), part->size())).toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            ++counts[shot.pixel(x, y) | 0xFF000000u];
    QRgb ground = 0;
    int most = -1;
    for (auto at = counts.cbegin(); at != counts.cend(); ++at)
        if (at.value() > most) {
            most = at.value();
            ground = at.key();
        }
    QRgb ink = ground;
    int farthest = -1;
    for (auto at = counts.cbegin(); at != counts.cend(); ++at) {
        const int d = std::abs(qRed(at.key()) - qRed(ground)) + std::abs(qGreen(at.key()) - qGreen(ground))
            + std::abs(qBlue(at.key()) - qBlue(ground));
        if (d > farthest) {
            farthest = d;
            ink = at.key();
        }
    }
    return QColor::fromRgb(ink);
}

// Whether two colours differ by at most a few steps in every channel (the ink of thin glyphs is
// blended with the ground at their edges).
inline bool nearColour(QColor a, QColor b, int steps = 40)
{
    return std::abs(a.red() - b.red()) <= steps && std::abs(a.green() - b.green()) <= steps
        && std::abs(a.blue() - b.blue()) <= steps;
}

} // namespace dez::test
