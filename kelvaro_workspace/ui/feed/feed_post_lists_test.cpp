/*
 * Tests the post lists and their cards against a fake server whose feed each test fills through
 * ListFixture. Most tests load a FeedPostBook, build a FeedPostSliver or single cards on it, then
 * click, scroll or call a card's handlers and look at the book, the widgets and the logged
 * requests. Answers arrive through the event loop, so results are awaited with the QTRY macros.
 * Dropped widgets are deleted late, which is why some checks accept a widget that is still there
 * but hidden.
 */
#include "kelvaro_workspace/ui/feed/feed_post_lists.h"

#include "kelvaro_workspace/core/feed/feed_post_book.h"
#include "kelvaro_workspace/core/social/trader_follows.h"
#include "kelvaro_workspace/ui/feed/feed_composer.h"
#include "kelvaro_workspace/ui/feed/feed_post_card.h"
#include "kelvaro_workspace/ui/feed/feed_post_options.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "testing/routes/feed_compose_routes.h"
#include "testing/routes/feed_comment_routes.h"
#include "testing/routes/feed_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

const QString kListPath = QStringLiteral("/api/kelvaro-feed");

// Post i has the id "p" and its number. An own post carries the author id m1, the same member the
// fixture signs in; the others are by ana. `mine` must be a real JSON bool, as the list code
// accepts nothing else.
QJsonObject listedPost(int i, bool mine = false)
{
    return QJsonObject{{QStringLiteral("id"), QStringLiteral("p%1").arg(i)},
                       {QStringLiteral("author"), mine ? QStringLiteral("Member One") : QStringLiteral("Ana Reyes")},
                       {QStringLiteral("authorId"), mine ? QStringLiteral("m1") : QStringLiteral("ana")},
                       {QStringLiteral("mine"), mine},
                       {QStringLiteral("symbol"), QStringLiteral("XAU_USD")},
                       {QStringLiteral("body"), QStringLiteral("Post number %1 about gold.").arg(i)},
                       {QStringLiteral("likeCount"), 0},
                       {QStringLiteral("repostCount"), 0}};
}

// Fills the feed and signs the member in. Every third post from 0 is the member's own: with three
// posts p0 is own and p1 and p2 are by ana, and several tests pick their posts by these positions.
struct ListFixture {
    explicit ListFixture(int posts, int pageSize = 10)
    {
        FeedRoutes routes;
        routes.memberId = QStringLiteral("m1");
        routes.memberName = QStringLiteral("Member One");
        routes.pageSize = pageSize;
        for (int i = 0; i < posts; ++i)
            routes.posts.append(listedPost(i, i % 3 == 0));
        // Keeps the address of the routes that addFeedRoutes() returns, not of the local ones, so
        // a test can change the posts the server gives out later.
        feed = &addFeedRoutes(store.server, routes);
        store.signIn();
    }
    // Counts GET requests alone, since likes are posted to the same path.
    int reads() const { return store.server.count(QStringLiteral("GET"), kListPath); }
    int likes() const
    {
        int n = 0;
        // Other actions go to this path too, so the action in the request body is compared as
        // well.
        for (const LoggedRequest &request : store.server.requests(kListPath))
            n += request.method == u"POST" && request.json().value(u"action").toString() == u"like";
        return n;
    }

    StoreFixture store;
    FeedRoutes *feed = nullptr;
};

// Leaves keep and flat at their defaults: every post is shown, in the spaced layout. Tests look
// for the empty note by its label name.
FeedPostSliver::Inputs listInputs(FeedPostBook *book)
{
    FeedPostSliver::Inputs in;
    in.book = book;
    in.empty = [] {
        auto *empty = new QLabel(QStringLiteral("Nothing here"));
        empty->setObjectName(QStringLiteral("list-empty"));
        return empty;
    };
    return in;
}

} // namespace

