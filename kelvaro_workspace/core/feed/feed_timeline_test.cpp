/*
 * Drives a real FeedTimeline against a server double and checks both what it sends and what it
 * then shows. A test builds a fixture whose store is signed in before the timeline is made, lets
 * the first page load by itself, then acts as the member or hands in lobby events through heard().
 * Requests are counted from the double's log, so "sends nothing" shows up as a count that does not
 * grow. Since loads and deferred reloads finish on the event loop, the tests wait with QTRY_
 * macros or runTask before they read results. One test needs no server: it compares
 * feedTimelineView with the separate readers of the same figures.
 */
#include "kelvaro_workspace/core/feed/feed_timeline.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/feed/feed_post_book.h"
#include "kelvaro_workspace/core/feed/feed_text.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "testing/routes/feed_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// Reads and reactions share this path and differ in method, which is why reads() has to sort out
// the GET requests.
const QString kTimelinePath = QStringLiteral("/api/kelvaro-feed");

// Pads n with zeros to eight decimal digits, so 7 gives "00000007-0000-4000-8000-000000000000".
// The id holds no colon, which the "id:topic" strings further down depend on.
QString timelineId(int n)
{
    return QStringLiteral("%1-0000-4000-8000-000000000000").arg(n, 8, 10, QChar(u'0'));
}

// Starts each post with one like, no votes and the same market, and leaves out comments, trade,
// shared P&L and pin. Tests insert those keys on top; inserting an existing key such as "symbol"
// replaces its value.
QJsonObject timelinePost(int n, const QString &authorId = QStringLiteral("t1"), const QString &topic = QStringLiteral("idea"))
{
    return QJsonObject{{QStringLiteral("id"), timelineId(n)},        {QStringLiteral("authorId"), authorId},
                       {QStringLiteral("author"), authorId},         {QStringLiteral("topic"), topic},
                       {QStringLiteral("symbol"), QStringLiteral("XAU_USD")},
                       {QStringLiteral("likeCount"), 1},            {QStringLiteral("liked"), false},
                       {QStringLiteral("bullCount"), 0},            {QStringLiteral("bearCount"), 0},
                       {QStringLiteral("repostCount"), 0},          {QStringLiteral("reposted"), false}};
}

// Keeps the order of the posts, so comparing two of these lists checks the order as well as the
// membership.
QStringList timelineIds(const QList<QJsonObject> &posts)
{
    QStringList list;
    for (const QJsonObject &p : posts)
        list.append(p.value(u"id").toString());
    return list;
}

// The three fixed keys are written last and so win over the same keys in more. Counts, topic or
// trade of the event travel in more, which is taken by value and leaves the caller's object alone.
QJsonObject feedEvent(const QString &kind, const QString &post, QJsonObject more = {})
{
    more.insert(QStringLiteral("t"), QStringLiteral("feed"));
    more.insert(QStringLiteral("kind"), kind);
    more.insert(QStringLiteral("post"), post);
    return more;
}

struct TimelineFixture {
    // With the default count the posts are 1, 2 and 3, all about "idea"; post 1 belongs to the
    // signed-in member and the others to t1. The one follow entry names t2, who wrote none of
    // them.
    explicit TimelineFixture(int count = 3, int pageSize = 10)
    {
        FeedRoutes r;
        r.memberId = QStringLiteral("m1");
        r.memberName = QStringLiteral("Mara");
        r.pageSize = pageSize;
        r.features = QJsonObject{{QStringLiteral("trades"), true}, {QStringLiteral("pnl"), true},
                                 {QStringLiteral("stories"), true}};
        for (int i = 1; i <= count; ++i)
            r.posts.append(timelinePost(i, i == 1 ? QStringLiteral("m1") : QStringLiteral("t1")));
        r.followersOf.insert(QStringLiteral("t2"), {QStringLiteral("m1")});
        // Keeps the address of the routes' own state, so a test can replace feed->posts later and
        // have the next load answer with them.
        feed = &addFeedRoutes(store.server, r);
        // The sign-in has to come before the timeline is made: the timeline remembers its member
        // at construction, and one made earlier stays off, as the last test shows.
        store.signIn();
        timeline = std::make_unique<FeedTimeline>(store.store.get());
        // A wait of 0 ms lets a deferred reload run on the next turn of the event loop instead of
        // after seconds. The counter tells how many times a wait was drawn, and so how many timers
        // were started.
        timeline->setDelay([this] {
            ++delays;
            return 0;
        });
        // The first load starts without a call from here. Waiting it out gives each test a settled
        // page and a log that already holds one read, hence the counts from 2 upwards below.
        QTRY_VERIFY(!timeline->loading());
    }
    QList<LoggedRequest> reads() const
    {
        QList<LoggedRequest> list;
        for (const LoggedRequest &request : store.server.requests(kTimelinePath))
            if (request.method == u"GET")
                list.append(request);
        return list;
    }

