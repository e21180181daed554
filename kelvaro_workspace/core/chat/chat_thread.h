#pragma once

#include "kelvaro_workspace/core/chat/chat_records.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <optional>

namespace dez {

class ChatController;
class ChatLink;

// One open conversation of a chat controller: with one member (a peer) or in one room. It loads
// its messages page by page, follows its room's channel, applies the frames of its conversation,
// tells the server how far the member has read and sends messages and attachments. It tells its
// watchers through changed() after every change, and never once it was disposed.
class ChatThread : public QObject {
    Q_OBJECT
public:
    static const QString kLoadFailed;  // "Chat could not be loaded. Check your connection."
    static const QString kNotSent;     // "Not sent. Check your connection and try again."
    static const QString kActFailed;   // "That did not go through. Check your connection."
    static const QString kAttachAgain; // "Attach the file again."
    static const QString kCancelled;   // "Cancelled."
    // Uploaded media is sent again without a new upload for this long.
    static constexpr qint64 kMediaReuseMs = 480000;
    static constexpr int kPartTries = 3;
    // The most messages an open conversation holds; the oldest go first and can be read again
    // as an older page. Pages the member read back count on top of it and stay.
    static constexpr qsizetype kMostHeld = 2000;

    ChatThread(ChatController *controller, ChatProfile peer, QObject *parent = nullptr);
    ChatThread(ChatController *controller, ChatRoom room, QObject *parent = nullptr);
    ~ChatThread() override;

    ChatController *controller() const { return m_controller; }
    const std::optional<ChatProfile> &peer() const { return m_peer; }
    const std::optional<ChatRoom> &room() const { return m_room; }
    // "peer:" and the peer's id, or "room:" and the room's id.
    QString key() const;
    // {"peer": id} or {"room": id}: every request and read frame of the thread carries it.
    QJsonObject target() const;
    // The peer's name, or the room's title (its chatroom topic's title when it is one).
    QString title() const;
    std::optional<ChatTopic> topic() const;
    qint64 lastSeq() const;

    const QList<ChatMessage> &messages() const { return m_messages; }
    const QList<ChatPending> &pending() const { return m_pending; }
    const QHash<QString, ChatProfile> &profiles() const { return m_profiles; }
    bool loading() const { return m_loading; }
    bool loaded() const { return m_loaded; }
    bool more() const { return m_more; }
    bool minimized() const { return m_minimized; }
    bool disposed() const { return m_disposed; }
    const std::optional<QString> &conversation() const { return m_conversation; }
    const std::optional<QString> &mediaPass() const { return m_mediaPass; }
    bool peerTyping() const { return m_peerTyping; }
    bool online() const { return m_online; }
    bool blockedByMe() const { return m_blockedByMe; }
    bool blockedMe() const { return m_blockedMe; }
    const QString &error() const { return m_error; }
    qint64 seenSeq() const { return m_seenSeq; }
    qint64 readSeq() const { return m_readSeq; }
    // The room's channel, once followed.
    ChatLink *link() const { return m_link; }
    // The member may write here: allowed to send, nobody blocked, and in a room joined (and, in an
    // announcement room, a member of the team).
    bool canWrite() const;

    // The newest page, or with older the page before the oldest message held.
    QCoro::Task<> load(bool older = false);
    // Tells the server the member has read up to the newest message.
    QCoro::Task<> markRead();
    // A text message; failures show on its pending row.
    QCoro::Task<> send(QString text, QList<ChatMention> mentions = {}, std::optional<ChatMessage> replyTo = std::nullopt);
    // A prepared attachment with an optional caption; failures show on its pending row.
    QCoro::Task<> sendAttachment(ChatOutgoing outgoing, std::optional<ChatMessage> replyTo = std::nullopt,
                                 QString caption = {}, QList<ChatMention> mentions = {});
    // Sends a failed entry again (reusing its recent upload).
    QCoro::Task<> retry(QString pendingId);
    void discard(const QString &pendingId);
    // Blocks or unblocks the peer; none on success, else the sentence.
    QCoro::Task<std::optional<QString>> block(bool on);
    // A server action of the thread; none on success, else the sentence.
    QCoro::Task<std::optional<QString>> act(QJsonObject body);

