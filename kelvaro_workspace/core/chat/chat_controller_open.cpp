// The chat controller's opening of conversations: a member, a room, an inbox row, a notification,
// and the rows' own states.

#include "kelvaro_workspace/core/chat/chat_controller.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/chat/chat_thread.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/store/dez_store.h"

#include <algorithm>

namespace dez {

// The common end of the openers. A disposed controller hands the thread back untouched, without
// loading or following it.
ChatThread *ChatController::openThread(ChatThread *thread)
{
    if (m_disposed || !thread)
        return thread;
    // Has to come before the read report, because a peeked thread reports no reads.
    thread->setPeeked(false);
    open(thread);
    // A load that is already running is not started a second time.
    if (thread->loaded() || thread->loading())
        startDetached(thread->markRead()); // a failed read report is dropped on purpose
    else
        startDetached(loadThenRead(QPointer(thread))); // a failed load shows on the thread
    thread->follow();
    notify();
    return thread;
}

// The thread is held by a QPointer, as it may be closed and deleted during the load. After a
// failed load no read is reported, since the member has seen nothing.
QCoro::Task<> ChatController::loadThenRead(QPointer<ChatThread> thread)
{
    auto loading = thread->load();
    co_await std::move(loading);
    if (thread && !thread->disposed() && thread->loaded())
        co_await thread->markRead();
}

ChatThread *ChatController::openPeer(const ChatProfile &profile)
{
    if (m_disposed)
        return nullptr;
    // The key is looked up first, so that opening the same member twice gives the same thread.
    ChatThread *thread = threadFor(QStringLiteral("peer:") + profile.id);
    if (!thread)
        thread = new ChatThread(this, profile, this);
    return openThread(thread);
}

ChatThread *ChatController::openRoom(const ChatRoom &room)
{
    if (m_disposed)
        return nullptr;
    ChatThread *thread = threadFor(QStringLiteral("room:") + room.id);
    if (!thread)
        thread = new ChatThread(this, room, this);
    return openThread(thread);
}

ChatThread *ChatController::openItem(const ChatInboxItem &item)
{
    // A direct row carries its peer, which is enough to open it. Other rows carry just an id, so
    // the room itself must be in m_rooms.
    if (item.kind == u"direct")
        return item.peer ? openPeer(*item.peer) : nullptr;
    const ChatRoom *found = room(item.room.value_or(QString()));
    return found ? openRoom(*found) : nullptr;
}

QCoro::Task<ChatOpened> ChatController::openMember(QString memberId)
{
    return openMemberTask(QPointer(this), std::move(memberId));
}

// Tries what is at hand before asking the server: an open thread, then the peer of an inbox row,
// and last a new thread that must load first. The first two answer without a wait.
QCoro::Task<ChatOpened> ChatController::openMemberTask(QPointer<ChatController> self, QString memberId)
{
    const ChatOpened none;
    // An empty id, the member's own id or a store that is no longer current gives neither a
    // sentence nor a thread. Chat being off, below, does give a sentence.
    if (memberId.isEmpty() || memberId == self->m_owner || !self->current())
        co_return none;
    if (!self->m_enabled) {
        ChatOpened off;
        off.refused = kChatOff;
        co_return off;
    }
    const QString key = QStringLiteral("peer:") + memberId;
    if (ChatThread *open = self->threadFor(key)) {
        ChatOpened opened;
        opened.thread = self->openThread(open);
        co_return opened;
    }
    if (const ChatInboxItem *entry = self->item(key); entry && entry->peer) {
        ChatOpened opened;
        opened.thread = self->openPeer(*entry->peer);
        co_return opened;
    }
    // A stand-in until the server's answer names the member.
    ChatProfile provisional;
    provisional.id = memberId;
    // The new thread is not put into m_threads until its load has succeeded, so a member who
    // cannot be reached leaves no conversation behind.
    QPointer<ChatThread> fresh = new ChatThread(self, provisional, self);
    auto loading = fresh->load();
    co_await std::move(loading);
    if (self && !self->m_disposed && fresh && fresh->loaded()) {
        ChatOpened opened;
        // Another call may have opened the same member during the load. That thread is kept and
        // the new one dropped, or two threads would share one key.
        if (ChatThread *meanwhile = self->threadFor(key)) {
            fresh->dispose();
            fresh->deleteLater();
            opened.thread = self->openThread(meanwhile);
        } else {
            opened.thread = self->openThread(fresh);
        }
        co_return opened;
    }
    // Read before the thread is disposed and given up below.
    const QString error = fresh ? fresh->error() : QString();
    if (fresh) {
        fresh->dispose();
        // Deletion waits for the event loop, so calls of the thread that are still running can
        // finish.
        fresh->deleteLater();
    }
    if (!self || self->m_disposed)
        co_return none;
    ChatOpened refused;
    refused.refused = error.isEmpty() ? kOpenFailed : error;
    co_return refused;
}

// Makes sure a home read has ended before a notification is resolved: the first read if the
// controller has not started, else the one already running, else a new one.
QCoro::Task<> ChatController::latestHome()
{
    if (!m_started) {
        co_await start();
    } else if (m_homeLoad.isValid()) {
        // The copy keeps the handle of this read for the whole wait, whatever m_homeLoad becomes
        // meanwhile.
        const SharedTask<void> running = m_homeLoad;
        co_await running.wait();
    } else {
        co_await refresh();
    }
}

QCoro::Task<> ChatController::openRoomFromNotification(QString roomId)
{
    return openRoomNoticeTask(QPointer(this), std::move(roomId));
}

QCoro::Task<> ChatController::openRoomNoticeTask(QPointer<ChatController> self, QString roomId)
{
    auto reading = self->latestHome();
    co_await std::move(reading);
    // Tested after the read and not before, because the read itself can change whether chat is on.
    if (!self || self->m_disposed || !self->m_enabled)
        co_return;
    const ChatRoom *found = self->room(roomId);
    // A room the member has not joined, or no longer knows, is passed over without a message.
    if (found && found->joined)
        self->setShownThread(self->openRoom(*found));
}

QCoro::Task<> ChatController::openFromNotification(QString memberId)
{
    return openPeerNoticeTask(QPointer(this), std::move(memberId));
}

QCoro::Task<> ChatController::openPeerNoticeTask(QPointer<ChatController> self, QString memberId)
{
    auto reading = self->latestHome();
    co_await std::move(reading);
    if (!self || self->m_disposed || !self->m_enabled)
        co_return;
    const ChatInboxItem *entry = self->item(QStringLiteral("peer:") + memberId);
    if (!entry)
        co_return;
    // Opening notifies watchers and may start work that changes the inbox, so the row is copied
    // and the pointer not used again.
    const ChatInboxItem row = *entry;
    if (ChatThread *thread = self->openItem(row))
        self->setShownThread(thread);
}

ChatThread *ChatController::peek(const ChatInboxItem &item, bool load)
{
    if (m_disposed)
        return nullptr;
    // A thread that is already open comes back as it is, even if it is on screen; it is neither
    // minimised nor marked as peeked.
    if (ChatThread *open = threadFor(item.key()))
        return open;
    ChatThread *thread = nullptr;
    if (item.kind == u"direct" && item.peer) {
        thread = new ChatThread(this, *item.peer, this);
    } else if (item.kind != u"direct") {
        const ChatRoom *found = nullptr;
        for (const ChatRoom &candidate : std::as_const(m_rooms)) {
            if (item.room && candidate.id == *item.room)
                found = &candidate; // the last of several
        }
        if (found)
            thread = new ChatThread(this, *found, this);
    }
    if (!thread)
        return nullptr;
    // Both marks are set before the thread is listed and loaded. hearMessage() and hearRoom() look
    // at minimized() and would otherwise treat the conversation as being read.
    thread->setPeeked(true);
    thread->setMinimized(true);
    m_threads.append(thread);
    // Without load the thread is listed but neither filled nor followed; openThread() does both
    // later.
    if (load) {
        startDetached(thread->load()); // a failed load shows on the thread
        thread->follow();
    }
    notify();
    return thread;
}

// Returns a copy, which stays valid when the inbox is sorted or replaced, unlike the pointer from
// item().
std::optional<ChatInboxItem> ChatController::itemOf(const ChatThread *thread) const
{
    if (!thread)
        return std::nullopt;
    const QString key = thread->key();
    for (const ChatInboxItem &entry : m_inbox) {
        if (entry.key() == key)
            return entry;
    }
    return std::nullopt;
}

qint64 ChatController::unreadOf(const ChatThread *thread) const
{
    const std::optional<ChatInboxItem> entry = itemOf(thread);
    return entry ? entry->unread : 0;
}

bool ChatController::chatroomMuted() const
{
    const QList<ChatOpenTopic> open = topics();
    // The test for an empty list is needed because all_of is true for no elements, and a chatroom
    // without topics would count as muted.
    return !open.isEmpty()
        && std::all_of(open.cbegin(), open.cend(), [](const ChatOpenTopic &topic) { return topic.item.muted; });
}

// Also true when all topics are muted, so a caller that wants to tell the two states apart has to
// ask chatroomMuted() as well.
bool ChatController::chatroomPartlyMuted() const
{
    const QList<ChatOpenTopic> open = topics();
    return std::any_of(open.cbegin(), open.cend(), [](const ChatOpenTopic &topic) { return topic.item.muted; });
}

std::optional<ChatOpenTopic> ChatController::chatroomLatest() const
{
    std::optional<ChatOpenTopic> latest;
    for (const ChatOpenTopic &topic : topics()) {
        // The comparison starts at 0 and is strict: times of 0, 50 and 50 give the first topic
        // with 50, and times of 0 alone give none.
        if (topic.item.lastAt > (latest ? latest->item.lastAt : 0))
            latest = topic;
    }
    return latest;
}

} // namespace dez
