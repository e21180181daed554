/*
 * Builds the small pieces of feed rows: hairline dividers, tinted glyph boxes and whole-row
 * buttons. Theme colours are looked up while painting, so each repaint uses the colours then in
 * force. The enter and leave handlers set a hover flag that the tap area's painting reads, and a
 * tap area takes its sizes from the box layout that callers fill through box().
 */
#include "kelvaro_workspace/ui/feed/feed_rows.h"

#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace dez {

namespace {
class FeedLine : public QWidget {
public:
    explicit FeedLine(Qt::Orientation orientation)
    {
        if (orientation == Qt::Horizontal) {
            setFixedHeight(1);
            setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        } else {
            setFixedWidth(1);
            setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), feedColour(this, FeedTone::line));
    }
};
} // namespace

// The line is made without a parent, so whoever adds it to a layout or widget gives it an owner.
QWidget *feedDivider(Qt::Orientation orientation)
{
    auto *line = new FeedLine(orientation);
    line->setObjectName(QStringLiteral("feed-divider"));
    return line;
}

FeedTapArea::FeedTapArea(Qt::Orientation orientation, std::function<void()> action, std::optional<double> radius,
                         QWidget *parent)
    : FeedHoverButton(parent)
    , m_box(new QBoxLayout(orientation == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, this))
    , m_radius(radius)
{
    m_box->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The action is tested before it is moved into the connection. An empty one disables the
    // button, which also keeps the highlight from being painted.
    if (action) {
        setCursor(Qt::PointingHandCursor);
        connect(this, &QAbstractButton::clicked, this, std::move(action));
    } else {
        setEnabled(false);
    }
}

QSize FeedTapArea::sizeHint() const
{
    return m_box->sizeHint();
}

QSize FeedTapArea::minimumSizeHint() const
{
    return m_box->minimumSize();
}

bool FeedTapArea::hasHeightForWidth() const
{
    return m_box->hasHeightForWidth();
}

int FeedTapArea::heightForWidth(int width) const
{
    // When the box's height does not depend on its width, the plain hint height is the answer.
    return m_box->hasHeightForWidth() ? m_box->totalHeightForWidth(width) : sizeHint().height();
}

void FeedTapArea::paintEvent(QPaintEvent *)
{
    if (!isEnabled() || !(isDown() || hovered()))
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Without a radius the ellipse fills the rectangle, so it is a circle only when the area is
    // square.
    if (m_radius)
        shape.addRoundedRect(QRectF(rect()), *m_radius, *m_radius);
    else
        shape.addEllipse(QRectF(rect()));
    // Pressed wins over hovered: 0.1 while down, otherwise 0.05.
    p.fillPath(shape, withOpacity(feedColour(this, FeedTone::ink), isDown() ? 0.1 : 0.05));
}

void FeedHoverButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FeedHoverButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

FeedGlyphBox::FeedGlyphBox(char32_t glyph, QColor tone, int side, double radius, double glyphSize, bool solid, QWidget *parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_tone(tone)
    , m_radius(radius)
    , m_glyphSize(glyphSize)
    , m_solid(solid)
{
    setFixedSize(side, side);
}

void FeedGlyphBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A solid box keeps the tone it was given. A tinted one maps it through the theme and uses the
    // result twice: at 0.14 behind, and in full for the glyph.
    const QColor tone = m_solid ? m_tone : dezTone(this, m_tone);
    p.setPen(Qt::NoPen);
    p.setBrush(m_solid ? tone : withOpacity(tone, 0.14));
    p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    paintGlyph(p, QRectF(rect()), m_glyph, m_glyphSize, m_solid ? QColor(Qt::white) : tone, IconFont::material);
}

} // namespace dez

#include "moc_feed_rows.cpp"
