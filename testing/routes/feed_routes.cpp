/*
 * Serves the feed of the server double and holds the demo data behind it. A GET passes through
 * ours(), which decides whether the feed answers it, and then read(), which picks one kind of
 * answer from the query; a POST goes to act(), which hands reports, removals and blocks to
 * judge(). All of them work on one FeedRoutes state, so an action shows in the next read. Posts
 * are served in the order they are stored, without sorting, so whoever adds one must put it in the
 * right place. The demo functions build on each other: demoFeed first, then the looks, the
 * newcomer's copy or the live timer.
 */
#include "testing/routes/feed_routes.h"

#include "testing/routes/chat_routes.h"
#include "testing/routes/media_routes.h"
#include "testing/server_double.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QTimeZone>
#include <QTimer>
#include <QUuid>

#include <QJsonArray>
#include <QMap>

#include <algorithm>
#include <cmath>

#include <memory>

namespace dez::testing {

namespace {

// A missing key and a value that is not a string both read as empty.
QString textOf(const QJsonObject &map, const char *key)
{
    return map.value(QLatin1String(key)).toString();
}

// `followersOf` is keyed by the trader who is followed and lists those who follow, so the
// direction matters: the follower is looked up in the trader's list.
bool follows(const FeedRoutes &feed, const QString &follower, const QString &trader)
{
    return feed.followersOf.value(trader).contains(follower);
}

// A post as the member sees it: whether it follows the author, whether the post is its own.
QJsonObject seen(const FeedRoutes &feed, QJsonObject post)
{
    // `post` is a copy; the marks depend on who is looking and are worked out for each answer, so
    // a new follow shows at once on all of the author's posts.
    const QString author = textOf(post, "authorId");
    post.insert(QStringLiteral("mine"), author == feed.memberId);
    // The member's own posts get no "authorFollowing", as nobody follows themselves here.
    if (author != feed.memberId)
        post.insert(QStringLiteral("authorFollowing"), follows(feed, feed.memberId, author));
    return post;
}

// At the top level of an answer "author" means the signed-in member, not the writer of a post. The
// badge and the avatar are fixed and are not read from the member map.
QJsonObject withSelf(const FeedRoutes &feed, QJsonObject answer)
{
    answer.insert(QStringLiteral("author"), feed.memberName);
    answer.insert(QStringLiteral("authorId"), feed.memberId);
    answer.insert(QStringLiteral("authorBadge"), QString());
    answer.insert(QStringLiteral("authorAvatar"), QStringLiteral("blue"));
    answer.insert(QStringLiteral("features"), feed.features);
    return answer;
}

// The cursor is an offset into the list as it stands for this request, written as text. With 8
// entries and a size of 6 the first page ends with "6"; asking before "6" gives the last two and
// an empty cursor.
QJsonObject page(const QList<QJsonObject> &entries, int size, const QString &before)
{
    bool numeric = false;
    const int from = before.isEmpty() ? 0 : before.toInt(&numeric);
    QJsonArray items;
    // A cursor that is not a number starts at the end, which answers an empty last page and not
    // the first one again. A negative one starts at 0.
    const int start = before.isEmpty() || numeric ? std::max(0, from) : int(entries.size());
    for (int i = start; i < entries.size() && i < start + size; ++i)
        items.append(entries.at(i));
    // An empty "nextCursor" tells the client that there is nothing more.
    const int next = start + size;
    return QJsonObject{{QStringLiteral("items"), items},
                       {QStringLiteral("nextCursor"), next < entries.size() ? QString::number(next) : QString()}};
}

// The row of a member in lists, searches and profiles. An id without an entry still gives a usable
// row, which matters because follower lists may name someone who is not in `members`.
QJsonObject memberSeen(const FeedRoutes &feed, const QString &id)
{
    QJsonObject member = feed.members.value(id);
    member.insert(QStringLiteral("id"), id);
    // The signed-in member falls back to its own name, anyone else to "Trader".
    if (!member.contains(QStringLiteral("name")))
        member.insert(QStringLiteral("name"), id == feed.memberId ? feed.memberName : QStringLiteral("Trader"));
    member.insert(QStringLiteral("mine"), id == feed.memberId);
    // The two marks ask opposite questions: whether the member follows this trader, and whether
    // this trader follows the member.
    member.insert(QStringLiteral("following"), follows(feed, feed.memberId, id));
    member.insert(QStringLiteral("followsYou"), follows(feed, id, feed.memberId));
    return member;
}

// An unknown or empty id gives an empty object. The signed-in member has a profile even without an
// entry in `members`.
QJsonObject profileOf(const FeedRoutes &feed, const QString &id)
{
    if (id.isEmpty() || (!feed.members.contains(id) && id != feed.memberId))
        return {};
    QJsonObject trader = memberSeen(feed, id);
    // memberSeen's "following" is a yes or no, but a profile uses that key for a number. The mark
    // has to move to "isFollowing" before the count is written below, or it would be lost.
    trader.insert(QStringLiteral("isFollowing"), trader.value(u"following"));
    trader.remove(QStringLiteral("following"));
    // Follows are stored from the followed side only, so the number a trader follows is found by
    // going through every follower list.
    qint64 following = 0;
    for (auto it = feed.followersOf.constBegin(); it != feed.followersOf.constEnd(); ++it)
        following += it.value().contains(id) ? 1 : 0;
    qint64 posts = 0;
    for (const QJsonObject &post : feed.posts)
        posts += textOf(post, "authorId") == id ? 1 : 0;
    trader.insert(QStringLiteral("followers"), feed.followersOf.value(id).size());
    trader.insert(QStringLiteral("following"), following);
    trader.insert(QStringLiteral("posts"), posts);
    // The extras go in last and win over the values worked out above, so a key such as "posts" in
    // `profiles` would replace the count.
    const QJsonObject extra = feed.profiles.value(id);
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        trader.insert(it.key(), it.value());
    return trader;
}

// Names and handles match from the start of a word; a leading "@" asks for a handle.
bool matches(const QJsonObject &member, QString text)
{
    // Without its "@" the text is still tried against names as well as handles: "@li" finds a
    // member whose second name starts with "Li".
    if (text.startsWith(u'@'))
        text = text.mid(1);
    // Every string starts with an empty one, so without this check an empty search, or a lone "@",
    // would list all members.
    if (text.isEmpty())
        return false;
    // The handle is compared as one word, the name word by word.
    if (textOf(member, "handle").startsWith(text, Qt::CaseInsensitive))
        return true;
    const QStringList words = textOf(member, "name").split(u' ', Qt::SkipEmptyParts);
    return std::any_of(words.cbegin(), words.cend(), [&text](const QString &w) { return w.startsWith(text, Qt::CaseInsensitive); });
}

// Answers the members that match and, when `searchSymbols` is on, the symbols posted about with
// the number of posts for each.
QJsonObject searched(const FeedRoutes &feed, const QString &text)
{
    QStringList ids = feed.members.keys();
    // The hash gives its keys in no fixed order; sorting keeps the answer the same from one
    // request to the next.
    ids.sort();
    QJsonArray traders;
    for (const QString &id : std::as_const(ids)) {
        // Blocked traders do not show up in a search. The match runs on memberSeen's row, so a
        // member stored without a name can be found by the fallback name.
        if (!feed.blocked.contains(id) && matches(memberSeen(feed, id), text))
            traders.append(memberSeen(feed, id));
    }
    QJsonObject answer{{QStringLiteral("traders"), traders}};
    if (feed.searchSymbols) {
        // The slash is taken out of the query and the underscore out of the symbol, so that both
        // spell the pair alike: "eur/u" becomes "euru" and finds "EUR_USD". An empty text matches
        // every symbol.
        QString plain = text;
        plain.remove(u'/');
        // A QMap keeps its keys sorted, so the symbols come out in alphabetical order.
        QMap<QString, int> counts;
        for (const QJsonObject &post : feed.posts) {
            const QString symbol = textOf(post, "symbol");
            if (!symbol.isEmpty() && QString(symbol).remove(u'_').startsWith(plain, Qt::CaseInsensitive))
                counts[symbol] += 1;
        }
        QJsonArray symbols;
        for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
            symbols.append(QJsonObject{{QStringLiteral("symbol"), it.key()}, {QStringLiteral("posts"), it.value()}});
        answer.insert(QStringLiteral("symbols"), symbols);
    }
    return answer;
}

// The first parameter that fits decides the answer, from a profile down to the timeline, so the
// order of these blocks settles queries that carry several. It is called for queries that ours()
// has accepted; a new kind of read needs an entry there too.
DoubleReply read(const FeedRoutes &feed, const QUrlQuery &query)
{
    auto value = [&query](const char *key) { return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded); };
    const QString before = value("before");
    // An unknown trader is answered with an empty "trader" object and no error status.
    if (query.hasQueryItem(QStringLiteral("trader")))
        return DoubleReply::json(withSelf(feed, QJsonObject{{QStringLiteral("trader"), profileOf(feed, value("trader"))}}));
    if (query.hasQueryItem(QStringLiteral("search")))
        return DoubleReply::json(searched(feed, value("search").trimmed()));
    // "followers" lists who follows the trader and "follows" whom the trader follows. With both in
    // the query, "followers" wins.
    if (query.hasQueryItem(QStringLiteral("followers")) || query.hasQueryItem(QStringLiteral("follows"))) {
        const bool followers = query.hasQueryItem(QStringLiteral("followers"));
        const QString trader = followers ? value("followers") : value("follows");
        QStringList ids;
        if (followers) {
            // Followers keep the order in which they were added, the latest last.
            ids = feed.followersOf.value(trader);
        } else {
            // Only the followed side is stored, so whom a trader follows is gathered from all the
            // lists that contain the trader.
            for (auto it = feed.followersOf.constBegin(); it != feed.followersOf.constEnd(); ++it) {
                if (it.value().contains(trader))
                    ids.append(it.key());
            }
            // The ids were collected in hash order, which is not fixed. Offsets as cursors need a
            // stable order, or entries could repeat or go missing between two pages.
            ids.sort();
        }
        QList<QJsonObject> members;
        for (const QString &id : std::as_const(ids))
            members.append(memberSeen(feed, id));
        return DoubleReply::json(page(members, feed.pageSize, before));
    }
    if (query.queryItemValue(QStringLiteral("blocks")) == u"1") {
        QList<QJsonObject> blocks;
        // The name comes from the member map, then from a post by that author, and is "Trader"
        // when neither has one.
        for (const QString &author : feed.blocked) {
            QString name = textOf(feed.members.value(author), "name");
            for (const QJsonObject &post : feed.posts) {
                if (name.isEmpty() && textOf(post, "authorId") == author)
                    name = textOf(post, "author");
            }
            // The block has an id of its own, "block-" followed by the author's, and act() takes
            // that prefix off again to lift the block. The two places must agree.
            blocks.append(QJsonObject{{QStringLiteral("id"), QString(QStringLiteral("block-") + author)},
                                      {QStringLiteral("author"), name.isEmpty() ? QStringLiteral("Trader") : name}});
        }
        return DoubleReply::json(page(blocks, feed.pageSize, before));
    }
    if (query.hasQueryItem(QStringLiteral("one"))) {
        // A single post is found by its id whoever wrote it; the blocked list is not consulted
        // here.
        for (const QJsonObject &post : feed.posts) {
            if (textOf(post, "id") == value("one"))
                return DoubleReply::json(withSelf(feed, QJsonObject{{QStringLiteral("post"), seen(feed, post)}}));
        }
        return DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("This post is no longer available.")}},
                                 404);
    }
    // One of three lists: the posts of a symbol, those of an author, or the timeline. Of the
    // three, only the timeline leaves out blocked authors.
    QList<QJsonObject> chosen;
    for (const QJsonObject &post : feed.posts) {
        bool take = false;
        if (query.hasQueryItem(QStringLiteral("symbol"))) {
            take = textOf(post, "symbol") == value("symbol");
        } else if (query.hasQueryItem(QStringLiteral("author"))) {
            const QString author = value("author");
            take = textOf(post, "authorId") == author;
            // A topic narrows the author's own posts. Reposts are added after that, so with
            // "reposts" = "1" they come in whatever their topic.
            if (query.hasQueryItem(QStringLiteral("topic")))
                take = take && textOf(post, "topic") == value("topic");
            if (value("reposts") == u"1")
                take = take || textOf(post.value(u"repostedBy").toObject(), "id") == author;
        } else {
            // The timeline: everyone's or the followed traders' posts, the member's own, one topic.
            const QString author = textOf(post, "authorId");
            take = !feed.blocked.contains(author);
            // "mine" replaces the test above instead of adding to it; "following" and "topic"
            // below narrow what is left.
            if (query.queryItemValue(QStringLiteral("mine")) == u"1")
                take = author == feed.memberId;
            if (query.queryItemValue(QStringLiteral("following")) == u"1")
                take = take && follows(feed, feed.memberId, author);
            if (query.hasQueryItem(QStringLiteral("topic")))
                take = take && textOf(post, "topic") == value("topic");
        }
        // Each chosen post is marked for the member on a copy, before the page is cut.
        if (take)
            chosen.append(seen(feed, post));
    }
    return DoubleReply::json(withSelf(feed, page(chosen, feed.pageSize, before)));
}

