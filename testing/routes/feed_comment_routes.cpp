/*
 * Answers reading, adding and removing comments on the feed's posts, keeping one list per post id
 * with the newest comment first. The GET and POST handlers decide whether a request concerns
 * comments and pass the rest on; the helpers then look the post up in the linked feed and answer
 * 404 if it is gone. Adding and removing write the new list length back into the post, so the
 * feed's own answers show the same count. The feed and media pointers refer to state owned
 * elsewhere, which must outlive the routes.
 */
#include "testing/routes/feed_comment_routes.h"

#include "testing/routes/feed_routes.h"
#include "testing/routes/media_routes.h"
#include "testing/server_double.h"

#include <QDateTime>
#include <QJsonArray>

#include <memory>

namespace dez::testing {

namespace {

// The feed itself is read on this path too, which is why both handlers must pass on what is not
// theirs.
const QString kCommentPath = QStringLiteral("/api/kelvaro-feed");

// A missing or non-string field reads as an empty string, which the code below treats as absent.
QString commentText(const QJsonObject &map, const char *key)
{
    return map.value(QLatin1String(key)).toString();
}

// Returns null both without a linked feed and for an unknown post, so after a non-null result the
// callers may use routes.feed unchecked. The pointer leads into the feed's own list and holds only
// until that list changes.
QJsonObject *commentPost(FeedCommentRoutes &routes, const QString &postId)
{
    if (!routes.feed)
        return nullptr;
    for (QJsonObject &post : routes.feed->posts) {
        if (commentText(post, "id") == postId)
            return &post;
    }
    return nullptr;
}

// Takes the count from the list's size instead of adding or subtracting one, so it cannot drift.
// It must run after the list has changed, and it does nothing for an unknown post.
void countComments(FeedCommentRoutes &routes, const QString &postId)
{
    if (QJsonObject *post = commentPost(routes, postId))
        post->insert(QStringLiteral("commentCount"), routes.comments.value(postId).size());
}

DoubleReply noPost()
{
    return DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("This post is no longer available.")}},
                             404);
}

DoubleReply readComments(FeedCommentRoutes &routes, const QUrlQuery &query)
{
    const QString postId = query.queryItemValue(QStringLiteral("post"), QUrl::FullyDecoded);
    if (!commentPost(routes, postId))
        return noPost();
    const QList<QJsonObject> all = routes.comments.value(postId);
    bool numeric = false;
    const QString before = query.queryItemValue(QStringLiteral("before"));
    // The cursor is an offset into the list. With a page size of 5 and 12 comments, an empty
    // cursor gives items 0 to 4 and the next cursor "5"; "10" gives items 10 and 11, and as 15 is
    // not below 12 the next cursor is empty, which marks the end.
    const int start = before.isEmpty() ? 0 : before.toInt(&numeric);
    QJsonArray items;
    // A cursor that is not a number starts the loop at the list's end and yields no items; max
    // keeps a negative one from indexing before the list.
    for (int i = numeric || before.isEmpty() ? std::max(0, start) : int(all.size()); i < all.size() && i < start + routes.pageSize; ++i)
        items.append(all.at(i));
    const int next = start + routes.pageSize;
    return DoubleReply::json(QJsonObject{{QStringLiteral("items"), items},
                                         {QStringLiteral("nextCursor"), next < all.size() ? QString::number(next) : QString()}});
}

// Describes a file uploaded earlier under this key. Without media routes or with an unknown key
// there is no value, which takeComment turns into a 400.
std::optional<QJsonObject> uploadedMedia(const FeedCommentRoutes &routes, const QString &key)
{
    if (!routes.media || !routes.media->feedFiles.contains(key))
        return std::nullopt;
    const StoredMedia &file = routes.media->feedFiles.value(key);
    // The stored type alone decides the kind: audio is a voice note, anything else counts as a
    // GIF.
    const bool voice = file.mime.startsWith("audio/");
    QJsonObject media{{QStringLiteral("kind"), voice ? QStringLiteral("voice") : QStringLiteral("gif")},
                      {QStringLiteral("key"), key},
                      {QStringLiteral("mime"), QString::fromLatin1(file.mime)},
                      {QStringLiteral("bytes"), qint64(file.bytes.size())}};
    if (voice) {
        // The audio is not measured; every voice note gets the configured length.
        media.insert(QStringLiteral("durationMs"), routes.voiceMs);
    } else if (file.bytes.size() >= 10) {
        // A GIF stores its width in bytes 6 and 7 and its height in bytes 8 and 9, low byte first,
        // hence the minimum of 10 bytes. Bytes 0x40 0x01 give 64 + 256 = 320. The quint8 cast
        // matters because char may be signed, and a byte above 127 would turn negative and spoil
        // the sum. Shorter files get no size.
        const auto at = [&file](int i) { return int(quint8(file.bytes.at(i))); };
        media.insert(QStringLiteral("width"), at(6) | (at(7) << 8));
        media.insert(QStringLiteral("height"), at(8) | (at(9) << 8));
    }
    return media;
}

