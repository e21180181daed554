#include "kelvaro_workspace/core/chat/chat_controller.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/chat/chat_thread.h"
#include "kelvaro_workspace/core/chat/chat_voice_player.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "platform/phone_push_client.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QWebSocket>

#include <algorithm>
#include <cmath>
#include <limits>

namespace dez {

const QString ChatController::kLoadFailed = QStringLiteral("Chat could not be loaded. Check your connection.");
const QString ChatController::kActFailed = QStringLiteral("That did not go through. Check your connection.");
const QString ChatController::kChatOff = QStringLiteral("Chat is not available right now.");
const QString ChatController::kOpenFailed = QStringLiteral("This chat could not be opened. Try again.");

namespace {

const QString kChatPath = QStringLiteral("/api/chat");

// Built outside the coroutine: g++ 12 cannot take a string literal's array inside one.
DezQuery homeQuery()
{
    return DezQuery{{QStringLiteral("chatroom"), QStringLiteral("1")}};
}

QJsonValue at(const QJsonObject &map, const char *key)
{
    return map.value(QLatin1StringView(key));
}

// A limit the server gives: its whole part when it is a number that fits, else none, so that
// a missing or broken value keeps the limit in force.
std::optional<qint64> limit(const QJsonValue &value)
{
    const std::optional<double> n = number(value);
    if (!n || std::abs(*n) >= 9.0e18)
        return std::nullopt;
    return qint64(std::trunc(*n));
}

qint64 integer(const QJsonValue &value)
{
    return limit(value).value_or(0);
}

// The elements of a list as texts; a missing list is empty, anything else is a broken answer.
QStringList texts(const QJsonValue &value)
{
    QStringList out;
    if (value.isUndefined() || value.isNull())
        return out;
    if (!value.isArray())
        throw FormatError(QStringLiteral("The chat home holds a list of another shape."));
    for (const QJsonValue &element : value.toArray())
        out.append(plainJsonText(element));
    return out;
}

// A push-topic call: true when it went through.
QCoro::Task<bool> tell(QCoro::Task<> call)
{
    try {
        co_await std::move(call);
        co_return true;
    } catch (...) {
        // A topic that failed stays as it was and is tried again by the next sync.
        co_return false;
    }
}

DezQuery viewQuery(const QString &name, const QString &text)
{
    DezQuery query{{QStringLiteral("view"), name}};
    if (!text.trimmed().isEmpty())
        query.insert(QStringLiteral("q"), text.trimmed());
    return query;
}

QStringList sorted(const QSet<QString> &set)
{
    QStringList list = set.values();
    list.sort();
    return list;
}

} // namespace

ChatController::ChatController(DezStore *store, QObject *parent)
    : ChatController(store, ChatLinkTiming{}, parent)
{
}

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

bool ChatController::current() const
{
    return !m_disposed && m_store && !m_store->disposed() && m_store->signedIn() && !m_store->preview()
        && !m_owner.isEmpty() && m_store->owner() == m_owner;
}

bool ChatController::mayConnect() const
{
    return current() && m_enabled && m_readsAllowed;
}

void ChatController::checkLinks()
{
    const bool may = mayConnect();
    if (may == m_mayConnect)
        return;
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

QCoro::Task<> ChatController::start()
{
    if (m_started || !current())
        co_return;
    m_started = true;
    co_await refresh();
}

QCoro::Task<> ChatController::refresh()
{
    if (!current() || m_loading)
        co_return;
    const SharedTask<void> load = SharedTask<void>::start(readHome(QPointer(this)));
    m_homeLoad = load;
    QPointer self(this);
    const void *run = load.id();
    load.onDone([self, run] {
        if (self && self->m_homeLoad.id() == run)
            self->m_homeLoad = SharedTask<void>(); // a newer read keeps its own
    });
    co_await load.wait();
}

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

    m_enabled = at(answer, "enabled") == QJsonValue(true);
    m_me = ChatMe::from(object(at(answer, "me")));
    m_canModerate = at(answer, "canModerate") == QJsonValue(true);
    m_reactions = reactions;
    m_reportReasons = reportReasons;
    if (const std::optional<qint64> body = limit(at(object(at(answer, "limits")), "body")))
        m_bodyLimit = std::clamp<qint64>(*body, 1, 20000);
    const QJsonObject media = object(at(answer, "media"));
    m_mediaEnabled = at(media, "enabled") == QJsonValue(true);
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
    for (ChatThread *thread : std::as_const(m_threads)) {
        if (!thread->room())
            continue;
        if (const ChatRoom *fresh = room(thread->room()->id))
            thread->setRoom(*fresh);
    }
}

qint64 ChatController::unread() const
{
    qint64 count = chatroomUnread() > 0 ? 1 : 0;
    for (const ChatInboxItem &entry : conversations()) {
        if (entry.kind != u"direct" && !entry.muted && entry.unread > 0)
            ++count;
    }
    return count + m_total;
}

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

const ChatRoom *ChatController::room(const QString &id) const
{
    for (const ChatRoom &candidate : m_rooms) {
        if (candidate.id == id)
            return &candidate;
    }
    return nullptr;
}

ChatInboxItem *ChatController::item(const QString &key)
{
    for (ChatInboxItem &candidate : m_inbox) {
        if (candidate.key() == key)
            return &candidate;
    }
    return nullptr;
}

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

void ChatController::didChangeAppLifecycleState(AppLifecycleState state)
{
    const bool allowed = workspaceReadsAllowed(state);
    if (m_disposed || allowed == m_readsAllowed)
        return;
    m_readsAllowed = allowed;
    checkLinks();
    notify();
}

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
    for (qsizetype i = 0; i + m_maxOpen < shown.size(); ++i)
        shown[i]->setMinimized(true);
    notify();
}

