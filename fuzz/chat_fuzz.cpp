// The chat records as the chat home, a conversation page or a socket frame carries them: the
// input is read as a home (its "me", "items", "rooms" and "chatroom"), and every map of its
// "messages" list (or the input itself) as a message, which then takes reactions and a deletion.
// The readers must never fail, and what they give must keep the records' own rules. The frames
// (its "frames" list, or the input itself) are then heard by an open conversation, which keeps
// one message of each sequence number, in order. An attachment's name is shown as it is saved.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/base/outside_name.h"
#include "kelvaro_workspace/core/chat/chat_records.h"
#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/core/chat/chat_link.h"
#include "kelvaro_workspace/core/chat/chat_thread.h"

#include <QSet>

#include <cmath>

using namespace dez;

namespace {

// Takes messages from both read loops in the entry. A result cast to void has no rule to check;
// the call is made so that a crash or a sanitizer report inside it stops the run.
void checkMessage(const ChatMessage &message)
{
    if (message.reply)
        fuzz::expect(message.reply->seq >= 1, "a reply without a sequence number was read");
    if (message.share)
        fuzz::expect(!message.share->postId.isEmpty(), "a share without a post was read");
    // The rule runs one way: an application needs the kind "fund", but a "fund" message without
    // one passes.
    if (message.fundApplication)
        fuzz::expect(message.kind == u"fund" && !message.fundApplication->isEmpty(), "a fund application on another kind");
    if (message.media) {
        const QString &name = message.media->name;
        // The limit counts UTF-8 bytes, not characters: a name of 100 "é" has size 100 as a
        // QString but takes 200 bytes.
        fuzz::expect(!name.isEmpty() && name.toUtf8().size() <= kLongestFileNameBytes, "an attachment name that cannot be saved");
        fuzz::expect(outsideFileName(name) == name, "an attachment name shown otherwise than it is saved");
    }
    for (const ChatMention &mention : message.mentions)
        fuzz::expect(!mention.id.isEmpty() && !mention.name.isEmpty(), "a mention without id or name");
    (void)message.words();
    (void)ChatReply::of(message, QStringLiteral("Member")).line();
    if (message.media)
        (void)message.media->sizeLabel();

    const ChatMessage gone = message.copyWith(true);
    fuzz::expect(gone.body.isEmpty() && !gone.media && !gone.share && gone.mentions.isEmpty() && gone.reactions.isEmpty(),
                 "a deleted copy kept its content");
    fuzz::expect(gone.seq == message.seq && gone.sender == message.sender, "a deleted copy lost its place");
    // An emoji the message already carries makes the edits below meet an existing count, so taking
    // back the last one must drop the entry, not leave it at 0. With no reactions, the thumb tests
    // taking back one that was never given.
    const QString emoji = message.reactions.isEmpty() ? QStringLiteral("👍") : message.reactions.constFirst().emoji;
    // Each of the four combinations starts from the same unchanged message, so the edits do not
    // build on one another.
    for (const bool on : {true, false}) {
        for (const bool mine : {true, false}) {
            const ChatMessage reacted = message.reacted(emoji, on, mine);
            for (const ChatReaction &reaction : reacted.reactions)
                fuzz::expect(reaction.count > 0, "a reaction without a count was kept");
        }
    }
}

// One thread hears the whole list, so a later frame meets the state that earlier ones left. The
// rules are checked once, after the last frame.
void hearFrames(const QList<QJsonObject> &frames)
{
    ChatProfile peer;
    peer.id = QStringLiteral("member-2");
    peer.name = QStringLiteral("Dara");
    ChatThread thread(nullptr, peer);
    for (const QJsonObject &frame : frames)
        thread.hear(frame);
    const QList<ChatMessage> &heard = thread.messages();
    // The strict comparison covers order and uniqueness together: 3, 5, 5 fails at i = 2. Starting
    // at 1 lets an empty list or a single message pass.
    for (qsizetype i = 1; i < heard.size(); ++i)
        fuzz::expect(heard.at(i - 1).seq < heard.at(i).seq, "a conversation out of order, or with a message twice");
    for (const ChatMessage &message : heard) {
        fuzz::expect(thread.messageAt(message.seq) != nullptr, "a heard message not found by its number");
        (void)thread.quoteOf(message);
        (void)thread.author(message.sender);
        for (const ChatReaction &reaction : message.reactions)
            fuzz::expect(reaction.count > 0, "a heard reaction without a count");
    }
}

} // namespace

