#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>

namespace dez::testing {

class ServerDouble;

// One stored file of the double's media paths.
struct StoredMedia {
    QByteArray bytes;
    QByteArray mime;
};

// The media paths of the server double: GET "/api/kelvaro-feed" with "mediaPass" = "1" answers
// the feed's media map (the pass, its expiry and the limits); GET "/api/kelvaro-feed/media"
// serves a feed file by "k" to the pass "t"; GET "/api/chat/media" serves a chat attachment by
// "k" with a conversation "c" to the chat pass "t". A wrong pass is answered 403, an unknown key 404.
struct MediaRoutes {
    QString feedPass = QStringLiteral("feed-pass-1");
    qint64 feedPassExpiresAt = 0; // 0: an hour after each read
    QJsonObject feedLimits;       // merged into the media map
    QHash<QString, StoredMedia> feedFiles;
    QString chatPass = QStringLiteral("chat-pass-1");
    QHash<QString, StoredMedia> chatFiles;
};

MediaRoutes &addMediaRoutes(ServerDouble &server, MediaRoutes routes);

// The demo's media: the feed's pass with the server's usual limits and the GIF service settings
// of the demo's GIF double, a photo for the feed and a picture attachment for chat.
MediaRoutes demoMedia();

} // namespace dez::testing