void ChatController::minimize(ChatThread *thread, bool minimized)
{
    if (!m_threads.contains(thread))
        return;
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
    thread->dispose();
    thread->deleteLater();
    notify();
}

void ChatController::dispose()
{
    if (m_disposed)
        return;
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

// --- Live frames of the hub and the lobby ---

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

void ChatController::sortInbox()
{
    std::stable_sort(m_inbox.begin(), m_inbox.end(),
                     [](const ChatInboxItem &a, const ChatInboxItem &b) { return a.lastAt > b.lastAt; });
}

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
        for (ChatInboxItem &entry : m_inbox) {
            if (entry.id != conversation)
                continue;
            entry.unread = unread;
            entry.readSeq = std::max(entry.readSeq, seq);
        }
        m_total = integer(frame.value(u"total"));
    } else if (type == u"seen" || type == u"typing" || type == u"reaction" || type == u"deleted") {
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
    if (!item(key)) {
        ChatInboxItem fresh;
        fresh.id = conversation;
        fresh.kind = QStringLiteral("direct");
        fresh.title = peer.name;
        fresh.peer = peer;
        m_inbox.append(fresh);
    }
    ChatInboxItem *entry = item(key);
    entry->peer = peer;
    entry->title = peer.name;
    entry->lastSeq = std::max(entry->lastSeq, message.seq);
    entry->lastAt = message.at;
    entry->lastPreview = preview(message);
    entry->lastSender = message.sender;
    entry->unread = integer(frame.value(u"unread"));
    m_total = integer(frame.value(u"total"));
    sortInbox();
    const ChatInboxItem row = *item(key);
    QPointer<ChatThread> thread = threadFor(key);
    if (thread)
        thread->hear(frame);
    if (thread && !thread->minimized() && m_readsAllowed)
        startDetached(thread->markRead()); // a failed read report is dropped on purpose
    else if (!mine && !row.muted && onDirectMessage)
        onDirectMessage(row, message);
}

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
    if (ChatInboxItem *entry = item(key)) {
        ChatThread *thread = threadFor(key);
        const bool seen = thread && !thread->minimized() && m_readsAllowed;
        const qint64 old = entry->lastSeq;
        entry->lastSeq = summary.lastSeq;
        entry->lastAt = summary.lastAt;
        entry->lastPreview = summary.lastPreview;
        entry->lastSender = summary.lastSender;
        if (seen) {
            entry->readSeq = summary.lastSeq;
            entry->unread = 0;
        } else {
            entry->unread = std::clamp<qint64>(summary.lastSeq - entry->readSeq, 0, 999);
        }
        const ChatInboxItem row = *entry;
        sortInbox();
        if (old < summary.lastSeq && !seen && !row.muted && !wroteLast(summary, thread) && onRoomActivity)
            onRoomActivity(row);
    }
    notify();
}

