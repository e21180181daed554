#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

namespace dez::testing {

class ServerDouble;
struct MediaRoutes;

// The stories of "/api/kelvaro-feed": GET with "stories" = "1" answers the groups, "canModerate"
// and the media map (when media routes are given); POST "story" publishes (a second story of
// the same id is answered 409 "This story is already published."), "story-like" answers
// "liked" and "likeCount", "story-seen" takes 1 to 20 ids, "story-report" and "story-remove"
// take a known story (else 404). GET with "storyViewers" = a story id answers a page of its
// watchers ("items", and "nextCursor" while more follow; "before" takes that cursor) for the
// member's own stories only. Other actions and reads pass on to earlier routes.
struct StoryRoutes {
    QJsonArray groups; // as sent; the double changes likes, seen marks and removals in it
    bool canModerate = false;
    QString memberId;  // the author of published stories
    QString memberName;
    QList<QJsonObject> reports;
    QHash<QString, QJsonArray> viewers; // watcher rows by story id, newest first
    int viewersPage = 20;
    MediaRoutes *media = nullptr;
};

StoryRoutes &addStoryRoutes(ServerDouble &server, StoryRoutes routes);

// The demo's stories: two followed traders with a picture and two text takes, one of them seen,
// and the member's own take with three watchers.
StoryRoutes demoStories(const QString &memberId, const QString &memberName, qint64 now);

} // namespace dez::testing
