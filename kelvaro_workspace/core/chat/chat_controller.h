#pragma once

#include "kelvaro_workspace/core/base/shared_task.h"
#include "kelvaro_workspace/core/base/write_chain.h"
#include "kelvaro_workspace/core/chat/chat_link.h"
#include "kelvaro_workspace/core/chat/chat_records.h"
#include "kelvaro_workspace/core/chat/chat_thread.h"
#include "kelvaro_workspace/core/store/lifecycle_gates.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace dez {

class DezStore;

// What opening a member's conversation gave: a sentence to show, or the thread (at most one).
struct ChatOpened {
    std::optional<QString> refused;
    QPointer<ChatThread> thread;
};

// The chat state of one hosted workspace: whether chat is on for the member, the member's own
// chat identity, the limits of messages and attachments, the inbox with its unread counts, the
// rooms and the chatroom, the open conversations and the phone push topics of the member's
// rooms. It reads the chat home only while its store belongs to the member it was made for
// (signed in, not the sample workspace), tells its watchers through changed() after every change
// and never once it was disposed. The live links (the hub, the lobby and the open rooms'
// channels) follow mayConnect(): they connect only while it holds, and are let go when it ends.
class ChatController : public QObject {
    Q_OBJECT
public:
    static const QString kLoadFailed; // "Chat could not be loaded. Check your connection."
    static const QString kActFailed;  // "That did not go through. Check your connection."
    static const QString kChatOff;    // "Chat is not available right now."
    static const QString kOpenFailed; // "This chat could not be opened. Try again."

    explicit ChatController(DezStore *store, QObject *parent = nullptr);
    // Links with other waits (tests shrink them).
    ChatController(DezStore *store, ChatLinkTiming timing, QObject *parent = nullptr);
    ~ChatController() override;

    DezStore *store() const;
    bool disposed() const { return m_disposed; }
    bool started() const { return m_started; }
    bool readsAllowed() const { return m_readsAllowed; }
    bool enabled() const { return m_enabled; }
    bool loading() const { return m_loading; }
    const QString &error() const { return m_error; }
    const std::optional<ChatMe> &me() const { return m_me; }
    bool canModerate() const { return m_canModerate; }
    const QList<ChatInboxItem> &inbox() const { return m_inbox; }
    const QList<ChatRoom> &rooms() const { return m_rooms; }
    const std::optional<ChatGroup> &chatroom() const { return m_chatroom; }
    const QStringList &reactions() const { return m_reactions; }
    const QStringList &reportReasons() const { return m_reportReasons; }
    qint64 bodyLimit() const { return m_bodyLimit; }
    bool mediaEnabled() const { return m_mediaEnabled; }
    qint64 imageBytes() const { return m_imageBytes; }
    qint64 fileBytes() const { return m_fileBytes; }
    qint64 videoBytes() const { return m_videoBytes; }
    qint64 voiceMs() const { return m_voiceMs; }
    qint64 total() const { return m_total; }
    bool homeRead() const { return m_homeRead; }
    // The running home read, for callers that need the newest home; invalid when none runs.
    const SharedTask<void> &homeLoad() const { return m_homeLoad; }

    // The open conversations, the most recently opened last.
    const QList<ChatThread *> &threads() const { return m_threads; }
    int maxOpen() const { return m_maxOpen; }
    void setMaxOpen(int maxOpen);

    // The desktop chat list panel is shown.
    bool panelOpen() const { return m_panelOpen; }
    void setPanelOpen(bool open);
    // A thread to bring on screen, or none.
    ChatThread *shownThread() const { return m_shownThread; }
    void setShownThread(ChatThread *thread);
    // Chat pages open on a phone.
    int openPages() const { return m_openPages; }
    void setOpenPages(int pages);

    // Hooks of the chat views and the hosted workspace; each may be unset.
    std::function<void(const ChatInboxItem &item, const ChatMessage &message)> onDirectMessage;
    std::function<void(const ChatInboxItem &item)> onRoomActivity;
    std::function<void(QObject *context, const QString &memberId)> openProfile;
    std::function<void(QObject *context, const QString &postId)> openPost;

    // The first home read; once only, and only while the store is current.
    QCoro::Task<> start();
    // A home read, unless one is running or the store is no longer current.
    QCoro::Task<> refresh();

