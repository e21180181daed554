/*
 * Keeps one conversation's messages, pending rows and marks in step with the server, over HTTP
 * requests and live frames. Messages from pages, frames and send answers all pass through merge(),
 * which keeps m_messages sorted by seq and drops the pending row with the same id. A send first
 * adds a pending row, then deliver() uploads an attachment if needed, posts the message and either
 * merges the answer or marks the row failed for retry(). The work that goes on after an await is
 * guarded: the thread may be destroyed or disposed meanwhile, so QPointer and m_disposed are
 * checked before its state is touched again. notify() is the one way out to watchers and stays
 * silent after dispose().
 */
#include "kelvaro_workspace/core/chat/chat_thread.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/request_id.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/core/chat/chat_link.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/store/dez_store.h"

#include <QJsonArray>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace dez {

const QString ChatThread::kLoadFailed = QStringLiteral("Chat could not be loaded. Check your connection.");
const QString ChatThread::kNotSent = QStringLiteral("Not sent. Check your connection and try again.");
const QString ChatThread::kActFailed = QStringLiteral("That did not go through. Check your connection.");
// Used when the server's upload plan does not fit the data; see the size check in upload().
const QString ChatThread::kAttachAgain = QStringLiteral("Attach the file again.");
// Thrown by upload() when the thread or the API client went away between steps. If the thread
// itself is gone or disposed, deliver() returns before it could put this on a row.
const QString ChatThread::kCancelled = QStringLiteral("Cancelled.");

