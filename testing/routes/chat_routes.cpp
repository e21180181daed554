/*
 * Plays a chat server from JSON kept in memory, with plain reads, socket frames, posted actions
 * and uploads. addChatRoutes moves the home answer and the conversation pages into shared state
 * and returns a reference to it; addChatLiveRoutes adds the sockets and the POST handlers, and
 * changes that state through its home pointer, so a later read shows what an action or a live
 * message did. The demo builders fill the same structure and depend on each other's message
 * numbers and keys. JSON objects and arrays are values here, so a nested change counts only once
 * it is written back.
 */
#include "testing/routes/chat_routes.h"

#include "testing/routes/media_routes.h"
#include "testing/server_double.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <memory>

namespace dez::testing {

namespace {

// Prefix of both the photo paths in profiles and the picture routes; the two must agree or a photo
// would point at a path without a route.
const QString kPictures = QStringLiteral("/api/creators/media/");

// Builds the member object used for peers, the member list and blocks. The alias is derived from
// the id, and the photo key is left out altogether, not set to null, when no path is given.
QJsonObject profile(const char *id, const char *name, const char *avatar, const QJsonValue &photo = QJsonValue::Null,
                    bool team = false)
{
    QJsonObject map{{QStringLiteral("id"), QString::fromUtf8(id)},
                    {QStringLiteral("name"), QString::fromUtf8(name)},
                    {QStringLiteral("alias"), QString(QStringLiteral("@") + QString::fromUtf8(id))},
                    {QStringLiteral("avatar"), QString::fromUtf8(avatar)},
                    {QStringLiteral("team"), team}};
    if (photo.isString())
        map.insert(QStringLiteral("photo"), photo);
    return map;
}

// The id joins sender and seq, so it stays unique within a conversation as long as a seq is used
// once there: sender "x" with seq 5 gives "demo-x-5".
QJsonObject message(qint64 seq, qint64 at, const QString &sender, const QString &body)
{
    return QJsonObject{{QStringLiteral("seq"), seq},
                       {QStringLiteral("at"), at},
                       {QStringLiteral("id"), QStringLiteral("demo-%1-%2").arg(sender).arg(seq)},
                       {QStringLiteral("sender"), sender},
                       {QStringLiteral("kind"), QStringLiteral("text")},
                       {QStringLiteral("body"), body}};
}

// Builds an entry of the home's rooms list. A room has two ids: "id" names it in actions and page
// keys, "conversation" names its inbox row and its socket channel. The member count is only
// derived for show: a lastSeq of 24 gives 64 members.
QJsonObject room(const char *id, const char *conversation, const char *title, const char *description, bool joined,
                 qint64 lastSeq, qint64 lastAt, const char *preview, const char *policy = "open")
{
    return QJsonObject{{QStringLiteral("id"), QString::fromUtf8(id)},
                       {QStringLiteral("conversation"), QString::fromUtf8(conversation)},
                       {QStringLiteral("title"), QString::fromUtf8(title)},
                       {QStringLiteral("description"), QString::fromUtf8(description)},
                       {QStringLiteral("policy"), QString::fromUtf8(policy)},
                       {QStringLiteral("members"), 40 + lastSeq},
                       {QStringLiteral("lastSeq"), lastSeq},
                       {QStringLiteral("lastAt"), lastAt},
                       {QStringLiteral("lastPreview"), QString::fromUtf8(preview)},
                       {QStringLiteral("lastSender"), QStringLiteral("Kelvaro Team")},
                       {QStringLiteral("joined"), joined}};
}

// Turns a room into its inbox row. The ids change places: the row's "id" is the room's
// conversation, and the room's own id moves to "room", which is where join, leave and mute look
// for it.
QJsonObject roomItem(const QJsonObject &room, qint64 unread, bool muted)
{
    // A room without a lastSeq, such as a newly created one, counts as 0.
    const qint64 lastSeq = room.value(u"lastSeq").toInteger();
    // The read position follows from the unread count: lastSeq 118 with 3 unread gives readSeq
    // 115. The caller must keep unread at or below lastSeq, or readSeq turns negative.
    return QJsonObject{{QStringLiteral("id"), room.value(u"conversation")},
                       {QStringLiteral("kind"), QStringLiteral("room")},
                       {QStringLiteral("title"), room.value(u"title")},
                       {QStringLiteral("room"), room.value(u"id")},
                       {QStringLiteral("lastSeq"), lastSeq},
                       {QStringLiteral("lastAt"), room.value(u"lastAt")},
                       {QStringLiteral("lastPreview"), room.value(u"lastPreview")},
                       {QStringLiteral("lastSender"), room.value(u"lastSender")},
                       {QStringLiteral("readSeq"), lastSeq - unread},
                       {QStringLiteral("unread"), unread},
                       {QStringLiteral("muted"), muted}};
}

// Here "room" must hold the id of an entry in the rooms list, since muting the whole chatroom
// finds the inbox rows through it.
QJsonObject topic(const char *key, const char *roomId, const char *title, const char *line, const char *icon,
                  const char *colour, const char *policy = "open")
{
    return QJsonObject{{QStringLiteral("key"), QString::fromUtf8(key)},     {QStringLiteral("room"), QString::fromUtf8(roomId)},
                       {QStringLiteral("title"), QString::fromUtf8(title)}, {QStringLiteral("line"), QString::fromUtf8(line)},
                       {QStringLiteral("policy"), QString::fromUtf8(policy)}, {QStringLiteral("icon"), QString::fromUtf8(icon)},
                       {QStringLiteral("color"), QString::fromUtf8(colour)}};
}

// Makes the key under which a conversation's page is kept: peer=x gives "peer:x" and room=y gives
// "room:y". The peer wins when a request names both, and a request with neither gives an empty
// string.
QString targetOf(const LoggedRequest &request)
{
    if (request.query.hasQueryItem(QStringLiteral("peer")))
        return QStringLiteral("peer:") + request.query.queryItemValue(QStringLiteral("peer"));
    if (request.query.hasQueryItem(QStringLiteral("room")))
        return QStringLiteral("room:") + request.query.queryItemValue(QStringLiteral("room"));
    return QString();
}

} // namespace

QByteArray chatPortraitPng()
{
    return QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAADAAAAAwCAIAAADYYG7QAAAAbUlEQVR42u3WUQ2AMAwE0CrAfzCAJSwggH8UQLItC+3ykhPwfnq92PYjVQIICA"
        "gIaGXQfZ1v+QH0oRkxxQzKCKs+qEnTYYrZmlYTEBAQUC1Quqb2XIvuoaSL0chPCOquwZHrAwICAgICAlod9ACAyf+wlWlxsgAAAABJRU5ErkJggg==");
}

