#include "kelvaro_workspace/ui/kit/dez_fonts.h"

#include "kelvaro_workspace/core/base/dez_assets.h"

#include <QFontDatabase>

namespace dez {

QStringList loadDezFonts()
{
    static const char *const files[] = {
        "fonts/Roboto-Regular.ttf", "fonts/Roboto-Medium.ttf", "fonts/Roboto-Bold.ttf",
        "fonts/lucide.ttf", "fonts/material-icons.woff2",
    };
    QStringList failed;
    for (const char *file : files) {
        const QString path = dezAssetPath(QString::fromLatin1(file));
        if (QFontDatabase::addApplicationFont(path) < 0)
            failed << path;
    }
    return failed;
}

} // namespace dez