    // Not disposed, and the store still holds the signed-in member it was made for.
    bool current() const;
    bool mayConnect() const;

    // The socket links: the member's own events and the lobby everybody hears.
    ChatLink *hub() const { return m_hub; }
    ChatLink *lobby() const { return m_lobby; }
    const ChatLinkTiming &linkTiming() const { return m_linkTiming; }
    // The hub holds a connection.
    bool connected() const;
    // Chat is on and the lobby holds a connection.
    bool feedLive() const;
    // Opens one chat socket through the store's server client.
    QCoro::Task<std::unique_ptr<ChatConnection>> dial(QString path);
    // The open thread of a conversation key, or none.
    ChatThread *threadFor(const QString &key) const;
    // The inbox row's text of a message: "Message removed", the kind's label, or the body on one line.
    static QString preview(const ChatMessage &message);
    // The member has read a thread up to seq: its row's unread count is cleared.
    void read(ChatThread *thread, qint64 seq);
    // A message of the member was accepted: its row shows it.
    void sent(ChatThread *thread, const ChatMessage &message);

    // --- Opening conversations ---
    // The direct conversation with any member; a sentence when it cannot be opened.
    QCoro::Task<ChatOpened> openMember(QString memberId);
    ChatThread *openPeer(const ChatProfile &profile);
    ChatThread *openRoom(const ChatRoom &room);
    // The conversation of an inbox row, or none (a direct row without peer, a room not known).
    ChatThread *openItem(const ChatInboxItem &item);
    // What a chat notification names, after the newest home: a joined room, or a direct
    // conversation of the inbox; it becomes the shown thread.
    QCoro::Task<> openRoomFromNotification(QString roomId);
    QCoro::Task<> openFromNotification(QString memberId);
    // An inbox row's conversation among the open ones without the member looking at it (a
    // message arrived): minimised, and it reports no reads until it is opened.
    ChatThread *peek(const ChatInboxItem &item, bool load);
    std::optional<ChatInboxItem> itemOf(const ChatThread *thread) const;
    qint64 unreadOf(const ChatThread *thread) const;

    // --- Server actions: none on success, else the sentence to show ---
    QCoro::Task<std::optional<QString>> joinRoom(ChatRoom room, bool join = true);
    QCoro::Task<std::optional<QString>> hide(ChatInboxItem item);
    QCoro::Task<std::optional<QString>> mute(ChatInboxItem item, bool muted);
    QCoro::Task<std::optional<QString>> unblock(ChatProfile profile);
    QCoro::Task<std::optional<QString>> createRoom(QString title, QString description, bool announce);
    QCoro::Task<std::optional<QString>> muteChatroom(bool muted);
    QCoro::Task<std::optional<QString>> moderate(QString report, QString resolution, std::optional<qint64> days = std::nullopt);
    // Sends a feed post into a direct conversation (peer) or a room; exactly one is given. The id
    // is the caller's client id of the message.
    QCoro::Task<std::optional<QString>> sharePost(QString id, std::optional<ChatProfile> peer, QString postId,
                                                  std::optional<ChatRoom> room, QString text);

    // --- Queries; failures are passed on ---
    QCoro::Task<QList<ChatProfile>> search(QString text);
    QCoro::Task<QList<QJsonObject>> reports();
    QCoro::Task<QList<ChatProfile>> blocked();

    // Every topic's row muted (and at least one topic); at least one muted.
    bool chatroomMuted() const;
    bool chatroomPartlyMuted() const;
    // The topic with the newest last message (a time above 0), the first of equals; none without.
    std::optional<ChatOpenTopic> chatroomLatest() const;

    // The chat badge: the chatroom once, each unmuted room with unread messages once, and the
    // direct messages one by one.
    qint64 unread() const;
    // The inbox without the chatroom's topic rooms.
    QList<ChatInboxItem> conversations() const;
    // The chatroom's topics that have both an inbox row and a room, in the chatroom's order.
    QList<ChatOpenTopic> topics() const;
    qint64 chatroomUnread() const;
    // Rooms not joined that are not chatroom topics.
    QList<ChatRoom> otherRooms() const;
    std::optional<ChatTopic> topicOf(const QString &roomId) const;
    const ChatRoom *room(const QString &id) const;
    ChatInboxItem *item(const QString &key);