// A missing or non-numeric count reads as 0, so a post without the key can still be liked or voted
// on.
qint64 count(const QJsonObject &post, const char *key)
{
    return post.value(QLatin1String(key)).toInteger();
}

// Declared ahead because act() calls it and it is defined further down.
DoubleReply judge(FeedRoutes &feed, const QString &action, const QJsonObject &body);

// Handles the actions of the feed itself. Any other action, such as publishing or commenting, is
// passed on for other routes on the path.
DoubleReply act(FeedRoutes &feed, const QJsonObject &body)
{
    const QString action = textOf(body, "action");
    if (action == u"follow" || action == u"unfollow") {
        const QString trader = textOf(body, "traderId");
        if (trader.isEmpty() || trader == feed.memberId)
            return DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("You cannot follow yourself.")}},
                                     400);
        // operator[] makes an empty list for a trader nobody follows yet.
        QStringList &followers = feed.followersOf[trader];
        // Taking the member out before adding it keeps one entry, so following twice still counts
        // as one follower, and unfollowing someone who is not followed changes nothing.
        followers.removeAll(feed.memberId);
        if (action == u"follow")
            followers.append(feed.memberId);
        return DoubleReply::json(QJsonObject{{QStringLiteral("following"), action == u"follow"},
                                             {QStringLiteral("followers"), followers.size()}});
    }
    if (action == u"report" || action == u"delete" || action == u"block")
        return judge(feed, action, body);
    if (action == u"unblock") {
        const QString id = textOf(body, "blockId");
        // The prefix is six characters long: "block-demo-ana" gives "demo-ana". An id without it
        // gives an empty author and the 404 below.
        const QString author = id.startsWith(u"block-") ? id.mid(6) : QString();
        // removeOne tells whether the author was in the list, so lifting the same block twice
        // answers 404 the second time.
        if (author.isEmpty() || !feed.blocked.removeOne(author))
            return DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("This block is no longer there.")}},
                                     404);
        return DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}});
    }
    // This has to come before the search for the post. Otherwise an action of another route would
    // be answered with "no longer available" and not be passed on.
    if (action != u"like" && action != u"vote" && action != u"repost")
        return DoubleReply::passedOn();
    // The loop goes by reference, so the new counts are written into the stored post.
    for (QJsonObject &post : feed.posts) {
        if (textOf(post, "id") != textOf(body, "postId"))
            continue;
        QJsonObject answer;
        if (action == u"like") {
            const bool liked = body.value(u"liked").toBool();
            const bool was = post.value(u"liked").toBool();
            // The client sends the state it wants, not a switch, and the count moves only when
            // that differs from the stored one. From 12 likes a first "liked" gives 13, and
            // sending it again leaves 13.
            post.insert(QStringLiteral("likeCount"), count(post, "likeCount") + (liked == was ? 0 : liked ? 1 : -1));
            post.insert(QStringLiteral("liked"), liked);
            answer = QJsonObject{{QStringLiteral("likeCount"), post.value(u"likeCount")}, {QStringLiteral("liked"), liked}};
        } else if (action == u"vote") {
            const QString was = textOf(post, "myVote");
            // A side that is not a string, such as null, reads as empty and takes the vote back.
            const QString side = body.value(u"side").isString() ? textOf(body, "side") : QString();
            // The old vote is taken away before the new one is added. Changing from bull to bear
            // with 9 and 2 gives 8 and 3; voting the same side again takes one and adds one, so
            // the count stays.
            if (was == u"bull")
                post.insert(QStringLiteral("bullCount"), count(post, "bullCount") - 1);
            if (was == u"bear")
                post.insert(QStringLiteral("bearCount"), count(post, "bearCount") - 1);
            if (side == u"bull")
                post.insert(QStringLiteral("bullCount"), count(post, "bullCount") + 1);
            if (side == u"bear")
                post.insert(QStringLiteral("bearCount"), count(post, "bearCount") + 1);
            post.insert(QStringLiteral("myVote"), side);
            answer = QJsonObject{{QStringLiteral("bullCount"), post.value(u"bullCount")},
                                 {QStringLiteral("bearCount"), post.value(u"bearCount")},
                                 {QStringLiteral("myVote"), side}};
        } else {
            // The same rule as for likes: the wanted state is sent, and repeating it does not
            // count twice.
            const bool reposted = body.value(u"reposted").toBool();
            const bool was = post.value(u"reposted").toBool();
            post.insert(QStringLiteral("repostCount"),
                        count(post, "repostCount") + (reposted == was ? 0 : reposted ? 1 : -1));
            post.insert(QStringLiteral("reposted"), reposted);
            answer = QJsonObject{{QStringLiteral("repostCount"), post.value(u"repostCount")},
                                 {QStringLiteral("reposted"), reposted}};
        }
        return DoubleReply::json(answer);
    }
    // Reached when no post has the id, for example after it was removed.
    return DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("This post is no longer available.")}},
                             404);
}

