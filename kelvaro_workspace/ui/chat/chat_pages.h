#pragma once

#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace dez {

class ChatController;
class ChatThread;
class ChatThreadView;
struct DezTheme;

// The route of a chat page: a workspace page whose builder gives the page; on phones the look
// (the caller's theme, taken before any wait) is applied again.
DezRoute chatScreen(const QWidget *context, PageBuilder page, const DezTheme *look = nullptr);

// Opens the direct conversation with a member and shows it: on the desktop its window, revealed
// from under any page pushed over the workspace; on a phone its page, the one already open when
// there is one. A refusal shows as a short notice.
QCoro::Task<> openChatWithMember(QWidget *context, ChatController *controller, QString memberId);

// "Message a member", installed by the hosted workspace while its chat is on; empty otherwise.
using MemberChatOpener = std::function<void(QWidget *context, const QString &memberId)>;
MemberChatOpener memberChatOpener();
void installMemberChatOpener(const void *owner, MemberChatOpener opener);
// Removes it only while it is still this owner's.
void removeMemberChatOpener(const void *owner);

// "Open a conversation from a mention" (a room, or a direct chat with a member when the room is
// empty), installed by the hosted workspace while its chat is on; empty otherwise.
using FeedChatOpener = std::function<void(const QString &room, const QString &peer)>;
FeedChatOpener feedChatOpener();
void installFeedChatOpener(const void *owner, FeedChatOpener opener);
void removeFeedChatOpener(const void *owner);

// The top of the phone bubble column: the fraction of the screen's height, kept below the top
// inset and above the room the shown bubbles need; on a screen too low for both, at the top.
int chatPhoneBubbleTop(double fraction, int screenHeight, int topInset, int bottomInset, int shown);

// Phone: the conversation list as a page; it counts among the open chat pages while shown.
class ChatListPage : public QWidget {
    Q_OBJECT
public:
    explicit ChatListPage(ChatController *controller, QWidget *parent = nullptr);
    ~ChatListPage() override;

private:
    QPointer<ChatController> m_controller;
};

// Phone: the chatroom's topics as a page; it counts among the open chat pages while shown.
class ChatTopicsPage : public QWidget {
    Q_OBJECT
public:
    explicit ChatTopicsPage(ChatController *controller, QWidget *parent = nullptr);
    ~ChatTopicsPage() override;

private:
    QPointer<ChatController> m_controller;
};

// Phone: one conversation as a page, with "Keep as a bubble". Leaving it any other way closes the
// conversation.
class ChatThreadPage : public QWidget {
    Q_OBJECT
public:
    explicit ChatThreadPage(ChatThread *thread, QWidget *parent = nullptr);
    ~ChatThreadPage() override;

    ChatThread *thread() const { return m_thread; }
    ChatThreadView *view() const { return m_view; }
    bool keptAsBubble() const { return m_kept; }
    void keepAsBubble();

private:
    QPointer<ChatThread> m_thread;
    QPointer<ChatController> m_controller;
    ChatThreadView *m_view = nullptr;
    bool m_kept = false;
};

// Wraps the workspace. On phones it floats up to three bubbles of the minimised conversations
// over it (hidden while a chat page is open), pushes the page of a conversation the controller
// asks to show, and announces direct messages. On the desktop it only shows the workspace and
// clears every show request (the conversation is a window of the desktop layer already).
class ChatPhoneBubbles : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFace = 46;
    static constexpr int kMostBubbles = 3;

    explicit ChatPhoneBubbles(QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    // The column of bubbles, while it is up.
    QWidget *column() const { return m_column; }
    double fraction() const { return m_fraction; }
    bool onRight() const { return m_right; }
    // A pan of the column by dy, ending with the pointer at x (tests and the column's own drag).
    void drag(int dy, int x);

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void findController();
    void changed();
    void removeColumn();
    void rebuildColumn();
    void placeColumn();
    void showThread(ChatThread *thread);
    void takeShowRequest();
    int columnTop() const;

    QWidget *m_child;
    QPointer<ChatController> m_controller;
    QList<QMetaObject::Connection> m_watch;
    QPointer<QWidget> m_column;
    const DezTheme *m_look = nullptr;
    bool m_right = true;
    double m_fraction = 0.56;
    int m_shown = 0;
};

} // namespace dez