    bool phoneNotifications() const { return m_phoneNotifications; }
    const QString &phoneMark() const { return m_phoneMark; }
    void setPhoneToken(const QString &token);
    void setPhoneNotifications(bool on);
    // The 32-bit FNV-1a hash of the token's UTF-16 units, as 8 lower-case hexadecimal digits.
    static QString markOf(const QString &token);

    void didChangeAppLifecycleState(AppLifecycleState state);
    // With false the thread opens again, as the most recently opened one.
    void minimize(ChatThread *thread, bool minimized = true);
    void close(ChatThread *thread);
    // Ends the controller: the threads are disposed and nothing is told any more.
    void dispose();
    // Puts a thread among the open ones (the openers of conversations do).
    void open(ChatThread *thread);

Q_SIGNALS:
    void changed();
    void mayConnectChanged(bool mayConnect);
    void panelOpenChanged(bool open);
    void shownThreadChanged();
    void openPagesChanged(int pages);
    // A feed event of the lobby, or {"t": "feed", "kind": "changed"} after a reconnect; never
    // after dispose, and not kept for late listeners.
    void feedEvent(const QJsonObject &event);

private:
    // Opens a thread: newest shown, the oldest shown beyond the limit minimised, read, followed.
    ChatThread *openThread(ChatThread *thread);
    QCoro::Task<> latestHome();
    static QCoro::Task<> loadThenRead(QPointer<ChatThread> thread);
    static QCoro::Task<std::optional<QString>> act(QPointer<ChatController> self, QJsonObject body);
    static QCoro::Task<ChatOpened> openMemberTask(QPointer<ChatController> self, QString memberId);
    static QCoro::Task<> openRoomNoticeTask(QPointer<ChatController> self, QString roomId);
    static QCoro::Task<> openPeerNoticeTask(QPointer<ChatController> self, QString memberId);
    static QCoro::Task<std::optional<QString>> sharePostTask(QPointer<ChatController> self, QJsonObject body, QString key);
    QCoro::Task<QJsonObject> view(QString name, QString text = {});
    static QCoro::Task<> readHome(QPointer<ChatController> self);
    void take(const QJsonObject &answer);
    void notify();
    void storeChanged();
    void checkLinks();
    void openLinks();
    void releaseLinks();
    void hearHub(const QJsonObject &frame);
    void hearMessage(const QJsonObject &frame, const QString &conversation);
    void hearLobby(const QJsonObject &frame);
    void hearRoom(const QJsonObject &frame);
    void caughtUp();
    void lobbyOpened();
    void sortInbox();
    bool wroteLast(const ChatRoom &room, const ChatThread *thread) const;
    QSet<QString> wantedTopics() const;
    void followTopics();
    void dropTopics();
    void afterTopics(std::function<QCoro::Task<>()> task);
    static QCoro::Task<> syncTopics(QPointer<ChatController> self, QSet<QString> wanted, QString mark);
    static QCoro::Task<> unsubscribeAll(QPointer<ChatController> self, QString mark);

    QPointer<DezStore> m_store;
    QString m_owner;
    ChatLinkTiming m_linkTiming;
    QPointer<ChatLink> m_hub;
    QPointer<ChatLink> m_lobby;
    bool m_lobbyOpened = false;
    bool m_disposed = false;
    bool m_started = false;
    bool m_readsAllowed = true;
    bool m_enabled = false;
    bool m_loading = false;
    QString m_error;
    std::optional<ChatMe> m_me;
    bool m_canModerate = false;
    QList<ChatInboxItem> m_inbox;
    QList<ChatRoom> m_rooms;
    std::optional<ChatGroup> m_chatroom;
    QStringList m_reactions;
    QStringList m_reportReasons;
    qint64 m_bodyLimit = 4000;
    bool m_mediaEnabled = false;
    qint64 m_imageBytes = 8388608;
    qint64 m_fileBytes = 26214400;
    qint64 m_videoBytes = 67108864;
    qint64 m_voiceMs = 300000;
    qint64 m_total = 0;
    QList<ChatThread *> m_threads;
    int m_maxOpen = 3;
    bool m_panelOpen = false;
    QPointer<ChatThread> m_shownThread;
    int m_openPages = 0;
    SharedTask<void> m_homeLoad;
    bool m_homeRead = false;
    bool m_mayConnect = false;
    bool m_phoneNotifications = false;
    QString m_phoneMark;
    WriteChain m_topicChain;
};

} // namespace dez
