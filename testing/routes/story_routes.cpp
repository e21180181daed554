/*
 * Answers the story requests of the feed path from one in-memory state, which a test can read and
 * change between requests. addStoryRoutes moves the given StoryRoutes into shared ownership and
 * registers three handlers on it: the list of groups, the page of watchers and the POST actions. A
 * POST action finds its story by id with findStory, then edits it through changeStory or rebuilds
 * its group, so the next GET shows the result. demoStories builds a filled state to start from.
 */
#include "testing/routes/story_routes.h"

#include "testing/routes/media_routes.h"
#include "testing/server_double.h"

#include <QDateTime>

#include <algorithm>

#include <functional>
#include <memory>

namespace dez::testing {

namespace {

// The sentence is read as UTF-8 and sent under "error", the one shape that the refusals here
// share.
DoubleReply refusedStory(const char *sentence, int status)
{
    return DoubleReply::json(QJsonObject{{QStringLiteral("error"), QString::fromUtf8(sentence)}}, status);
}

// The group index and item index of a story, or -1.
std::pair<int, int> findStory(const QJsonArray &groups, const QString &id)
{
    // The first match in group order wins. The result holds positions, not the story, so it goes
    // stale once a group or an item is inserted or removed.
    for (int g = 0; g < groups.size(); ++g) {
        const QJsonArray items = groups.at(g).toObject().value(u"items").toArray();
        for (int i = 0; i < items.size(); ++i)
            if (items.at(i).toObject().value(u"id").toString() == id)
                return {g, i};
    }
    return {-1, -1};
}

// Reading from a QJsonArray gives copies, so changing the story alone would be lost. The edited
// copy is written back from the inside out: story into items, items into group, group into groups.
// The position must come from a findStory that succeeded, since -1 is out of range here.
void changeStory(QJsonArray &groups, std::pair<int, int> at, const std::function<void(QJsonObject &)> &change)
{
    QJsonObject group = groups.at(at.first).toObject();
    QJsonArray items = group.value(u"items").toArray();
    QJsonObject story = items.at(at.second).toObject();
    change(story);
    items.replace(at.second, story);
    group.insert(QStringLiteral("items"), items);
    groups.replace(at.first, group);
}

// Each check returns before the groups are touched, so a refused story leaves the state as it was.
// An unknown kind or an empty id is answered 400 before the id is looked up.
DoubleReply publish(StoryRoutes &state, const QJsonObject &body)
{
    const QString id = body.value(u"id").toString();
    const QString kind = body.value(u"kind").toString();
    if (id.isEmpty() || (kind != u"image" && kind != u"video" && kind != u"text"))
        return refusedStory("This story could not be published.", 400);
    if (findStory(state.groups, id).first >= 0)
        return refusedStory("This story is already published.", 409);
    // The time and both counters are set here and not taken from the body, so a new story starts
    // at zero likes and views whatever the request says.
    QJsonObject story{{QStringLiteral("id"), id},
                      {QStringLiteral("kind"), kind},
                      {QStringLiteral("createdAt"), QDateTime::currentMSecsSinceEpoch()},
                      {QStringLiteral("likeCount"), 0},
                      {QStringLiteral("viewCount"), 0}};
    if (kind == u"text") {
        if (body.value(u"text").toString().isEmpty())
            return refusedStory("Write something for your take.", 400);
        // Inserting an undefined value into a QJsonObject removes the key, so a take sent without
        // a style is stored without one instead of with null.
        story.insert(QStringLiteral("style"), body.value(u"style"));
    } else {
        const QString key = body.value(u"media").toString();
        // With media routes the key must be among their feedFiles; without them any non-empty key
        // is accepted.
        if (key.isEmpty() || (state.media && !state.media->feedFiles.contains(key)))
            return refusedStory("Attach it again.", 400);
        // "thumb" is a boolean, true when feedFiles also holds the key with ".t" added: for "a/b"
        // it looks for "a/b.t". Without media routes it is false.
        story.insert(QStringLiteral("media"), QJsonObject{{QStringLiteral("kind"), kind},
                                                          {QStringLiteral("key"), key},
                                                          {QStringLiteral("thumb"), state.media && state.media->feedFiles.contains(key + QStringLiteral(".t"))}});
    }
    // Copied only when the body has them, so an absent key stays absent in the stored story. For a
    // picture or video the text is optional.
    for (const char *key : {"text", "symbol", "mood"})
        if (body.contains(QLatin1String(key)))
            story.insert(QLatin1String(key), body.value(QLatin1String(key)));
    for (int g = 0; g < state.groups.size(); ++g) {
        QJsonObject group = state.groups.at(g).toObject();
        // A group without "mine" reads as undefined, which is not equal to true, so it counts as
        // somebody else's. The new story goes to the end of the member's items.
        if (group.value(u"mine") == QJsonValue(true)) {
            QJsonArray items = group.value(u"items").toArray();
            items.append(story);
            group.insert(QStringLiteral("items"), items);
            state.groups.replace(g, group);
            return DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}});
        }
    }
    // The member has no group yet, or lost it when its last story was removed, so a new one is put
    // in front of the others.
    state.groups.prepend(QJsonObject{{QStringLiteral("authorId"), state.memberId},
                                     {QStringLiteral("author"), state.memberName},
                                     {QStringLiteral("mine"), true},
                                     {QStringLiteral("items"), QJsonArray{QJsonValue(story)}}});
    return DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}});
}

} // namespace

