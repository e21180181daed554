/*
 * Draws a round face, made of initials or a photo inside a decoration frame, and two pill-shaped
 * controls that can be tapped. The face builds its fallback avatar first and lays a photo circle
 * over it when there is an address that may be used. The circle then decides which of the two is
 * visible as the shared picture store reports arrivals. The pills paint themselves from theme
 * colours and call the function they were given when a left click ends inside them.
 */
#include "kelvaro_workspace/ui/feed/feed_face.h"

#include "kelvaro_workspace/core/chat/chat_records.h"
#include "kelvaro_workspace/core/feed/feed_text.h"
#include "kelvaro_workspace/ui/chat/chat_avatar.h"
#include "kelvaro_workspace/ui/chat/chat_pictures.h"
#include "kelvaro_workspace/ui/feed/feed_decor_frame.h"
#include "kelvaro_workspace/ui/feed/feed_owner_marks.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "platform/dez_origin.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace dez {

namespace {

constexpr quint32 kFounderRing = 0xFF5A5CF0;

// Rounds up so that a fractional size is not cut at the edge: 36.5 needs a widget of 37 pixels.
int faceSide(double size)
{
    return int(std::ceil(size));
}

// The photo circle: nothing while the picture loads; the face shows its base when it cannot be had.
class FeedFacePhoto : public QWidget {
public:
    FeedFacePhoto(QUrl address, bool ring, QWidget *base, QWidget *parent)
        : QWidget(parent)
        , m_address(std::move(address))
        , m_ring(ring)
        , m_base(base)
    {
        setObjectName(QStringLiteral("feed-face-photo"));
        setAttribute(Qt::WA_TranslucentBackground);
        // The store announces every picture that arrives, so the circle reacts to its own address
        // only.
        connect(&ChatPictures::instance(), &ChatPictures::arrived, this, [this](const QUrl &url) {
            if (url == m_address)
                settle();
        });
        // A picture that is already at hand may bring no further signal, so the state is settled
        // once right away.
        settle();
    }

