#pragma once

#include <QImage>
#include <QWidget>

namespace dez::test {

// A widget's own paint over nothing, so that drawn opacity shows in the alpha.
inline QImage paintOf(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace dez::test
