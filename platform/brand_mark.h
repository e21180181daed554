#pragma once

#include <QImage>
#include <QPixmap>

namespace dez {

// The mark drawn where the packaged logo is missing: the brand blue square with the initial.
QPixmap paintedBrandMark(int size, qreal devicePixelRatio = 1.0, qreal cornerShare = 0.25);
// The same mark as an image, which any thread may paint.
QImage paintedBrandMarkImage(int size, qreal devicePixelRatio = 1.0, qreal cornerShare = 0.25);

} // namespace dez