// The state is moved to the heap and shared with the handler, so a change made through the
// returned reference shows in the next answer. Pictures are the exception: their routes are made
// once, at the end of this call, so a picture added to the state later gets no route.
ChatRoutes &addChatRoutes(ServerDouble &server, ChatRoutes routes)
{
    auto kept = std::make_shared<ChatRoutes>(std::move(routes));
    server.route(QStringLiteral("GET"), QStringLiteral("/api/chat"), [kept](const LoggedRequest &request) {
        const QString view = request.query.queryItemValue(QStringLiteral("view"));
        if (view == u"members") {
            // Full decoding is needed because the search text may hold percent-encoded characters.
            // The text may occur anywhere in the name or the alias, in any letter case, and an
            // empty search lists every member.
            const QString q = request.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
            QJsonArray found;
            for (const QJsonValue &member : std::as_const(kept->members)) {
                const QJsonObject map = member.toObject();
                if (q.isEmpty() || map.value(u"name").toString().contains(q, Qt::CaseInsensitive)
                    || map.value(u"alias").toString().contains(q, Qt::CaseInsensitive))
                    found.append(member);
            }
            return DoubleReply::json(QJsonObject{{QStringLiteral("items"), found}});
        }
        if (view == u"reports")
            return DoubleReply::json(QJsonObject{{QStringLiteral("items"), kept->reports}});
        if (view == u"blocks")
            return DoubleReply::json(QJsonObject{{QStringLiteral("items"), kept->blocks}});
        // An absent or unknown view falls through to the home answer; only "messages" goes on to
        // the page lookup.
        if (view != u"messages") {
            // This copy is what allows the removal below: the chatroom block is dropped from one
            // answer while the kept home still has it for a request with chatroom=1.
            QJsonObject home = kept->home;
            if (request.query.queryItemValue(QStringLiteral("chatroom")) != u"1")
                home.remove(QStringLiteral("chatroom"));
            return DoubleReply::json(home);
        }
        // A conversation exists for the client only if its page was stored under the same key that
        // targetOf builds; otherwise the answer is 404.
        const auto page = kept->pages.constFind(targetOf(request));
        if (page == kept->pages.constEnd())
            return DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Conversation not found.")}}, 404);
        return DoubleReply::json(*page);
    });
    for (auto it = kept->pictures.constBegin(); it != kept->pictures.constEnd(); ++it)
        server.route(QStringLiteral("GET"), kPictures + it.key(), DoubleReply::text(it.value(), 200, "image/png"));
    return *kept; // kept by the route, as long as the server keeps its routes
}