// The post options: a report is taken for a post that exists; a removal only of one's own post
// (or, with a comment id, one of its comments); a block hides the author's posts from the member.
DoubleReply judge(FeedRoutes &feed, const QString &action, const QJsonObject &body)
{
    // The branches rely on their order: a block by trader id needs no post and comes first,
    // everything after the search needs one, and a removal is what remains at the end.
    const QString postId = textOf(body, "postId");
    // A block without a post names the trader directly. With a "postId" the author of that post is
    // blocked instead, further down.
    if (action == u"block" && postId.isEmpty() && body.contains(u"traderId")) {
        const QString trader = textOf(body, "traderId");
        if (trader == feed.memberId)
            return DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("You cannot block yourself.")}},
                                     400);
        if (!feed.members.contains(trader))
            return DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("This trader is not on Dez.")}},
                                     404);
        // One entry per trader is a rule the unblock action depends on, since it removes a single
        // entry.
        if (!feed.blocked.contains(trader))
            feed.blocked.append(trader);
        // A block ends the member's follow as well. Lifting the block does not bring the follow
        // back.
        feed.followersOf[trader].removeAll(feed.memberId);
        return DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("blocked"), true}});
    }
    const QString commentId = textOf(body, "commentId");
    // The position is kept, not just the post, because a removal needs it; -1 means not found.
    qsizetype at = -1;
    for (qsizetype i = 0; i < feed.posts.size(); ++i) {
        if (textOf(feed.posts.at(i), "id") == postId)
            at = i;
    }
    if (at < 0)
        return DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("This post is no longer available.")}},
                                 404);
    // This points into the list and must not be used once the post has been removed from it.
    QJsonObject &post = feed.posts[at];
    const QString author = textOf(post, "authorId");
    if (action == u"report") {
        // The reason must be one of these exact words; anything else is refused and nothing is
        // recorded.
        static const QStringList reasons{QStringLiteral("spam"), QStringLiteral("harassment"), QStringLiteral("privacy"),
                                         QStringLiteral("other")};
        if (!reasons.contains(textOf(body, "reason")))
            return DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Choose a reason for the report.")}},
                                     400);
        // The body is kept as it was sent, in order of arrival, where a test can read it.
        feed.reports.append(body);
        return DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}});
    }
    if (action == u"block") {
        if (author == feed.memberId)
            return DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("You cannot block yourself.")}},
                                     400);
        if (!feed.blocked.contains(author))
            feed.blocked.append(author);
        // As with a block by trader id, the member stops following the author.
        feed.followersOf[author].removeAll(feed.memberId);
        return DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("blocked"), true}});
    }
    // A comment id lets the request past this check on someone else's post, since then a comment
    // goes and the post stays.
    if (author != feed.memberId && commentId.isEmpty())
        return DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("You can only remove your own posts.")}},
                                 403);
    if (!commentId.isEmpty()) {
        // Only the count on the post changes here, and it stops at 0.
        const qint64 comments = std::max<qint64>(0, count(post, "commentCount") - 1);
        post.insert(QStringLiteral("commentCount"), comments);
        return DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("commentCount"), comments}});
    }
    // The answer below uses `postId`, a separate string, because `post` no longer refers to this
    // entry.
    feed.posts.removeAt(at);
    return DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("removed"), postId}});
}

