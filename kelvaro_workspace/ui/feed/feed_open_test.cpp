/*
 * Runs the feed's openers and full pages against a server double. Each row that needs a workspace
 * builds its own OpenFixture, so a feed with one post, its comment routes and a signed-in store
 * are ready before a page or opener is called. Reads finish on later turns of the event loop, so
 * the page tests poll with QTRY_VERIFY, while the chart test drives its tasks to the end with
 * runTask. Failures are injected with routeOnce ahead of the call that should meet them, and
 * results are read from the widgets shown or from the document the server holds.
 */
#include "kelvaro_workspace/ui/feed/feed_open.h"

#include "kelvaro_workspace/core/feed/feed_post_book.h"
#include "kelvaro_workspace/ui/chat/chat_pages.h"
#include "kelvaro_workspace/ui/feed/feed_post_card.h"
#include "kelvaro_workspace/ui/feed/feed_thread.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "testing/routes/document_routes.h"
#include "testing/routes/feed_comment_routes.h"
#include "testing/routes/feed_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// A signed-in member m1 and a feed that holds one gold post, p1, by another author. The routes are
// added before signIn(), so whatever the store asks from then on finds them.
struct OpenFixture {
    OpenFixture()
    {
        FeedRoutes posts;
        posts.memberId = QStringLiteral("m1");
        posts.memberName = QStringLiteral("Member One");
        posts.posts = {QJsonObject{{QStringLiteral("id"), QStringLiteral("p1")},
                                   {QStringLiteral("author"), QStringLiteral("Ana Reyes")},
                                   {QStringLiteral("authorId"), QStringLiteral("ana")},
                                   {QStringLiteral("symbol"), QStringLiteral("XAU_USD")},
                                   {QStringLiteral("body"), QStringLiteral("Gold at the London low.")}}};
        // The pointer leads to the feed the server answers from, and the comment routes are given
        // the same one, so posts and comments agree on which posts exist.
        feed = &addFeedRoutes(store.server, posts);
        FeedCommentRoutes comments;
        comments.feed = feed;
        addFeedCommentRoutes(store.server, comments);
        store.signIn();
    }
    StoreFixture store;
    FeedRoutes *feed = nullptr;
};

} // namespace

class FeedOpenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // An empty instrument stands for a symbol without a chart. The shown column is then not
    // compared, because there is no target to compare it with.
    void chartTargets_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("timeframe");
        QTest::addColumn<QString>("instrument");
        QTest::addColumn<QString>("shown");
        QTest::newRow("xau/usd at M5") << "xau/usd" << "M5" << "XAU_USD" << "M5";
        QTest::newRow("a week is not a chart frame") << "xau/usd" << "W1" << "XAU_USD" << "M15";
        // Timeframes are matched as text and not as numbers: "M05" is not taken for "M5" and falls
        // back to "M15", just as the unsupported "W1" does.
        QTest::newRow("a leading zero") << "XAUUSD" << "M05" << "XAU_USD" << "M15";
        QTest::newRow("a broker suffix") << "xauusd.m" << "H4" << "XAU_USD" << "H4";
        QTest::newRow("a slash") << "EUR/USD" << "" << "EUR_USD" << "M15";
        QTest::newRow("a letter after") << "GBPUSDm" << "D" << "GBP_USD" << "D";
        QTest::newRow("the dollar index") << "USDX" << "M5" << "" << "";
        QTest::newRow("bitcoin") << "BTCUSD" << "M5" << "" << "";
    }
    void chartTargets()
    {
        QFETCH(QString, symbol);
        QFETCH(QString, timeframe);
        QFETCH(QString, instrument);
        QFETCH(QString, shown);
        const std::optional<FeedChartTarget> target = feedChartTarget(symbol, timeframe);
        // Presence is checked first, so the target is dereferenced only for the rows that expect
        // one.
        QCOMPARE(target.has_value(), !instrument.isEmpty());
        if (target)
            QCOMPARE(*target, (FeedChartTarget{instrument, shown}));
    }

    // The hook column says whether a chat opener is installed, and handled is the answer expected
    // from openFeedNotice. The same room notice appears with and without the hook, which shows
    // that a room can be opened only while someone has offered to open it.
    void notices_data()
    {
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<bool>("hook");
        QTest::addColumn<bool>("handled");
        const QJsonObject both{{QStringLiteral("social"), QStringLiteral("like")},
                               {QStringLiteral("post"), QStringLiteral("p1")},
                               {QStringLiteral("trader"), QStringLiteral("ana")}};
        QTest::newRow("a post wins over the trader") << QJsonValue(both) << false << true;
        QTest::newRow("no social") << QJsonValue(QJsonObject{{QStringLiteral("post"), QStringLiteral("p1")}}) << false << false;
        QTest::newRow("social not a text")
            << QJsonValue(QJsonObject{{QStringLiteral("social"), 1}, {QStringLiteral("post"), QStringLiteral("p1")}}) << false << false;
        const QJsonObject room{{QStringLiteral("social"), QStringLiteral("mention")}, {QStringLiteral("room"), QStringLiteral("gold")}};
        QTest::newRow("a room without chat") << QJsonValue(room) << false << false;
        QTest::newRow("a room with chat") << QJsonValue(room) << true << true;
        // The hook is installed here, yet the notice is still refused: the data has to be an
        // object before anything in it is looked at.
        QTest::newRow("data not a map") << QJsonValue(QStringLiteral("p1")) << true << false;
    }
    void notices()
    {
        QFETCH(QJsonValue, data);
        QFETCH(bool, hook);
        QFETCH(bool, handled);
        OpenFixture x;
        QStringList rooms;
        // Only the address of this variable matters. It is the key under which the opener is
        // installed and later removed.
        const int owner = 0;
        if (hook)
            installFeedChatOpener(&owner, [&rooms](const QString &room, const QString &) { rooms.append(room); });
        QWidget context;
        QCOMPARE(openFeedNotice(&context, x.store.store.get(), QJsonObject{{QStringLiteral("data"), data}}), handled);
        // The opener has to run exactly once when it is installed and the notice is handled, and
        // not at all otherwise.
        QCOMPARE(rooms.size(), hook && handled ? 1 : 0);
        // The opener holds a reference to the local rooms list, so it is taken out before that
        // list goes away. The call is made for rows without a hook too.
        removeFeedChatOpener(&owner);
    }

    // Each row names the widget that ends up on the page: the thread, the note for a post the feed
    // does not have, or the error text.
    void postPages_data()
    {
        QTest::addColumn<QString>("postId");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a post") << "p1" << false << "feed-thread";
        QTest::newRow("a deleted post") << "gone" << false << "feed-post-gone";
        QTest::newRow("a failed read") << "p1" << true << "feed-post-error";
    }
    void postPages()
    {
        QFETCH(QString, postId);
        QFETCH(bool, fails);
        QFETCH(QString, shown);
        OpenFixture x;
        // The 500 answers a single GET and has to be in place before the page starts its read. The
        // later click on "Try again" then reaches the ordinary feed route and succeeds.
        if (fails)
            x.store.server.routeOnce(QStringLiteral("GET"), FeedPostBook::kPath,
                                     DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("The feed is resting.")}}, 500));
        FeedPostPage page(x.store.store.get(), postId);
        page.resize(700, 800);
        page.show();
        QTRY_VERIFY(!page.book()->loading());
        // The expected name may belong to the shown widget itself, as with the thread, or to
        // something inside it, so both are accepted.
        QTRY_VERIFY(page.shown() && page.shown()->findChild<QWidget *>(shown, Qt::FindChildrenRecursively)
                    || (page.shown() && page.shown()->objectName() == shown));
        if (fails) {
            auto *error = page.findChild<DezText *>(QStringLiteral("feed-post-error"));
            // Only the fixed opening is compared, so the test does not depend on how the server's
            // reason is worded after it.
            QVERIFY(error->text().startsWith(u"The post could not be read. "));
            auto *again = page.findChild<QPushButton *>(QStringLiteral("feed-post-again"));
            QVERIFY(again->isEnabled());
            QTest::mouseClick(again, Qt::LeftButton);
            QTRY_VERIFY(page.shown() && page.shown()->objectName() == u"feed-thread");
        }
    }

    // A market's posts lie flat, with dividers, on phones only.
    void aMarketsPostsLieFlatOnPhonesOnly_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::newRow("desktop") << false;
        QTest::newRow("phone") << true;
    }
    void aMarketsPostsLieFlatOnPhonesOnly()
    {
        QFETCH(bool, phone);
        // A failed comparison returns from the test at once, so the platform is put back by a
        // guard and cannot leak into the next row.
        const auto restore = qScopeGuard([] { setRunningPlatformForTesting(std::nullopt); });
        // The platform is set before the page is built, so its cards are made under it.
        if (phone)
            setRunningPlatformForTesting(DezPlatform::android);
        OpenFixture x;
        FeedSymbolPage page(x.store.store.get(), QStringLiteral("XAU_USD"));
        page.resize(700, 800);
        page.show();
        FeedPostCard *card = nullptr;
        // The card appears once the posts have been read, so the lookup is repeated until it gives
        // something other than null.
        QTRY_VERIFY((card = page.findChild<FeedPostCard *>(QStringLiteral("feed-post-p1"))));
        QCOMPARE(card->inputs().flat, phone);
    }

    void theChartIsSavedAtTheRevisionReadAndReadAgainOnAConflict()
    {
        OpenFixture x;
        DocumentRoutes documents(x.store.server);
        // The document starts at revision 4 with a timeframe but no instrument. The first save is
        // refused with a conflict, the second is accepted and makes it revision 5, which gives the
        // two PUT requests counted below.
        documents.set(QStringLiteral("preferences"), 4, QJsonObject{{QStringLiteral("timeframe"), QStringLiteral("H1")}});
        x.store.server.routeOnce(QStringLiteral("PUT"), QStringLiteral("/api/workspace"),
                                 DoubleReply::json(QJsonObject{{QStringLiteral("message"), DocumentRoutes::kConflict}}, 409));
        // The store reads the document before the chart is opened, so the first save has a
        // revision to name.
        runTask(x.store.store->loadDocument(QStringLiteral("preferences")));
        QWidget window;
        window.show();
        runTask(openFeedChart(&window, x.store.store.get(), QStringLiteral("xauusd.m")));
        QCOMPARE(documents.revision(QStringLiteral("preferences")), 5);
        const QJsonObject saved = documents.value(QStringLiteral("preferences")).toObject();
        QCOMPARE(saved.value(u"instrument").toString(), QStringLiteral("XAU_USD"));
        // openFeedChart is given a symbol and no timeframe, so the member's own "H1" must survive
        // the save. A fallback to "M15" here would overwrite their choice.
        QCOMPARE(saved.value(u"timeframe").toString(), QStringLiteral("H1"));
        QCOMPARE(x.store.server.count(QStringLiteral("PUT"), QStringLiteral("/api/workspace")), 2);

        // A save that fails for another reason is said, and nothing opens.
        x.store.server.routeOnce(QStringLiteral("PUT"), QStringLiteral("/api/workspace"),
                                 DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Try later.")}}, 500));
        runTask(openFeedChart(&window, x.store.store.get(), QStringLiteral("EURUSD")));
        auto *notice = window.findChild<BriefNotice *>();
        QVERIFY(notice && notice->showing());
        QCOMPARE(notice->text(), QStringLiteral("The chart could not be opened. Try again."));
        // The document still names gold, so the refused save for EURUSD left nothing behind on the
        // server.
        QCOMPARE(documents.value(QStringLiteral("preferences")).toObject().value(u"instrument").toString(), QStringLiteral("XAU_USD"));
    }
};

DEZ_TEST_MAIN(FeedOpenTest)
#include "feed_open_test.moc"