    // Reactions, reports and removals change nothing here: their effects come from the server.
    QCoro::Task<std::optional<QString>> react(ChatMessage message, QString emoji, bool on);
    QCoro::Task<std::optional<QString>> report(ChatMessage message, QString reason, QString note);
    QCoro::Task<std::optional<QString>> remove(ChatMessage message);
    // Tells the peer the member is typing, at most once every 3 seconds (direct threads only).
    void typing();
    // The address of an attachment (its thumbnail when asked and there is one); none until the
    // thread knows its conversation and media pass.
    std::optional<QUrl> mediaUri(const ChatAttachment &attachment, bool thumb = false) const;

    // The member's own profile, a sender's profile, or the peer.
    std::optional<ChatProfile> author(const QString &senderId) const;
    // The reply record of a message, with its author's display name.
    ChatReply quote(const ChatMessage &message) const;
    // What a message quotes: the server's quote, or the quoted message as held now (so a
    // removal since shows); none when it quotes nothing.
    std::optional<ChatReply> quoteOf(const ChatMessage &message) const;
    const ChatMessage *messageAt(qint64 seq) const;
    // Of the picked mentions, those named in the text, the first of each member, at most 5.
    static QList<ChatMention> named(const QString &text, const QList<ChatMention> &mentions);

    // Messages from a page, a frame or an answer: a held seq is replaced, a sent entry leaves pending.
    void merge(const QList<ChatMessage> &incoming);
    // Lets the oldest messages go above kMostHeld and the pages the member read back.
    void trim();
    // Follows the room's channel (joined rooms only).
    void follow();
    // One frame of the thread's conversation, from its channel or the hub.
    void hear(const QJsonObject &frame);

    void setMinimized(bool minimized);
    // The phone page that shows the thread full screen, while one does.
    QObject *route() const { return m_route; }
    void setRoute(QObject *route) { m_route = route; }
    // Opened without the member looking at it: it reports no reads.
    bool peeked() const { return m_peeked; }
    void setPeeked(bool peeked) { m_peeked = peeked; }
    // Tells the watchers after a change made from outside (a merged answer).
    void touch() { notify(); }
    // The room's newer record, from a home read.
    void setRoom(ChatRoom room);
    void setTypingClearMs(int ms) { m_typing.setInterval(ms); }
    void dispose();

Q_SIGNALS:
    void changed();

private:
    void notify();
    ChatPending *entry(const QString &id);
    static QCoro::Task<> deliver(QPointer<ChatThread> self, QString id);
    static QCoro::Task<QString> upload(QPointer<ChatThread> self, QString id, ChatOutgoing outgoing);
    static QCoro::Task<> loadPage(QPointer<ChatThread> self, bool older);
    static QCoro::Task<> postRead(QPointer<ChatController> controller, QJsonObject body);

    QPointer<ChatController> m_controller;
    std::optional<ChatProfile> m_peer;
    std::optional<ChatRoom> m_room;
    QList<ChatMessage> m_messages;
    QList<ChatPending> m_pending;
    QHash<QString, ChatProfile> m_profiles;
    bool m_loading = false;
    bool m_loaded = false;
    bool m_more = false;
    // How many messages the older pages the member read back brought; they count on top of kMostHeld.
    qsizetype m_readBack = 0;
    bool m_minimized = false;
    QPointer<QObject> m_route;
    std::optional<QString> m_conversation;
    std::optional<QString> m_mediaPass;
    bool m_peerTyping = false;
    bool m_online = false;
    bool m_blockedByMe = false;
    bool m_blockedMe = false;
    QString m_error;
    qint64 m_seenSeq = 0;
    qint64 m_readSeq = 0;
    QTimer m_typing;
    QPointer<ChatLink> m_link;
    bool m_disposed = false;
    bool m_peeked = false;
    qint64 m_typedAt = 0;
};

} // namespace dez