namespace {

// The first path carries direct messages to all of its open sockets. The second path is shared by
// the lobby and the room channels, and only the name in a socket's handshake tells them apart.
const QString kSocket = QStringLiteral("/api/chat/socket");
const QString kChannel = QStringLiteral("/api/chat/channel");

// The name is read from the handshake query, so it is fixed for the life of the socket. Full
// decoding turns "room%3Ar_1" into "room:r_1", without which the comparison with a plain channel
// name would fail.
QString channelName(const DoubleSocket *socket)
{
    return socket->handshake().query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
}

// Sends the frame to each open socket whose channel name matches exactly; with no listener it does
// nothing. A room's channel name is "room:" plus its conversation, unlike its page key, which is
// "room:" plus its id.
void toChannels(ServerDouble &server, const QString &name, const QJsonObject &frame)
{
    for (DoubleSocket *socket : server.sockets(kChannel)) {
        if (socket->isOpen() && channelName(socket) == name)
            socket->sendJson(frame);
    }
}

// Drops the entries of a list whose key holds the value.
QJsonArray without(const QJsonArray &list, const char *key, const QJsonValue &value)
{
    QJsonArray out;
    for (const QJsonValue &entry : list) {
        // A missing key reads as undefined and differs from any real value, so entries without the
        // key are kept. Given an undefined value, the comparison turns round and drops exactly
        // those entries.
        if (entry.toObject().value(QLatin1StringView(key)) != value)
            out.append(entry);
    }
    return out;
}

// Sets one key on the entries of a list that pass the test.
template<typename Test>
QJsonArray withKey(const QJsonArray &list, Test test, const char *key, const QJsonValue &value)
{
    // Works on a copy and keeps the order and number of entries. The caller has to store the
    // result, and a passing entry that lacks the key gains it.
    QJsonArray out;
    for (const QJsonValue &entry : list) {
        QJsonObject map = entry.toObject();
        if (test(map))
            map.insert(QLatin1StringView(key), value);
        out.append(map);
    }
    return out;
}

// What the member's chat actions change on the server: rooms joined and left, muted rows, hidden
// conversations, lifted blocks, new rooms and decided reports.
void applyAction(ChatRoutes &routes, const QJsonObject &body)
{
    const QString action = body.value(u"action").toString();
    // A reference, so inserts reach the kept home. The arrays read from it are copies, which is
    // why each branch ends by inserting its list again. An action that matches no branch changes
    // nothing.
    QJsonObject &home = routes.home;
    const QJsonValue roomId = body.value(u"room");
    const QJsonValue peer = body.value(u"peer");
    if (action == u"join" || action == u"leave") {
        const bool join = action == u"join";
        // The joined flag is set before the inbox row is built, because the row is made from the
        // updated rooms list.
        home.insert(QStringLiteral("rooms"), withKey(home.value(u"rooms").toArray(),
                                                     [&](const QJsonObject &r) { return r.value(u"id") == roomId; },
                                                     "joined", join));
        // A joined room has its row in the inbox; a room left loses it.
        QJsonArray items = without(home.value(u"items").toArray(), "room", roomId);
        // The old row was removed just above, so joining twice still leaves one row. The new row
        // goes to the end with nothing unread, and a room id that is not in the rooms list adds
        // none.
        if (join) {
            for (const QJsonValue &entry : home.value(u"rooms").toArray()) {
                if (entry.toObject().value(u"id") == roomId)
                    items.append(roomItem(entry.toObject(), 0, false));
            }
        }
        home.insert(QStringLiteral("items"), items);
    } else if (action == u"mute" && body.value(u"chatroom") == QJsonValue(true)) {
        // Mutes the rooms of all topics at once: the topics give the room ids, and the ids select
        // the inbox rows. This branch must stand before the plain mute, which has the same action
        // name. Direct rows have no "room" and read as an empty string, so they stay as they are;
        // in the demo the gold room is no topic and keeps its setting too.
        QSet<QString> topicRooms;
        for (const QJsonValue &t : home.value(u"chatroom").toObject().value(u"topics").toArray())
            topicRooms.insert(t.toObject().value(u"room").toString());
        home.insert(QStringLiteral("items"), withKey(home.value(u"items").toArray(),
                                                     [&](const QJsonObject &i) { return topicRooms.contains(i.value(u"room").toString()); },
                                                     "muted", body.value(u"muted")));
    } else if (action == u"mute") {
        home.insert(QStringLiteral("items"), withKey(home.value(u"items").toArray(),
                                                     [&](const QJsonObject &i) {
                                                         // A direct row holds its peer as an object, so the
                                                         // id is one level deeper than a room row's "room". A
                                                         // string peer in the body selects the first form,
                                                         // anything else the second.
                                                         return peer.isString() ? i.value(u"peer").toObject().value(u"id") == peer
                                                                                : i.value(u"room") == roomId;
                                                     },
                                                     "muted", body.value(u"muted")));
    } else if (action == u"hide") {
        // Only the inbox row goes. The page in routes.pages stays, so its messages can still be
        // read, and room rows are kept because they have no peer to match.
        QJsonArray items;
        for (const QJsonValue &entry : home.value(u"items").toArray()) {
            if (entry.toObject().value(u"peer").toObject().value(u"id") != peer)
                items.append(entry);
        }
        home.insert(QStringLiteral("items"), items);
    } else if (action == u"unblock" && peer.isString()) {
        // The string test in the condition keeps a body without a peer from reaching without()
        // with an undefined value.
        routes.blocks = without(routes.blocks, "id", peer);
    } else if (action == u"moderate") {
        // The report leaves the list whatever the decision in the body was.
        routes.reports = without(routes.reports, "id", body.value(u"report"));
    } else if (action == u"room-create") {
        QJsonArray rooms = home.value(u"rooms").toArray();
        // Numbers follow the size of the list: with the demo's five rooms the next one is "room-6"
        // with conversation "r_new6". No action takes a room out of the list, leaving only clears
        // its flag, so a number does not come back.
        const QString id = QStringLiteral("room-%1").arg(rooms.size() + 1);
        const QString conversation = QStringLiteral("r_new%1").arg(rooms.size() + 1);
        // There is no lastSeq yet; readers take the missing value as 0, so the first live message
        // in the room gets seq 1.
        rooms.append(QJsonObject{{QStringLiteral("id"), id},
                                 {QStringLiteral("conversation"), conversation},
                                 {QStringLiteral("title"), body.value(u"title")},
                                 {QStringLiteral("description"), body.value(u"description")},
                                 {QStringLiteral("policy"), body.value(u"policy")},
                                 {QStringLiteral("members"), 1},
                                 {QStringLiteral("joined"), true}});
        home.insert(QStringLiteral("rooms"), rooms);
        QJsonArray items = home.value(u"items").toArray();
        // The row must carry both ids: "id" matches the room's conversation and "room" its id, as
        // in roomItem.
        items.append(QJsonObject{{QStringLiteral("id"), conversation},
                                 {QStringLiteral("kind"), QStringLiteral("room")},
                                 {QStringLiteral("title"), body.value(u"title")},
                                 {QStringLiteral("room"), id}});
        home.insert(QStringLiteral("items"), items);
    }
}

// A new text message of the demo's live activity, added to its conversation's page.
QJsonObject addLiveMessage(ChatRoutes &home, const QString &key, qint64 seq, const QJsonValue &sender, const QString &body)
{
    // The key is part of the id, so two conversations that reach the same seq still get different
    // message ids.
    const QJsonObject message{{QStringLiteral("seq"), seq},
                              {QStringLiteral("at"), QDateTime::currentMSecsSinceEpoch()},
                              {QStringLiteral("id"), QStringLiteral("demo-live-%1-%2").arg(key).arg(seq)},
                              {QStringLiteral("sender"), sender},
                              {QStringLiteral("kind"), QStringLiteral("text")},
                              {QStringLiteral("body"), body}};
    // The page is copied out, extended and put back. A key without a page gives an empty object,
    // so the conversation then gets a page with just this message list.
    QJsonObject page = home.pages.value(key);
    QJsonArray list = page.value(u"messages").toArray();
    list.append(message);
    page.insert(QStringLiteral("messages"), list);
    home.pages.insert(key, page);
    return message;
}

// A new message in the first joined room of the home: the lobby hears its summary, its channel the message.
void roomActivity(ServerDouble &server, ChatLiveRoutes &live, int step)
{
    static const QStringList lines{
        QStringLiteral("London is open: gold testing the Asia high."),
        QStringLiteral("Anyone trading the CPI print?"),
        QStringLiteral("Moved my stop to break-even."),
        QStringLiteral("Nice clean retest on the 15m."),
    };
    // Without a home there is no room to pick, and the step passes silently.
    if (!live.home)
        return;
    QJsonArray rooms = live.home->home.value(u"rooms").toArray();
    for (qsizetype i = 0; i < rooms.size(); ++i) {
        // Only the first joined room gets a message; the return at the end of the loop body stops
        // the search there. If no room is joined, nothing is sent.
        QJsonObject room = rooms.at(i).toObject();
        if (room.value(u"joined") != QJsonValue(true))
            continue;
        const qint64 seq = room.value(u"lastSeq").toInteger() + 1;
        // The lines repeat in a circle: with four of them, step 5 takes the one at index 1.
        const QString body = lines.at(step % lines.size());
        const QString sender = QStringLiteral("ana-lopez");
        // The page is stored under the room's id, while the frame further down goes to the channel
        // named after its conversation: "room:gold-desk" against "room:r_0a1b2c3d4e5f6071" in the
        // demo.
        const QJsonObject message = addLiveMessage(*live.home, QStringLiteral("room:") + room.value(u"id").toString(), seq,
                                                   sender, body);
        const qint64 at = message.value(u"at").toInteger();
        room.insert(QStringLiteral("lastSeq"), seq);
        room.insert(QStringLiteral("lastAt"), at);
        room.insert(QStringLiteral("lastPreview"), body);
        room.insert(QStringLiteral("lastSender"), sender);
        rooms.replace(i, room);
        // The home is updated before the frames go out, so a client that reads it again on hearing
        // the frame finds the same seq and preview.
        live.home->home.insert(QStringLiteral("rooms"), rooms);
        // The lobby gets only the summary fields, enough to refresh a room's row; the full message
        // goes to the room's own channel.
        for (DoubleSocket *socket : server.sockets(kChannel)) {
            if (socket->isOpen() && channelName(socket) == u"lobby")
                socket->sendJson(QJsonObject{{QStringLiteral("t"), QStringLiteral("room")}, {QStringLiteral("room"), room.value(u"id")},
                                             {QStringLiteral("lastSeq"), seq},           {QStringLiteral("lastAt"), at},
                                             {QStringLiteral("lastPreview"), body},      {QStringLiteral("lastSender"), sender}});
        }
        toChannels(server, QStringLiteral("room:") + room.value(u"conversation").toString(),
                   QJsonObject{{QStringLiteral("t"), QStringLiteral("message")}, {QStringLiteral("message"), message}});
        return;
    }
}

// A new message from the peer of the first direct conversation of the home, told on the hub.
void directActivity(ServerDouble &server, ChatLiveRoutes &live, int step)
{
    static const QStringList lines{
        QStringLiteral("Gold just broke the morning high."),
        QStringLiteral("Are you still holding the long?"),
    };
    if (!live.home)
        return;
    QJsonArray items = live.home->home.value(u"items").toArray();
    for (qsizetype i = 0; i < items.size(); ++i) {
        QJsonObject item = items.at(i).toObject();
        // The first direct row with a peer object is used, as the peer's id is needed for both the
        // page key and the sender.
        if (item.value(u"kind").toString() != u"direct" || !item.value(u"peer").isObject())
            continue;
        const QJsonObject peer = item.value(u"peer").toObject();
        // The three counters move together. From the demo's row with lastSeq 7, unread 2 and a
        // total of 2, the first step gives seq 8, unread 3 and total 3.
        const qint64 seq = item.value(u"lastSeq").toInteger() + 1;
        const qint64 unread = item.value(u"unread").toInteger() + 1;
        const qint64 total = live.home->home.value(u"total").toInteger() + 1;
        const QString body = lines.at(step % lines.size());
        const QJsonObject message = addLiveMessage(*live.home, QStringLiteral("peer:") + peer.value(u"id").toString(), seq,
                                                   peer.value(u"id"), body);
        item.insert(QStringLiteral("lastSeq"), seq);
        item.insert(QStringLiteral("lastAt"), message.value(u"at"));
        item.insert(QStringLiteral("lastPreview"), body);
        item.insert(QStringLiteral("lastSender"), peer.value(u"id"));
        item.insert(QStringLiteral("unread"), unread);
        // The changed row goes back into the list and the list into the home before any frame is
        // sent, as the frame repeats these numbers.
        items.replace(i, item);
        live.home->home.insert(QStringLiteral("items"), items);
        live.home->home.insert(QStringLiteral("total"), total);
        // Unlike room frames, this goes to every open socket on the path, whatever its name, and
        // carries the peer so that a client can show the message without a further read.
        for (DoubleSocket *socket : server.sockets(kSocket)) {
            if (socket->isOpen())
                socket->sendJson(QJsonObject{{QStringLiteral("t"), QStringLiteral("message")},
                                             {QStringLiteral("conversation"), item.value(u"id")},
                                             {QStringLiteral("message"), message},
                                             {QStringLiteral("peer"), peer},
                                             {QStringLiteral("unread"), unread},
                                             {QStringLiteral("total"), total}});
        }
        return;
    }
}

} // namespace

