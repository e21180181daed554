#include "kelvaro_workspace/ui/kit/kit_icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace dez {

QIcon glyphIcon(char32_t codePoint, double size, QColor colour, IconFont font)
{
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    const int side = int(std::ceil(size));
    QPixmap pixmap(QSize(side, side) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paintGlyph(painter, QRectF(0, 0, side, side), codePoint, size, colour, font);
    painter.end();
    return QIcon(pixmap);
}

} // namespace dez
