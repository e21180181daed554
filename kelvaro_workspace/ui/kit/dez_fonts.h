#pragma once

#include <QStringList>

namespace dez {

enum class DezFontSet { text, icons, all };

// Loads the text font (Roboto), the two icon fonts (Lucide, Material Icons) or all of them into
// the application; gives the files that failed.
QStringList loadDezFonts(DezFontSet set = DezFontSet::all);

} // namespace dez