StoryRoutes &addStoryRoutes(ServerDouble &server, StoryRoutes routes)
{
    // The handlers share ownership of the state, so it outlives this call. The reference returned
    // at the end points into it and stays valid as long as a handler is kept.
    auto state = std::make_shared<StoryRoutes>(std::move(routes));
    const QString path = QStringLiteral("/api/kelvaro-feed");
    server.route(
        QStringLiteral("GET"), path,
        [state](const LoggedRequest &) {
            QJsonObject answer{{QStringLiteral("stories"), state->groups}, {QStringLiteral("canModerate"), state->canModerate}};
            if (state->media) {
                // The same map as the pass read: the limits travel with the pass.
                QJsonObject media = state->media->feedLimits;
                media.insert(QStringLiteral("pass"), state->media->feedPass);
                // One hour from the moment of the answer, so each read hands out a fresh expiry.
                media.insert(QStringLiteral("passExpiresAt"), QDateTime::currentMSecsSinceEpoch() + 3600000);
                answer.insert(QStringLiteral("media"), media);
            }
            return DoubleReply::json(answer);
        },
        QUrlQuery(QStringLiteral("stories=1")));
    server.route(QStringLiteral("GET"), path, [state](const LoggedRequest &request) {
        // This handler is registered without a query filter and has to pass on the reads that do
        // not ask for watchers.
        if (!request.query.hasQueryItem(QStringLiteral("storyViewers")))
            return DoubleReply::passedOn();
        const QString id = request.query.queryItemValue(QStringLiteral("storyViewers"), QUrl::FullyDecoded);
        const auto at = findStory(state->groups, id);
        // An unknown story is told apart from a foreign one: 404 first, then 403 when its group is
        // not the member's.
        if (at.first < 0)
            return refusedStory("This story is no longer there.", 404);
        if (state->groups.at(at.first).toObject().value(u"mine") != QJsonValue(true))
            return refusedStory("Only its author can see who watched it.", 403);
        bool whole = true;
        const QString before = request.query.queryItemValue(QStringLiteral("before"), QUrl::FullyDecoded);
        // The cursor is an offset into the rows. toInt() clears the flag when the text is not a
        // whole number, which leads to the 400 below. An offset equal to the row count is accepted
        // and gives an empty page.
        const int from = before.isEmpty() ? 0 : before.toInt(&whole);
        const QJsonArray rows = state->viewers.value(id);
        if (!whole || from < 0 || from > rows.size())
            return refusedStory("This list has moved on. Open it again.", 400);
        QJsonArray page;
        for (int i = from; i < std::min<int>(int(rows.size()), from + state->viewersPage); ++i)
            page.append(rows.at(i));
        QJsonObject answer{{QStringLiteral("items"), page}};
        // A cursor is sent only while rows remain. With 45 rows and pages of 20 the reads start at
        // 0, 20 and 40; the third returns 5 rows and no cursor, as 60 is not below 45.
        if (from + state->viewersPage < rows.size())
            answer.insert(QStringLiteral("nextCursor"), QString::number(from + state->viewersPage));
        return DoubleReply::json(answer);
    });
    server.route(QStringLiteral("POST"), path, [state](const LoggedRequest &request) {
        const QJsonObject body = request.json();
        const QString action = body.value(u"action").toString();
        if (action == u"story")
            return publish(*state, body);
        if (action == u"story-seen") {
            const QJsonArray ids = body.value(u"stories").toArray();
            if (ids.isEmpty() || ids.size() > 20)
                return refusedStory("Send 1 to 20 stories.", 400);
            // Ids that are not found are skipped and the answer is still ok, so one removed story
            // does not fail the whole batch.
            for (const QJsonValue &id : ids) {
                const auto at = findStory(state->groups, id.toString());
                if (at.first >= 0)
                    changeStory(state->groups, at, [](QJsonObject &story) { story.insert(QStringLiteral("seen"), true); });
            }
            return DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}});
        }
        if (action != u"story-like" && action != u"story-report" && action != u"story-remove")
            return DoubleReply::passedOn();
        const QString id = body.value(u"story").toString();
        const auto at = findStory(state->groups, id);
        if (at.first < 0)
            return refusedStory("This story is no longer there.", 404);
        if (action == u"story-like") {
            QJsonObject answer;
            changeStory(state->groups, at, [&](QJsonObject &story) {
                const bool on = body.value(u"on").toBool();
                const bool was = story.value(u"liked").toBool();
                // The count moves only when the mark really changes, so repeating a request has no
                // further effect. From 3 and not liked, "on" gives 4, the same again stays 4, and
                // "off" returns to 3. The result is held at zero or above.
                const int count = story.value(u"likeCount").toInt() + (on == was ? 0 : on ? 1 : -1);
                story.insert(QStringLiteral("liked"), on);
                story.insert(QStringLiteral("likeCount"), std::max(0, count));
                answer = QJsonObject{{QStringLiteral("liked"), on}, {QStringLiteral("likeCount"), std::max(0, count)}};
            });
            return DoubleReply::json(answer);
        }
        if (action == u"story-report") {
            // The whole body is kept for the test to inspect; the story itself stays in its group.
            state->reports.append(body);
            return DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}});
        }
        const QJsonObject group = state->groups.at(at.first).toObject();
        // A moderator may remove any story, the member just those in the group marked "mine".
        if (group.value(u"mine") != QJsonValue(true) && !state->canModerate)
            return refusedStory("Only its author can remove this story.", 403);
        QJsonObject changed = group;
        QJsonArray items = group.value(u"items").toArray();
        items.removeAt(at.second);
        changed.insert(QStringLiteral("items"), items);
        // A group that lost its last story is dropped, so removing does not leave an author with
        // an empty list.
        if (items.isEmpty())
            state->groups.removeAt(at.first);
        else
            state->groups.replace(at.first, changed);
        return DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}});
    });
    return *state;
}

