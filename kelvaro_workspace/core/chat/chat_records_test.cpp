/*
 * Feeds small JSON texts and hand-built records to the chat readers and helpers and compares the
 * results with fixed values, so the tables double as a precise list of which odd inputs are
 * accepted and which fall back to a default. Most JSON goes through json() into a from() reader,
 * after which the fields or a derived text such as key(), words() or line() are compared. A slot
 * ending in _data fills a table, and QtTest then runs the slot of the same name once per row,
 * fetching columns by the names given there. The slots share no state, so they do not depend on
 * the order they run in.
 */
#include "kelvaro_workspace/core/chat/chat_records.h"

#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;

namespace {

// Text that does not parse, or whose top level is not a map, comes back as an empty map and not as
// an error. A typing slip in a fixture therefore shows up as a record full of defaults, which
// matters for checks that expect nothing to be read.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Fills the record by position, so it relies on the field order emoji, count, mine. The emoji
// literals are multi-byte UTF-8 and have to be decoded as such to equal the text read from JSON.
ChatReaction reaction(const char *emoji, qint64 count, bool mine)
{
    return ChatReaction{QString::fromUtf8(emoji), count, mine};
}

} // namespace

// Table columns are stored by meta-type, so the column types are declared to Qt here. The macro
// specialises a Qt template, which is why it stands at global scope, ahead of the class that uses
// the types.
Q_DECLARE_METATYPE(QList<ChatReaction>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<qint64>)

class ChatRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Null counts as missing, but an empty text is a value and is kept. Numbers and booleans are
    // turned into text for fields such as the title.
    void textsTakeTheDefaultOnlyWhenMissing()
    {
        const ChatRoom missing = ChatRoom::from(json("{}"));
        QCOMPARE(missing.title, QStringLiteral("Room"));
        QCOMPARE(missing.policy, QStringLiteral("open"));
        QCOMPARE(ChatRoom::from(json(R"({"title": null})")).title, QStringLiteral("Room"));
        QCOMPARE(ChatRoom::from(json(R"({"title": ""})")).title, QString());
        QCOMPARE(ChatRoom::from(json(R"({"title": 12.5})")).title, QStringLiteral("12.5"));
        QCOMPARE(ChatRoom::from(json(R"({"title": true})")).title, QStringLiteral("true"));
        // The same kind of wrong type is treated differently by field: the numeric id becomes the
        // text "42", while a numeric photo is dropped and the text "true" does not set the flag.
        const ChatProfile profile = ChatProfile::from(json(R"({"id": 42, "photo": 7, "team": "true"})"));
        QCOMPARE(profile.id, QStringLiteral("42"));
        QCOMPARE(profile.name, QStringLiteral("Member"));
        QCOMPARE(profile.avatar, QStringLiteral("blue"));
        QVERIFY(!profile.photo);  // a string only
        QVERIFY(!profile.team);   // the literal true only
        // Fractions are cut toward zero, so 12.9 gives 12 and -3.5 gives -3, not -4. The text "99"
        // is not parsed as a number and leaves 0, and the number 1 does not count as true.
        const ChatRoom counted = ChatRoom::from(json(R"({"members": 12.9, "lastSeq": -3.5, "lastAt": "99", "joined": 1})"));
        QCOMPARE(counted.members, 12);
        QCOMPARE(counted.lastSeq, -3);
        QCOMPARE(counted.lastAt, 0);
        QVERIFY(!counted.joined);
        QCOMPARE(ChatRoom::from(json(R"({"lastAt": 1e300})")).lastAt, 0); // past 64 bits: as if absent
    }

    // The reverse of the team and joined flags: those need a literal true to be on, while this one
    // stays on for a missing, null or wrongly typed value.
    void canSendIsOffOnlyForTheLiteralFalse_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("canSend");
        QTest::newRow("missing") << QByteArray("{}") << true;
        QTest::newRow("null") << QByteArray(R"({"canSend": null})") << true;
        QTest::newRow("the text no") << QByteArray(R"({"canSend": "no"})") << true;
        QTest::newRow("false") << QByteArray(R"({"canSend": false})") << false;
    }
    void canSendIsOffOnlyForTheLiteralFalse()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, canSend);
        QCOMPARE(ChatMe::from(json(answer.constData())).canSend, canSend);
    }

    void messageReadsItsNestedRecords()
    {
        // Each nested value has a shape its reader refuses: media and reply are lists, and the
        // share's postId is a map, which has no text form and so counts as empty. The message
        // itself is still read, with the fraction in replyTo cut to 12.
        const ChatMessage plain = ChatMessage::from(json(R"({"seq": 4, "media": [1], "replyTo": 12.9,
            "reply": [], "share": {"postId": {}}, "reactions": [{"emoji": 5, "count": 2.7}, {"emoji": null}, "x"]})"));
        QVERIFY(!plain.media);
        QCOMPARE(plain.replyTo, std::optional<qint64>(12));
        QVERIFY(!plain.reply);
        QVERIFY(!plain.share);
        QCOMPARE(plain.kind, QStringLiteral("text"));
        // Both maps give an entry, even the one whose emoji is null, which ends up with an empty
        // emoji and a count of 0. Only the bare "x" is left out, because it is not a map.
        QCOMPARE(plain.reactions, (QList<ChatReaction>{reaction("5", 2, false), reaction("", 0, false)}));
        // An optional number given as text stays unset and does not become 0, so "no reply"
        // remains distinct from a reply to sequence 0.
        QVERIFY(!ChatMessage::from(json(R"({"replyTo": "12", "media": "a"})")).replyTo);
        QVERIFY(!ChatMessage::from(json(R"({"media": "a"})")).media);

        // The optional sizes are read one by one: 640.7 is cut to 640, the absent height stays
        // unset, and the duration given as text is ignored without affecting the rest of the
        // attachment.
        const ChatMessage media = ChatMessage::from(json(R"({"media": {"key": "m/1", "bytes": 1536, "width": 640.7,
            "durationMs": "3", "thumb": true}})"));
        QVERIFY(media.media);
        QCOMPARE(media.media->name, QStringLiteral("file"));
        QCOMPARE(media.media->width, std::optional<qint64>(640));
        QVERIFY(!media.media->height);
        QVERIFY(!media.media->durationMs);
        QVERIFY(media.media->thumb);
        // 1536 bytes are 1.5 kilobytes, and the label rounds up to the next whole one.
        QCOMPARE(media.media->sizeLabel(), QStringLiteral("2 KB"));

        // Only "b" survives: "a" has an empty name, "c" is not a map, and the last entry has a
        // numeric id, which is not converted here although a profile's id would be.
        const QList<ChatMention> mentions = ChatMessage::from(json(R"({"mentions": [{"id": "a", "name": ""},
            {"id": "b", "name": "Bo"}, "c", {"id": 3, "name": "Cy"}]})")).mentions;
        QCOMPARE(mentions, (QList<ChatMention>{ChatMention{QStringLiteral("b"), QStringLiteral("Bo")}}));
    }

    // Being removed is partly inferred. A reply of kind text with no preview counts as removed,
    // since a text message would have something to quote, while an image without a preview does
    // not. An explicit deleted flag wins even when a preview is present. The sequence is cut
    // before it is tested, so 1.5 passes as 1.
    void replyNeedsASequenceAndKnowsWhenItIsGone_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("removed");
        QTest::newRow("seq 0") << QByteArray(R"({"seq": 0, "preview": "a"})") << false << false;
        QTest::newRow("a list") << QByteArray(R"([{"seq": 3}])") << false << false;
        QTest::newRow("image without preview") << QByteArray(R"({"seq": 3, "kind": "image"})") << true << false;
        QTest::newRow("text without preview") << QByteArray(R"({"seq": 3})") << true << true;
        QTest::newRow("deleted with preview") << QByteArray(R"({"seq": 3, "preview": "hi", "deleted": true})") << true << true;
        QTest::newRow("text with preview") << QByteArray(R"({"seq": 1.5, "preview": "hi"})") << true << false;
    }
    void replyNeedsASequenceAndKnowsWhenItIsGone()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, read);
        QFETCH(bool, removed);
        // Wrapping the row in a one-element list hands the reader the bare value, whether map or
        // list. Passing the "a list" row through json() would turn it into an empty map, and the
        // refusal of lists would go untested.
        const std::optional<ChatReply> got = ChatReply::from(QJsonDocument::fromJson("[" + reply + "]").array().at(0));
        QCOMPARE(bool(got), read);
        // The removed column only has meaning for rows that are read; for the others it is a
        // filler value that is not compared.
        if (got) {
            QCOMPARE(got->removed, removed);
            QCOMPARE(got->name, QStringLiteral("Member"));
        }
    }

    void shareNeedsAPostId()
    {
        // An empty author falls back to "Member", unlike a room's title, which may stay empty. The
        // numeric postId and entry become text, the map given as title becomes an empty text, and
        // the numeric photo is dropped.
        const std::optional<ChatShare> numbered = ChatShare::from(json(R"({"postId": 42, "author": "", "entry": 2410.5,
            "authorPhoto": 9, "verified": true, "title": {}})"));
        QVERIFY(numbered);
        QCOMPARE(numbered->postId, QStringLiteral("42"));
        QCOMPARE(numbered->author, QStringLiteral("Member"));
        QCOMPARE(numbered->authorAvatar, QStringLiteral("blue"));
        QCOMPARE(numbered->entry, QStringLiteral("2410.5"));
        QCOMPARE(numbered->title, QString());
        QVERIFY(!numbered->authorPhoto);
        QVERIFY(numbered->verified);
        QCOMPARE(numbered->filler(), QStringLiteral("Shared a post from Member"));
        QVERIFY(!ChatShare::from(json(R"({"postId": ""})")));
        // A map has no text form, so this postId reads as empty and the whole share is refused,
        // just as with the empty text above.
        QVERIFY(!ChatShare::from(json(R"({"postId": {"id": 1}})")));

        // The filler is not shown as words; the member's own text is.
        ChatMessage shared = ChatMessage::from(json(R"({"kind": "post", "body": "Shared a post from Ana",
            "share": {"postId": "p1", "author": "Ana", "authorId": "a1"}})"));
        // The body equals the filler built from this share's own author, "Shared a post from Ana",
        // so there is nothing of the member's to show. The match depends on the author's name, so
        // a change to the filler's wording must keep pace with the bodies already carrying it.
        QCOMPARE(shared.words(), QString());
        QCOMPARE(shared.share->authorProfile().id, QStringLiteral("a1"));
        shared.body = QStringLiteral("Look at this");
        QCOMPARE(shared.words(), QStringLiteral("Look at this"));
    }

    // Two conditions must hold together: the kind is "fund" and the application is a non-empty
    // string. A number is not converted here, in contrast to a share's postId, and a well-formed
    // application on a text message is ignored.
    void fundApplicationOnlyOnFundMessages_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<std::optional<QString>>("application");
        QTest::newRow("fund") << QByteArray(R"({"kind": "fund", "fund": {"application": "ap-1"}})") << std::optional<QString>(QStringLiteral("ap-1"));
        QTest::newRow("empty application") << QByteArray(R"({"kind": "fund", "fund": {"application": ""}})") << std::optional<QString>();
        QTest::newRow("numeric application") << QByteArray(R"({"kind": "fund", "fund": {"application": 7}})") << std::optional<QString>();
        QTest::newRow("text kind") << QByteArray(R"({"kind": "text", "fund": {"application": "ap-1"}})") << std::optional<QString>();
    }
    void fundApplicationOnlyOnFundMessages()
    {
        QFETCH(QByteArray, message);
        QFETCH(std::optional<QString>, application);
        QCOMPARE(ChatMessage::from(json(message.constData())).fundApplication, application);
    }

    void topicColourIsSixDigitsWithTheHash_data()
    {
        QTest::addColumn<QJsonValue>("color");
        // A signed 64-bit column holds both the full unsigned 32-bit range and -1. In the first
        // row the digits 12ABEF gain an alpha byte of FF on top, giving 0xFF12ABEF, which would
        // not fit a signed 32-bit number.
        QTest::addColumn<qint64>("argb"); // -1 for none
        QTest::newRow("mixed case") << QJsonValue(QStringLiteral("#12ABef")) << qint64(0xFF12ABEF);
        QTest::newRow("no hash") << QJsonValue(QStringLiteral("12ABEF")) << qint64(-1);
        QTest::newRow("alpha digits") << QJsonValue(QStringLiteral("#12ABEF00")) << qint64(-1);
        QTest::newRow("shorthand") << QJsonValue(QStringLiteral("#FFF")) << qint64(-1);
        // Guards a change to the matching: in a regular expression, "$" also matches just before a
        // final line break, so a pattern ending in it would let this value through.
        QTest::newRow("trailing line break") << QJsonValue(QStringLiteral("#12ABEF\n")) << qint64(-1);
        QTest::newRow("a number") << QJsonValue(1223) << qint64(-1);
    }
    void topicColourIsSixDigitsWithTheHash()
    {
        QFETCH(QJsonValue, color);
        QFETCH(qint64, argb);
        const ChatTopic topic = ChatTopic::from(QJsonObject{{QStringLiteral("color"), color}});
        // Any colour read is at least 0, so the sign of the expected value alone tells whether one
        // should be present.
        QCOMPARE(topic.colour.has_value(), argb >= 0);
        if (topic.colour)
            QCOMPARE(qint64(*topic.colour), argb);
    }

    void chatroomKeepsTheFirstTopicOfEachRoom()
    {
        // A list is not a map and yields no group at all, whereas a map without a title still
        // yields one with the default title.
        QVERIFY(!ChatGroup::from(QJsonValue(QJsonArray())));
        // Key 3 is dropped because room "a" is already taken by key 1, and keys 2 and 5 because
        // their room is empty or absent. Keys 1 and 4 remain, in the order they arrived.
        const std::optional<ChatGroup> group = ChatGroup::from(json(R"({"topics": [{"room": "a", "key": "1"},
            {"room": "", "key": "2"}, {"room": "a", "key": "3"}, {"room": "b", "key": "4"}, {"key": "5"}]})"));
        QVERIFY(group);
        QCOMPARE(group->title, QStringLiteral("Kelvaro Chatroom"));
        QCOMPARE(group->topics.size(), 2);
        QCOMPARE(group->topics.at(0).key, QStringLiteral("1"));
        QCOMPARE(group->topics.at(1).key, QStringLiteral("4"));
        QCOMPARE(group->topics.at(1).title, QStringLiteral("Topic"));
    }

    // The kind is compared with its exact case, so "Direct" takes the room branch even though the
    // row has a peer. A peer or room of the wrong type leaves only the bare prefix, which means
    // that such rows of the same branch share one key.
    void inboxKeys_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QString>("key");
        QTest::newRow("direct") << QByteArray(R"({"kind": "direct", "peer": {"id": "m2"}})") << QStringLiteral("peer:m2");
        QTest::newRow("kind missing") << QByteArray(R"({"peer": {"id": "m2"}})") << QStringLiteral("peer:m2");
        QTest::newRow("room") << QByteArray(R"({"kind": "room", "room": "7f"})") << QStringLiteral("room:7f");
        QTest::newRow("Direct is a room row") << QByteArray(R"({"kind": "Direct", "room": "7f", "peer": {"id": "m2"}})") << QStringLiteral("room:7f");
        QTest::newRow("peer not a map") << QByteArray(R"({"peer": "m2"})") << QStringLiteral("peer:");
        QTest::newRow("numeric room id") << QByteArray(R"({"kind": "room", "room": 7})") << QStringLiteral("room:");
    }
    void inboxKeys()
    {
        QFETCH(QByteArray, item);
        QFETCH(QString, key);
        QCOMPARE(ChatInboxItem::from(json(item.constData())).key(), key);
    }

    // "on" tells whether the emoji is given or taken back, and "mine" whether the signed-in member
    // did it. Only the member's own change moves the mine mark.
    void reactionsFollowTheMembersOneEmoji_data()
    {
        QTest::addColumn<QList<ChatReaction>>("before");
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<QList<ChatReaction>>("after");
        // Giving the heart first takes back the member's thumb: the thumb goes from 2 to 1 and
        // loses its mark, the heart goes from 1 to 2 and gains it. The entries keep their places
        // in the list.
        QTest::newRow("the member moves to another emoji")
            << QList<ChatReaction>{reaction("👍", 2, true), reaction("❤️", 1, false)} << QStringLiteral("❤️") << true << true
            << QList<ChatReaction>{reaction("👍", 1, false), reaction("❤️", 2, true)};
        // A count that reaches 0 removes the entry altogether, so no emoji is left with nobody
        // behind it.
        QTest::newRow("the member takes the last one back")
            << QList<ChatReaction>{reaction("👍", 1, true)} << QStringLiteral("👍") << false << true << QList<ChatReaction>{};
        // Another member's emoji is added at the end with a count of 1. The signed-in member's own
        // thumb stays marked, since the one-emoji rule is applied only to the member's own
        // changes.
        QTest::newRow("someone else adds a new emoji")
            << QList<ChatReaction>{reaction("👍", 1, true)} << QStringLiteral("🔥") << true << false
            << QList<ChatReaction>{reaction("👍", 1, true), reaction("🔥", 1, false)};
        // With no entry to reduce, the list stays as it is; no entry with a negative count
        // appears.
        QTest::newRow("taking back an emoji nobody gave")
            << QList<ChatReaction>{reaction("👍", 1, false)} << QStringLiteral("🔥") << false << false
            << QList<ChatReaction>{reaction("👍", 1, false)};
    }
    void reactionsFollowTheMembersOneEmoji()
    {
        QFETCH(QList<ChatReaction>, before);
        QFETCH(QString, emoji);
        QFETCH(bool, on);
        QFETCH(bool, mine);
        QFETCH(QList<ChatReaction>, after);
        ChatMessage message;
        message.seq = 9;
        // Gives the result something besides reactions to carry over, so that a copy losing the
        // body would be noticed.
        message.body = QStringLiteral("hi");
        message.reactions = before;
        const ChatMessage reacted = message.reacted(emoji, on, mine);
        QCOMPARE(reacted.reactions, after);
        QCOMPARE(reacted.body, QStringLiteral("hi"));
    }

    void deletedCopyKeepsOnlyItsPlace()
    {
        // Fills every part that deletion has to drop as well as the parts it has to keep, so that
        // neither kind of loss can pass unseen.
        const ChatMessage message = ChatMessage::from(json(R"({"seq": 8, "at": 1000, "sender": "m2", "kind": "image",
            "body": "look", "media": {"key": "k"}, "share": {"postId": "p"}, "replyTo": 3, "reply": {"seq": 3, "preview": "q"},
            "mentions": [{"id": "a", "name": "A"}, {"id": "b", "name": "B"}], "reactions": [{"emoji": "x", "count": 1}]})"));
        const ChatMessage gone = message.copyWith(true);
        QVERIFY(gone.deleted);
        QCOMPARE(gone.body, QString());
        QVERIFY(!gone.media);
        QVERIFY(!gone.share);
        QVERIFY(gone.mentions.isEmpty());
        QVERIFY(gone.reactions.isEmpty());
        QCOMPARE(gone.seq, 8);
        QCOMPARE(gone.at, 1000);
        QCOMPARE(gone.sender, QStringLiteral("m2"));
        // Both the reply's sequence and its quote stay, while the message's own content is gone.
        QCOMPARE(gone.replyTo, std::optional<qint64>(3));
        QVERIFY(gone.reply);
    }

    // The conversation is tried first and must be "r_" followed by 16 lower-case hexadecimal
    // digits; the id is the same digits without the prefix. Upper case is not folded but counts as
    // no match. The whole text must fit, so an id of 17 digits is refused and not shortened.
    void pushTopicOfARoom_data()
    {
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<QString>("id");
        QTest::addColumn<std::optional<QString>>("topic");
        QTest::newRow("from the conversation") << QStringLiteral("r_0123456789abcdef") << QStringLiteral("x")
                                               << std::optional<QString>(QStringLiteral("chat-room-0123456789abcdef"));
        QTest::newRow("upper case falls back to the id") << QStringLiteral("r_ABCDEF0123456789") << QStringLiteral("00112233445566ff")
                                                         << std::optional<QString>(QStringLiteral("chat-room-00112233445566ff"));
        QTest::newRow("neither") << QStringLiteral("r_0123") << QStringLiteral("room-1") << std::optional<QString>();
        QTest::newRow("a longer id") << QString() << QStringLiteral("00112233445566ff0") << std::optional<QString>();
    }
    void pushTopicOfARoom()
    {
        QFETCH(QString, conversation);
        QFETCH(QString, id);
        QFETCH(std::optional<QString>, topic);
        ChatRoom room;
        room.conversation = conversation;
        room.id = id;
        QCOMPARE(chatPushTopic(room), topic);
    }

    // The unit is chosen from the byte count, not from the rounded figure. That is why 1,048,575
    // bytes read "1024 KB" while one byte more reads "1.0 MB". Rounding up keeps a single byte
    // from showing as 0 KB.
    void sizeLabels_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("label");
        QTest::newRow("0") << qint64(0) << QStringLiteral("0 KB");
        QTest::newRow("1") << qint64(1) << QStringLiteral("1 KB");
        QTest::newRow("1536") << qint64(1536) << QStringLiteral("2 KB");
        QTest::newRow("1,048,575") << qint64(1048575) << QStringLiteral("1024 KB");
        QTest::newRow("1,048,576") << qint64(1048576) << QStringLiteral("1.0 MB");
        QTest::newRow("1,572,864") << qint64(1572864) << QStringLiteral("1.5 MB");
    }
    void sizeLabels()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, label);
        QCOMPARE(chatSizeLabel(bytes), label);
    }

    // Runs of blanks, tabs and line breaks separate words and give no empty words, so the leading
    // spaces do not use up one of the two places.
    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("three words with extra blanks") << QStringLiteral("  ana   maria lopez ") << QStringLiteral("AM");
        QTest::newRow("one letter") << QStringLiteral("x") << QStringLiteral("X");
        QTest::newRow("empty") << QString() << QStringLiteral("?");
        QTest::newRow("blank") << QStringLiteral(" \t\n ") << QStringLiteral("?");
        // This emoji takes two UTF-16 units in a QString. Taking just the first unit would leave
        // half a surrogate pair, so a character has to be taken by code point.
        QTest::newRow("an emoji stays whole") << QStringLiteral("😀 bo") << QStringLiteral("😀B");
    }
    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        ChatProfile profile;
        profile.name = name;
        QCOMPARE(profile.initials(), initials);
    }

    void replyQuoteOfAMessage()
    {
        ChatMessage message;
        message.seq = 12;
        message.sender = QStringLiteral("m2");
        message.kind = QStringLiteral("text");
        // Trimmed, and with the line breaks folded into one space, this is 50 + 1 + 50 = 101
        // characters. The cut at 80 therefore keeps all of the a's, the space and 29 of the b's.
        message.body = QStringLiteral("  ") + QString(50, u'a') + QStringLiteral("\n\n") + QString(50, u'b') + QStringLiteral(" ");
        const ChatReply quote = ChatReply::of(message, QStringLiteral("Ana"));
        QCOMPARE(quote.seq, 12);
        QCOMPARE(quote.name, QStringLiteral("Ana"));
        QCOMPARE(quote.preview, QString(50, u'a') + u' ' + QString(29, u'b'));
        QCOMPARE(quote.line(), quote.preview);

        // A cut that would split an emoji keeps it out.
        message.body = QString(79, u'a') + QStringLiteral("😀 tail");
        // The emoji fills units 80 and 81, so a plain cut at 80 would keep only its first half.
        // The preview ends at 79 instead.
        QCOMPARE(ChatReply::of(message, QStringLiteral("Ana")).preview, QString(79, u'a'));

        // The body is left in place on purpose of the check: the deleted flag must win over text
        // that could still be quoted.
        message.deleted = true;
        QCOMPARE(ChatReply::of(message, QStringLiteral("Ana")).line(), QStringLiteral("Message removed"));
        message.deleted = false;
        // With no body and no deletion, the line falls back to the kind's label. "sticker" has no
        // label of its own, so it reaches the last fallback, "Message".
        message.body.clear();
        message.kind = QStringLiteral("voice");
        QCOMPARE(ChatReply::of(message, QStringLiteral("Ana")).line(), QStringLiteral("Voice message"));
        message.kind = QStringLiteral("sticker");
        QCOMPARE(ChatReply::of(message, QStringLiteral("Ana")).line(), QStringLiteral("Message"));
    }

    // The path must begin with the folder and name something inside it, so the bare folder and a
    // full address are both refused. Dot segments would resolve elsewhere: the row with two of
    // them leads to "/api/auth/session". "%2e" decodes to a dot and is caught as such, while
    // "%252e" decodes to "%2e", where the "%" still present after one decoding is itself the
    // reason for refusal.
    void picturesComeOnlyFromTheCreatorMediaFolder_data()
    {
        QTest::addColumn<std::optional<QString>>("photo");
        QTest::addColumn<QString>("address"); // empty for none
        QTest::newRow("a creator picture") << std::optional<QString>(QStringLiteral("/api/creators/media/a1/face.png"))
                                           << QStringLiteral("https://dez.example/api/creators/media/a1/face.png");
        QTest::newRow("no photo") << std::optional<QString>() << QString();
        QTest::newRow("another folder") << std::optional<QString>(QStringLiteral("/uploads/a.png")) << QString();
        QTest::newRow("the folder itself") << std::optional<QString>(QStringLiteral("/api/creators/media/")) << QString();
        QTest::newRow("dot segments") << std::optional<QString>(QStringLiteral("/api/creators/media/../../auth/session")) << QString();
        QTest::newRow("encoded dot segments") << std::optional<QString>(QStringLiteral("/api/creators/media/%2e%2e/auth")) << QString();
        QTest::newRow("encoded twice") << std::optional<QString>(QStringLiteral("/api/creators/media/%252e%252e/auth")) << QString();
        QTest::newRow("double slash") << std::optional<QString>(QStringLiteral("/api/creators/media//evil.example/a")) << QString();
        QTest::newRow("a query") << std::optional<QString>(QStringLiteral("/api/creators/media/a.png?x=1")) << QString();
        QTest::newRow("a fragment") << std::optional<QString>(QStringLiteral("/api/creators/media/a.png#x")) << QString();
        QTest::newRow("a backslash") << std::optional<QString>(QStringLiteral("/api/creators/media/a\\b.png")) << QString();
        QTest::newRow("a line break") << std::optional<QString>(QStringLiteral("/api/creators/media/a\npng")) << QString();
        QTest::newRow("a full address") << std::optional<QString>(QStringLiteral("https://evil.example/api/creators/media/a.png")) << QString();
    }
    void picturesComeOnlyFromTheCreatorMediaFolder()
    {
        QFETCH(std::optional<QString>, photo);
        QFETCH(QString, address);
        const std::optional<QUrl> got = chatPictureAddress(QStringLiteral("https://dez.example"), photo);
        QCOMPARE(got ? got->toString() : QString(), address);
    }

    // The type stays the generic "application/octet-stream" even for a name ending in .txt: it is
    // not worked out from the name. The bytes are passed through unchanged, and sizes, duration
    // and thumbnail stay unset.
    void plainFile()
    {
        const ChatOutgoing file = chatFile(QByteArray("abc"), QStringLiteral("notes.txt"));
        QCOMPARE(file.kind, QStringLiteral("file"));
        QCOMPARE(file.mime, QStringLiteral("application/octet-stream"));
        QCOMPARE(file.name, QStringLiteral("notes.txt"));
        QCOMPARE(file.bytes, QByteArray("abc"));
        QVERIFY(!file.width && !file.height && !file.durationMs && !file.thumb);
    }
};

// The class with Q_OBJECT is defined in a source file and not in a header, so moc's output is
// included at the end, where the class is already complete. Without it the meta-object code that
// lets QtTest find the slots would be absent.
DEZ_TEST_APPLESS_MAIN(ChatRecordsTest)

#include "chat_records_test.moc"
