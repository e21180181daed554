/*
 * Drives the trader profile page, its window box and the functions that open it against a server
 * double that records the requests it gets. The static helpers are checked with plain values; the
 * other tests build a fixture, open a page or call an opener, and wait for the event loop to
 * deliver the answers. What a test sees comes from two sides: the widgets found by object name,
 * and the request log, which shows whether a change on screen cost another read. The feed double
 * stays editable while a page is open, so a test can change the data between two reads. The last
 * tests put the profile over a page stack and follow a market from it to its own page and to the
 * terminal.
 */
#include "kelvaro_workspace/ui/social/trader_profile_page.h"

#include "kelvaro_workspace/core/feed/feed_post_book.h"
#include "kelvaro_workspace/core/social/trader_follows.h"
#include "kelvaro_workspace/ui/feed/feed_open.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/pull_refresh.h"
#include "kelvaro_workspace/ui/kit/workspace_navigation.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/social/trader_list.h"
#include "kelvaro_workspace/ui/social/trader_profile_head.h"
#include "kelvaro_workspace/ui/social/trader_social.h"
#include "testing/routes/document_routes.h"
#include "testing/routes/feed_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QDialog>
#include <QJsonArray>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// A signed-in store with one other member in its feed, "t-ana". The body of the constructor runs
// after both members below are set up, so it can already fill the feed.
struct ProfileFixture {
    ProfileFixture()
    {
        store.signIn();
        // Only this id is known as another member, which is why a profile asked for as "nobody"
        // comes back as missing.
        feed.members.insert(QStringLiteral("t-ana"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Ana")},
                                                                  {QStringLiteral("handle"), QStringLiteral("ana")}});
        // Eleven followers, f0 to f10, and the signed-in "m1" is not among them. A follow from the
        // page therefore has to move the count from 11 to 12.
        for (int i = 0; i < 11; ++i)
            feed.followersOf[QStringLiteral("t-ana")].append(QStringLiteral("f%1").arg(i));
        // The repostCount field matters here: a page that has read a post carrying it reports
        // shares(), and the More menu depends on that.
        QJsonObject post{{QStringLiteral("id"), QStringLiteral("p1")},        {QStringLiteral("authorId"), QStringLiteral("t-ana")},
                         {QStringLiteral("author"), QStringLiteral("Ana")},    {QStringLiteral("topic"), QStringLiteral("post")},
                         {QStringLiteral("body"), QStringLiteral("Hello")},    {QStringLiteral("repostCount"), 1}};
        feed.posts.append(post);
    }
    // Counts the GETs that carry the query key, whatever its value. With "trader" that is the
    // profile reads of any member, without the reads of posts that lack the key.
    int reads(const char *key) const
    {
        int n = 0;
        for (const LoggedRequest &r : store.server.requests(QStringLiteral("/api/kelvaro-feed")))
            n += r.method == u"GET" && r.query.hasQueryItem(QLatin1String(key)) ? 1 : 0;
        return n;
    }
    // Goes by the value of the topic and not by the key alone. A request without a topic yields an
    // empty string and is not counted.
    int ideaReads() const
    {
        int n = 0;
        for (const LoggedRequest &r : store.server.requests(QStringLiteral("/api/kelvaro-feed")))
            n += r.query.queryItemValue(QStringLiteral("topic")) == u"idea" ? 1 : 0;
        return n;
    }
    // Borrowed: the fixture keeps the store, so a page built on this pointer has to go before the
    // fixture does. Declaring the fixture first in a test gives that order.
    DezStore *s() const { return store.store.get(); }

    StoreFixture store;
    // Has to stay below the store, as members are initialised in the order of declaration and this
    // one uses the store's server. It is a reference, so edits made through it reach the routes
    // themselves. The id "m1" is the one the tests use as the member's own.
    FeedRoutes &feed = addFeedRoutes(store.server, [] {
        FeedRoutes r;
        r.memberId = QStringLiteral("m1");
        r.memberName = QStringLiteral("Me");
        return r;
    }());
};

// Collects the texts at any depth under the widget, hidden ones included, where the object name
// matches exactly.
QStringList texts(const QWidget *in, const QString &name)
{
    QStringList found;
    for (const DezText *text : in->findChildren<DezText *>(name))
        found.append(text->text());
    return found;
}

