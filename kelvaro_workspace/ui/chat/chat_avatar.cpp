/*
 * Draws the round chat avatar and its small marks. A look passes through setLook, which works out
 * the picture address, takes the image from the shared ChatPictures or waits for its arrived
 * signal, and then sizes and places the badge. Painting reads that stored state and fetches
 * nothing: a topic comes first, then a room, then a member's picture, then initials. The badge is
 * a child widget lying over whatever paintEvent draws, while the online dot is part of the
 * painting.
 */
#include "kelvaro_workspace/ui/chat/chat_avatar.h"

#include "kelvaro_workspace/ui/chat/chat_pictures.h"
#include "kelvaro_workspace/ui/chat/chat_topic_icon.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/feature_icons.h"
#include "platform/dez_origin.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

constexpr quint32 kRoomViolet = 0xFF7A5AF8;
constexpr quint32 kOnlineGreen = 0xFF1F9D63;
constexpr quint32 kTopicBlue = 0xFF2864ED;
constexpr char32_t kAnnounceGlyph = 0xEF49; // Material "campaign"
constexpr char32_t kRoomGlyph = 0xE0BF;     // Material "forum"
constexpr char32_t kTeamGlyph = 0xEF76;     // Material "verified"

QFont boldFont(double pixelSize)
{
    TextStyle style;
    style.size = pixelSize;
    style.weight = 700;
    return style.font();
}

} // namespace

QColor chatAvatarColor(const QString &name)
{
    static const QHash<QString, quint32> colours{
        {QStringLiteral("blue"), 0xFF2864ED},  {QStringLiteral("green"), 0xFF1F9D63}, {QStringLiteral("purple"), 0xFF7A5AF8},
        {QStringLiteral("amber"), 0xFFC77D0A}, {QStringLiteral("red"), 0xFFD64545},   {QStringLiteral("teal"), 0xFF0E9AA7},
        {QStringLiteral("pink"), 0xFFD6409F},  {QStringLiteral("gray"), 0xFF64748B},
    };
    return argb(colours.value(name, 0xFF2864ED));
}

