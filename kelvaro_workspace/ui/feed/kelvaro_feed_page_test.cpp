/*
 * Opens real feed pages over a server double, drives them with clicks, resizes and pushed notices,
 * and checks the widgets, the timeline's state and the requests the server logged. A test first
 * registers the routes that answer for the feed, then signs in, then builds and shows the page,
 * because the page starts reading as soon as it is shown to a member. Most tests go through one
 * fixture for this, while those needing a page stack, stories, a shop or chat do the same steps by
 * hand. Numbered posts tie the pieces together: the number gives the post id, and the id gives the
 * names of the card and its controls. Answers and card making need the event loop, so outcomes are
 * awaited with the QTRY macros, and application-wide event filters record what was placed or
 * painted meanwhile.
 */
#include "kelvaro_workspace/ui/feed/kelvaro_feed_page.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/feed/feed_post_book.h"
#include "kelvaro_workspace/core/feed/media/feed_stories.h"
#include "kelvaro_workspace/ui/feed/feed_post_card.h"
#include "kelvaro_workspace/ui/feed/feed_composer.h"
#include "kelvaro_workspace/ui/feed/feed_post_options.h"
#include "kelvaro_workspace/ui/feed/feed_story_tray.h"
#include "kelvaro_workspace/ui/feed/feed_story_viewer.h"
#include "kelvaro_workspace/ui/feed/feed_decor_tag.h"
#include "kelvaro_workspace/ui/feed/feed_thread.h"
#include "kelvaro_workspace/ui/kit/workspace_navigation.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/feed/feed_rail.h"
#include "kelvaro_workspace/ui/shop/feed_shop_dialog.h"

#include "kelvaro_workspace/core/feed/feed_timeline.h"
#include "kelvaro_workspace/ui/chat/chat_scope.h"
#include "kelvaro_workspace/ui/feed/feed_blocks_dialog.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/floating_dez_navigation.h"

#include "testing/chat_view_fixture.h"
#include "testing/routes/chat_routes.h"
#include "testing/routes/feed_compose_routes.h"
#include "testing/routes/feed_routes.h"
#include "testing/routes/media_routes.h"
#include "testing/routes/shop_routes.h"
#include "testing/routes/story_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/test_main.h"
#include "testing/update_stream.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QLabel>
#include <QPlainTextEdit>
#include <QJsonArray>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QTextDocument>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// Posts, stories, blocked traders, profiles and likes all go through this one path, so requests
// are told apart by method and query key, not by address.
const QString kPath = QStringLiteral("/api/kelvaro-feed");

// Builds the smallest post the feed accepts here. The number is padded to eight decimal digits in
// front of a fixed tail, so post 7 has the id 00000007-0000-4000-8000-000000000000. The author's
// id doubles as the name, and the counts start at zero, so a test that expects 1 after a like
// knows where it began.
QJsonObject post(int n, const QString &authorId)
{
    return QJsonObject{{QStringLiteral("id"), QStringLiteral("%1-0000-4000-8000-000000000000").arg(n, 8, 10, QChar(u'0'))},
                       {QStringLiteral("author"), authorId},
                       {QStringLiteral("authorId"), authorId},
                       {QStringLiteral("topic"), QStringLiteral("journal")},
                       {QStringLiteral("body"), QStringLiteral("Post %1").arg(n)},
                       {QStringLiteral("likeCount"), 0},
                       {QStringLiteral("liked"), false},
                       {QStringLiteral("repostCount"), 0}};
}

QString idOf(int n)
{
    // Reads the id back out of a built post, so its format is written in one place. The author
    // plays no part in the id and can stay empty.
    return post(n, {}).value(u"id").toString();
}

// Posts 1 to count of a few lines each, more than a screenful between them.
QList<QJsonObject> longPosts(int count)
{
    QList<QJsonObject> posts;
    for (int n = 1; n <= count; ++n) {
        QJsonObject note = post(n, QStringLiteral("t1"));
        // Only the body differs from a plain post. Five copies of the sentence make a card tall
        // enough that ten of them do not fit a 900 pixel window, which the tests about the fold
        // depend on.
        note.insert(QStringLiteral("body"), QStringLiteral("Gold held the London low again, and the range is narrow. ").repeated(5));
        posts.append(note);
    }
    return posts;
}

// Every text the widget shows, labels and kit texts alike.
QStringList shownTexts(const QWidget *root)
{
    QStringList out;
    // A missing widget gives an empty list, so a check that a text is contained fails instead of
    // crashing. The search follows the object tree and ignores visibility, so texts of hidden
    // descendants are listed too.
    if (!root)
        return out;
    for (const QLabel *label : root->findChildren<QLabel *>())
        out.append(label->text());
    for (const DezText *text : root->findChildren<DezText *>())
        out.append(text->text());
    return out;
}

// Runs what is due now, the widgets let go included.
void settle()
{
    // processEvents leaves deferred deletions to the event loop that posted them, so they are sent
    // by hand. Deleting or laying out widgets can post further events, hence more than one pass.
    // Timers that are not yet due are not waited for.
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The feed path was read with the key set to the value.
bool asked(const ServerDouble &server, const QString &key, const QString &value)
{
    // The value has to be non-empty: queryItemValue gives an empty string for a key that is
    // absent, so an empty value would match reads without the key.
    for (const LoggedRequest &request : server.requests(kPath))
        if (request.method == u"GET" && request.query.queryItemValue(key) == value)
            return true;
    return false;
}

// Counts the widgets of one name placed in a parent, wherever they are made.
class Placed : public QObject {
public:
    // Filtering on the application object sees the events of every widget, even of pages built
    // later. The counter must therefore exist before the page whose widgets it counts.
    explicit Placed(QString name) : m_name(std::move(name)) { QCoreApplication::instance()->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Placements are counted, not widgets: moving one widget to a second parent counts twice.
        // The name is read while the event is delivered, so a widget has to be named before it is
        // placed to be counted.
        if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent *>(event)->child()->objectName() == m_name)
            ++count;
        // False lets the event go on to its receiver; the filter watches and takes nothing away.
        return false;
    }

private:
    QString m_name;
};

// The size each widget of a name had when it was first painted.
class FirstPaints : public QObject {
public:
    FirstPaints() { QCoreApplication::instance()->installEventFilter(this); }
    // Keyed by object name, with the first size kept. If a widget is replaced by another of the
    // same name, the entry still tells of the first one painted.
    QHash<QString, QSize> sizes;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter runs before the widget handles the paint, so the size read is the one it is
        // about to be drawn at. Widgets without a name are skipped, as they would all share one
        // key, and the type check is what makes the cast below valid.
        if (event->type() == QEvent::Paint && watched->isWidgetType() && !watched->objectName().isEmpty()
            && !sizes.contains(watched->objectName()))
            sizes.insert(watched->objectName(), static_cast<QWidget *>(watched)->size());
        return false;
    }
};

// Every size a widget of a name was given after its first paint.
class SizesAfterPaint : public QObject {
public:
    explicit SizesAfterPaint(QString name) : m_name(std::move(name)) { QCoreApplication::instance()->installEventFilter(this); }
    bool painted = false;
    int repaints = 0;
    QList<QSize> sizes;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The record belongs to the name and not to one object. If a widget is remade under the
        // same name, the paint of its successor counts as a repaint, which is how a needless
        // rebuild is noticed.
        if (watched->objectName() != m_name)
            return false;
        if (event->type() == QEvent::Paint) {
            // The count is raised before the flag is set, so the first paint adds nothing: three
            // paints leave `repaints` at 2. Resizes that come before the first paint are ordinary
            // layout work and are not recorded.
            repaints += painted ? 1 : 0;
            painted = true;
        } else if (event->type() == QEvent::Resize && painted)
            sizes.append(static_cast<QResizeEvent *>(event)->size());
        return false;
    }

private:
    QString m_name;
};

// Holds a signed-in store and a shown page whose first answer has arrived. The member is m1,
// called Mara, who follows t1 and not t2, so the two authors stand for followed and unfollowed
// traders throughout.
struct PageFixture {
    // `watch` sees the page before its first answer.
    explicit PageFixture(QList<QJsonObject> posts, QJsonObject features = {}, int pageSize = 10, int width = 800,
                         const std::function<void(KelvaroFeedPage &)> &watch = {})
    {
        FeedRoutes routes;
        routes.memberId = QStringLiteral("m1");
        routes.memberName = QStringLiteral("Mara");
        routes.pageSize = pageSize;
        routes.features = features;
        routes.posts = std::move(posts);
        routes.followersOf.insert(QStringLiteral("t1"), {QStringLiteral("m1")});
        // The pointer is to what addFeedRoutes hands back, not to the local `routes`, which ends
        // with this constructor. Tests edit posts, blocks and members through it, and the next
        // read is answered from the edited state.
        feed = &addFeedRoutes(store.server, routes);
        store.signIn();
        page = std::make_unique<KelvaroFeedPage>(store.store.get());
        page->resize(width, 900);
        page->show();
        // Runs before the event loop turns in the wait below, so a handler connected here hears
        // the change that brings the first answer, and a resize done here takes effect before any
        // card is made.
        if (watch)
            watch(*page);
        // The end of loading means the answer is in, not that the cards are all there. Those below
        // the fold come later, so a test that needs one waits for it by its id.
        QTRY_VERIFY(!page->timeline()->loading());
    }
    QList<LoggedRequest> reads() const
    {
        // Counts whatever was read on the feed path, the blocked traders' list included. Tests
        // that compare counts before and after a click have to allow for such reads.
        QList<LoggedRequest> list;
        for (const LoggedRequest &request : store.server.requests(kPath))
            if (request.method == u"GET")
                list.append(request);
        return list;
    }
    // Null when the page has no such button, which the tests use as proof that an action is not
    // offered. Look it up again after a change, since the head that carries most of these buttons
    // can be remade.
    QAbstractButton *button(const QString &key) const { return page->findChild<QAbstractButton *>(key); }

