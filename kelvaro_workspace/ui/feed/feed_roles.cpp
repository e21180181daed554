/*
 * Turns the feed's tones into colours of the theme around a widget. Painting code asks for a
 * finished colour for the moment, whereas texts and icons are given a base tone and a flag and
 * work out the rest themselves. The side chip takes the first way, reading its colours again at
 * each paint.
 */
#include "kelvaro_workspace/ui/feed/feed_roles.h"

#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QHBoxLayout>
#include <QPainter>

namespace dez {

QColor feedColour(const QWidget *context, FeedTone tone)
{
    const DezTheme &theme = dezThemeOf(context);
    switch (tone) {
    case FeedTone::ink:
        return theme.textColour();
    case FeedTone::muted:
        return theme.mutedColour();
    case FeedTone::line:
        return argb(theme.dark ? 0xFF2A2E39 : 0xFFE0E3EB);
    case FeedTone::accent:
        return dezTone(theme.dark, argb(tone::accentBlue));
    case FeedTone::win:
        return dezTone(theme.dark, argb(tone::gainGreen));
    case FeedTone::loss:
        return dezTone(theme.dark, argb(tone::lossRed));
    }
    // Reached only by a value outside the cases above, which is drawn as ink. Leaving out a
    // default lets the compiler warn about a tone that was forgotten.
    return theme.textColour();
}

namespace {
// Empty for ink, muted and line, which have no single base colour here.
std::optional<quint32> fixedTone(FeedTone tone)
{
    switch (tone) {
    case FeedTone::accent:
        return tone::accentBlue;
    case FeedTone::win:
        return tone::gainGreen;
    case FeedTone::loss:
        return tone::lossRed;
    default:
        return std::nullopt;
    }
}
} // namespace

void setFeedTone(DezText *text, FeedTone tone)
{
    // Set for every tone, so a text that was muted before loses that when it gets another tone;
    // the colour is likewise cleared below when the new tone has none.
    text->setMuted(tone == FeedTone::muted);
    if (const auto fixed = fixedTone(tone))
        text->setColour(argb(*fixed), true);
    else
        text->clearColour();
}

void setFeedTone(DezIcon *icon, FeedTone tone)
{
    icon->setMuted(tone == FeedTone::muted);
    if (const auto fixed = fixedTone(tone))
        icon->setColour(argb(*fixed), true);
}

void keepColour(DezText *text, QColor colour)
{
    // Setting a colour asks for a repaint, so doing it unconditionally from a paint handler would
    // keep the widget repainting without end.
    if (text->resolvedColour() != colour)
        text->setColour(colour);
}

void keepColour(DezIcon *icon, QColor colour)
{
    if (icon->resolvedColour() != colour)
        icon->setColour(colour);
}

FeedSideChip::FeedSideChip(char32_t icon, const QString &word, FeedTone tone, bool surfaceInk, QWidget *parent)
    : QWidget(parent)
    , m_tone(tone)
    , m_surfaceInk(surfaceInk)
    , m_icon(new DezIcon(icon, 13, IconFont::material, this))
    , m_word(new DezText(word, TextStyle{11, 800, 0.4}, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 7, 2);
    row->setSpacing(3);
    row->addWidget(m_icon);
    row->addWidget(m_word);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FeedSideChip::paintEvent(QPaintEvent *)
{
    // Qt paints a parent before its children, so the ink set here is in place when the icon and
    // word are drawn over the chip.
    const QColor ink = m_surfaceInk ? dezThemeOf(this).surface() : QColor(Qt::white);
    keepColour(m_icon, ink);
    keepColour(m_word, ink);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(feedColour(this, m_tone));
    p.drawRoundedRect(QRectF(rect()), 5, 5);
}

char32_t feedKindIcon(FeedKindId kind)
{
    switch (kind) {
    case FeedKindId::idea:
        return 0xE0F0; // lightbulb
    case FeedKindId::journal:
        return 0xEA19; // menu_book
    case FeedKindId::question:
        return 0xE8FD; // help_outline
    case FeedKindId::post:
        // A plain post leaves the switch and gets the discussion glyph below, as would a value not
        // listed.
        break;
    }
    return feedglyph::discussion;
}

// True only when the top page is neither the widget nor an ancestor of it. A card on the page
// beneath a pushed thread is covered, while a card inside that thread is not; with no stack or no
// top page the answer is false.
bool feedCovered(const QWidget *widget)
{
    const DezPageStack *stack = DezPageStack::rootOf(widget);
    const QWidget *top = stack ? stack->topPage() : nullptr;
    return top && top != widget && !top->isAncestorOf(widget);
}

} // namespace dez

#include "moc_feed_roles.cpp"
