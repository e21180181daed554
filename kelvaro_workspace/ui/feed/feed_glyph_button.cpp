/*
 * Draws an icon button by hand: a faint disc behind a glyph, both in one feed colour looked up at
 * each paint. The pointer events only flip the hover flag and ask for a repaint, and paintEvent
 * decides how each state looks. The constructor's tip serves as tooltip and as accessible name,
 * since the button has no text.
 */
#include "kelvaro_workspace/ui/feed/feed_glyph_button.h"

#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QPainter>

#include <cmath>

namespace dez {

FeedGlyphButton::FeedGlyphButton(char32_t glyph, double glyphSize, const QString &tip, QWidget *parent)
    : QAbstractButton(parent)
    , m_glyph(glyph)
    , m_glyphSize(glyphSize)
{
    setToolTip(tip);
    setAccessibleName(tip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize FeedGlyphButton::sizeHint() const
{
    // Leaves 7 pixels on each side of the glyph: a glyph size of 20 gives a 34 by 34 button, which
    // the fixed size policy keeps.
    const int side = int(std::ceil(m_glyphSize + 14));
    return {side, side};
}

void FeedGlyphButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = feedColour(this, m_tone);
    if ((m_hover || isDown() || hasFocus()) && isEnabled()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(ink, isDown() ? 0.16 : 0.09));
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    paintGlyph(p, QRectF(rect()), m_glyph, m_glyphSize, isEnabled() ? ink : withOpacity(ink, 0.45), IconFont::material);
}

void FeedGlyphButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FeedGlyphButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace dez

#include "moc_feed_glyph_button.cpp"
