/*
 * Hands out media passes and serves stored files to requests that carry the right one. A client
 * first reads the media map for the feed's pass, then asks for files by key with that pass; chat
 * has its own pass and its own files. All handlers share one MediaRoutes, so changes through the
 * reference that addMediaRoutes returns show in the next answer.
 */
#include "testing/routes/media_routes.h"

#include "testing/routes/chat_routes.h"
#include "testing/routes/gif_routes.h"
#include "testing/server_double.h"

#include <QDateTime>

#include <memory>

namespace dez::testing {

namespace {

DoubleReply served(const QHash<QString, StoredMedia> &files, const QString &pass, const LoggedRequest &request)
{
    // The second test matters when no pass is set: a request without "t" would otherwise equal the
    // empty pass and get in. The pass is checked before the key, so a wrong pass gives 403 even
    // for an unknown file.
    if (request.query.queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded) != pass || pass.isEmpty())
        return DoubleReply::text("This media link has expired.", 403);
    // Full decoding lets a key such as "feed/demo/desk-photo" match when its slashes arrive as
    // %2F.
    const auto file = files.constFind(request.query.queryItemValue(QStringLiteral("k"), QUrl::FullyDecoded));
    if (file == files.constEnd())
        return DoubleReply::text("Not found.", 404);
    return DoubleReply::text(file->bytes, 200, file->mime);
}

} // namespace

MediaRoutes &addMediaRoutes(ServerDouble &server, MediaRoutes routes)
{
    auto state = std::make_shared<MediaRoutes>(std::move(routes));
    server.route(
        QStringLiteral("GET"), QStringLiteral("/api/kelvaro-feed"),
        [state](const LoggedRequest &) {
            // A copy, so the stored limits stay as they are. The pass and its expiry go in last
            // and win over limits of the same name.
            QJsonObject media = state->feedLimits;
            media.insert(QStringLiteral("pass"), state->feedPass);
            media.insert(QStringLiteral("passExpiresAt"),
                         state->feedPassExpiresAt ? state->feedPassExpiresAt
                                                  : QDateTime::currentMSecsSinceEpoch() + 3600000);
            return DoubleReply::json(QJsonObject{{QStringLiteral("media"), media}});
        },
        QUrlQuery(QStringLiteral("mediaPass=1")));
    server.route(QStringLiteral("GET"), QStringLiteral("/api/kelvaro-feed/media"),
                 [state](const LoggedRequest &request) { return served(state->feedFiles, state->feedPass, request); });
    server.route(QStringLiteral("GET"), QStringLiteral("/api/chat/media"), [state](const LoggedRequest &request) {
        // Only the presence of a conversation is asked for; its value is not compared with the
        // file. Without one the answer is 404, even with the right pass.
        if (request.query.queryItemValue(QStringLiteral("c")).isEmpty())
            return DoubleReply::text("Not found.", 404);
        return served(state->chatFiles, state->chatPass, request);
    });
    return *state;
}

MediaRoutes demoMedia()
{
    MediaRoutes routes;
    routes.feedPass = QStringLiteral("demo-feed-pass");
    // The byte limits are whole MiB: 8 for an image, 100 for a video, 40 for a story video, 2 for
    // voice and 4 for a GIF. Videos may run five minutes, story videos and voice one.
    routes.feedLimits = QJsonObject{{QStringLiteral("photos"), 4},
                                    {QStringLiteral("imageBytes"), 8388608},
                                    {QStringLiteral("videoMs"), 300000},
                                    {QStringLiteral("storyVideoMs"), 60000},
                                    {QStringLiteral("videoBytes"), 104857600},
                                    {QStringLiteral("storyVideoBytes"), 41943040},
                                    {QStringLiteral("voiceMs"), 60000},
                                    {QStringLiteral("voiceBytes"), 2097152},
                                    {QStringLiteral("gifBytes"), 4194304},
                                    {QStringLiteral("gifs"), QJsonObject{{QStringLiteral("source"), QStringLiteral("klipy")},
                                                                         {QStringLiteral("key"), demoGifKey()},
                                                                         {QStringLiteral("customer"), demoGifCustomer()},
                                                                         {QStringLiteral("filter"), QStringLiteral("medium")}}}};
    // The key is what a request must send as "k". Feed and chat look in separate tables, so this
    // key is unknown to the chat path.
    routes.feedFiles.insert(QStringLiteral("feed/demo/desk-photo"), StoredMedia{chatPortraitPng(), "image/png"});
    routes.chatPass = QStringLiteral("demo-chat-pass");
    routes.chatFiles.insert(QStringLiteral("chat/demo/desk-photo"), StoredMedia{chatPortraitPng(), "image/png"});
    return routes;
}

} // namespace dez::testing
