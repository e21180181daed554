/*
 * Exercises the story readers and the book against a scripted server inside the test process. Each
 * book test builds a Fixture, which signs a member in, installs the upload and story routes and
 * then makes the book. Tests queue one-time replies with routeOnce() ahead of the standing routes,
 * or hold a reply to act while a request is under way. They then check the book's state and the
 * bodies the server logged. Work the book starts detached is awaited with spinUntil(), since no
 * task is handed back for it.
 */
#include "kelvaro_workspace/core/feed/media/feed_stories.h"

#include "kelvaro_workspace/core/server/dez_api.h"
#include "testing/failure_sentence.h"
#include "testing/routes/feed_upload_routes.h"
#include "testing/routes/media_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/routes/story_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

const QString kPath = QStringLiteral("/api/kelvaro-feed");

// Text that does not parse gives an empty object rather than an error.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

QJsonObject textStory(const QString &id, bool seen = false)
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("kind"), QStringLiteral("text")},
                       {QStringLiteral("text"), QStringLiteral("Gold looks strong.")}, {QStringLiteral("seen"), seen},
                       {QStringLiteral("likeCount"), 0}};
}

// The author's name doubles as the author id, so a test can find a group by either.
QJsonObject group(const QString &author, const QJsonArray &items, bool mine = false)
{
    return QJsonObject{{QStringLiteral("authorId"), author}, {QStringLiteral("author"), author},
                       {QStringLiteral("mine"), mine}, {QStringLiteral("items"), items}};
}

struct Fixture {
    Fixture(const QJsonArray &groups = {})
    {
        // Must come before the book is made below, because the book takes its owner from the store
        // in its constructor.
        store.signIn();
        StoryRoutes scripted;
        scripted.groups = groups;
        scripted.memberId = QStringLiteral("m1");
        scripted.memberName = QStringLiteral("Member One");
        scripted.media = &media;
        media.feedPass = QStringLiteral("story-pass");
        FeedUploadRoutes uploading;
        uploading.media = &media;
        uploading.partBytes = 1000;
        // The addresses of the installed routes are kept so that a test can change the server's
        // behaviour, or read what it stored, after set-up.
        uploads = &addFeedUploadRoutes(store.server, uploading);
        stories = &addStoryRoutes(store.server, scripted);
        book = std::make_unique<FeedStoryBook>(store.store.get());
    }
    void load() { runTask(book->load()); }
    // Stories, likes, seen marks, reports and removals are posted to one path, so the log is
    // filtered by the action in the body. The order of sending is kept, which lets tests take
    // constLast() for the newest.
    QList<QJsonObject> actions(const QString &action) const
    {
        QList<QJsonObject> bodies;
        for (const LoggedRequest &request : store.server.requests(kPath))
            if (request.method == u"POST" && request.json().value(u"action").toString() == action)
                bodies.append(request.json());
        return bodies;
    }
    // Looks the story up anew on each call, because a load replaces the story objects; a pointer
    // kept from before a load would show the old one.
    std::shared_ptr<FeedStory> story(int g, int i) const { return book->groups().at(g)->items.at(i); }

    StoreFixture store;
    MediaRoutes media;
    FeedUploadRoutes *uploads = nullptr;
    StoryRoutes *stories = nullptr;
    // Declared last so that it is destroyed first, while the store it points to still exists.
    std::unique_ptr<FeedStoryBook> book;
};

} // namespace

class FeedStoriesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void storiesAreReadTolerantly()
    {
        // The story says image but its media says video, so it is refused.
        QVERIFY(!FeedStory::of(json(R"({"id": "s1", "kind": "image", "media": {"kind": "video", "key": "v"}})")));
        QVERIFY(!FeedStory::of(json(R"({"id": "", "kind": "text"})")));
        QVERIFY(!FeedStory::of(json(R"({"id": "s1", "kind": "gif"})")));
        // One story with something odd in nearly every field. It must still be read: the number 7
        // becomes an id, the media is dropped, "neon" turns into "night", "Bull" into no mood, 3.7
        // into 3, -4 into 0, and the string "true" does not count as seen.
        const auto take = FeedStory::of(json(R"({"id": 7, "kind": "text", "media": {"kind": "image", "key": "k"}, "style": "neon", "mood": "Bull", "viewCount": 3.7, "likeCount": -4, "seen": "true"})"));
        QVERIFY(take);
        QCOMPARE(take->id, QStringLiteral("7"));
        QVERIFY(take->take());
        QVERIFY(!take->media);
        QCOMPARE(take->style, QStringLiteral("night"));
        QCOMPARE(take->mood, QString());
        QCOMPARE(take->viewCount, std::optional<qint64>(3));
        QCOMPARE(take->likeCount, 0);
        QVERIFY(!take->seen);
        const auto picture = FeedStory::of(json(R"({"id": "s2", "kind": "video", "media": {"kind": "video", "key": "v"}, "symbol": " xauusd", "mood": "bear", "style": "gold"})"));
        QVERIFY(picture && picture->video());
        // Reading keeps the leading space; trimming and upper case are applied only when a story
        // is published.
        QCOMPARE(picture->symbol, QStringLiteral(" xauusd"));
        QCOMPARE(picture->mood, QStringLiteral("bear"));
        QVERIFY(!picture->viewCount);
        // Numbers past any whole number count as missing.
        const auto huge = FeedStory::of(json(R"({"id": "s3", "kind": "text", "createdAt": 1e300, "viewCount": 1e300, "likeCount": -1e300})"));
        QVERIFY(huge);
        QCOMPARE(huge->createdAt, qint64(0));
        QVERIFY(!huge->viewCount);
        QCOMPARE(huge->likeCount, qint64(0));

        // Neither item can be read, one for its kind and one for being a bare number, so there is
        // no group at all.
        QVERIFY(!FeedStoryGroup::of(json(R"({"author": "A", "items": [{"id": "x", "kind": "gif"}, 5]})")));
        // No author is given, the photo lies outside the creators' media path and mine is a
        // string. Each falls back on its own without costing the group, while the badge is still
        // read.
        const auto anonymous = FeedStoryGroup::of(json("{\"authorPhoto\": \"https://elsewhere.example/p.png\", \"authorBadge\": \"owner\", \"mine\": \"true\", \"items\": [{\"id\": \"a\", \"kind\": \"text\", \"seen\": true}, {\"id\": \"b\", \"kind\": \"text\"}]}"));
        QVERIFY(anonymous);
        QCOMPARE(anonymous->author, QStringLiteral("Trader"));
        QCOMPARE(anonymous->authorPhoto, QString());
        QVERIFY(anonymous->ownerBadge);
        QVERIFY(!anonymous->mine);
        // Story a is seen and b carries no seen field, which reads as false, so b is next and the
        // group as a whole is not seen.
        QCOMPARE(anonymous->next()->id, QStringLiteral("b"));
        QVERIFY(!anonymous->seen());
        const auto photo = FeedStoryGroup::of(json(R"({"authorPhoto": "/api/creators/media/a.png", "items": [{"id": "a", "kind": "text"}]})"));
        QCOMPARE(photo->authorPhoto, QStringLiteral("/api/creators/media/a.png"));
    }

    void aLoadTakesTheGroupsAndThePass()
    {
        // The middle group holds only the number 7, which is no story, so two of the three groups
        // are expected below.
        Fixture f(QJsonArray{QJsonValue(group(QStringLiteral("a"), QJsonArray{QJsonValue(textStory(QStringLiteral("s1")))})),
                             QJsonValue(group(QStringLiteral("none"), QJsonArray{QJsonValue(7)})),
                             QJsonValue(group(QStringLiteral("me"), QJsonArray{QJsonValue(textStory(QStringLiteral("s2")))}, true))});
        f.stories->canModerate = true;
        QSignalSpy changes(f.book.get(), &FeedStoryBook::changed);
        f.load();
        QVERIFY(f.book->loaded());
        QVERIFY(!f.book->loading());
        QCOMPARE(changes.count(), 2); // loading, then loaded
        QCOMPARE(f.book->groups().size(), 2);
        QCOMPARE(f.book->mine()->authorId, QStringLiteral("me"));
        QVERIFY(f.book->canModerate());
        // The pass reaches the store's FeedMediaBook because the load hands its whole answer to
        // learn().
        QCOMPARE(FeedMediaBook::of(f.store.store.get())->pass(), QStringLiteral("story-pass"));

        // A mark the server has not stored yet survives a reload.
        f.book->watched(f.book->groups().first(), f.story(0, 0));
        f.load();
        // The scripted story still says seen is false, so the true here can only come from the ids
        // the book remembers.
        QVERIFY(f.story(0, 0)->seen);

        // A failed load keeps what the member sees.
        f.store.server.routeOnce(QStringLiteral("GET"), kPath, DoubleReply::json(QJsonObject{}, 500), QUrlQuery(QStringLiteral("stories=1")));
        // The 500 is used up by this one load. The groups stay as they were, and loading() must
        // still go back to false.
        f.load();
        QCOMPARE(f.book->groups().size(), 2);
        QVERIFY(!f.book->loading());
    }

    void aBookOfAnotherMemberOrTheSampleDoesNotLoad()
    {
        Fixture f(QJsonArray{QJsonValue(group(QStringLiteral("a"), QJsonArray{QJsonValue(textStory(QStringLiteral("s1")))}))});
        StoreFixture sample; // never signed in
        FeedStoryBook signedOut(sample.store.get());
        // The store has no signed-in member, so load() returns before it makes a request.
        runTask(signedOut.load());
        QCOMPARE(sample.server.requests(kPath).size(), 0);

        // An answer that arrives after the member changed is dropped.
        f.store.server.routeOnce(QStringLiteral("GET"), kPath,
                                 DoubleReply::json(QJsonObject{{QStringLiteral("stories"), QJsonArray{QJsonValue(group(QStringLiteral("a"), QJsonArray{QJsonValue(textStory(QStringLiteral("s1")))}))}}}).held(),
                                 QUrlQuery(QStringLiteral("stories=1")));
        RunningTask loading(f.book->load());
        // The request has to be waiting at the server before the member changes; otherwise the
        // load would be refused at its start and the late answer never tested.
        QVERIFY(spinUntil([&] { return f.store.server.heldCount() == 1; }));
        // The store's owner is now another member than the one the book was made for, so current()
        // is false when the answer arrives.
        f.store.store->signIn(QJsonObject{{QStringLiteral("id"), QStringLiteral("m2")}});
        f.store.server.releaseAll();
        QVERIFY(loading.finish());
        QVERIFY(!f.book->loaded());
        QVERIFY(f.book->groups().isEmpty());
    }

    void publishingUploadsOnceAndTakesOnlyTheDuplicateAnswerAsDone()
    {
        Fixture f;
        auto picked = std::make_shared<FeedPicked>();
        picked->outgoing.kind = QStringLiteral("image");
        picked->outgoing.mime = QStringLiteral("image/jpeg");
        picked->outgoing.bytes = QByteArray(2500, 'p');
        const QString id = FeedStoryBook::newId();
        QCOMPARE(id.size(), 36);
        QList<double> progress;
        // Only the post of the story meets this 503; the upload before it succeeds, which leaves a
        // key to reuse.
        f.store.server.routeOnce(QStringLiteral("POST"), kPath, DoubleReply::json(json(R"({"error": "Try again soon."})"), 503));
        // Each call passes the same id and the same picked file, as a retry by the member would.
        const auto publishing = [&] {
            runTask(f.book->publish(id, QStringLiteral("image"), QStringLiteral("  London low  "), QStringLiteral(" xauusd "),
                                    QStringLiteral("bull"), QStringLiteral("ember"), picked,
                                    [&progress](double share) { progress.append(share); }));
        };
        QCOMPARE(failureSentence<DezApiError>(publishing), QStringLiteral("Try again soon."));
        QCOMPARE(f.uploads->stored.size(), 1);
        // The key is on the picked file even though publish() failed, because it is set before the
        // story is posted.
        QCOMPARE(picked->media, std::optional<QString>(f.uploads->stored.first()));
        QCOMPARE(progress.constLast(), 1.0);
        publishing(); // the retry does not upload again
        QCOMPARE(f.uploads->stored.size(), 1);
        const QJsonObject body = f.actions(QStringLiteral("story")).constLast();
        // The whole body is compared, so an extra field would fail too: "ember" was passed in but
        // must be missing, as a style goes only with a text story.
        QCOMPARE(body, (QJsonObject{{QStringLiteral("action"), QStringLiteral("story")}, {QStringLiteral("id"), id},
                                    {QStringLiteral("kind"), QStringLiteral("image")}, {QStringLiteral("media"), *picked->media},
                                    {QStringLiteral("text"), QStringLiteral("London low")}, {QStringLiteral("symbol"), QStringLiteral("XAUUSD")},
                                    {QStringLiteral("mood"), QStringLiteral("bull")}}));
        QVERIFY(spinUntil([&] { return f.book->loaded() && f.book->mine(); })); // published stories are loaded again

        // The server already has this id: an earlier attempt got through.
        publishing();
        // Any other conflict is a failure.
        f.store.server.routeOnce(QStringLiteral("POST"), kPath, DoubleReply::json(json(R"({"error": "Your selected account changed."})"), 409));
        // The status is 409 here as well, so it is the message alone that separates this failure
        // from the duplicate accepted just before.
        QCOMPARE(failureSentence<DezApiError>(publishing), QStringLiteral("Your selected account changed."));

        // With no file, symbol or mood given, those fields must be left out of the body and not
        // sent empty.
        runTask(f.book->publish(FeedStoryBook::newId(), QStringLiteral("text"), QStringLiteral("Take"), QString(), QString(),
                                QStringLiteral("mint")));
        const QJsonObject take = f.actions(QStringLiteral("story")).constLast();
        QCOMPARE(take.value(u"style").toString(), QStringLiteral("mint"));
        QVERIFY(!take.contains(u"media"));
        QVERIFY(!take.contains(u"symbol"));
    }

    void likesShowAtOnceAndSettleWithTheServer()
    {
        Fixture f(QJsonArray{QJsonValue(group(QStringLiteral("a"), QJsonArray{QJsonValue(textStory(QStringLiteral("s1")))}))});
        f.load();
        const auto story = f.story(0, 0);
        // Holding the answer gives the test time to see the state between the tap and the server's
        // word.
        f.store.server.routeOnce(QStringLiteral("POST"), kPath, DoubleReply::json(json(R"({"liked": true, "likeCount": 9})")).held());
        RunningTask liking(f.book->like(story));
        // The coroutine runs up to its first wait when it is called, so the like shows before any
        // answer.
        QVERIFY(story->liked);
        QCOMPARE(story->likeCount, 1);
        runTask(f.book->like(story)); // a second tap while the first runs changes nothing
        QVERIFY(story->liked);
        QVERIFY(spinUntil([&] { return f.store.server.heldCount() == 1; }));
        f.store.server.releaseAll();
        QVERIFY(liking.finish());
        // The book had counted 0 + 1 = 1; the server's 9 replaces it.
        QCOMPARE(story->likeCount, 9);
        QCOMPARE(f.actions(QStringLiteral("story-like")).size(), 1);

        f.store.server.routeOnce(QStringLiteral("POST"), kPath, DoubleReply::json(json(R"({"error": "No."})"), 500));
        // The tap first turns the story to not liked with a count of 8; the 500 then brings back
        // both saved values.
        runTask(f.book->like(story));
        QVERIFY(story->liked); // a failure puts it back
        QCOMPARE(story->likeCount, 9);

        story->liked = false;
        story->likeCount = 0;
        f.store.server.routeOnce(QStringLiteral("POST"), kPath, DoubleReply::json(json(R"({"liked": false})")));
        // Sets up a liked story with a count of 0 by hand, so that the unlike below would reach -1
        // without the clamp.
        story->liked = true;
        runTask(f.book->like(story)); // unliking at 0 stays at 0; no count in the answer keeps it
        QVERIFY(!story->liked);
        QCOMPARE(story->likeCount, 0);
    }

    void seenMarksLeaveInBatchesAfterTwoSeconds()
    {
        QJsonArray items;
        // Forty-five marks need three batches: 20, 20 and 5.
        for (int i = 0; i < 45; ++i)
            items.append(textStory(QStringLiteral("s%1").arg(i)));
        Fixture f(QJsonArray{QJsonValue(group(QStringLiteral("a"), items)),
                             QJsonValue(group(QStringLiteral("me"), QJsonArray{QJsonValue(textStory(QStringLiteral("own")))}, true))});
        f.load();
        f.book->watched(f.book->groups().at(1), f.story(1, 0));
        QVERIFY(!f.story(1, 0)->seen); // one's own story is not marked
        for (int i = 0; i < 45; ++i)
            f.book->watched(f.book->groups().first(), f.story(0, i));
        // No event loop has run since the marks were made, so the timer can't have fired yet.
        QVERIFY(f.actions(QStringLiteral("story-seen")).isEmpty());
        // Each batch waits for its own two seconds, since the timer is armed again only after the
        // one before was answered; three batches take about six seconds.
        QVERIFY(spinUntil([&] { return f.actions(QStringLiteral("story-seen")).size() == 3; }));
        const QList<QJsonObject> sent = f.actions(QStringLiteral("story-seen"));
        QCOMPARE(sent.at(0).value(u"stories").toArray().size(), 20);
        QCOMPARE(sent.at(1).value(u"stories").toArray().size(), 20);
        QCOMPARE(sent.at(2).value(u"stories").toArray().size(), 5);
        // The first and last ids show that marks leave in the order the stories were watched.
        QCOMPARE(sent.at(0).value(u"stories").toArray().first().toString(), QStringLiteral("s0"));
        QCOMPARE(sent.at(2).value(u"stories").toArray().last().toString(), QStringLiteral("s44"));
        QVERIFY(!f.book->seenPending());
    }

    void aFailingServerIsAskedAgainEveryTwoSeconds()
    {
        Fixture f(QJsonArray{QJsonValue(group(QStringLiteral("a"), QJsonArray{QJsonValue(textStory(QStringLiteral("s1")))}))});
        f.load();
        f.book->watched(f.book->groups().first(), f.story(0, 0));
        // One failure is queued for each of the six calls below; the seventh call meets the
        // standing route and succeeds.
        for (int i = 0; i < 6; ++i)
            f.store.server.routeOnce(QStringLiteral("POST"), kPath, DoubleReply::json(json(R"({"error": "Down."})"), 503));
        QList<int> delays;
        for (int i = 0; i < 6; ++i) {
            // Called directly, tell() stops the armed timer and sends at once, so the test does
            // not sit through the delays.
            runTask(f.book->tell());
            delays.append(f.book->seenDelayMs());
        }
        // The wait stays the same after each failure and does not grow.
        QCOMPARE(delays, (QList<int>{2000, 2000, 2000, 2000, 2000, 2000}));
        QVERIFY(f.book->seenPending()); // the mark is kept for a later batch
        runTask(f.book->tell());
        QVERIFY(!f.book->seenPending());
        QCOMPARE(f.book->seenDelayMs(), -1); // nothing left to send, nothing armed
    }

    void disposingSendsOneLastBatch()
    {
        QJsonArray items;
        for (int i = 0; i < 30; ++i)
            items.append(textStory(QStringLiteral("s%1").arg(i)));
        Fixture f(QJsonArray{QJsonValue(group(QStringLiteral("a"), items))});
        f.load();
        for (int i = 0; i < 30; ++i)
            f.book->watched(f.book->groups().first(), f.story(0, i));
        // Made after the stories were watched, so their signals are not counted and the total
        // below covers dispose() and what follows it.
        QSignalSpy changes(f.book.get(), &FeedStoryBook::changed);
        f.book->dispose();
        QVERIFY(spinUntil([&] { return f.actions(QStringLiteral("story-seen")).size() == 1; }));
        // Of the 30 marks, 20 leave in this batch; the other 10 stay behind, as a disposed book
        // arms no further send.
        QCOMPARE(f.actions(QStringLiteral("story-seen")).first().value(u"stories").toArray().size(), 20);
        // Once the batch's answer is read, nothing is armed any more.
        QVERIFY(f.store.laterReadAnswered());
        // The seen timer is found this way because the book is its parent.
        QVERIFY(!f.book->findChild<QTimer *>()->isActive());
        QCOMPARE(f.actions(QStringLiteral("story-seen")).size(), 1);
        QCOMPARE(changes.count(), 0);
    }

    void reportsAndRemovalsDropTheStory()
    {
        Fixture f(QJsonArray{QJsonValue(group(QStringLiteral("a"), QJsonArray{QJsonValue(textStory(QStringLiteral("s1"))), QJsonValue(textStory(QStringLiteral("s2")))})),
                             QJsonValue(group(QStringLiteral("b"), QJsonArray{QJsonValue(textStory(QStringLiteral("s3")))}))});
        f.load();
        QCOMPARE(runTask(f.book->report(f.story(0, 0), QStringLiteral("spam"))), QString());
        QCOMPARE(f.stories->reports.constFirst().value(u"reason").toString(), QStringLiteral("spam"));
        // Story s2 is still in the group, so the group stays.
        QCOMPARE(f.book->groups().first()->items.size(), 1);
        const auto other = f.story(1, 0);
        // The server's refusal comes back as a sentence and not as an exception, and the story
        // must not be dropped.
        QCOMPARE(runTask(f.book->remove(other)), QStringLiteral("Only its author can remove this story."));
        QCOMPARE(f.book->groups().size(), 2);
        f.stories->canModerate = true;
        // The same story is tried again once the server lets the member moderate; the empty string
        // means it worked.
        QCOMPARE(runTask(f.book->remove(other)), QString());
        QCOMPARE(f.book->groups().size(), 1); // a group left with no story goes
    }
};

DEZ_TEST_GUILESS_MAIN(FeedStoriesTest)
#include "feed_stories_test.moc"