bool ChatController::wroteLast(const ChatRoom &room, const ChatThread *thread) const
{
    if (m_me && (room.lastSender == m_me->profile.id || room.lastSender == m_me->profile.name))
        return true;
    if (!thread)
        return false;
    return std::any_of(thread->pending().cbegin(), thread->pending().cend(),
                       [](const ChatPending &entry) { return !entry.failed; });
}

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

void ChatController::lobbyOpened()
{
    if (m_lobbyOpened && !m_disposed)
        Q_EMIT feedEvent(QJsonObject{{QStringLiteral("t"), QStringLiteral("feed")}, {QStringLiteral("kind"), QStringLiteral("changed")}});
    m_lobbyOpened = true;
}

void ChatController::read(ChatThread *thread, qint64 seq)
{
    ChatInboxItem *entry = thread ? item(thread->key()) : nullptr;
    if (!entry || (entry->unread == 0 && entry->readSeq >= seq))
        return;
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
        if (!connected())
            startDetached(refresh()); // the new conversation shows up with the next home; failures stay in error
        return;
    }
    if (message.seq < entry->lastSeq)
        return;
    entry->lastSeq = message.seq;
    entry->readSeq = message.seq;
    entry->lastAt = message.at;
    entry->lastPreview = preview(message);
    entry->lastSender = message.sender;
    entry->unread = 0;
    sortInbox();
    notify();
}

// --- Opening conversations ---

ChatThread *ChatController::openThread(ChatThread *thread)
{
    if (m_disposed || !thread)
        return thread;
    thread->setPeeked(false);
    open(thread);
    if (thread->loaded() || thread->loading())
        startDetached(thread->markRead()); // a failed read report is dropped on purpose
    else
        startDetached(loadThenRead(QPointer(thread))); // a failed load shows on the thread
    thread->follow();
    notify();
    return thread;
}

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
    if (item.kind == u"direct")
        return item.peer ? openPeer(*item.peer) : nullptr;
    const ChatRoom *found = room(item.room.value_or(QString()));
    return found ? openRoom(*found) : nullptr;
}

QCoro::Task<ChatOpened> ChatController::openMember(QString memberId)
{
    return openMemberTask(QPointer(this), std::move(memberId));
}

QCoro::Task<ChatOpened> ChatController::openMemberTask(QPointer<ChatController> self, QString memberId)
{
    const ChatOpened none;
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
    QPointer<ChatThread> fresh = new ChatThread(self, provisional, self);
    auto loading = fresh->load();
    co_await std::move(loading);
    if (self && !self->m_disposed && fresh && fresh->loaded()) {
        ChatOpened opened;
        if (ChatThread *meanwhile = self->threadFor(key)) {
            fresh->dispose();
            fresh->deleteLater();
            opened.thread = self->openThread(meanwhile);
        } else {
            opened.thread = self->openThread(fresh);
        }
        co_return opened;
    }
    const QString error = fresh ? fresh->error() : QString();
    if (fresh) {
        fresh->dispose();
        fresh->deleteLater();
    }
    if (!self || self->m_disposed)
        co_return none;
    ChatOpened refused;
    refused.refused = error.isEmpty() ? kOpenFailed : error;
    co_return refused;
}