// An empty reaches function means every open lobby socket. Otherwise it is asked for each socket
// with the request that opened it, so a test can choose receivers by their query, for instance.
void sendLobbyFrame(ServerDouble &server, const QJsonObject &frame, const std::function<bool(const LoggedRequest &)> &reaches)
{
    for (DoubleSocket *socket : server.sockets(kChannel)) {
        if (socket->isOpen() && channelName(socket) == u"lobby" && (!reaches || reaches(socket->handshake())))
            socket->sendJson(frame);
    }
}

// Moves the settings to shared state and installs the sockets, the grants, the POST handlers and,
// if wanted, the activity timer. The handlers read the state on each call, so changes through the
// returned reference take effect at once, except for activityMs, which is read only here. A home
// pointer in the settings must stay valid while the routes answer.
ChatLiveRoutes &addChatLiveRoutes(ServerDouble &server, ChatLiveRoutes routes)
{
    auto kept = std::make_shared<ChatLiveRoutes>(std::move(routes));
    // A weak pointer, because the handlers that use it are held by the server itself; it turns
    // null if the server is destroyed, and they test it before use.
    const QPointer<ServerDouble> host(&server);
    SocketScript script;
    // Answers a ping with a pong on both paths. Text that is not a JSON object parses to an empty
    // object, has no "t" and is ignored.
    script.onMessage = [](DoubleSocket *socket, const QString &text) {
        if (QJsonDocument::fromJson(text.toUtf8()).object().value(u"t").toString() == u"ping")
            socket->sendJson(QJsonObject{{QStringLiteral("t"), QStringLiteral("pong")}});
    };
    server.socketRoute(kSocket, script);
    server.socketRoute(kChannel, script);
    // Opening frames are sent from the signal, since they depend on the path and the channel name.
    // The hub greets every socket, the channel path only those named "lobby"; a room channel
    // starts silent.
    QObject::connect(&server, &ServerDouble::socketOpened, &server, [kept](DoubleSocket *socket) {
        if (socket->path() == kSocket) {
            for (const QJsonObject &frame : std::as_const(kept->hubOnOpen))
                socket->sendJson(frame);
        } else if (socket->path() == kChannel && channelName(socket) == u"lobby") {
            for (const QJsonObject &frame : std::as_const(kept->lobbyOnOpen))
                socket->sendJson(frame);
        }
    });
    // Grants are renewed by a GET on the same paths as the sockets, so the renew=1 query is given
    // to the route to mark these requests.
    const QUrlQuery renewal(QStringLiteral("renew=1"));
    for (const QString &path : {kSocket, kChannel}) {
        server.route(QStringLiteral("GET"), path, [kept](const LoggedRequest &) {
            return DoubleReply::json(QJsonObject{{QStringLiteral("grant"), kept->grant}});
        }, renewal);
    }
    server.route(QStringLiteral("POST"), QStringLiteral("/api/chat"), [kept, host](const LoggedRequest &request) {
        const QJsonObject body = request.json();
        // All actions but "send" end here with an empty object, known or not. Without a home the
        // action has no effect, but the answer is the same.
        if (body.value(u"action").toString() != u"send") {
            if (kept->home)
                applyAction(*kept->home, body);
            return DoubleReply::json(QJsonObject{});
        }
        // The body's own id comes back in the answer, so a client can match it with the message it
        // sent. The seq comes from one counter for all conversations, and the message gets the
        // value from before the increment.
        QJsonObject message{{QStringLiteral("seq"), kept->nextSeq++},
                            {QStringLiteral("at"), QDateTime::currentMSecsSinceEpoch()},
                            {QStringLiteral("id"), body.value(u"id")},
                            {QStringLiteral("sender"), kept->sender},
                            {QStringLiteral("kind"), body.value(u"kind").toString(QStringLiteral("text"))},
                            {QStringLiteral("body"), body.value(u"body")}};
        // The optional keys are added only if the body has them, so a plain text message carries
        // no null fields. The media key and the post id, plain values in the body, are wrapped in
        // objects, the form in which messages carry them.
        if (body.contains(u"media"))
            message.insert(QStringLiteral("media"), QJsonObject{{QStringLiteral("key"), body.value(u"media")}});
        if (body.contains(u"replyTo"))
            message.insert(QStringLiteral("replyTo"), body.value(u"replyTo"));
        if (body.contains(u"postId"))
            message.insert(QStringLiteral("share"), QJsonObject{{QStringLiteral("postId"), body.value(u"postId")}});
        // Only a room message is sent on, to every listener of the room's channel, the sender's
        // own socket included. The body names the room by id, so the loop looks up the
        // conversation the channel is named after. This handler does not write the message to the
        // kept pages.
        if (host && body.contains(u"room") && kept->home) {
            for (const QJsonValue &room : kept->home->home.value(u"rooms").toArray()) {
                if (room.toObject().value(u"id") == body.value(u"room"))
                    toChannels(*host, QStringLiteral("room:") + room.toObject().value(u"conversation").toString(),
                               QJsonObject{{QStringLiteral("t"), QStringLiteral("message")}, {QStringLiteral("message"), message}});
            }
        }
        return DoubleReply::json(QJsonObject{{QStringLiteral("message"), message}});
    });
    server.route(QStringLiteral("POST"), QStringLiteral("/api/chat/media"), [kept](const LoggedRequest &request) {
        const QJsonObject body = request.json();
        if (body.value(u"action").toString() == u"begin") {
            // A set plan replaces the computed answer, so a test can dictate any upload plan.
            if (kept->plan)
                return DoubleReply::json(*kept->plan);
            const qint64 bytes = body.value(u"bytes").toInteger();
            // Divides rounding up: 2500 bytes in parts of 1000 give (2500 + 999) / 1000 = 3. An
            // empty or unstated size gives 0 and is raised to 1, so there is always a part to
            // send. partBytes must be above zero.
            const qint64 parts = std::max<qint64>(1, (bytes + kept->partBytes - 1) / kept->partBytes);
            return DoubleReply::json(QJsonObject{{QStringLiteral("upload"), QStringLiteral("up-1")},
                                                 {QStringLiteral("parts"), parts},
                                                 {QStringLiteral("partBytes"), kept->partBytes},
                                                 {QStringLiteral("thumb"), body.value(u"thumb") == QJsonValue(true)}});
        }
        // The key is built from the upload's name, so "up-1" ends as "media-up-1", which a send
        // can then pass as its "media".
        if (body.value(u"action").toString() == u"complete")
            return DoubleReply::json(QJsonObject{{QStringLiteral("media"), QString(QStringLiteral("media-") + body.value(u"upload").toString())}});
        return DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Unknown upload step.")}}, 400);
    });
    // Each part is answered with a tag made from its number, part=2 giving "etag-2"; the bytes
    // themselves are not looked at.
    server.route(QStringLiteral("PUT"), QStringLiteral("/api/chat/media"), [](const LoggedRequest &request) {
        return DoubleReply::json(QJsonObject{{QStringLiteral("etag"),
                                              QString(QStringLiteral("etag-") + request.query.queryItemValue(QStringLiteral("part")))}});
    });
    // Zero or less means no live activity. The timer is a child of the server and so ends with it.
    if (kept->activityMs > 0) {
        auto *timer = new QTimer(&server);
        // The counter is on the heap because the handler is a const lambda: a captured plain int
        // could not be counted up between ticks.
        auto step = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, &server, [kept, host, step] {
            if (!host)
                return;
            // Rooms and direct messages take turns.
            const int n = (*step)++;
            // Halving n gives each kind its own unbroken count: n = 0, 2, 4 are room steps 0, 1, 2
            // and n = 1, 3, 5 are direct steps 0, 1, 2. Passing n itself would skip every second
            // line.
            if (n % 2 == 0)
                roomActivity(*host, *kept, n / 2);
            else
                directActivity(*host, *kept, n / 2);
        });
        timer->start(kept->activityMs);
    }
    return *kept; // kept by the routes, as long as the server keeps them
}