    // Declared before the page so that it is destroyed after it: members go in reverse order, and
    // the page holds a plain pointer to this store.
    StoreFixture store;
    FeedRoutes *feed = nullptr;
    std::unique_ptr<KelvaroFeedPage> page;
};

} // namespace

// Qt Test runs the private slots as tests. A slot ending in `_data` only fills a table, and the
// slot of the same name without the ending then runs once for each row. No state is kept in the
// class, so every test builds its own server and page and can be run alone.
class KelvaroFeedPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The head, the rail and the empty state are made for what the page shows: a page not shown
    // yet makes none, and none is made before the feed's first answer says what it holds, so a
    // wide opening makes the head for the answer and for the few posts it brought, not first
    // for the narrow width the page had before it was shown nor for a feed still unknown.
    void theHeadIsMadeForTheWidthThePageShowsAt()
    {
        // Created before the fixture, because the filter misses whatever was placed earlier.
        Placed heads(QStringLiteral("feed-head"));
        PageFixture f({post(1, QStringLiteral("t1")), post(2, QStringLiteral("t2"))}, {}, 10, 1280);
        QTRY_VERIFY(f.page->card(idOf(1)));
        settle();
        QVERIFY(f.page->wide());
        // One head for the answer and one for the posts it brought. Events are settled first so
        // that a late remake would raise the count, and the hidden page below is built afterwards
        // so that its head is not part of it.
        QCOMPARE(heads.count, 2);
        QVERIFY(f.page->head()->isVisible());
        // A page never shown still hands out its head when asked.
        KelvaroFeedPage hidden(f.store.store.get());
        QVERIFY(hidden.head());
    }

    // An opening makes the cards of its first screenful before it paints, and those of the posts
    // below the fold a card a frame after it, in the posts' order.
    void theFirstScreenfulIsMadeBeforeThePostsBelowIt()
    {
        // Minus one stands for "not recorded yet". The handler writes on the first change that
        // finds loading over, and later changes leave the number alone, so it holds the cards
        // present at the very answer.
        int madeAtAnswer = -1;
        PageFixture x(longPosts(10), {}, 10, 800, [&madeAtAnswer](KelvaroFeedPage &page) {
            QObject::connect(page.timeline(), &FeedTimeline::changed, &page, [&madeAtAnswer, &page] {
                if (madeAtAnswer < 0 && !page.timeline()->loading())
                    madeAtAnswer = int(page.findChildren<FeedPostCard *>().size());
            });
        });
        QVERIFY(madeAtAnswer >= 1);
        // Fewer than ten shows that some cards were put off. Had the page made them all at once,
        // the later wait for card 10 would pass without proving anything.
        QVERIFY(madeAtAnswer < 10);
        QTRY_VERIFY(x.page->card(idOf(10)));
        settle();
        // Strictly below, not just in order: the bottom of card n has to lie above the top of card
        // n + 1, so overlapping cards fail as well as swapped ones.
        for (int n = 1; n < 10; ++n)
            QVERIFY(x.page->card(idOf(n))->geometry().bottom() < x.page->card(idOf(n + 1))->geometry().top());
    }

    // An opening paints the column once it is laid out at its height under the head: the head and
    // the first card are never painted squeezed into the window first and then again at their size.
    void theFirstPaintShowsTheColumnAtItsHeight()
    {
        // Has to be watching before the page is shown, since only the first paint of a name is
        // kept.
        FirstPaints painted;
        PageFixture x(longPosts(10), {}, 10, 1280);
        QTRY_VERIFY(x.page->card(idOf(10)));
        settle();
        const QWidget *head = x.page->head();
        const FeedPostCard *first = x.page->card(idOf(1));
        // Checked before the sizes are compared, because asking the hash for a missing name gives
        // an invalid size and the failure would then look like a layout error.
        QVERIFY(painted.sizes.contains(head->objectName()));
        // The first painted size is held against the settled one. A head painted squeezed to the
        // window and then laid out again at its height would leave a smaller size here.
        QCOMPARE(painted.sizes.value(head->objectName()), head->size());
        QVERIFY(painted.sizes.contains(first->objectName()));
        QCOMPARE(painted.sizes.value(first->objectName()), first->size());
    }

    // The first screenful makes the cards that start in the window and no more, and the cards
    // made below the fold after it join the column under the screenful: the card on screen keeps
    // the size it was painted at while the column grows, never laid out squeezed and painted again,
    // and the head above (its chips) is not painted again for a card that shows below it.
    void theCardsBelowTheFoldLeaveTheScreenfulAsPainted()
    {
        int top = 0;
        int tall = 0;
        {
            // Measured at the same 800 pixel width as the page under test, since the wrapped body
            // makes a card's height depend on its width. The block ends before the paint filters
            // are made, so this page's paints are not recorded.
            PageFixture measured(longPosts(10));
            QTRY_VERIFY(measured.page->card(idOf(10)));
            settle();
            const auto *viewport = measured.page->findChild<QScrollArea *>(QStringLiteral("feed-post-column-scroll"))->viewport();
            const FeedPostCard *first = measured.page->card(idOf(1));
            // Mapped to the viewport, as the card's own position is relative to its parent and
            // would leave out the head above it.
            top = first->mapTo(viewport, QPoint()).y();
            tall = first->height();
        }
        // A window that ends just under the first card: the second starts below it.
        SizesAfterPaint sizes(QStringLiteral("feed-post-") + idOf(1));
        SizesAfterPaint chips(QStringLiteral("feed-chips"));
        int madeAtAnswer = -1;
        PageFixture x(longPosts(10), {}, 10, 800, [&madeAtAnswer, top, tall](KelvaroFeedPage &page) {
            // With a card starting at 300 and 180 high, for example, the window becomes 486 high.
            // The six pixels let the first card end inside the window while the second still
            // starts under its edge.
            page.resize(800, top + tall + 6);
            QObject::connect(page.timeline(), &FeedTimeline::changed, &page, [&madeAtAnswer, &page] {
                if (madeAtAnswer < 0 && !page.timeline()->loading())
                    madeAtAnswer = int(page.findChildren<FeedPostCard *>().size());
            });
        });
        // Exactly one: a page that made a card in reserve would give 2, and one that waited with
        // the first card would give 0.
        QCOMPARE(madeAtAnswer, 1);
        QTRY_VERIFY(x.page->card(idOf(10)));
        settle();
        QVERIFY(sizes.painted);
        const QSize shown = x.page->card(idOf(1))->size();
        // Resizes to the same size are tolerated, different ones are not. An empty list passes
        // too, which is why the check above first makes sure that the card was painted at all.
        for (const QSize &size : std::as_const(sizes.sizes))
            QCOMPARE(size, shown);
        QVERIFY(chips.painted);
        // The chips sit above the cards, so any repaint here would mean that a card joining the
        // column below had disturbed the head.
        QCOMPARE(chips.repaints, 0);
    }

    // Likes heard faster than a frame never hold the posts below the fold back: each card comes
    // its frame after the one before, whatever is heard meanwhile.
    void thePostsBelowTheFoldComeWhileLikesStreamIn()
    {
        PageFixture x(longPosts(10));
        const qsizetype below = 10 - x.page->findChildren<FeedPostCard *>().size();
        // At least three cards have to be outstanding, or the stream would have nothing to hold
        // up. The number is printed on failure because it depends on how much of the window the
        // cards fill.
        QVERIFY2(below >= 3, qPrintable(QString::number(below)));
        // A like every 5 ms, against a card every frame (16 ms).
        constexpr int kEveryMs = 5;
        constexpr int kFrameMs = 16;
        int likes = 0;
        // Every notice carries a higher count than the one before, so none can be dropped as
        // already known and each gives the page something to update.
        UpdateStream heard(kEveryMs, [&] {
            x.page->timeline()->heard(QJsonObject{{QStringLiteral("kind"), QStringLiteral("likes")},
                                                  {QStringLiteral("post"), idOf(1)},
                                                  {QStringLiteral("likeCount"), ++likes}});
        });
        // Whole-number division gives 16 / 5 = 3 likes to a frame, and two more are allowed for
        // each card plus two overall. With 7 cards below the fold that is 7 * (3 + 2) + 2 = 37
        // likes.
        const int allowed = int(below) * (kFrameMs / kEveryMs + 2) + 2;
        // The stream may run ten steps past the allowance, so cards that come late are reported
        // with their count, and only cards that do not come at all leave the result empty.
        const std::optional<qint64> fed = heard.run(allowed + 10, [&] { return x.page->card(idOf(10)) != nullptr; });
        QVERIFY2(fed, "the posts below the fold never came while the likes were heard");
        // Within its time, counted in the stream's own steps: each of its updates came at least
        // its interval after the one before, and a wait due among them is taken in due order.
        QVERIFY2(*fed <= allowed, qPrintable(QString::number(*fed) + u'/' + QString::number(allowed)));
        QVERIFY(heard.kept());
        // The last count sent has to be on the card, so making cards did not cost a notice either.
        QCOMPARE(x.page->card(idOf(1))->post().value(u"likeCount").toInt(), likes);
    }

    // While a page pushed over the workspace covers the feed, the posts below the fold wait: the
    // column is not laid out again under it. They come once it is closed.
    void thePostsBelowTheFoldWaitUnderAPushedPage()
    {
        StoreFixture store;
        FeedRoutes routes;
        routes.memberId = QStringLiteral("m1");
        routes.memberName = QStringLiteral("Mara");
        routes.posts = longPosts(10);
        addFeedRoutes(store.server, routes);
        store.signIn();
        DezPageStack stack;
        auto *page = new KelvaroFeedPage(store.store.get());
        stack.setRoot(page);
        stack.resize(800, 900);
        stack.show();
        // A viewer leaves the feed shown under it, as the story viewer does.
        const DezRoute over = workspaceViewerRoute(page, [] { return new QWidget; }, 0, 0, false);
        int made = -1;
        QObject::connect(page->timeline(), &FeedTimeline::changed, page, [&] {
            // The cover is pushed from inside the first finished answer. If the test body pushed
            // it after a wait, the loop could already have run the frames that make the remaining
            // cards.
            if (made < 0 && !page->timeline()->loading()) {
                made = int(page->findChildren<FeedPostCard *>().size());
                // The stack and the route are passed as parameters instead of being captured. A
                // coroutine's parameters live in its frame, whereas captures belong to the lambda
                // object, which is gone once this statement ends even if the push is still
                // waiting.
                startDetached([](DezPageStack *on, DezRoute route) -> QCoro::Task<> {
                    auto pushing = on->push(std::move(route));
                    co_await std::move(pushing);
                }(&stack, over));
            }
        });
        QTRY_COMPARE(stack.depth(), 2);
        // The upper bound matters: with all ten made before the push there would be nothing left
        // to wait under the cover.
        QVERIFY(made >= 1 && made < 10);
        QSignalSpy pieces(page->findChild<QTimer *>(QStringLiteral("feed-card-pieces")), &QTimer::timeout);
        const auto cards = [page] { return int(page->findChildren<FeedPostCard *>().size()); };
        // Waits until the timer that makes the cards has fired three times under the cover, or
        // until a card slipped through. Comparing the count at once would pass simply because no
        // time had gone by.
        QTRY_VERIFY(pieces.count() >= 3 || cards() > made);
        QCOMPARE(cards(), made);
        stack.pop();
        // Nothing but the pop happens in between, so the page itself must notice that it is
        // uncovered and carry on.
        QTRY_VERIFY(page->card(idOf(10)));
    }

    void theColumnShowsLiveCardsAndTakesWhatTheOptionsAnswered()
    {
        StoreFixture store;
        FeedRoutes routes;
        routes.memberId = QStringLiteral("m1");
        routes.memberName = QStringLiteral("Mara");
        // Two posts to a page and three in all: the first read brings posts 1 and 2, and post 3
        // has to be fetched with the older button.
        routes.pageSize = 2;
        routes.posts = {post(1, QStringLiteral("m1")), post(2, QStringLiteral("t1")), post(3, QStringLiteral("t2"))};
        FeedRoutes &feed = addFeedRoutes(store.server, routes);
        store.signIn();
        KelvaroFeedPage column(store.store.get());
        column.resize(800, 900);
        column.show();
        QTRY_VERIFY(column.card(idOf(2)));
        QVERIFY(column.card(idOf(1)));
        auto *older = column.findChild<QPushButton *>(QStringLiteral("feed-older"));
        QVERIFY(older->isVisible());
        QTest::mouseClick(older, Qt::LeftButton);
        QTRY_VERIFY(column.card(idOf(3)));
        // The second page is the last, so the button goes. It is hidden and not deleted, which is
        // why the pointer taken earlier can still be asked.
        QTRY_VERIFY(!older->isVisible());

        // A like goes through the book and the card shows the server's count.
        QTest::mouseClick(column.card(idOf(2))->findChild<QAbstractButton *>(QStringLiteral("feed-like-") + idOf(2)), Qt::LeftButton);
        QTRY_COMPARE(column.card(idOf(2))->post().value(u"likeCount").toInt(), 1);

        // Removing the member's own post takes its card away.
        QTest::mouseClick(column.card(idOf(1))->findChild<QAbstractButton *>(QStringLiteral("feed-options-") + idOf(1)), Qt::LeftButton);
        QTRY_VERIFY(column.window()->findChild<FeedItemDialog *>());
        auto *dialog = column.window()->findChild<FeedItemDialog *>();
        QCOMPARE(dialog->titleText(), QStringLiteral("Remove your post?"));
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        QTRY_VERIFY(!column.card(idOf(1)));
        // The server's own list went from three to two, so the post was really removed and not
        // just taken off the screen.
        QCOMPARE(feed.posts.size(), 2);

        // Blocking an author reloads the list without the author's posts.
        QTest::mouseClick(column.card(idOf(3))->findChild<QAbstractButton *>(QStringLiteral("feed-options-") + idOf(3)), Qt::LeftButton);
        QTRY_VERIFY(column.window()->findChild<FeedItemDialog *>());
        QTest::mouseClick(column.window()->findChild<FeedItemDialog *>()->blockButton(), Qt::LeftButton);
        // Post 3 is by t2, who is being blocked. Post 2 by t1 must survive the reload, which shows
        // that the list was narrowed by author and not merely emptied.
        QTRY_VERIFY(!column.card(idOf(3)));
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
        // An owned look is what makes the dialog offer "Wear", so the test can put it on without
        // buying it first.
        frame.insert(QStringLiteral("owned"), true);
        shop.items = {frame};
        ShopRoutes decorations(store.server, shop);
        store.signIn();
        KelvaroFeedPage column(store.store.get());
        column.resize(800, 900);
        column.show();
        QTRY_VERIFY(column.card(idOf(1)));
        auto *open = column.findChild<QAbstractButton *>(QStringLiteral("feed-decorations"));
        QVERIFY(open);
        QTest::mouseClick(open, Qt::LeftButton);
        QTRY_VERIFY(column.window()->findChild<FeedShopDialog *>());
        auto *dialog = column.window()->findChild<FeedShopDialog *>();
        QTRY_VERIFY(dialog->findChild<QPushButton *>(QStringLiteral("shop-action-gold")));
        QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("shop-action-gold"))->text(), QStringLiteral("Wear"));
        dialog->findChild<QPushButton *>(QStringLiteral("shop-action-gold"))->click();
        // The card can be missing for a moment while the page takes in the new look, so it is
        // looked up on every try and tested before its post is read.
        QTRY_VERIFY(column.card(idOf(1)) && FeedWear::of(column.card(idOf(1))->post().value(u"wear")).has_value());
        QCOMPARE(FeedWear::of(column.card(idOf(1))->post().value(u"wear"))->frame->id, QStringLiteral("gold"));
        // Post 2 belongs to t1. The member's frame has to reach the member's own posts alone, as
        // well as the shared record of what the member wears.
        QVERIFY(!column.card(idOf(2))->post().contains(u"wear"));
        QCOMPARE(FeedSelf::of(store.store.get())->wear()->frame->id, QStringLiteral("gold"));
        dialog->reject();
    }

    void storiesHeadTheFeedWhenTheServerHasThemOn()
    {
        StoreFixture store;
        MediaRoutes media;
        StoryRoutes stories;
        stories.memberId = QStringLiteral("m1");
        stories.memberName = QStringLiteral("Mara");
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
        // Story reads use the feed's path and differ by the `stories` key in the query, so that
        // key is what gets counted. Reads of posts add nothing.
        auto storyReads = [&store] {
            int reads = 0;
            for (const LoggedRequest &request : store.server.requests(kPath))
                reads += request.query.hasQueryItem(QStringLiteral("stories")) ? 1 : 0;
            return reads;
        };
        DezPageStack stack;
        auto *column = new KelvaroFeedPage(store.store.get());
        stack.setRoot(column);
        stack.resize(800, 900);
        stack.show();
        // The tray can be there before its groups are, so the wait covers both the tray and Ana's
        // card in it.
        QTRY_VERIFY(column->findChild<FeedStoryTray *>() && column->findChild<FeedStoryTray *>()->card(QStringLiteral("feed-story-ana")));
        QCOMPARE(storyReads(), 1);
        QTest::mouseClick(column->findChild<FeedStoryTray *>()->card(QStringLiteral("feed-story-ana")), Qt::LeftButton);
        QTRY_COMPARE(stack.depth(), 2);
        auto *viewer = qobject_cast<FeedStoryViewer *>(stack.topPage());
        QVERIFY(viewer);
        QTest::mouseClick(viewer->findChild<QAbstractButton *>(QStringLiteral("feed-story-close")), Qt::LeftButton);
        QTRY_COMPARE(stack.depth(), 1);
        // Narrow, the head line offers its actions in one "More" menu.
        QVERIFY(!column->findChild<QAbstractButton *>(QStringLiteral("feed-blocked-traders")));
        QVERIFY(!column->findChild<QAbstractButton *>(QStringLiteral("feed-refresh")));
        QTRY_VERIFY(!column->timeline()->loading());
        QTRY_VERIFY(column->findChild<QAbstractButton *>(QStringLiteral("feed-more")));
        column->findChild<QAbstractButton *>(QStringLiteral("feed-more"))->click();
        QWidget *menu = nullptr;
        QTRY_VERIFY((menu = column->findChild<QWidget *>(QStringLiteral("feed-more-menu"))) != nullptr);
        // Refreshing the feed reads the stories again with the posts.
        QObject *refresh = menu->findChild<QObject *>(QStringLiteral("feed-refresh"));
        // The entries are reached as plain objects, through the `enabled` property and the
        // `trigger` slot, so the test does not depend on the class the menu uses for them.
        QVERIFY(refresh && refresh->property("enabled").toBool());
        QVERIFY(menu->findChild<QObject *>(QStringLiteral("feed-blocked-traders")));
        QVERIFY(menu->findChild<QObject *>(QStringLiteral("feed-support")));
        QMetaObject::invokeMethod(refresh, "trigger");
        // One read from the opening and one from the refresh. A third would mean that the refresh
        // had asked twice.
        QTRY_COMPARE(storyReads(), 2);
    }

    // Without the member's own feed id nothing that needs a profile is offered.
    void withoutAFeedIdNoProfileOpens_data()
    {
        QTest::addColumn<QString>("memberId");
        QTest::newRow("with a feed id") << QStringLiteral("m1");
        QTest::newRow("without one") << QString();
    }
    void withoutAFeedIdNoProfileOpens()
    {
        QFETCH(QString, memberId);
        // The single expectation for the row: "m1" makes it true and the row without an id makes
        // it false. The checks below compare against it, so both rows run the same steps.
        const bool offered = !memberId.isEmpty();
        StoreFixture store;
        MediaRoutes media;
        StoryRoutes stories;
        stories.memberId = memberId;
        stories.memberName = QStringLiteral("Mara");
        stories.media = &media;
        stories.groups = QJsonArray{QJsonObject{
            {QStringLiteral("author"), QStringLiteral("Ana")},
            {QStringLiteral("authorId"), QStringLiteral("ana")},
            {QStringLiteral("items"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("s1")},
                                                             {QStringLiteral("kind"), QStringLiteral("text")},
                                                             {QStringLiteral("text"), QStringLiteral("Gold holds.")}}}}}};
        addStoryRoutes(store.server, stories);
        FeedRoutes routes;
        // The id is left out of the stories' routes and the feed's routes alike, so neither answer
        // can give the page what the other withholds.
        routes.memberId = memberId;
        routes.memberName = QStringLiteral("Mara");
        routes.posts = {post(1, QStringLiteral("t1"))};
        routes.features = QJsonObject{{QStringLiteral("stories"), true}};
        addFeedRoutes(store.server, routes);
        store.signIn();
        DezPageStack stack;
        auto *column = new KelvaroFeedPage(store.store.get());
        stack.setRoot(column);
        stack.resize(800, 900);
        stack.show();
        QTRY_VERIFY(column->card(idOf(1)));
        QCOMPARE(column->card(idOf(1))->findChild<QWidget *>(QStringLiteral("feed-author-") + idOf(1)) != nullptr, offered);
        // Stories can be opened with or without an id. Only the way from the viewer to a profile
        // depends on it, which the last check settles.
        QTRY_VERIFY(column->findChild<FeedStoryTray *>() && column->findChild<FeedStoryTray *>()->card(QStringLiteral("feed-story-ana")));
        QTest::mouseClick(column->findChild<FeedStoryTray *>()->card(QStringLiteral("feed-story-ana")), Qt::LeftButton);
        QTRY_COMPARE(stack.depth(), 2);
        auto *viewer = qobject_cast<FeedStoryViewer *>(stack.topPage());
        QVERIFY(viewer);
        QCOMPARE(viewer->hasProfile(), offered);
    }

    // A filter that leaves one short card must not narrow the column: the head's fixed-height
    // parts (the story tray above all) would be squeezed under the post bar.
    void aFilterLeavingOneCardKeepsTheColumnAndItsHeadApart()
    {
        StoreFixture store;
        StoryRoutes stories;
        stories.memberId = QStringLiteral("m1");
        stories.memberName = QStringLiteral("Mara");
        addStoryRoutes(store.server, stories);
        FeedRoutes routes;
        routes.memberId = QStringLiteral("m1");
        routes.memberName = QStringLiteral("Mara");
        routes.features = QJsonObject{{QStringLiteral("stories"), true}, {QStringLiteral("trades"), true}};
        // The one winning trade has a one-word body and the seven other posts have long ones.
        // Choosing "win" therefore leaves the narrowest card of all to decide the column's width.
        QJsonObject won = post(1, QStringLiteral("t1"));
        won.insert(QStringLiteral("body"), QStringLiteral("Won"));
        won.insert(QStringLiteral("trade"), QJsonObject{{QStringLiteral("state"), QStringLiteral("closed")},
                                                        {QStringLiteral("side"), QStringLiteral("buy")},
                                                        {QStringLiteral("open"), 2300.0},
                                                        {QStringLiteral("result"), QStringLiteral("win")}});
        routes.posts = {won};
        for (int i = 2; i <= 8; ++i) {
            QJsonObject long_ = post(i, QStringLiteral("t2"));
            long_.insert(QStringLiteral("body"), QStringLiteral("Gold keeps to its range while the dollar waits for the numbers. ").repeated(6));
            routes.posts.append(long_);
        }
        addFeedRoutes(store.server, routes);
        store.signIn();
        KelvaroFeedPage page(store.store.get());
        page.resize(1600, 1000);
        page.show();
        QTRY_VERIFY(page.card(idOf(8)));
        QTRY_VERIFY(page.head()->findChild<FeedStoryTray *>());
        QWidget *column = page.head()->parentWidget();
        // The window is 1600 wide and the column takes 720 of it, so there is plenty of room for
        // the width to change if it followed the cards.
        QTRY_COMPARE(column->width(), 720);

        // Sorts the head's visible direct parts by their top and checks each against the one
        // before. QRect's bottom is top + height - 1: a part at 0 that is 40 high ends at 39, so a
        // next part at 30 fails and one at 40 passes.
        const auto apart = [&page] {
            QList<QWidget *> parts = page.head()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
            parts.removeIf([](QWidget *w) { return !w->isVisible(); });
            std::sort(parts.begin(), parts.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
            for (qsizetype i = 1; i < parts.size(); ++i) {
                if (parts.at(i)->y() < parts.at(i - 1)->geometry().bottom())
                    return false;
            }
            // A head with two visible parts or fewer counts as a failure, or a head that had lost
            // its contents would pass for having nothing that overlaps.
            return parts.size() > 2;
        };
        QVERIFY(apart());
        QTest::mouseClick(page.head()->findChild<QAbstractButton *>(QStringLiteral("feed-result-win")), Qt::LeftButton);
        QTRY_VERIFY(!page.card(idOf(8)));
        QVERIFY(page.card(idOf(1)));
        QTRY_VERIFY(page.head()->findChild<FeedStoryTray *>() && page.head()->findChild<FeedStoryTray *>()->isVisible());
        QTRY_COMPARE(column->findChildren<FeedPostCard *>().size(), 1); // the other cards are gone
        // The centred scroll area gives the column the width it asks for at the next layout.
        QVERIFY(column->sizeHint().width() >= 720);
        QCOMPARE(column->width(), 720);
        QVERIFY(apart());
    }

    void theHeadSumsUpThePageAndTheTabsSwitchToFollowedTraders()
    {
        StoreFixture store;
        FeedRoutes routes;
        routes.memberId = QStringLiteral("m1");
        routes.memberName = QStringLiteral("Mara Sok");
        routes.features = QJsonObject{{QStringLiteral("trades"), true}, {QStringLiteral("votes"), true}};
        // An open trade makes this post live: it brings out the live count and the live row in the
        // head, and later the first section of the rail.
        QJsonObject live = post(2, QStringLiteral("t1"));
        live.insert(QStringLiteral("trade"), QJsonObject{{QStringLiteral("state"), QStringLiteral("open")},
                                                         {QStringLiteral("side"), QStringLiteral("buy")},
                                                         {QStringLiteral("open"), 1.1},
                                                         {QStringLiteral("symbol"), QStringLiteral("EURUSD")}});
        routes.posts = {post(1, QStringLiteral("m1")), live, post(3, QStringLiteral("t2"))};
        routes.followersOf.insert(QStringLiteral("t1"), {QStringLiteral("m1")});
        addFeedRoutes(store.server, routes);
        store.signIn();
        KelvaroFeedPage column(store.store.get());
        column.resize(900, 900);
        column.show();
        QTRY_VERIFY(column.card(idOf(3)));
        QTRY_VERIFY(column.head()->findChild<QWidget *>(QStringLiteral("feed-hero-posts")));
        QVERIFY(column.head()->findChild<QWidget *>(QStringLiteral("feed-hero-live")));
        QVERIFY(column.head()->findChild<QWidget *>(QStringLiteral("feed-pulse")));
        // The rail uses the same key for its live rows, so this is looked up inside the head to be
        // sure which of the two is meant.
        QVERIFY(column.head()->findChild<QWidget *>(QStringLiteral("feed-live-") + idOf(2))); // keyed in the narrow layout
        QVERIFY(column.head()->findChild<QWidget *>(QStringLiteral("feed-start-idea"))); // three posts: ways to start
        QVERIFY(!column.rail());

        // The followed traders' scope is a new query; a second tap on it changes nothing.
        QTest::mouseClick(column.head()->findChild<QAbstractButton *>(QStringLiteral("feed-following")), Qt::LeftButton);
        // The member follows t1 and not t2, so post 3 has to go while post 2 comes back with the
        // answer to the new query.
        QTRY_VERIFY(!column.card(idOf(3)));
        QTRY_VERIFY(column.card(idOf(2)));
        QVERIFY(column.following());
        QVERIFY(column.head()->findChild<QWidget *>(QStringLiteral("feed-following"))->property("selected").toBool());
        const auto reads = [&store] { return store.server.requests(QStringLiteral("/api/kelvaro-feed")).size(); };
        // Taken after the followed posts have arrived, so the scope change's own read is already
        // counted and any rise comes from the second tap.
        const qsizetype before = reads();
        QTest::mouseClick(column.head()->findChild<QAbstractButton *>(QStringLiteral("feed-following")), Qt::LeftButton);
        QVERIFY(store.laterReadAnswered()); // a read the tap asked has reached the double by then
        QCOMPARE(reads(), before);
        QCOMPARE(store.server.requests(QStringLiteral("/api/kelvaro-feed")).last().query.queryItemValue(QStringLiteral("following")),
                 QStringLiteral("1"));

        // A wide window puts the rail beside the posts.
        column.resize(KelvaroFeedPage::kWideFrom, 900);
        QTRY_VERIFY(column.rail() && column.rail()->isVisible());
        QCOMPARE(qobject_cast<FeedRail *>(column.rail())->titles().first(), QStringLiteral("Live trades"));
        column.resize(KelvaroFeedPage::kWideFrom - 1, 900);
        QTRY_VERIFY(!column.rail());
    }

    // Every live row, liked post and face of the page opens what it shows: the post's thread,
    // its author's profile, or the member's own profile.
    void liveRowsAndFacesOpenThreadsAndProfiles_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("stories");
        QTest::addColumn<QString>("holder"); // where the rows sit: "rail", "head" or "tray"
        // The order matters. The first key has to be a row of post 2 and the second, where there
        // is one, a row of post 3, because the test body derives the expected post from the
        // position.
        QTest::addColumn<QStringList>("threads");
        QTest::addColumn<QString>("author");
        QTest::newRow("the rail, wide") << 1100 << false << QStringLiteral("rail")
                                        << QStringList{QStringLiteral("feed-live-") + idOf(2), QStringLiteral("feed-liked-") + idOf(3)}
                                        << QStringLiteral("feed-rail-author-") + idOf(2);
        QTest::newRow("the pulse card, narrow") << 900 << false << QStringLiteral("head")
                                                << QStringList{QStringLiteral("feed-live-") + idOf(2)}
                                                << QStringLiteral("feed-live-author-") + idOf(2);
        // This row names no author widget, and the empty text makes the test skip the profile
        // step.
        QTest::newRow("the story tray") << 900 << true << QStringLiteral("tray")
                                        << QStringList{QStringLiteral("feed-live-") + idOf(2)} << QString();
    }
    void liveRowsAndFacesOpenThreadsAndProfiles()
    {
        QFETCH(int, width);
        QFETCH(bool, stories);
        QFETCH(QString, holder);
        QFETCH(QStringList, threads);
        QFETCH(QString, author);
        StoreFixture store;
        StoryRoutes storyRoutes;
        storyRoutes.memberId = QStringLiteral("m1");
        storyRoutes.memberName = QStringLiteral("Mara");
        addStoryRoutes(store.server, storyRoutes);
        FeedRoutes routes;
        routes.memberId = QStringLiteral("m1");
        routes.memberName = QStringLiteral("Mara");
        routes.features = QJsonObject{{QStringLiteral("trades"), true}, {QStringLiteral("stories"), stories}};
        QJsonObject live = post(2, QStringLiteral("t1"));
        live.insert(QStringLiteral("trade"), QJsonObject{{QStringLiteral("state"), QStringLiteral("open")},
                                                         {QStringLiteral("side"), QStringLiteral("buy")},
                                                         {QStringLiteral("open"), 1.1},
                                                         {QStringLiteral("symbol"), QStringLiteral("EURUSD")}});
        QJsonObject liked = post(3, QStringLiteral("t2"));
        // The rail lists liked posts, so post 3 gets some likes. Post 2 stays at zero and is
        // reached through its live row.
        liked.insert(QStringLiteral("likeCount"), 4);
        routes.posts = {post(1, QStringLiteral("m1")), live, liked};
        addFeedRoutes(store.server, routes);
        store.signIn();
        QWidget window;
        window.resize(width, 900);
        QStringList opened;
        // Installed on the window before the page goes in. It records the paths that are asked for
        // instead of opening anything, so the list at the end shows exactly what left the feed.
        WorkspaceNavigation::install(&window, [&opened](const QString &, const QString &path) { opened.append(path); });
        auto *stack = new DezPageStack(&window);
        stack->resize(window.size());
        auto *page = new KelvaroFeedPage(store.store.get());
        stack->setRoot(page);
        window.show();
        QTRY_VERIFY(page->card(idOf(3)));
        // Finds the holder afresh on every call. The head and the rail can be replaced when data
        // arrives or a page closes, so a pointer kept across the clicks might refer to a deleted
        // widget.
        const auto place = [page, holder]() -> QWidget * {
            if (holder == u"rail")
                return page->rail();
            if (holder == u"tray")
                return page->head() ? page->head()->findChild<FeedStoryTray *>() : nullptr;
            return page->head();
        };
        for (const QString &key : threads) {
            QTRY_VERIFY2(place() && place()->findChild<QWidget *>(key), qPrintable(key));
            QTest::mouseClick(place()->findChild<QWidget *>(key), Qt::LeftButton);
            // The thread may be the pushed page itself or sit inside a page that wraps it, so both
            // are accepted.
            QTRY_VERIFY2(stack->depth() == 2
                             && (qobject_cast<FeedThreadView *>(stack->topPage()) || stack->topPage()->findChild<FeedThreadView *>()),
                         qPrintable(key));
            const QString shown = key == threads.constFirst() ? idOf(2) : idOf(3);
            // An open thread does not yet show that it is the right one; the read with this post's
            // id does.
            QTRY_VERIFY(asked(store.server, QStringLiteral("post"), shown));
            stack->pop();
            QTRY_COMPARE(stack->depth(), 1);
        }
        if (!author.isEmpty()) {
            QTRY_VERIFY(place()->findChild<QWidget *>(author));
            QTest::mouseClick(place()->findChild<QWidget *>(author), Qt::LeftButton);
            QTRY_VERIFY(asked(store.server, QStringLiteral("trader"), QStringLiteral("t1")));
        }
        // The member's own face, in the compose bar or the post bar.
        QTRY_VERIFY(page->head() && page->head()->findChild<QWidget *>(QStringLiteral("feed-own-face")));
        QTest::mouseClick(page->head()->findChild<QWidget *>(QStringLiteral("feed-own-face")), Qt::LeftButton);
        // The list holds this one path and nothing else, so neither the threads nor the author's
        // profile opened before went through the workspace's navigation.
        QTRY_COMPARE(opened, QStringList{QStringLiteral("/app/account")});
    }

    // The demo's two members between them show every part of the head, worn looks and a photo.
    void theDemoFeedsShowEveryPartOfTheHead_data()
    {
        QTest::addColumn<bool>("newcomer");
        QTest::newRow("the demo member") << false;
        QTest::newRow("a newcomer") << true;
    }
    void theDemoFeedsShowEveryPartOfTheHead()
    {
        QFETCH(bool, newcomer);
        StoreFixture store;
        // One moment is taken and handed to both demo builders, so the times in the feed and in
        // its looks are counted from the same instant.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        MediaRoutes media = demoMedia();
        FeedRoutes demo = demoFeed(store.server.origin(), QStringLiteral("m1"), QStringLiteral("Mara"), now);
        demo.features.insert(QStringLiteral("media"), true);
        demo.features.insert(QStringLiteral("stories"), true);
        // The looks are added to the feed and its media before either is registered, so the routes
        // start out with the complete data.
        addDemoFeedLooks(demo, media, now);
        addMediaRoutes(store.server, media);
        StoryRoutes stories;
        stories.memberId = QStringLiteral("m1");
        stories.memberName = QStringLiteral("Mara");
        addStoryRoutes(store.server, stories);
        addFeedRoutes(store.server, newcomer ? demoNewcomerFeed(demo, QStringLiteral("m1"), QStringLiteral("Mara")) : demo);
        store.signIn();
        KelvaroFeedPage page(store.store.get());
        page.resize(900, 900);
        page.show();
        QTRY_VERIFY(!page.timeline()->loading() && page.head());
        const QString live = QStringLiteral("4e5f6a7b-8c9d-4e0f-9a1b-2c3d4e5f6a7b");
        if (newcomer) {
            QTRY_VERIFY(page.head()->findChild<QWidget *>(QStringLiteral("feed-hero-posts")));
            QVERIFY(page.head()->findChild<QWidget *>(QStringLiteral("feed-new-post")));
            QVERIFY(page.head()->findChild<QWidget *>(QStringLiteral("feed-pulse")));
            QVERIFY(page.head()->findChild<QWidget *>(QStringLiteral("feed-start-idea")));
            // The newcomer's feed is built from the demo with stories turned on, yet its head
            // shows the hero and the ways to start in place of a tray.
            QVERIFY(!page.head()->findChild<FeedStoryTray *>());
            return;
        }
        QTRY_VERIFY(page.head()->findChild<FeedStoryTray *>());
        // Demo posts have fixed ids, so a card can be asked for directly. The card comes first and
        // its photo may follow, so both are part of the wait.
        QTRY_VERIFY(page.card(live) && page.card(live)->findChild<QWidget *>(QStringLiteral("feed-media-feed/demo/usdjpy-chart")));
        const QString founders = QStringLiteral("3f6c2a1e-8b4d-4c7a-9e21-5d0b7f3a9c11");
        QTRY_VERIFY(page.card(founders) && page.card(founders)->findChild<FeedDecorTag *>());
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
        // The composer's routes work on the very feed that the page reads, so a published post
        // joins the same list and not a copy of it.
        compose.feed = &feed;
        addFeedComposeRoutes(store.server, compose);
        store.signIn();
        QWidget window;
        window.resize(1000, 900);
        auto *stack = new DezPageStack(&window);
        stack->resize(window.size());
        auto *column = new KelvaroFeedPage(store.store.get());
        stack->setRoot(column);
        window.show();
        QTRY_VERIFY(column->card(idOf(2)));

        QTest::mouseClick(column->findChild<QWidget *>(QStringLiteral("feed-new-post")), Qt::LeftButton);
        QTRY_COMPARE(stack->depth(), 2);
        auto *composer = stack->topPage()->findChild<FeedComposer *>();
        QVERIFY(composer);
        // The head's button opens the composer on an idea without anyone choosing a kind.
        QCOMPARE(composer->form().kind, QStringLiteral("idea"));
        QTest::keyClicks(composer->bodyField(), QStringLiteral("Gold holds"));
        QTest::mouseClick(composer->publishButton(), Qt::LeftButton);
        QTRY_COMPARE(stack->depth(), 1);
        QTRY_COMPARE(column->book()->posts().size(), 2);
        // The server makes the id, so it is read from the top of the book. This also shows that
        // the new post went in front of post 2 and not behind it.
        const QString published = column->book()->posts().constFirst().value(u"id").toString();
        QVERIFY(column->card(published));

        // The share menu's Quote opens the composer on the post.
        column->card(idOf(2))->inputs().onShare(QStringLiteral("quote"));
        QTRY_COMPARE(stack->depth(), 2);
        // The first composer went with its page, so the pointer is taken again from the page now
        // on top.
        composer = stack->topPage()->findChild<FeedComposer *>();
        QVERIFY(composer->form().quoted);
        QTest::keyClicks(composer->bodyField(), QStringLiteral("Agreed"));
        QTest::mouseClick(composer->publishButton(), Qt::LeftButton);
        QTRY_COMPARE(column->book()->posts().size(), 3);
        // The quoting post has to be the newest one and to carry the id of the post it quotes, not
        // a copy of the text alone.
        QCOMPARE(column->book()->posts().constFirst().value(u"quote").toObject().value(u"postId").toString(), idOf(2));
    }

    void chipsChooseTheScopeAndNarrowThePosts()
    {
        // The only post with a trade, and a closed one: it brings out the "win" chip but no "live"
        // chip. Its topic makes it the idea among two journal posts.
        QJsonObject won = post(2, QStringLiteral("t1"));
        won.insert(QStringLiteral("topic"), QStringLiteral("idea"));
        won.insert(QStringLiteral("trade"), QJsonObject{{QStringLiteral("state"), QStringLiteral("closed")},
                                                        {QStringLiteral("side"), QStringLiteral("buy")},
                                                        {QStringLiteral("open"), 2300.0},
                                                        {QStringLiteral("result"), QStringLiteral("win")}});
        PageFixture x({post(1, QStringLiteral("m1")), won, post(3, QStringLiteral("t2"))},
                      QJsonObject{{QStringLiteral("trades"), true}});
        QVERIFY(x.button(QStringLiteral("feed-topic-all"))->isChecked());
        QVERIFY(!x.button(QStringLiteral("feed-result-live"))); // no open trade among the posts
        QTest::mouseClick(x.button(QStringLiteral("feed-result-win")), Qt::LeftButton);
        // Checked straight after the click without a wait: choosing a result narrows what is
        // already loaded, while the cards follow a little later.
        QCOMPARE(x.page->timeline()->resultFilter(), QStringLiteral("win"));
        QTRY_VERIFY(!x.page->card(idOf(1)));
        QVERIFY(x.page->card(idOf(2)));

        // The trade leaves the server's copy: after a reload the chosen chip stays, to be turned off.
        x.feed->posts[1].remove(QStringLiteral("trade"));
        runTask(x.page->timeline()->load());
        QTRY_VERIFY(x.button(QStringLiteral("feed-result-win")) && x.button(QStringLiteral("feed-result-win"))->isChecked());
        QVERIFY(shownTexts(x.page->emptyState()).contains(QStringLiteral("No post here has a winning trade.")));
        QTest::mouseClick(x.button(QStringLiteral("feed-result-win")), Qt::LeftButton);
        QTRY_VERIFY(x.page->card(idOf(1)));
        // Once turned off the chip goes for good, since nothing in the list calls for it any more.
        QTRY_VERIFY(!x.button(QStringLiteral("feed-result-win")));

        // A topic is a query of its own; choosing it again sends nothing.
        QTest::mouseClick(x.button(QStringLiteral("feed-topic-idea")), Qt::LeftButton);
        QTRY_COMPARE(x.reads().last().query.queryItemValue(QStringLiteral("topic")), QStringLiteral("idea"));
        QTRY_VERIFY(!x.page->timeline()->loading());
        // Counted after the topic's load has ended, so the second click on the same chip is the
        // only thing that could add a read.
        const qsizetype reads = x.reads().size();
        QTest::mouseClick(x.button(QStringLiteral("feed-topic-idea")), Qt::LeftButton);
        QCOMPARE(x.reads().size(), reads);

        // A market narrows the list; its chip's clear button shows every market again.
        x.page->timeline()->pickSymbol(QStringLiteral("XAU_USD"));
        QTRY_VERIFY(x.button(QStringLiteral("feed-market-clear")));
        QCOMPARE(x.button(QStringLiteral("feed-market-clear"))->toolTip(), QStringLiteral("Show every market"));
        QTest::mouseClick(x.button(QStringLiteral("feed-market-clear")), Qt::LeftButton);
        QTRY_VERIFY(x.page->timeline()->symbolFilter().isEmpty());

        // "My posts" is not offered among the followed traders.
        QVERIFY(x.button(QStringLiteral("feed-mine")));
        x.page->showFollowing(true);
        QTRY_VERIFY(!x.button(QStringLiteral("feed-mine")));
    }

    void theEmptyListSaysWhy_data()
    {
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("text");
        QTest::newRow("everyone") << QString() << QStringLiteral("No posts yet. Start the conversation.");
        QTest::newRow("my posts") << QStringLiteral("mine") << QStringLiteral("You have not posted yet.");
        QTest::newRow("a market") << QStringLiteral("market") << QStringLiteral("No post names EUR_USD yet.");
        QTest::newRow("following") << QStringLiteral("following") << QStringLiteral("No posts from traders you follow yet");
        QTest::newRow("following, a topic") << QStringLiteral("following question")
                                            << QStringLiteral("No question from traders you follow yet");
        QTest::newRow("following, a market") << QStringLiteral("following market")
                                             << QStringLiteral("No post names EUR_USD yet.");
    }
    void theEmptyListSaysWhy()
    {
        QFETCH(QString, scope);
        QFETCH(QString, text);
        // Only a post of a trader the member does not follow, on another market, of another topic.
        QJsonObject other = post(5, QStringLiteral("t2"));
        other.insert(QStringLiteral("symbol"), QStringLiteral("XAU_USD"));
        // With no scope the feed is truly empty. The other rows hold one post that their filter
        // leaves out, so the text has to come from the filter and not from an empty server.
        PageFixture x(scope.isEmpty() ? QList<QJsonObject>{} : QList<QJsonObject>{other});
        FeedTimeline *t = x.page->timeline();
        // A scope may name two filters. "following question" turns on the followed traders and
        // then the topic, and "following market" turns on the followed traders and picks the
        // market further down.
        if (scope.contains(u"following"))
            t->showFollowing(true);
        if (scope.contains(u"question"))
            t->filter(QStringLiteral("question"));
        if (scope == u"mine")
            t->showMine(true);
        QTRY_VERIFY(!t->loading());
        // The market is picked after the loads are over, as it narrows the posts already there and
        // asks for no page of its own.
        if (scope.contains(u"market"))
            t->pickSymbol(QStringLiteral("EUR_USD"));
        QTRY_VERIFY(x.page->emptyState());
        QTRY_VERIFY(shownTexts(x.page->emptyState()).contains(text));
        // The action belongs to the hints about following and to no other text. "No posts from
        // traders you follow yet" has it, while a market picked among followed traders gives "No
        // post names EUR_USD yet." and has none.
        QCOMPARE(bool(x.page->emptyState()->findChild<QWidget *>(QStringLiteral("trader-note-action"))),
                 text.contains(u"follow"));
    }

    // A market named by the server is shown as it is written, never read as markup.
    void theEmptyLineShowsAMarketAsPlainText()
    {
        PageFixture x({});
        x.page->timeline()->pickSymbol(QStringLiteral("<b>EUR</b>"));
        QTRY_VERIFY(x.page->emptyState() && x.page->emptyState()->findChild<QLabel *>(QStringLiteral("feed-empty-text")));
        auto *line = x.page->emptyState()->findChild<QLabel *>(QStringLiteral("feed-empty-text"));
        QCOMPARE(line->text(), QStringLiteral("No post names <b>EUR</b> yet."));
        // Both checks are needed: a label returns the text it was given however it draws it, so
        // only the format shows that the tags are not rendered.
        QCOMPARE(line->textFormat(), Qt::PlainText);
    }

    void theNewPostsButtonCountsAndLoadsThem_data()
    {
        QTest::addColumn<int>("announced");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << 1 << QStringLiteral("1 new post");
        QTest::newRow("three") << 3 << QStringLiteral("3 new posts");
        // Zero announced posts stands for the other case, where the feed reports a change without
        // naming a new post, so there is no number to put on the button.
        QTest::newRow("a change while older pages show") << 0 << QStringLiteral("Feed updated");
    }
    void theNewPostsButtonCountsAndLoadsThem()
    {
        QFETCH(int, announced);
        QFETCH(QString, text);
        PageFixture x({post(1, QStringLiteral("t1")), post(2, QStringLiteral("t1")), post(3, QStringLiteral("t1"))}, {}, 2);
        FeedTimeline *t = x.page->timeline();
        // Takes out the timeline's waiting time, so the test does not depend on how long it would
        // otherwise hold back.
        t->setDelay([] { return 0; });
        QVERIFY(!x.page->freshButton()->isVisible());
        // The ids start at 10 and differ, so none is among posts 1 to 3 and none is counted twice:
        // three announcements give posts 10, 11 and 12.
        for (int i = 0; i < announced; ++i)
            t->heard(QJsonObject{{QStringLiteral("t"), QStringLiteral("feed")}, {QStringLiteral("kind"), QStringLiteral("post")},
                                 {QStringLiteral("post"), idOf(10 + i)}});
        if (announced == 0) {
            // With an older page loaded, the change is offered on the button. The wait for post 3
            // makes sure that this page has really joined before the notice comes.
            QTest::mouseClick(x.page->olderButton(), Qt::LeftButton);
            QTRY_VERIFY(x.page->card(idOf(3)));
            t->heard(QJsonObject{{QStringLiteral("t"), QStringLiteral("feed")}, {QStringLiteral("kind"), QStringLiteral("changed")}});
            QTRY_VERIFY(t->updated());
        }
        QTRY_VERIFY(x.page->freshButton()->isVisible());
        QCOMPARE(x.page->freshButton()->text(), text);
        const qsizetype reads = x.reads().size();
        QTest::mouseClick(x.page->freshButton(), Qt::LeftButton);
        QTRY_COMPARE(x.reads().size(), reads + 1);
        // A read without a cursor is for the top of the feed. One with `before` would have fetched
        // older posts, and the new ones would not be in it.
        QVERIFY(!x.reads().last().query.hasQueryItem(QStringLiteral("before")));
        QTRY_VERIFY(!x.page->freshButton()->isVisible());
    }

    void olderPostsWaitForTheLoadUnderWay()
    {
        PageFixture x({post(1, QStringLiteral("t1")), post(2, QStringLiteral("t1")), post(3, QStringLiteral("t1"))}, {}, 2);
        QVERIFY(x.page->olderButton()->isVisible());
        QVERIFY(x.page->olderButton()->isEnabled());
        // Two posts are shown, so the next page is asked for with before=2. Holding that answer
        // keeps the load under way for as long as the test looks at the button.
        x.store.server.route(QStringLiteral("GET"), kPath, DoubleReply::json(QJsonObject{{QStringLiteral("items"), QJsonArray{}}}).held(),
                             QUrlQuery(QStringLiteral("before=2")));
        QTest::mouseClick(x.page->olderButton(), Qt::LeftButton);
        QTRY_COMPARE(x.store.server.heldCount(), 1);
        QVERIFY(x.page->olderButton()->isVisible());
        // Disabled but still in its place, so a second click cannot start the same load again and
        // the column does not jump.
        QVERIFY(!x.page->olderButton()->isEnabled());
        x.store.server.releaseAll();
        QTRY_VERIFY(!x.page->olderButton()->isVisible()); // that page had no cursor
    }

    // While a like, a vote or a repost of a post waits for its answer, the card offers that
    // action no more; the answer gives it back.
    void aReactionInFlightHoldsItsControl_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("action");
        QTest::newRow("like") << QStringLiteral("feed-like-") + idOf(2) << QStringLiteral("like");
        QTest::newRow("vote") << QStringLiteral("feed-vote-bull") << QStringLiteral("vote");
        QTest::newRow("repost") << QStringLiteral("feed-repost-") + idOf(2) << QStringLiteral("repost");
    }
    void aReactionInFlightHoldsItsControl()
    {
        QFETCH(QString, control);
        QFETCH(QString, action);
        QJsonObject idea = post(2, QStringLiteral("t1"));
        // The vote row needs a post that can be voted on, so the post is an idea and the feature
        // is on. The like and repost rows use the same post.
        idea.insert(QStringLiteral("topic"), QStringLiteral("idea"));
        PageFixture x({post(1, QStringLiteral("m1")), idea}, QJsonObject{{QStringLiteral("votes"), true}});
        const QString id = idOf(2);
        // A card offers an action when it was given a handler for it, and an empty handler means
        // that the action is withheld. The card is looked up every time, as it may have been
        // replaced.
        const auto offered = [&x, &id, &action] {
            const FeedPostCard *card = x.page->card(id);
            if (!card)
                return false;
            const FeedPostCard::Inputs &in = card->inputs();
            return action == u"like" ? bool(in.onLike) : action == u"vote" ? bool(in.onVote) : bool(in.onRepost);
        };
        QTRY_VERIFY(x.page->card(id));
        QVERIFY(offered());
        // The held answer stretches the moment between click and reply until releaseAll, which
        // makes a state visible that would otherwise pass too quickly to check.
        x.store.server.routeOnce(QStringLiteral("POST"), kPath, DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}}).held());
        auto *pressed = x.page->card(id)->findChild<QWidget *>(control);
        QVERIFY(pressed);
        // Pressed at its centre with the mouse instead of through a button's click, since the
        // control is only known to be a widget.
        QTest::mouseClick(pressed, Qt::LeftButton, {}, pressed->rect().center());
        QTRY_COMPARE(x.store.server.heldCount(), 1);
        QTRY_VERIFY(!offered());
        x.store.server.releaseAll();
        QTRY_VERIFY(offered());
    }

    // A repost that fails says so in a snack bar, not in the page's notice.
    void aFailedRepostSaysSoInASnackBar()
    {
        PageFixture x({post(1, QStringLiteral("m1")), post(2, QStringLiteral("t1"))});
        QTRY_VERIFY(x.page->card(idOf(2)));
        x.store.server.routeOnce(QStringLiteral("POST"), kPath,
                                 DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Reposts are paused.")}}, 429));
        auto *repost = x.page->card(idOf(2))->findChild<QAbstractButton *>(QStringLiteral("feed-repost-") + idOf(2));
        QVERIFY(repost);
        QTest::mouseClick(repost, Qt::LeftButton);
        const auto snack = [&x]() -> BriefNotice * {
            // Looks through the whole window and not just the page, because the snack bar may be
            // placed outside it. Visibility and text are both checked, so another notice is not
            // taken for this one.
            for (BriefNotice *notice : x.page->window()->findChildren<BriefNotice *>())
                if (notice->isVisible() && notice->text() == u"Reposts are paused.")
                    return notice;
            return nullptr;
        };
        QTRY_VERIFY(snack());
        QVERIFY(x.page->timeline()->error().isEmpty());
    }

    // A market on the card inside a comment thread does nothing; the feed's own card narrows it.
    void aMarketInsideAThreadLeavesTheFeedAsItIs()
    {
        StoreFixture store;
        FeedRoutes routes;
        routes.memberId = QStringLiteral("m1");
        routes.memberName = QStringLiteral("Mara");
        QJsonObject gold = post(2, QStringLiteral("t1"));
        gold.insert(QStringLiteral("symbol"), QStringLiteral("XAU_USD"));
        routes.posts = {post(1, QStringLiteral("t1")), gold};
        addFeedRoutes(store.server, routes);
        store.signIn();
        QWidget window;
        window.resize(900, 900);
        auto *stack = new DezPageStack(&window);
        stack->resize(window.size());
        auto *page = new KelvaroFeedPage(store.store.get());
        stack->setRoot(page);
        window.show();
        QTRY_VERIFY(page->card(idOf(2)));
        auto *comments = page->card(idOf(2))->findChild<QAbstractButton *>(QStringLiteral("feed-comments-") + idOf(2));
        QTest::mouseClick(comments, Qt::LeftButton);
        QWidget *market = nullptr;
        // Evaluated from left to right on every try: the top page is not searched until the thread
        // has been pushed, and `market` is set on the way and can be null until the card is there.
        QTRY_VERIFY(stack->depth() == 2 && stack->topPage()->findChild<FeedPostCard *>()
                    && (market = stack->topPage()->findChild<FeedPostCard *>()->findChild<QWidget *>(QStringLiteral("feed-market")))
                    && market->isVisible());
        QTest::mouseClick(market, Qt::LeftButton, {}, market->rect().center());
        // Gives a filter that was wrongly set the time to take effect before the check that
        // nothing happened.
        settle();
        QVERIFY(page->timeline()->symbolFilter().isEmpty());
        stack->pop();
        QTRY_COMPARE(stack->depth(), 1);
        // Looked up again in the feed's own card, as the previous pointer belonged to the thread's
        // page, which has just been closed.
        market = page->card(idOf(2))->findChild<QWidget *>(QStringLiteral("feed-market"));
        QTest::mouseClick(market, Qt::LeftButton, {}, market->rect().center());
        QTRY_COMPARE(page->timeline()->symbolFilter(), QStringLiteral("XAU_USD"));
    }

    void withoutAMemberThePageOnlyAsksToSignIn()
    {
        StoreFixture store;
        // The routes are there but nobody signs in. The page could be answered if it asked, so the
        // count of zero below shows that it did not ask.
        addFeedRoutes(store.server, FeedRoutes{});
        KelvaroFeedPage page(store.store.get());
        page.show();
        auto *text = page.findChild<QLabel *>(QStringLiteral("feed-sign-in"));
        QVERIFY(text && text->isVisible());
        QCOMPARE(text->text(), QStringLiteral("Sign in with your approved Dez membership."));
        QVERIFY(!page.head());
        QCOMPARE(store.server.requests(kPath).size(), 0);
    }

    void liveCountsAndNewPostsArriveThroughTheChatLobby()
    {
        ChatViewFixture chat;
        FeedRoutes routes;
        routes.memberId = QStringLiteral("m1");
        routes.memberName = QStringLiteral("Mara");
        routes.posts = {post(1, QStringLiteral("t1"))};
        addFeedRoutes(chat.f.server, routes);
        // Set on the window before the page is created inside it, so the page can find the chat
        // from its parent as it starts.
        ChatScope::install(&chat.window, chat.chat.get());
        auto *page = new KelvaroFeedPage(chat.f.store.get(), &chat.window);
        page->resize(800, 900);
        chat.window.resize(800, 900);
        chat.window.show();
        QTRY_VERIFY(page->card(idOf(1)));
        QCOMPARE(page->chat(), chat.chat.get());
        // The lobby has to be joined before anything is sent through it, or the frames below could
        // go out with nobody listening.
        QTRY_VERIFY(page->timeline()->live());
        sendLobbyFrame(chat.f.server, QJsonObject{{QStringLiteral("t"), QStringLiteral("feed")}, {QStringLiteral("kind"), QStringLiteral("likes")},
                                                  {QStringLiteral("post"), idOf(1)}, {QStringLiteral("likeCount"), 12}});
        QTRY_COMPARE(page->card(idOf(1))->post().value(u"likeCount").toInt(), 12);
        // Post 2 is not on the page, so the notice does not insert a card. It only raises the
        // count on the button until the member asks for the new posts.
        sendLobbyFrame(chat.f.server, QJsonObject{{QStringLiteral("t"), QStringLiteral("feed")}, {QStringLiteral("kind"), QStringLiteral("post")},
                                                  {QStringLiteral("post"), idOf(2)}});
        QTRY_VERIFY(page->freshButton()->isVisible());
        QCOMPARE(page->freshButton()->text(), QStringLiteral("1 new post"));
    }

    void aBlockedNameWithMarkupShowsAsWritten()
    {
        PageFixture x({post(1, QStringLiteral("t1"))});
        const QString name = QStringLiteral("<img src=\"/etc/hosts\" width=4000><h1>Noisy</h1>");
        // Set after the page has loaded. The dialog reads the blocked traders when it opens, so it
        // gets these values without a reload of the feed.
        x.feed->blocked = {QStringLiteral("t9")};
        x.feed->members.insert(QStringLiteral("t9"), QJsonObject{{QStringLiteral("name"), name}});
        QTest::mouseClick(x.button(QStringLiteral("feed-blocked-traders")), Qt::LeftButton);
        QTRY_VERIFY(x.page->window()->findChild<QAbstractButton *>(QStringLiteral("feed-unblock-block-t9")));
        auto *dialog = x.page->window()->findChild<FeedBlocksDialog *>();
        QVERIFY(shownTexts(dialog).contains(name));
        // A QLabel left on its automatic format draws a text as rich when it looks like markup. A
        // label passes if it is set to plain text or if its text would not be taken for markup.
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            QVERIFY2(label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text()), qPrintable(label->text()));
        dialog->reject();
    }

    void unblockingATraderReloadsTheTimelineOnce()
    {
        PageFixture x({post(1, QStringLiteral("t1"))});
        x.feed->blocked = {QStringLiteral("t9")};
        x.feed->members.insert(QStringLiteral("t9"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Noisy Trader")}});
        // On narrow windows the hero carries the blocked traders' button.
        QTest::mouseClick(x.button(QStringLiteral("feed-blocked-traders")), Qt::LeftButton);
        QTRY_VERIFY(x.page->window()->findChild<QAbstractButton *>(QStringLiteral("feed-unblock-block-t9")));
        auto *dialog = x.page->window()->findChild<FeedBlocksDialog *>();
        QVERIFY(shownTexts(dialog).contains(QStringLiteral("Noisy Trader")));
        // Counted once the dialog has its list, so its own read is already included and the rise
        // below comes from the unblocking.
        const qsizetype reads = x.reads().size();
        QTest::mouseClick(dialog->findChild<QAbstractButton *>(QStringLiteral("feed-unblock-block-t9")), Qt::LeftButton);
        QTRY_VERIFY(!x.page->window()->findChild<FeedBlocksDialog *>());
        QTRY_COMPARE(x.reads().size(), reads + 1);
        QVERIFY(x.feed->blocked.isEmpty());
        // Tells the reload of the posts from another read of the blocked list, which goes over the
        // same path.
        QVERIFY(!x.reads().last().query.hasQueryItem(QStringLiteral("blocks")));
        QTRY_VERIFY(!x.page->timeline()->loading());
        // The same number again after loading has ended: the wait above would also have passed at
        // the first of two reloads, and this catches the second.
        QCOMPARE(x.reads().size(), reads + 1);

        // Nobody blocked: the dialog says so, and Done closes it without a reload.
        QTest::mouseClick(x.button(QStringLiteral("feed-blocked-traders")), Qt::LeftButton);
        QTRY_VERIFY(x.page->window()->findChild<QLabel *>(QStringLiteral("feed-blocks-none")));
        QTest::mouseClick(x.page->window()->findChild<QAbstractButton *>(QStringLiteral("feed-blocks-done")), Qt::LeftButton);
        QTRY_VERIFY(!x.page->window()->findChild<FeedBlocksDialog *>());
        QCOMPARE(x.reads().size(), reads + 2); // the blocks read only
    }

    // A notice that changes nothing the page shows (a like count the card already shows, the
    // store's with the same data) makes no part of it again: the head, the rail and the cards
    // stay, the list keeps its place and the focus stays on its chip.
    void aNoticeThatChangesNothingReplacesNoWidget_data()
    {
        QTest::addColumn<bool>("likes");
        QTest::newRow("the same like count") << true;
        QTest::newRow("store notice") << false;
    }
    void aNoticeThatChangesNothingReplacesNoWidget()
    {
        QFETCH(bool, likes);
        QList<QJsonObject> posts;
        for (int n = 1; n <= 8; ++n)
            posts.append(post(n, QStringLiteral("t1")));
        PageFixture x(posts);
        // Wide enough for the rail and low enough that eight short cards have to scroll, so the
        // test has a rail and a scroll position to lose.
        x.page->resize(KelvaroFeedPage::kWideFrom + 200, 600);
        QTRY_VERIFY(x.page->rail());
        QTRY_VERIFY(x.page->card(idOf(8)));
        x.page->activateWindow();
        // Keyboard focus is given only in an active window, so without this the focus checks would
        // depend on what else is on the screen.
        QVERIFY(QTest::qWaitForWindowActive(x.page.get()));
        settle();
        // A QPointer turns null when its widget is deleted. That tells a chip which was kept from
        // one that was deleted and made again under the same name.
        const QPointer<QAbstractButton> chip = x.button(QStringLiteral("feed-mine"));
        chip->setFocus();
        QTRY_VERIFY(chip->hasFocus());
        QScrollBar *bar = x.page->findChild<QScrollArea *>(QStringLiteral("feed-post-column-scroll"))->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        // The middle of the range, so a jump to the top and a jump to the end both show: with a
        // maximum of 400 the list stands at 200.
        bar->setValue(bar->maximum() / 2);
        const int place = bar->value();
        const QPointer<QWidget> head = x.page->head();
        const QPointer<QWidget> rail = x.page->rail();
        const QPointer<QWidget> card = x.page->card(idOf(1));

        if (likes) {
            // The posts are built with no likes, so a count of 0 is a genuine notice that brings
            // nothing new.
            x.page->timeline()->heard(QJsonObject{{QStringLiteral("kind"), QStringLiteral("likes")},
                                                  {QStringLiteral("post"), idOf(1)},
                                                  {QStringLiteral("likeCount"), 0}});
        } else {
            Q_EMIT x.store.store->changed();
        }
        settle();
        // First that the old widgets are still alive, then that the page still uses them. An old
        // head could live on while the page had already moved to a new one.
        QVERIFY(head);
        QVERIFY(rail);
        QVERIFY(card);
        QVERIFY(chip);
        QCOMPARE(x.page->head(), head.data());
        QCOMPARE(x.page->rail(), rail.data());
        QCOMPARE(x.page->card(idOf(1)), card.data());
        QVERIFY(chip->hasFocus());
        QCOMPARE(bar->value(), place);
    }

    // A like heard for a post makes the rail, which lists the most liked posts, again; the head
    // with its stories shows no like count and stays. Without stories its hero sums the likes up.
    // The feed going live shows in the head; the rail, which shows nothing of it, stays.
    void theFeedGoingLiveMakesTheHeadAgainAndLeavesTheRail()
    {
        PageFixture x({post(1, QStringLiteral("t1")), post(2, QStringLiteral("t2"))}, {}, 10, KelvaroFeedPage::kWideFrom + 200);
        QTRY_VERIFY(x.page->rail());
        QTRY_VERIFY(x.page->card(idOf(1)));
        settle();
        // The mark must be missing at first, or finding it later would say nothing about going
        // live.
        QVERIFY(!x.page->head()->findChild<FeedLiveMark *>());
        const QPointer<QWidget> head = x.page->head();
        const QPointer<QWidget> rail = x.page->rail();
        // Set on the timeline directly, so no chat is needed to bring the feed live.
        x.page->timeline()->setLive(true);
        settle();
        // Holds whether the old head is already deleted, which leaves a null pointer, or still
        // waiting to be.
        QVERIFY(x.page->head() != head.data());
        QVERIFY(x.page->head()->findChild<FeedLiveMark *>());
        QVERIFY(rail);
        QCOMPARE(x.page->rail(), rail.data());
    }

    void aLikeHeardMakesTheHeadAgainOnlyWhereItShowsLikes_data()
    {
        QTest::addColumn<bool>("stories");
        QTest::newRow("a head with stories") << true;
        QTest::newRow("a head with its hero") << false;
    }
    void aLikeHeardMakesTheHeadAgainOnlyWhereItShowsLikes()
    {
        QFETCH(bool, stories);
        QList<QJsonObject> posts;
        for (int n = 1; n <= 3; ++n)
            posts.append(post(n, QStringLiteral("t1")));
        // Three posts by one author, with stories as the only difference between the rows, so the
        // head's behaviour can be put down to that feature.
        PageFixture x(posts, QJsonObject{{QStringLiteral("stories"), stories}}, 10, KelvaroFeedPage::kWideFrom + 200);
        QTRY_VERIFY(x.page->rail());
        QTRY_VERIFY(x.page->card(idOf(1)));
        settle();
        const QPointer<QWidget> head = x.page->head();
        const QPointer<QWidget> rail = x.page->rail();
        x.page->timeline()->heard(QJsonObject{{QStringLiteral("kind"), QStringLiteral("likes")},
                                              {QStringLiteral("post"), idOf(1)},
                                              {QStringLiteral("likeCount"), 7}});
        settle();
        // The card takes the count in both rows, which shows that the notice was handled even
        // where the head stays.
        QCOMPARE(x.page->card(idOf(1))->post().value(u"likeCount").toInt(), 7);
        QVERIFY(x.page->rail() != rail.data());
        // The old head must be alive and in use with stories, and must not be without them.
        // Testing the pointer first keeps a deleted head from being compared as null.
        QCOMPARE(head && x.page->head() == head.data(), stories);
        if (!stories)
            QVERIFY(x.page->head()->findChild<QWidget *>(QStringLiteral("feed-hero-posts")));
    }
};

// Supplies the program's entry point for the class. Since the class is declared in a source file
// and uses Q_OBJECT, moc's output has to be included after it; without that include its
// meta-object would be missing at link time.
DEZ_TEST_MAIN(KelvaroFeedPageTest)
#include "kelvaro_feed_page_test.moc"