QCoro::Task<> ChatController::latestHome()
{
    if (!m_started) {
        co_await start();
    } else if (m_homeLoad.isValid()) {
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
    if (!self || self->m_disposed || !self->m_enabled)
        co_return;
    const ChatRoom *found = self->room(roomId);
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
    const ChatInboxItem row = *entry;
    if (ChatThread *thread = self->openItem(row))
        self->setShownThread(thread);
}

ChatThread *ChatController::peek(const ChatInboxItem &item, bool load)
{
    if (m_disposed)
        return nullptr;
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
    thread->setPeeked(true);
    thread->setMinimized(true);
    m_threads.append(thread);
    if (load) {
        startDetached(thread->load()); // a failed load shows on the thread
        thread->follow();
    }
    notify();
    return thread;
}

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
    return !open.isEmpty()
        && std::all_of(open.cbegin(), open.cend(), [](const ChatOpenTopic &topic) { return topic.item.muted; });
}

bool ChatController::chatroomPartlyMuted() const
{
    const QList<ChatOpenTopic> open = topics();
    return std::any_of(open.cbegin(), open.cend(), [](const ChatOpenTopic &topic) { return topic.item.muted; });
}

std::optional<ChatOpenTopic> ChatController::chatroomLatest() const
{
    std::optional<ChatOpenTopic> latest;
    for (const ChatOpenTopic &topic : topics()) {
        if (topic.item.lastAt > (latest ? latest->item.lastAt : 0))
            latest = topic;
    }
    return latest;
}

// --- Server actions ---

