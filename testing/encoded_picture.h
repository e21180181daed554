#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>

namespace dez::testing {

// A small real PNG of the size asked for, as a server or a picked file would hand it over.
inline QByteArray pngOf(QSize size, QColor fill = Qt::darkCyan)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(fill);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace dez::testing