// The checks run in a fixed order: post, repeated id, attachment, then emptiness. No comment is
// stored until all have passed, so a refused request leaves the count as it was.
DoubleReply takeComment(FeedCommentRoutes &routes, const QJsonObject &body)
{
    const QString postId = commentText(body, "postId");
    if (!commentPost(routes, postId))
        return noPost();
    const QString id = commentText(body, "id");
    // The reference stays valid to the end because nothing below inserts another post into the
    // hash.
    QList<QJsonObject> &list = routes.comments[postId];
    // The same client id again: the comment taken the first time.
    for (const QJsonObject &comment : std::as_const(list)) {
        // An empty id must not match: comments without a clientId, such as the seeded ones, also
        // read as empty, and a new comment would be answered with an old one.
        if (!id.isEmpty() && commentText(comment, "clientId") == id)
            return DoubleReply::json(QJsonObject{{QStringLiteral("comment"), comment},
                                                 {QStringLiteral("commentCount"), list.size()}});
    }
    const QString text = commentText(body, "body").trimmed();
    QJsonObject media;
    // A gif object wins over an upload key when both are sent, and its kind is set here whatever
    // the client wrote.
    if (body.value(u"gif").isObject()) {
        media = body.value(u"gif").toObject();
        media.insert(QStringLiteral("kind"), QStringLiteral("gif"));
    } else if (body.contains(QStringLiteral("media"))) {
        const std::optional<QJsonObject> stored = uploadedMedia(routes, commentText(body, "media"));
        if (!stored)
            return DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Attach it again.")}}, 400);
        media = *stored;
    }
    // The text was trimmed, so spaces alone count as empty; an attachment without text is
    // accepted.
    if (text.isEmpty() && media.isEmpty())
        return DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Write a reply first.")}}, 400);
    // A positive nowMillis pins the time, which makes ids and timestamps repeatable; otherwise the
    // system clock is used.
    const qint64 now = routes.nowMillis > 0 ? routes.nowMillis : QDateTime::currentMSecsSinceEpoch();
    // The author is the feed's member, never someone named in the request body.
    const QJsonObject member = routes.feed->members.value(routes.feed->memberId);
    QJsonObject author{{QStringLiteral("id"), routes.feed->memberId},
                       {QStringLiteral("name"), routes.feed->memberName},
                       {QStringLiteral("avatar"), member.value(u"avatar")}};
    // The id joins the time and the list's next size: at time 1000 with two comments present it is
    // "c-1000-3", so two additions in a row differ even within one millisecond.
    QJsonObject comment = feedCommentOf(QStringLiteral("c-") + QString::number(now) + u'-' + QString::number(list.size() + 1),
                                        author, text, now, true);
    comment.insert(QStringLiteral("clientId"), id);
    if (!media.isEmpty())
        comment.insert(QStringLiteral("media"), media);
    QJsonArray mentions;
    for (const QJsonValue &mentioned : body.value(u"mentions").toArray()) {
        const QString who = mentioned.toString();
        // The name comes from the feed's members, not from the client; an id without a known name
        // is dropped silently.
        const QString name = commentText(routes.feed->members.value(who), "name");
        if (!name.isEmpty())
            mentions.append(QJsonObject{{QStringLiteral("id"), who}, {QStringLiteral("name"), name}});
    }
    if (!mentions.isEmpty())
        comment.insert(QStringLiteral("mentions"), mentions);
    // Goes to the front, as the pages are read newest first, and before the count is taken from
    // the list.
    list.prepend(comment);
    countComments(routes, postId);
    return DoubleReply::json(QJsonObject{{QStringLiteral("comment"), comment}, {QStringLiteral("commentCount"), list.size()}});
}

// Ownership is judged by the stored authorId, not by the "mine" flag. The loop returns right after
// removing, so the shifted indexes are never used.
DoubleReply dropComment(FeedCommentRoutes &routes, const QJsonObject &body)
{
    const QString postId = commentText(body, "postId");
    const QString commentId = commentText(body, "commentId");
    if (!commentPost(routes, postId))
        return noPost();
    QList<QJsonObject> &list = routes.comments[postId];
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (commentText(list.at(i), "id") != commentId)
            continue;
        if (commentText(list.at(i), "authorId") != routes.feed->memberId)
            return DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("You can only remove your own comments.")}},
                                     403);
        list.removeAt(i);
        countComments(routes, postId);
        return DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("commentCount"), list.size()}});
    }
    return DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("This comment is no longer there.")}},
                             404);
}

} // namespace