QCoro::Task<std::optional<QString>> ChatController::act(QPointer<ChatController> self, QJsonObject body)
{
    if (!self || !self->current())
        co_return kActFailed;
    DezApi *api = self->m_store->api();
    try {
        auto posting = api->post(kChatPath, body);
        co_await std::move(posting);
    } catch (const DezApiError &error) {
        co_return error.message();
    } catch (const std::exception &) {
        co_return kActFailed;
    }
    if (self)
        co_await self->refresh();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ChatController::joinRoom(ChatRoom room, bool join)
{
    QPointer self(this);
    const QJsonObject body{{QStringLiteral("action"), join ? QStringLiteral("join") : QStringLiteral("leave")},
                           {QStringLiteral("room"), room.id}};
    auto acting = act(self, body);
    const std::optional<QString> outcome = co_await std::move(acting);
    if (!outcome && !join && self) {
        if (ChatThread *open = self->threadFor(QStringLiteral("room:") + room.id))
            self->close(open);
    }
    co_return outcome;
}

QCoro::Task<std::optional<QString>> ChatController::hide(ChatInboxItem item)
{
    const QJsonObject body{{QStringLiteral("action"), QStringLiteral("hide")},
                           {QStringLiteral("peer"), item.peer ? item.peer->id : QString()}};
    return act(QPointer(this), body);
}

QCoro::Task<std::optional<QString>> ChatController::mute(ChatInboxItem item, bool muted)
{
    QJsonObject body{{QStringLiteral("action"), QStringLiteral("mute")}};
    if (item.kind == u"direct")
        body.insert(QStringLiteral("peer"), item.peer ? item.peer->id : QString());
    else
        body.insert(QStringLiteral("room"), item.room.value_or(QString()));
    body.insert(QStringLiteral("muted"), muted);
    return act(QPointer(this), body);
}

QCoro::Task<std::optional<QString>> ChatController::unblock(ChatProfile profile)
{
    const QJsonObject body{{QStringLiteral("action"), QStringLiteral("unblock")}, {QStringLiteral("peer"), profile.id}};
    return act(QPointer(this), body);
}

QCoro::Task<std::optional<QString>> ChatController::createRoom(QString title, QString description, bool announce)
{
    const QJsonObject body{{QStringLiteral("action"), QStringLiteral("room-create")},
                           {QStringLiteral("title"), title},
                           {QStringLiteral("description"), description},
                           {QStringLiteral("policy"), announce ? QStringLiteral("announce") : QStringLiteral("open")}};
    return act(QPointer(this), body);
}

QCoro::Task<std::optional<QString>> ChatController::muteChatroom(bool muted)
{
    const QJsonObject body{{QStringLiteral("action"), QStringLiteral("mute")},
                           {QStringLiteral("chatroom"), true},
                           {QStringLiteral("muted"), muted}};
    return act(QPointer(this), body);
}

QCoro::Task<std::optional<QString>> ChatController::moderate(QString report, QString resolution, std::optional<qint64> days)
{
    QJsonObject body{{QStringLiteral("action"), QStringLiteral("moderate")},
                     {QStringLiteral("report"), report},
                     {QStringLiteral("resolution"), resolution}};
    if (days)
        body.insert(QStringLiteral("days"), *days);
    return act(QPointer(this), body);
}

QCoro::Task<std::optional<QString>> ChatController::sharePost(QString id, std::optional<ChatProfile> peer, QString postId,
                                                              std::optional<ChatRoom> room, QString text)
{
    QJsonObject body{{QStringLiteral("action"), QStringLiteral("send")}};
    QString key;
    if (peer) {
        body.insert(QStringLiteral("peer"), peer->id);
        key = QStringLiteral("peer:") + peer->id;
    } else {
        body.insert(QStringLiteral("room"), room ? room->id : QString());
        key = QStringLiteral("room:") + (room ? room->id : QString());
    }
    body.insert(QStringLiteral("id"), id);
    body.insert(QStringLiteral("kind"), QStringLiteral("post"));
    body.insert(QStringLiteral("postId"), postId);
    body.insert(QStringLiteral("body"), text.trimmed());
    return sharePostTask(QPointer(this), body, key);
}

QCoro::Task<std::optional<QString>> ChatController::sharePostTask(QPointer<ChatController> self, QJsonObject body, QString key)
{
    if (!self || !self->current())
        co_return kActFailed;
    DezApi *api = self->m_store->api();
    QJsonObject answer;
    try {
        auto posting = api->post(kChatPath, body);
        answer = co_await std::move(posting);
    } catch (const DezApiError &error) {
        co_return error.message();
    } catch (const std::exception &) {
        co_return kActFailed;
    }
    if (!self || self->m_disposed)
        co_return std::nullopt;
    const ChatMessage message = ChatMessage::from(object(answer.value(u"message")));
    ChatThread *thread = self->threadFor(key);
    if (!thread || message.seq < 1) {
        startDetached(self->refresh()); // the home read keeps its own failure
        co_return std::nullopt;
    }
    thread->merge({message});
    thread->touch();
    self->sent(thread, message);
    co_return std::nullopt;
}

// --- Queries ---

QCoro::Task<QJsonObject> ChatController::view(QString name, QString text)
{
    if (!current())
        throw DezApiError(kChatOff);
    const DezQuery query = viewQuery(name, text);
    DezApi *api = m_store->api();
    auto reading = api->get(kChatPath, query);
    co_return co_await std::move(reading);
}

QCoro::Task<QList<ChatProfile>> ChatController::search(QString text)
{
    auto reading = view(QStringLiteral("members"), text);
    const QJsonObject answer = co_await std::move(reading);
    QList<ChatProfile> out;
    for (const QJsonObject &entry : objects(answer.value(u"items")))
        out.append(ChatProfile::from(entry));
    co_return out;
}

QCoro::Task<QList<QJsonObject>> ChatController::reports()
{
    auto reading = view(QStringLiteral("reports"));
    const QJsonObject answer = co_await std::move(reading);
    QList<QJsonObject> out;
    for (const QJsonValue &entry : answer.value(u"items").toArray()) {
        if (entry.isObject())
            out.append(entry.toObject());
    }
    co_return out;
}

QCoro::Task<QList<ChatProfile>> ChatController::blocked()
{
    auto reading = view(QStringLiteral("blocks"));
    const QJsonObject answer = co_await std::move(reading);
    QList<ChatProfile> out;
    for (const QJsonObject &entry : objects(answer.value(u"items")))
        out.append(ChatProfile::from(entry));
    co_return out;
}

// --- Push topics of the member's rooms (phones) ---

QString ChatController::markOf(const QString &token)
{
    quint32 hash = 2166136261u;
    for (const QChar unit : token) {
        hash ^= unit.unicode();
        hash *= 16777619u;
    }
    return QStringLiteral("%1").arg(hash, 8, 16, QLatin1Char('0'));
}

void ChatController::setPhoneToken(const QString &token)
{
    if (token.isEmpty())
        return;
    const QString mark = markOf(token);
    if (mark == m_phoneMark)
        return;
    m_phoneMark = mark;
    if (m_phoneNotifications && m_homeRead)
        followTopics();
}

void ChatController::setPhoneNotifications(bool on)
{
    if (m_disposed || on == m_phoneNotifications)
        return;
    m_phoneNotifications = on;
    if (!on)
        dropTopics();
    else if (m_homeRead)
        followTopics();
}

QSet<QString> ChatController::wantedTopics() const
{
    QSet<QString> wanted;
    for (const ChatInboxItem &entry : m_inbox) {
        if (entry.kind == u"direct" || entry.muted)
            continue;
        const ChatRoom *itemRoom = room(entry.room.value_or(QString()));
        if (!itemRoom || !itemRoom->joined)
            continue;
        if (const std::optional<QString> topic = chatPushTopic(*itemRoom))
            wanted.insert(*topic);
    }
    return wanted;
}

void ChatController::afterTopics(std::function<QCoro::Task<>()> task)
{
    // One task at a time, in the order they were queued; a failing one does not stop the next.
    startDetached(m_topicChain.run<void>(std::move(task)));
}

void ChatController::followTopics()
{
    const QPointer self(this);
    const QSet<QString> wanted = wantedTopics();
    const QString mark = m_phoneMark;
    afterTopics([self, wanted, mark]() { return syncTopics(self, wanted, mark); });
}

void ChatController::dropTopics()
{
    const QPointer self(this);
    const QString mark = m_phoneMark;
    afterTopics([self, mark]() { return unsubscribeAll(self, mark); });
}

QCoro::Task<> ChatController::syncTopics(QPointer<ChatController> self, QSet<QString> wanted, QString mark)
{
    if (!self || !self->m_phoneNotifications || !self->m_store)
        co_return;
    QSet<QString> saved = self->m_store->chatPushTopics(mark);
    const QSet<QString> toAdd = wanted - saved;
    const QSet<QString> toRemove = saved - wanted;
    if (toAdd.isEmpty() && toRemove.isEmpty())
        co_return;
    for (const QString &topic : sorted(toAdd)) {
        if (!self || !self->m_phoneNotifications)
            break;
        if (co_await tell(phonePush().subscribe(topic)))
            saved.insert(topic);
    }
    for (const QString &topic : sorted(toRemove)) {
        if (!self || !self->m_phoneNotifications)
            break;
        if (co_await tell(phonePush().unsubscribe(topic)))
            saved.remove(topic);
    }
    if (self && !self->m_disposed && self->m_store)
        co_await self->m_store->saveChatPushTopics(saved, mark);
}

QCoro::Task<> ChatController::unsubscribeAll(QPointer<ChatController> self, QString mark)
{
    if (!self || !self->m_store)
        co_return;
    QSet<QString> saved = self->m_store->chatPushTopics(mark);
    if (saved.isEmpty())
        co_return;
    for (const QString &topic : sorted(saved)) {
        if (co_await tell(phonePush().unsubscribe(topic)))
            saved.remove(topic);
    }
    if (self && !self->m_disposed && self->m_store)
        co_await self->m_store->saveChatPushTopics(saved, mark);
}

} // namespace dez

#include "moc_chat_controller.cpp"