namespace {

const QString kThreadPath = QStringLiteral("/api/chat");
const QString kMediaPath = QStringLiteral("/api/chat/media");
// Longer than the 3000 ms between two typing() frames, so a peer who keeps typing restarts the
// timer before it runs out and the sign does not flicker.
constexpr int kTypingClearMs = 4000;

// Built outside the coroutines: g++ 12 cannot take a string literal's array inside one.
DezQuery pageQuery(const QJsonObject &target, std::optional<qint64> before)
{
    DezQuery query{{QStringLiteral("view"), QStringLiteral("messages")}};
    for (auto it = target.constBegin(); it != target.constEnd(); ++it)
        query.insert(it.key(), it.value().toString());
    if (before)
        query.insert(QStringLiteral("before"), QString::number(*before));
    return query;
}

// Puts the thread's peer or room into a request. On a key both objects hold, body wins, because
// its values are inserted last.
QJsonObject withTarget(const QJsonObject &target, const QJsonObject &body)
{
    QJsonObject out = target;
    for (auto it = body.constBegin(); it != body.constEnd(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

// Announces an upload before any data goes out: "bytes" is the size, not the content, and "thumb"
// just says that a thumbnail exists. Width, height and duration are left out when unknown rather
// than sent as zero.
QJsonObject beginBody(const QJsonObject &target, const ChatOutgoing &outgoing)
{
    QJsonObject body = withTarget(target, QJsonObject{{QStringLiteral("action"), QStringLiteral("begin")},
                                                      {QStringLiteral("kind"), outgoing.kind},
                                                      {QStringLiteral("name"), outgoing.name},
                                                      {QStringLiteral("mime"), outgoing.mime},
                                                      {QStringLiteral("bytes"), qint64(outgoing.bytes.size())}});
    if (outgoing.width)
        body.insert(QStringLiteral("width"), *outgoing.width);
    if (outgoing.height)
        body.insert(QStringLiteral("height"), *outgoing.height);
    if (outgoing.durationMs)
        body.insert(QStringLiteral("durationMs"), *outgoing.durationMs);
    if (outgoing.thumb)
        body.insert(QStringLiteral("thumb"), true);
    return body;
}

// The sentence of a failure of a send, as the member reads it on the pending row.
QString notSentSentence(std::exception_ptr failure)
{
    // Rethrowing is how the type of a stored exception is found again. A DezApiError carries its
    // own sentence; anything else falls back to the general one.
    try {
        std::rethrow_exception(failure);
    } catch (const DezApiError &error) {
        return error.message();
    } catch (const std::exception &) {
        return ChatThread::kNotSent;
    }
}

} // namespace

ChatThread::ChatThread(ChatController *controller, ChatProfile peer, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
    , m_peer(std::move(peer))
{
    // Single shot, and started anew by each typing frame in hear(): the sign goes out one interval
    // after the last frame, not after the first.
    m_typing.setSingleShot(true);
    m_typing.setInterval(kTypingClearMs);
    connect(&m_typing, &QTimer::timeout, this, [this] {
        m_peerTyping = false;
        notify();
    });
}

// Delegates with an empty profile so that the timer is set up in one place.
ChatThread::ChatThread(ChatController *controller, ChatRoom room, QObject *parent)
    : ChatThread(controller, ChatProfile{}, parent)
{
    // The empty profile must go: key(), target(), title() and canWrite() test m_peer first and
    // would take the room for a peer with an empty id.
    m_peer.reset();
    m_room = std::move(room);
}

ChatThread::~ChatThread()
{
    dispose();
}

QString ChatThread::key() const
{
    if (m_peer)
        return QStringLiteral("peer:") + m_peer->id;
    return QStringLiteral("room:") + (m_room ? m_room->id : QString());
}

QJsonObject ChatThread::target() const
{
    if (m_peer)
        return QJsonObject{{QStringLiteral("peer"), m_peer->id}};
    return QJsonObject{{QStringLiteral("room"), m_room ? m_room->id : QString()}};
}

std::optional<ChatTopic> ChatThread::topic() const
{
    if (!m_room || !m_controller)
        return std::nullopt;
    return m_controller->topicOf(m_room->id);
}

QString ChatThread::title() const
{
    if (m_peer)
        return m_peer->name;
    // A topic's title comes before the room's own, so a room that the controller knows as a topic
    // shows the topic's name.
    if (const std::optional<ChatTopic> own = topic())
        return own->title;
    return m_room ? m_room->title : QString();
}

qint64 ChatThread::lastSeq() const
{
    // 0 stands for no messages. As m_readSeq starts at 0, markRead() then has nothing to report.
    return m_messages.isEmpty() ? 0 : m_messages.constLast().seq;
}

bool ChatThread::canWrite() const
{
    // Also covers a missing controller or profile, so callers may use m_controller once this
    // method has returned true, as sendAttachment() does.
    if (!m_controller || !m_controller->me() || !m_controller->me()->canSend || m_blockedByMe || m_blockedMe)
        return false;
    if (m_peer)
        return true;
    if (!m_room || !m_room->joined)
        return false;
    // In an announcement room, having joined is not enough: only a team profile may write.
    if (m_room->announce())
        return m_controller->me()->profile.team;
    return true;
}

void ChatThread::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

// The pointer holds only until m_pending changes. Code that awaits must look the row up again by
// id, and expect null when it was discarded or merged away meanwhile.
ChatPending *ChatThread::entry(const QString &id)
{
    for (ChatPending &candidate : m_pending) {
        if (candidate.id == id)
            return &candidate;
    }
    return nullptr;
}

// --- Pages ---

QCoro::Task<> ChatThread::load(bool older)
{
    // One load at a time: a call made while another runs returns at once and is not queued.
    if (m_loading || m_disposed)
        co_return;
    // An older page is asked for by the seq of the first held message, so there must be one.
    // loadPage() relies on this when it calls constFirst().
    if (older && (!m_more || m_messages.isEmpty()))
        co_return;
    co_await loadPage(QPointer(this), older);
}

// Static with a QPointer instead of a member using this, because the thread can be destroyed while
// the request is under way; self then reads as null.
QCoro::Task<> ChatThread::loadPage(QPointer<ChatThread> self, bool older)
{
    if (!self->m_controller || !self->m_controller->store())
        co_return;
    // Set before the first await, so load() already turns a second call away while this one waits.
    // Each path below that still has a thread must clear it, or no page could be loaded again.
    self->m_loading = true;
    self->m_error.clear();
    self->notify();
    // With messages 120 to 169 held, an older load sends before=120; a newest-page load sends no
    // "before" at all.
    const DezQuery query = pageQuery(self->target(), older ? std::optional(self->m_messages.constFirst().seq) : std::nullopt);
    DezApi *api = self->m_controller->store()->api();
    QJsonObject answer;
    std::optional<QString> failure;
    try {
        auto reading = api->get(kThreadPath, query);
        answer = co_await std::move(reading);
    } catch (const DezApiError &error) {
        failure = error.message();
    } catch (const std::exception &) {
        failure = kLoadFailed;
    }
    if (!self)
        co_return;
    if (self->m_disposed) {
        self->m_loading = false;
        co_return;
    }
    if (failure) {
        self->m_error = *failure; // the messages already held stay
        self->m_loading = false;
        self->notify();
        co_return;
    }
    const QJsonObject profiles = object(answer.value(u"profiles"));
    for (auto it = profiles.constBegin(); it != profiles.constEnd(); ++it)
        self->m_profiles.insert(it.key(), ChatProfile::from(object(it.value())));
    QList<ChatMessage> page;
    for (const QJsonObject &map : objects(answer.value(u"messages")))
        page.append(ChatMessage::from(map));
    // Taken before the merge, so that m_readBack grows by what was really added. If 50 are held
    // and a page of 50 repeats 10 of them, the list grows to 90 and m_readBack rises by 40.
    const qsizetype held = self->m_messages.size();
    self->merge(page);
    // A missing or non-boolean value counts as false. This must come before trim(), which sets
    // m_more to true when it removes messages.
    self->m_more = answer.value(u"more") == QJsonValue(true);
    if (older)
        self->m_readBack += self->m_messages.size() - held;
    if (!older) {
        self->trim(); // an older page is the member's own reading back: it stays whole
        self->m_loaded = true;
        // Marks only move forward: a live frame or markRead() may have raised them while this
        // answer was on its way, and a lower value must not undo that.
        self->m_seenSeq = std::max(self->m_seenSeq, chatInteger(answer.value(u"seenSeq")));
        self->m_readSeq = std::max(self->m_readSeq, chatInteger(answer.value(u"readSeq")));
        if (answer.value(u"peer").isObject())
            self->m_peer = ChatProfile::from(answer.value(u"peer").toObject());
        if (answer.value(u"room").isObject())
            self->m_room = ChatRoom::from(answer.value(u"room").toObject());
        // The block flags and presence are replaced outright, a missing value meaning false,
        // whereas the peer, room, conversation and media pass keep their old value when the answer
        // lacks them.
        self->m_blockedByMe = answer.value(u"blockedByMe") == QJsonValue(true);
        if (answer.value(u"conversation").isString())
            self->m_conversation = answer.value(u"conversation").toString();
        if (answer.value(u"mediaPass").isString())
            self->m_mediaPass = answer.value(u"mediaPass").toString();
        self->m_blockedMe = answer.value(u"blockedMe") == QJsonValue(true);
        self->m_online = object(answer.value(u"presence")).value(u"online") == QJsonValue(true);
    }
    self->m_loading = false;
    self->notify();
}

// Takes messages in any order and with repeats. With seqs 5, 7 and 9 held, an incoming 7 replaces
// the held one and an incoming 8 goes in between 7 and 9.
void ChatThread::merge(const QList<ChatMessage> &incoming)
{
    // The held messages stay in seq order, so each finds its place without a sort, and the list is
    // changed (copied, when a view holds it) only where a message lands.
    for (const ChatMessage &message : incoming) {
        // The pending row and the accepted message share an id, so the row leaves whichever
        // arrives first, the live frame or the answer to the send. The const search comes first so
        // that an unaffected m_pending is not detached.
        if (std::any_of(m_pending.cbegin(), m_pending.cend(), [&message](const ChatPending &entry) { return entry.id == message.id; }))
            m_pending.removeIf([&message](const ChatPending &entry) { return entry.id == message.id; });
        const auto place = std::lower_bound(m_messages.cbegin(), m_messages.cend(), message.seq,
                                            [](const ChatMessage &held, qint64 seq) { return held.seq < seq; });
        // Kept as an index because the changes below may detach or move the list, which would
        // invalidate the iterator.
        const qsizetype at = place - m_messages.cbegin();
        if (place != m_messages.cend() && place->seq == message.seq)
            m_messages[at] = message;
        else
            m_messages.insert(at, message);
    }
}

void ChatThread::trim()
{
    // The pages read back raise the cap by what they brought, so they stay while the live messages
    // fill the rest; past that the oldest go, keeping what is held one unbroken run.
    const qsizetype excess = m_messages.size() - (kMostHeld + m_readBack);
    if (excess <= 0)
        return;
    m_messages.remove(0, excess);
    m_more = true; // what went is an older page again
}

// --- Live frames ---

void ChatThread::follow()
{
    // An existing m_link ends the call too, so calling this again does not open a second channel.
    if (m_disposed || !m_controller || !m_room || !m_room->joined || m_link)
        return;
    // The channel is named after the conversation, not the room id used by key(). The name is
    // percent-encoded for the query, so its colon travels as %3A.
    const QString name = QStringLiteral("room:") + m_room->conversation;
    const QString path = QStringLiteral("/api/chat/channel?name=") + QString::fromLatin1(QUrl::toPercentEncoding(name));
    // Frames go straight to hear(). The second callback reloads the newest page, but only once a
    // first page was loaded, so it does not take the place of the opening load.
    m_link = new ChatLink(
        m_controller, path, [this](const QJsonObject &frame) { hear(frame); },
        [this] {
            if (m_loaded)
                startDetached(load()); // a failed reload shows in error
        },
        m_controller->linkTiming(), this);
    m_link->open();
}

void ChatThread::hear(const QJsonObject &frame)
{
    if (m_disposed)
        return;
    const QString type = frame.value(u"t").toString();
    // The empty optional makes this expression a temporary value, whose life the reference extends
    // to the end of the method. Without a profile, myId is empty, so the tests below check me as
    // well.
    const std::optional<ChatMe> &me = m_controller ? m_controller->me() : std::optional<ChatMe>();
    const QString myId = me ? me->profile.id : QString();
    if (type == u"message") {
        if (frame.value(u"sender").isObject()) {
            const ChatProfile sender = ChatProfile::from(frame.value(u"sender").toObject());
            m_profiles.insert(sender.id, sender);
        }
        merge({ChatMessage::from(object(frame.value(u"message")))});
        trim();
        // A message ends the typing sign at once; stopping the timer spares the watchers a later,
        // needless change.
        m_peerTyping = false;
        m_typing.stop();
    } else if (type == u"seen") {
        // The member's own mark, perhaps from another device, does not say that others have seen
        // the messages, so it is skipped. While the own profile is unknown, each mark counts.
        if (!me || chatText(frame.value(u"member")) != myId)
            m_seenSeq = std::max(m_seenSeq, chatInteger(frame.value(u"seq")));
    } else if (type == u"typing") {
        m_peerTyping = true;
        m_typing.start();
    } else if (type == u"reaction" || type == u"deleted") {
        const qint64 seq = chatInteger(frame.value(u"seq"));
        // Messages are replaced in place, which keeps their seq and so the sort order. A seq that
        // is not held changes nothing.
        for (ChatMessage &message : m_messages) {
            if (message.seq != seq)
                continue;
            if (type == u"deleted")
                message = message.copyWith(true);
            else
                message = message.reacted(chatText(frame.value(u"emoji")), frame.value(u"on") == QJsonValue(true),
                                          me && chatText(frame.value(u"member")) == myId);
            break;
        }
    } else {
        // An unknown frame type leaves without notify(), as nothing changed.
        return;
    }
    notify();
}

// --- Read marks ---

QCoro::Task<> ChatThread::markRead()
{
    const qint64 seq = lastSeq();
    // Nothing is reported while the thread is peeked at or minimized, since the member is not
    // looking at it, nor when the newest message is already marked.
    if (m_disposed || m_peeked || m_readSeq >= seq || m_minimized || !m_controller)
        co_return;
    // Raised before anything is sent, so further calls for the same seq stop at the check above
    // instead of reporting twice.
    m_readSeq = seq;
    QPointer<ChatController> controller = m_controller;
    controller->read(this, seq);
    const QJsonObject target = this->target();
    QJsonObject frame = withTarget(target, QJsonObject{{QStringLiteral("t"), QStringLiteral("read")}, {QStringLiteral("seq"), seq}});
    // The hub comes first. The HTTP request is made only when there is no hub or its send()
    // returns false.
    if (controller && controller->hub() && controller->hub()->send(frame))
        co_return;
    const QJsonObject body = withTarget(target, QJsonObject{{QStringLiteral("action"), QStringLiteral("read")}, {QStringLiteral("seq"), seq}});
    co_await postRead(controller, body);
}

// Takes the controller and the finished body rather than the thread, so the mark still goes out if
// the thread is closed meanwhile.
QCoro::Task<> ChatThread::postRead(QPointer<ChatController> controller, QJsonObject body)
{
    if (!controller || !controller->store())
        co_return;
    try {
        auto posting = controller->store()->api()->post(kThreadPath, body);
        co_await std::move(posting);
    } catch (const std::exception &) {
        // The local counts stay cleared; the next read report carries the same mark.
    }
}

// --- Sending ---

std::optional<ChatProfile> ChatThread::author(const QString &senderId) const
{
    if (m_controller && m_controller->me() && senderId == m_controller->me()->profile.id)
        return m_controller->me()->profile;
    if (m_profiles.contains(senderId))
        return m_profiles.value(senderId);
    // The last resort for a sender without a profile. It is empty when the thread has no peer, so
    // callers such as quote() must handle none.
    return m_peer;
}

ChatReply ChatThread::quote(const ChatMessage &message) const
{
    const std::optional<ChatProfile> by = author(message.sender);
    const QString name = by && !by->name.isEmpty() ? by->name : QStringLiteral("Member");
    return ChatReply::of(message, name);
}

// Returns a pointer into m_messages, good only until that list next changes.
const ChatMessage *ChatThread::messageAt(qint64 seq) const
{
    for (const ChatMessage &message : m_messages) {
        if (message.seq == seq)
            return &message;
    }
    return nullptr;
}

std::optional<ChatReply> ChatThread::quoteOf(const ChatMessage &message) const
{
    std::optional<qint64> seq = message.replyTo;
    if (message.reply)
        seq = message.reply->seq;
    if (!seq)
        return std::nullopt;
    const ChatMessage *quoted = messageAt(*seq);
    // The server's quote is kept when the quoted message is not held, or is held and not deleted.
    // A fresh quote is built when the server sent none, or when the held message was deleted
    // since.
    if (!quoted || (message.reply && !quoted->deleted))
        return message.reply;
    return quote(*quoted);
}

QList<ChatMention> ChatThread::named(const QString &text, const QList<ChatMention> &mentions)
{
    QList<ChatMention> out;
    for (const ChatMention &mention : mentions) {
        // Counted after the filters, so a mention missing from the text or picked twice does not
        // use up one of the five places.
        if (out.size() >= 5)
            break;
        if (!text.contains(QStringLiteral("@") + mention.name))
            continue;
        if (std::any_of(out.cbegin(), out.cend(), [&mention](const ChatMention &m) { return m.id == mention.id; }))
            continue;
        out.append(mention);
    }
    return out;
}

QCoro::Task<> ChatThread::send(QString text, QList<ChatMention> mentions, std::optional<ChatMessage> replyTo)
{
    const QString body = text.trimmed();
    if (m_disposed || body.isEmpty() || !canWrite())
        co_return;
    ChatPending pending;
    // One id ties the whole send together: the pending row, each retry of it and the message that
    // comes back, by which merge() finds the row to remove.
    pending.id = controlRequestId();
    pending.body = body;
    pending.mentions = named(body, mentions);
    if (replyTo)
        pending.reply = quote(*replyTo);
    m_pending.append(pending);
    notify();
    co_await deliver(QPointer(this), pending.id);
}

QCoro::Task<> ChatThread::sendAttachment(ChatOutgoing outgoing, std::optional<ChatMessage> replyTo, QString caption,
                                         QList<ChatMention> mentions)
{
    // The order matters: canWrite() is false without a controller, and mediaEnabled() is called on
    // it right after. Unlike send(), an empty body is allowed, as the caption is optional.
    if (m_disposed || !canWrite() || !m_controller->mediaEnabled())
        co_return;
    ChatPending pending;
    pending.id = controlRequestId();
    pending.body = caption.trimmed();
    pending.mentions = named(pending.body, mentions);
    pending.outgoing = std::move(outgoing);
    if (replyTo)
        pending.reply = quote(*replyTo);
    m_pending.append(pending);
    notify();
    co_await deliver(QPointer(this), pending.id);
}

QCoro::Task<> ChatThread::retry(QString pendingId)
{
    ChatPending *held = entry(pendingId);
    // Only a failed row qualifies; one still on its way would otherwise be posted twice at the
    // same time.
    if (m_disposed || !held || !held->failed)
        co_return;
    held->failed = false;
    held->error.clear();
    notify();
    co_await deliver(QPointer(this), pendingId);
}

void ChatThread::discard(const QString &pendingId)
{
    if (m_pending.removeIf([&pendingId](const ChatPending &e) { return e.id == pendingId; }) > 0)
        notify();
}

QCoro::Task<> ChatThread::deliver(QPointer<ChatThread> self, QString id)
{
    // Kept until after the try block, so that success and failure share one check that the thread
    // is still there before a row is changed.
    std::exception_ptr failure;
    try {
        const ChatPending *held = self->entry(id);
        if (!held || !self->m_controller || !self->m_controller->store())
            co_return;
        // A copy, because m_pending may change during the awaits below and leave held pointing at
        // nothing.
        const ChatPending sending = *held;
        DezApi *api = self->m_controller->store()->api();
        std::optional<QString> media = sending.media;
        if (sending.outgoing) {
            // An upload is reused for less than 480000 ms, or 8 minutes, by the device clock. One
            // made at 1000000 still serves at 1479999 but is made again at 1480000.
            const bool fresh = sending.media && deviceNowMillis() - sending.uploadedAt < kMediaReuseMs;
            if (!fresh) {
                auto uploading = upload(self, id, *sending.outgoing);
                const QString uploaded = co_await std::move(uploading);
                if (!self || self->m_disposed)
                    co_return;
                // Remembered on the row, so that a retry after a failed post can skip the upload.
                if (ChatPending *again = self->entry(id)) {
                    again->media = uploaded;
                    again->uploadedAt = deviceNowMillis();
                }
                media = uploaded;
            }
        }
        QJsonObject body = withTarget(self->target(), QJsonObject{{QStringLiteral("action"), QStringLiteral("send")},
                                                                  {QStringLiteral("id"), id},
                                                                  {QStringLiteral("body"), sending.body}});
        if (sending.outgoing) {
            body.insert(QStringLiteral("kind"), sending.outgoing->kind);
            body.insert(QStringLiteral("media"), media.value_or(QString()));
        }
        if (sending.reply)
            body.insert(QStringLiteral("replyTo"), sending.reply->seq);
        if (!sending.mentions.isEmpty()) {
            QJsonArray ids;
            for (const ChatMention &mention : sending.mentions)
                ids.append(mention.id);
            body.insert(QStringLiteral("mentions"), ids);
        }
        auto posting = api->post(kThreadPath, body);
        const QJsonObject answer = co_await std::move(posting);
        if (!self || self->m_disposed)
            co_return;
        // Without the accepted message the send cannot be told apart from a lost one.
        if (!answer.value(u"message").isObject())
            throw FormatError(kNotSent);
        self->merge({ChatMessage::from(answer.value(u"message").toObject())});
        // Passes on the newest held message, which may be a later one than the message just
        // accepted if others arrived meanwhile.
        if (self->m_controller && !self->m_messages.isEmpty())
            self->m_controller->sent(self, self->m_messages.constLast());
    } catch (const std::exception &) {
        failure = std::current_exception();
    }
    if (!self || self->m_disposed)
        co_return;
    if (failure) {
        // The row may be gone although the request failed, for example when a live frame already
        // brought the message; then there is no failure to show.
        if (ChatPending *held = self->entry(id)) {
            held->failed = true;
            held->error = notSentSentence(failure);
        }
    }
    self->notify();
}

// Runs in three steps: begin fetches a plan, the parts go out in order, and complete returns the
// media id. Failures are thrown for deliver() to catch, except that of a thumbnail.
QCoro::Task<QString> ChatThread::upload(QPointer<ChatThread> self, QString id, ChatOutgoing outgoing)
{
    DezApi *api = self->m_controller->store()->api();
    const QPointer<DezApi> client(api);
    const QJsonObject begin = beginBody(self->target(), outgoing);
    auto beginning = api->post(kMediaPath, begin);
    const QJsonObject plan = co_await std::move(beginning);
    if (!self || self->m_disposed || !client)
        throw DezApiError(kCancelled);
    const QString uploadId = chatText(plan.value(u"upload"));
    const qint64 parts = chatInteger(plan.value(u"parts"));
    const qint64 partBytes = chatInteger(plan.value(u"partBytes"));
    const qint64 size = outgoing.bytes.size();
    if (parts < 1 || partBytes < 1)
        throw DezApiError(kAttachAgain);
    // A plan too short for the data would complete a cut file; one that runs past its end is as wrong.
    if (__int128(partBytes) * parts < size || __int128(partBytes) * (parts - 1) >= std::max<qint64>(size, 1))
        throw DezApiError(kAttachAgain);
    QJsonArray etags;
    for (qint64 i = 1; i <= parts; ++i) {
        const qint64 start = partBytes * (i - 1);
        // The last part is cut at the end of the data: with 10 bytes in parts of 4, part 3 starts
        // at 8 and holds 2 bytes.
        const QByteArray bytes = outgoing.bytes.mid(start, std::min(size, partBytes * i) - start);
        QJsonObject answer;
        for (int tries = 1;; ++tries) {
            bool again = false;
            try {
                auto sending = client->uploadChatPart(uploadId, QString::number(i), bytes);
                answer = co_await std::move(sending);
            } catch (const DezApiError &error) {
                // Only a part that got no answer at all (network, time-out) is tried again.
                if (error.status() != 0 || tries >= kPartTries)
                    throw;
                again = true;
            }
            if (!again)
                break;
            if (!client)
                throw DezApiError(kCancelled);
        }
        etags.append(QJsonObject{{QStringLiteral("part"), i}, {QStringLiteral("etag"), chatText(answer.value(u"etag"))}});
        if (!self || self->m_disposed || !client)
            throw DezApiError(kCancelled);
        if (ChatPending *held = self->entry(id)) {
            // Divided by one more than the parts, to leave room for the complete step: 3 parts
            // give 0.25, 0.5 and 0.75, and 1.0 follows only after completion.
            held->progress = double(i) / double(parts + 1);
            self->notify();
        }
    }
    // Sent only if the plan agrees to take a thumbnail, under the part name "thumb" instead of a
    // number.
    if (outgoing.thumb && plan.value(u"thumb") == QJsonValue(true)) {
        try {
            auto sending = client->uploadChatPart(uploadId, QStringLiteral("thumb"), *outgoing.thumb);
            co_await std::move(sending);
        } catch (const DezApiError &) {
            // The message goes without a thumbnail.
        }
        if (!self || self->m_disposed || !client)
            throw DezApiError(kCancelled);
    }
    QJsonObject complete{{QStringLiteral("action"), QStringLiteral("complete")}, {QStringLiteral("upload"), uploadId}};
    // The etag list is sent only for an upload of several parts; a single part is completed by its
    // upload id alone.
    if (parts > 1)
        complete.insert(QStringLiteral("parts"), etags);
    auto completing = client->post(kMediaPath, complete);
    const QJsonObject done = co_await std::move(completing);
    if (!self || self->m_disposed)
        throw DezApiError(kCancelled);
    if (ChatPending *held = self->entry(id)) {
        held->progress = 1.0;
        self->notify();
    }
    co_return chatText(done.value(u"media"));
}

// --- Actions ---

QCoro::Task<std::optional<QString>> ChatThread::act(QJsonObject body)
{
    if (!m_controller || !m_controller->store())
        co_return kActFailed;
    const QJsonObject sent = withTarget(target(), body);
    DezApi *api = m_controller->store()->api();
    try {
        auto posting = api->post(kThreadPath, sent);
        co_await std::move(posting);
    } catch (const DezApiError &error) {
        co_return error.message();
    } catch (const std::exception &) {
        co_return kActFailed;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ChatThread::react(ChatMessage message, QString emoji, bool on)
{
    const QJsonObject body{{QStringLiteral("action"), QStringLiteral("react")},
                           {QStringLiteral("seq"), message.seq},
                           {QStringLiteral("emoji"), emoji},
                           {QStringLiteral("on"), on}};
    // Returns the task of act() directly. The body is passed by value, so it lives on in that
    // coroutine after this method has returned.
    return act(body);
}

QCoro::Task<std::optional<QString>> ChatThread::report(ChatMessage message, QString reason, QString note)
{
    const QJsonObject body{{QStringLiteral("action"), QStringLiteral("report")},
                           {QStringLiteral("seq"), message.seq},
                           {QStringLiteral("reason"), reason},
                           {QStringLiteral("note"), note.trimmed()}};
    return act(body);
}

QCoro::Task<std::optional<QString>> ChatThread::remove(ChatMessage message)
{
    const QJsonObject body{{QStringLiteral("action"), QStringLiteral("delete")}, {QStringLiteral("seq"), message.seq}};
    return act(body);
}

void ChatThread::typing()
{
    if (m_disposed || !m_peer || !m_controller || !canWrite())
        return;
    const qint64 now = deviceNowMillis();
    // m_typedAt starts at 0, so the first call goes through; later ones within 3000 ms of the last
    // are dropped.
    if (now - m_typedAt < 3000)
        return;
    m_typedAt = now;
    if (ChatLink *hub = m_controller->hub())
        hub->send(QJsonObject{{QStringLiteral("t"), QStringLiteral("typing")}, {QStringLiteral("peer"), m_peer->id}});
}

std::optional<QUrl> ChatThread::mediaUri(const ChatAttachment &attachment, bool thumb) const
{
    if (!m_mediaPass || !m_conversation || !m_controller || !m_controller->store())
        return std::nullopt;
    // Every value is percent-encoded in full: a "+" or "&" of a pass or key must reach the server as it is.
    const auto pair = [](const char *name, const QString &value) -> QString {
        return QString::fromLatin1(name) + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    // A pass of "a+b&c" becomes "a%2Bb%26c"; left as it is, the "&" would end the value early.
    QString query = pair("c", *m_conversation) + u'&' + pair("k", attachment.key) + u'&' + pair("t", *m_mediaPass);
    if (thumb && attachment.thumb)
        query += QStringLiteral("&thumb=1");
    QUrl address(m_controller->store()->api()->origin() + kMediaPath);
    // The query is already encoded, so strict mode takes it as written instead of trying to
    // correct it.
    address.setQuery(query, QUrl::StrictMode);
    return address;
}

QCoro::Task<std::optional<QString>> ChatThread::block(bool on)
{
    // The thread's state is changed after the await, so it must be possible to see that the thread
    // is gone. The outcome is returned to the caller even then.
    QPointer<ChatThread> self(this);
    const QJsonObject body{{QStringLiteral("action"), on ? QStringLiteral("block") : QStringLiteral("unblock")}};
    auto acting = act(body);
    const std::optional<QString> outcome = co_await std::move(acting);
    if (!outcome && self && !self->m_disposed) {
        // Set only once the server has agreed, so a failed request leaves canWrite() as it was.
        self->m_blockedByMe = on;
        self->notify();
        if (self->m_controller)
            startDetached(self->m_controller->refresh()); // the home read keeps its own failure
    }
    co_return outcome;
}

// --- Life ---

void ChatThread::setMinimized(bool minimized)
{
    if (m_disposed)
        return;
    // markRead() reports nothing while this is set. Clearing it sends no mark by itself; that
    // takes a new markRead() call.
    m_minimized = minimized;
    notify();
}

void ChatThread::setRoom(ChatRoom room)
{
    // A peer thread ignores the record; with a room set, follow() and topic() would treat it as a
    // room.
    if (m_disposed || !m_room)
        return;
    m_room = std::move(room);
    notify();
}

void ChatThread::dispose()
{
    // May run twice, once by an explicit call and again from the destructor.
    if (m_disposed)
        return;
    // Set before the link is closed, so that anything the closing sets off finds the thread
    // disposed: hear() and load() return at once and notify() emits nothing.
    m_disposed = true;
    m_typing.stop();
    if (m_link)
        m_link->close();
}

} // namespace dez

#include "moc_chat_thread.cpp"
