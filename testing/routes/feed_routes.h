#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

namespace dez::testing {

class ServerDouble;
struct LoggedRequest;
struct MediaRoutes;

// The post and follow paths of the server double on "/api/kelvaro-feed".
// GET with "one" answers {"post"} (404 when there is no such post), with "symbol", "mine",
// "author" (with "topic" and "reposts") a page of "items"; with "followers" or "follows" a page
// of member maps. Pages hold `pageSize` entries; "nextCursor" is the offset of the next page and
// "before" asks for it. Every post answer carries the member's own "author", "authorId",
// "authorBadge" and the "features". POST "like", "vote", "repost" change the post and answer its
// counters; "follow" and "unfollow" answer {"following", "followers"}; "report" keeps the body in
// `reports`, "delete" removes the member's own post (or counts a comment down and answers the
// "commentCount"), "block" adds the author to `blocked` and answers {"blocked": true}. A GET with
// no key but "before" answers every post of authors not blocked; with "following" set to "1" as
// well, only those of the authors the member follows. Every other request (the media
// pass, stories, the feed page's scopes) is passed on to the routes installed before.
// GET with "trader" answers {"trader"}: the member map with its `profiles` entry, the follow
// flags and counts (an unknown id answers an empty map); with "search" {"traders"} whose name
// words or handle start with the text, and, with `searchSymbols`, {"symbols"} of the posts whose
// market starts with it. POST "block" with a "traderId" and no "postId" blocks that member.
struct FeedRoutes {
    QString memberId;
    QString memberName;
    QList<QJsonObject> posts;                // in timeline order, newest first
    QHash<QString, QJsonObject> members;     // member maps by id ("id", "name", "handle", ...)
    QHash<QString, QStringList> followersOf; // member id -> the ids that follow it
    int pageSize = 10;
    QJsonObject features;
    QList<QJsonObject> reports;              // the report bodies taken
    QStringList blocked;                     // the authors the member blocked
    QHash<QString, QJsonObject> profiles;    // profile entries by member id (bio, stats, card, ...)
    bool searchSymbols = true;
    // The requests these routes answer; none answers every one. The others are passed on.
    std::function<bool(const LoggedRequest &)> serves;
};

// Installs the routes; the data they answer from stays changeable through the reference.
FeedRoutes &addFeedRoutes(ServerDouble &server, FeedRoutes routes);

// The demo's feed: a handful of members, some following the demo member and some followed by
// it, and their posts with mentions and post links, stamped around the moment.
FeedRoutes demoFeed(const QString &origin, const QString &memberId, const QString &memberName, qint64 nowMillis);

// Looks for the demo's feed: the founder wears a frame and a name tag, Ana a card skin, the live
// idea carries a chart photo (kept in the media routes), and the member's own trader card is
// published, so its preview ("View as others") shows it.
void addDemoFeedLooks(FeedRoutes &feed, MediaRoutes &media, qint64 nowMillis);
// The feed of a member new to it: the same features without stories, and of the demo feed only
// the pinned post, the posts with trades and the shared P&L, fewer than a page: the head offers
// the hero, the compose bar, the pulse card and the start tiles.
FeedRoutes demoNewcomerFeed(const FeedRoutes &feed, const QString &memberId, const QString &memberName);
// The feed's live side for the demo: every `everyMs` a like lands on one of the other members'
// posts (a "likes" event on the lobby), and every third time one of them posts anew at the top of
// the timeline (a "post" event, so the feed page offers "1 new post"). With `reaches`, the events go
// only to the lobbies whose opening request it takes: those of the members who read this feed.
void addFeedLiveDemo(ServerDouble &server, FeedRoutes &feed, int everyMs,
                     std::function<bool(const LoggedRequest &)> reaches = {});

} // namespace dez::testing
