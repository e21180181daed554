/*
 * Plays the server's side of a chunked upload in memory: "begin" hands out an id, PUT requests
 * fill the numbered parts in any order, and "complete" joins them and files the result under a
 * storage key. The POST and PUT handlers share one FeedUploadRoutes state, so what one stores the
 * other finds by upload id. An upload takes data only between its "begin" and its first successful
 * "complete".
 */
#include "testing/routes/feed_upload_routes.h"

#include "testing/routes/media_routes.h"
#include "testing/server_double.h"

#include <QJsonArray>

#include <memory>

namespace dez::testing {

namespace {

DoubleReply refused(const char *sentence)
{
    return DoubleReply::json(QJsonObject{{QStringLiteral("error"), QString::fromUtf8(sentence)}}, 400);
}

// Opens an upload and keeps the whole body with it, because complete() later reads "bytes" and
// "mime" from there.
DoubleReply begin(FeedUploadRoutes &state, const QJsonObject &body)
{
    const QString use = body.value(u"use").toString();
    const QString kind = body.value(u"kind").toString();
    // A missing or non-numeric "bytes" becomes -1 and is refused by the check below, as zero is.
    const qint64 bytes = qint64(body.value(u"bytes").toDouble(-1));
    if ((use != u"post" && use != u"story" && use != u"reply") || kind.isEmpty() || bytes < 1)
        return refused("This attachment could not be sent.");
    const QString id = QStringLiteral("up-%1").arg(++state.made);
    state.uploads.insert(id, DoubleUpload{body, {}, {}, false});
    // Division rounded up: with parts of 5242880 bytes, a file of 5242880 is one part and a file
    // of 5242881 is two.
    const qint64 parts = (bytes + state.partBytes - 1) / state.partBytes;
    return DoubleReply::json(QJsonObject{{QStringLiteral("upload"), id},
                                         {QStringLiteral("parts"), parts},
                                         {QStringLiteral("partBytes"), state.partBytes},
                                         {QStringLiteral("thumb"), body.value(u"thumb") == QJsonValue(true)}});
}

// Each refusal comes before `completed` is set, so the upload stays open and the client can send
// what is lacking and complete again.
DoubleReply complete(FeedUploadRoutes &state, const QJsonObject &body)
{
    const QString id = body.value(u"upload").toString();
    auto upload = state.uploads.find(id);
    if (upload == state.uploads.end() || upload->completed)
        return refused("This upload is not open.");
    const qint64 bytes = qint64(upload->begin.value(u"bytes").toDouble());
    const int parts = int((bytes + state.partBytes - 1) / state.partBytes);
    // A file of one part needs no etag list; its size is still checked below.
    if (parts > 1) {
        const QJsonArray listed = body.value(u"parts").toArray();
        if (listed.size() != parts)
            return refused("Some parts are missing.");
        for (int n = 1; n <= parts; ++n) {
            const QJsonObject entry = listed.at(n - 1).toObject();
            // The list must be in part order: entry 0 names part 1 with "e1", entry 1 part 2 with
            // "e2".
            if (entry.value(u"part").toInt() != n || entry.value(u"etag") != QJsonValue(QStringLiteral("e%1").arg(n)))
                return refused("Some parts are missing.");
        }
    }
    QByteArray file;
    // value() gives an empty array for a part never sent, so a gap shows as a wrong total size.
    for (int n = 1; n <= parts; ++n)
        file += upload->parts.value(n);
    if (file.size() != bytes)
        return refused("Some parts are missing.");
    upload->completed = true;
    const QString key = QStringLiteral("feed/up/%1").arg(id);
    state.stored.append(key);
    if (state.media) {
        state.media->feedFiles.insert(key, StoredMedia{file, upload->begin.value(u"mime").toString().toUtf8()});
        if (!upload->thumb.isEmpty())
            state.media->feedFiles.insert(key + QStringLiteral(".t"), StoredMedia{upload->thumb, "image/jpeg"});
    }
    return DoubleReply::json(QJsonObject{{QStringLiteral("media"), key}});
}

} // namespace

FeedUploadRoutes &addFeedUploadRoutes(ServerDouble &server, FeedUploadRoutes routes)
{
    // Both handlers hold this pointer, so the returned reference stays valid as long as the server
    // keeps either route.
    auto state = std::make_shared<FeedUploadRoutes>(std::move(routes));
    const QString path = QStringLiteral("/api/kelvaro-feed/media");
    server.route(QStringLiteral("POST"), path, [state](const LoggedRequest &request) {
        const QJsonObject body = request.json();
        const QString action = body.value(u"action").toString();
        if (action == u"begin")
            return begin(*state, body);
        if (action == u"complete")
            return complete(*state, body);
        return refused("Unknown action.");
    });
    server.route(QStringLiteral("PUT"), path, [state](const LoggedRequest &request) {
        if (request.header("content-type") != "application/octet-stream")
            return refused("This attachment could not be sent.");
        auto upload = state->uploads.find(request.query.queryItemValue(QStringLiteral("upload")));
        if (upload == state->uploads.end() || upload->completed)
            return refused("This upload is not open.");
        const QString part = request.query.queryItemValue(QStringLiteral("part"));
        if (part == u"thumb") {
            upload->thumb = request.body;
            return DoubleReply::json(QJsonObject{});
        }
        bool ok = false;
        const int n = part.toInt(&ok);
        if (!ok || n < 1)
            return refused("This part is not planned.");
        // Sending a part number again replaces its earlier bytes, so a retry does not lengthen the
        // file.
        upload->parts.insert(n, request.body);
        return DoubleReply::json(QJsonObject{{QStringLiteral("etag"), QStringLiteral("e%1").arg(n)}});
    });
    return *state;
}

} // namespace dez::testing
