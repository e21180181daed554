#pragma once

#include "kelvaro_workspace/core/chat/chat_records.h"

#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <tuple>

class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace dez {

class ChatController;
class ChatMemberSearch;
class ChatThread;

// The second line of a conversation row: "You: " and the preview for the member's own last
// message in a direct chat, the preview alone for the peer's, the sender and the preview in a
// room; without a preview nothing for a direct chat and "Room · {members} members" for a room.
QString chatListPreview(const ChatController *controller, const ChatInboxItem &item);

// What the new-room dialog gives: the texts as typed and whether only the team posts.
struct ChatNewRoom {
    QString title;
    QString description;
    bool announce = false;
};

// "New room": its name (at most 60 characters), what it is for (at most 300) and "Only the team
// can post". None unless it closed with "Create room". Completes when it has closed.
QCoro::Task<std::optional<ChatNewRoom>> showChatNewRoomDialog(QWidget *context);

// One conversation of the list: avatar, title, last line and row end. A tap opens it; a secondary
// click or a long press opens its menu (profile, mute, remove or leave).
class ChatListItem : public QWidget {
    Q_OBJECT
public:
    ChatListItem(ChatController *controller, ChatInboxItem item, std::function<void(ChatThread *)> onOpen,
                 QWidget *parent = nullptr);

    const ChatInboxItem &item() const { return m_item; }
    // The item's menu at a place on the screen; completes when its choice ran.
    QCoro::Task<> showMenu(QPoint position);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QPointer<ChatController> m_controller;
    ChatInboxItem m_item;
    std::function<void(ChatThread *)> m_onOpen;
};

// The member's conversations with a member search, the rooms to join, the chatroom's entry and
// topics, the member's own chat menu and, for moderators, new rooms. It rebuilds on every change of
// the controller; every action goes through the controller and a refusal shows as a notice.
class ChatListView : public QWidget {
    Q_OBJECT
public:
    static const QString kNoMember; // "No member found by that name. Members appear here once they have opened chat."

    // `onOpen` gets the conversation an item, a result or a joined room opened; without `onTopics`
    // the chatroom's topics show inside the view.
    ChatListView(ChatController *controller, std::function<void(ChatThread *)> onOpen,
                 std::function<void()> onTopics = {}, QWidget *parent = nullptr);

    ChatController *controller() const { return m_controller; }
    QLineEdit *searchField() const { return m_search; }
    ChatMemberSearch *memberSearch() const { return m_members; }
    bool topicsShown() const { return m_topicsShown; }

    void refresh();

private:
    void buildHeader();
    QWidget *conversationList();
    QWidget *searchResults();
    QWidget *note(const QString &text, const QString &action = {}, std::function<void()> run = {});
    QWidget *roomRow(const ChatRoom &room);
    QWidget *memberRow(const ChatProfile &profile);
    void showTopics(bool shown);
    static QCoro::Task<> join(QPointer<ChatListView> self, QPointer<QPushButton> button, ChatRoom room);
    static QCoro::Task<> createRoom(QPointer<ChatListView> self);

    QPointer<ChatController> m_controller;
    std::function<void(ChatThread *)> m_onOpen;
    std::function<void()> m_onTopics;
    ChatMemberSearch *m_members;
    bool m_topicsShown = false;
    QWidget *m_list = nullptr;     // header, search field and body
    QWidget *m_header = nullptr;
    // What the header and the body were last made from: a notice that changes neither (a typing
    // frame, a receipt of another conversation's state) leaves them, the field and the place as they are.
    struct BodyInputs {
        bool list = true;
        QString error;
        std::optional<ChatGroup> chatroom;
        QList<ChatInboxItem> conversations;
        QList<ChatRoom> rooms;
        QList<ChatRoom> otherRooms;
        std::optional<ChatMe> me;
        std::optional<QList<ChatProfile>> results;
        bool searching = false;
        QString note;
        friend bool operator==(const BodyInputs &, const BodyInputs &) = default;
    };
    std::optional<std::tuple<bool, std::optional<ChatMe>, QRgb>> m_headerMadeFor;
    std::optional<BodyInputs> m_bodyMadeFor;
    QLineEdit *m_search = nullptr;
    QScrollArea *m_body = nullptr;
    QWidget *m_topics = nullptr;
    QVBoxLayout *m_column = nullptr;
};

} // namespace dez
