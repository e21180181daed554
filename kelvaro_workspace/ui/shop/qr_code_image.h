#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace dez {

// The QR code of a text as a square black-on-white picture of about `side` pixels, with the
// standard quiet zone of four modules; none when the text cannot be encoded (too long for any
// QR version, or empty).
std::optional<QImage> qrCodeImage(const QString &text, int side);

} // namespace dez