// Rewrites pages that demoChat made, so it has to run after that. It also has to run before
// addDemoChatMedia: the message list of the first peer is replaced here, and attachments added
// earlier would be lost.
void addDemoChatCards(ServerDouble &server, ChatRoutes &routes, const QString &memberId, const QString &memberName,
                      qint64 nowMillis)
{
    const qint64 minute = 60000;
    const QString ana = QStringLiteral("ana-lopez");
    const QString tom = QStringLiteral("tom-chan");
    // Replaces the home's worded reasons with short lower-case keys.
    routes.home.insert(QStringLiteral("reportReasons"), QJsonArray{QStringLiteral("spam"), QStringLiteral("scam"),
                                                                   QStringLiteral("harassment"), QStringLiteral("privacy"),
                                                                   QStringLiteral("other")});
    // Takes seq 6, the place of a plain text in the page made by demoChat, so the numbering of the
    // conversation stays 5, 6, 7.
    QJsonObject shared = message(6, nowMillis - 5 * minute, ana, QStringLiteral("Shared a post from Ana Lopez"));
    shared.insert(QStringLiteral("kind"), QStringLiteral("post"));
    shared.insert(QStringLiteral("share"),
                  QJsonObject{{QStringLiteral("postId"), QStringLiteral("5d0c7a1e-2b3f-4c8d-9e6a-7b1c2d3e4f50")},
                              {QStringLiteral("authorId"), ana},
                              {QStringLiteral("author"), QStringLiteral("Ana Lopez")},
                              {QStringLiteral("authorAvatar"), QStringLiteral("teal")},
                              {QStringLiteral("topic"), QStringLiteral("idea")},
                              {QStringLiteral("symbol"), QStringLiteral("XAUUSD")},
                              {QStringLiteral("direction"), QStringLiteral("long")},
                              {QStringLiteral("entry"), QStringLiteral("2,405.0")},
                              {QStringLiteral("stop"), QStringLiteral("2,392.5")},
                              {QStringLiteral("target"), QStringLiteral("2,440.0")},
                              {QStringLiteral("timeframe"), QStringLiteral("H1")},
                              {QStringLiteral("title"), QStringLiteral("Gold breakout above the Asia range")},
                              {QStringLiteral("text"), QStringLiteral("Buying the retest of 2,405 with the stop under the range.")},
                              {QStringLiteral("verified"), true}});
    // Keeps the seq, time and text of the message it replaces, so the preview in the inbox row
    // still matches the end of the page.
    QJsonObject answer = message(7, nowMillis - 4 * minute, ana, QStringLiteral("Did you see the gold breakout?"));
    answer.insert(QStringLiteral("replyTo"), 5);
    // The quoted message is copied into the answer, so it can be shown without loading the
    // original. Its seq, sender and preview must repeat message 5, which is put into the page
    // below.
    answer.insert(QStringLiteral("reply"), QJsonObject{{QStringLiteral("seq"), 5},
                                                       {QStringLiteral("sender"), memberId},
                                                       {QStringLiteral("name"), memberName},
                                                       {QStringLiteral("kind"), QStringLiteral("text")},
                                                       {QStringLiteral("preview"), QStringLiteral("Morning Ana! Any plan for gold today?")}});
    answer.insert(QStringLiteral("reactions"), QJsonArray{QJsonObject{{QStringLiteral("emoji"), QStringLiteral("🔥")},
                                                                      {QStringLiteral("count"), 2},
                                                                      {QStringLiteral("mine"), true}}});
    // Only the message list is exchanged; peer, conversation and read positions of the existing
    // page survive because the page is read first and stored again.
    QJsonObject anaPage = routes.pages.value(QStringLiteral("peer:") + ana);
    anaPage.insert(QStringLiteral("messages"),
                   QJsonArray{message(5, nowMillis - 40 * minute, memberId, QStringLiteral("Morning Ana! Any plan for gold today?")),
                              shared, answer});
    routes.pages.insert(QStringLiteral("peer:") + ana, anaPage);

    QJsonObject application = message(1, nowMillis - 200 * minute, tom, QString());
    application.insert(QStringLiteral("kind"), QStringLiteral("fund"));
    // This id is all the message says about the application; it must equal the id of the object
    // served further down, or the lookup ends in 404.
    application.insert(QStringLiteral("fund"), QJsonObject{{QStringLiteral("application"), QStringLiteral("app-tom-1")}});
    QJsonObject tomPage = routes.pages.value(QStringLiteral("peer:") + tom);
    QJsonArray tomLines = tomPage.value(u"messages").toArray();
    // It goes to the front because its seq 1 and its time, 200 minutes back, come before the
    // messages 2 and 3 already there. Pages list the oldest message first.
    tomLines.prepend(application);
    tomPage.insert(QStringLiteral("messages"), tomLines);
    routes.pages.insert(QStringLiteral("peer:") + tom, tomPage);

    const QJsonObject tomApplication{{QStringLiteral("id"), QStringLiteral("app-tom-1")},
                                     {QStringLiteral("name"), QStringLiteral("Tom Chan")},
                                     {QStringLiteral("amountCents"), 2500000},
                                     {QStringLiteral("phone"), QStringLiteral("+855 12 345 678")},
                                     {QStringLiteral("telegram"), QStringLiteral("@tomchan")},
                                     {QStringLiteral("status"), QStringLiteral("pending")},
                                     {QStringLiteral("createdAt"), double(nowMillis - 200 * minute)}};
    // The handler holds its own copy of the application, so it does not depend on the routes
    // object. It answers for that one id only.
    server.route(QStringLiteral("GET"), QStringLiteral("/api/fund"), [tomApplication](const LoggedRequest &request) {
        if (request.query.queryItemValue(QStringLiteral("id")) != tomApplication.value(u"id").toString())
            return DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Application not found.")}}, 404);
        return DoubleReply::json(QJsonObject{{QStringLiteral("application"), tomApplication}});
    }, QUrlQuery(QStringLiteral("view=application")));
}

