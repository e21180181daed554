/*
 * Turns loosely typed JSON into chat records and derives the labels, keys and addresses shown or
 * used with them. The from functions start from a default-constructed record and overwrite it
 * field by field through a few small readers, so a missing or odd value falls back instead of
 * failing. Records that make no sense without a certain field come back as no value, and unusable
 * list entries are skipped. Changes to a message or room produce a copy and leave the original as
 * it was.
 */
#include "kelvaro_workspace/core/chat/chat_records.h"

#include "kelvaro_workspace/core/base/creators_media.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/outside_name.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace dez {

namespace {

QJsonValue field(const QJsonObject &map, const char *key)
{
    // A missing key gives an undefined value, which the readers below turn into their fallback.
    return map.value(QLatin1StringView(key));
}

// A missing or null value gives the default; any other value its text form.
QString text(const QJsonValue &value, const QString &fallback = QString())
{
    if (value.isUndefined() || value.isNull())
        return fallback;
    return plainJsonText(value);
}

// Stricter than text(): a number is not converted, so the caller can tell a real string from
// anything else.
std::optional<QString> string(const QJsonValue &value)
{
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// A string unchanged, a number as its decimal text, anything else empty.
QString shareText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    return value.isDouble() ? textValue(value, QString()) : QString();
}

// A number truncated toward zero; none for anything else, and for a number past 64 bits, which
// is read as if it were absent.
std::optional<qint64> optionalInteger(const QJsonValue &value)
{
    const std::optional<double> n = number(value);
    if (!n)
        return std::nullopt;
    // Truncated before the range test, so -2.7 becomes -2.
    const double whole = std::trunc(*n);
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    // The bounds differ because -2^63 fits in 64 bits and 2^63 does not. The largest qint64 has no
    // exact double, so the test is made against 2^63 itself; converting a double outside the range
    // would be undefined.
    if (whole < -kLimit || whole >= kLimit)
        return std::nullopt;
    return qint64(whole);
}

qint64 readCount(const QJsonValue &value)
{
    // Absent and zero look the same here, and negative numbers pass through. Where absence
    // matters, optionalInteger is used directly.
    return optionalInteger(value).value_or(0);
}

bool flag(const QJsonValue &value)
{
    // True for the JSON value true alone; 1 and "true" both read as false.
    return value.isBool() && value.toBool();
}

QString withDefault(const QString &value, const QString &fallback)
{
    // Also replaces an empty string, which text() would keep.
    return value.isEmpty() ? fallback : value;
}

// The first `most` UTF-16 units, one fewer when the cut would split a surrogate pair.
QString cutUnits(const QString &text, qsizetype most)
{
    if (text.size() <= most)
        return text;
    qsizetype end = most;
    // With a limit of 80, a pair on units 79 and 80 would be halved, so the cut moves to 79.
    // Reading at(end) is in range because the text is longer than the limit here.
    if (end > 0 && text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate())
        --end;
    return text.left(end);
}

QString oneLine(const QString &text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // Runs of white space, line breaks included, become one space. One may remain at either end,
    // so ChatReply::of trims afterwards.
    return QString(text).replace(space, QStringLiteral(" "));
}

} // namespace

ChatProfile ChatProfile::from(const QJsonObject &map)
{
    ChatProfile profile;
    profile.id = text(field(map, "id"));
    // The record's own default is passed as the fallback. It covers a missing or null name, while
    // an empty string in the data is kept as it is.
    profile.name = text(field(map, "name"), profile.name);
    profile.alias = text(field(map, "alias"));
    profile.avatar = text(field(map, "avatar"), profile.avatar);
    profile.photo = string(field(map, "photo"));
    profile.team = flag(field(map, "team"));
    return profile;
}

QString ChatProfile::initials() const
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // Empty parts are skipped and two words at most are used: "anna maria lee" gives "AM", and a
    // blank name ends as "?".
    const QStringList words = name.trimmed().split(space, Qt::SkipEmptyParts);
    QString out;
    for (const QString &word : words.mid(0, 2)) {
        // A whole character: half of a surrogate pair would draw as a broken glyph.
        const bool pair = word.size() > 1 && word.at(0).isHighSurrogate() && word.at(1).isLowSurrogate();
        out += word.left(pair ? 2 : 1);
    }
    out = out.toUpper();
    return out.isEmpty() ? QStringLiteral("?") : out;
}

