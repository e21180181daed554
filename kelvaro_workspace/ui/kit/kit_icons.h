#pragma once

#include "kelvaro_workspace/ui/kit/dez_text.h"

#include <QIcon>

class QAbstractButton;

namespace dez {

// A glyph of an icon font as an icon for the standard buttons.
QIcon glyphIcon(char32_t codePoint, double size, QColor colour, IconFont font = IconFont::lucide);

// Shows a glyph as the button's icon in the colour of the button's text where it stands: painted
// again when the button is shown and when its palette or style changes, so a button made before it
// joins its window takes that window's colours. The same glyph and colour are not painted twice.
void setKitButtonGlyph(QAbstractButton *button, char32_t codePoint, double size, IconFont font);

} // namespace dez