namespace {

// One second of a quiet tone as a WAV file: a sound the platform's player takes in any container.
QByteArray demoTone()
{
    // The loop below makes 8000 * 4 = 32000 samples, which last four seconds at this rate; the
    // voice message that uses the tone states 4000 ms, so the two have to change together.
    const int rate = 8000;
    QByteArray samples;
    for (int i = 0; i < rate * 4; ++i) {
        // A 440 Hz sine wave. The peak of 6000, against the 32767 a 16-bit sample can hold, keeps
        // it quiet and far from overflow.
        const qint16 value = qint16(6000 * std::sin(2 * M_PI * 440 * i / double(rate)));
        // WAV samples are stored low byte first; splitting the value by hand gives that order on
        // any machine.
        samples.append(char(value & 0xFF)).append(char((value >> 8) & 0xFF));
    }
    QByteArray out("RIFF");
    const auto le32 = [&out](quint32 v) {
        for (int b = 0; b < 4; ++b)
            out.append(char((v >> (8 * b)) & 0xFF));
    };
    const auto le16 = [&out](quint16 v) { out.append(char(v & 0xFF)).append(char(v >> 8)); };
    // The RIFF size counts all that follows this field: 36 bytes of header plus the samples, here
    // 36 + 64000 = 64036.
    le32(quint32(36 + samples.size()));
    out.append("WAVEfmt ");
    // The format block is 16 bytes long and its fields have a fixed order: PCM, one channel,
    // samples a second, bytes a second, bytes per sample frame and bits per sample. The later ones
    // follow from the earlier: 8000 samples of 2 bytes make 16000 bytes a second. Changing the
    // rate, the channels or the sample width means changing all that depend on it.
    le32(16);
    le16(1);
    le16(1);
    le32(rate);
    le32(rate * 2);
    le16(2);
    le16(16);
    out.append("data");
    le32(quint32(samples.size()));
    return out + samples;
}

QByteArray demoPhoto(int width, int height)
{
    // A new QImage has undefined pixels; the gradient fill below covers the whole picture, so none
    // of them show.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(0x1F, 0x3B, 0x73));
    sky.setColorAt(1, QColor(0xE8, 0xA8, 0x4C));
    painter.fillRect(image.rect(), sky);
    // The pen grows with the picture: 1200 pixels wide gives 1200 / 150 = 8, and small pictures
    // still get at least 2.
    painter.setPen(QPen(QColor(0x2E, 0xC4, 0x8A), std::max(2, width / 150)));
    QPolygonF line;
    // Makes 25 points from the left edge to the right one. The height factor falls from 0.75 to
    // 0.35, with a small sine wave added; y grows downwards, so the line climbs like a price
    // chart.
    for (int i = 0; i <= 24; ++i)
        line << QPointF(width * i / 24.0, height * (0.75 - 0.4 * i / 24.0 + 0.08 * std::sin(i * 1.3)));
    painter.drawPolyline(line);
    // The painter must be finished with the image before it is saved.
    painter.end();
    QByteArray bytes;
    // The buffer writes straight into bytes, which must therefore be declared before it and
    // outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return bytes;
}

} // namespace

// Adds three attachments to the first peer's conversation and puts their files into the media
// routes. Each key appears twice, in chatFiles and in a message, and the two must match for the
// file to be found. Calling it twice would append the messages a second time.
void addDemoChatMedia(ChatRoutes &routes, MediaRoutes &media, const QString &memberId, qint64 nowMillis)
{
    const qint64 minute = 60000;
    const QString ana = QStringLiteral("ana-lopez");
    const QString key = QStringLiteral("peer:") + ana;
    QJsonObject page = routes.pages.value(key);
    // The page hands out the pass that the media routes hold, so set chatPass before this call; a
    // later change would not reach the page.
    const QString pass = media.chatPass;
    // The usual demo page already has its conversation; the fallback is the id of the same peer's
    // inbox row.
    if (!page.value(u"conversation").isString())
        page.insert(QStringLiteral("conversation"), QStringLiteral("d_ana"));
    page.insert(QStringLiteral("mediaPass"), pass);

    const QByteArray tone = demoTone();
    const QByteArray plan("Weekly plan\n\nGold: buy the retest of 2,405, stop under the range.\nEURUSD: wait for London.\n");
    const QByteArray photo = demoPhoto(1200, 800);
    media.chatFiles.insert(QStringLiteral("voice-ana-1"), StoredMedia{tone, "audio/mp4"});
    media.chatFiles.insert(QStringLiteral("file-me-1"), StoredMedia{plan, "text/plain"});
    media.chatFiles.insert(QStringLiteral("photo-ana-1"), StoredMedia{photo, "image/jpeg"});

    // An attachment is an ordinary message with an empty body whose kind is overwritten and whose
    // file is described under "media".
    const auto attached = [](qint64 seq, qint64 at, const QString &sender, const QString &kind, QJsonObject attachment) {
        QJsonObject m = message(seq, at, sender, QString());
        m.insert(QStringLiteral("kind"), kind);
        m.insert(QStringLiteral("media"), attachment);
        return m;
    };
    // The new messages continue the numbering after 7 and lie 3, 2 and 1 minutes back, so
    // appending them keeps seq and time rising. The byte counts are taken from the real data and
    // so always fit the stored files.
    QJsonArray lines = page.value(u"messages").toArray();
    lines.append(attached(8, nowMillis - 3 * minute, ana, QStringLiteral("voice"),
                       QJsonObject{{QStringLiteral("key"), QStringLiteral("voice-ana-1")},
                                   {QStringLiteral("name"), QStringLiteral("voice-message.m4a")},
                                   {QStringLiteral("mime"), QStringLiteral("audio/mp4")},
                                   {QStringLiteral("bytes"), double(tone.size())},
                                   {QStringLiteral("durationMs"), 4000}}));
    lines.append(attached(9, nowMillis - 2 * minute, memberId, QStringLiteral("file"),
                       QJsonObject{{QStringLiteral("key"), QStringLiteral("file-me-1")},
                                   {QStringLiteral("name"), QStringLiteral("Weekly plan.txt")},
                                   {QStringLiteral("mime"), QStringLiteral("text/plain")},
                                   {QStringLiteral("bytes"), double(plan.size())}}));
    lines.append(attached(10, nowMillis - minute, ana, QStringLiteral("image"),
                       QJsonObject{{QStringLiteral("key"), QStringLiteral("photo-ana-1")},
                                   {QStringLiteral("name"), QStringLiteral("gold-h1.jpg")},
                                   {QStringLiteral("mime"), QStringLiteral("image/jpeg")},
                                   {QStringLiteral("bytes"), double(photo.size())},
                                   {QStringLiteral("width"), 1200},
                                   {QStringLiteral("height"), 800},
                                   {QStringLiteral("thumb"), true}}));
    page.insert(QStringLiteral("messages"), lines);
    routes.pages.insert(key, page);
}

// Picks the bodies of one action from the server's request log, in the order of the log. Tests can
// use it to check what a client posted, including actions that had no effect on the state.
QList<QJsonObject> postedChatActions(const ServerDouble &server, const QString &action)
{
    QList<QJsonObject> out;
    for (const LoggedRequest &r : server.requests(QStringLiteral("/api/chat"))) {
        if (r.method == u"POST" && r.json().value(u"action").toString() == action)
            out.append(r.json());
    }
    return out;
}