// Decides which GETs the feed answers. A query that is turned down here is passed on, so read()
// never sees it.
bool ours(const QUrlQuery &query)
{
    // Checked first: a query with "mediaPass" is left to other routes even when it also carries a
    // parameter of the feed.
    if (query.hasQueryItem(QStringLiteral("mediaPass")))
        return false;
    // One of these is enough to take the request, whatever else the query holds.
    for (const char *key : {"one", "symbol", "author", "followers", "follows", "trader", "search"}) {
        if (query.hasQueryItem(QLatin1String(key)))
            return true;
    }
    if (query.queryItemValue(QStringLiteral("blocks")) == u"1")
        return true;
    // The timeline: everyone's posts, or the followed traders', or the member's own, of one topic
    // or all, newest first, without the blocked authors'.
    for (const auto &item : query.queryItems()) {
        // For the timeline every parameter has to be known. "before=6&topic=idea" is taken, while
        // "mine=0" or "trades=open" makes the whole request pass on.
        const bool scope = item.first == u"before" || item.first == u"topic"
            || ((item.first == u"following" || item.first == u"mine") && item.second == u"1");
        if (!scope)
            return false;
    }
    // A query without any parameters ends here too: it is the first page of the full timeline.
    return true;
}

// A post with every count at 0 and no vote, like or repost. The demo posts insert their own
// numbers afterwards, and inserting an existing key replaces its value.
QJsonObject demoPost(const QString &id, const QJsonObject &author, const QString &topic, const QString &body,
                     qint64 createdAt)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("author"), author.value(u"name")},
                       {QStringLiteral("authorId"), author.value(u"id")},
                       {QStringLiteral("authorAvatar"), author.value(u"avatar")},
                       {QStringLiteral("authorBadge"), author.value(u"badge")},
                       {QStringLiteral("topic"), topic},
                       {QStringLiteral("body"), body},
                       {QStringLiteral("createdAt"), createdAt},
                       {QStringLiteral("likeCount"), 0},
                       {QStringLiteral("liked"), false},
                       {QStringLiteral("bullCount"), 0},
                       {QStringLiteral("bearCount"), 0},
                       {QStringLiteral("myVote"), QString()},
                       {QStringLiteral("repostCount"), 0},
                       {QStringLiteral("reposted"), false},
                       {QStringLiteral("commentCount"), 0}};
}

} // namespace

// Moves the routes into state that both handlers share. The returned reference points at that same
// state, so changes made through it, by a test or the live demo, show in the next answer.
FeedRoutes &addFeedRoutes(ServerDouble &server, FeedRoutes routes)
{
    auto state = std::make_shared<FeedRoutes>(std::move(routes));
    const QString path = QStringLiteral("/api/kelvaro-feed");
    server.route(QStringLiteral("GET"), path, [state](const LoggedRequest &request) {
        // `serves` lets more than one feed live on the same path, each taking the requests it
        // accepts and passing on the rest. Without it this feed considers them all.
        if (state->serves && !state->serves(request))
            return DoubleReply::passedOn();
        return ours(request.query) ? read(*state, request.query) : DoubleReply::passedOn();
    });
    server.route(QStringLiteral("POST"), path, [state](const LoggedRequest &request) {
        // The same test as for reads, so that a member's actions reach the feed that member is
        // shown.
        if (state->serves && !state->serves(request))
            return DoubleReply::passedOn();
        return act(*state, request.json());
    });
    return *state;
}

