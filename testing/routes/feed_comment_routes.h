#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace dez::testing {

class ServerDouble;
struct FeedRoutes;
struct MediaRoutes;

// The comment paths of the server double on "/api/kelvaro-feed", installed after the feed's:
// GET with "post" answers a page of that post's comments, newest first ({"items",
// "nextCursor"}; "before" asks for the next page); POST "comment" takes {"id", "postId", "body",
// "mentions", "gif" or "media"} and answers {"comment", "commentCount"}; the same client "id"
// sent again answers the comment taken the first time. POST "delete" with a "commentId" of the
// member's own comment removes it. Each post's "commentCount" follows its comments.
struct FeedCommentRoutes {
    FeedRoutes *feed = nullptr;
    MediaRoutes *media = nullptr; // where an uploaded reply file is looked up by its key
    qint64 voiceMs = 4000;        // the length the double gives an uploaded voice note
    QHash<QString, QList<QJsonObject>> comments; // by post id, newest first
    int pageSize = 10;
    qint64 nowMillis = 0; // the "createdAt" of a taken comment; 0: the clock
};

FeedCommentRoutes &addFeedCommentRoutes(ServerDouble &server, FeedCommentRoutes routes);

// A comment map as the server sends it.
QJsonObject feedCommentOf(const QString &id, const QJsonObject &author, const QString &body, qint64 createdAt,
                          bool mine);

// The demo's comments: replies under the feed's first posts, one of them a voice note and one a
// GIF of the service, whose pictures lie on `gifOrigin` when it is given (the double's own GIFs).
void addDemoFeedComments(FeedCommentRoutes &routes, qint64 nowMillis, const QString &gifOrigin = QString());

} // namespace dez::testing