// The two installers are tied together here: the live routes get a pointer to the state kept by
// the read route, not to a copy, so a join or a mute shows in the next read. The read route must
// therefore be installed first. The fixed time gives the built-in messages the same timestamps on
// every run.
ChatRoutes &addDemoChat(ServerDouble &server, const QString &memberId)
{
    ChatRoutes &home = addChatRoutes(server, demoChat(memberId, QStringLiteral("Me"), 1000000000));
    ChatLiveRoutes live;
    live.sender = memberId;
    live.home = &home;
    addChatLiveRoutes(server, live);
    return home;
}

// Makes further members reachable: each gets an empty page, so opening the conversation gives an
// empty list and not a 404, and an entry in the member list. No inbox row is added.
void addDemoChatNewcomers(ChatRoutes &routes, const QList<QJsonObject> &profiles)
{
    for (const QJsonObject &profile : profiles) {
        const QString id = profile.value(u"id").toString();
        const QString key = QStringLiteral("peer:") + id;
        // An existing page is left alone, so a conversation that already has messages does not
        // lose them.
        if (!routes.pages.contains(key))
            routes.pages.insert(key, QJsonObject{{QStringLiteral("messages"), QJsonArray{}},
                                                 {QStringLiteral("more"), false},
                                                 {QStringLiteral("peer"), profile},
                                                 {QStringLiteral("conversation"), QString(QStringLiteral("d_") + id)},
                                                 {QStringLiteral("readSeq"), 0},
                                                 {QStringLiteral("seenSeq"), 0}});
        bool listed = false;
        // The list is searched again for each profile, entries added in this call included, so an
        // id given twice is listed once.
        for (const QJsonValue &member : std::as_const(routes.members))
            listed = listed || member.toObject().value(u"id") == id;
        if (!listed)
            routes.members.append(profile);
    }
}

