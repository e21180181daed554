#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace dez::testing {

class ServerDouble;

// The chat paths of the server double: GET "/api/chat" answers the chat home (with the query
// "chatroom" = "1" it carries the chatroom) and, with "view" = "messages" and a "peer" or
// "room", the newest page of that conversation; the member pictures under
// "/api/creators/media/" are served as PNG files.
struct ChatRoutes {
    QJsonObject home;
    // Conversation pages by target: "peer:" or "room:" followed by the id.
    QHash<QString, QJsonObject> pages;
    // Picture files by their path under "/api/creators/media/".
    QHash<QString, QByteArray> pictures;
};

// Installs the routes; the data they answer from stays changeable through the reference.
ChatRoutes &addChatRoutes(ServerDouble &server, ChatRoutes routes);

// A member's chat for the demo run: two direct conversations, a desk room, the chatroom with
// three topics and a room still to join, with their newest messages, stamped around the moment.
ChatRoutes demoChat(const QString &memberId, const QString &memberName, qint64 nowMillis);

// A small square PNG portrait, for the pictures of the demo and of tests.
QByteArray chatPortraitPng();

} // namespace dez::testing