ChatAvatar::ChatAvatar(Look look, QWidget *parent)
    : QWidget(parent)
    , m_badge(new ChatCount(0, this))
{
    setObjectName(QStringLiteral("chat-avatar"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Connected before the first setLook, since that call may already ask for a picture whose
    // arrival must not be missed.
    connect(&ChatPictures::instance(), &ChatPictures::arrived, this, &ChatAvatar::pictureArrived);
    setLook(std::move(look));
}

void ChatAvatar::setLook(Look look)
{
    m_look = std::move(look);
    const bool member = !m_look.topic && !m_look.room && m_look.profile;
    const std::optional<QUrl> address =
        member ? chatPictureAddress(DezOrigin::current(), m_look.profile->photo) : std::nullopt;
    // Compared before m_picture is overwritten; afterwards the two would be equal.
    const bool changed = address != m_picture;
    m_picture = address;
    if (!m_picture) {
        m_image = QImage();
    } else {
        // A null image means still loading or failed; with the same address as before, the current
        // image is left alone and pictureArrived settles it.
        const QImage image = ChatPictures::instance().picture(*m_picture);
        // The previous picture shows while the new one loads; one that cannot be had leaves the initials.
        if (!image.isNull() || (changed && !ChatPictures::instance().loading(*m_picture)))
            m_image = image;
    }
    // Count before place: the badge's size hint, which place reads, grows with the text.
    m_badge->setCount(m_look.unread);
    m_badge->setVisible(m_look.unread > 0);
    updateGeometry();
    place();
    update();
}

void ChatAvatar::pictureArrived(const QUrl &address)
{
    // The signal is shared by all avatars, so an arrival for another address, or for one this
    // avatar has since left, is ignored.
    if (!m_picture || address != *m_picture)
        return;
    m_image = ChatPictures::instance().picture(address); // none when it failed: the initials show
    update();
}

bool ChatAvatar::showsPicture() const
{
    return m_picture && !m_image.isNull();
}

QRectF ChatAvatar::square() const
{
    // The square starts at x 0 and 4 below the top, which leaves free strips at the top and right
    // for the badge to stick out into.
    return QRectF(0, kBadgeReach, m_look.size, m_look.size);
}

QSize ChatAvatar::sizeHint() const
{
    const int side = int(std::ceil(m_look.size));
    return QSize(side + kBadgeReach, side + kBadgeReach);
}

void ChatAvatar::place()
{
    m_badge->resize(m_badge->sizeHint());
    const QRectF box = square();
    // With size 40 and a badge 18 wide, x is 40 + 4 - 18 = 26, so the badge ends at 44, the width
    // in sizeHint; y is 4 - 4 = 0.
    m_badge->move(int(std::round(box.right() + kBadgeReach - m_badge->width())), int(box.top()) - kBadgeReach);
    m_badge->raise();
}

void ChatAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = square();
    const double s = m_look.size;
    const DezTheme &theme = dezThemeOf(this);

    if (m_look.topic) {
        painter.save();
        painter.translate(box.topLeft());
        const QColor base = argb(m_look.topic->colour.value_or(kTopicBlue));
        ChatTopicIconPainter(chatGlyphFor(m_look.topic->icon), base, theme.dark).paint(painter, QSizeF(s, s));
        painter.restore();
        // A topic gets neither circle nor online dot; an unread badge still shows, being a child
        // widget.
        return;
    }

    const QColor colour = m_look.room ? argb(kRoomViolet)
                                      : chatAvatarColor(m_look.profile ? m_look.profile->avatar : QStringLiteral("blue"));
    const QRectF circle = box.adjusted(0.75, 0.75, -0.75, -0.75);
    painter.setPen(QPen(withOpacity(colour, 0.45), 1.5));
    painter.setBrush(withOpacity(colour, 0.16));
    painter.drawEllipse(circle);

    if (m_look.room) {
        paintGlyph(painter, box, m_look.announce ? kAnnounceGlyph : kRoomGlyph, 0.46 * s, colour, IconFont::material);
    } else if (showsPicture()) {
        QPainterPath clip;
        clip.addEllipse(box);
        painter.save();
        painter.setClipPath(clip);
        // Scaled in device pixels to stay sharp: size 48 at ratio 2 gives 96. Expanding lets the
        // longer side overflow: a 200 by 100 picture becomes 192 by 96, is centred, and the clip
        // cuts the rest.
        const QImage covered = m_image.scaled(QSize(int(std::ceil(s)), int(std::ceil(s))) * devicePixelRatioF(),
                                              Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        const QSizeF shown = QSizeF(covered.size()) / devicePixelRatioF();
        painter.drawImage(QRectF(box.center() - QPointF(shown.width() / 2, shown.height() / 2), shown), covered);
        painter.restore();
    } else {
        painter.setPen(colour);
        painter.setFont(boldFont(0.36 * s));
        painter.drawText(box, Qt::AlignCenter, m_look.profile ? m_look.profile->initials() : QStringLiteral("?"));
    }

    if (m_look.online) {
        const double dot = 0.28 * s;
        // For size 40 the dot is 11.2 wide and spans 28.8 to 40 from the left, flush with the
        // square's corner.
        const QRectF spot(box.right() - dot, box.bottom() - dot, dot, dot);
        painter.setPen(QPen(theme.surface(), 1.5));
        painter.setBrush(argb(kOnlineGreen));
        painter.drawEllipse(spot);
    }
}

ChatCount::ChatCount(qint64 count, QWidget *parent)
    : KitCountBadge(count, parent)
{
    setObjectName(QStringLiteral("chat-count"));
}

ChatTeamMark::ChatTeamMark(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chat-team-mark"));
    setToolTip(QStringLiteral("Kelvaro team"));
    setAttribute(Qt::WA_TranslucentBackground);
}

QSize ChatTeamMark::sizeHint() const
{
    // 5 of empty space before the 14 pixel glyph, matching the rectangle in paintEvent.
    return QSize(5 + 14, 14);
}

void ChatTeamMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintGlyph(painter, QRectF(5, 0, 14, 14), kTeamGlyph, 14, dezThemeOf(this).primary(), IconFont::material);
}

} // namespace dez

#include "moc_chat_avatar.cpp"
