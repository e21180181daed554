#pragma once

// What the story viewer's files share: the glyphs of its buttons and the pink of a like. Only
// those files include it.

#include <QColor>

namespace dez {

namespace {

constexpr quint32 kStoryPink = 0xFFFF5A76;

namespace storyglyph {
constexpr char32_t up = 0xE5CE;      // expand_less
constexpr char32_t down = 0xE5CF;    // expand_more
constexpr char32_t more = 0xE5D3;    // more_horiz
constexpr char32_t close = 0xE5CD;   // close
constexpr char32_t eye = 0xE8F4;     // visibility
constexpr char32_t heart = 0xE87D;   // favorite
constexpr char32_t hollow = 0xE87E;  // favorite_border
constexpr char32_t speech = 0xE0CB;  // chat_bubble_outline
constexpr char32_t chart = 0xE6E1;   // show_chart
} // namespace storyglyph

inline QColor storyPink()
{
    return QColor::fromRgba(kStoryPink);
}

} // namespace

} // namespace dez