// Builds the one comment shape that posted and seeded comments share. An author field that is
// missing is undefined, which QJsonObject leaves out: an author without a badge gives no
// authorBadge key.
QJsonObject feedCommentOf(const QString &id, const QJsonObject &author, const QString &body, qint64 createdAt, bool mine)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("author"), author.value(u"name")},
                       {QStringLiteral("authorId"), author.value(u"id")},
                       {QStringLiteral("authorAvatar"), author.value(u"avatar")},
                       {QStringLiteral("authorBadge"), author.value(u"badge")},
                       {QStringLiteral("mine"), mine},
                       {QStringLiteral("createdAt"), createdAt},
                       {QStringLiteral("body"), body}};
}

FeedCommentRoutes &addFeedCommentRoutes(ServerDouble &server, FeedCommentRoutes routes)
{
    // Both handlers and the returned reference use this one heap copy, so a caller can still fill
    // in comments afterwards, as the demo does. The reference is good for as long as the server
    // keeps the routes.
    auto state = std::make_shared<FeedCommentRoutes>(std::move(routes));
    server.route(QStringLiteral("GET"), kCommentPath, [state](const LoggedRequest &request) {
        // A request with mediaPass is not a comment read, even when it names a post.
        if (!request.query.hasQueryItem(QStringLiteral("post")) || request.query.hasQueryItem(QStringLiteral("mediaPass")))
            return DoubleReply::passedOn();
        return readComments(*state, request.query);
    });
    server.route(QStringLiteral("POST"), kCommentPath, [state](const LoggedRequest &request) {
        const QJsonObject body = request.json();
        const QString action = commentText(body, "action");
        if (action == u"comment")
            return takeComment(*state, body);
        // A delete without a commentId is not about a comment, so it goes on to the next route.
        if (action == u"delete" && !commentText(body, "commentId").isEmpty())
            return dropComment(*state, body);
        return DoubleReply::passedOn();
    });
    return *state;
}

// Seeds the feed's first post with twelve comments, so the feed must already have its posts;
// without any, nothing is added.
void addDemoFeedComments(FeedCommentRoutes &routes, qint64 nowMillis, const QString &gifOrigin)
{
    if (!routes.feed || routes.feed->posts.isEmpty())
        return;
    const qint64 minute = 60000;
    auto person = [&routes](const char *id) {
        // The members are keyed by id, so the id is written into the copy for feedCommentOf to
        // read. An unknown person would have an id but no name.
        QJsonObject p = routes.feed->members.value(QLatin1String(id));
        p.insert(QStringLiteral("id"), QLatin1String(id));
        return p;
    };
    const QString first = commentText(routes.feed->posts.constFirst(), "id");
    QList<QJsonObject> &replies = routes.comments[first];
    // Appending keeps the newest first only because the ages grow from here on: 9, 12 and 14
    // minutes, then the loop's.
    replies.append(feedCommentOf(QStringLiteral("demo-c1"), person("demo-dara"),
                                 QStringLiteral("Same level here. I wait for the 15-minute close above it."),
                                 nowMillis - 9 * minute, false));
    QJsonObject mention = feedCommentOf(QStringLiteral("demo-c2"), person("demo-ana"),
                                        QStringLiteral("@Sokha Lim what is your stop on this one?"), nowMillis - 12 * minute, false);
    mention.insert(QStringLiteral("mentions"),
                   QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("demo-sokha")}, {QStringLiteral("name"), QStringLiteral("Sokha Lim")}}});
    replies.append(mention);
    QJsonObject gif = feedCommentOf(QStringLiteral("demo-c3"), person("demo-piseth"), QString(), nowMillis - 14 * minute, false);
    // The "To the moon" GIF of the demo's service, whose pictures the double serves on its origin.
    const QString pictures = (gifOrigin.isEmpty() ? QStringLiteral("https://static.klipy.com") : gifOrigin)
        + QStringLiteral("/ii/demo/gif-1/md.");
    gif.insert(QStringLiteral("media"),
               QJsonObject{{QStringLiteral("kind"), QStringLiteral("gif")},
                           {QStringLiteral("url"), QString(pictures + QStringLiteral("gif"))},
                           {QStringLiteral("preview"), QString(pictures + QStringLiteral("jpg"))},
                           {QStringLiteral("width"), 320},
                           {QStringLiteral("height"), 240}});
    replies.append(gif);
    // Nine fillers, 20 to 60 minutes old: i = 0 gives demo-c10 at 20 minutes and i = 8 gives
    // demo-c18 at 20 + 40 = 60. Even steps are by demo-vanna, odd ones by demo-mei.
    for (int i = 0; i < 9; ++i)
        replies.append(feedCommentOf(QStringLiteral("demo-c%1").arg(10 + i), person(i % 2 ? "demo-mei" : "demo-vanna"),
                                     i % 2 ? QStringLiteral("Watching it with you.") : QStringLiteral("Good call on the London low."),
                                     nowMillis - (20 + 5 * i) * minute, false));
    countComments(routes, first);
}

} // namespace dez::testing