// Builds a feed that looks alive at `nowMillis`: all times are counted back from it, and the ids
// and texts are fixed, so the same input gives the same feed.
FeedRoutes demoFeed(const QString &origin, const QString &memberId, const QString &memberName, qint64 nowMillis)
{
    FeedRoutes feed;
    feed.memberId = memberId;
    feed.memberName = memberName;
    // Small enough for a second page: the nine posts split into six and three, the member's seven
    // followers into six and one.
    feed.pageSize = 6;
    feed.features = QJsonObject{{QStringLiteral("votes"), true},  {QStringLiteral("trades"), true},
                                {QStringLiteral("badges"), true}, {QStringLiteral("pnl"), true},
                                {QStringLiteral("decorations"), true}, {QStringLiteral("levels"), true}};
    struct Member {
        const char *id;
        const char *name;
        const char *handle;
        const char *avatar;
        const char *badge;
    };
    const Member people[] = {
        {"demo-sokha", "Sokha Lim", "sokha", "teal", "owner"},  {"demo-dara", "Dara Chan", "dara", "violet", ""},
        {"demo-ana", "Ana Reyes", "ana", "amber", ""},          {"demo-vanna", "Vanna Keo", "vanna", "blue", ""},
        {"demo-piseth", "Piseth Ouk", "piseth", "teal", ""},    {"demo-mei", "Mei Tan", "mei", "violet", ""},
        {"demo-rith", "Rith Sam", "rith", "amber", ""},         {"demo-lina", "Lina Hong", "lina", "blue", ""},
    };
    // The id is the key of the map and is not repeated inside the entry.
    for (const Member &p : people) {
        feed.members.insert(QLatin1String(p.id),
                            QJsonObject{{QStringLiteral("name"), QLatin1String(p.name)},
                                        {QStringLiteral("handle"), QLatin1String(p.handle)},
                                        {QStringLiteral("avatar"), QLatin1String(p.avatar)},
                                        {QStringLiteral("badge"), QLatin1String(p.badge)}});
    }
    // The signed-in member has no handle and no badge, so these keys are missing from its row.
    feed.members.insert(memberId, QJsonObject{{QStringLiteral("name"), memberName}, {QStringLiteral("avatar"), QStringLiteral("blue")}});
    // What a profile shows beyond the member map: the founder's card is published.
    const qint64 day = 24LL * 60 * 60 * 1000;
    // The month is taken at UTC+7: 18:00 UTC on 31 January is already 1 February there, and the
    // card then names the second month.
    const QString cardMonth = QDateTime::fromMSecsSinceEpoch(nowMillis, QTimeZone(7 * 3600)).toString(QStringLiteral("yyyy-MM"));
    // The numbers agree with each other: 31 wins, 15 losses and 2 open make the 48 verified
    // trades, and 15 wins in 22 give the card's 68.2 percent.
    feed.profiles.insert(QStringLiteral("demo-sokha"),
                         QJsonObject{{QStringLiteral("bio"), QStringLiteral("Founder of Kelvaro. Gold and indices, London and New York sessions.")},
                                     {QStringLiteral("links"), QJsonArray{QStringLiteral("https://kelvaro.com")}},
                                     {QStringLiteral("joinedAt"), nowMillis - 640 * day},
                                     {QStringLiteral("stats"), QJsonObject{{QStringLiteral("verifiedTrades"), 48}, {QStringLiteral("wins"), 31},
                                                                          {QStringLiteral("losses"), 15}, {QStringLiteral("open"), 2},
                                                                          {QStringLiteral("symbols"), QJsonArray{QStringLiteral("XAU_USD"), QStringLiteral("USD_JPY"), QStringLiteral("NAS100"), QStringLiteral("EUR_USD")}}}},
                                     {QStringLiteral("published"), true},
                                     {QStringLiteral("card"), QJsonObject{{QStringLiteral("month"), cardMonth}, {QStringLiteral("trades"), 22},
                                                                         {QStringLiteral("wins"), 15}, {QStringLiteral("losses"), 7},
                                                                         {QStringLiteral("winRate"), 68.2}, {QStringLiteral("profitFactor"), 1.8},
                                                                         {QStringLiteral("markets"), QJsonArray{QJsonObject{{QStringLiteral("symbol"), QStringLiteral("XAUUSD")}, {QStringLiteral("trades"), 14}},
                                                                                                               QJsonObject{{QStringLiteral("symbol"), QStringLiteral("USDJPY")}, {QStringLiteral("trades"), 8}}}},
                                                                         {QStringLiteral("broker"), QStringLiteral("IC Markets")}}}});
    // This profile and the next have no "published" and no "card", which gives the demo traders
    // without a card next to one who has it.
    feed.profiles.insert(QStringLiteral("demo-ana"),
                         QJsonObject{{QStringLiteral("bio"), QStringLiteral("Swing trades on gold. I post every closed trade.")},
                                     {QStringLiteral("joinedAt"), nowMillis - 90 * day},
                                     {QStringLiteral("stats"), QJsonObject{{QStringLiteral("verifiedTrades"), 1}, {QStringLiteral("wins"), 1},
                                                                          {QStringLiteral("losses"), 0}, {QStringLiteral("open"), 0},
                                                                          {QStringLiteral("symbols"), QJsonArray{QStringLiteral("XAU_USD")}}}}});
    feed.profiles.insert(QStringLiteral("demo-dara"),
                         QJsonObject{{QStringLiteral("bio"), QStringLiteral("Asia session, yen pairs.")},
                                     {QStringLiteral("joinedAt"), nowMillis - 200 * day},
                                     {QStringLiteral("stats"), QJsonObject{{QStringLiteral("verifiedTrades"), 6}, {QStringLiteral("wins"), 2},
                                                                          {QStringLiteral("losses"), 1}, {QStringLiteral("open"), 1},
                                                                          {QStringLiteral("symbols"), QJsonArray{QStringLiteral("USD_JPY"), QStringLiteral("XAU_USD")}}}}});
    // Seven follow the member, eight with the member's own follows: a second page in the list.
    for (const Member &p : people)
        feed.followersOf[memberId].append(QLatin1String(p.id));
    // The member follows this trader but is not followed back, so the list also shows a one-sided
    // follow.
    feed.followersOf[memberId].removeAll(QStringLiteral("demo-lina"));
    for (const char *id : {"demo-sokha", "demo-dara", "demo-lina"})
        feed.followersOf[QLatin1String(id)].append(memberId);
    // This gives the trader a second follower besides the member.
    feed.followersOf[QStringLiteral("demo-sokha")].append(QStringLiteral("demo-dara"));

    // demoPost reads the author's id from the map it is given, and the stored entries lack it, so
    // it is added to a copy.
    auto person = [&feed](const char *id) {
        QJsonObject p = feed.members.value(QLatin1String(id));
        p.insert(QStringLiteral("id"), QLatin1String(id));
        return p;
    };
    // The id is needed twice more below, in the journal's link and in the quote, so it has a name;
    // a literal changed in one place would break them.
    const QString first = QStringLiteral("3f6c2a1e-8b4d-4c7a-9e21-5d0b7f3a9c11");
    const QString second = QStringLiteral("a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d");
    const QString third = QStringLiteral("7d9e1f20-3a4b-4c5d-ae6f-708192a3b4c5");
    const qint64 minute = 60000;
    QJsonObject idea = demoPost(first, person("demo-sokha"), QStringLiteral("idea"),
                                QStringLiteral("Gold holds the London low. Watching 2,318 for a long, @Dara Chan has the same level."),
                                nowMillis - 18 * minute);
    idea.insert(QStringLiteral("symbol"), QStringLiteral("XAU_USD"));
    idea.insert(QStringLiteral("likeCount"), 12);
    idea.insert(QStringLiteral("bullCount"), 9);
    idea.insert(QStringLiteral("bearCount"), 2);
    idea.insert(QStringLiteral("repostCount"), 3);
    idea.insert(QStringLiteral("mentions"),
                QJsonArray{QJsonValue(QJsonObject{{QStringLiteral("id"), QStringLiteral("demo-dara")},
                                                  {QStringLiteral("name"), QStringLiteral("Dara Chan")}})});
    // The body ends with a link to the idea on `origin`, so the demo has a post that refers to
    // another post on the same host.
    QJsonObject journal = demoPost(second, person("demo-dara"), QStringLiteral("journal"),
                                   QStringLiteral("Closed my gold long at target. The idea I followed: ") + origin
                                       + QStringLiteral("/feed/p/") + first,
                                   nowMillis - 2 * 60 * minute);
    journal.insert(QStringLiteral("symbol"), QStringLiteral("XAU_USD"));
    journal.insert(QStringLiteral("likeCount"), 4);
    journal.insert(QStringLiteral("mentions"), QJsonArray{});
    // It starts out with another author, so all four author fields are replaced below. "authorId"
    // is the one that counts: the "mine" mark, the "mine" timeline and the right to remove the
    // post depend on it.
    QJsonObject own = demoPost(third, person("demo-dara"), QStringLiteral("question"),
                               QStringLiteral("Who trades the Tokyo open on USD/JPY? @Sokha Lim what do you watch?"),
                               nowMillis - 26 * 60 * minute);
    own.insert(QStringLiteral("author"), memberName);
    own.insert(QStringLiteral("authorId"), memberId);
    own.insert(QStringLiteral("authorAvatar"), QStringLiteral("blue"));
    own.insert(QStringLiteral("authorBadge"), QString());
    own.insert(QStringLiteral("symbol"), QStringLiteral("USD_JPY"));
    own.insert(QStringLiteral("likeCount"), 2);
    own.insert(QStringLiteral("mentions"),
               QJsonArray{QJsonValue(QJsonObject{{QStringLiteral("id"), QStringLiteral("demo-sokha")},
                                                 {QStringLiteral("name"), QStringLiteral("Sokha Lim")}})});
    // The levels form a long with 9 points at risk and 27 to gain: 2318 down to 2309, up to 2345.
    idea.insert(QStringLiteral("direction"), QStringLiteral("long"));
    idea.insert(QStringLiteral("entry"), 2318.0);
    idea.insert(QStringLiteral("stop"), 2309.0);
    idea.insert(QStringLiteral("target"), 2345.0);
    idea.insert(QStringLiteral("timeframe"), QStringLiteral("H1"));

    // The founder's pinned post shows as the announcement on top.
    QJsonObject welcome = demoPost(QStringLiteral("0c4f8a52-1d3e-4b6a-9c7d-2e5f8a0b3c61"), person("demo-sokha"),
                                   QStringLiteral("post"),
                                   QStringLiteral("Share trade ideas with levels, journals with verified trades and your monthly P&L. "
                                                  "Be kind, be specific, and never post an account login."),
                                   nowMillis - 3 * 24 * 60 * minute);
    welcome.insert(QStringLiteral("title"), QStringLiteral("Welcome to the Kelvaro Feed"));
    // The mark does not move the post by itself; it stands on top because it is first in the list.
    // The live demo checks the mark to insert new posts below it.
    welcome.insert(QStringLiteral("pinned"), true);
    welcome.insert(QStringLiteral("likeCount"), 41);
    welcome.insert(QStringLiteral("commentCount"), 7);
    welcome.insert(QStringLiteral("repostCount"), 5);

    QJsonObject quoting = demoPost(QStringLiteral("5e8a1c33-7b2d-4f9e-a610-3c4d5e6f7a81"), person("demo-piseth"),
                                   QStringLiteral("idea"), QStringLiteral("Same plan here, stop a little wider under the Asia range."),
                                   nowMillis - 12 * minute);
    quoting.insert(QStringLiteral("symbol"), QStringLiteral("XAU_USD"));
    quoting.insert(QStringLiteral("likeCount"), 3);
    quoting.insert(QStringLiteral("repostCount"), 0);
    // The quote is a copy of the idea, so `idea` must have its body by now, and later likes or
    // edits of the idea do not change it. The levels are text here, while the idea itself holds
    // them as numbers.
    quoting.insert(QStringLiteral("quote"),
                   QJsonObject{{QStringLiteral("postId"), first},
                               {QStringLiteral("authorId"), QStringLiteral("demo-sokha")},
                               {QStringLiteral("author"), QStringLiteral("Sokha Lim")},
                               {QStringLiteral("authorAvatar"), QStringLiteral("teal")},
                               {QStringLiteral("authorBadge"), QStringLiteral("owner")},
                               {QStringLiteral("topic"), QStringLiteral("idea")},
                               {QStringLiteral("symbol"), QStringLiteral("XAU_USD")},
                               {QStringLiteral("title"), QString()},
                               {QStringLiteral("text"), idea.value(u"body")},
                               {QStringLiteral("direction"), QStringLiteral("long")},
                               {QStringLiteral("entry"), QStringLiteral("2318")},
                               {QStringLiteral("stop"), QStringLiteral("2309")},
                               {QStringLiteral("target"), QStringLiteral("2345")},
                               {QStringLiteral("timeframe"), QStringLiteral("H1")},
                               {QStringLiteral("verified"), false},
                               {QStringLiteral("createdAt"), nowMillis - 18 * minute}});

    QJsonObject traded = demoPost(QStringLiteral("9b1d2e3f-4a5b-4c6d-8e7f-901a2b3c4d5e"), person("demo-ana"),
                                  QStringLiteral("journal"),
                                  QStringLiteral("Took the London low bounce on gold, closed at the target."),
                                  nowMillis - 50 * minute);
    traded.insert(QStringLiteral("symbol"), QStringLiteral("XAU_USD"));
    traded.insert(QStringLiteral("likeCount"), 9);
    traded.insert(QStringLiteral("commentCount"), 2);
    // The figures follow from the prices: 2318.4 to 2341.2 is a gain of 22.8, or 0.98 percent, and
    // against a stop 9.4 below the entry that is an "r" of 2.4.
    traded.insert(QStringLiteral("trade"),
                  QJsonObject{{QStringLiteral("state"), QStringLiteral("closed")}, {QStringLiteral("side"), QStringLiteral("buy")},
                              {QStringLiteral("symbol"), QStringLiteral("XAU_USD")}, {QStringLiteral("open"), 2318.4},
                              {QStringLiteral("stop"), 2309.0}, {QStringLiteral("target"), 2342.0},
                              {QStringLiteral("close"), 2341.2}, {QStringLiteral("result"), QStringLiteral("win")},
                              {QStringLiteral("move"), 0.98}, {QStringLiteral("r"), 2.4},
                              {QStringLiteral("heldSeconds"), 7200}, {QStringLiteral("net"), 228.0},
                              {QStringLiteral("currency"), QStringLiteral("USD")}, {QStringLiteral("account"), QStringLiteral("real")},
                              {QStringLiteral("broker"), QStringLiteral("IC Markets")},
                              {QStringLiteral("checkedAt"), nowMillis - 49 * minute}});

    // A post with a P&L and no trade. Its 16 wins in 24 trades give the 66.7 percent, and 8 losses
    // make up the rest.
    QJsonObject month = demoPost(QStringLiteral("2c3d4e5f-6a7b-4c8d-9e0f-1a2b3c4d5e6f"), person("demo-vanna"),
                                 QStringLiteral("journal"), QStringLiteral("A steady month: smaller size, fewer trades, better entries."),
                                 nowMillis - 5 * 60 * minute);
    month.insert(QStringLiteral("likeCount"), 15);
    month.insert(QStringLiteral("pnl"),
                 QJsonObject{{QStringLiteral("period"), QStringLiteral("month")}, {QStringLiteral("net"), 1240.5},
                             {QStringLiteral("result"), QStringLiteral("profit")}, {QStringLiteral("trades"), 24},
                             {QStringLiteral("wins"), 16}, {QStringLiteral("losses"), 8}, {QStringLiteral("winRate"), 66.7},
                             {QStringLiteral("profitFactor"), 1.9}, {QStringLiteral("currency"), QStringLiteral("USD")},
                             {QStringLiteral("account"), QStringLiteral("real")}, {QStringLiteral("broker"), QStringLiteral("Pepperstone")},
                             {QStringLiteral("checkedAt"), nowMillis - 5 * 60 * minute}});

    // The long body with line breaks gives the demo a post that takes up much more room than its
    // neighbours.
    QJsonObject notes = demoPost(QStringLiteral("6f7a8b9c-0d1e-4f2a-8b3c-4d5e6f7a8b9c"), person("demo-mei"),
                                 QStringLiteral("journal"),
                                 QStringLiteral("Five rules I keep for the New York open:\n"
                                                "1. No trade in the first five minutes.\n"
                                                "2. Mark the London high and low before the bell.\n"
                                                "3. Half size until the first pullback holds.\n"
                                                "4. One loss and I stop for the session.\n"
                                                "5. Write the plan down before the order, not after.\n"
                                                "6. Review every trade the same evening.\n"
                                                "7. Weekends are for charts, not for orders.\n"
                                                "None of this is clever. It keeps me out of the trades I used to regret, "
                                                "and it leaves room for the ones that pay."),
                                 nowMillis - 8 * 60 * minute);
    notes.insert(QStringLiteral("title"), QStringLiteral("My New York open rules"));
    notes.insert(QStringLiteral("likeCount"), 22);
    notes.insert(QStringLiteral("repostCount"), 4);
    // This makes the post appear among the reposts of the trader named here, since read() compares
    // this id when "reposts" is "1".
    notes.insert(QStringLiteral("repostedBy"),
                 QJsonObject{{QStringLiteral("id"), QStringLiteral("demo-dara")}, {QStringLiteral("name"), QStringLiteral("Dara Chan")}});

    // A position Dez follows live: the feed's home strip and side rail show it as it moves.
    QJsonObject live = demoPost(QStringLiteral("4e5f6a7b-8c9d-4e0f-9a1b-2c3d4e5f6a7b"), person("demo-dara"), QStringLiteral("idea"),
                                QStringLiteral("Short USD/JPY from the Tokyo high, stop above the spike."), nowMillis - 12 * minute);
    live.insert(QStringLiteral("symbol"), QStringLiteral("USD_JPY"));
    live.insert(QStringLiteral("likeCount"), 6);
    live.insert(QStringLiteral("bullCount"), 2);
    live.insert(QStringLiteral("bearCount"), 5);
    // The state "open" has a use beyond display: addDemoFeedLooks hangs the chart photo on posts
    // whose trade is open. The short is ahead, from 157.42 down to 157.05.
    live.insert(QStringLiteral("trade"),
                QJsonObject{{QStringLiteral("state"), QStringLiteral("open")}, {QStringLiteral("side"), QStringLiteral("sell")},
                            {QStringLiteral("symbol"), QStringLiteral("USD_JPY")}, {QStringLiteral("open"), 157.42},
                            {QStringLiteral("stop"), 157.9}, {QStringLiteral("target"), 156.4}, {QStringLiteral("price"), 157.05},
                            {QStringLiteral("account"), QStringLiteral("real")}, {QStringLiteral("broker"), QStringLiteral("IC Markets")},
                            {QStringLiteral("checkedAt"), nowMillis - minute}});
    // The list is served in exactly this order. After the pinned post it runs from newest to
    // oldest, 12 minutes to 26 hours, so a new demo post has to go in at its age.
    feed.posts = {welcome, quoting, live, idea, traded, journal, month, notes, own};
    return feed;
}

