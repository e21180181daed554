#pragma once

#include "kelvaro_workspace/core/chat/chat_records.h"

#include <QCoroTask>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace dez {

class ChatController;
class ChatThread;

// "You: " and the preview when the member wrote last, else the sender and the preview; empty
// without a preview.
QString chatLastLine(const ChatController *controller, const ChatInboxItem &item);

// Shows a short sentence over the bottom of the context's window.
void showChatNotice(QWidget *context, const QString &sentence);

// The end of a conversation row: the time of its last message, then the muted mark or the
// unread count.
class ChatRowEnd : public QWidget {
    Q_OBJECT
public:
    ChatRowEnd(qint64 lastAt, qint64 unread, bool muted, QWidget *parent = nullptr);
};

// The mark of a topic where only the team writes.
class ChatTeamOnly : public QWidget {
    Q_OBJECT
public:
    explicit ChatTeamOnly(QWidget *parent = nullptr);
};

// The chatroom's row in the conversation list; nothing while there is no chatroom. It follows
// the controller.
class ChatGroupRow : public QWidget {
    Q_OBJECT
public:
    ChatGroupRow(ChatController *controller, std::function<void()> onTap, QWidget *parent = nullptr);

    void refresh();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<ChatController> m_controller;
    std::function<void()> m_onTap;
    QWidget *m_content = nullptr;
};

// One topic of the chatroom: its icon, title, last line and row end; a tap opens it, a secondary
// click or a long press opens its mute menu.
class ChatTopicRow : public QWidget {
    Q_OBJECT
public:
    ChatTopicRow(ChatController *controller, ChatOpenTopic topic, std::function<void(ChatThread *)> onOpen,
                 QWidget *parent = nullptr);

    bool highlighted() const { return m_highlighted; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QPointer<ChatController> m_controller;
    ChatOpenTopic m_topic;
    std::function<void(ChatThread *)> m_onOpen;
    bool m_highlighted = false;
};

// The chatroom's topics: the title, how many topics and members, and a row per open topic.
// Rebuilt whenever the controller changes.
class ChatTopicsView : public QWidget {
    Q_OBJECT
public:
    ChatTopicsView(ChatController *controller, std::function<void(ChatThread *)> onOpen,
                   std::function<void()> onBack = {}, QWidget *parent = nullptr);

    // "2 topics · 75 members"; empty without an open topic.
    static QString summary(const QList<ChatOpenTopic> &topics);
    void refresh();

private:
    QPointer<ChatController> m_controller;
    std::function<void(ChatThread *)> m_onOpen;
    std::function<void()> m_onBack;
    QVBoxLayout *m_column = nullptr;
};

// The chatroom's mute menu at a place on the screen; completes when it closed and a choice ran.
QCoro::Task<> showChatroomMenu(QWidget *context, ChatController *controller, QPoint position);
// One topic's menu: "Mute" or "Unmute".
QCoro::Task<> showChatTopicMenu(QWidget *context, ChatController *controller, ChatInboxItem item, QPoint position);

} // namespace dez
