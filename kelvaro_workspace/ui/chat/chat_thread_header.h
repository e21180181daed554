#pragma once

#include <QCoroTask>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;

namespace dez {

class ChatController;
class ChatThread;

// The second line of a conversation's header: where a topic lives, a room's size, or the peer's
// state; empty when nothing applies.
QString chatThreadStatus(const ChatThread *thread);

// The conversation menu at a place on the screen (the topic menu for a chatroom topic); the
// choice is carried out and a refusal shown before it completes.
QCoro::Task<> showChatThreadMenu(QWidget *context, ChatThread *thread, QPoint position);

// A conversation's header: avatar, title with its marks, the status line, "More" and the given
// trailing buttons. It follows the thread and the controller.
class ChatThreadHeader : public QWidget {
    Q_OBJECT
public:
    ChatThreadHeader(ChatThread *thread, QList<QWidget *> actions = {}, QWidget *parent = nullptr);

    ChatThread *thread() const { return m_thread; }
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<ChatThread> m_thread;
    QPointer<ChatController> m_controller;
    QList<QPointer<QWidget>> m_actions;
    QHBoxLayout *m_row = nullptr;
    QWidget *m_content = nullptr;
};

} // namespace dez
