/*
 * Drives a live `FeedPostColumn` against a fixture server whose routes are filled per test, then
 * checks both what the column shows and what the server recorded. A test registers its routes,
 * signs in and then creates the column, because the column starts loading from whatever the server
 * offers. Replies arrive through the event loop, so steps that depend on one wait with the `QTRY_`
 * macros before plain checks read the result. Widgets are found by object name, and posts by ids
 * built from small numbers.
 */
#include "kelvaro_workspace/ui/feed/feed_post_column.h"

#include "kelvaro_workspace/core/feed/feed_post_book.h"
#include "kelvaro_workspace/core/feed/media/feed_stories.h"
#include "kelvaro_workspace/ui/feed/feed_post_card.h"
#include "kelvaro_workspace/ui/feed/feed_composer.h"
#include "kelvaro_workspace/ui/feed/feed_post_options.h"
#include "kelvaro_workspace/ui/feed/feed_story_tray.h"
#include "kelvaro_workspace/ui/feed/feed_story_viewer.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/feed/feed_rail.h"
#include "kelvaro_workspace/ui/shop/feed_shop_dialog.h"

#include "testing/routes/feed_compose_routes.h"
#include "testing/routes/feed_routes.h"
#include "testing/routes/media_routes.h"
#include "testing/routes/shop_routes.h"
#include "testing/routes/story_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QJsonArray>
#include <QPushButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// Posts and stories are both read from this path, so a count of story reads has to look at the
// query as well.
const QString kPath = QStringLiteral("/api/kelvaro-feed");

// Builds the least a feed post needs here. Author name and author id get the same string, so a
// test can tell own posts from others by comparing with `memberId`. Keys such as `wear`, `trade`
// and `quote` are left out, so finding one later means that the test or the column put it there.
QJsonObject post(int n, const QString &authorId)
{
    // Pads the number to eight decimal digits to keep the id in UUID form: 2 becomes
    // "00000002-0000-4000-8000-000000000000".
    return QJsonObject{{QStringLiteral("id"), QStringLiteral("%1-0000-4000-8000-000000000000").arg(n, 8, 10, QChar(u'0'))},
                       {QStringLiteral("author"), authorId},
                       {QStringLiteral("authorId"), authorId},
                       {QStringLiteral("topic"), QStringLiteral("journal")},
                       {QStringLiteral("body"), QStringLiteral("Post %1").arg(n)},
                       {QStringLiteral("likeCount"), 0},
                       {QStringLiteral("liked"), false},
                       {QStringLiteral("repostCount"), 0}};
}

// Takes the id from `post()` itself, so the ids looked up can't drift from the ids served. The
// empty author has no effect on it.
QString idOf(int n)
{
    return post(n, {}).value(u"id").toString();
}

} // namespace

