#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace dez {

// The value records of chat: what the chat paths of the Dez server and the chat socket frames
// carry, and the two records of a message being sent from this device. Every reader takes any
// value and never fails: a missing key or a value of the wrong type gives the field's default,
// and a nested value of the wrong shape gives no nested record.

// A member as chat shows it.
struct ChatProfile {
    QString id;
    QString name = QStringLiteral("Member");
    QString alias;
    QString avatar = QStringLiteral("blue"); // name of the avatar colour
    std::optional<QString> photo;            // server path of the picture
    bool team = false;                       // a member of the service's team

    static ChatProfile from(const QJsonObject &map);
    // The first characters of the first two words, upper-cased; "?" for a blank name.
    QString initials() const;
    friend bool operator==(const ChatProfile &, const ChatProfile &) = default;
};

// The signed-in member in chat.
struct ChatMe {
    ChatProfile profile;
    bool canSend = true;

    static ChatMe from(const QJsonObject &map);
    friend bool operator==(const ChatMe &, const ChatMe &) = default;
};

struct ChatRoom {
    QString id;
    QString conversation;
    QString title = QStringLiteral("Room");
    QString description;
    QString policy = QStringLiteral("open"); // "open", or "announce" where only the team posts
    qint64 members = 0;
    qint64 lastSeq = 0;
    qint64 lastAt = 0;
    QString lastPreview;
    QString lastSender;
    bool joined = false;

    static ChatRoom from(const QJsonObject &map);
    ChatRoom summary(qint64 seq, qint64 at, const QString &preview, const QString &sender) const;
    bool announce() const { return policy == u"announce"; }
    friend bool operator==(const ChatRoom &, const ChatRoom &) = default;
};

// One row of the inbox: a direct conversation or a room conversation. The controller changes
// the last-message fields, the read state, the peer and the title in place.
struct ChatInboxItem {
    QString id;
    QString kind = QStringLiteral("direct");
    QString title;
    std::optional<ChatProfile> peer;
    std::optional<QString> room;
    qint64 lastSeq = 0;
    qint64 lastAt = 0;
    QString lastPreview;
    QString lastSender;
    qint64 readSeq = 0;
    qint64 unread = 0;
    bool muted = false;

    static ChatInboxItem from(const QJsonObject &map);
    // "peer:" and the peer's id for a row of kind exactly "direct", else "room:" and the room id.
    QString key() const;
    friend bool operator==(const ChatInboxItem &, const ChatInboxItem &) = default;
};

// One topic of the chatroom.
struct ChatTopic {
    QString key;
    QString room;
    QString title = QStringLiteral("Topic");
    QString line;
    QString policy = QStringLiteral("open");
    QString icon;
    std::optional<quint32> colour; // opaque ARGB, from "#RRGGBB" only

    static ChatTopic from(const QJsonObject &map);
    friend bool operator==(const ChatTopic &, const ChatTopic &) = default;
};

// The service's own group of topic rooms, shown as one entry.
struct ChatGroup {
    QString title = QStringLiteral("Kelvaro Chatroom");
    QString line;
    QList<ChatTopic> topics; // without topics of no room, and the first of each room only

    static std::optional<ChatGroup> from(const QJsonValue &value);
    friend bool operator==(const ChatGroup &, const ChatGroup &) = default;
};

// A chatroom topic with its inbox row and its room; built by the controller, never read.
struct ChatOpenTopic {
    ChatTopic topic;
    ChatInboxItem item;
    ChatRoom room;
};

struct ChatReaction {
    QString emoji;
    qint64 count = 0;
    bool mine = false;

    static ChatReaction from(const QJsonObject &map);
    friend bool operator==(const ChatReaction &, const ChatReaction &) = default;
};

struct ChatMention {
    QString id;
    QString name;

    // Only entries whose "id" and "name" are both non-empty texts.
    static QList<ChatMention> listFrom(const QJsonValue &value);
    friend bool operator==(const ChatMention &, const ChatMention &) = default;
};

struct ChatMessage;

// The quoted message of a reply.
struct ChatReply {
    qint64 seq = 0;
    QString sender;
    QString name = QStringLiteral("Member");
    QString kind = QStringLiteral("text");
    QString preview;
    bool removed = false;

