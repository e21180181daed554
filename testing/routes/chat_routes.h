#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace dez::testing {

class ServerDouble;
struct LoggedRequest;
struct MediaRoutes;

// The chat paths of the server double: GET "/api/chat" answers the chat home (with the query
// "chatroom" = "1" it carries the chatroom) and, with "view" = "messages" and a "peer" or
// "room", the newest page of that conversation; with "view" = "members" (and "q", matched in
// names and aliases), "reports" or "blocks" the lists below under "items"; the member pictures
// under "/api/creators/media/" are served as PNG files.
struct ChatRoutes {
    QJsonObject home;
    QJsonArray members; // profiles the member search finds
    QJsonArray reports; // open reports, for moderators
    QJsonArray blocks;  // profiles the member blocked
    // Conversation pages by target: "peer:" or "room:" followed by the id.
    QHash<QString, QJsonObject> pages;
    // Picture files by their path under "/api/creators/media/".
    QHash<QString, QByteArray> pictures;
};

// Installs the routes; the data they answer from stays changeable through the reference.
ChatRoutes &addChatRoutes(ServerDouble &server, ChatRoutes routes);

// The cards of the demo's conversations: Ana shares her gold idea with a reply and reactions, Tom's
// thread opens with his private fund application, read through GET "/api/fund" with "view" =
// "application" and its "id"; the report reasons become the server's codes.
void addDemoChatCards(ServerDouble &server, ChatRoutes &routes, const QString &memberId, const QString &memberName,
                      qint64 nowMillis);

// A member's chat for the demo run: two direct conversations, a desk room, the chatroom with
// three topics and a room still to join, with their newest messages, stamped around the moment.
ChatRoutes demoChat(const QString &memberId, const QString &memberName, qint64 nowMillis);

// The live side of chat: the hub "/api/chat/socket" and the channels "/api/chat/channel" (the
// lobby and the rooms' channels, told apart by "name"), which answer every {"t": "ping"} with a
// {"t": "pong"}; their grant renewals (GET of the same path with "renew" = "1" answers {"grant"});
// the chat actions POST "/api/chat" ("send" answers the accepted message under the next seq and
// repeats it on the room's channels; "join", "leave", "mute", "hide", "unblock", "room-create" and
// "moderate" change the home and lists they name; every other action answers {}); and the chunked upload of
// "/api/chat/media" (POST "begin" answers the plan, each PUT part an "etag", POST "complete" the
// media id).
struct ChatLiveRoutes {
    QList<QJsonObject> hubOnOpen;   // sent on every hub connect
    QList<QJsonObject> lobbyOnOpen; // sent on every lobby connect
    QString grant = QStringLiteral("chat-grant-1");
    QString sender;                 // the member whose sends are accepted
    qint64 nextSeq = 1000;
    qint64 partBytes = 1048576;     // the plan cuts the data into parts of this size
    std::optional<QJsonObject> plan; // answered to "begin" instead, as it is
    // Every few seconds while above 0, in turns: the first joined room of the chat home has a new
    // message, told on the lobby and the room's channels, or the peer of the first direct
    // conversation writes, told on the hub.
    int activityMs = 0;
    ChatRoutes *home = nullptr;     // the rooms and pages the activity moves on
};

// Installs the live routes; the data they answer from stays changeable through the reference.
ChatLiveRoutes &addChatLiveRoutes(ServerDouble &server, ChatLiveRoutes live);

// The demo chat of a member with its live routes (the member's sends accepted), for tests; the
// home and the lists stay changeable through the reference.
ChatRoutes &addDemoChat(ServerDouble &server, const QString &memberId);

// Members the demo member has not talked to yet, as the server sends their profiles: each gets an
// empty first page, so messaging one opens a new conversation, and members already listed stay
// listed once in the member search.
void addDemoChatNewcomers(ChatRoutes &routes, const QList<QJsonObject> &profiles);

// Ana's voice note, a file of the member's and Ana's photo in her conversation, with the media
// routes' chat pass as its media pass and the files among the media routes' chat files.
void addDemoChatMedia(ChatRoutes &routes, MediaRoutes &media, const QString &memberId, qint64 nowMillis);

// Sends the frame on every open lobby channel (the feed's live events travel there).
// With `reaches`, only to the lobby sockets whose opening request it takes (one member's, say).
void sendLobbyFrame(ServerDouble &server, const QJsonObject &frame,
                    const std::function<bool(const LoggedRequest &)> &reaches = {});

// The bodies of the chat actions the client posted, in order, of one "action".
QList<QJsonObject> postedChatActions(const ServerDouble &server, const QString &action);

// A small square PNG portrait, for the pictures of the demo and of tests.
QByteArray chatPortraitPng();

} // namespace dez::testing
