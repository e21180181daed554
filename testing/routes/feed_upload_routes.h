#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace dez::testing {

class ServerDouble;
struct MediaRoutes;

// One upload the double has begun.
struct DoubleUpload {
    QJsonObject begin;           // the begin body as received
    QHash<int, QByteArray> parts; // by part number
    QByteArray thumb;
    bool completed = false;
};

// The chunked upload of feed media on "/api/kelvaro-feed/media": POST "action" "begin" plans
// parts of partBytes (all the file in ceil(bytes / partBytes) parts) and asks for the thumbnail
// when the body offers one; PUT "upload" and "part" stores a part and answers its "etag" ("e"
// and the part number); POST "action" "complete" joins the parts, checks that they make the file
// announced and that the etags match, and answers the storage key in "media". A finished file
// is served by the media routes when they are given. A bad request is answered 400 with "error".
struct FeedUploadRoutes {
    qint64 partBytes = 5 * 1024 * 1024;
    QHash<QString, DoubleUpload> uploads; // by upload id
    QList<QString> stored;                // storage keys in completion order
    MediaRoutes *media = nullptr;
    int made = 0;
};

FeedUploadRoutes &addFeedUploadRoutes(ServerDouble &server, FeedUploadRoutes routes);

} // namespace dez::testing
