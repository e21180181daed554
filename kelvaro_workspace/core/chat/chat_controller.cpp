/*
 * Keeps one member's chat state for the workspace: the home answer read over HTTP, two standing
 * socket links and the chat threads that are open. A refresh fetches the home, take() copies it
 * into the fields, and the list and unread queries are worked out from those fields on each call.
 * One permission, recomputed by checkLinks() from session, server answer and app state, decides
 * whether the sockets may run. Changes reach listeners through notify(), which falls silent once
 * dispose() has run.
 */
#include "kelvaro_workspace/core/chat/chat_controller.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/chat/chat_controller_parts.h"
#include "kelvaro_workspace/core/chat/chat_thread.h"
#include "kelvaro_workspace/core/chat/chat_voice_player.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"

#include <QJsonArray>
#include <QWebSocket>

#include <algorithm>

namespace dez {

const QString ChatController::kLoadFailed = QStringLiteral("Chat could not be loaded. Check your connection.");

const QString ChatController::kActFailed = QStringLiteral("That did not go through. Check your connection.");

const QString ChatController::kChatOff = QStringLiteral("Chat is not available right now.");

const QString ChatController::kOpenFailed = QStringLiteral("This chat could not be opened. Try again.");

namespace {

// Built outside the coroutine: g++ 12 cannot take a string literal's array inside one.
DezQuery homeQuery()
{
    return DezQuery{{QStringLiteral("chatroom"), QStringLiteral("1")}};
}

// A missing key gives an undefined value rather than null, so readers built on this have to accept
// both. Keys are read as Latin-1, so keep them plain ASCII.
QJsonValue at(const QJsonObject &map, const char *key)
{
    return map.value(QLatin1StringView(key));
}

// The elements of a list as texts; a missing list is empty, anything else is a broken answer.
QStringList texts(const QJsonValue &value)
{
    QStringList out;
    if (value.isUndefined() || value.isNull())
        return out;
    // The throw leaves take() and is caught in readHome(), where the member sees it as
    // kLoadFailed.
    if (!value.isArray())
        throw FormatError(QStringLiteral("The chat home holds a list of another shape."));
    for (const QJsonValue &element : value.toArray())
        out.append(plainJsonText(element));
    return out;
}

} // namespace

ChatController::ChatController(DezStore *store, QObject *parent)
    : ChatController(store, ChatLinkTiming{}, parent)
{
}

// The owner is captured once here and never updated, which ties the controller to that member:
// when the store moves to another owner, current() turns false. Both links are built but not
// opened; that waits for a home answer that enables chat. A null store is accepted and leaves the
// controller permanently without a current session.
ChatController::ChatController(DezStore *store, ChatLinkTiming timing, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_owner(store ? store->owner() : QString())
    , m_linkTiming(std::move(timing))
{
    m_hub = new ChatLink(
        this, QStringLiteral("/api/chat/socket"), [this](const QJsonObject &frame) { hearHub(frame); },
        [this] { caughtUp(); }, m_linkTiming, this);
    m_lobby = new ChatLink(
        this, QStringLiteral("/api/chat/channel?name=lobby"), [this](const QJsonObject &frame) { hearLobby(frame); },
        [this] { lobbyOpened(); }, m_linkTiming, this);
    connect(m_hub, &ChatLink::connectionChanged, this, &ChatController::notify);
    connect(m_lobby, &ChatLink::connectionChanged, this, &ChatController::notify);
    connect(&AppLifecycle::instance(), &AppLifecycle::changed, this, &ChatController::didChangeAppLifecycleState);
    if (m_store)
        connect(m_store, &DezStore::changed, this, &ChatController::storeChanged);
}

ChatController::~ChatController()
{
    dispose();
}

DezStore *ChatController::store() const
{
    return m_store;
}

void ChatController::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

// Tells whether the store still holds the session this controller was made for. An empty owner
// never counts, so a signed-out store with an empty owner cannot match by accident.
bool ChatController::current() const
{
    return !m_disposed && m_store && !m_store->disposed() && m_store->signedIn() && !m_store->preview()
        && !m_owner.isEmpty() && m_store->owner() == m_owner;
}

// Three independent conditions: a live session, chat switched on by the last home answer, and an
// app state that allows reads. Call checkLinks() after changing any of them, since nothing
// recomputes the cached m_mayConnect by itself.
bool ChatController::mayConnect() const
{
    return current() && m_enabled && m_readsAllowed;
}

// Acts only when the permission flips, so it can be called freely after any state change. Going
// from false to true opens the links, true to false releases them, and an unchanged value emits
// nothing.
void ChatController::checkLinks()
{
    const bool may = mayConnect();
    if (may == m_mayConnect)
        return;
    // Stored before the links and the signal run, so a nested call from one of their handlers sees
    // the new value and returns early.
    m_mayConnect = may;
    if (may)
        openLinks();
    else
        releaseLinks();
    Q_EMIT mayConnectChanged(may);
}

void ChatController::openLinks()
{
    if (m_hub)
        m_hub->open();
    if (m_lobby)
        m_lobby->open();
    // Walks a copy, so a thread opened or closed while a link is opening does not disturb the
    // loop.
    const QList<ChatThread *> open = m_threads;
    for (ChatThread *thread : open) {
        if (ChatLink *link = thread->link())
            link->open();
    }
}

void ChatController::releaseLinks()
{
    if (m_hub)
        m_hub->release();
    if (m_lobby)
        m_lobby->release();
    for (ChatThread *thread : std::as_const(m_threads)) {
        if (ChatLink *link = thread->link())
            link->release();
    }
}

bool ChatController::connected() const
{
    return m_hub && m_hub->isConnected();
}

bool ChatController::feedLive() const
{
    return m_enabled && m_lobby && m_lobby->isConnected();
}

// The path is taken by value because the coroutine frame has to keep it across the wait. The
// members are used only before the co_await; afterwards just the local socket is touched, so the
// rest does not depend on the controller.
QCoro::Task<std::unique_ptr<ChatConnection>> ChatController::dial(QString path)
{
    if (!m_store)
        throw DezApiError(QStringLiteral("Chat is not available."));
    DezApi *api = m_store->api();
    auto opening = api->openChatStream(path);
    WebSocketHandle socket = co_await std::move(opening);
    co_return std::make_unique<NativeChatConnection>(std::move(socket));
}

ChatThread *ChatController::threadFor(const QString &key) const
{
    for (ChatThread *thread : m_threads) {
        if (thread->key() == key)
            return thread;
    }
    return nullptr;
}

void ChatController::storeChanged()
{
    // Signed out, another member or the sample: the links must not outlive the session.
    const bool before = m_mayConnect;
    checkLinks();
    if (before != m_mayConnect)
        notify();
}

// The flag is set only once a session is current, so an earlier call can be repeated later. It
// stays set even when the load fails; from then on a new attempt has to go through refresh().
QCoro::Task<> ChatController::start()
{
    if (m_started || !current())
        co_return;
    m_started = true;
    co_await refresh();
}

// A call during a running load returns at once and does not wait for that load.
QCoro::Task<> ChatController::refresh()
{
    if (!current() || m_loading)
        co_return;
    const SharedTask<void> load = SharedTask<void>::start(readHome(QPointer(this)));
    m_homeLoad = load;
    QPointer self(this);
    // The id tells this run apart from later ones when its completion handler fires.
    const void *run = load.id();
    load.onDone([self, run] {
        if (self && self->m_homeLoad.id() == run)
            self->m_homeLoad = SharedTask<void>(); // a newer read keeps its own
    });
    co_await load.wait();
}

// Takes a guarded pointer instead of using this, because the controller may be deleted while the
// request is under way. It must be started with a live controller and a store, which refresh()
// ensures through current(). Request and parsing failures both land in one exception_ptr, so a
// single block below turns either into state.
QCoro::Task<> ChatController::readHome(QPointer<ChatController> self)
{
    self->m_loading = true;
    DezApi *api = self->m_store->api();
    std::exception_ptr failure;
    QJsonObject answer;
    try {
        answer = co_await api->get(kChatPath, homeQuery());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || self->m_disposed)
        co_return;
    if (!self->current()) {
        // An answer for a member or session that is gone: nothing of it is taken.
        self->m_loading = false;
        self->notify();
        co_return;
    }
    if (!failure) {
        try {
            self->take(answer);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const DezApiError &error) {
            // Only a 404 clears m_enabled, which makes checkLinks() release the sockets. After any
            // other error the flag keeps its value, so a passing failure does not cut links that
            // already run.
            if (error.status() == 404) {
                self->m_enabled = false; // chat is off for this member
                self->m_error.clear();
            } else {
                self->m_error = error.message();
            }
        } catch (const std::exception &) {
            // What the client does not turn into a DezApiError is an answer of another shape.
            self->m_error = kLoadFailed;
        }
        self->checkLinks();
        self->m_loading = false;
        self->notify();
        co_return;
    }
    self->m_error.clear();
    self->m_homeRead = true;
    self->checkLinks();
    // checkLinks() does nothing when the permission was already true, so a repeated load asks the
    // hub and lobby to open here.
    if (self->mayConnect()) {
        self->m_hub->open();
        self->m_lobby->open();
    }
    if (self->m_phoneNotifications)
        self->followTopics();
    self->m_loading = false;
    self->notify();
}

void ChatController::take(const QJsonObject &answer)
{
    // Everything is read before anything is taken, so that a broken answer changes nothing.
    const QStringList reactions = texts(at(answer, "reactions"));
    const QStringList reportReasons = texts(at(answer, "reportReasons"));
    QList<ChatInboxItem> inbox;
    for (const QJsonObject &entry : objects(at(answer, "items")))
        inbox.append(ChatInboxItem::from(entry));
    QList<ChatRoom> rooms;
    for (const QJsonObject &entry : objects(at(answer, "rooms")))
        rooms.append(ChatRoom::from(entry));

    // Only a literal JSON true switches chat on; a missing field, 1 or "true" all count as off.
    m_enabled = at(answer, "enabled") == QJsonValue(true);
    m_me = ChatMe::from(object(at(answer, "me")));
    m_canModerate = at(answer, "canModerate") == QJsonValue(true);
    m_reactions = reactions;
    m_reportReasons = reportReasons;
    // Without a limit in the answer the earlier one stays. A given one is forced into 1 to 20000,
    // so 0 becomes 1 and 50000 becomes 20000.
    if (const std::optional<qint64> body = limit(at(object(at(answer, "limits")), "body")))
        m_bodyLimit = std::clamp<qint64>(*body, 1, 20000);
    const QJsonObject media = object(at(answer, "media"));
    m_mediaEnabled = at(media, "enabled") == QJsonValue(true);
    // With media off the size limits keep their last values, and a limit absent from the answer
    // does the same.
    if (m_mediaEnabled) {
        m_imageBytes = limit(at(media, "imageBytes")).value_or(m_imageBytes);
        m_fileBytes = limit(at(media, "fileBytes")).value_or(m_fileBytes);
        m_videoBytes = limit(at(media, "videoBytes")).value_or(m_videoBytes);
        m_voiceMs = limit(at(media, "voiceMs")).value_or(m_voiceMs);
    }
    m_total = integer(at(answer, "total"));
    m_inbox = inbox;
    m_rooms = rooms;
    m_chatroom = ChatGroup::from(at(answer, "chatroom"));
    // Open threads hold their own room data, so they are handed the fresh entry. A thread whose
    // room is no longer listed keeps what it had.
    for (ChatThread *thread : std::as_const(m_threads)) {
        if (!thread->room())
            continue;
        if (const ChatRoom *fresh = room(thread->room()->id))
            thread->setRoom(*fresh);
    }
}

// The whole chatroom adds at most 1, each other unmuted non-direct conversation with unread
// messages adds 1, and m_total is added as it stands. With topics at 3 and 2 unread, two such
// groups and a total of 4, the result is 1 + 2 + 4 = 7.
qint64 ChatController::unread() const
{
    qint64 count = chatroomUnread() > 0 ? 1 : 0;
    for (const ChatInboxItem &entry : conversations()) {
        if (entry.kind != u"direct" && !entry.muted && entry.unread > 0)
            ++count;
    }
    return count + m_total;
}

// Leaves out the inbox entries that belong to chatroom topics, so unread() does not count them a
// second time beside the chatroom.
QList<ChatInboxItem> ChatController::conversations() const
{
    if (!m_chatroom)
        return m_inbox;
    QSet<QString> topicRooms;
    for (const ChatTopic &topic : m_chatroom->topics)
        topicRooms.insert(topic.room);
    QList<ChatInboxItem> out;
    for (const ChatInboxItem &entry : m_inbox) {
        if (entry.kind != u"direct" && entry.room && topicRooms.contains(*entry.room))
            continue;
        out.append(entry);
    }
    return out;
}

// A topic is listed only when both its inbox entry and its room are known; the order is that of
// the chatroom.
QList<ChatOpenTopic> ChatController::topics() const
{
    QList<ChatOpenTopic> out;
    if (!m_chatroom)
        return out;
    for (const ChatTopic &topic : m_chatroom->topics) {
        const QString key = QStringLiteral("room:") + topic.room;
        const auto entry = std::find_if(m_inbox.cbegin(), m_inbox.cend(),
                                        [&key](const ChatInboxItem &candidate) { return candidate.key() == key; });
        const ChatRoom *topicRoom = room(topic.room);
        if (entry != m_inbox.cend() && topicRoom)
            out.append(ChatOpenTopic{topic, *entry, *topicRoom});
    }
    return out;
}

qint64 ChatController::chatroomUnread() const
{
    qint64 sum = 0;
    for (const ChatOpenTopic &open : topics()) {
        if (!open.item.muted)
            sum += open.item.unread;
    }
    return sum;
}

QList<ChatRoom> ChatController::otherRooms() const
{
    QList<ChatRoom> out;
    for (const ChatRoom &candidate : m_rooms) {
        if (!candidate.joined && !topicOf(candidate.id))
            out.append(candidate);
    }
    return out;
}

std::optional<ChatTopic> ChatController::topicOf(const QString &roomId) const
{
    if (!m_chatroom || roomId.isEmpty())
        return std::nullopt;
    for (const ChatTopic &topic : m_chatroom->topics) {
        if (topic.room == roomId)
            return topic;
    }
    return std::nullopt;
}

// The pointer leads into m_rooms and is good only until that list changes, for instance at the
// next take(). Copy the room to keep it longer.
const ChatRoom *ChatController::room(const QString &id) const
{
    for (const ChatRoom &candidate : m_rooms) {
        if (candidate.id == id)
            return &candidate;
    }
    return nullptr;
}

// Gives write access to the entry inside m_inbox; do not hold the pointer across a change of that
// list.
ChatInboxItem *ChatController::item(const QString &key)
{
    for (ChatInboxItem &candidate : m_inbox) {
        if (candidate.key() == key)
            return &candidate;
    }
    return nullptr;
}

// Takes effect at the next open(); threads already shown are not minimized here.
void ChatController::setMaxOpen(int maxOpen)
{
    m_maxOpen = std::clamp(maxOpen, 1, 3);
}

void ChatController::setPanelOpen(bool open)
{
    if (m_disposed || open == m_panelOpen)
        return;
    m_panelOpen = open;
    Q_EMIT panelOpenChanged(open);
}

void ChatController::setShownThread(ChatThread *thread)
{
    if (m_disposed || thread == m_shownThread)
        return;
    m_shownThread = thread;
    Q_EMIT shownThreadChanged();
}

void ChatController::setOpenPages(int pages)
{
    if (m_disposed || pages == m_openPages)
        return;
    m_openPages = pages;
    Q_EMIT openPagesChanged(pages);
}

// Notifies on every change of the read permission, even when the links stay as they were because
// another condition is unmet.
void ChatController::didChangeAppLifecycleState(AppLifecycleState state)
{
    const bool allowed = workspaceReadsAllowed(state);
    if (m_disposed || allowed == m_readsAllowed)
        return;
    m_readsAllowed = allowed;
    checkLinks();
    notify();
}

// Moves the thread to the end of the list, so the order runs from the longest untouched to the
// newest and no thread appears twice. The controller becomes its parent.
void ChatController::open(ChatThread *thread)
{
    if (m_disposed || !thread)
        return;
    m_threads.removeAll(thread);
    m_threads.append(thread);
    thread->setParent(this);
    thread->setMinimized(false);
    QList<ChatThread *> shown;
    for (ChatThread *candidate : std::as_const(m_threads)) {
        if (!candidate->minimized())
            shown.append(candidate);
    }
    // Minimizes from the oldest end until m_maxOpen remain. With four shown and a maximum of 3,
    // only index 0 satisfies i + 3 < 4, so the thread just opened at the end stays visible.
    for (qsizetype i = 0; i + m_maxOpen < shown.size(); ++i)
        shown[i]->setMinimized(true);
    notify();
}

void ChatController::minimize(ChatThread *thread, bool minimized)
{
    if (!m_threads.contains(thread))
        return;
    // Restoring goes through openThread() rather than just clearing the flag here.
    if (!minimized) {
        openThread(thread);
        return;
    }
    thread->setMinimized(true);
    notify();
}

void ChatController::close(ChatThread *thread)
{
    if (!m_threads.removeAll(thread))
        return;
    // Disposed at once but deleted only from the event loop, so a caller still working with the
    // thread on the stack does not lose it midway.
    thread->dispose();
    thread->deleteLater();
    notify();
}

void ChatController::dispose()
{
    if (m_disposed)
        return;
    // Has to come before checkLinks(): it makes current() false, so the links are released, and it
    // also serves as the guard against a second run from the destructor.
    m_disposed = true;
    // The saved push topics stay as they are: nothing is unsubscribed on the way out.
    m_phoneNotifications = false;
    disconnect(&AppLifecycle::instance(), nullptr, this, nullptr);
    checkLinks();
    if (m_hub)
        m_hub->close();
    if (m_lobby)
        m_lobby->close();
    for (ChatThread *thread : std::as_const(m_threads)) {
        thread->dispose();
        thread->deleteLater();
    }
    m_threads.clear();
    m_shownThread = nullptr;
    // A voice note of this workspace must not play on after it closed.
    chatVoicePlayer().stop();
}

} // namespace dez

#include "moc_chat_controller.cpp"
