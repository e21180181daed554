/*
 * Paints a round icon button with an optional line of text under it. The constructor fixes the
 * diameter, the glyph size and the fill, while setGlyph and setLabel change the face later.
 * sizeHint and paintEvent use the same measures, a circle, a 3 pixel gap and a label in the 11.5
 * bold font, so a change to one must be made in the other or the label is cut off.
 */
#include "kelvaro_workspace/ui/feed/feed_story_viewer.h"

#include "kelvaro_workspace/core/base/creators_media.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/feed/feed_text.h"
#include "kelvaro_workspace/core/feed/media/feed_stories.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/chat/chat_dialog_end.h"
#include "kelvaro_workspace/ui/feed/feed_face.h"
#include "kelvaro_workspace/ui/feed/feed_media_views.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/feed/feed_story_faces.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace dez {

FeedStoryRound::FeedStoryRound(char32_t glyph, double side, double glyphSize, QColor fill, const QString &tip,
                               QWidget *parent)
    : QAbstractButton(parent)
    , m_glyph(glyph)
    , m_side(side)
    , m_glyphSize(glyphSize)
    , m_fill(fill)
{
    setToolTip(tip);
    // The button has no text of its own for a screen reader, so the tip doubles as its name.
    setAccessibleName(tip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FeedStoryRound::setGlyph(char32_t glyph, QColor colour)
{
    m_glyph = glyph;
    m_colour = colour;
    // The size hint does not depend on the glyph, so a repaint is enough; setLabel must also tell
    // the layout.
    update();
}

void FeedStoryRound::setLabel(const QString &label)
{
    m_label = label;
    updateGeometry();
    update();
}

QSize FeedStoryRound::sizeHint() const
{
    if (m_label.isEmpty())
        return QSize(int(std::ceil(m_side)), int(std::ceil(m_side)));
    const QFontMetricsF metrics(TextStyle{11.5, 700}.font());
    // A label wider than the circle widens the button: a side of 44 with a label 51.2 wide gives
    // 52, and paintEvent centres the circle in that width.
    return QSize(int(std::ceil(std::max(m_side, metrics.horizontalAdvance(m_label)))),
                 int(std::ceil(m_side + 3 + metrics.height())));
}

void FeedStoryRound::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle((width() - m_side) / 2, 0, m_side, m_side);
    QColor fill = m_fill;
    // A press adds 0.15 of opacity, capped at 1, so 0.9 becomes 1.0. A fully clear fill stays
    // clear and gets no circle.
    if (isDown() && fill.alpha() > 0)
        fill.setAlphaF(std::min(1.0, fill.alphaF() + 0.15));
    if (fill.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(circle);
    }
    paintGlyph(p, circle, m_glyph, m_glyphSize, isEnabled() ? m_colour : QColor::fromRgbF(1, 1, 1, 0.3), IconFont::material);
    if (!m_label.isEmpty()) {
        p.setPen(Qt::white);
        p.setFont(TextStyle{11.5, 700}.font());
        p.drawText(QRectF(0, m_side + 3, width(), height() - m_side - 3), Qt::AlignHCenter | Qt::AlignTop, m_label);
    }
}

} // namespace dez