    // Declared before the timeline so that it is destroyed after it: members go in reverse order,
    // and the timeline must not outlast the store and server it works with.
    StoreFixture store;
    FeedRoutes *feed = nullptr;
    std::unique_ptr<FeedTimeline> timeline;
    int delays = 0;
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// one named before the suffix. The tests share no fixture, so none depends on what another left
// behind.
class FeedTimelineTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scopesAreQueriesAndTheSameChoiceSendsNothing()
    {
        TimelineFixture x;
        QCOMPARE(x.reads().size(), 1);
        QCOMPARE(x.reads().last().query.toString(), QString());
        x.timeline->filter(QStringLiteral("idea"));
        QVERIFY(x.timeline->posts().isEmpty()); // the old scope's posts leave at once
        QTRY_COMPARE(x.reads().size(), 2);
        QCOMPARE(x.reads().last().query.queryItemValue(QStringLiteral("topic")), QStringLiteral("idea"));
        QTRY_VERIFY(!x.timeline->loading());
        x.timeline->filter(QStringLiteral("idea"));
        // The repeated topic just before must add no read. The log goes from 1 (first page) to 2
        // (topic) to 3 (My posts); a request for the repeated choice would make it 4.
        x.timeline->showMine(true);
        QTRY_COMPARE(x.reads().size(), 3);
        QCOMPARE(x.reads().last().query.queryItemValue(QStringLiteral("mine")), QStringLiteral("1"));
        // Post 1 is the one post written by m1.
        QTRY_COMPARE(timelineIds(x.timeline->posts()), QStringList{timelineId(1)});
        // Following turns "My posts" off and clears the filters.
        x.timeline->pickSymbol(QStringLiteral("XAU_USD"));
        x.timeline->showFollowing(true);
        QVERIFY(!x.timeline->mine());
        QVERIFY(x.timeline->symbolFilter().isEmpty());
        // Picking a market narrows the posts already loaded and sends nothing, so the step from 3
        // to 4 belongs to the following scope alone.
        QTRY_COMPARE(x.reads().size(), 4);
        const QUrlQuery last = x.reads().last().query;
        QCOMPARE(last.queryItemValue(QStringLiteral("following")), QStringLiteral("1"));
        QVERIFY(!last.hasQueryItem(QStringLiteral("mine")));
    }

    // The flag must be exactly true to keep a post: 7 says true and stays, 8 says false and goes,
    // and 9, which has no flag at all, goes too.
    void myPostsKeepOnlyTheMembersOwn()
    {
        TimelineFixture x;
        // A server that sends another member's post in "My posts" does not get it shown.
        x.store.server.route(QStringLiteral("GET"), kTimelinePath,
                             DoubleReply::json(QJsonObject{{QStringLiteral("items"),
                                                            QJsonArray{QJsonObject{{QStringLiteral("id"), timelineId(7)},
                                                                                   {QStringLiteral("mine"), true}},
                                                                       QJsonObject{{QStringLiteral("id"), timelineId(8)},
                                                                                   {QStringLiteral("mine"), false}},
                                                                       QJsonObject{{QStringLiteral("id"), timelineId(9)}}}}}),
                             QUrlQuery(QStringLiteral("mine=1")));
        x.timeline->showMine(true);
        QTRY_COMPARE(timelineIds(x.timeline->posts()), QStringList{timelineId(7)});
    }

