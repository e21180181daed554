#pragma once

#include "kelvaro_workspace/core/feed/feed_text.h"

#include <QColor>
#include <QWidget>

namespace dez {

class DezIcon;
class DezText;

// The feed's colours at a place of the view tree: the theme's ink and muted text, the line
// colour of its brightness, and the fixed win, loss and accent tones in their dark forms.
QColor feedColour(const QWidget *context, FeedTone tone);
// A text or icon drawn in a feed colour, following the theme in force.
void setFeedTone(DezText *text, FeedTone tone);
void setFeedTone(DezIcon *icon, FeedTone tone);
// Sets a colour that follows the theme from a paint handler: only a change repaints the text.
void keepColour(DezText *text, QColor colour);
void keepColour(DezIcon *icon, QColor colour);

// A solid rounded chip of a side: its icon and word on the side's tone, in white or, with
// `surfaceInk`, in the theme's surface colour.
class FeedSideChip : public QWidget {
    Q_OBJECT
public:
    FeedSideChip(char32_t icon, const QString &word, FeedTone tone, bool surfaceInk, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FeedTone m_tone;
    bool m_surfaceInk;
    DezIcon *m_icon;
    DezText *m_word;
};

// The icon of a post kind; a plain post shares the speech bubble of the discussion chip.
char32_t feedKindIcon(FeedKindId kind);

// A page pushed over the workspace (a story, a thread) stands over the widget now.
bool feedCovered(const QWidget *widget);

// Material icon code points the feed's cards share.
namespace feedglyph {
inline constexpr char32_t buy = 0xE8E5;        // trending_up
inline constexpr char32_t sell = 0xE8E3;       // trending_down
inline constexpr char32_t even = 0xE8E4;       // trending_flat
inline constexpr char32_t win = 0xEA23;        // emoji_events
inline constexpr char32_t loss = 0xE000;       // error
inline constexpr char32_t closed = 0xE897;     // lock
inline constexpr char32_t verified = 0xEF76;   // verified
inline constexpr char32_t clock = 0xE8B5;      // schedule
inline constexpr char32_t calledLive = 0xEA0B; // bolt
inline constexpr char32_t following = 0xE8F4;  // visibility
inline constexpr char32_t person = 0xE7FD;     // person
inline constexpr char32_t discussion = 0xE0CB; // chat_bubble_outline
inline constexpr char32_t longSide = 0xE5D8;   // arrow_upward
inline constexpr char32_t shortSide = 0xE5DB;  // arrow_downward
inline constexpr char32_t bull = 0xE8DC;       // thumb_up
inline constexpr char32_t bear = 0xE8DB;       // thumb_down
} // namespace feedglyph

} // namespace dez
