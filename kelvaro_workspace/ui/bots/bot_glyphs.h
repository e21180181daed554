#pragma once

#include "kelvaro_workspace/ui/kit/dez_text.h"

class QAbstractButton;

namespace dez {

// Shows a material glyph as the button's icon in the colour of the button's text where it stands:
// painted again when the button is shown and when its palette changes, so a button made before it
// joins its window takes that window's colours. The same glyph and colour are not painted twice.
void setButtonGlyph(QAbstractButton *button, char32_t glyph, double size = 18);

} // namespace dez