ChatMe ChatMe::from(const QJsonObject &map)
{
    ChatMe me;
    me.profile = ChatProfile::from(map);
    // Opposite default to flag(): sending is allowed unless the data holds an explicit false, so a
    // missing key reads as true.
    me.canSend = field(map, "canSend") != QJsonValue(false);
    return me;
}

ChatRoom ChatRoom::from(const QJsonObject &map)
{
    ChatRoom room;
    room.id = text(field(map, "id"));
    room.conversation = text(field(map, "conversation"));
    room.title = text(field(map, "title"), room.title);
    room.description = text(field(map, "description"));
    room.policy = text(field(map, "policy"), room.policy);
    room.members = readCount(field(map, "members"));
    room.lastSeq = readCount(field(map, "lastSeq"));
    room.lastAt = readCount(field(map, "lastAt"));
    room.lastPreview = text(field(map, "lastPreview"));
    room.lastSender = text(field(map, "lastSender"));
    room.joined = flag(field(map, "joined"));
    return room;
}

// Everything else, such as title, members and joined, is carried over from this room.
ChatRoom ChatRoom::summary(qint64 seq, qint64 at, const QString &preview, const QString &sender) const
{
    ChatRoom copy = *this;
    copy.lastSeq = seq;
    copy.lastAt = at;
    copy.lastPreview = preview;
    copy.lastSender = sender;
    return copy;
}

ChatInboxItem ChatInboxItem::from(const QJsonObject &map)
{
    ChatInboxItem item;
    item.id = text(field(map, "id"));
    item.kind = text(field(map, "kind"), item.kind);
    item.title = text(field(map, "title"));
    const QJsonValue peer = field(map, "peer");
    // Anything but an object leaves peer unset, which key() has to allow for.
    if (peer.isObject())
        item.peer = ChatProfile::from(peer.toObject());
    item.room = string(field(map, "room"));
    item.lastSeq = readCount(field(map, "lastSeq"));
    item.lastAt = readCount(field(map, "lastAt"));
    item.lastPreview = text(field(map, "lastPreview"));
    item.lastSender = text(field(map, "lastSender"));
    item.readSeq = readCount(field(map, "readSeq"));
    item.unread = readCount(field(map, "unread"));
    item.muted = flag(field(map, "muted"));
    return item;
}

QString ChatInboxItem::key() const
{
    // The prefix keeps a person and a room with the same id apart. When the peer or room is
    // missing, the key is the bare prefix.
    if (kind == u"direct")
        return QStringLiteral("peer:") + (peer ? peer->id : QString());
    return QStringLiteral("room:") + room.value_or(QString());
}

ChatTopic ChatTopic::from(const QJsonObject &map)
{
    ChatTopic topic;
    topic.key = text(field(map, "key"));
    topic.room = text(field(map, "room"));
    topic.title = text(field(map, "title"), topic.title);
    topic.line = text(field(map, "line"));
    topic.policy = text(field(map, "policy"), topic.policy);
    topic.icon = text(field(map, "icon"));
    // Anchored, so the whole value must be # and six digits; short forms and trailing text leave
    // the default colour.
    static const QRegularExpression hex(QRegularExpression::anchoredPattern(QStringLiteral("#[0-9a-fA-F]{6}")));
    const QJsonValue colour = field(map, "color");
    // The digits fill the lower 24 bits and 0xFF on top makes the colour opaque: "#1E90FF" becomes
    // 0xFF1E90FF.
    if (colour.isString() && hex.match(colour.toString()).hasMatch())
        topic.colour = 0xFF000000u | colour.toString().mid(1).toUInt(nullptr, 16);
    return topic;
}

