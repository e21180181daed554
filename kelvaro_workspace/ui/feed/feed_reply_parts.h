/*
 * Supplies small builders and two painted widgets for reply media. Pictures are pulled from the
 * shared FeedPictures while painting, and its arrived signal triggers the next paint, so a widget
 * moves from placeholder to still to full picture without being rebuilt. The unnamed namespace
 * gives each including source file its own copy.
 */
#pragma once

// What the reply media's views share: the glyphs, the icon button, the boxes a GIF or a
// picture is shown in. Only those files include it.

#include "kelvaro_workspace/ui/feed/kelvaro_feed_reply_media.h"

#include "kelvaro_workspace/ui/feed/feed_media_views.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"

#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

namespace dez {

namespace {

inline QColor replyError(const QWidget *context)
{
    return feedColour(context, FeedTone::loss);
}

constexpr char32_t kReplyMicGlyph = 0xE029;    // mic
constexpr char32_t kReplyStopGlyph = 0xE876;   // done
constexpr char32_t kReplyCancelGlyph = 0xE872; // delete
constexpr char32_t kReplyCloseGlyph = 0xE5CD;  // close
constexpr char32_t kReplyPlayGlyph = 0xE037;   // play_arrow
constexpr char32_t kReplyPauseGlyph = 0xE034;  // pause

// The key becomes the object name. The tip doubles as the accessible name, since an icon alone
// gives a screen reader no text.
inline QToolButton *replyIconButton(char32_t glyph, const QString &tip, const QString &key, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(key);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    // The ink is read from the parent once, at creation; a button that has to change colour later
    // needs a new icon, as FeedReplyAttachButtons::redraw() gives the mic.
    button->setIcon(glyphIcon(glyph, 18, feedColour(parent, FeedTone::ink), IconFont::material));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A box of the given height with "GIF" in its middle: a GIF that cannot be shown.
class GifUnshown : public QWidget {
public:
    explicit GifUnshown(int height, QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("feed-gif-unshown"));
        setMinimumHeight(height);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QFont font = painter.font();
        font.setBold(true);
        font.setPointSize(12);
        painter.setFont(font);
        // Read at paint time, so the next paint after a theme change uses the new colour.
        painter.setPen(feedColour(this, FeedTone::muted));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("GIF"));
    }
};

// A picture loaded from the network (or given), cropped to fill; a fallback picture first, and
// "GIF" when neither can be had.
class ReplyPicture : public QWidget {
public:
    ReplyPicture(QUrl address, QUrl still, QImage given, int height, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_address(std::move(address))
        , m_still(std::move(still))
        , m_given(std::move(given))
    {
        setMinimumHeight(height);
        // Any arrival repaints, whichever picture it was for; the paint then asks for its own.
        // Having this as context ends the connection with the widget.
        connect(&FeedPictures::instance(), &FeedPictures::arrived, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Tries the given image, then the address, then the still. The address is asked on every
        // paint, even while the still is showing, so the full picture takes over once it is there.
        QImage image = m_given;
        if (image.isNull() && m_address.isValid())
            image = FeedPictures::instance().picture(m_address.toString(), m_address);
        if (image.isNull() && m_still.isValid())
            image = FeedPictures::instance().picture(m_still.toString(), m_still);
        QPainter painter(this);
        if (image.isNull()) {
            QFont font = painter.font();
            font.setBold(true);
            font.setPointSize(12);
            painter.setFont(font);
            painter.setPen(feedColour(this, FeedTone::muted));
            painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("GIF"));
            return;
        }
        // Scales until both sides are covered and centres the overhang: a 400 by 200 image in a 76
        // by 76 widget becomes 152 by 76 and starts at x = -38, losing 38 on either side.
        const QSize filled = image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(QPoint((width() - filled.width()) / 2, (height() - filled.height()) / 2), filled);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setClipRect(rect());
        painter.drawImage(target, image);
    }

private:
    QUrl m_address;
    QUrl m_still;
    QImage m_given;
};

// The layout makes the box the parent of inside, so they are destroyed together. The box itself
// has no parent yet; the caller has to put it in a layout.
inline QWidget *replyBox(QWidget *inside, QSize size)
{
    auto *box = new QWidget;
    box->setFixedSize(size);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("background: rgba(128,128,128,0.10); border-radius: 10px;"));
    auto *line = new QVBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(inside);
    return box;
}

} // namespace

} // namespace dez