// Each private slot is one test. Qt Test runs a slot once for every row of the function with the
// same name and the suffix _data.
class FeedPostListsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void anEmptyAnswerShowsTheEmptyNoteAndItsFooter_data()
    {
        QTest::addColumn<QString>("cursor");
        QTest::newRow("a cursor came back") << QStringLiteral("10");
        QTest::newRow("the end") << QString();
    }
    void anEmptyAnswerShowsTheEmptyNoteAndItsFooter()
    {
        QFETCH(QString, cursor);
        ListFixture x(0);
        // The third argument seeds the book with an answer, so the list can be checked at once,
        // with no request and no wait.
        FeedPostBook book(x.store.store.get(), DezQuery{{QStringLiteral("symbol"), QStringLiteral("XAU_USD")}},
                          QJsonObject{{QStringLiteral("items"), QJsonArray()}, {QStringLiteral("nextCursor"), cursor}});
        FeedPostSliver list(listInputs(&book));
        QVERIFY(list.findChild<QLabel *>(QStringLiteral("list-empty")));
        // The empty note shows in both rows; the button depends on the cursor alone.
        QCOMPARE(bool(list.olderButton()), !cursor.isEmpty());
    }

    void keptPostsOnlyAndTheButtonStillPages()
    {
        // Six posts at three to a page: the first page holds 1, 2 and 3, the second 4, 5 and 9.
        // The filter lets through just post 9, so the first page leaves nothing to show.
        ListFixture x(6, 3);
        FeedPostBook book(x.store.store.get(), DezQuery{{QStringLiteral("symbol"), QStringLiteral("XAU_USD")}});
        FeedPostSliver::Inputs in = listInputs(&book);
        in.keep = [](const QJsonObject &post) { return post.value(u"body").toString().contains(u"number 9"); };
        FeedPostSliver list(std::move(in));
        // The server's posts are replaced before the first load, so the ones the fixture made are
        // never read here.
        x.feed->posts = {listedPost(1), listedPost(2), listedPost(3), listedPost(4), listedPost(5), listedPost(9)};
        runTask(book.load());
        QCOMPARE(book.posts().size(), 3);
        // The note and the button stand together: nothing is kept yet, but the book still has a
        // cursor.
        QVERIFY(list.findChild<QLabel *>(QStringLiteral("list-empty")));
        QVERIFY(list.olderButton());
        QTest::mouseClick(list.olderButton(), Qt::LeftButton);
        QTRY_COMPARE(book.posts().size(), 6);
        QTRY_VERIFY(list.card(QStringLiteral("p9")));
        // The old note may still wait for its deferred deletion, so a hidden one is accepted.
        QVERIFY(!list.findChild<QLabel *>(QStringLiteral("list-empty")) || !list.findChild<QLabel *>(QStringLiteral("list-empty"))->isVisibleTo(&list));
    }

    void aCardOutlivesAChangeOfItsList()
    {
        ListFixture x(3);
        FeedPostBook book(x.store.store.get(), DezQuery{{QStringLiteral("symbol"), QStringLiteral("XAU_USD")}});
        FeedPostSliver list(listInputs(&book));
        runTask(book.load());
        FeedPostCard *card = list.card(QStringLiteral("p1"));
        QVERIFY(card);
        // Expanding is state that lives in the card and not in the post, so it would be lost if
        // the list built a new card.
        card->toggleExpanded();
        book.patch(QStringLiteral("p1"), QJsonObject{{QStringLiteral("likeCount"), 5}});
        // The same pointer proves the card was kept, and the new like count proves it still
        // received the changed post.
        QCOMPARE(list.card(QStringLiteral("p1")), card);
        QVERIFY(card->expanded());
        QCOMPARE(card->post().value(u"likeCount").toInt(), 5);
        book.remove(QStringLiteral("p2"));
        // The removed card is hidden at once and deleted later, so either finding is right.
        QVERIFY(!list.card(QStringLiteral("p2")) || !list.card(QStringLiteral("p2"))->isVisibleTo(&list));
        QCOMPARE(list.card(QStringLiteral("p1")), card);
    }

    void scrollingAsksForEachPageOnce()
    {
        ListFixture x(30, 10);
        FeedPostBook book(x.store.store.get(), DezQuery{{QStringLiteral("symbol"), QStringLiteral("XAU_USD")}});
        QScrollArea area;
        area.setWidgetResizable(true);
        area.resize(500, 400);
        auto *list = new FeedPostSliver(listInputs(&book));
        // The scroll area becomes the list's ancestor here, and the list then finds its scroll
        // bar.
        area.setWidget(list);
        area.show();
        runTask(book.load());
        QScrollBar *bar = area.verticalScrollBar();
        // Waits for the ten cards to be laid out. With a maximum above 1000 the top is further
        // than the 480 of kPageAhead from the end, so staying there asks for nothing.
        QTRY_VERIFY(bar->maximum() > 1000);
        const int before = x.reads();
        bar->setValue(bar->maximum());
        QTRY_COMPARE(book.posts().size(), 20);
        // The list ignores scrolling while the book loads, so the next steps need the load to be
        // over.
        QTRY_VERIFY(!book.loading());
        QCOMPARE(x.reads(), before + 1);
        // This is the old maximum, the offset at which the second page was asked for.
        const double asked = list->lastAsked();
        // Back up and down again to no further than before: no second request for it.
        bar->setValue(0);
        bar->setValue(int(asked));
        QCoreApplication::processEvents();
        QCOMPARE(x.reads(), before + 1);
        // The end must have moved more than 480 past the old offset before scrolling on, so that
        // the new bottom is clearly a new place to ask from.
        QTRY_VERIFY(bar->maximum() > asked + FeedPostSliver::kPageAhead);
        bar->setValue(bar->maximum());
        QTRY_COMPARE(book.posts().size(), 30);
        QCOMPARE(x.reads(), before + 2);
    }

    void ownPostsCannotBeRepostedAndALikeInFlightIsNotSentTwice()
    {
        ListFixture x(3);
        FeedPostBook book(x.store.store.get(), DezQuery{{QStringLiteral("symbol"), QStringLiteral("XAU_USD")}});
        runTask(book.load());
        const FeedBookCards cards{&book, QString(), {}, {}};
        // With no context and no parent, these cards belong to the test and are held by
        // unique_ptr.
        std::unique_ptr<FeedPostCard> own(cards.card(nullptr, book.posts().at(0)));
        std::unique_ptr<FeedPostCard> other(cards.card(nullptr, book.posts().at(1)));
        QVERIFY(!own->inputs().onRepost);
        QVERIFY(other->inputs().onRepost);
        // Both calls come before the event loop can deliver an answer. The first marks p1 as being
        // liked and the second sees that and sends nothing, so one request is logged.
        other->inputs().onLike();
        other->inputs().onLike();
        QTRY_VERIFY(!book.liking(QStringLiteral("p1")));
        QCOMPARE(x.likes(), 1);
    }

    // A quoted post opened from a card opens its members through the list's own opener.
    void aQuotedPostOpensMembersAsTheListDoes()
    {
        ListFixture x(3);
        FeedCommentRoutes comments;
        comments.feed = x.feed;
        addFeedCommentRoutes(x.store.server, comments);
        FeedPostBook book(x.store.store.get(), DezQuery{{QStringLiteral("symbol"), QStringLiteral("XAU_USD")}});
        runTask(book.load());
        QStringList opened;
        // The opener just records the ids it gets. The profile id is empty, so no member is held
        // back as the current profile.
        const FeedBookCards cards{&book, QString(), [&opened](QWidget *, const QString &member) { opened.append(member); }, {}};
        QWidget window;
        window.resize(700, 900);
        auto *stack = new DezPageStack(&window);
        stack->resize(window.size());
        // With a null context the card itself is the place its pages open from, so it must sit in
        // the page stack for the quoted post to be pushed there.
        FeedPostCard *card = cards.card(nullptr, book.posts().at(0));
        stack->setRoot(card);
        window.show();
        card->inputs().onOpenPost(QStringLiteral("p2"));
        const QString key = QStringLiteral("feed-author-p2");
        // The new page is filled in later, so the test waits for the author to be visible before
        // clicking.
        QTRY_VERIFY(stack->depth() == 2 && stack->topPage()->findChild<QWidget *>(key)
                    && stack->topPage()->findChild<QWidget *>(key)->isVisible());
        QTest::mouseClick(stack->topPage()->findChild<QWidget *>(key), Qt::LeftButton);
        QTRY_COMPARE(opened, QStringList{QStringLiteral("ana")});
    }

    // A card's options carry out what the member chose: a block marks the author blocked and
    // tells the host; a removal takes the member's own post out of the list.
    void optionsBlockTheAuthorOrRemoveTheOwnPost_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("block");
        // Index 1 is p1 by ana, index 0 is the member's own p0.
        QTest::newRow("block another member") << 1 << true;
        QTest::newRow("remove an own post") << 0 << false;
    }
    void optionsBlockTheAuthorOrRemoveTheOwnPost()
    {
        QFETCH(int, index);
        QFETCH(bool, block);
        ListFixture x(3);
        FeedPostBook book(x.store.store.get(), DezQuery{{QStringLiteral("symbol"), QStringLiteral("XAU_USD")}});
        runTask(book.load());
        bool toldBlocked = false;
        const FeedBookCards cards{&book, QString(), {}, [&toldBlocked] { toldBlocked = true; }};
        QWidget window;
        window.resize(700, 700);
        window.show();
        const QJsonObject post = book.posts().at(index);
        const QString id = post.value(u"id").toString();
        // The window is the context, so the dialog is searched for among its children.
        std::unique_ptr<FeedPostCard> card(cards.card(&window, post));
        card->inputs().onOptions();
        FeedItemDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = window.findChild<FeedItemDialog *>()) && dialog->isVisible());
        QTest::mouseClick(block ? dialog->blockButton() : dialog->confirmButton(), Qt::LeftButton);
        if (block) {
            QTRY_VERIFY(toldBlocked);
            // The state must be a known false; an empty optional would not pass.
            QCOMPARE(TraderFollows::of(x.store.store.get())->state(QStringLiteral("ana")), std::optional<bool>(false));
        } else {
            QTRY_VERIFY(std::none_of(book.posts().cbegin(), book.posts().cend(),
                                     [&id](const QJsonObject &p) { return p.value(u"id").toString() == id; }));
            // Removing an own post must not tell the host of a block.
            QVERIFY(!toldBlocked);
        }
    }

    // A quote posted from a card shows where it went: at the top of the member's own posts, or
    // else in a notice that it is in the Feed.
    void aQuoteFromAListShowsWhereItWent_data()
    {
        QTest::addColumn<bool>("own");
        QTest::newRow("a market's posts") << false;
        QTest::newRow("the member's own posts") << true;
    }
    void aQuoteFromAListShowsWhereItWent()
    {
        QFETCH(bool, own);
        ListFixture x(3);
        FeedComposeRoutes compose;
        compose.feed = x.feed;
        addFeedComposeRoutes(x.store.server, compose);
        // The query decides the outcome: a book asking for "mine" as 1 takes the new quote in, a
        // book of a symbol does not.
        FeedPostBook book(x.store.store.get(), own ? DezQuery{{QStringLiteral("mine"), QStringLiteral("1")}}
                                                   : DezQuery{{QStringLiteral("symbol"), QStringLiteral("XAU_USD")}});
        runTask(book.load());
        QVERIFY(!book.posts().isEmpty());
        // Read before the quote is posted, because in the own list the first post is another one
        // afterwards.
        const QString quoted = book.posts().constFirst().value(u"id").toString();
        const FeedBookCards cards{&book, QString(), {}, {}};
        QWidget window;
        window.resize(900, 900);
        auto *stack = new DezPageStack(&window);
        stack->resize(window.size());
        FeedPostCard *card = cards.card(nullptr, book.posts().constFirst());
        stack->setRoot(card);
        window.show();
        card->inputs().onShare(QStringLiteral("quote"));
        FeedComposer *composer = nullptr;
        QTRY_VERIFY(stack->depth() == 2 && (composer = stack->topPage()->findChild<FeedComposer *>()));
        composer->bodyField()->setPlainText(QStringLiteral("Agreed"));
        composer->publish();
        // A depth of 1 means the composer's page has closed after publishing.
        QTRY_COMPARE(stack->depth(), 1);
        // Looks at visible notices alone, so one that is hidden doesn't count.
        const auto noticeSays = [&window](const QString &text) {
            for (BriefNotice *notice : window.findChildren<BriefNotice *>())
                if (notice->isVisible() && notice->text() == text)
                    return true;
            return false;
        };
        if (own) {
            // The new post is at the top and its quote points back at the post it was made from.
            QTRY_COMPARE(book.posts().constFirst().value(u"quote").toObject().value(u"postId").toString(), quoted);
            QVERIFY(!noticeSays(QStringLiteral("Your post is in the Feed")));
        } else {
            QTRY_VERIFY(noticeSays(QStringLiteral("Your post is in the Feed")));
            // In a symbol's list the first post stays the same and the notice is the only sign.
            QCOMPARE(book.posts().constFirst().value(u"id").toString(), quoted);
        }
    }

    void ownPostsReportTheirChangesNotTheirSeeding()
    {
        ListFixture x(4, 2);
        // The seed has one own post and one by ana, and its cursor says that more can be read.
        const QJsonObject first{{QStringLiteral("items"), QJsonArray{listedPost(0, true), listedPost(1)}},
                                {QStringLiteral("nextCursor"), QStringLiteral("2")}};
        QList<std::pair<int, bool>> told;
        FeedOwnPostsSliver list(x.store.store.get(), first, [&told](const QList<QJsonObject> &posts, bool more) {
            told.append({int(posts.size()), more});
        });
        QVERIFY(list.ownBook()->loaded());
        // The host is connected after the seeding, so it has heard nothing yet although the book
        // is loaded.
        QVERIFY(told.isEmpty());
        QVERIFY(list.card(QStringLiteral("p0")));
        QVERIFY(!list.card(QStringLiteral("p1"))); // not the member's own
        QTest::mouseClick(list.olderButton(), Qt::LeftButton);
        QTRY_VERIFY(!told.isEmpty() && !list.ownBook()->loading());
        // The last report counts: one own post, with ana's left out of the number, and no cursor
        // left.
        QCOMPARE(told.constLast(), (std::pair<int, bool>{1, false}));
    }
};

// The test class is declared in a .cpp file, so the .moc file included below must supply its
// Q_OBJECT code.
DEZ_TEST_MAIN(FeedPostListsTest)
#include "feed_post_lists_test.moc"
