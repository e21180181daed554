#pragma once

#include "kelvaro_workspace/core/chat/chat_records.h"
#include "kelvaro_workspace/ui/kit/kit_count_badge.h"

#include <QColor>
#include <QImage>
#include <QUrl>
#include <QWidget>

#include <optional>

namespace dez {

class ChatCount;

// The colour of an avatar colour name; any name but the eight gives blue.
QColor chatAvatarColor(const QString &name);

// A member, a room or a chatroom topic, drawn in a square of `size`: a tinted circle with the
// member's picture or initials, or a room figure; the online dot and the unread badge sit on
// its corners, the badge 4 pixels outside the square (the widget leaves room for it).
class ChatAvatar : public QWidget {
    Q_OBJECT
public:
    struct Look {
        std::optional<ChatProfile> profile;
        bool room = false;
        bool announce = false;
        std::optional<ChatTopic> topic;
        double size = 40;
        bool online = false;
        qint64 unread = 0;
    };
    static constexpr int kBadgeReach = 4;

    explicit ChatAvatar(Look look, QWidget *parent = nullptr);

    const Look &look() const { return m_look; }
    void setLook(Look look);
    // The address of the member's picture it shows (or waits for), when it may show one.
    const std::optional<QUrl> &pictureAddress() const { return m_picture; }
    bool showsPicture() const;
    ChatCount *badge() const { return m_badge; }
    // The square itself, inside the widget.
    QRectF square() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void pictureArrived(const QUrl &address);
    void place();

    Look m_look;
    std::optional<QUrl> m_picture;
    QImage m_image; // the last picture, kept while a new one loads
    ChatCount *m_badge;
};

// The red unread badge of chat: the workspace's one count badge.
class ChatCount : public KitCountBadge {
    Q_OBJECT
public:
    explicit ChatCount(qint64 count, QWidget *parent = nullptr);
};

// The mark after the name of a member of the service's team.
class ChatTeamMark : public QWidget {
    Q_OBJECT
public:
    explicit ChatTeamMark(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace dez
