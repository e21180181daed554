#pragma once

#include <QCoroTask>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace dez {

class ChatAvatar;
class ChatController;
class ChatThread;
class DezText;

// The second line of a conversation's header: where a topic lives, a room's size, or the peer's
// state; empty when nothing applies.
QString chatThreadStatus(const ChatThread *thread);

// The conversation menu at a place on the screen (the topic menu for a chatroom topic); the
// choice is carried out and a refusal shown before it completes.
QCoro::Task<> showChatThreadMenu(QWidget *context, ChatThread *thread, QPoint position);

// A conversation's header: avatar, title with its marks, the status line, "More" and the given
// trailing buttons. It follows the thread and the controller, setting the values of its widgets
// and making them anew only when a mark, the status line or "More" comes or goes.
class ChatThreadHeader : public QWidget {
    Q_OBJECT
public:
    ChatThreadHeader(ChatThread *thread, QList<QWidget *> actions = {}, QWidget *parent = nullptr);

    ChatThread *thread() const { return m_thread; }
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Which widgets the header holds.
    struct Shape {
        bool team = false;
        bool muted = false;
        bool status = false;
        bool more = false;
        friend bool operator==(const Shape &, const Shape &) = default;
    };
    void build(const Shape &shape);
    // Takes the widgets out; they go once the event in hand is over.
    void dropContent();
    // The icons in the colours of the theme of the window the header is shown in.
    void paintIcons();

    QPointer<ChatThread> m_thread;
    QPointer<ChatController> m_controller;
    QList<QPointer<QWidget>> m_actions;
    QHBoxLayout *m_row = nullptr;
    QWidget *m_content = nullptr;
    std::optional<Shape> m_shape;
    QWidget *m_who = nullptr;
    ChatAvatar *m_avatar = nullptr;
    DezText *m_title = nullptr;
    DezText *m_status = nullptr;
    QLabel *m_muted = nullptr;
    QToolButton *m_more = nullptr;
};

} // namespace dez
