#include "runner/runner_icon.h"

#include "platform/brand_mark.h"

namespace dez {

QIcon runnerIcon()
{
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        const QPixmap pixmap = paintedBrandMark(size, 1.0, 0.22);
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace dez
