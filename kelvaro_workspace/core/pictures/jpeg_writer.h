#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace dez {

// A baseline JPEG of an RGB888 picture with no marker beyond the JFIF header, so no metadata rides
// along: full-resolution colour (4:4:4) when asked, else libjpeg's 4:2:0. None when libjpeg fails.
std::optional<QByteArray> writeJpeg(const QImage &rgb, int quality, bool fullColour);

} // namespace dez
