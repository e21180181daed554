#pragma once

#include "kelvaro_workspace/ui/kit/dez_text.h"

#include <QIcon>

namespace dez {

// A glyph of an icon font as an icon for the standard buttons.
QIcon glyphIcon(char32_t codePoint, double size, QColor colour, IconFont font = IconFont::lucide);

} // namespace dez