namespace {

// A chart of the session as a posted photo.
QByteArray demoFeedChart(int width, int height)
{
    // The format has no alpha channel, which suits a JPEG, and the fill gives every pixel a value
    // before anything is drawn.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x13, 0x15, 0x19));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x2A, 0x2E, 0x39), 1));
    // Five lines divide the height into six equal bands.
    for (int i = 1; i < 6; ++i)
        painter.drawLine(0, height * i / 6, width, height * i / 6);
    const int candles = 36;
    // Prices are fractions of the picture's height, 0 at the top and 1 at the bottom.
    double close = 0.55;
    for (int i = 0; i < candles; ++i) {
        const double open = close;
        // Each candle opens where the last one closed. A sine makes the swings, so the chart is
        // the same every time; a small drift lifts the price until the candle with i = 20 and
        // pulls it down after that. The clamp leaves room for the wicks, which reach 0.03 further.
        close = std::clamp(open + 0.045 * std::sin(i * 1.7) + (i > 20 ? 0.012 : -0.004), 0.1, 0.9);
        const bool falling = close > open; // the picture's y grows downwards
        const QColor colour = falling ? QColor(0xC3, 0x46, 0x5B) : QColor(0x08, 0x9D, 0x78);
        // The middle of the candle's slot: with 960 pixels and 36 candles the slots are about 26.7
        // wide and the first centre is near 13.3.
        const double x = (i + 0.5) * width / candles;
        painter.setPen(QPen(colour, 1.5));
        // The wick runs a little past the body at both ends.
        painter.drawLine(QPointF(x, height * (std::min(open, close) - 0.03)), QPointF(x, height * (std::max(open, close) + 0.03)));
        // The slot's width is a whole-number division here, 26 for 960 pixels, so the body is 15.6
        // wide. The minimum height of 2 keeps a candle visible when it closes almost where it
        // opened.
        painter.fillRect(QRectF(x - width / candles * 0.3, height * std::min(open, close), width / candles * 0.6,
                                std::max(2.0, height * std::abs(close - open))),
                         colour);
    }
    // The painter has to let go of the image before it is saved.
    painter.end();
    QByteArray bytes;
    // The buffer writes into `bytes`, so the encoded picture never touches the disk.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// One decoration as a map. "text" is present but empty when the caller gives none.
QJsonObject demoLook(const char *id, const char *name, const char *effect, QStringList colours, const char *text = "")
{
    return QJsonObject{{QStringLiteral("id"), QLatin1String(id)},
                       {QStringLiteral("name"), QLatin1String(name)},
                       {QStringLiteral("effect"), QLatin1String(effect)},
                       {QStringLiteral("colors"), QJsonArray::fromStringList(colours)},
                       {QStringLiteral("text"), QLatin1String(text)}};
}

// The founder wears a frame and a name tag on every post, Ana a card skin; the live idea carries
// a chart photo; the member's own trader card is published, so "View as others" shows it.
} // namespace

// Call this on a feed that already has its posts: it edits them in place, and posts added later
// get no decoration.
void addDemoFeedLooks(FeedRoutes &feed, MediaRoutes &media, qint64 nowMillis)
{
    const QJsonObject founder{
        {QStringLiteral("frame"), demoLook("frame-flame", "Breakout flame", "flame", {QStringLiteral("#f97316"), QStringLiteral("#facc15")})},
        {QStringLiteral("tags"), QJsonArray{demoLook("tag-gold", "Gold hunter", "shine", {QStringLiteral("#d4a017")}, "XAU hunter")}}};
    const QJsonObject ana{
        {QStringLiteral("skin"), demoLook("skin-ice", "Ice", "ice", {QStringLiteral("#8db5ff"), QStringLiteral("#e0f2fe")})},
        {QStringLiteral("tags"), QJsonArray{demoLook("tag-bull", "", "glow", {QStringLiteral("#087d74")}, "Bull")}}};
    // The size given here is stated again in the media entry below, so the two must change
    // together.
    const QByteArray chart = demoFeedChart(960, 540);
    // The file is stored under the same key the post will carry; with a different key the photo
    // could not be found.
    media.feedFiles.insert(QStringLiteral("feed/demo/usdjpy-chart"), StoredMedia{chart, "image/jpeg"});
    for (QJsonObject &post : feed.posts) {
        const QString author = post.value(u"authorId").toString();
        // The look is written on each post of the author, so two posts by the same trader carry
        // two copies.
        if (author == u"demo-sokha")
            post.insert(QStringLiteral("wear"), founder);
        else if (author == u"demo-ana")
            post.insert(QStringLiteral("wear"), ana);
        // Of the demo posts one has an open trade, the short on the yen; the closed trade further
        // down gets no photo.
        if (post.value(u"trade").toObject().value(u"state").toString() == u"open") {
            post.insert(QStringLiteral("media"),
                        QJsonArray{QJsonObject{{QStringLiteral("kind"), QStringLiteral("image")},
                                               {QStringLiteral("key"), QStringLiteral("feed/demo/usdjpy-chart")},
                                               {QStringLiteral("mime"), QStringLiteral("image/jpeg")},
                                               {QStringLiteral("bytes"), chart.size()},
                                               {QStringLiteral("width"), 960},
                                               {QStringLiteral("height"), 540}}});
        }
    }
    // The month is taken at UTC+7, as in demoFeed, so both cards name the same one around a
    // month's end.
    const QString month = QDateTime::fromMSecsSinceEpoch(nowMillis, QTimeZone(7 * 3600)).toString(QStringLiteral("yyyy-MM"));
    // operator[] makes the profile when the member has none and keeps what is there otherwise.
    // profileOf lays these keys over the values it works out.
    QJsonObject &own = feed.profiles[feed.memberId];
    own.insert(QStringLiteral("joinedAt"), nowMillis - 120LL * 24 * 60 * 60 * 1000);
    // The numbers fit together: 8 wins in 12 trades are 66.7 percent, and the two markets add up
    // to 12.
    own.insert(QStringLiteral("card"),
               QJsonObject{{QStringLiteral("month"), month}, {QStringLiteral("trades"), 12}, {QStringLiteral("wins"), 8},
                           {QStringLiteral("losses"), 4}, {QStringLiteral("winRate"), 66.7}, {QStringLiteral("profitFactor"), 1.6},
                           {QStringLiteral("markets"), QJsonArray{QJsonObject{{QStringLiteral("symbol"), QStringLiteral("XAUUSD")},
                                                                              {QStringLiteral("trades"), 9}},
                                                                  QJsonObject{{QStringLiteral("symbol"), QStringLiteral("EURUSD")},
                                                                              {QStringLiteral("trades"), 3}}}},
                           {QStringLiteral("broker"), QStringLiteral("Kelvaro Markets")}});
}


// Gives a second member a feed of its own, built from copies, so likes and blocks in one do not
// show in the other. Follows, blocks and reports are not carried over: the newcomer starts out
// following nobody and with no followers.
FeedRoutes demoNewcomerFeed(const FeedRoutes &feed, const QString &memberId, const QString &memberName)
{
    FeedRoutes newcomer;
    newcomer.memberId = memberId;
    newcomer.memberName = memberName;
    newcomer.pageSize = feed.pageSize;
    newcomer.features = feed.features;
    // Removing a key that is not there does nothing, so this works with or without the feature.
    newcomer.features.remove(QStringLiteral("stories"));
    newcomer.members = feed.members;
    // Inserted after the copy, so the newcomer's entry replaces one with the same id.
    newcomer.members.insert(memberId, QJsonObject{{QStringLiteral("name"), memberName}, {QStringLiteral("avatar"), QStringLiteral("amber")}});
    newcomer.profiles = feed.profiles;
    // Keeps the pinned posts and those with a trade or a P&L. From demoFeed these are the
    // announcement, the open short, the closed gold trade and the monthly result, in their old
    // order.
    for (const QJsonObject &post : feed.posts) {
        if (post.value(u"pinned").toBool() || post.value(u"trade").toObject().contains(u"state") || post.value(u"pnl").isObject())
            newcomer.posts.append(post);
    }
    return newcomer;
}

// On every tick the timer changes the feed and sends a frame about it. `feed` is held by reference
// and must outlive the server's timer; pass the state that addFeedRoutes returned, or requests
// will not see the changes.
void addFeedLiveDemo(ServerDouble &server, FeedRoutes &feed, int everyMs, std::function<bool(const LoggedRequest &)> reaches)
{
    static const char *const lines[] = {
        "Gold reclaimed the Asia high, watching for a retest.",
        "EUR/USD stuck in the range until the data.",
        "Took partials on the USD/JPY short, stop to break-even.",
    };
    // The server owns the timer, so the ticks end when the server is destroyed.
    auto *timer = new QTimer(&server);
    // The counter has to survive from one tick to the next, and the handler cannot change a plain
    // captured value, so it is kept behind a shared pointer.
    auto step = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, &server, [&server, &feed, step, reaches] {
        const int n = (*step)++;
        // The positions are collected afresh on each tick, because posts may have been added or
        // removed in between.
        QList<qsizetype> others;
        for (qsizetype i = 0; i < feed.posts.size(); ++i) {
            // The member's own posts are left alone: no demo likes for them, and no new posts in
            // the member's name.
            if (textOf(feed.posts.at(i), "authorId") != feed.memberId)
                others.append(i);
        }
        // Without this the remainder by the list's size below would divide by zero.
        if (others.isEmpty())
            return;
        // Ticks run in threes: two add a like, the third adds a post, so n = 2, 5 and 8 bring the
        // first three posts.
        if (n % 3 == 2) {
            // A copy and not a reference, since the insertion below can move the posts in memory.
            // The new post borrows its author from an existing one, so the trader is already known
            // to the feed.
            const QJsonObject author = feed.posts.at(others.at(n % others.size()));
            QJsonObject post = demoPost(QUuid::createUuid().toString(QUuid::WithoutBraces),
                                        QJsonObject{{QStringLiteral("id"), author.value(u"authorId")},
                                                    {QStringLiteral("name"), author.value(u"author")},
                                                    {QStringLiteral("avatar"), author.value(u"authorAvatar")},
                                                    {QStringLiteral("badge"), author.value(u"authorBadge")}},
                                        QStringLiteral("idea"), QString::fromUtf8(lines[(n / 3) % 3]),
                                        QDateTime::currentMSecsSinceEpoch());
            // The new post goes below the pinned ones at the front, which keeps the announcement
            // on top and the rest newest first.
            qsizetype at = 0;
            while (at < feed.posts.size() && feed.posts.at(at).value(u"pinned").toBool())
                ++at;
            // The post is stored before the frame goes out, so a client that asks for it at once
            // will find it.
            feed.posts.insert(at, post);
            // The frame names the post and its topic but does not carry its text.
            sendLobbyFrame(server, QJsonObject{{QStringLiteral("t"), QStringLiteral("feed")},
                                               {QStringLiteral("kind"), QStringLiteral("post")},
                                               {QStringLiteral("post"), post.value(u"id")},
                                               {QStringLiteral("topic"), QStringLiteral("idea")}},
                           reaches);
            return;
        }
        // Here a reference is right: the like has to land in the stored post, and nothing is
        // inserted or removed while it is in use.
        QJsonObject &post = feed.posts[others.at(n % others.size())];
        post.insert(QStringLiteral("likeCount"), count(post, "likeCount") + 1);
        // The frame sends the new total, not a step of one, so a client that missed a frame is
        // right again with the next.
        sendLobbyFrame(server, QJsonObject{{QStringLiteral("t"), QStringLiteral("feed")},
                                           {QStringLiteral("kind"), QStringLiteral("likes")},
                                           {QStringLiteral("post"), post.value(u"id")},
                                           {QStringLiteral("likeCount"), post.value(u"likeCount")}},
                       reaches);
    });
    // The timer repeats at this interval; the first change comes after one full interval, not at
    // once.
    timer->start(everyMs);
}

} // namespace dez::testing