    bool shown() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_image.isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF circle(rect());
        QPainterPath clip;
        clip.addEllipse(circle);
        p.setClipPath(clip);
        // The photo is scaled to cover the circle and centred, so the longer side is cut evenly:
        // 400 by 200 in a 40 pixel circle becomes 80 by 40 and loses 20 on the left and on the
        // right.
        const QSizeF covered = QSizeF(m_image.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(circle.center() - QPointF(covered.width() / 2, covered.height() / 2), covered), m_image);
        if (m_ring) {
            // The clip follows the same edge as the ring, so it is switched off first; the inset
            // of 1 keeps the 2 pixel stroke inside the widget.
            p.setClipping(false);
            p.setPen(QPen(argb(kFounderRing), 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(circle.adjusted(1, 1, -1, -1));
        }
    }

private:
    void settle()
    {
        ChatPictures &pictures = ChatPictures::instance();
        m_image = pictures.picture(m_address);
        // There are three outcomes. With a picture the circle shows and the base hides; while it
        // loads the circle is visible but paints nothing and the base stays hidden; with neither,
        // the base shows and the circle hides.
        const bool waiting = m_image.isNull() && pictures.loading(m_address);
        const bool base = m_image.isNull() && !waiting;
        m_base->setVisible(base);
        setVisible(!base);
        update();
    }

    QUrl m_address;
    bool m_ring;
    QWidget *m_base;
    QImage m_image;
};

} // namespace

// A given colour wins; otherwise the name picks an entry of the palette, so the same name keeps
// the same colour.
FeedAvatar::FeedAvatar(const QString &name, double size, std::optional<QColor> colour, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_fill(colour ? *colour : argb(kFeedAvatarPalette[size_t(feedAvatarPaletteIndex(name))]))
    , m_initials(feedInitials(name))
{
    setObjectName(QStringLiteral("feed-avatar"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

QSize FeedAvatar::sizeHint() const
{
    return {faceSide(m_size), faceSide(m_size)};
}

void FeedAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The disc keeps the exact size, while the widget around it is rounded up to whole pixels.
    const QRectF disc(0, 0, m_size, m_size);
    p.setPen(Qt::NoPen);
    p.setBrush(m_fill);
    p.drawEllipse(disc);
    if (m_initials.isEmpty())
        return;
    p.setFont(TextStyle{0.34 * m_size, 700}.font());
    p.setPen(Qt::white);
    p.drawText(disc, Qt::AlignCenter | Qt::TextSingleLine, m_initials);
}

FeedFace::FeedFace(const QString &name, bool owner, double size, const QString &photo, const QString &word,
                   std::optional<FeedLook> look, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("feed-face"));
    auto *picture = new QWidget;
    picture->setFixedSize(faceSide(size), faceSide(size));
    // Without a word the plain avatar gets no colour and falls back to the one chosen from the
    // name.
    if (owner)
        m_base = new FeedOwnerAvatar(size, name, picture);
    else
        m_base = new FeedAvatar(name, size, word.isEmpty() ? std::nullopt : std::optional(chatAvatarColor(word)), picture);
    if (!photo.isEmpty()) {
        // An address the server may not be asked for counts as a picture that cannot be had.
        if (const auto address = chatPictureAddress(DezOrigin::current(), photo)) {
            // The ring is for an owner without a look. The look has to be tested here, because it
            // is moved into the frame below. When no circle is built, nothing hides the base.
            auto *circle = new FeedFacePhoto(*address, owner && !look, m_base, picture);
            circle->setGeometry(0, 0, faceSide(size), faceSide(size));
            m_photo = circle;
        }
    }
    m_frame = new FeedDecorFrame(std::move(look), size, picture, this);
    auto *box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_frame);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

bool FeedFace::showsPhoto() const
{
    // The cast holds because the constructor puts nothing but a FeedFacePhoto into m_photo. The
    // result is false while the picture loads or when it cannot be had.
    return m_photo && static_cast<FeedFacePhoto *>(m_photo)->shown();
}

FeedPill::FeedPill(char32_t icon, const QString &label, std::optional<QColor> tint, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_tint(tint)
    , m_onTap(std::move(onTap))
    , m_icon(new DezIcon(icon, 12, IconFont::material, this))
    , m_label(new DezText(label, TextStyle{11.5, 600}, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_label->setFit(DezText::Fit::elide);
    m_label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A minimum of zero together with eliding lets the label shrink in a narrow row, while the
    // icon keeps its size.
    m_label->setMinimumWidth(0);
    m_icon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(9, 4, 10, 4);
    row->setSpacing(5);
    row->addWidget(m_icon);
    row->addWidget(m_label, 1);
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
    retone();
}

void FeedPill::retone()
{
    if (m_tint) {
        m_icon->setColour(*m_tint, true);
        m_label->setColour(*m_tint, true);
    } else {
        setFeedTone(m_icon, FeedTone::muted);
        setFeedTone(m_label, FeedTone::muted);
    }
}

void FeedPill::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The colours are looked up from the widget at paint time, so a new palette needs only a
    // repaint.
    if (event->type() == QEvent::PaletteChange)
        update();
}

void FeedPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset centres the one pixel outline on whole pixels and keeps it inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    // Qt limits the radius to half of each side, so a pill less than 40 pixels high gets fully
    // round ends.
    shape.addRoundedRect(box, 20, 20);
    if (m_tint) {
        p.fillPath(shape, withOpacity(*m_tint, 0.09));
        p.strokePath(shape, QPen(withOpacity(*m_tint, 0.28), 1));
    } else {
        p.strokePath(shape, QPen(feedColour(this, FeedTone::line), 1));
    }
    if (m_pressed)
        p.fillPath(shape, withOpacity(feedColour(this, FeedTone::ink), 0.08));
}

void FeedPill::mousePressEvent(QMouseEvent *event)
{
    // Without a callback the pill never enters the pressed state, so it shows no feedback for a
    // tap that would do nothing.
    if (m_onTap && event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
    QWidget::mousePressEvent(event);
}

void FeedPill::mouseReleaseEvent(QMouseEvent *event)
{
    // Dragging out of the pill before letting go cancels the tap. The pressed state is read and
    // cleared before the callback runs, so the pill does not stay marked as pressed.
    const bool tapped = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    update();
    if (tapped && m_onTap)
        m_onTap();
}

namespace {
QFont followFont()
{
    return TextStyle{11.5, 700}.font();
}
} // namespace

FeedFollowPill::FeedFollowPill(std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("feed-follow"));
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize FeedFollowPill::sizeHint() const
{
    if (!m_hint) {
        const QFontMetricsF metrics(followFont());
        // The padding is 12 on each side and 5 above and below. Rounding up keeps the word whole:
        // a text 36.2 wide gives 60.2, and so 61.
        m_hint = QSize(int(std::ceil(metrics.horizontalAdvance(QStringLiteral("Follow")) + 24)),
                       int(std::ceil(metrics.height() + 10)));
    }
    return *m_hint;
}

void FeedFollowPill::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        // The cached size was measured with the old font; updateGeometry makes the layout ask for
        // the hint again.
        m_hint.reset();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void FeedFollowPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = feedColour(this, FeedTone::accent);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(withOpacity(accent, 0.45), 1));
    p.setBrush(Qt::NoBrush);
    // The radius follows the height, so the ends stay half circles whatever height the font gives.
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setFont(followFont());
    p.setPen(accent);
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("Follow"));
}

void FeedFollowPill::mouseReleaseEvent(QMouseEvent *event)
{
    // No pressed state is kept here, unlike in FeedPill: a left release inside the pill is enough.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

} // namespace dez

#include "moc_feed_face.cpp"
