// The chat controller's server actions (join, hide, mute, unblock, a new room, moderation, a
// shared post) and its queries.

#include "kelvaro_workspace/core/chat/chat_controller.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/chat/chat_controller_parts.h"
#include "kelvaro_workspace/core/chat/chat_thread.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/store/dez_store.h"

#include <QJsonArray>

namespace dez {

namespace {

// The text is trimmed and q is left out when nothing remains, so reports() and blocked(), which
// pass no text, send the view name alone. A search for "  ann " goes out as view=members and
// q=ann.
DezQuery viewQuery(const QString &name, const QString &text)
{
    DezQuery query{{QStringLiteral("view"), name}};
    if (!text.trimmed().isEmpty())
        query.insert(QStringLiteral("q"), text.trimmed());
    return query;
}

} // namespace

// The common path of the actions that change something on the server: post the body, read the home
// again, then answer with no sentence. It is static and holds the controller through a QPointer,
// because the controller may be destroyed while the post is under way. After each wait self has to
// be tested again before it is used.
QCoro::Task<std::optional<QString>> ChatController::act(QPointer<ChatController> self, QJsonObject body)
{
    if (!self || !self->current())
        co_return kActFailed;
    DezApi *api = self->m_store->api();
    try {
        auto posting = api->post(kChatPath, body);
        co_await std::move(posting);
    } catch (const DezApiError &error) {
        // An API error brings its own message, which is shown as it is. The handler below turns
        // other exceptions into the general sentence.
        co_return error.message();
    } catch (const std::exception &) {
        co_return kActFailed;
    }
    // The home read is awaited, so the caller gets its answer after the refresh has ended. A
    // controller that went away during the post skips it, and the action still counts as done
    // because the server accepted it.
    if (self)
        co_await self->refresh();
    co_return std::nullopt;
}

// Unlike its neighbours this is a coroutine itself, since leaving a room has work to do after the
// post. The room is taken by value, so its id is still there when the wait ends.
QCoro::Task<std::optional<QString>> ChatController::joinRoom(ChatRoom room, bool join)
{
    // Taken before the wait, as this may no longer exist afterwards. From the wait on, the
    // controller is reached through self.
    QPointer self(this);
    const QJsonObject body{{QStringLiteral("action"), join ? QStringLiteral("join") : QStringLiteral("leave")},
                           {QStringLiteral("room"), room.id}};
    auto acting = act(self, body);
    const std::optional<QString> outcome = co_await std::move(acting);
    // The conversation is closed after a leave that succeeded; a refused leave keeps it open, and
    // a join opens nothing.
    if (!outcome && !join && self) {
        if (ChatThread *open = self->threadFor(QStringLiteral("room:") + room.id))
            self->close(open);
    }
    co_return outcome;
}

QCoro::Task<std::optional<QString>> ChatController::hide(ChatInboxItem item)
{
    // The body is complete before act() is called, so the returned task needs nothing of the item.
    // The same holds for the other actions that return act() directly.
    const QJsonObject body{{QStringLiteral("action"), QStringLiteral("hide")},
                           {QStringLiteral("peer"), item.peer ? item.peer->id : QString()}};
    return act(QPointer(this), body);
}

QCoro::Task<std::optional<QString>> ChatController::mute(ChatInboxItem item, bool muted)
{
    // The row's kind decides which field names the conversation: a direct row sends peer, a row of
    // another kind sends room.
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

// The title and the description are sent as given, without trimming. The announce flag becomes the
// policy "announce", its absence the policy "open".
QCoro::Task<std::optional<QString>> ChatController::createRoom(QString title, QString description, bool announce)
{
    const QJsonObject body{{QStringLiteral("action"), QStringLiteral("room-create")},
                           {QStringLiteral("title"), title},
                           {QStringLiteral("description"), description},
                           {QStringLiteral("policy"), announce ? QStringLiteral("announce") : QStringLiteral("open")}};
    return act(QPointer(this), body);
}

// One post with the chatroom flag instead of a room id. The topics' rows are not touched here;
// their muted state comes with the home read that act() starts afterwards.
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
    // Without a value the field is missing from the body, which is not the same as sending 0.
    if (days)
        body.insert(QStringLiteral("days"), *days);
    return act(QPointer(this), body);
}

// Builds the message and, next to it, the key under which an open thread of the target would be
// found: a peer with the id 7 gives "peer:7", a room with that id "room:7". If both targets are
// given, the peer is used.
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

// Does not go through act(), because the answer carries the accepted message. With the thread
// open, that message updates the thread and its row directly and no home read is needed.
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
    // The server has accepted the post by now, so a controller that is gone or disposed still
    // answers with success.
    if (!self || self->m_disposed)
        co_return std::nullopt;
    const ChatMessage message = ChatMessage::from(object(answer.value(u"message")));
    ChatThread *thread = self->threadFor(key);
    // With no open thread, or no message with a positive seq in the answer, there is nothing to
    // merge into. The home read brings the row up to date instead and is not awaited, so the
    // caller hears of the success at once.
    if (!thread || message.seq < 1) {
        startDetached(self->refresh()); // the home read keeps its own failure
        co_return std::nullopt;
    }
    thread->merge({message});
    thread->touch();
    // Moves the inbox row as for a message written in the thread itself; sent() ignores it if the
    // row already shows a newer one.
    self->sent(thread, message);
    co_return std::nullopt;
}

// --- Queries ---

QCoro::Task<QJsonObject> ChatController::view(QString name, QString text)
{
    // Queries have no sentence to return, so chat being off is thrown and reaches the caller at
    // its co_await, like a failed request.
    if (!current())
        throw DezApiError(kChatOff);
    const DezQuery query = viewQuery(name, text);
    // After the wait neither view() nor the three queries built on it read a member of the
    // controller.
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
    // Reports stay raw JSON for the caller to read; entries that are not objects are left out.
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

} // namespace dez
