/*
 * Forwards to the shared kit function, fixing the icon font to the material one.
 */
#include "kelvaro_workspace/ui/bots/bot_glyphs.h"

#include "kelvaro_workspace/ui/kit/kit_icons.h"

namespace dez {

void setButtonGlyph(QAbstractButton *button, char32_t glyph, double size)
{
    setKitButtonGlyph(button, glyph, size, IconFont::material);
}

} // namespace dez
