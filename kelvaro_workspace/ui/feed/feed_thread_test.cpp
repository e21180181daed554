/*
 * Runs a real FeedThreadView against a scripted server double and checks both what the page shows
 * and what its requests carried. Each test builds a ThreadFixture, which registers the media, feed
 * and comment routes and signs a member in, then opens the page through it. Replies a test needs
 * on the first page have to be scripted before open(), because the page starts reading by itself.
 * Answers come back through the event loop, so tests wait with the QTRY_ macros until loading() or
 * sending() ends before they compare. Special answers are queued with routeOnce() just ahead of
 * the action that will use them.
 */
#include "kelvaro_workspace/ui/feed/feed_thread.h"

#include "kelvaro_workspace/core/feed/feed_media.h"
#include "kelvaro_workspace/core/feed/feed_post_book.h"
#include "kelvaro_workspace/core/feed/media/feed_reply_media.h"
#include "kelvaro_workspace/ui/feed/feed_words_view.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "testing/routes/feed_comment_routes.h"
#include "testing/routes/feed_routes.h"
#include "testing/routes/media_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// Posts, profiles and comments share this one path, so the helpers below tell requests apart by
// method, query item and the "action" in the body.
const QString kThreadPath = QStringLiteral("/api/kelvaro-feed");
const QString kThreadPost = QStringLiteral("p1");

// The server, the signed-in store and the scripted replies of one test. The view's callbacks
// capture this fixture, so it has to outlive the views it opens; declaring it before the view
// gives that order.
struct ThreadFixture {
    explicit ThreadFixture(int comments = 0)
    {
        MediaRoutes media;
        media.feedLimits = QJsonObject{{QStringLiteral("voiceMs"), 60000}, {QStringLiteral("gifBytes"), 1048576}};
        addMediaRoutes(store.server, media);
        FeedRoutes posts;
        posts.memberId = QStringLiteral("m1");
        posts.memberName = QStringLiteral("Member One");
        posts.posts = {QJsonObject{{QStringLiteral("id"), kThreadPost},
                                   {QStringLiteral("author"), QStringLiteral("Ana Reyes")},
                                   {QStringLiteral("authorId"), QStringLiteral("ana")},
                                   {QStringLiteral("body"), QStringLiteral("Gold at the London low.")}}};
        feed = &addFeedRoutes(store.server, posts);
        // The comment routes are handed the feed routes' pointer, so the feed routes have to be
        // registered first.
        FeedCommentRoutes scripted;
        scripted.feed = feed;
        scripted.pageSize = 10;
        scripted.nowMillis = 1700000000000;
        const QJsonObject ana{{QStringLiteral("id"), QStringLiteral("ana")}, {QStringLiteral("name"), QStringLiteral("Ana Reyes")}};
        // Times fall by one millisecond per reply, so c0 is the newest and the list is already
        // newest first. With 25 comments and pages of 10 the page reads c0 to c9, c10 to c19, then
        // c20 to c24.
        for (int i = 0; i < comments; ++i)
            scripted.comments[kThreadPost].append(
                feedCommentOf(QStringLiteral("c%1").arg(i), ana, QStringLiteral("Reply %1").arg(i), 1700000000000 - i, false));
        routes = &addFeedCommentRoutes(store.server, scripted);
        store.signIn();
    }

    // Returns the page shown and with its first read still running; callers wait for loading() to
    // end. Without a card the inputs hold an empty function, which is how a post that is gone
    // looks to the page. Showing and sizing it matters, since the tests ask isVisible() and click
    // at real positions.
    std::unique_ptr<FeedThreadView> open(bool withCard = true)
    {
        FeedThreadInputs in;
        in.store = store.store.get();
        in.owner = store.store->owner();
        in.post = feed->posts.constFirst();
        if (withCard)
            in.card = [](std::function<void()>) -> QWidget * { return new QLabel(QStringLiteral("the card")); };
        in.onCount = [this](qint64 count) { counts.append(count); };
        in.onBlocked = [this] { ++blocks; };
        auto view = std::make_unique<FeedThreadView>(in);
        view->resize(700, 900);
        view->show();
        return view;
    }

    // Counts the thread reads alone: a GET without a "post" item, such as a profile request with
    // "trader", is left out. Tests compare the difference between two calls, as opening the page
    // has already made one read.
    int reads() const
    {
        int n = 0;
        for (const LoggedRequest &request : store.server.requests(kThreadPath))
            n += request.method == u"GET" && request.query.hasQueryItem(QStringLiteral("post")) ? 1 : 0;
        return n;
    }