// Runs once before the first input, called by libFuzzer or by the corpus driver's main.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication(argc, argv);
    return 0;
}

// Keeps nothing between calls: the records and the thread are built anew from the input, so a
// failure can be replayed from that input alone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<QJsonObject> input = fuzz::jsonInput(data, size);
    if (!input)
        return 0;

    const ChatMe me = ChatMe::from(object(input->value(QStringLiteral("me"))));
    fuzz::expect(!me.profile.initials().isEmpty(), "a profile without initials");
    // A photo that gives no address passes. The ".." test is needed beside the prefix test,
    // because "/api/creators/media/../x" starts with the right folder and still climbs out of it.
    if (const auto address = chatPictureAddress(QStringLiteral("https://dez.example"), me.profile.photo)) {
        fuzz::expect(address->host() == u"dez.example" && address->path().startsWith(u"/api/creators/media/")
                         && !address->path().contains(u"..") && !address->hasQuery() && !address->hasFragment(),
                     "a picture address left the creator folder");
    }
    for (const QJsonObject &entry : objects(input->value(QStringLiteral("items")))) {
        const ChatInboxItem item = ChatInboxItem::from(entry);
        fuzz::expect(item.key().startsWith(u"peer:") || item.key().startsWith(u"room:"), "an inbox key of no kind");
    }
    for (const QJsonObject &entry : objects(input->value(QStringLiteral("rooms")))) {
        const ChatRoom room = ChatRoom::from(entry);
        // The prefix takes 10 of the 26 characters, which leaves 16 for the rest.
        if (const auto topic = chatPushTopic(room))
            fuzz::expect(topic->size() == 26 && topic->startsWith(u"chat-room-"), "a push topic of another form");
        (void)room.summary(room.lastSeq + 1, room.lastAt, room.lastPreview, room.lastSender);
    }
    if (const auto group = ChatGroup::from(input->value(QStringLiteral("chatroom")))) {
        QSet<QString> rooms;
        for (const ChatTopic &topic : group->topics) {
            // The set must be asked before the insert below; the other way round, every topic
            // would count as a repeat.
            fuzz::expect(!topic.room.isEmpty() && !rooms.contains(topic.room), "a topic of no room, or of a room twice");
            rooms.insert(topic.room);
            // The top byte is the alpha: 0xFF3366CC shifts to 0xFF and passes, 0x803366CC gives
            // 0x80 and fails. A topic without a colour is left alone.
            if (topic.colour)
                fuzz::expect((*topic.colour >> 24) == 0xFF, "a topic colour that is not opaque");
        }
    }
    // Each frame is read here as a message whatever its kind; the same frames reach the
    // conversation at the end.
    for (const QJsonObject &entry : fuzz::framesOf(*input))
        checkMessage(ChatMessage::from(entry));
    for (const QJsonObject &entry : objects(input->value(QStringLiteral("messages"))))
        checkMessage(ChatMessage::from(entry));
    const std::optional<double> bytes = number(input->value(QStringLiteral("bytes")));
    // Converting a double outside the range of qint64 (about 9.22e18) is undefined, so the bound
    // comes before the cast. Negative sizes do go through and need a label too.
    if (bytes && std::abs(*bytes) < 9.0e18)
        fuzz::expect(!chatSizeLabel(qint64(*bytes)).isEmpty(), "a size without a label");
    hearFrames(fuzz::framesOf(*input));
    return 0;
}
