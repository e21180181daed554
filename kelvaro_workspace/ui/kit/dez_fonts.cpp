/*
 * Registers the bundled fonts of the chosen set with Qt and returns the resolved paths of those
 * that could not be added; an empty list means success.
 */
#include "kelvaro_workspace/ui/kit/dez_fonts.h"

#include "kelvaro_workspace/core/base/dez_assets.h"

#include <QFontDatabase>

namespace dez {

QStringList loadDezFonts(DezFontSet set)
{
    struct File {
        const char *path;
        DezFontSet set;
    };
    static const File files[] = {
        {"fonts/Roboto-Regular.ttf", DezFontSet::text}, {"fonts/Roboto-Medium.ttf", DezFontSet::text},
        {"fonts/Roboto-Bold.ttf", DezFontSet::text},
        // Roboto has no Khmer letters; the text falls back to this face for them.
        {"fonts/NotoSansKhmer-Regular.ttf", DezFontSet::text},
        {"fonts/lucide.ttf", DezFontSet::icons},
        {"fonts/material-icons.woff2", DezFontSet::icons},
    };
    QStringList failed;
    for (const File &file : files) {
        if (set != DezFontSet::all && file.set != set)
            continue;
        const QString path = dezAssetPath(QString::fromLatin1(file.path));
        // A negative id means the file could not be loaded as a font; the loop goes on, so one bad
        // file does not hold back the rest.
        if (QFontDatabase::addApplicationFont(path) < 0)
            failed << path;
    }
    return failed;
}

} // namespace dez