std::optional<ChatGroup> ChatGroup::from(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject map = value.toObject();
    ChatGroup group;
    group.title = text(field(map, "title"), group.title);
    group.line = text(field(map, "line"));
    QSet<QString> rooms;
    for (const QJsonObject &entry : objects(field(map, "topics"))) {
        ChatTopic topic = ChatTopic::from(entry);
        // A topic needs a room, and a room appears once: the first entry wins and the order of the
        // input is kept.
        if (topic.room.isEmpty() || rooms.contains(topic.room))
            continue;
        // Must come before the append, which moves the topic and its room text away.
        rooms.insert(topic.room);
        group.topics.append(std::move(topic));
    }
    return group;
}

ChatReaction ChatReaction::from(const QJsonObject &map)
{
    ChatReaction reaction;
    reaction.emoji = text(field(map, "emoji"));
    reaction.count = readCount(field(map, "count"));
    reaction.mine = flag(field(map, "mine"));
    return reaction;
}

QList<ChatMention> ChatMention::listFrom(const QJsonValue &value)
{
    QList<ChatMention> mentions;
    for (const QJsonObject &entry : objects(value)) {
        const std::optional<QString> id = string(field(entry, "id"));
        const std::optional<QString> name = string(field(entry, "name"));
        // Both parts must be non-empty strings; a mention with just one of them is dropped, not
        // repaired.
        if (id && name && !id->isEmpty() && !name->isEmpty())
            mentions.append(ChatMention{*id, *name});
    }
    return mentions;
}

std::optional<ChatReply> ChatReply::from(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject map = value.toObject();
    ChatReply reply;
    reply.seq = readCount(field(map, "seq"));
    // A missing or unreadable seq reads as 0, so this also refuses a reply that does not say which
    // message it answers.
    if (reply.seq < 1)
        return std::nullopt;
    reply.sender = text(field(map, "sender"));
    reply.name = text(field(map, "name"), reply.name);
    reply.kind = text(field(map, "kind"), reply.kind);
    reply.preview = text(field(map, "preview"));
    // A text reply with nothing to quote counts as removed too. For other kinds an empty preview
    // is normal, and line() shows the kind's label.
    reply.removed = flag(field(map, "deleted")) || (reply.kind == u"text" && reply.preview.isEmpty());
    return reply;
}

ChatReply ChatReply::of(const ChatMessage &message, const QString &name)
{
    ChatReply reply;
    reply.seq = message.seq;
    reply.sender = message.sender;
    reply.name = name;
    reply.kind = message.kind;
    // White space is collapsed and trimmed before the cut, so the 80 units are spent on visible
    // text and not on indentation or line breaks.
    reply.preview = cutUnits(oneLine(message.body).trimmed(), 80);
    reply.removed = message.deleted;
    return reply;
}

QString ChatReply::line() const
{
    // The order matters: removal hides any preview, a preview goes before the kind label, and
    // "Message" is left for kinds without a label.
    if (removed)
        return QStringLiteral("Message removed");
    if (!preview.isEmpty())
        return preview;
    const QString label = chatKindLabel(kind);
    return label.isEmpty() ? QStringLiteral("Message") : label;
}

std::optional<ChatShare> ChatShare::from(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject map = value.toObject();
    ChatShare share;
    // Ids may arrive as a string or a number, so 42 and "42" give the same postId. Without one
    // there is no post to point to and the share is dropped.
    share.postId = shareText(field(map, "postId"));
    if (share.postId.isEmpty())
        return std::nullopt;
    share.authorId = shareText(field(map, "authorId"));
    // An empty author falls back to the default as well, so filler() does not end in a blank.
    share.author = withDefault(shareText(field(map, "author")), share.author);
    share.authorAvatar = withDefault(shareText(field(map, "authorAvatar")), share.authorAvatar);
    share.authorPhoto = string(field(map, "authorPhoto"));
    share.topic = shareText(field(map, "topic"));
    share.symbol = shareText(field(map, "symbol"));
    share.title = shareText(field(map, "title"));
    share.text = shareText(field(map, "text"));
    share.direction = shareText(field(map, "direction"));
    share.entry = shareText(field(map, "entry"));
    share.stop = shareText(field(map, "stop"));
    share.target = shareText(field(map, "target"));
    share.timeframe = shareText(field(map, "timeframe"));
    share.verified = flag(field(map, "verified"));
    return share;
}

