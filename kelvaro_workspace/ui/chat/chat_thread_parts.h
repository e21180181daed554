#pragma once

// What the files of the conversation screen share: its icons, small builders and the boxes its
// rows are made of. Only those files include it.

#include "kelvaro_workspace/core/chat/chat_thread.h"
#include "kelvaro_workspace/core/chat/chat_voice_recorder.h"
#include "kelvaro_workspace/ui/chat/chat_avatar.h"
#include "kelvaro_workspace/ui/chat/chat_view_parts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"

#include <QContextMenuEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace dez {

namespace {

constexpr char32_t kAttachGlyph = 0xE226; // attach_file
constexpr char32_t kEmojiGlyph = 0xEA22;  // emoji_emotions
constexpr char32_t kSendGlyph = 0xE163;   // send
constexpr char32_t kMicGlyph = 0xE029;    // mic
constexpr char32_t kDeleteGlyph = 0xE872; // delete
constexpr char32_t kReplyGlyph = 0xE15E;  // reply
constexpr char32_t kCloseGlyph = 0xE5CD;  // close
constexpr char32_t kBackGlyph = 0xE5C4;   // arrow_back
constexpr char32_t kPhotoGlyph = 0xE410;  // photo
constexpr char32_t kVideoGlyph = 0xE04B;  // videocam
constexpr char32_t kFileGlyph = 0xE24D;   // insert_drive_file

inline QColor errorColour(const QWidget *context)
{
    return argb(dezThemeOf(context).scheme.error);
}

inline DezText *smallText(const QString &value, double size, QWidget *parent)
{
    auto *out = new DezText(value, TextRole::bodySmall, parent);
    out->setSize(size);
    return out;
}

inline QToolButton *iconButton(char32_t glyph, const QString &tip, const QString &key, QColor colour, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(key);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setIcon(glyphIcon(glyph, 20, colour, IconFont::material));
    button->setIconSize(QSize(20, 20));
    return button;
}

inline QPushButton *textButton(const QString &label, KitButtonLook look, const QString &key, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    button->setObjectName(key);
    setKitButtonLook(button, look);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A rounded box in one colour.
class Tinted : public QWidget {
public:
    Tinted(QColor fill, double radius, QWidget *parent) : QWidget(parent), m_fill(fill), m_radius(radius) {}
    void setFill(QColor fill)
    {
        m_fill = fill;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_fill.alpha() == 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }

private:
    QColor m_fill;
    double m_radius;
};

// A part of a row that answers a tap, a secondary click and, on phones, a long press.
class Pressable : public QWidget {
public:
    explicit Pressable(QWidget *parent) : QWidget(parent)
    {
        installChatLongPress(this, [this](QPoint at) {
            if (onMenu)
                onMenu(at);
        });
    }
    std::function<void()> onTap;
    std::function<void(QPoint)> onMenu;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QWidget::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && onTap && rect().contains(event->position().toPoint())) {
            const std::function<void()> tap = onTap; // the tap may rebuild the row that holds it
            tap();
        }
    }
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        event->accept();
        if (onMenu) {
            const std::function<void(QPoint)> menu = onMenu;
            menu(event->globalPos());
        }
    }
};

// Holds the place of a line that comes and goes, so that showing or hiding it lays out nothing
// around it: the peer's typing comes and goes every few seconds and must not move the messages.
class ReservedLine : public QWidget {
public:
    ReservedLine(QWidget *line, QMargins margins, QWidget *parent) : QWidget(parent), m_line(line)
    {
        line->setParent(this);
        setContentsMargins(margins);
        setFixedHeight(line->sizeHint().height() + margins.top() + margins.bottom());
    }

protected:
    void resizeEvent(QResizeEvent *) override { m_line->setGeometry(contentsRect()); }

private:
    QWidget *m_line;
};

// The frame of one message: the highlight after a jump to it, faded in and out over 250 ms.
class MessageRow : public QWidget {
public:
    MessageRow(bool highlighted, bool wasHighlighted, QWidget *parent)
        : QWidget(parent)
        , m_level(wasHighlighted ? 1 : 0)
    {
        if (highlighted == wasHighlighted)
            return;
        auto *fade = new QVariantAnimation(this);
        fade->setDuration(250);
        fade->setStartValue(m_level);
        fade->setEndValue(highlighted ? 1.0 : 0.0);
        QObject::connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_level = value.toDouble();
            update();
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_level <= 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(dezThemeOf(this).primary(), 0.10 * m_level));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }

private:
    double m_level;
};

inline QLocale english()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

inline QString html(const QString &text)
{
    return text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
}

// Takes a part out of the screen now and deletes it once the event that replaced it is over: a
// button may be replacing the very part that holds it.
inline void dropLater(QWidget *part)
{
    if (!part)
        return;
    part->hide();
    part->setObjectName(QString());
    part->deleteLater();
}

// The avatar of a conversation: the peer, or the room with its policy and topic.
inline ChatAvatar::Look threadLook(const ChatThread *thread, double size)
{
    ChatAvatar::Look look;
    look.size = size;
    if (thread->peer()) {
        look.profile = thread->peer();
    } else {
        look.room = true;
        look.announce = thread->room() && thread->room()->announce();
        look.topic = thread->topic();
    }
    return look;
}

inline QCoro::Task<> cancelRecorder(std::shared_ptr<ChatVoiceRecorder> recorder)
{
    try {
        co_await recorder->cancel();
    } catch (const std::exception &) {
        // A recording that could not be cancelled is dropped all the same.
    }
}

} // namespace

} // namespace dez
