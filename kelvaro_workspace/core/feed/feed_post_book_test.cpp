/*
 * Runs a FeedPostBook against a fake server and checks its paging, its reactions and what it keeps
 * after a failure, a disposal or a change of member. Each test builds its own Fixture, which holds
 * three posts served two to a page, so a first load leaves a cursor behind. A reply queued with
 * routeOnce answers one request in place of the standing route. A held reply waits until the test
 * releases it, which lets the test look at the book between request and answer. The last tests
 * cover the member's own identity in FeedSelf, the follow state and the pattern for post links.
 */
#include "kelvaro_workspace/core/feed/feed_post_book.h"

#include "kelvaro_workspace/core/social/trader_follows.h"
#include "testing/routes/feed_routes.h"
#include "testing/routes/store_routes.h"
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
// Neither id is among the fixture's three posts, so a post with one of them can only come from a
// queued reply or from the test itself.
const QString kPostA = QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3");
const QString kPostB = QStringLiteral("1b2c3d4e-5f6a-4b7c-9d8e-9fa0b1c2d3e4");

// Malformed text gives an empty object and no error, so a slip in a literal shows up as missing
// keys.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The reaction tests count from these values: one like that is not the member's, and two bull
// votes of which one is. A vote for "bull" is therefore a withdrawal and one for "bear" a change
// of side.
QJsonObject post(const QString &id, const QString &authorId = QStringLiteral("t1"))
{
    return QJsonObject{{QStringLiteral("id"), id},           {QStringLiteral("authorId"), authorId},
                       {QStringLiteral("symbol"), QStringLiteral("XAU_USD")},
                       {QStringLiteral("likeCount"), 1},     {QStringLiteral("liked"), false},
                       {QStringLiteral("bullCount"), 2},     {QStringLiteral("bearCount"), 0},
                       {QStringLiteral("myVote"), QStringLiteral("bull")},
                       {QStringLiteral("repostCount"), 0},   {QStringLiteral("reposted"), false}};
}

// Keeps the book's order and any duplicates, so comparing the list checks both.
QStringList ids(const FeedPostBook &book)
{
    QStringList list;
    for (const QJsonObject &p : book.posts())
        list.append(p.value(u"id").toString());
    return list;
}

// Pads the number to eight digits: 2 gives 00000002-0000-4000-8000-000000000000.
QString postId(int n)
{
    return QStringLiteral("%1-0000-4000-8000-000000000000").arg(n, 8, 10, QChar(u'0'));
}

// The members are built in the order they are declared and destroyed in reverse. The book needs
// the store and its routes to be there first, and it must go before the store it points to.
struct Fixture {
    // Reads and reactions share one path, so the method tells them apart. The log's order is kept,
    // which makes first() the oldest request and last() the newest.
    QList<LoggedRequest> sent(const QString &method) const
    {
        QList<LoggedRequest> list;
        for (const LoggedRequest &request : store.server.requests(kPath))
            if (request.method == method)
                list.append(request);
        return list;
    }

    StoreFixture store;
    // Refers to the live state of the routes: a test can change it before a load, or read from it
    // what the server counted after a reaction.
    FeedRoutes &feed = addFeedRoutes(store.server, [] {
        FeedRoutes r;
        r.memberId = QStringLiteral("m1");
        r.memberName = QStringLiteral("Mara");
        r.pageSize = 2;
        r.features = json(R"({"votes": true, "stories": true})");
        for (int i = 1; i <= 3; ++i)
            r.posts.append(post(postId(i)));
        return r;
    }());
    // Made once the member signed in: a book belongs to the member of its store at creation.
    std::unique_ptr<FeedPostBook> book = [this] {
        store.signIn();
        return std::make_unique<FeedPostBook>(store.store.get(), DezQuery{{QStringLiteral("symbol"), QStringLiteral("XAU_USD")}});
    }();
};

// Wraps like() in a task without a result and leaves the outcome in shared storage. The post is
// taken by value and the storage is shared because the coroutine may still be suspended after the
// caller's expression has ended; references to temporaries would dangle by then.
QCoro::Task<> reacting(FeedPostBook *book, QJsonObject p, std::shared_ptr<std::optional<QString>> out)
{
    *out = co_await book->like(std::move(p));
}

} // namespace

class FeedPostBookTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pagesFollowTheCursor()
    {
        Fixture f;
        runTask(f.book->load());
        QCOMPARE(ids(*f.book), (QStringList{postId(1), postId(2)}));
        // Two of the three posts are shown, so the server hands out a cursor. The next load sends
        // it back as `before`.
        QCOMPARE(f.book->cursor(), QStringLiteral("2"));
        QVERIFY(f.book->loaded());
        QVERIFY(f.book->can(QStringLiteral("stories")));
        runTask(f.book->load(true));
        QCOMPARE(ids(*f.book), (QStringList{postId(1), postId(2), postId(3)}));
        QCOMPARE(f.sent(u"GET"_qs).last().query.queryItemValue(QStringLiteral("before")), QStringLiteral("2"));
        QVERIFY(f.book->cursor().isEmpty());
        // No older page: nothing is asked.
        runTask(f.book->load(true));
        QCOMPARE(f.sent(u"GET"_qs).size(), 2);
        // The first request carries just the query the book was made with, without a `before`.
        QCOMPARE(f.sent(u"GET"_qs).first().query.toString(), QStringLiteral("symbol=XAU_USD"));
    }

    void onlyTheLatestLoadIsTaken()
    {
        Fixture f;
        runTask(f.book->load());
        // An older page still on its way when the member asks for the first page again.
        f.store.server.routeOnce(u"GET"_qs, kPath, DoubleReply::json(json(R"({"items": [{"id": "old"}]})")).held());
        f.store.server.routeOnce(u"GET"_qs, kPath,
                                 DoubleReply::json(QJsonObject{{QStringLiteral("items"), QJsonArray{QJsonValue(post(kPostA))}},
                                                               {QStringLiteral("nextCursor"), QStringLiteral("c")}})
                                     .held());
        RunningTask older(f.book->load(true));
        // Waiting until the request is held makes sure that it took the first queued reply. Only
        // then may the next load go out, or the two replies could be swapped.
        QVERIFY(spinUntil([&] { return f.store.server.heldCount() == 1; }));
        // Appending waits while a load runs; a first-page load always starts.
        runTask(f.book->load(true));
        RunningTask fresh(f.book->load());
        QVERIFY(spinUntil([&] { return f.store.server.heldCount() == 2; }));
        // The first load, the older page and the fresh page make three; the append tried in
        // between sent nothing.
        QCOMPARE(f.sent(u"GET"_qs).size(), 3);
        QVERIFY(f.store.server.releaseOne());
        QVERIFY(older.finish());
        // The overtaken load has ended, but its item "old" is dropped and it does not clear the
        // loading flag, which now belongs to the fresh load.
        QVERIFY(f.book->loading());
        QCOMPARE(ids(*f.book), (QStringList{postId(1), postId(2)}));
        f.store.server.releaseAll();
        QVERIFY(fresh.finish());
        QVERIFY(!f.book->loading());
        QCOMPARE(ids(*f.book), QStringList{kPostA});
        QCOMPARE(f.book->cursor(), QStringLiteral("c"));
    }

    void aRepeatedPostKeepsItsFirstPlace()
    {
        Fixture f;
        // Within one page the second kPostA is dropped, and so is the 7, which is no object. The
        // next page repeats kPostB, so only its other post is added.
        f.store.server.routeOnce(u"GET"_qs, kPath,
                                 DoubleReply::json(QJsonObject{
                                     {QStringLiteral("items"), QJsonArray{QJsonValue(post(kPostA)), QJsonValue(post(kPostB)),
                                                                          QJsonValue(post(kPostA)), QJsonValue(7)}},
                                     {QStringLiteral("nextCursor"), QStringLiteral("c")}}));
        f.store.server.routeOnce(u"GET"_qs, kPath,
                                 DoubleReply::json(QJsonObject{
                                     {QStringLiteral("items"), QJsonArray{QJsonValue(post(kPostB)), QJsonValue(post(postId(9)))}}}));
        runTask(f.book->load());
        runTask(f.book->load(true));
        QCOMPARE(ids(*f.book), (QStringList{kPostA, kPostB, postId(9)}));
    }

    // A book asked for `one` post reads the answer's `post` instead of a list of items. Each row
    // gives the id asked for and the number of posts, the missing flag and the error expected
    // afterwards.
    void onePost_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<int>("posts");
        QTest::addColumn<bool>("missing");
        QTest::addColumn<QString>("error");
        QTest::newRow("found") << postId(2) << 1 << false << "";
        // An answer with a different id is not shown, yet the post does not count as missing and
        // no error is set.
        QTest::newRow("another id answered") << kPostA << 0 << false << "";
        // The routes do not know this id, so the book reports the post as missing, with a sentence
        // for the member.
        QTest::newRow("gone") << kPostB << 0 << true << "This post is no longer available.";
    }
    void onePost()
    {
        QFETCH(QString, asked);
        Fixture f;
        // Queues post 1 as the answer although kPostA is asked for.
        if (asked == kPostA)
            f.store.server.routeOnce(u"GET"_qs, kPath, DoubleReply::json(QJsonObject{{QStringLiteral("post"), post(postId(1))}}));
        FeedPostBook book(f.store.store.get(), DezQuery{{QStringLiteral("one"), asked}});
        runTask(book.load());
        // QTEST needs the same type as the column, which is int, while size() gives a qsizetype.
        QTEST(int(book.posts().size()), "posts");
        QTEST(book.missing(), "missing");
        QTEST(book.error(), "error");
        QVERIFY(!book.loading());
    }

    void aFailedLoadKeepsThePosts()
    {
        Fixture f;
        runTask(f.book->load());
        f.store.server.routeOnce(u"GET"_qs, kPath, DoubleReply::json(json(R"({"message": "Feed is resting."})"), 503));
        runTask(f.book->load());
        // The failed load replaces neither the posts nor the missing flag; it only sets the error
        // to the server's message.
        QCOMPARE(f.book->posts().size(), 2);
        QCOMPARE(f.book->error(), QStringLiteral("Feed is resting."));
        QVERIFY(!f.book->missing());
        // The queued failure is used up, so this load reaches the standing route, and its success
        // clears the error.
        runTask(f.book->load());
        QVERIFY(f.book->error().isEmpty());
    }

    void featuresFallBack()
    {
        Fixture f;
        // The flags here are a number instead of a map, so the book falls back to its defaults:
        // the six names below are on, stories and media are off.
        f.store.server.routeOnce(u"GET"_qs, kPath, DoubleReply::json(json(R"({"items": [], "features": 1})")));
        runTask(f.book->load());
        for (const char *on : {"votes", "trades", "badges", "pnl", "decorations", "levels"})
            QVERIFY2(f.book->can(QLatin1String(on)), on);
        QVERIFY(!f.book->can(QStringLiteral("stories")));
        QVERIFY(!f.book->can(QStringLiteral("media")));
        // Once the store's feed identity knows flags, a book without its own takes them.
        FeedSelf::of(f.store.store.get())->learn(json(R"({"features": {"media": true}})"));
        // This answer has no flags at all, which leaves the choice to what FeedSelf has learned.
        f.store.server.routeOnce(u"GET"_qs, kPath, DoubleReply::json(json(R"({"items": []})")));
        runTask(f.book->load());
        QVERIFY(f.book->can(QStringLiteral("media")));
        // The learned flags replace the defaults as a whole: votes is on by default, but the
        // learned map does not name it, so it is off.
        QVERIFY(!f.book->can(QStringLiteral("votes")));
    }

    // In the bodies "P" stands for the post's id. Each body names the state wanted after the tap,
    // worked out from the post as shown, so liked false becomes true.
    void reactionsSendTheNewState_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("like") << "like" << QByteArray(R"({"action": "like", "postId": "P", "liked": true})");
        QTest::newRow("vote the other side") << "bear" << QByteArray(R"({"action": "vote", "postId": "P", "side": "bear"})");
        // The shown post already has myVote "bull", so the same side again is sent as null.
        QTest::newRow("vote again takes it back") << "bull" << QByteArray(R"({"action": "vote", "postId": "P", "side": null})");
        QTest::newRow("repost") << "repost" << QByteArray(R"({"action": "repost", "postId": "P", "reposted": true})");
    }
    void reactionsSendTheNewState()
    {
        QFETCH(QString, action);
        QFETCH(QByteArray, body);
        Fixture f;
        runTask(f.book->load());
        const QJsonObject shown = f.book->posts().first();
        std::optional<QString> outcome;
        if (action == u"like")
            outcome = runTask(f.book->like(shown));
        else if (action == u"repost")
            outcome = runTask(f.book->repost(shown));
        else
            outcome = runTask(f.book->vote(shown, action));
        // An empty outcome means success; a failure would hold the sentence to show.
        QVERIFY(!outcome);
        QCOMPARE(f.sent(u"POST"_qs).size(), 1);
        // The id is put in quotes so that it replaces the whole value "P". Both sides are then
        // compared as parsed objects, so spaces and the order of keys do not matter.
        QByteArray quoted("\"");
        quoted += postId(1).toUtf8();
        quoted += char(0x22);
        QCOMPARE(f.sent(u"POST"_qs).first().json(),
                 QJsonDocument::fromJson(body.replace(QByteArray("\"P\""), quoted)).object());
        // The card shows what the server counted.
        const QJsonObject counted = f.feed.posts.first();
        // Compared with the routes' own post instead of fixed numbers, so the same check serves
        // every row.
        const QJsonObject now = f.book->posts().first();
        for (const char *key : {"likeCount", "liked", "bullCount", "bearCount", "myVote", "repostCount", "reposted"})
            QVERIFY2(now.value(QLatin1String(key)) == counted.value(QLatin1String(key)), key);
    }

    // Every key of a reaction's answer lands on the post; the post keeps the id it is found by.
    void anAnswerMergesEveryKey()
    {
        Fixture f;
        runTask(f.book->load());
        f.store.server.routeOnce(
            u"POST"_qs, kPath,
            DoubleReply::json(json(R"({"id": "another", "mine": true, "authorId": "x", "likeCount": 2, "liked": true, "pinned": true})")));
        QVERIFY(!runTask(f.book->like(f.book->posts().first())));
        const QJsonObject now = f.book->posts().first();
        QCOMPARE(now.value(u"id").toString(), postId(1));
        QCOMPARE(now.value(u"mine"), QJsonValue(true));
        // The author is overwritten, from t1 to x, although the id in the same answer is not
        // taken.
        QCOMPARE(now.value(u"authorId").toString(), QStringLiteral("x"));
        QCOMPARE(now.value(u"pinned"), QJsonValue(true));
        QCOMPARE(now.value(u"likeCount").toInt(), 2);
        QVERIFY(now.value(u"liked").toBool());
    }

    void oneReactionPerPostAtATime()
    {
        Fixture f;
        runTask(f.book->load());
        f.store.server.routeOnce(u"POST"_qs, kPath, DoubleReply::json(json(R"({"likeCount": 5})")).held());
        // This copy still says liked false when it is used for the second like, so it is the
        // running request that stops that one, not the state of the post.
        const QJsonObject first = f.book->posts().first();
        auto out = std::make_shared<std::optional<QString>>();
        RunningTask task(reacting(f.book.get(), first, out));
        QVERIFY(spinUntil([&] { return f.store.server.heldCount() == 1; }));
        QVERIFY(f.book->liking(postId(1)));
        QCOMPARE(f.book->posts().first().value(u"likeCount").toInt(), 1); // nothing counted before the answer
        // Returns without an outcome and without a request while the first like is on its way.
        QVERIFY(!runTask(f.book->like(first)));
        // A vote of the same post may go meanwhile.
        QVERIFY(!runTask(f.book->vote(first, QStringLiteral("bear"))));
        // The held like and the vote; the second like never reached the server.
        QCOMPARE(f.sent(u"POST"_qs).size(), 2);
        f.store.server.releaseAll();
        QVERIFY(task.finish());
        // The post is free for another like only once the answer has been taken.
        QVERIFY(!f.book->liking(postId(1)));
        QCOMPARE(f.book->posts().first().value(u"likeCount").toInt(), 5);
    }

    void aFailedReactionGivesItsSentence()
    {
        Fixture f;
        runTask(f.book->load());
        f.store.server.routeOnce(u"POST"_qs, kPath, DoubleReply::json(json(R"({"message": "Slow down."})"), 429));
        const QJsonObject before = f.book->posts().first();
        QCOMPARE(runTask(f.book->repost(before)), std::optional<QString>(QStringLiteral("Slow down.")));
        // The whole post is compared, which shows that nothing was changed in advance and left
        // behind. The mark for a running repost is gone too, so the member can try again.
        QCOMPARE(f.book->posts().first(), before);
        QVERIFY(!f.book->reposting(postId(1)));
    }

    void aDisposedBookTakesNoAnswer()
    {
        Fixture f;
        runTask(f.book->load());
        f.store.server.routeOnce(u"POST"_qs, kPath, DoubleReply::json(json(R"({"likeCount": 9})")).held());
        auto out = std::make_shared<std::optional<QString>>();
        RunningTask task(reacting(f.book.get(), f.book->posts().first(), out));
        QVERIFY(spinUntil([&] { return f.store.server.heldCount() == 1; }));
        // Disposing does not delete the book: the suspended task still uses it and must be able to
        // finish.
        f.book->dispose();
        // The spy starts after dispose(), so it counts only what the late answer would set off.
        QSignalSpy changes(f.book.get(), &FeedPostBook::changed);
        f.store.server.releaseAll();
        QVERIFY(task.finish());
        QCOMPARE(changes.size(), 0);
        QCOMPARE(f.book->posts().first().value(u"likeCount").toInt(), 1);
        runTask(f.book->load());
        // The one request is the load from the start; a disposed book asks for nothing more.
        QCOMPARE(f.sent(u"GET"_qs).size(), 1);
    }

    void anotherMembersBookSendsNothing()
    {
        Fixture f;
        // The book was made for m1, so with m2 signed in neither its load nor its like sends a
        // request, and the like reports no error.
        f.store.store->signIn(json(R"({"id": "m2"})"));
        runTask(f.book->load());
        QVERIFY(!runTask(f.book->like(post(kPostA))));
        QVERIFY(f.store.server.requests(kPath).isEmpty());
        // This book does belong to the present member, but the preview starts before it loads, and
        // that alone keeps it from asking the server.
        FeedPostBook sample(f.store.store.get(), DezQuery{{QStringLiteral("mine"), QStringLiteral("1")}});
        f.store.store->startPreview();
        runTask(sample.load());
        QVERIFY(f.store.server.requests(kPath).isEmpty());
    }

    void localChanges()
    {
        Fixture f;
        FeedPostBook book(f.store.store.get(), {},
                          QJsonObject{{QStringLiteral("items"), QJsonArray{QJsonValue(post(kPostA)), QJsonValue(post(kPostB))}}});
        // Posts handed over at creation count as loaded before load() was ever called.
        QVERIFY(book.loaded());
        const QJsonObject held = book.posts().first();
        QSignalSpy changes(&book, &FeedPostBook::changed);
        // The patch adds the new key but leaves the id alone, as the book finds its posts by it.
        book.patch(kPostA, json(R"({"commentCount": 4, "id": "x"})"));
        QCOMPARE(book.posts().first().value(u"commentCount").toInt(), 4);
        QCOMPARE(book.posts().first().value(u"id").toString(), kPostA);
        QVERIFY(!held.contains(QStringLiteral("commentCount"))); // an older copy stays as it was
        book.patch(QStringLiteral("none"), json(R"({"commentCount": 1})"));
        // kPostB is already in second place. Inserting it again moves it to the front instead of
        // showing it twice.
        book.insert(post(kPostB));
        QCOMPARE(ids(book), (QStringList{kPostB, kPostA}));
        book.remove(kPostA);
        QCOMPARE(ids(book), QStringList{kPostB});
        // One signal each for the patch, the insert and the removal. The patch for an unknown id
        // changes nothing and stays silent.
        QCOMPARE(changes.size(), 3);
    }

    void authorsFollowFlagsReachTheFollowState()
    {
        Fixture f;
        // All posts of the fixture are by t1, whom m1 follows here. Loading them is enough for
        // TraderFollows to know it.
        f.feed.followersOf.insert(QStringLiteral("t1"), {QStringLiteral("m1")});
        runTask(f.book->load());
        QCOMPARE(TraderFollows::of(f.store.store.get())->state(QStringLiteral("t1")), std::optional<bool>(true));
    }

    void theMembersOwnIdentity()
    {
        Fixture f;
        FeedSelf *self = FeedSelf::of(f.store.store.get());
        // The flags go by the type of a key, not by its size: a repostCount of 0 is a number and
        // raises reposts, while mentions given as text does not raise mentions.
        self->learn(json(R"({"author": "Mara", "authorId": "m1", "authorAvatar": "teal", "wear": "frame", "authorBadge": "owner",
            "authorPhoto": "/api/creators/media/m.jpg", "items": [{"repostCount": 0}, {"mentions": "x"}]})"));
        QCOMPARE(self->author(), QStringLiteral("Mara"));
        QCOMPARE(self->authorId(), QStringLiteral("m1"));
        QCOMPARE(self->avatarWord(), QStringLiteral("teal"));
        QVERIFY(!self->wear()); // not a map: nothing worn
        QVERIFY(self->founder());
        QCOMPARE(self->photo(), QStringLiteral("/api/creators/media/m.jpg"));
        QVERIFY(self->repostsOn());
        QVERIFY(!self->mentionsOn());
        // This answer has no badge, and its photo lies outside the path accepted above, so both
        // are cleared. Its single `post` is searched as well as the items: the empty mentions list
        // there is enough to raise the flag.
        self->learn(json(R"({"author": "Mara", "authorPhoto": "/elsewhere/m.jpg", "post": {"mentions": []}, "items": [{"repostCount": "1"}]})"));
        QVERIFY(self->photo().isEmpty());
        QVERIFY(!self->founder());
        QVERIFY(self->repostsOn()); // raised flags stay raised
        QVERIFY(self->mentionsOn());
        f.store.store->signIn(json(R"({"id": "m2"})"));
        // Asked for again after the change of member: the identity now belongs to m2 and holds
        // nothing learned for m1.
        self = FeedSelf::of(f.store.store.get());
        QCOMPARE(self->owner(), QStringLiteral("m2"));
        QVERIFY(self->author().isEmpty());
        QVERIFY(self->authorId().isEmpty());
        QVERIFY(!self->repostsOn());
    }

    void postLinks_data()
    {
        QTest::addColumn<QString>("tail");
        QTest::addColumn<QString>("found");
        const QString id = QStringLiteral("3f6c2a1e-8b4d-4c7a-9e21-5d0b7f3a9c11");
        QTest::newRow("plain") << id << id;
        QTest::newRow("then a stop") << id + u'.' << id;
        // An id that runs on is refused as a whole and not cut to its valid part; the stop in the
        // row above is no part of an id and simply ends it.
        QTest::newRow("runs on into a dash") << id + u'-' << "";
        QTest::newRow("runs on into a letter") << id + u'z' << "";
        QTest::newRow("runs on into a digit") << id + u'0' << "";
        QTest::newRow("upper case") << id.toUpper() << "";
        // A version 4 id has a 4 at the start of its third group and 8, 9, a or b at the start of
        // its fourth. This row breaks the first rule with 1c7a, the next one the second with 7e21.
        QTest::newRow("not version 4") << QStringLiteral("3f6c2a1e-8b4d-1c7a-9e21-5d0b7f3a9c11") << "";
        QTest::newRow("wrong variant") << QStringLiteral("3f6c2a1e-8b4d-4c7a-7e21-5d0b7f3a9c11") << "";
    }
    void postLinks()
    {
        QFETCH(QString, tail);
        QFETCH(QString, found);
        // Building a link does not check the id: "abc" is appended as it is, although the pattern
        // would not match it.
        QCOMPARE(feedPostLink(QStringLiteral("abc")), feedPostLinkPrefix() + QStringLiteral("abc"));
        // The words in front show that a link is found inside a sentence; the captured part is the
        // id without the prefix.
        const auto match = feedPostLinkPattern().match(QStringLiteral("see ") + feedPostLinkPrefix() + tail);
        QCOMPARE(match.hasMatch() ? match.captured(1) : QString(), found);
        // Another host is no post link.
        QVERIFY(!feedPostLinkPattern().match(QStringLiteral("https://example.com/feed/p/") + tail).hasMatch());
    }
};

DEZ_TEST_GUILESS_MAIN(FeedPostBookTest)
#include "feed_post_book_test.moc"