QString ChatShare::filler() const
{
    // ChatMessage::words compares a body with this exact text, so a change in the wording makes
    // messages stored with the old one show it as their own words.
    return QStringLiteral("Shared a post from ") + author;
}

ChatProfile ChatShare::authorProfile() const
{
    ChatProfile profile;
    profile.id = authorId;
    profile.name = author;
    // The share carries no alias or team mark, so both are set to empty and false instead of being
    // left to the record's defaults.
    profile.alias.clear();
    profile.avatar = authorAvatar;
    profile.photo = authorPhoto;
    profile.team = false;
    return profile;
}

ChatAttachment ChatAttachment::from(const QJsonObject &map)
{
    ChatAttachment media;
    media.key = text(field(map, "key"));
    // Shown as it is saved: a name from another member cannot hide or disguise its kind.
    media.name = outsideFileName(text(field(map, "name"), media.name));
    media.mime = text(field(map, "mime"));
    media.bytes = readCount(field(map, "bytes"));
    // Kept optional so that an unknown size or length stays distinct from zero, unlike bytes
    // above.
    media.width = optionalInteger(field(map, "width"));
    media.height = optionalInteger(field(map, "height"));
    media.durationMs = optionalInteger(field(map, "durationMs"));
    media.thumb = flag(field(map, "thumb"));
    return media;
}

QString ChatAttachment::sizeLabel() const
{
    return chatSizeLabel(bytes);
}

ChatMessage ChatMessage::from(const QJsonObject &map)
{
    ChatMessage message;
    message.seq = readCount(field(map, "seq"));
    message.at = readCount(field(map, "at"));
    message.id = text(field(map, "id"));
    message.sender = text(field(map, "sender"));
    message.kind = text(field(map, "kind"), message.kind);
    message.body = text(field(map, "body"));
    const QJsonValue media = field(map, "media");
    if (media.isObject())
        message.media = ChatAttachment::from(media.toObject());
    message.replyTo = optionalInteger(field(map, "replyTo"));
    message.reply = ChatReply::from(field(map, "reply"));
    message.share = ChatShare::from(field(map, "share"));
    // The application is read for this kind only, so a fund field on another kind of message is
    // ignored. kind must therefore be set before this point.
    if (message.kind == u"fund") {
        const QJsonValue fund = field(map, "fund");
        const std::optional<QString> application = string(field(object(fund), "application"));
        if (fund.isObject() && application && !application->isEmpty())
            message.fundApplication = *application;
    }
    message.mentions = ChatMention::listFrom(field(map, "mentions"));
    message.deleted = flag(field(map, "deleted"));
    for (const QJsonObject &entry : objects(field(map, "reactions")))
        message.reactions.append(ChatReaction::from(entry));
    return message;
}

// Deletion wins: content, mentions and reactions are cleared and reactions passed in the same call
// are ignored. Position, time, sender, kind and the reply quote stay, so the message keeps its
// place. Passing false for a deleted message lifts the mark but brings no content back.
ChatMessage ChatMessage::copyWith(std::optional<bool> deleted, std::optional<QList<ChatReaction>> reactions) const
{
    ChatMessage copy = *this;
    copy.deleted = deleted.value_or(this->deleted);
    if (copy.deleted) {
        copy.body.clear();
        copy.media.reset();
        copy.share.reset();
        copy.fundApplication.reset();
        copy.mentions.clear();
        copy.reactions.clear();
        return copy;
    }
    if (reactions)
        copy.reactions = *reactions;
    return copy;
}

