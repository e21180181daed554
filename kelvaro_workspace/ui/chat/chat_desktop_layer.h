#pragma once

#include <QFrame>
#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <functional>

class QTimer;

namespace dez {

class ChatController;
class ChatListView;
class ChatThread;
class ChatThreadView;
struct ChatInboxItem;

// A message arrived for a conversation not on screen: it joins the open ones as a bubble (a direct
// one loaded and followed at once) and the message sound plays.
void chatAnnounce(ChatController *controller, const ChatInboxItem &item);

// The face of a conversation bubble: the avatar with its unread count, a raised circle for a
// conversation and a flat rounded square for a chatroom topic.
class ChatBubbleFace : public QWidget {
    Q_OBJECT
public:
    ChatBubbleFace(ChatThread *thread, int size, std::function<void()> onTap, std::function<void()> onLongPress = {},
                   QWidget *parent = nullptr);

    ChatThread *thread() const { return m_thread; }
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointer<ChatThread> m_thread;
    int m_size;
    std::function<void()> m_onTap;
    std::function<void()> m_onLongPress;
    class ChatAvatar *m_avatar = nullptr;
    QTimer *m_hold = nullptr;
    bool m_held = false;
};

// A desktop bubble: the face with the conversation's title as its tip, and while the pointer is
// over it a small close badge at its top-left corner.
class ChatBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFace = 42;
    static constexpr int kReach = 6; // the close badge lies this far outside the face

    explicit ChatBubble(ChatThread *thread, QWidget *parent = nullptr);

    ChatThread *thread() const { return m_thread; }
    ChatBubbleFace *face() const { return m_face; }
    bool hovering() const { return m_hovering; }
    QWidget *closeBadge() const { return m_close; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QPointer<ChatThread> m_thread;
    ChatBubbleFace *m_face;
    QWidget *m_close;
    bool m_hovering = false;
};

// A conversation window docked to the bottom edge: the header with "Minimise" and "Close chat",
// a divider and the conversation.
class ChatWindow : public QFrame {
    Q_OBJECT
public:
    explicit ChatWindow(ChatThread *thread, QWidget *parent = nullptr);

    ChatThread *thread() const { return m_thread; }
    ChatThreadView *view() const { return m_view; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<ChatThread> m_thread;
    ChatThreadView *m_view;
};

// The chat layer over the desktop shell's page area (and the set-up path page), for the
// controller of the nearest chat scope: the chat panel at the top right while panelOpen holds,
// up to three conversation windows along the bottom edge, and a column of bubbles for the other
// open conversations. A press on the layer outside the panel, the windows and the bubbles closes
// the panel and still reaches the view below; there the layer takes no input.
class ChatDesktopLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPanelWidth = 344;
    static constexpr int kPanelHeight = 540;
    static constexpr int kPanelTop = 6;
    static constexpr int kPanelRight = 8;
    static constexpr int kWindowWidth = 328;
    static constexpr int kWindowStep = 336;
    static constexpr int kWindowRight = 60;
    static constexpr int kWindowHeight = 452;
    static constexpr int kMostBubbles = 6;

    explicit ChatDesktopLayer(QWidget *parent = nullptr);
    ~ChatDesktopLayer() override;

    // How many windows fit a layer of that width: 1 to 3.
    static int capacityFor(int width);

    ChatController *controller() const { return m_controller; }
    QWidget *panel() const { return m_panel; }
    ChatListView *list() const;
    // Where the panel sits inside the layer.
    QRect panelRect() const;
    // The windows, oldest first, and the bubbles, newest first (top of the column first).
    QList<ChatWindow *> windows() const;
    QList<ChatBubble *> bubbles() const;

Q_SIGNALS:
    // The member opened a conversation from the list (the list closed): its window shows it.
    void conversationOpened(ChatThread *thread);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void findController();
    void rebuild();
    void placePanel();
    void layoutChats();
    bool takesInput(QPoint at) const;

    QPointer<ChatController> m_controller;
    QMetaObject::Connection m_watchPanel;
    QMetaObject::Connection m_watchChat;
    QPointer<QWidget> m_panel;
    QPointer<ChatListView> m_list;
    QHash<ChatThread *, QPointer<ChatWindow>> m_windows;
    QHash<ChatThread *, QPointer<ChatBubble>> m_bubbles;
    QList<QPointer<ChatWindow>> m_windowOrder;
    QList<QPointer<ChatBubble>> m_bubbleOrder;
    QRegion m_region; // what the layer covers now
    bool m_laying = false;
};

// The content with the chat layer over all of it, as the topmost child; on a phone the content
// alone.
QWidget *chatDesktopOver(QWidget *content);

} // namespace dez