    // The limit lies between 5 and 6 posts, and a cursor rules sparse out. In the last row the
    // page size of 4 leaves a fifth post on the server, so the first page is short but is not the
    // whole feed.
    void sparseOnlyInEveryonesScope_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<bool>("sparse");
        QTest::newRow("5 posts, no cursor") << 5 << 10 << true;
        QTest::newRow("6 posts") << 6 << 10 << false;
        QTest::newRow("5 posts with a cursor") << 5 << 4 << false;
    }
    void sparseOnlyInEveryonesScope()
    {
        QFETCH(int, count);
        QFETCH(int, pageSize);
        QFETCH(bool, sparse);
        TimelineFixture x(count, pageSize);
        QCOMPARE(x.timeline->sparse(), sparse);
        // Another scope keeps what everyone's scope found.
        x.timeline->filter(QStringLiteral("question"));
        QTRY_COMPARE(x.reads().size(), 2);
        QTRY_VERIFY(!x.timeline->loading());
        // All the fixture's posts are ideas, so the "question" scope comes back empty. If that
        // answer counted, the two rows expecting false would turn true here.
        QCOMPARE(x.timeline->sparse(), sparse);
    }

    // Covers three places: a post already loaded is not doubled, an unpinned one goes below the
    // pinned one, and a newly pinned one goes to the very top.
    void aPublishedPostTakesItsPlace()
    {
        TimelineFixture x;
        QJsonObject pinned = timelinePost(1, QStringLiteral("m1"));
        pinned.insert(QStringLiteral("pinned"), true);
        x.timeline->posted(pinned);
        // Post 1 was on the page before, so publishing it again replaces it and the list stays at
        // three.
        QCOMPARE(timelineIds(x.timeline->posts()), (QStringList{timelineId(1), timelineId(2), timelineId(3)}));
        x.timeline->posted(timelinePost(20, QStringLiteral("m1")));
        // Post 20 is the newest but not pinned, so it lands second, after the pinned post 1.
        QCOMPARE(timelineIds(x.timeline->posts()), (QStringList{timelineId(1), timelineId(20), timelineId(2), timelineId(3)}));
        QJsonObject otherPinned = timelinePost(21, QStringLiteral("m1"));
        otherPinned.insert(QStringLiteral("pinned"), true);
        x.timeline->posted(otherPinned);
        QCOMPARE(x.timeline->posts().first().value(u"id").toString(), timelineId(21));

        // Another topic than the chosen one: back to all posts, read again.
        x.timeline->filter(QStringLiteral("question"));
        QTRY_VERIFY(!x.timeline->loading());
        // Taken once the topic's load has settled; otherwise that load's own read could be
        // mistaken for the one posted() causes.
        const qsizetype before = x.reads().size();
        x.timeline->posted(timelinePost(22, QStringLiteral("m1"), QStringLiteral("idea")));
        QVERIFY(x.timeline->topic().isEmpty());
        QTRY_COMPARE(x.reads().size(), before + 1);
        QVERIFY(!x.reads().last().query.hasQueryItem(QStringLiteral("topic")));
    }

    // Starts with an empty feed and fills it through the routes' state. Post 1 is XAU_USD with an
    // open trade, post 2 is EUR_USD with a won one, and post 3 is XAU_USD without a trade.
    void filtersNarrowWhatIsShown()
    {
        TimelineFixture x(0);
        QJsonObject live = timelinePost(1);
        live.insert(QStringLiteral("trade"), QJsonObject{{QStringLiteral("state"), QStringLiteral("open")},
                                                         {QStringLiteral("side"), QStringLiteral("buy")},
                                                         {QStringLiteral("open"), 2300.0}});
        QJsonObject won = timelinePost(2);
        won.insert(QStringLiteral("symbol"), QStringLiteral("EUR_USD"));
        won.insert(QStringLiteral("trade"), QJsonObject{{QStringLiteral("state"), QStringLiteral("closed")},
                                                        {QStringLiteral("side"), QStringLiteral("sell")},
                                                        {QStringLiteral("open"), 1.1},
                                                        {QStringLiteral("result"), QStringLiteral("win")}});
        x.feed->posts = {live, won, timelinePost(3)};
        runTask(x.timeline->load());
        // Post 3 adds nothing to the set, as it has neither a trade nor a shared P&L.
        QCOMPARE(x.timeline->view().results, (QSet<QString>{QStringLiteral("live"), QStringLiteral("win")}));
        x.timeline->pickResult(QStringLiteral("live"));
        QCOMPARE(timelineIds(x.timeline->view().shown), QStringList{timelineId(1)});
        x.timeline->pickResult(QStringLiteral("win"));
        x.timeline->pickSymbol(QStringLiteral("XAU_USD"));
        // Post 2 passes the result filter but not the market, and post 1 the market but not the
        // result, so nothing is left.
        QVERIFY(x.timeline->view().shown.isEmpty()); // both filters at once
        x.timeline->pickResult(QString());
        QCOMPARE(timelineIds(x.timeline->view().shown), (QStringList{timelineId(1), timelineId(3)}));
        // A second tap on the same market shows every market.
        x.timeline->pickSymbol(QStringLiteral("XAU_USD"));
        QCOMPARE(x.timeline->view().shown.size(), 3);
    }

    // Each row names a scope, the events heard in it and the posts they should announce. Events
    // count in everyone's scope or under a matching topic; a repeated id counts once, and a loaded
    // post or a missing id not at all.
    void postEventsAnnounceNewPostsOnce_data()
    {
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QStringList>("events"); // "id:topic"
        QTest::addColumn<int>("fresh");
        QTest::newRow("a new post") << QString() << QStringList{timelineId(9) + QStringLiteral(":idea")} << 1;
        QTest::newRow("the same id twice") << QString()
                                           << QStringList{timelineId(9) + QStringLiteral(":idea"), timelineId(9) + QStringLiteral(":idea")}
                                           << 1;
        QTest::newRow("three posts") << QString()
                                     << QStringList{timelineId(7) + QStringLiteral(":idea"), timelineId(8) + QStringLiteral(":idea"),
                                                    timelineId(9) + QStringLiteral(":idea")}
                                     << 3;
        QTest::newRow("already shown") << QString() << QStringList{timelineId(2) + QStringLiteral(":idea")} << 0;
        QTest::newRow("in My posts") << QStringLiteral("mine") << QStringList{timelineId(9) + QStringLiteral(":idea")} << 0;
        QTest::newRow("in the following scope") << QStringLiteral("following") << QStringList{timelineId(9) + QStringLiteral(":idea")} << 0;
        QTest::newRow("another topic") << QStringLiteral("question") << QStringList{timelineId(9) + QStringLiteral(":idea")} << 0;
        QTest::newRow("the chosen topic") << QStringLiteral("question") << QStringList{timelineId(9) + QStringLiteral(":question")} << 1;
        QTest::newRow("no id") << QString() << QStringList{QStringLiteral(":idea")} << 0;
    }
    void postEventsAnnounceNewPostsOnce()
    {
        QFETCH(QString, scope);
        QFETCH(QStringList, events);
        QFETCH(int, fresh);
        TimelineFixture x;
        if (scope == u"mine")
            x.timeline->showMine(true);
        else if (scope == u"following")
            x.timeline->showFollowing(true);
        else if (!scope.isEmpty())
            x.timeline->filter(scope);
        // The scope's page must be in before the events arrive, since whether a post counts as new
        // depends on the posts loaded.
        QTRY_VERIFY(!x.timeline->loading());
        for (const QString &e : std::as_const(events)) {
            // An id has no colon, so the split gives exactly an id and a topic. The row ":idea"
            // gives an empty id and stands for an event that names no post.
            const QStringList parts = e.split(u':');
            x.timeline->heard(feedEvent(QStringLiteral("post"), parts.at(0), {{QStringLiteral("topic"), parts.at(1)}}));
        }
        QCOMPARE(x.timeline->view().freshCount, fresh);
        // The first page forgets them.
        runTask(x.timeline->showFresh());
        // The server has none of the announced posts 7, 8 and 9, so loading them cannot explain
        // the zero: the announced ids themselves must have been dropped.
        QCOMPARE(x.timeline->view().freshCount, 0);
    }

    void countEventsChangeShownPostsInPlace()
    {
        TimelineFixture x;
        // Reading the view here fills the facts memo on purpose. Without it the later view would
        // read every post for the first time, and stale facts could not show up.
        QCOMPARE(x.timeline->view().pulse.replies, 0); // the facts of every post are kept from here
        const int revision = x.timeline->revision();
        x.timeline->heard(feedEvent(QStringLiteral("comments"), timelineId(2), {{QStringLiteral("commentCount"), 4.9}}));
        x.timeline->heard(feedEvent(QStringLiteral("votes"), timelineId(2), {{QStringLiteral("bullCount"), 3}, {QStringLiteral("bearCount"), 1}}));
        x.timeline->heard(feedEvent(QStringLiteral("trade"), timelineId(2),
                                    {{QStringLiteral("trade"), QJsonObject{{QStringLiteral("state"), QStringLiteral("open")}}}}));
        // Post 99 is not loaded, so the event must add no post; the three ids and the like total
        // checked at the end would both give it away.
        x.timeline->heard(feedEvent(QStringLiteral("likes"), timelineId(99), {{QStringLiteral("likeCount"), 9}}));
        const QJsonObject now = x.timeline->posts().at(1);
        QCOMPARE(now.value(u"commentCount").toInteger(), 4); // truncated
        QCOMPARE(now.value(u"bullCount").toInteger(), 3);
        QCOMPARE(now.value(u"bearCount").toInteger(), 1);
        QVERIFY(now.value(u"trade").isObject());
        QVERIFY(x.timeline->revision() > revision);

        // While the member's own like is in flight its answer, not the event, sets the count.
        x.store.server.route(QStringLiteral("POST"), kTimelinePath,
                             DoubleReply::json(QJsonObject{{QStringLiteral("likeCount"), 5}, {QStringLiteral("liked"), true}}).held());
        // The held answer keeps the like in flight until releaseAll(), which leaves time to send a
        // competing event.
        x.timeline->like(x.timeline->posts().at(1));
        QTRY_COMPARE(x.store.server.heldCount(), 1);
        x.timeline->heard(feedEvent(QStringLiteral("likes"), timelineId(2), {{QStringLiteral("likeCount"), 40}}));
        // Neither the event's 40 nor a guess of 2 is shown: the count stays at 1 until the answer
        // brings 5.
        QCOMPARE(x.timeline->posts().at(1).value(u"likeCount").toInteger(), 1);
        x.store.server.releaseAll();
        QTRY_COMPARE(x.timeline->posts().at(1).value(u"likeCount").toInteger(), 5);
        // Afterwards the events count again, without touching the member's own mark.
        x.timeline->heard(feedEvent(QStringLiteral("likes"), timelineId(2), {{QStringLiteral("likeCount"), 6}}));
        QCOMPARE(x.timeline->posts().at(1).value(u"likeCount").toInteger(), 6);
        QCOMPARE(x.timeline->posts().at(1).value(u"liked"), QJsonValue(true));
        // The changed post is read again, the kept facts of the others are not stale.
        const FeedTimelineView &view = x.timeline->view();
        QCOMPARE(view.pulse.replies, 4);
        // Posts 1 and 3 still have one like each and post 2 has 6, so the sum is 8. A stale fact
        // for post 2 would give 3.
        QCOMPARE(view.pulse.likes, 1 + 6 + 1);
        // Post 2 leads with 6 likes; posts 1 and 3 tie at 1 and keep their page order.
        QCOMPARE(timelineIds(view.liked), (QStringList{timelineId(2), timelineId(1), timelineId(3)}));
    }

    // The view works every figure out in one pass; each must agree with the reader that defines it.
    void theViewAgreesWithEachFiguresOwnReader_data()
    {
        QTest::addColumn<bool>("trades");
        QTest::addColumn<bool>("pnl");
        QTest::addColumn<bool>("votes");
        QTest::newRow("all on") << true << true << true;
        QTest::newRow("trades off") << false << true << true;
        QTest::newRow("P&L and votes off") << true << false << false;
    }
    // Guards the single pass against drifting from the separate readers: whoever changes how one
    // of these figures is worked out has to change both. The rows switch features off to check
    // that their figures disappear in the same way.
    void theViewAgreesWithEachFiguresOwnReader()
    {
        QFETCH(bool, trades);
        QFETCH(bool, pnl);
        QFETCH(bool, votes);
        const auto trade = [](const char *state, const char *result) {
            return QJsonObject{{QStringLiteral("state"), QLatin1String(state)}, {QStringLiteral("side"), QStringLiteral("buy")},
                               {QStringLiteral("open"), 10.0}, {QStringLiteral("result"), QLatin1String(result)}};
        };
        const QJsonObject shared{{QStringLiteral("period"), QStringLiteral("day")}, {QStringLiteral("net"), -4.0}};
        QList<QJsonObject> posts;
        for (int i = 0; i < 24; ++i) {
            // Ties between markets, ideas and questions, a few counts below zero.
            QJsonObject post = timelinePost(i, QStringLiteral("t1"), i % 3 ? QStringLiteral("idea") : QStringLiteral("question"));
            static const char *const symbols[] = {"XAU_USD", "EUR_USD", "", "BTC_USD", "EUR_USD", "XAU_USD"};
            // Over 24 posts XAU_USD and EUR_USD come up 8 times each, so the order of equal
            // markets has to agree too; 4 posts have no market.
            post.insert(QStringLiteral("symbol"), QLatin1String(symbols[i % 6]));
            // Runs from -1 to 3: post 0 gets -1, post 1 gets 1, post 2 gets 3 and post 3 gets 0.
            post.insert(QStringLiteral("likeCount"), (i * 7) % 5 - 1);
            post.insert(QStringLiteral("commentCount"), i % 4);
            post.insert(QStringLiteral("bullCount"), i % 5 == 0 ? -1 : i % 3);
            post.insert(QStringLiteral("bearCount"), i % 2);
            // Posts 1, 9 and 17 get open trades. Of the closed ones, 5 and 13 are wins and 21 is
            // even, since 21 divides by 3.
            if (i % 4 == 1)
                post.insert(QStringLiteral("trade"), trade(i % 8 == 1 ? "open" : "closed", i % 3 ? "win" : "even"));
            // Hits posts 2, 8, 14 and 20, all even numbers, so it does not overwrite a trade set
            // above, which fall on odd ones. A state without side and opening price is not enough
            // for a readable trade.
            if (i % 6 == 2)
                post.insert(QStringLiteral("trade"), QJsonObject{{QStringLiteral("state"), QStringLiteral("open")}}); // unreadable
            // Posts 1, 13 and 21 end up with both a readable trade and a shared P&L, and post 8
            // with a P&L beside an unreadable trade.
            if (i % 5 == 1 || i % 5 == 3)
                post.insert(QStringLiteral("pnl"), shared); // with a trade on some
            posts.append(post);
        }
        const QJsonObject features{{QStringLiteral("trades"), trades}, {QStringLiteral("pnl"), pnl}, {QStringLiteral("votes"), votes}};
        const FeedTimelineView view = feedTimelineView(posts, QString(), QString(), {}, true, features);

        const FeedPulse pulse(posts, true, pnl, trades);
        QCOMPARE(view.pulse.posts, pulse.posts);
        QCOMPARE(view.pulse.live, pulse.live);
        QCOMPARE(view.pulse.wins, pulse.wins);
        QCOMPARE(view.pulse.evens, pulse.evens);
        QCOMPARE(view.pulse.shared, pulse.shared);
        QCOMPARE(view.pulse.likes, pulse.likes);
        QCOMPARE(view.pulse.replies, pulse.replies);
        QCOMPARE(view.pulse.counters(false), pulse.counters(false));
        QCOMPARE(view.trending, feedTrending(posts));
        QCOMPARE(view.sentiment, votes ? feedSentiment(posts, 50) : QList<FeedMarketVotes>{});
        const QList<FeedLiveTrade> live = trades ? feedLiveTrades(posts) : QList<FeedLiveTrade>{};
        // Sizes are compared first because a mismatch ends the test here, before at(i) could run
        // past the shorter list.
        QCOMPARE(view.live.size(), live.size());
        for (qsizetype i = 0; i < live.size(); ++i) {
            QCOMPARE(view.live.at(i).post, live.at(i).post);
            QCOMPARE(view.live.at(i).trade, live.at(i).trade);
        }
        QList<QJsonObject> liked;
        for (const QJsonObject &post : std::as_const(posts))
            if (feedCount(post, QStringLiteral("likeCount")) > 0)
                liked.append(post);
        // The stable sort keeps page order among equals, and that decides the outcome: posts 2, 7,
        // 12, 17 and 22 all have 3 likes, so the first three must be 2, 7 and 12.
        std::stable_sort(liked.begin(), liked.end(), [](const QJsonObject &a, const QJsonObject &b) {
            return feedCount(a, QStringLiteral("likeCount")) > feedCount(b, QStringLiteral("likeCount"));
        });
        QCOMPARE(timelineIds(view.liked), timelineIds(liked.mid(0, 3)));
    }

    void changedEventsReloadOnceAfterAPause()
    {
        TimelineFixture x;
        for (int i = 0; i < 10; ++i)
            x.timeline->heard(feedEvent(QStringLiteral("changed"), QString()));
        // The loop does not return to the event loop, so all ten events arrive while the first
        // timer is pending and join it instead of drawing a new wait.
        QCOMPARE(x.delays, 1);
        QVERIFY(x.timeline->changeReloadPending());
        QTRY_COMPARE(x.reads().size(), 2);
        QTRY_VERIFY(!x.timeline->changeReloadPending());
        QTRY_VERIFY(!x.timeline->loading());
        // The reload replaced the page, so there is nothing left to tell the member about.
        QVERIFY(!x.timeline->updated());
    }

    // Reloading would throw away the older pages the member has scrolled to. With a page size of 2
    // the third post comes from the appended page, and the event may raise updated() but must
    // leave posts and request log as they are.
    void aChangeWhileOlderPagesAreShownOnlySaysSo()
    {
        TimelineFixture x(3, 2);
        runTask(x.timeline->load(true));
        QCOMPARE(x.timeline->posts().size(), 3);
        QVERIFY(x.timeline->appended());
        const qsizetype reads = x.reads().size();
        x.timeline->heard(feedEvent(QStringLiteral("changed"), QString()));
        QTRY_VERIFY(x.timeline->updated());
        QCOMPARE(x.reads().size(), reads);
        QCOMPARE(x.timeline->posts().size(), 3);
        runTask(x.timeline->showFresh());
        QVERIFY(!x.timeline->updated());
    }

    void storiesEventsAskForOneStoriesRead()
    {
        TimelineFixture x;
        QSignalSpy due(x.timeline.get(), &FeedTimeline::storiesDue);
        x.timeline->heard(feedEvent(QStringLiteral("stories"), QString()));
        x.timeline->heard(feedEvent(QStringLiteral("stories"), QString()));
        // The second event finds the first one's timer pending, so one wait is drawn and one
        // signal follows.
        QCOMPARE(x.delays, 1);
        QTRY_COMPARE(due.size(), 1);
    }

    // Signs the store out while a load is in flight and checks that neither the late answer nor
    // later events or loads have any effect.
    void anotherMembersStoreTakesNothing()
    {
        TimelineFixture x;
        QJsonObject held = timelinePost(5);
        x.store.server.route(QStringLiteral("GET"), kTimelinePath,
                             DoubleReply::json(QJsonObject{{QStringLiteral("items"), QJsonArray{held}}}).held());
        // Run detached because the held answer would keep runTask waiting, and the sign-out has to
        // happen in between.
        startDetached(x.timeline->load()); // followed through the timeline's state
        // Makes sure the request has reached the server before the sign-out; otherwise the test
        // could pass without an answer ever being late.
        QTRY_COMPARE(x.store.server.heldCount(), 1);
        try {
            runTask(x.store.store->signOut());
        } catch (const DezApiError &) {
            // the double confirms no revocation; the device is signed out all the same
        }
        QVERIFY(!x.store.store->signedIn());
        x.store.server.releaseAll();
        x.timeline->heard(feedEvent(QStringLiteral("post"), timelineId(9)));
        x.timeline->heard(feedEvent(QStringLiteral("changed"), QString()));
        QVERIFY(!x.timeline->current());
        QCOMPARE(x.timeline->view().freshCount, 0);
        QVERIFY(!x.timeline->changeReloadPending());
        const qsizetype reads = x.reads().size();
        runTask(x.timeline->load());
        QCOMPARE(x.reads().size(), reads);
        // Post 5 exists only in the answer released after the sign-out, so finding it here would
        // mean that answer was taken.
        QVERIFY(!timelineIds(x.timeline->posts()).contains(timelineId(5)));
    }

    // The page's flags are those of its last answer: an answer without a map of them turns
    // nothing on, whatever the store learnt before.
    void anAnswerWithoutFeaturesTurnsNothingOn_data()
    {
        QTest::addColumn<bool>("earlier"); // an earlier answer had trades, P&L and stories on
        QTest::addColumn<QJsonValue>("features");
        // Undefined stands for leaving the key out of the answer altogether, unlike the next row,
        // where the key is there but holds no map.
        QTest::newRow("the first answer, none") << false << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("the first answer, not a map") << false << QJsonValue(true);
        QTest::newRow("a later answer, none") << true << QJsonValue(QJsonValue::Undefined);
    }
    void anAnswerWithoutFeaturesTurnsNothingOn()
    {
        QFETCH(bool, earlier);
        QFETCH(QJsonValue, features);
        QJsonObject answer{{QStringLiteral("items"), QJsonArray{timelinePost(7)}}, {QStringLiteral("author"), QStringLiteral("Mara")}};
        if (!features.isUndefined())
            answer.insert(QStringLiteral("features"), features);
        std::unique_ptr<TimelineFixture> before;
        std::unique_ptr<StoreFixture> fresh;
        FeedTimeline *timeline = nullptr;
        // Declared after fresh, so it is destroyed before the store it was made with. Both live
        // outside the branches because timeline points into one of them until the end.
        std::unique_ptr<FeedTimeline> own;
        if (earlier) {
            before = std::make_unique<TimelineFixture>();
            // Proves the flag was on before; without this the row could pass because nothing had
            // ever been turned on.
            QVERIFY(before->timeline->can(QStringLiteral("trades")));
            before->store.server.routeOnce(QStringLiteral("GET"), kTimelinePath, DoubleReply::json(answer));
            timeline = before->timeline.get();
            runTask(timeline->load());
        } else {
            fresh = std::make_unique<StoreFixture>();
            // The route has to stand before the timeline is made, since its first load begins
            // without a call.
            fresh->server.routeOnce(QStringLiteral("GET"), kTimelinePath, DoubleReply::json(answer));
            fresh->signIn();
            own = std::make_unique<FeedTimeline>(fresh->store.get());
            timeline = own.get();
            QTRY_VERIFY(!timeline->loading());
        }
        QCOMPARE(timelineIds(timeline->posts()), QStringList{timelineId(7)});
        for (const char *name : {"votes", "trades", "badges", "pnl", "decorations", "levels", "stories", "media"})
            QVERIFY2(!timeline->can(QLatin1String(name)), name);
    }

    // The reverse of the fixture's order: the timeline is made first and the member signs in
    // afterwards. It does not adopt that member, so even an explicit load() sends no request.
    void aPageMadeWithoutAMemberStaysOff()
    {
        StoreFixture store;
        addFeedRoutes(store.server, FeedRoutes{});
        FeedTimeline timeline(store.store.get());
        store.signIn();
        QVERIFY(!timeline.current());
        runTask(timeline.load());
        QCOMPARE(store.server.requests(kTimelinePath).size(), 0);
    }
};

// The test class has Q_OBJECT inside a .cpp file, so its moc output must be included after the
// class; without that include the program does not link.
DEZ_TEST_MAIN(FeedTimelineTest)
#include "feed_timeline_test.moc"