// Qt Test runs each private slot as a test of its own. Fixture, routes and column are locals of
// the slot, so nothing carries over between them. A failed check returns from the slot at once,
// which is why pointers are verified before later lines use them.
class FeedPostColumnTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theColumnShowsLiveCardsAndTakesWhatTheOptionsAnswered()
    {
        StoreFixture store;
        FeedRoutes routes;
        routes.memberId = QStringLiteral("m1");
        routes.memberName = QStringLiteral("Mara");
        // Three posts at two a page: the first load brings posts 1 and 2 and leaves one more page,
        // so the button for older posts has to show. Post 3 arrives with the click, and the button
        // then hides.
        routes.pageSize = 2;
        routes.posts = {post(1, QStringLiteral("m1")), post(2, QStringLiteral("t1")), post(3, QStringLiteral("t2"))};
        // Keep the returned reference: the checks on remaining posts and blocked authors read the
        // server's side through it.
        FeedRoutes &feed = addFeedRoutes(store.server, routes);
        store.signIn();
        // Declared after the store, so it is destroyed first and never outlives the store it was
        // given.
        FeedPostColumn column(store.store.get());
        column.resize(800, 900);
        column.show();
        // `card()` gives null for an id without a card, so waiting for the pointer is waiting for
        // the page to arrive.
        QTRY_VERIFY(column.card(idOf(2)));
        QVERIFY(column.card(idOf(1)));
        auto *older = column.findChild<QPushButton *>(QStringLiteral("feed-older"));
        QVERIFY(older->isVisible());
        QTest::mouseClick(older, Qt::LeftButton);
        QTRY_VERIFY(column.card(idOf(3)));
        QTRY_VERIFY(!older->isVisible());

        // A like goes through the book and the card shows the server's count.
        QTest::mouseClick(column.card(idOf(2))->findChild<QAbstractButton *>(QStringLiteral("feed-like-") + idOf(2)), Qt::LeftButton);
        // The macro evaluates the whole expression on each try, so the card is looked up afresh
        // and the count is never read from a stale pointer.
        QTRY_COMPARE(column.card(idOf(2))->post().value(u"likeCount").toInt(), 1);

        // Removing the member's own post takes its card away.
        QTest::mouseClick(column.card(idOf(1))->findChild<QAbstractButton *>(QStringLiteral("feed-options-") + idOf(1)), Qt::LeftButton);
        // The column has no parent in this test, so `window()` is the column itself.
        QTRY_VERIFY(column.window()->findChild<FeedItemDialog *>());
        auto *dialog = column.window()->findChild<FeedItemDialog *>();
        // Post 1 belongs to the signed-in member m1, so its options ask about removal; post 3 is
        // by t2 and is used for blocking below.
        QCOMPARE(dialog->titleText(), QStringLiteral("Remove your post?"));
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        QTRY_VERIFY(!column.card(idOf(1)));
        QCOMPARE(feed.posts.size(), 2);

        // Blocking an author reloads the list without the author's posts.
        QTest::mouseClick(column.card(idOf(3))->findChild<QAbstractButton *>(QStringLiteral("feed-options-") + idOf(3)), Qt::LeftButton);
        QTRY_VERIFY(column.window()->findChild<FeedItemDialog *>());
        QTest::mouseClick(column.window()->findChild<FeedItemDialog *>()->blockButton(), Qt::LeftButton);
        QTRY_VERIFY(!column.card(idOf(3)));
        // Post 2 is by t1, so blocking t2 must leave it in place.
        QVERIFY(column.card(idOf(2)));
        QCOMPARE(feed.blocked, QStringList{QStringLiteral("t2")});
    }

    void decorationsBoughtInTheShopShowOnTheOwnCardsAtOnce()
    {
        StoreFixture store;
        FeedRoutes routes;
        routes.memberId = QStringLiteral("m1");
        routes.memberName = QStringLiteral("Mara");
        routes.posts = {post(1, QStringLiteral("m1")), post(2, QStringLiteral("t1"))};
        routes.features = QJsonObject{{QStringLiteral("decorations"), true}};
        addFeedRoutes(store.server, routes);
        ShopState shop;
        QJsonObject frame = shopLook(QStringLiteral("gold"), QStringLiteral("Gold"), QStringLiteral("frame"),
                                     QStringLiteral("ring"), {}, 0);
        // An owned frame is offered for wearing, which is why the button is expected to read
        // "Wear".
        frame.insert(QStringLiteral("owned"), true);
        shop.items = {frame};
        ShopRoutes decorations(store.server, shop);
        store.signIn();
        FeedPostColumn column(store.store.get());
        column.resize(800, 900);
        column.show();
        QTRY_VERIFY(column.card(idOf(1)));
        auto *open = column.findChild<QAbstractButton *>(QStringLiteral("feed-decorations"));
        QVERIFY(open);
        QTest::mouseClick(open, Qt::LeftButton);
        QTRY_VERIFY(column.window()->findChild<FeedShopDialog *>());
        auto *dialog = column.window()->findChild<FeedShopDialog *>();
        // The dialog can be open before its items have loaded, so the button gets a wait of its
        // own.
        QTRY_VERIFY(dialog->findChild<QPushButton *>(QStringLiteral("shop-action-gold")));
        QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("shop-action-gold"))->text(), QStringLiteral("Wear"));
        dialog->findChild<QPushButton *>(QStringLiteral("shop-action-gold"))->click();
        // Waits until the optional holds a value, since the next line dereferences it.
        QTRY_VERIFY(FeedWear::of(column.card(idOf(1))->post().value(u"wear")).has_value());
        QCOMPARE(FeedWear::of(column.card(idOf(1))->post().value(u"wear"))->frame->id, QStringLiteral("gold"));
        // The look belongs to the member, not the feed: post 2 is by t1 and must not even gain the
        // key.
        QVERIFY(!column.card(idOf(2))->post().contains(u"wear"));
        QCOMPARE(FeedSelf::of(store.store.get())->wear()->frame->id, QStringLiteral("gold"));
        // Closes the dialog while the column and the store still exist; both are destroyed when
        // the slot ends.
        dialog->reject();
    }

    void storiesHeadTheFeedWhenTheServerHasThemOn()
    {
        StoreFixture store;
        MediaRoutes media;
        StoryRoutes stories;
        stories.memberId = QStringLiteral("m1");
        stories.memberName = QStringLiteral("Mara");
        // Passed by address, so `media` has to stay in scope while the story routes answer
        // requests.
        stories.media = &media;
        stories.groups = QJsonArray{QJsonObject{
            {QStringLiteral("author"), QStringLiteral("Ana")},
            {QStringLiteral("authorId"), QStringLiteral("ana")},
            {QStringLiteral("items"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("s1")},
                                                             {QStringLiteral("kind"), QStringLiteral("text")},
                                                             {QStringLiteral("text"), QStringLiteral("Gold holds.")}}}}}};
        addStoryRoutes(store.server, stories);
        FeedRoutes routes;
        routes.memberId = QStringLiteral("m1");
        routes.memberName = QStringLiteral("Mara");
        routes.posts = {post(1, QStringLiteral("t1"))};
        routes.features = QJsonObject{{QStringLiteral("stories"), true}};
        addFeedRoutes(store.server, routes);
        store.signIn();
        // Counts logged requests that carry a `stories` query item. Page reads on the same path
        // add 0, so one page read and one story read give 1.
        auto storyReads = [&store] {
            int reads = 0;
            for (const LoggedRequest &request : store.server.requests(kPath))
                reads += request.query.hasQueryItem(QStringLiteral("stories")) ? 1 : 0;
            return reads;
        };
        DezPageStack stack;
        auto *column = new FeedPostColumn(store.store.get());
        stack.setRoot(column);
        stack.resize(800, 900);
        stack.show();
        // The tray appears only after the feed has reported stories as on, so the first half
        // guards the second against a null tray.
        QTRY_VERIFY(column->findChild<FeedStoryTray *>() && column->findChild<FeedStoryTray *>()->card(QStringLiteral("feed-story-ana")));
        // Exactly one: a column that asked twice while loading would fail here.
        QCOMPARE(storyReads(), 1);
        QTest::mouseClick(column->findChild<FeedStoryTray *>()->card(QStringLiteral("feed-story-ana")), Qt::LeftButton);
        QTRY_COMPARE(stack.depth(), 2);
        // The cast gives null if the page on top is anything but the story viewer.
        auto *viewer = qobject_cast<FeedStoryViewer *>(stack.topPage());
        QVERIFY(viewer);
        QTest::mouseClick(viewer->findChild<QAbstractButton *>(QStringLiteral("feed-story-close")), Qt::LeftButton);
        QTRY_COMPARE(stack.depth(), 1);
        // Refreshing the feed reads the stories again with the posts.
        auto *refresh = column->findChild<QAbstractButton *>(QStringLiteral("feed-refresh"));
        QVERIFY(refresh);
        // `click()` does nothing on a disabled button, so without this wait the second read might
        // never be sent.
        QTRY_VERIFY(refresh->isEnabled());
        refresh->click();
        QTRY_COMPARE(storyReads(), 2);
    }

    void theHeadSumsUpThePageAndTheTabsSwitchToFollowedTraders()
    {
        StoreFixture store;
        FeedRoutes routes;
        routes.memberId = QStringLiteral("m1");
        routes.memberName = QStringLiteral("Mara Sok");
        routes.features = QJsonObject{{QStringLiteral("trades"), true}, {QStringLiteral("votes"), true}};
        QJsonObject live = post(2, QStringLiteral("t1"));
        live.insert(QStringLiteral("trade"), QJsonObject{{QStringLiteral("state"), QStringLiteral("open")},
                                                         {QStringLiteral("side"), QStringLiteral("buy")},
                                                         {QStringLiteral("open"), 1.1},
                                                         {QStringLiteral("symbol"), QStringLiteral("EURUSD")}});
        routes.posts = {post(1, QStringLiteral("m1")), live, post(3, QStringLiteral("t2"))};
        // m1 follows t1 alone, so the followed scope holds post 2 and drops posts 1 and 3.
        routes.followersOf.insert(QStringLiteral("t1"), {QStringLiteral("m1")});
        addFeedRoutes(store.server, routes);
        store.signIn();
        FeedPostColumn column(store.store.get());
        // 900 is below `kWideFrom` (1040), so the head takes its narrow form and no rail is built.
        column.resize(900, 900);
        column.show();
        QTRY_VERIFY(column.card(idOf(3)));
        QTRY_VERIFY(column.head()->findChild<QWidget *>(QStringLiteral("feed-hero-posts")));
        QVERIFY(column.head()->findChild<QWidget *>(QStringLiteral("feed-hero-live")));
        QVERIFY(column.head()->findChild<QWidget *>(QStringLiteral("feed-pulse")));
        QVERIFY(column.head()->findChild<QWidget *>(QStringLiteral("feed-live-") + idOf(2))); // keyed in the narrow layout
        QVERIFY(column.head()->findChild<QWidget *>(QStringLiteral("feed-start-idea"))); // three posts: ways to start
        QVERIFY(!column.rail());

        // The followed traders' scope is a new query; a second tap on it changes nothing.
        QTest::mouseClick(column.head()->findChild<QAbstractButton *>(QStringLiteral("feed-following")), Qt::LeftButton);
        QTRY_VERIFY(!column.card(idOf(3)));
        QTRY_VERIFY(column.card(idOf(2)));
        QVERIFY(column.following());
        QVERIFY(column.head()->findChild<QWidget *>(QStringLiteral("feed-following"))->property("selected").toBool());
        const auto reads = [&store] { return store.server.requests(QStringLiteral("/api/kelvaro-feed")).size(); };
        const qsizetype before = reads();
        QTest::mouseClick(column.head()->findChild<QAbstractButton *>(QStringLiteral("feed-following")), Qt::LeftButton);
        // That nothing happens can't be waited for with a condition, so the event loop runs for a
        // moment to let a stray request reach the log before the counts are compared.
        QTest::qWait(50);
        QCOMPARE(reads(), before);
        QCOMPARE(store.server.requests(QStringLiteral("/api/kelvaro-feed")).last().query.queryItemValue(QStringLiteral("following")),
                 QStringLiteral("1"));

        // A wide window puts the rail beside the posts.
        column.resize(FeedPostColumn::kWideFrom, 900);
        // The limit is inclusive: 1040 has the rail, and 1039 below takes it away again.
        QTRY_VERIFY(column.rail() && column.rail()->isVisible());
        QCOMPARE(qobject_cast<FeedRail *>(column.rail())->titles().first(), QStringLiteral("Live trades"));
        column.resize(FeedPostColumn::kWideFrom - 1, 900);
        QTRY_VERIFY(!column.rail());
    }

    void newPostsAndQuotesAreComposedFromTheColumnAndJoinItsTop()
    {
        StoreFixture store;
        FeedRoutes routes;
        routes.memberId = QStringLiteral("m1");
        routes.memberName = QStringLiteral("Mara");
        routes.posts = {post(2, QStringLiteral("t1"))};
        FeedRoutes &feed = addFeedRoutes(store.server, routes);
        FeedComposeRoutes compose;
        // Points the compose routes at the same feed the column reads from, so publishing and
        // reading work on one list of posts.
        compose.feed = &feed;
        addFeedComposeRoutes(store.server, compose);
        store.signIn();
        QWidget window;
        window.resize(1000, 900);
        auto *stack = new DezPageStack(&window);
        // No layout manages the stack inside the plain window, so it has to be sized by hand.
        stack->resize(window.size());
        auto *column = new FeedPostColumn(store.store.get());
        stack->setRoot(column);
        window.show();
        QTRY_VERIFY(column->card(idOf(2)));

        QTest::mouseClick(column->findChild<QWidget *>(QStringLiteral("feed-new-post")), Qt::LeftButton);
        QTRY_COMPARE(stack->depth(), 2);
        auto *composer = stack->topPage()->findChild<FeedComposer *>();
        QVERIFY(composer);
        // Matches the default `kind` of the column's `composed()`.
        QCOMPARE(composer->form().kind, QStringLiteral("idea"));
        QTest::keyClicks(composer->bodyField(), QStringLiteral("Gold holds"));
        QTest::mouseClick(composer->publishButton(), Qt::LeftButton);
        QTRY_COMPARE(stack->depth(), 1);
        QTRY_COMPARE(column->book()->posts().size(), 2);
        // The new post's id isn't known beforehand. It is taken from the front of the book, which
        // also checks that a published post joins the top.
        const QString published = column->book()->posts().constFirst().value(u"id").toString();
        QVERIFY(column->card(published));

        // The share menu's Quote opens the composer on the post.
        column->card(idOf(2))->inputs().onShare(QStringLiteral("quote"));
        // The share callback was called directly, without opening a menu; the composer page then
        // makes the depth 2 again.
        QTRY_COMPARE(stack->depth(), 2);
        composer = stack->topPage()->findChild<FeedComposer *>();
        QVERIFY(composer->form().quoted);
        QTest::keyClicks(composer->bodyField(), QStringLiteral("Agreed"));
        QTest::mouseClick(composer->publishButton(), Qt::LeftButton);
        // Three posts: the original, the first published one and the quote, which now stands first
        // and names post 2 as its source.
        QTRY_COMPARE(column->book()->posts().size(), 3);
        QCOMPARE(column->book()->posts().constFirst().value(u"quote").toObject().value(u"postId").toString(), idOf(2));
    }
};

// The `Q_OBJECT` class is defined in this source file, so the `.moc` include below is needed to
// supply its meta-object code.
DEZ_TEST_MAIN(FeedPostColumnTest)
#include "feed_post_column_test.moc"