    // The bodies of the comment posts in the order they arrived. A try whose answer was cut off is
    // listed too, which lets a test compare the ids of a failed try and its repeat.
    QList<QJsonObject> sent() const
    {
        QList<QJsonObject> bodies;
        for (const LoggedRequest &request : store.server.requests(kThreadPath))
            if (request.method == u"POST" && request.json().value(u"action").toString() == u"comment")
                bodies.append(request.json());
        return bodies;
    }

    StoreFixture store;
    FeedRoutes *feed = nullptr;
    FeedCommentRoutes *routes = nullptr;
    // What onCount reported, in order; comparing the whole list also catches a count reported
    // twice.
    QList<qint64> counts;
    int blocks = 0;
};

// Finds a button by its object name; the result is null when the page has none with that name.
QPushButton *threadButton(const QWidget &view, const char *key)
{
    return view.findChild<QPushButton *>(QLatin1String(key));
}

// A point of the words over the first character of the run that starts at `from`.
QPoint overRun(const FeedWords &words, qsizetype from)
{
    for (int y = 2; y < words.height(); y += 3)
        for (int x = 0; x < words.width(); ++x)
            if (const auto span = words.spanAt(QPoint(x, y)); span && span->from == from)
                return QPoint(x + 2, y);
    // Lies outside the widget and marks a run that was not found; the caller checks x before it
    // clicks.
    return QPoint(-1, -1);
}

// An opened profile is recognised by its request, a GET with the member's id as "trader", so no
// profile widget has to be found.
bool profileAsked(const ServerDouble &server, const QString &member)
{
    for (const LoggedRequest &request : server.requests(kThreadPath))
        if (request.method == u"GET" && request.query.queryItemValue(QStringLiteral("trader")) == member)
            return true;
    return false;
}

// Every window the test leaves open goes with it.
struct ClosesWindows {
    // QVERIFY leaves the test function early when it fails, so the closing is done in a
    // destructor. Declared first in its test, it runs last, after the test's own window and
    // fixture are gone.
    ~ClosesWindows()
    {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->isVisible())
                window->close();
    }
};

} // namespace

class FeedThreadTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // 25 replies in pages of 10 give lists of 10, 20 and 25. The "+" and the button have to go
    // together with the last page.
    void olderPagesAreReadUntilTheLast()
    {
        ThreadFixture x(25);
        auto view = x.open();
        QTRY_VERIFY(!view->loading());
        QCOMPARE(view->replies().size(), 10);
        QCOMPARE(view->heading(), QStringLiteral("Replies 10+"));
        QPushButton *older = threadButton(*view, "feed-thread-older");
        QVERIFY(older->isVisible());
        QTest::mouseClick(older, Qt::LeftButton);
        QTRY_COMPARE(view->replies().size(), 20);
        // The list can reach 20 before the button is enabled again, and a click on a disabled
        // button is lost, so the third page would not be asked for.
        QTRY_VERIFY(older->isEnabled());
        QTest::mouseClick(older, Qt::LeftButton);
        QTRY_COMPARE(view->replies().size(), 25);
        QTRY_VERIFY(!view->loading());
        QCOMPARE(view->heading(), QStringLiteral("Replies 25"));
        QVERIFY(!older->isVisible());
    }

    void aRepeatedReplyIsShownOnce()
    {
        ThreadFixture x(3);
        // The server now sends four replies, c0 twice, in one page; the page has to keep three.
        x.routes->comments[kThreadPost].append(x.routes->comments[kThreadPost].constFirst());
        auto view = x.open();
        QTRY_VERIFY(!view->loading());
        QCOMPARE(view->replies().size(), 3);
    }

    // The thread has 12 replies and the first page shows 10. An event that says 10 matches the
    // list and reads nothing, 13 differs and reads once, and 13 with older pages open reads
    // nothing, so the pages already shown are not replaced.
    void liveCommentCounts_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("paged");
        QTest::addColumn<bool>("reads");
        QTest::newRow("same count as the list") << 10 << false << false;
        QTest::newRow("another count") << 13 << false << true;
        QTest::newRow("older pages shown") << 13 << true << false;
    }
    void liveCommentCounts()
    {
        QFETCH(int, count);
        QFETCH(bool, paged);
        QFETCH(bool, reads);
        ThreadFixture x(12);
        auto view = x.open();
        QTRY_VERIFY(!view->loading());
        if (paged) {
            // Appends the second page, the remaining 2 of 12, which puts the view in its paged
            // state.
            view->load(true);
            QTRY_COMPARE(view->replies().size(), 12);
            QTRY_VERIFY(!view->loading());
        }
        const int before = x.reads();
        view->heard(QJsonObject{{QStringLiteral("kind"), QStringLiteral("comments")},
                                {QStringLiteral("post"), kThreadPost},
                                {QStringLiteral("commentCount"), count}});
        // An event for another post has to be ignored. Its 99 differs from each list length here,
        // so taking it would start a read in the rows that expect none.
        view->heard(QJsonObject{{QStringLiteral("kind"), QStringLiteral("comments")},
                                {QStringLiteral("post"), QStringLiteral("another")},
                                {QStringLiteral("commentCount"), 99}});
        // Compared without waiting: heard() has to start the read before it returns, and a wait
        // could miss a read that had already ended.
        QCOMPARE(view->loading(), reads);
        QTRY_VERIFY(!view->loading());
        QCOMPARE(x.reads() - before, reads ? 1 : 0);
    }

    void aFailedReplyIsSentAgainWithTheSameId()
    {
        ThreadFixture x;
        auto view = x.open();
        QTRY_VERIFY(!view->loading());
        // Applies to one POST. The first try loses its connection and the second reaches the
        // normal comment route.
        x.store.server.routeOnce(QStringLiteral("POST"), kThreadPath, DoubleReply().cutOff());
        view->field()->setPlainText(QStringLiteral("Holding it."));
        QTest::mouseClick(view->sendButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->error().isEmpty());
        QTRY_VERIFY(!view->sending());
        QCOMPARE(view->field()->toPlainText(), QStringLiteral("Holding it."));
        QTest::mouseClick(view->sendButton(), Qt::LeftButton);
        QTRY_COMPARE(view->replies().size(), 1);
        QTRY_VERIFY(!view->sending());
        const QList<QJsonObject> bodies = x.sent();
        QCOMPARE(bodies.size(), 2);
        // The repeat carries the id of the failed try, so a reply the server had already taken can
        // be recognised as the same one.
        QCOMPARE(bodies.at(1).value(u"id"), bodies.at(0).value(u"id"));
        QCOMPARE(view->field()->toPlainText(), QString());
        QCOMPARE(x.counts, QList<qint64>{1});
        QVERIFY(view->clientId().isEmpty());

        // An edit between a failure and the next try is a new reply with a new id.
        view->field()->setPlainText(QStringLiteral("Third"));
        x.store.server.routeOnce(QStringLiteral("POST"), kThreadPath, DoubleReply().cutOff());
        QTest::mouseClick(view->sendButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->sending());
        QTRY_VERIFY(!view->error().isEmpty());
        view->field()->setPlainText(QStringLiteral("Third, edited"));
        QTest::mouseClick(view->sendButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->sending());
        QTRY_COMPARE(view->replies().size(), 2);
        const QList<QJsonObject> later = x.sent();
        // Two tries of the first reply and two of this one make four bodies; indexes 2 and 3 are
        // the failed text and the edited text.
        QCOMPARE(later.size(), 4);
        QVERIFY(later.at(3).value(u"id") != later.at(2).value(u"id"));
        QCOMPARE(x.sent().constLast().value(u"body").toString(), QStringLiteral("Third, edited"));
    }

    // The answer comes after the store changed hands: it is dropped, and the page is not left
    // busy, so Close and Escape work again.
    void aSendAnsweredForAnotherMemberLeavesThePageFree()
    {
        ThreadFixture x;
        auto view = x.open();
        QTRY_VERIFY(!view->loading());
        // held() keeps the answer back until releaseAll(), which leaves room to change the member
        // while the send is under way.
        x.store.server.routeOnce(QStringLiteral("POST"), kThreadPath,
                                 DoubleReply::json(QJsonObject{{QStringLiteral("comment"), feedCommentOf(
                                     QStringLiteral("c9"), QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")}},
                                     QStringLiteral("Holding it."), 1700000000000, true)}}).held());
        view->field()->setPlainText(QStringLiteral("Holding it."));
        QTest::mouseClick(view->sendButton(), Qt::LeftButton);
        // The request has to be at the server before the member changes; otherwise the test would
        // not cover an answer that arrives late.
        QTRY_COMPARE(x.store.server.heldCount(), 1);
        QVERIFY(view->busy());
        x.store.store->signIn(QJsonObject{{QStringLiteral("id"), QStringLiteral("m2")}});
        x.store.server.releaseAll();
        QTRY_VERIFY(!view->sending());
        QVERIFY(!view->busy());
        QVERIFY(view->replies().isEmpty());
    }

    // An answer with a count and no "comment" still counts as sent: the count is reported, no
    // error shows and no empty row is added.
    void aSendAnswerWithoutTheReplyAddsNoBlankOne()
    {
        ThreadFixture x;
        auto view = x.open();
        QTRY_VERIFY(!view->loading());
        x.store.server.routeOnce(QStringLiteral("POST"), kThreadPath,
                                 DoubleReply::json(QJsonObject{{QStringLiteral("commentCount"), 1}}));
        view->field()->setPlainText(QStringLiteral("Holding it."));
        QTest::mouseClick(view->sendButton(), Qt::LeftButton);
        QTRY_COMPARE(x.counts, QList<qint64>{1});
        QTRY_VERIFY(!view->sending());
        QVERIFY(view->replies().isEmpty());
        QVERIFY(view->error().isEmpty());
    }

    void onlySpacesCannotBeSentAGifAloneCan()
    {
        ThreadFixture x;
        auto view = x.open();
        QTRY_VERIFY(!view->loading());
        view->field()->setPlainText(QStringLiteral("   \n "));
        QVERIFY(!view->sendButton()->isEnabled());
        // Calls reply() directly, past the disabled button. The single sent body checked further
        // down shows that this call sent nothing.
        view->reply();
        FeedGifPick pick;
        pick.url = QStringLiteral("https://static.klipy.com/ii/a/md.gif");
        pick.preview = QStringLiteral("https://static.klipy.com/ii/a/md.jpg");
        pick.width = 320;
        pick.height = 240;
        view->field()->clear();
        view->attach()->choose(pick);
        QVERIFY(view->sendButton()->isEnabled());
        QTest::mouseClick(view->sendButton(), Qt::LeftButton);
        QTRY_COMPARE(view->replies().size(), 1);
        QCOMPARE(x.sent().size(), 1);
        QCOMPARE(x.sent().constFirst().value(u"gif").toObject(), pick.json());
        QVERIFY(!view->attach()->draft()); // cleared once the server took it
        QVERIFY(FeedReplyMedia::of(view->replies().constFirst().value(u"media")));
        // The reply's media view carries the reply's id at the end of its object name, so finding
        // it shows that the GIF was drawn and not just stored.
        QVERIFY(view->findChild<QWidget *>(QStringLiteral("feed-reply-media-") + feedTextOf(view->replies().constFirst())));
    }

    void aGonePostStillShowsItsReplies()
    {
        ThreadFixture x(2);
        auto view = x.open(false);
        QVERIFY(view->findChild<QWidget *>(QStringLiteral("feed-thread-gone")));
        QTRY_COMPARE(view->replies().size(), 2);
    }

    // A reply's mention opens that member's profile; a post linked in a reply opens with its
    // names opening their profiles too.
    void aReplysRunsOpenProfiles_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::addColumn<QString>("member");
        QTest::newRow("a mention") << false << QStringLiteral("rui");
        QTest::newRow("the author of a linked post") << true << QStringLiteral("ana");
    }
    void aReplysRunsOpenProfiles()
    {
        QFETCH(bool, throughLink);
        QFETCH(QString, member);
        ClosesWindows closes;
        ThreadFixture x;
        const QString linked = QStringLiteral("3f6c2a1e-8b4d-4c7a-9e21-5d0b7f3a9c11");
        x.feed->posts.append(QJsonObject{{QStringLiteral("id"), linked},
                                         {QStringLiteral("author"), QStringLiteral("Ana Reyes")},
                                         {QStringLiteral("authorId"), QStringLiteral("ana")},
                                         {QStringLiteral("body"), QStringLiteral("Silver too.")}});
        // Holds both runs, so one reply serves both rows: the mention starts at offset 4 and the
        // link at 18, and these offsets are what overRun() looks for.
        const QString body = QStringLiteral("ask @Rui Sa about ") + feedPostLink(linked);
        QJsonObject reply = feedCommentOf(QStringLiteral("c1"),
                                          QJsonObject{{QStringLiteral("id"), QStringLiteral("bo")}, {QStringLiteral("name"), QStringLiteral("Bo")}},
                                          body, 1700000000000, false);
        reply.insert(QStringLiteral("mentions"),
                     QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("rui")}, {QStringLiteral("name"), QStringLiteral("Rui Sa")}}});
        x.routes->comments[kThreadPost].append(reply);
        // A linked post opens as a page over the place the thread stands in.
        QWidget window;
        window.resize(700, 900);
        auto *stack = new DezPageStack(&window);
        stack->resize(window.size());
        // release() keeps the temporary unique_ptr from deleting the view at the end of this
        // statement, so that it can live on as the stack's root.
        FeedThreadView *view = x.open().release();
        stack->setRoot(view);
        window.show();
        QTRY_COMPARE(view->replies().size(), 1);
        FeedWords *words = nullptr;
        // The words need a width before they are probed; with none, overRun() has no point to try.
        QTRY_VERIFY((words = view->findChild<FeedWords *>()) && words->isVisible() && words->width() > 0);
        const QPoint at = overRun(*words, throughLink ? body.indexOf(u"http") : body.indexOf(u'@'));
        QVERIFY(at.x() >= 0);
        QTest::mouseClick(words, Qt::LeftButton, {}, at);
        if (throughLink) {
            const QString key = QStringLiteral("feed-author-") + linked;
            QWidget *author = nullptr;
            // The linked post opens outside the thread view, so its author is looked for among all
            // widgets and has to be visible to be clicked.
            QTRY_VERIFY([&] {
                for (QWidget *widget : QApplication::allWidgets())
                    if (widget->objectName() == key && widget->isVisible())
                        return (author = widget) != nullptr;
                return false;
            }());
            QTest::mouseClick(author, Qt::LeftButton);
        }
        QTRY_VERIFY(profileAsked(x.store.server, member));
    }

    // On a narrow thread a reply's author line wraps: the age goes whole onto the next line
    // instead of squeezing the name.
    void aNarrowAuthorLineWraps()
    {
        ThreadFixture x;
        const QString name = QStringLiteral("Alexandria Montgomery-Vasquez");
        x.routes->comments[kThreadPost].append(feedCommentOf(
            QStringLiteral("c1"), QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")}, {QStringLiteral("name"), name}},
            QStringLiteral("Held the low."), 1700000000000, true));
        auto view = x.open();
        view->resize(300, 900);
        QTRY_COMPARE(view->replies().size(), 1);
        QWidget *row = nullptr;
        QTRY_VERIFY((row = view->findChild<QWidget *>(QStringLiteral("feed-reply-c1"))) && row->isVisible());
        DezText *author = nullptr;
        DezText *age = nullptr;
        // The labels are told apart by their text: the name matches exactly, and the age starts
        // with a dot like the "You" mark, which is therefore excluded.
        for (DezText *text : row->findChildren<DezText *>()) {
            if (text->text() == name)
                author = text;
            else if (text->text().startsWith(QStringLiteral("\u00B7 ")) && text->text() != QStringLiteral("\u00B7 You"))
                age = text;
        }
        QVERIFY(author && age);
        // Both positions are mapped to the row, as the two labels may have different parents. The
        // age's top has to lie below the name's last pixel line.
        QTRY_VERIFY(age->mapTo(row, QPoint(0, 0)).y() > author->mapTo(row, QPoint(0, author->height() - 1)).y());
        QCOMPARE(age->width(), age->sizeHint().width());
    }

    void theTitleNamesWhosePostItIs()
    {
        ThreadFixture x;
        auto view = x.open();
        auto *title = view->findChild<DezText *>(QStringLiteral("feed-full-title"));
        QCOMPARE(title->text(), QStringLiteral("Ana Reyes's post"));
    }

private:
    // Gives the reply's id, the part of the media view's object name that differs between replies.
    static QString feedTextOf(const QJsonObject &reply) { return reply.value(u"id").toString(); }
};

// The test class sits in a .cpp file with Q_OBJECT, so its generated .moc has to be included after
// the class.
DEZ_TEST_MAIN(FeedThreadTest)
#include "feed_thread_test.moc"