    // None unless a map whose "seq" is at least 1.
    static std::optional<ChatReply> from(const QJsonValue &value);
    // The quote of a message, given its author's display name: the body on one line, cut to 80
    // characters.
    static ChatReply of(const ChatMessage &message, const QString &name);
    // "Message removed", else the preview, else the kind's label, else "Message".
    QString line() const;
    friend bool operator==(const ChatReply &, const ChatReply &) = default;
};

// A feed post shared into chat.
struct ChatShare {
    QString postId;
    QString authorId;
    QString author = QStringLiteral("Member");
    QString authorAvatar = QStringLiteral("blue");
    std::optional<QString> authorPhoto;
    QString topic;
    QString symbol;
    QString title;
    QString text;
    QString direction;
    QString entry;
    QString stop;
    QString target;
    QString timeframe;
    bool verified = false;

    // None unless a map with a non-empty "postId".
    static std::optional<ChatShare> from(const QJsonValue &value);
    // The body a share message carries when the member wrote nothing.
    QString filler() const;
    ChatProfile authorProfile() const;
    friend bool operator==(const ChatShare &, const ChatShare &) = default;
};

// Media on a message as the server describes it.
struct ChatAttachment {
    QString key;
    QString name = QStringLiteral("file");
    QString mime;
    qint64 bytes = 0;
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<qint64> durationMs;
    bool thumb = false;

    static ChatAttachment from(const QJsonObject &map);
    QString sizeLabel() const;
    friend bool operator==(const ChatAttachment &, const ChatAttachment &) = default;
};

struct ChatMessage {
    qint64 seq = 0;
    qint64 at = 0;
    QString id;
    QString sender;
    QString kind = QStringLiteral("text");
    QString body;
    std::optional<ChatAttachment> media;
    std::optional<qint64> replyTo;
    std::optional<ChatReply> reply;
    std::optional<ChatShare> share;
    std::optional<QString> fundApplication;
    QList<ChatMention> mentions;
    bool deleted = false;
    QList<ChatReaction> reactions;

    static ChatMessage from(const QJsonObject &map);
    // A deleted copy keeps only its place (seq, time, id, sender, kind and the reply); any
    // other copy takes the new reactions.
    ChatMessage copyWith(std::optional<bool> deleted, std::optional<QList<ChatReaction>> reactions = std::nullopt) const;
    // One emoji given or taken back; a member holds one emoji on a message at a time.
    ChatMessage reacted(const QString &emoji, bool on, bool mine) const;
    // The body, except the share's filler text, which is not shown.
    QString words() const;
    friend bool operator==(const ChatMessage &, const ChatMessage &) = default;
};

// Prepared media this device is about to upload.
struct ChatOutgoing {
    QString kind; // "image", "video", "voice" or "file"
    QString name;
    QString mime;
    QByteArray bytes;
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<qint64> durationMs;
    std::optional<QByteArray> thumb; // a JPEG thumbnail

    friend bool operator==(const ChatOutgoing &, const ChatOutgoing &) = default;
};

// A message being sent; its thread updates the state fields.
struct ChatPending {
    QString id; // client message id, a lower-case UUID version 4
    QString body;
    QList<ChatMention> mentions;
    std::optional<ChatOutgoing> outgoing;
    std::optional<ChatReply> reply;
    bool failed = false;
    QString error;
    double progress = 0.0;
    std::optional<QString> media; // the finished upload, reused by a retry
    qint64 uploadedAt = 0;
};

// A frame's or answer's value as text: empty when missing or null, else its text form.
QString chatText(const QJsonValue &value);
// A number truncated to a whole number; 0 for anything else.
qint64 chatInteger(const QJsonValue &value);

// A plain file to upload as it is.
ChatOutgoing chatFile(QByteArray bytes, QString name);
// "chat-room-" and the room's 16 hexadecimal digits, from its conversation or else its id.
std::optional<QString> chatPushTopic(const ChatRoom &room);
// "Photo", "Video" and the other kinds' labels; empty for a plain text.
QString chatKindLabel(const QString &kind);
// The address of a member's picture on the Dez server: only a path under "/api/creators/media/"
// that stays there (no "..", "//", "?", "#", backslash, "%" once decoded, or control character).
std::optional<QUrl> chatPictureAddress(const QString &origin, const std::optional<QString> &photo);
// "1.5 MB" above 1,048,575 bytes, else whole kilobytes rounded up ("2 KB").
QString chatSizeLabel(qint64 bytes);

} // namespace dez
