#include "platform/brand_mark.h"

#include <QPainter>

namespace dez {

QImage paintedBrandMarkImage(int size, qreal devicePixelRatio, qreal cornerShare)
{
    QImage image(QSize(size, size) * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(0xFF2864ED));
    painter.drawRoundedRect(QRectF(0, 0, size, size), size * cornerShare, size * cornerShare);
    QFont font(QStringLiteral("Roboto"));
    font.setPixelSize(qMax(1, int(size * 0.62)));
    font.setWeight(QFont::Black);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QStringLiteral("K"));
    return image;
}

QPixmap paintedBrandMark(int size, qreal devicePixelRatio, qreal cornerShare)
{
    return QPixmap::fromImage(paintedBrandMarkImage(size, devicePixelRatio, cornerShare));
}

} // namespace dez