// The same search without a name, for texts whose widget the test does not need to tell apart.
QStringList allTexts(const QWidget *in)
{
    QStringList found;
    for (const DezText *text : in->findChildren<DezText *>())
        found.append(text->text());
    return found;
}

} // namespace

// QtTest runs each private slot as a test, and a slot ending in _data fills the rows for the slot
// of the same name, which then runs once per row. Fixtures are local to a test, so request counts
// and follows start afresh for each row.
class TraderProfilePageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theWindowBoxStaysOnTheScreen_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("box");
        // The width 1280 - 56 = 1224 is cut to 760, while the height 800 - 48 = 752 lies within
        // its limits and stays.
        QTest::newRow("laptop") << QSize(1280, 800) << QSize(760, 752);
        // Here the lower limit acts: 400 - 56 = 344 and 380 - 48 = 332 are both raised to 360,
        // which still fits the screen.
        QTest::newRow("small") << QSize(400, 380) << QSize(360, 360);
        // Both upper limits act: 2504 becomes 760 and 1392 becomes 920.
        QTest::newRow("tall") << QSize(2560, 1440) << QSize(760, 920);
        // Below the least box the window takes the screen instead of running off it.
        QTest::newRow("tiny") << QSize(320, 300) << QSize(320, 300);
    }
    void theWindowBoxStaysOnTheScreen()
    {
        QFETCH(QSize, screen);
        QFETCH(QSize, box);
        QCOMPARE(ProfileWindow::boxFor(screen), box);
    }

    void numbersComeFromTheStats_data()
    {
        QTest::addColumn<QByteArray>("stats");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("line");
        // 12500 is shortened and rounded up to 13K. The rate counts closed trades only, 2 of 2 +
        // 1, so 66.7 becomes 67% and the 3 open ones do not lower it.
        QTest::newRow("two won, one lost")
            << QByteArray(R"({"verifiedTrades":12500,"wins":2,"losses":1,"open":3})") << QStringList{"13K", "67%", "3"}
            << QStringLiteral("2 won and 1 lost, of the trades they posted in the Feed. Dez read each one from the broker.");
        // A zero count shows as a dash, and so does the rate, which has no closed trades to divide
        // by. The open count is the string "2" and not a number, so it is treated as absent.
        QTest::newRow("nothing counted") << QByteArray(R"({"verifiedTrades":0,"wins":0,"losses":0,"open":"2"})")
                                         << QStringList{"\u2014", "\u2014", "\u2014"}
                                         << QStringLiteral("Counted from the trades they post in the Feed, as Dez reads them from the broker.");
        // Fractions are cut and not rounded: 1.9 trades show as 1, and 1.5 wins become 1, which
        // the line below the numbers repeats as "1 won".
        QTest::newRow("fractions truncated") << QByteArray(R"({"verifiedTrades":1.9,"wins":1.5,"losses":0,"open":1.2})")
                                             << QStringList{"1", "100%", "1"}
                                             << QStringLiteral("1 won and 0 lost, of the trades they posted in the Feed. Dez read each one from the broker.");
    }
    void numbersComeFromTheStats()
    {
        QFETCH(QByteArray, stats);
        QFETCH(QStringList, values);
        QFETCH(QString, line);
        // Parsing real JSON text gives the helpers the value types an answer would have, the
        // quoted number included.
        const QJsonObject map = QJsonDocument::fromJson(stats).object();
        QStringList shown;
        for (const auto &pair : TraderProfilePage::numbersOf(map))
            shown.append(pair.first);
        QCOMPARE(shown, values);
        QCOMPARE(TraderProfilePage::numbersLine(map), line);
    }

    void onlyTheFirstThreeSymbolsShow()
    {
        // The empty string and the number 4 are skipped without using up a place, so NAS100, fifth
        // in the array, is still the third symbol. BTC_USD would be the fourth and is dropped.
        const QJsonObject stats{{QStringLiteral("symbols"), QJsonArray{QStringLiteral("XAU_USD"), QString(), 4, QStringLiteral("EUR_USD"),
                                                                      QStringLiteral("NAS100"), QStringLiteral("BTC_USD")}}};
        QCOMPARE(TraderProfilePage::symbolsOf(stats), (QStringList{"XAU_USD", "EUR_USD", "NAS100"}));
        // A bare string in place of the array gives no symbols, not a list of one.
        QVERIFY(TraderProfilePage::symbolsOf(QJsonObject{{QStringLiteral("symbols"), QStringLiteral("XAU_USD")}}).isEmpty());
    }

    void aPublishedCardIsShownFirst_data()
    {
        QTest::addColumn<bool>("published");
        QTest::addColumn<QString>("shown");
        QTest::newRow("published") << true << QStringLiteral("trader-card-published");
        QTest::newRow("private") << false << QStringLiteral("profile-posts-0");
    }
    void aPublishedCardIsShownFirst()
    {
        QFETCH(bool, published);
        QFETCH(QString, shown);
        ProfileFixture f;
        f.feed.profiles.insert(QStringLiteral("t-ana"),
                               QJsonObject{{QStringLiteral("published"), published},
                                           {QStringLiteral("card"), QJsonObject{{QStringLiteral("month"), QStringLiteral("2026-03")},
                                                                               {QStringLiteral("trades"), 4}}}});
        // Empty links, shown as a window, not a preview. The page starts its first read by itself,
        // so the test only waits for the answer.
        TraderProfilePage page(f.s(), QStringLiteral("t-ana"), {}, true, false);
        page.resize(700, 800);
        page.show();
        QTRY_VERIFY(page.trader().has_value());
        QTRY_VERIFY(page.findChild<QWidget *>(shown));
        QCOMPARE(page.parts().first(), published ? TraderProfilePage::Part::card : TraderProfilePage::Part::posts);
        // The card part goes when a refresh finds it unpublished; the page falls back to the first part.
        f.feed.profiles[QStringLiteral("t-ana")].insert(QStringLiteral("published"), false);
        // Makes the first part an explicit choice, which is the card in the published row. The
        // read then has to drop a choice that is no longer among the parts, not merely recompute a
        // default.
        page.select(0);
        runTask(page.read());
        QCOMPARE(page.part(), TraderProfilePage::Part::posts);
    }

    void aFollowAnswerChangesTheCountWithoutARead_data()
    {
        QTest::addColumn<bool>("rebuiltMeanwhile");
        QTest::newRow("as shown") << false;
        // Choosing another part rebuilds the page, and the pressed button with it, before the answer.
        QTest::newRow("rebuilt while sending") << true;
    }
    void aFollowAnswerChangesTheCountWithoutARead()
    {
        QFETCH(bool, rebuiltMeanwhile);
        ProfileFixture f;
        TraderProfilePage page(f.s(), QStringLiteral("t-ana"), {}, true, false);
        page.resize(700, 800);
        page.show();
        QTRY_VERIFY(page.trader().has_value());
        QCOMPARE(page.followers(), std::optional<qint64>(11));
        // Taken after the first read and before the click, so that a further profile read would
        // show as a difference.
        const int reads = f.reads("trader");
        auto *follow = page.findChild<FollowButton *>();
        QVERIFY(follow);
        follow->click();
        if (rebuiltMeanwhile) {
            // The guarded pointer turns null once the rebuild has deleted the button. Waiting for
            // that proves the follow no longer depends on the widget that started it.
            QPointer<FollowButton> pressed(follow);
            // With no published card the parts begin with posts, so index 1 is the ideas.
            page.select(1);
            QTRY_VERIFY(!pressed);
        }
        QTRY_COMPARE(page.followers(), std::optional<qint64>(12));
        QTRY_VERIFY(allTexts(&page).contains(QStringLiteral("Followers")));
        // The count of 12 came with the answer to the follow, as the number of profile reads has
        // not moved.
        QCOMPARE(f.reads("trader"), reads);
        // Passing false means the true result has to come from the follows kept for this store,
        // not from the argument.
        QVERIFY(TraderFollows::of(f.s())->following(QStringLiteral("t-ana"), false));
    }

    void aMissingOrFailedProfileSaysSo()
    {
        ProfileFixture f;
        {
            // The inner scope destroys this page before the next one is built, so its requests
            // cannot mix with the failing read set up below.
            TraderProfilePage page(f.s(), QStringLiteral("nobody"), {}, true, false);
            QTRY_VERIFY(!page.loading());
            QVERIFY(page.missing());
            auto *note = page.findChild<QWidget *>(QStringLiteral("trader-profile-unavailable"));
            QVERIFY(note);
            QVERIFY(texts(note, QStringLiteral("trader-note-title")).contains(QStringLiteral("This profile is not available")));
            // A member who is not there gets no retry button, unlike the failed read further down,
            // where trying again can help.
            QVERIFY(!note->findChild<QPushButton *>(QStringLiteral("trader-note-action")));
        }
        // Has to be in place before the page exists, because the page reads on its own. The query
        // limits the reply to the profile read, so a read of posts cannot use it up.
        f.store.server.routeOnce(QStringLiteral("GET"), QStringLiteral("/api/kelvaro-feed"),
                                 DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Dez is busy.")}}, 503),
                                 QUrlQuery{{QStringLiteral("trader"), QStringLiteral("t-ana")}});
        TraderProfilePage page(f.s(), QStringLiteral("t-ana"), {}, true, false);
        page.show();
        QTRY_VERIFY(page.findChild<QWidget *>(QStringLiteral("trader-profile-unavailable")));
        QVERIFY(!page.missing());
        auto *note = page.findChild<QWidget *>(QStringLiteral("trader-profile-unavailable"));
        QVERIFY(texts(note, QStringLiteral("trader-note-title")).contains(QStringLiteral("The profile could not be read")));
        auto *retry = note->findChild<QPushButton *>(QStringLiteral("trader-note-action"));
        QVERIFY(retry);
        // The failing reply was good for one request, so this second read reaches the ordinary
        // feed route and finds the profile.
        retry->click();
        QTRY_VERIFY(page.trader().has_value());
        // A later failure keeps the profile on screen.
        f.store.server.routeOnce(QStringLiteral("GET"), QStringLiteral("/api/kelvaro-feed"),
                                 DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Dez is busy.")}}, 503),
                                 QUrlQuery{{QStringLiteral("trader"), QStringLiteral("t-ana")}});
        // Sets the error but leaves the profile from the earlier read, so the scroll area is still
        // there instead of the unavailable note.
        runTask(page.read());
        QVERIFY(page.trader().has_value());
        QCOMPARE(page.error(), QStringLiteral("Dez is busy."));
        QVERIFY(page.findChild<QWidget *>(QStringLiteral("trader-profile-scroll")));
    }

    void ideasAreReadOnChoiceAndAgainAfterARefresh()
    {
        ProfileFixture f;
        TraderProfilePage page(f.s(), QStringLiteral("t-ana"), {}, true, false);
        page.show();
        QTRY_VERIFY(page.trader().has_value());
        QTRY_VERIFY(page.allBook()->loaded());
        // Opening the profile loads the book of all posts only; the ideas wait until their part is
        // chosen.
        QCOMPARE(f.ideaReads(), 0);
        page.select(1);
        QTRY_VERIFY(page.ideasBook()->loaded());
        QCOMPARE(f.ideaReads(), 1);
        page.select(0);
        page.select(1);
        QCOMPARE(f.ideaReads(), 1);
        page.select(0);
        // Refreshing while the posts are shown leaves the ideas unread, so the count stays at 1.
        // Their next choice then reads them again and brings it to 2.
        runTask(page.refresh());
        QCOMPARE(f.ideaReads(), 1);
        page.select(1);
        QTRY_COMPARE(f.ideaReads(), 2);
    }

    // On a page a pull at the top reads the profile again; a window has its Refresh button.
    void aPageRefreshesByPulling_data()
    {
        QTest::addColumn<bool>("window");
        QTest::newRow("a page") << false;
        QTest::newRow("a window") << true;
    }
    void aPageRefreshesByPulling()
    {
        QFETCH(bool, window);
        ProfileFixture f;
        TraderProfilePage page(f.s(), QStringLiteral("t-ana"), {}, window, false);
        page.resize(420, 800);
        page.show();
        QTRY_VERIFY(page.trader().has_value());
        QTRY_VERIFY(page.allBook()->loaded());
        auto *scroll = page.findChild<QScrollArea *>(QStringLiteral("trader-profile-scroll"));
        QVERIFY(scroll);
        // Guarded because a refresh may rebuild the page and delete this object with it. The final
        // wait accepts either outcome: gone, or no longer running.
        QPointer<PullRefresh> pull = scroll->findChild<PullRefresh *>();
        // Checked in both directions, so each row also proves that the other way of refreshing is
        // absent.
        QCOMPARE(pull != nullptr, !window);
        QCOMPARE(page.findChild<QWidget *>(QStringLiteral("trader-profile-refresh")) != nullptr, window);
        if (!pull)
            return;
        const int before = f.reads("trader");
        pull->trigger();
        QTRY_VERIFY(f.reads("trader") > before);
        QTRY_VERIFY(!pull || !pull->running());
    }

    void blockingSendsOnceAndClosesTheProfile()
    {
        ProfileFixture f;
        // Makes the signed-in member a follower beforehand, so the block has a follow to take
        // away.
        f.feed.followersOf[QStringLiteral("t-ana")].append(QStringLiteral("m1"));
        TraderProfilePage page(f.s(), QStringLiteral("t-ana"), {}, true, false);
        page.show();
        QTRY_VERIFY(page.trader().has_value());
        TraderFollows *follows = TraderFollows::of(f.s());
        QVERIFY(follows->following(QStringLiteral("t-ana"), false));
        const qint64 blocks = follows->blocks();
        QSignalSpy closed(&page, &TraderProfilePage::closeRequested);
        // The task waits for the dialog to be answered, so it is held here while the test presses
        // the button and is run to its end afterwards.
        auto blocking = page.block(QStringLiteral("Ana"));
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = page.window()->findChild<QDialog *>(QStringLiteral("trader-block-dialog"))));
        QVERIFY(allTexts(dialog).contains(QStringLiteral("Block Ana?")));
        dialog->findChild<QPushButton *>(QStringLiteral("trader-block-confirm"))->click();
        runTask(std::move(blocking));
        QCOMPARE(closed.count(), 1);
        QCOMPARE(f.store.server.count(QStringLiteral("POST"), QStringLiteral("/api/kelvaro-feed")), 1);
        const QJsonObject body = f.store.server.requests(QStringLiteral("/api/kelvaro-feed")).last().json();
        QCOMPARE(body, (QJsonObject{{QStringLiteral("action"), QStringLiteral("block")}, {QStringLiteral("traderId"), QStringLiteral("t-ana")}}));
        // True is passed this time, so the false result shows that the block itself cleared the
        // follow.
        QVERIFY(!follows->following(QStringLiteral("t-ana"), true));
        QCOMPARE(follows->blocks(), blocks + 1);
        QVERIFY(f.feed.blocked.contains(QStringLiteral("t-ana")));
    }

    void aFailedBlockKeepsTheProfileAndSaysWhy()
    {
        ProfileFixture f;
        TraderProfilePage page(f.s(), QStringLiteral("t-ana"), {}, true, false);
        page.show();
        QTRY_VERIFY(page.trader().has_value());
        // Answers the block request with a failure once. It is set after the profile has loaded
        // and matches POST only.
        f.store.server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/kelvaro-feed"),
                                 DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Blocking is paused.")}}, 503));
        QSignalSpy closed(&page, &TraderProfilePage::closeRequested);
        auto blocking = page.block(QStringLiteral("Ana"));
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = page.window()->findChild<QDialog *>(QStringLiteral("trader-block-dialog"))));
        dialog->findChild<QPushButton *>(QStringLiteral("trader-block-confirm"))->click();
        runTask(std::move(blocking));
        QCOMPARE(closed.count(), 0);
        QVERIFY(!f.feed.blocked.contains(QStringLiteral("t-ana")));
        // The notice carries the message from the body of the failed answer, so the member reads
        // the server's reason and not a general text.
        BriefNotice *snack = nearestSnackBar(&page);
        QVERIFY(snack);
        QCOMPARE(snack->text(), QStringLiteral("Blocking is paused."));
    }

    void theOwnIdOpensTheAccountPage()
    {
        ProfileFixture f;
        QWidget host;
        QStringList opened;
        // The links passed below are empty, so the page switch is taken from the navigation
        // installed on the host, found by going up from the inner widget.
        WorkspaceNavigation::install(&host, [&opened](const QString &title, const QString &path) { opened << title << path; });
        auto *inside = new QWidget(&host);
        runTask(openTraderProfileWith(inside, f.s(), QStringLiteral("m1"), {}));
        QCOMPARE(opened, (QStringList{"My Account", "/app/account"}));
        QVERIFY(!host.findChild<QDialog *>(QStringLiteral("trader-profile-dialog")));
        // The own id is recognised before anything is asked of the server, so no profile is read.
        QCOMPARE(f.reads("trader"), 0);
    }

    void nothingOpensSignedOutOrForNoOne()
    {
        ProfileFixture f;
        QWidget host;
        // An empty id completes at once. Had a window opened, the task would last until it was
        // closed.
        runTask(openTraderProfileWith(&host, f.s(), QString(), {}));
        // This second store is never signed in. Its server has to see no request at all, on any
        // path.
        StoreFixture signedOut;
        runTask(openTraderProfileWith(&host, signedOut.store.get(), QStringLiteral("t-ana"), {}));
        runTask(openTraderProfilePreview(&host, signedOut.store.get()));
        QVERIFY(!host.findChild<QDialog *>());
        QCOMPARE(f.reads("trader"), 0);
        QCOMPARE(signedOut.server.requests().size(), 0);
    }

    void messagingAndBlockingFollowTheLinksAndTheFeed()
    {
        ProfileFixture f;
        QStringList messaged;
        TraderLinks links;
        links.message = [&messaged](QWidget *, const QString &id) { messaged.append(id); };
        {
            // Before the feed tells that it carries reposts there is no More menu.
            f.feed.posts.clear();
            TraderProfilePage page(f.s(), QStringLiteral("t-ana"), {}, true, false);
            page.show();
            QTRY_VERIFY(page.trader().has_value());
            // Waiting for the posts first makes the next check mean something: shares() is false
            // because the feed was empty, not because it had yet to answer.
            QTRY_VERIFY(page.allBook()->loaded());
            QVERIFY(!page.shares());
            QVERIFY(!page.findChild<QWidget *>(QStringLiteral("trader-profile-more")));
            QVERIFY(!page.findChild<QPushButton *>(QStringLiteral("trader-message")));
        }
        // The feed now holds a post with a repost count, so the new page learns of reposts from
        // its own read. With a message link given, the Message button appears as well.
        f.feed.posts.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("p1")}, {QStringLiteral("authorId"), QStringLiteral("t-ana")},
                                        {QStringLiteral("repostCount"), 2}});
        TraderProfilePage page(f.s(), QStringLiteral("t-ana"), links, true, false);
        page.show();
        QTRY_VERIFY(page.trader().has_value());
        QTRY_VERIFY(page.shares());
        QTRY_VERIFY(page.findChild<QWidget *>(QStringLiteral("trader-profile-more")));
        auto *message = page.findChild<QPushButton *>(QStringLiteral("trader-message"));
        QVERIFY(message);
        message->click();
        // The link is called directly by the click with the id of the profile, so there is nothing
        // to wait for.
        QCOMPARE(messaged, QStringList{QStringLiteral("t-ana")});
    }

    void aMarketOpensItsPostsOverTheWorkspace()
    {
        ProfileFixture f;
        f.feed.profiles.insert(QStringLiteral("t-ana"),
                               QJsonObject{{QStringLiteral("stats"), QJsonObject{{QStringLiteral("symbols"), QJsonArray{QStringLiteral("XAU_USD")}}}}});
        DezPageStack stack;
        auto *root = new QWidget;
        stack.setRoot(root);
        stack.resize(800, 900);
        stack.show();
        // A child of the stack's root and not a dialog, so the market page can be pushed onto the
        // stack around it.
        auto *page = new TraderProfilePage(f.s(), QStringLiteral("t-ana"), {}, true, false, root);
        page->resize(760, 880);
        page->show();
        QTRY_VERIFY(page->trader().has_value());
        // Waited for before the pill is looked up, since the page changes when it learns of
        // reposts and a pointer taken earlier could be to a replaced widget.
        QTRY_VERIFY(page->shares());
        QWidget *pill = nullptr;
        QTRY_VERIFY((pill = page->findChild<QWidget *>(QStringLiteral("profile-symbol-XAU_USD"))));
        QTest::mouseClick(pill, Qt::LeftButton);
        // Depth 2 is the root with the market page above it.
        QTRY_COMPARE(stack.depth(), 2);
    }

    // The desktop's profile is a window of its own over the workspace: its market opens the
    // market's page on the workspace's stack while the window steps aside, Back brings the window
    // again, and "Open chart" goes to the workspace's terminal with no window left over it.
    void aMarketFromTheWindowOpensOverTheWorkspaceAndItsChart()
    {
        ProfileFixture f;
        DocumentRoutes documents(f.store.server);
        documents.set(QStringLiteral("preferences"), 2, QJsonObject{{QStringLiteral("timeframe"), QStringLiteral("H1")}});
        f.feed.profiles.insert(QStringLiteral("t-ana"),
                               QJsonObject{{QStringLiteral("stats"), QJsonObject{{QStringLiteral("symbols"), QJsonArray{QStringLiteral("XAU_USD")}}}}});
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *stack = new DezPageStack;
        column->addWidget(stack);
        auto *shell = new QWidget;
        QStringList opened;
        WorkspaceNavigation::install(shell, [&opened](const QString &title, const QString &path) { opened.append(title + u' ' + path); });
        // Stands for the place a profile is opened from. It sits inside the shell, so both the
        // navigation and the page stack are found above it.
        auto *card = new QWidget(shell);
        stack->setRoot(shell);
        window.resize(1000, 900);
        window.show();
        // Started without waiting, as the task completes only when the profile window closes, and
        // the test has to act while it is open.
        startDetached(openTraderProfile(card, f.s(), QStringLiteral("t-ana")));
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = window.findChild<QDialog *>(QStringLiteral("trader-profile-dialog"))));
        // Tells a hidden window from a deleted one: it stays set while the window steps aside and
        // turns null once the window is gone.
        const QPointer<QDialog> held(dialog);
        QTRY_VERIFY(dialog->isVisible());
        auto *page = dialog->findChild<TraderProfilePage *>();
        QTRY_VERIFY(page->shares());
        QWidget *pill = nullptr;
        QTRY_VERIFY((pill = page->findChild<QWidget *>(QStringLiteral("profile-symbol-XAU_USD"))));
        QTest::mouseClick(pill, Qt::LeftButton);
        QTRY_COMPARE(stack->depth(), 2);
        QVERIFY(qobject_cast<FeedSymbolPage *>(stack->topPage()));
        QTRY_VERIFY(!dialog->isVisible());

        QVERIFY(stack->pop());
        QTRY_VERIFY(held && held->isVisible());

        // The page pointer from before is still good, because the window was only hidden. The pill
        // is looked up again in case its widget was replaced.
        QTest::mouseClick(page->findChild<QWidget *>(QStringLiteral("profile-symbol-XAU_USD")), Qt::LeftButton);
        QTRY_COMPARE(stack->depth(), 2);
        QTRY_VERIFY(!held->isVisible());
        QPushButton *chart = nullptr;
        QTRY_VERIFY((chart = stack->topPage()->findChild<QPushButton *>(QStringLiteral("feed-symbol-chart"))));
        chart->click();
        QTRY_COMPARE(opened, QStringList{QStringLiteral("Terminal /app/terminal")});
        // Opening the chart also takes the market page off the stack, leaving the shell on top
        // with the terminal requested once.
        QCOMPARE(stack->depth(), 1);
        QTRY_VERIFY(!held);
        // The chosen market reaches the terminal through the stored preferences, as the navigation
        // call carries only a title and a path.
        QCOMPARE(documents.value(QStringLiteral("preferences")).toObject().value(u"instrument").toString(), QStringLiteral("XAU_USD"));
    }
};

// The generated moc source is included below because the test class is declared in a .cpp file;
// without it the class would lack its meta-object and the slots could not be found.
DEZ_TEST_MAIN(TraderProfilePageTest)
#include "trader_profile_page_test.moc"