// Applies one change of one reaction. A person holds one reaction at a time, so adding your own
// takes back your previous one: from A 3 (mine) and B 1, adding B as mine gives A 2 and B 2
// (mine). The count moves with each call, so an event must be applied once.
ChatMessage ChatMessage::reacted(const QString &emoji, bool on, bool mine) const
{
    QList<ChatReaction> next;
    bool found = false;
    for (const ChatReaction &reaction : reactions) {
        if (reaction.emoji == emoji) {
            found = true;
            const qint64 count = reaction.count + (on ? 1 : -1);
            // When somebody else reacts, the own mark stays as it was; it follows `on` only for
            // the user's own change. A count that reaches zero drops the entry.
            if (count > 0)
                next.append(ChatReaction{reaction.emoji, count, mine ? on : reaction.mine});
        } else if (mine && on && reaction.mine) {
            // The count may become 0 here; the removal after the loop takes such entries out.
            next.append(ChatReaction{reaction.emoji, reaction.count - 1, false});
        } else {
            next.append(reaction);
        }
    }
    // Taking back a reaction that is not listed adds nothing.
    if (!found && on)
        next.append(ChatReaction{emoji, 1, mine});
    next.removeIf([](const ChatReaction &reaction) { return reaction.count <= 0; });
    // Goes through copyWith, so a deleted message stays without reactions.
    return copyWith(std::nullopt, next);
}

QString ChatMessage::words() const
{
    // A body equal to the filler was not typed by the sender, so the shared post is shown without
    // it; any other body is returned whole.
    if (share && body == share->filler())
        return QString();
    return body;
}

QString chatText(const QJsonValue &value)
{
    return text(value);
}

qint64 chatInteger(const QJsonValue &value)
{
    return readCount(value);
}

ChatOutgoing chatFile(QByteArray bytes, QString name)
{
    ChatOutgoing file;
    file.kind = QStringLiteral("file");
    file.name = std::move(name);
    // The generic type is used whatever the name's ending says, and no size or thumbnail is set
    // here.
    file.mime = QStringLiteral("application/octet-stream");
    file.bytes = std::move(bytes);
    return file;
}

std::optional<QString> chatPushTopic(const ChatRoom &room)
{
    static const QRegularExpression roomId(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{16}")));
    // The conversation is tried first: "r_0123456789abcdef" gives "chat-room-0123456789abcdef". If
    // what follows r_ is not 16 lower-case hex digits, the room id is tried under the same rule,
    // and failing that there is no topic.
    QString candidate = room.conversation.startsWith(u"r_") ? room.conversation.mid(2) : QString();
    if (!roomId.match(candidate).hasMatch())
        candidate = room.id;
    if (!roomId.match(candidate).hasMatch())
        return std::nullopt;
    return QStringLiteral("chat-room-") + candidate;
}

QString chatKindLabel(const QString &kind)
{
    if (kind == u"image")
        return QStringLiteral("Photo");
    if (kind == u"video")
        return QStringLiteral("Video");
    if (kind == u"voice")
        return QStringLiteral("Voice message");
    if (kind == u"file")
        return QStringLiteral("File");
    if (kind == u"post")
        return QStringLiteral("Shared a post");
    if (kind == u"fund")
        return QStringLiteral("Private fund application");
    // Text and unknown kinds have no label; ChatReply::line relies on the empty result to choose
    // its own word.
    return QString();
}

std::optional<QUrl> chatPictureAddress(const QString &origin, const std::optional<QString> &photo)
{
    const std::optional<QString> decoded = photo ? creatorsMediaPath(*photo) : std::nullopt;
    if (!decoded)
        return std::nullopt;
    QUrl address(origin);
    // Decoded mode takes the path literally, so a percent sign in it is not read as an escape. It
    // replaces any path the origin had.
    address.setPath(*decoded, QUrl::DecodedMode);
    // The path is read back and compared, so an address whose path came out different from the one
    // asked for is refused.
    if (!address.isValid() || address.path() != *decoded)
        return std::nullopt;
    return address;
}

QString chatSizeLabel(qint64 bytes)
{
    // The switch is at 1,048,576 bytes, shown as "1.0 MB"; 1,572,864 gives "1.5 MB".
    if (bytes > 1048575)
        return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    // Rounded up so that a small file does not show as 0: 1 byte gives 1 KB, 1025 give 2 KB, and
    // 1,048,575 give 1024 KB. Zero and negative sizes show as 0 KB.
    const qint64 kilobytes = bytes <= 0 ? 0 : (bytes + 1023) / 1024;
    return QString::number(kilobytes) + QStringLiteral(" KB");
}

} // namespace dez