StoryRoutes demoStories(const QString &memberId, const QString &memberName, qint64 now)
{
    StoryRoutes routes;
    routes.memberId = memberId;
    routes.memberName = memberName;
    // Times count back from the given now, and a story expires 24 hours after it was created. With
    // now = 100000000 and agoMs = 3600000, createdAt is 96400000 and expiresAt 182800000.
    const auto story = [now](const char *id, const char *kind, qint64 agoMs) {
        return QJsonObject{{QStringLiteral("id"), QLatin1String(id)},
                           {QStringLiteral("kind"), QLatin1String(kind)},
                           {QStringLiteral("createdAt"), now - agoMs},
                           {QStringLiteral("expiresAt"), now - agoMs + 86400000},
                           {QStringLiteral("likeCount"), 3}};
    };
    // An hour old against half an hour for the take below, so this author's items run from oldest
    // to newest, the order publish keeps by appending.
    QJsonObject photo = story("story-demo-desk", "image", 3600000);
    photo.insert(QStringLiteral("media"), QJsonObject{{QStringLiteral("kind"), QStringLiteral("image")},
                                                      {QStringLiteral("key"), QStringLiteral("feed/demo/desk-photo")},
                                                      {QStringLiteral("width"), 360},
                                                      {QStringLiteral("height"), 480}});
    photo.insert(QStringLiteral("text"), QStringLiteral("Gold held the London low again."));
    photo.insert(QStringLiteral("symbol"), QStringLiteral("XAUUSD"));
    photo.insert(QStringLiteral("mood"), QStringLiteral("bull"));
    QJsonObject take = story("story-demo-take", "text", 1800000);
    take.insert(QStringLiteral("text"), QStringLiteral("Waiting for the US open before adding."));
    take.insert(QStringLiteral("style"), QStringLiteral("ember"));
    // Seen while the photo of the same author is not, which gives a group that is watched in part.
    take.insert(QStringLiteral("seen"), true);
    QJsonObject bear = story("story-demo-euro", "text", 900000);
    bear.insert(QStringLiteral("text"), QStringLiteral("Euro looks heavy under 1.09."));
    bear.insert(QStringLiteral("style"), QStringLiteral("mint"));
    bear.insert(QStringLiteral("symbol"), QStringLiteral("EURUSD"));
    bear.insert(QStringLiteral("mood"), QStringLiteral("bear"));
    // The member's own take, watched by three traders, one of whom liked it.
    QJsonObject mine = story("story-demo-mine", "text", 5400000);
    mine.insert(QStringLiteral("text"), QStringLiteral("Buying gold dips above 2,640 today."));
    mine.insert(QStringLiteral("style"), QStringLiteral("night"));
    mine.insert(QStringLiteral("symbol"), QStringLiteral("XAUUSD"));
    mine.insert(QStringLiteral("mood"), QStringLiteral("bull"));
    // Replaces the 3 likes from the helper. Both counts are plain numbers that must be kept in
    // step with the watcher rows below: three rows, one of them with "liked".
    mine.insert(QStringLiteral("likeCount"), 1);
    mine.insert(QStringLiteral("viewCount"), 3);
    // The key must equal the story's id, because the watchers read looks its rows up by it.
    routes.viewers.insert(QStringLiteral("story-demo-mine"),
                          QJsonArray{QJsonValue(QJsonObject{{QStringLiteral("name"), QStringLiteral("Sokha Chan")},
                                                            {QStringLiteral("avatar"), QStringLiteral("teal")},
                                                            {QStringLiteral("liked"), true}}),
                                     QJsonValue(QJsonObject{{QStringLiteral("name"), QStringLiteral("Dara Lim")}}),
                                     QJsonValue(QJsonObject{{QStringLiteral("name"), QStringLiteral("Vanna Keo")},
                                                            {QStringLiteral("avatar"), QStringLiteral("violet")}})});
    routes.groups = QJsonArray{
        QJsonValue(QJsonObject{{QStringLiteral("authorId"), memberId},
                               {QStringLiteral("author"), memberName},
                               {QStringLiteral("mine"), true},
                               {QStringLiteral("items"), QJsonArray{QJsonValue(mine)}}}),
        QJsonValue(QJsonObject{{QStringLiteral("authorId"), QStringLiteral("demo-trader-sokha")},
                               {QStringLiteral("author"), QStringLiteral("Sokha Chan")},
                               {QStringLiteral("authorAvatar"), QStringLiteral("teal")},
                               {QStringLiteral("items"), QJsonArray{QJsonValue(photo), QJsonValue(take)}}}),
        QJsonValue(QJsonObject{{QStringLiteral("authorId"), QStringLiteral("demo-trader-dara")},
                               {QStringLiteral("author"), QStringLiteral("Dara Lim")},
                               {QStringLiteral("items"), QJsonArray{QJsonValue(bear)}}})};
    return routes;
}

} // namespace dez::testing
