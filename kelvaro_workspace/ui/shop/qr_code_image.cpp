/*
 * Encodes the text with libqrencode and paints the resulting module matrix into a QImage, each
 * module as a square of whole pixels so that its edges stay sharp.
 */
#include "kelvaro_workspace/ui/shop/qr_code_image.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace dez {

std::optional<QImage> qrCodeImage(const QString &text, int side)
{
    if (text.isEmpty() || side <= 0)
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    // Byte mode over the whole buffer keeps the payload exactly as given, NUL characters included.
    const std::unique_ptr<QRcode, void (*)(QRcode *)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0, QR_ECLEVEL_M),
        QRcode_free);
    if (!code || code->width <= 0)
        return std::nullopt;
    constexpr int kQuiet = 4;
    const int modules = code->width + 2 * kQuiet;
    // The division rounds down: 29 modules and the quiet zone make 37, and 240 / 37 gives 6, a
    // picture of 222 pixels. A side below the module count still gets one pixel per module, so the
    // picture is then larger than asked.
    const int scale = std::max(1, side / modules);
    QImage image(modules * scale, modules * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                painter.fillRect((x + kQuiet) * scale, (y + kQuiet) * scale, scale, scale, Qt::black);
    painter.end();
    return image;
}

} // namespace dez
