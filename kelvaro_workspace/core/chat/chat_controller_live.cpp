// The chat controller's live frames: the hub's and the lobby's events, and the reads and sends
// of the open threads that move the inbox.

#include "kelvaro_workspace/core/chat/chat_controller.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/chat/chat_controller_parts.h"
#include "kelvaro_workspace/core/chat/chat_thread.h"

#include <QRegularExpression>

#include <algorithm>

namespace dez {

// The order of the tests matters: a removed message never shows its label or body, and a label
// goes before the body. A kind without a label falls through to the body, where a run of white
// space becomes one space, so "a", two line breaks and "b" give "a b".
QString ChatController::preview(const ChatMessage &message)
{
    if (message.deleted)
        return QStringLiteral("Message removed");
    if (message.kind != u"text") {
        const QString label = chatKindLabel(message.kind);
        if (!label.isEmpty())
            return label;
    }
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return QString(message.body).replace(space, QStringLiteral(" "));
}

// Newest first, and rows with the same time keep their order. Sorting moves the rows inside the
// list, so a pointer got from item() may show another row afterwards; take a copy before or look
// the row up again.
void ChatController::sortInbox()
{
    std::stable_sort(m_inbox.begin(), m_inbox.end(),
                     [](const ChatInboxItem &a, const ChatInboxItem &b) { return a.lastAt > b.lastAt; });
}

// Handles the frames of the member's own link. The known types end in one notify() at the bottom,
// while an unknown type returns early so that watchers are not woken for nothing.
void ChatController::hearHub(const QJsonObject &frame)
{
    if (m_disposed)
        return;
    const QString type = frame.value(u"t").toString();
    const QString conversation = chatText(frame.value(u"conversation"));
    if (type == u"hello") {
        m_total = integer(frame.value(u"total"));
    } else if (type == u"message") {
        hearMessage(frame, conversation);
    } else if (type == u"read") {
        const qint64 unread = integer(frame.value(u"unread"));
        const qint64 seq = integer(frame.value(u"seq"));
        // The row is found by its conversation id, not by its key. The unread count is taken as
        // sent, but the read position never goes back: at 9, a late frame with 7 leaves it at 9.
        for (ChatInboxItem &entry : m_inbox) {
            if (entry.id != conversation)
                continue;
            entry.unread = unread;
            entry.readSeq = std::max(entry.readSeq, seq);
        }
        m_total = integer(frame.value(u"total"));
    } else if (type == u"seen" || type == u"typing" || type == u"reaction" || type == u"deleted") {
        // The loop runs over a copy, so a change to m_threads during hear() does not disturb it.
        // The frame names a conversation id and a thread knows its key, so the inbox row links the
        // two; a thread without a row hears nothing.
        const QList<ChatThread *> open = m_threads;
        for (ChatThread *thread : open) {
            const ChatInboxItem *entry = item(thread->key());
            if (entry && entry->id == conversation)
                thread->hear(frame);
        }
    } else if (type == u"inbox") {
        startDetached(refresh()); // the home read keeps its own failure in error
    } else {
        return; // not ours to know
    }
    notify();
}

void ChatController::hearMessage(const QJsonObject &frame, const QString &conversation)
{
    const ChatMessage message = ChatMessage::from(object(frame.value(u"message")));
    const ChatProfile peer = ChatProfile::from(object(frame.value(u"peer")));
    const bool mine = m_me && message.sender == m_me->profile.id;
    const QString key = QStringLiteral("peer:") + peer.id;
    // The first message of a new conversation makes its row. Its place at the end of the list is
    // provisional, as sortInbox() below moves it by its time.
    if (!item(key)) {
        ChatInboxItem fresh;
        fresh.id = conversation;
        fresh.kind = QStringLiteral("direct");
        fresh.title = peer.name;
        fresh.peer = peer;
        m_inbox.append(fresh);
    }
    // Looked up after the append, which may have moved the rows in memory.
    ChatInboxItem *entry = item(key);
    entry->peer = peer;
    entry->title = peer.name;
    entry->lastSeq = std::max(entry->lastSeq, message.seq);
    entry->lastAt = message.at;
    entry->lastPreview = preview(message);
    entry->lastSender = message.sender;
    // Both counts come from the frame and are not added up here, so hearing the same frame twice
    // does not count a message twice.
    entry->unread = integer(frame.value(u"unread"));
    m_total = integer(frame.value(u"total"));
    sortInbox();
    // A copy, because the sort has moved the rows and entry may now point at a different one. It
    // also stays intact whatever the thread or the hook does to the inbox.
    const ChatInboxItem row = *item(key);
    QPointer<ChatThread> thread = threadFor(key);
    if (thread)
        thread->hear(frame);
    // A conversation on screen reports the message as read and raises no notice. Otherwise the
    // hook is called, except for the member's own messages and muted rows.
    if (thread && !thread->minimized() && m_readsAllowed)
        startDetached(thread->markRead()); // a failed read report is dropped on purpose
    else if (!mine && !row.muted && onDirectMessage)
        onDirectMessage(row, message);
}

// Feed events are passed on unchanged and need no notify(), since no state of the controller
// moves; hearRoom() notifies by itself.
void ChatController::hearLobby(const QJsonObject &frame)
{
    if (m_disposed)
        return;
    const QString type = frame.value(u"t").toString();
    if (type == u"feed")
        Q_EMIT feedEvent(frame);
    else if (type == u"room")
        hearRoom(frame);
}

void ChatController::hearRoom(const QJsonObject &frame)
{
    const QString id = chatText(frame.value(u"room"));
    const auto found = std::find_if(m_rooms.begin(), m_rooms.end(), [&id](const ChatRoom &r) { return r.id == id; });
    if (found == m_rooms.end()) {
        startDetached(refresh()); // a room this member does not know yet; the home read keeps its failure
        return;
    }
    *found = found->summary(integer(frame.value(u"lastSeq")), integer(frame.value(u"lastAt")),
                            chatText(frame.value(u"lastPreview")), chatText(frame.value(u"lastSender")));
    const ChatRoom summary = *found;
    const QString key = QStringLiteral("room:") + id;
    // A room without an inbox row has its summary updated and nothing more.
    if (ChatInboxItem *entry = item(key)) {
        ChatThread *thread = threadFor(key);
        const bool seen = thread && !thread->minimized() && m_readsAllowed;
        // Kept to tell a new message from a frame that repeats a known state: the hook below needs
        // lastSeq to have grown.
        const qint64 old = entry->lastSeq;
        entry->lastSeq = summary.lastSeq;
        entry->lastAt = summary.lastAt;
        entry->lastPreview = summary.lastPreview;
        entry->lastSender = summary.lastSender;
        if (seen) {
            entry->readSeq = summary.lastSeq;
            entry->unread = 0;
        } else {
            // The frame's fields used here hold no unread count, so it is worked out from the
            // positions: last 120 and read 117 give 3. The result is kept between 0 and 999.
            entry->unread = std::clamp<qint64>(summary.lastSeq - entry->readSeq, 0, 999);
        }
        const ChatInboxItem row = *entry;
        sortInbox();
        if (old < summary.lastSeq && !seen && !row.muted && !wroteLast(summary, thread) && onRoomActivity)
            onRoomActivity(row);
    }
    notify();
}

// The last sender is compared with both the member's id and name. Failing that, a pending message
// that has not failed counts as a sign that the news is the member's own, as the lobby may tell of
// it before the send is answered.
bool ChatController::wroteLast(const ChatRoom &room, const ChatThread *thread) const
{
    if (m_me && (room.lastSender == m_me->profile.id || room.lastSender == m_me->profile.name))
        return true;
    if (!thread)
        return false;
    return std::any_of(thread->pending().cbegin(), thread->pending().cend(),
                       [](const ChatPending &entry) { return !entry.failed; });
}

// Before the start, or while a home is being read, nothing is done. Threads that never loaded are
// left out, because opening them loads them anyway.
void ChatController::caughtUp()
{
    if (!m_started || m_loading)
        return;
    startDetached(refresh()); // covers what happened before the connect; failures stay in error
    const QList<ChatThread *> open = m_threads;
    for (ChatThread *thread : open) {
        if (thread->loaded())
            startDetached(thread->load()); // a failed load shows on the thread
    }
}

// The first opening just sets the flag. Each later one is a reconnect, and the general event tells
// listeners that feed events may have been missed.
void ChatController::lobbyOpened()
{
    if (m_lobbyOpened && !m_disposed)
        Q_EMIT feedEvent(QJsonObject{{QStringLiteral("t"), QStringLiteral("feed")}, {QStringLiteral("kind"), QStringLiteral("changed")}});
    m_lobbyOpened = true;
}

void ChatController::read(ChatThread *thread, qint64 seq)
{
    ChatInboxItem *entry = thread ? item(thread->key()) : nullptr;
    // Nothing would change, so watchers are not told. An unread count above 0 is cleared even if
    // seq is not newer.
    if (!entry || (entry->unread == 0 && entry->readSeq >= seq))
        return;
    // Just direct rows are taken off the total: a total of 5 and a row with 3 leave 2, and it
    // never falls below 0.
    if (entry->kind == u"direct")
        m_total = std::max<qint64>(0, m_total - entry->unread);
    entry->unread = 0;
    entry->readSeq = std::max(entry->readSeq, seq);
    notify();
}

void ChatController::sent(ChatThread *thread, const ChatMessage &message)
{
    ChatInboxItem *entry = thread ? item(thread->key()) : nullptr;
    if (!entry) {
        // With the hub connected, a direct message's own frame adds the row through hearMessage(),
        // so no read is started.
        if (!connected())
            startDetached(refresh()); // the new conversation shows up with the next home; failures stay in error
        return;
    }
    // A late answer must not put an older preview back: with the row at 12, message 11 is ignored.
    if (message.seq < entry->lastSeq)
        return;
    entry->lastSeq = message.seq;
    // Writing in a conversation counts as having read it up to that message.
    entry->readSeq = message.seq;
    entry->lastAt = message.at;
    entry->lastPreview = preview(message);
    entry->lastSender = message.sender;
    entry->unread = 0;
    sortInbox();
    notify();
}

} // namespace dez