// Builds the complete starting state. All times count back from nowMillis, so the result depends
// only on the arguments. Inbox rows, rooms and pages repeat each other's numbers and texts, so a
// change to one message usually has to be made in its preview as well.
ChatRoutes demoChat(const QString &memberId, const QString &memberName, qint64 nowMillis)
{
    const qint64 minute = 60000;
    const QString ana = QStringLiteral("ana-lopez");
    const QString tom = QStringLiteral("tom-chan");
    const QString team = QStringLiteral("kelvaro-team");

    const QJsonObject gold = room("gold-desk", "r_0a1b2c3d4e5f6071", "Gold desk", "XAUUSD ideas and levels, every session.",
                                  true, 24, nowMillis - 6 * minute, "Watching 2,410 as support into London.");
    const QJsonObject general = room("chatroom-general", "r_1122334455667788", "General", "", true, 118,
                                     nowMillis - 2 * minute, "Good morning, traders!");
    const QJsonObject news = room("chatroom-news", "r_8877665544332211", "Announcements", "", true, 12,
                                  nowMillis - 90 * minute, "Dez 1.4 is out.", "announce");
    const QJsonObject bots = room("chatroom-bots", "r_99aabbccddeeff00", "Bots", "", true, 40, nowMillis - 30 * minute,
                                  "Tressane paused for NFP.");
    // The one room not joined: it has no inbox row and no page, which leaves a room for trying out
    // a join.
    const QJsonObject crypto = room("crypto-corner", "r_abcdefabcdef0123", "Crypto corner", "BTC and ETH swing setups.",
                                    false, 310, nowMillis - 240 * minute, "ETH held the weekly open.");

    const QJsonObject anaProfile = profile("ana-lopez", "Ana Lopez", "teal", QString(kPictures + QStringLiteral("ana-lopez.png")));
    const QJsonObject tomProfile = profile("tom-chan", "Tom Chan", "amber");
    // The helper takes fixed text only, so the member's own id, name and alias are set afterwards.
    // The alias needs this too, as the one derived from the empty id is a bare "@".
    QJsonObject me = profile("", "", "green");
    me.insert(QStringLiteral("id"), memberId);
    me.insert(QStringLiteral("name"), memberName);
    me.insert(QStringLiteral("alias"), QString(QStringLiteral("@") + memberId));
    me.insert(QStringLiteral("canSend"), true);

    // The numbers agree with the page below: lastSeq 7 less readSeq 5 leaves 2 unread, and time,
    // preview and sender are those of message 7.
    const QJsonObject anaItem{{QStringLiteral("id"), QStringLiteral("d_ana")},
                              {QStringLiteral("kind"), QStringLiteral("direct")},
                              {QStringLiteral("title"), QStringLiteral("Ana Lopez")},
                              {QStringLiteral("peer"), anaProfile},
                              {QStringLiteral("lastSeq"), 7},
                              {QStringLiteral("lastAt"), nowMillis - 4 * minute},
                              {QStringLiteral("lastPreview"), QStringLiteral("Did you see the gold breakout?")},
                              {QStringLiteral("lastSender"), ana},
                              {QStringLiteral("readSeq"), 5},
                              {QStringLiteral("unread"), 2}};
    // Read to the end: lastSeq and readSeq are both 3, so nothing is unread.
    const QJsonObject tomItem{{QStringLiteral("id"), QStringLiteral("d_tom")},
                              {QStringLiteral("kind"), QStringLiteral("direct")},
                              {QStringLiteral("title"), QStringLiteral("Tom Chan")},
                              {QStringLiteral("peer"), tomProfile},
                              {QStringLiteral("lastSeq"), 3},
                              {QStringLiteral("lastAt"), nowMillis - 180 * minute},
                              {QStringLiteral("lastPreview"), QStringLiteral("Thanks, that helped a lot.")},
                              {QStringLiteral("lastSender"), memberId},
                              {QStringLiteral("readSeq"), 3},
                              {QStringLiteral("unread"), 0}};

    ChatRoutes routes;
    // The total of 2 is the unread count of the direct rows alone, 2 + 0. The rooms' 3, 4, 0 and 1
    // are not in it, which fits the live activity, where only a direct message raises the total.
    routes.home = QJsonObject{
        {QStringLiteral("enabled"), true},
        {QStringLiteral("me"), me},
        {QStringLiteral("canModerate"), true},
        {QStringLiteral("reactions"), QJsonArray{QStringLiteral("👍"), QStringLiteral("🔥"), QStringLiteral("😂"),
                                                 QStringLiteral("🎯"), QStringLiteral("❤️")}},
        {QStringLiteral("reportReasons"), QJsonArray{QStringLiteral("Spam"), QStringLiteral("Harassment"),
                                                     QStringLiteral("Scam or fraud"), QStringLiteral("Other")}},
        {QStringLiteral("limits"), QJsonObject{{QStringLiteral("body"), 4000}}},
        {QStringLiteral("media"), QJsonObject{{QStringLiteral("enabled"), true},
                                              {QStringLiteral("imageBytes"), 8388608},
                                              {QStringLiteral("fileBytes"), 26214400},
                                              {QStringLiteral("videoBytes"), 67108864},
                                              {QStringLiteral("voiceMs"), 300000}}},
        {QStringLiteral("total"), 2},
        {QStringLiteral("items"), QJsonArray{roomItem(general, 3, false), anaItem, roomItem(gold, 4, false),
                                             roomItem(bots, 0, false), tomItem, roomItem(news, 1, true)}},
        {QStringLiteral("rooms"), QJsonArray{gold, general, news, bots, crypto}},
        {QStringLiteral("chatroom"),
         QJsonObject{{QStringLiteral("title"), QStringLiteral("Kelvaro Chatroom")},
                     {QStringLiteral("line"), QStringLiteral("The Kelvaro community, by topic.")},
                     {QStringLiteral("topics"),
                      QJsonArray{topic("general", "chatroom-general", "General", "Say hello and talk markets.", "chat", "#2864ED"),
                                 topic("news", "chatroom-news", "Announcements", "News from the Kelvaro team.", "megaphone",
                                       "#C77D0A", "announce"),
                                 topic("bots", "chatroom-bots", "Bots", "Hosted bots and Tressane.", "bot", "#7A5AF8")}}}},
    };

    routes.pages.insert(QStringLiteral("peer:") + ana,
                        QJsonObject{{QStringLiteral("messages"),
                                     QJsonArray{message(5, nowMillis - 40 * minute, memberId, QStringLiteral("Morning Ana! Any plan for gold today?")),
                                                message(6, nowMillis - 5 * minute, ana, QStringLiteral("Waiting for London to open first.")),
                                                message(7, nowMillis - 4 * minute, ana, QStringLiteral("Did you see the gold breakout?"))}},
                                    {QStringLiteral("more"), false},
                                    {QStringLiteral("peer"), anaProfile},
                                    {QStringLiteral("conversation"), QStringLiteral("d_ana")},
                                    {QStringLiteral("readSeq"), 5},
                                    {QStringLiteral("seenSeq"), 5},
                                    {QStringLiteral("presence"), QJsonObject{{QStringLiteral("online"), true}}}});
    // Starts at seq 2, which leaves 1 free for the application that addDemoChatCards puts in
    // front.
    routes.pages.insert(QStringLiteral("peer:") + tom,
                        QJsonObject{{QStringLiteral("messages"),
                                     QJsonArray{message(2, nowMillis - 190 * minute, tom, QStringLiteral("How do you set the risk manager per trade?")),
                                                message(3, nowMillis - 180 * minute, memberId, QStringLiteral("Thanks, that helped a lot."))}},
                                    {QStringLiteral("more"), false},
                                    {QStringLiteral("peer"), tomProfile},
                                    {QStringLiteral("conversation"), QStringLiteral("d_tom")},
                                    {QStringLiteral("readSeq"), 3},
                                    {QStringLiteral("seenSeq"), 3}});
    // Pairs each joined room with its latest messages, as sender and text. The final text must be
    // the same as the room's preview above.
    const QList<QPair<QJsonObject, QList<QPair<QString, QString>>>> roomPages{
        {gold, {{ana, QStringLiteral("Asia held the range again.")}, {team, QStringLiteral("Watching 2,410 as support into London.")}}},
        {general, {{tom, QStringLiteral("Hi all, first week on Dez.")}, {team, QStringLiteral("Good morning, traders!")}}},
        {news, {{team, QStringLiteral("Dez 1.4 is out.")}}},
        {bots, {{team, QStringLiteral("Tressane paused for NFP.")}}},
    };
    for (const auto &[roomMap, lines] : roomPages) {
        QJsonArray list;
        const qint64 last = roomMap.value(u"lastSeq").toInteger();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // Counts back from the room's lastSeq so that the final line carries it: with lastSeq
            // 118 and two lines the messages are 117 and 118, the first one a minute before lastAt
            // and the second exactly at it.
            const qint64 seq = last - lines.size() + 1 + i;
            list.append(message(seq, roomMap.value(u"lastAt").toInteger() - (lines.size() - 1 - i) * minute,
                                lines.at(i).first, lines.at(i).second));
        }
        // Keyed by the room's id, as targetOf expects. "more" is true because messages with lower
        // numbers are implied but not listed.
        routes.pages.insert(QStringLiteral("room:") + roomMap.value(u"id").toString(),
                            QJsonObject{{QStringLiteral("messages"), list},
                                        {QStringLiteral("more"), true},
                                        {QStringLiteral("room"), roomMap},
                                        {QStringLiteral("conversation"), roomMap.value(u"conversation")}});
    }
    routes.members = QJsonArray{anaProfile, tomProfile, profile("mia-park", "Mia Park", "pink"),
                                profile("raj-singh", "Raj Singh", "purple"),
                                profile("kelvaro-team", "Kelvaro Team", "blue", QJsonValue::Null, true)};
    // The id is what an unblock action must send as its peer for the entry to go away.
    routes.blocks = QJsonArray{profile("spam-bot-77", "Fast Profits 77", "red")};
    // A line in a report's snapshot names its sender by display name, not by id as a page message
    // does, and has its own "deleted" flag.
    const auto snapshotLine = [](qint64 seq, const char *name, const char *body, const char *kind = "text") {
        return QJsonObject{{QStringLiteral("seq"), seq},
                           {QStringLiteral("name"), QString::fromUtf8(name)},
                           {QStringLiteral("kind"), QString::fromUtf8(kind)},
                           {QStringLiteral("body"), QString::fromUtf8(body)},
                           {QStringLiteral("deleted"), false}};
    };
    // The first report points at message 117 and shows it with one neighbour on each side, 116 to
    // 118. The second covers the other shapes: no note, a direct conversation, and an image whose
    // body is empty.
    routes.reports = QJsonArray{
        QJsonObject{{QStringLiteral("id"), QStringLiteral("rep-1")},
                    {QStringLiteral("reason"), QStringLiteral("scam")},
                    {QStringLiteral("note"), QStringLiteral("Asks everyone to send USDT.")},
                    {QStringLiteral("target_name"), QStringLiteral("Fast Profits 77")},
                    {QStringLiteral("target_alias"), QStringLiteral("@spam-bot-77")},
                    {QStringLiteral("reporter_name"), QStringLiteral("Ana Lopez")},
                    {QStringLiteral("conversation_kind"), QStringLiteral("room")},
                    {QStringLiteral("message_seq"), 117},
                    {QStringLiteral("snapshot"),
                     QJsonObject{{QStringLiteral("messages"),
                                  QJsonArray{snapshotLine(116, "Tom Chan", "Hi all, first week on Dez."),
                                             snapshotLine(117, "Fast Profits 77", "Double your account in a week, DM me and send USDT."),
                                             snapshotLine(118, "Kelvaro Team", "Good morning, traders!")}}}}},
        QJsonObject{{QStringLiteral("id"), QStringLiteral("rep-2")},
                    {QStringLiteral("reason"), QStringLiteral("spam")},
                    {QStringLiteral("target_name"), QStringLiteral("Raj Singh")},
                    {QStringLiteral("target_alias"), QStringLiteral("@raj-singh")},
                    {QStringLiteral("reporter_name"), QStringLiteral("Tom Chan")},
                    {QStringLiteral("conversation_kind"), QStringLiteral("direct")},
                    {QStringLiteral("message_seq"), 4},
                    {QStringLiteral("snapshot"),
                     QJsonObject{{QStringLiteral("messages"),
                                  QJsonArray{snapshotLine(4, "Raj Singh", "", "image")}}}}},
    };
    // The file name must be the one at the end of the first peer's photo path. It has to be in the
    // state before addChatRoutes runs, which makes the picture routes from this map.
    routes.pictures.insert(QStringLiteral("ana-lopez.png"), chatPortraitPng());
    return routes;
}

} // namespace dez::testing
