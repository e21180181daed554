/*
 * Drives the story strip against scripted server routes and reads back which cards it makes, in
 * what order, how they look and what a click on them calls. Small helpers build the JSON of story
 * groups and of posts with an open trade, and TrayFixture signs in a store, scripts the routes and
 * loads a story book on it. A strip is then built on that same store and book. Cards are looked up
 * by object name, so a list of names stands for the strip's order. The cases about rebuilding
 * flush deferred deletions by hand, because a replaced card is only destroyed then.
 */
#include "kelvaro_workspace/ui/feed/feed_story_tray.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/feed/media/feed_stories.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "testing/routes/media_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/routes/story_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QtTest>

// Lets std::optional<double> serve as a column type in the test tables; the "move" column uses it,
// with an empty optional for a trade that has no move.
Q_DECLARE_METATYPE(std::optional<double>)

using namespace dez;
using namespace dez::testing;

namespace {

// Only the id and the seen mark vary; kind and text are fixed, as the strip cases check neither.
QJsonObject trayStory(const QString &id, bool seen)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("kind"), QStringLiteral("text")},
                       {QStringLiteral("text"), QStringLiteral("Gold looks strong.")},
                       {QStringLiteral("seen"), seen}};
}

// A group of `count` takes of an author, the first `seen` of them already watched.
QJsonObject trayGroup(const QString &author, int count, int seen, bool mine = false)
{
    QJsonArray items;
    // trayGroup("ana", 3, 2) yields ana0 and ana1 as seen and ana2 as unseen. The ids stay unique
    // across groups as long as the authors differ.
    for (int i = 0; i < count; ++i)
        items.append(trayStory(author + QString::number(i), i < seen));
    // The author's name doubles as the id, so one argument decides both the label "ana, a story"
    // and the card name feed-story-ana.
    return QJsonObject{{QStringLiteral("author"), author},
                       {QStringLiteral("authorId"), author},
                       {QStringLiteral("mine"), mine},
                       {QStringLiteral("items"), items}};
}

// A post by Ana with an open trade in XAU_USD. Its number n ends up in the id, so trayPost(7, ...)
// gets the card feed-live-post-7.
QJsonObject trayPost(int n, const QString &side, std::optional<double> move)
{
    QJsonObject trade{{QStringLiteral("state"), QStringLiteral("open")},
                      {QStringLiteral("side"), side},
                      {QStringLiteral("symbol"), QStringLiteral("XAU_USD")},
                      {QStringLiteral("open"), 2000.0}};
    // Without a move the key is left out altogether rather than set to null, which gives the case
    // where a live card has no move line.
    if (move)
        trade.insert(QStringLiteral("move"), *move);
    return QJsonObject{{QStringLiteral("id"), QStringLiteral("post-%1").arg(n)},
                       {QStringLiteral("author"), QStringLiteral("Ana")},
                       {QStringLiteral("trade"), trade}};
}

FeedLiveTrade trayLive(const QJsonObject &post)
{
    // The parsed trade is dereferenced without a check, so the post must hold a trade that
    // FeedTrade::of can read, as those from trayPost do.
    return {post, *FeedTrade::of(post.value(u"trade"))};
}

// Holds what a strip needs to live on. Strips keep raw pointers to the store and the book given
// here, so a test declares its fixture before its strip and the strip is destroyed first.
struct TrayFixture {
    explicit TrayFixture(const QJsonArray &groups, bool load = true)
    {
        // The member is m1, so a group by "m1" with mine set plays the part of the member's own
        // stories.
        store.signIn();
        StoryRoutes scripted;
        scripted.groups = groups;
        scripted.memberId = QStringLiteral("m1");
        scripted.memberName = QStringLiteral("Member One");
        scripted.media = &media;
        // The routes have to be scripted before the load below, which reads from them.
        addStoryRoutes(store.server, scripted);
        // Passing load = false leaves the book as it is before its first load, either to test that
        // state or to script another answer first.
        book = std::make_unique<FeedStoryBook>(store.store.get());
        if (load)
            runTask(book->load());
    }
    // Store and book are overwritten whatever the caller passes, so a test fills in only the live
    // positions and the callbacks. The strip is sized and shown here so that its cards can take
    // mouse clicks.
    std::unique_ptr<FeedStoryTray> tray(FeedStoryTray::Inputs in = {})
    {
        in.store = store.store.get();
        in.book = book.get();
        auto made = std::make_unique<FeedStoryTray>(std::move(in));
        made->resize(1000, 200);
        made->show();
        return made;
    }

    // Members are destroyed in reverse order, so the book goes before the store whose raw pointer
    // it was given.
    StoreFixture store;
    MediaRoutes media;
    std::unique_ptr<FeedStoryBook> book;
};

// Names the cards in the order cards() returns them, so one comparison checks both which cards
// exist and where they stand.
QStringList keysOf(const FeedStoryTray &tray)
{
    QStringList keys;
    for (QWidget *card : tray.cards())
        keys.append(card->objectName());
    return keys;
}

QRgb edgeOf(const FeedStoryTray &tray, const QString &key)
{
    return qobject_cast<FeedTrayCard *>(tray.card(key))->edge().rgba();
}

} // namespace

class FeedStoryTrayTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The seen mark of the story the viewer opens changes the strip under the viewer: it is made
    // again once the viewer is closed, not while the viewer's first frames are drawn.
    void aStripUnderAPushedPageIsMadeAgainOnceItCloses()
    {
        TrayFixture f(QJsonArray{trayGroup(QStringLiteral("ana"), 2, 0)});
        DezPageStack stack;
        // The inputs are filled by hand here because the strip becomes the root page of a stack,
        // while the fixture's tray() hands it out in a unique_ptr.
        FeedStoryTray::Inputs in;
        in.store = f.store.store.get();
        in.book = f.book.get();
        auto *tray = new FeedStoryTray(std::move(in));
        stack.setRoot(tray);
        stack.resize(1000, 300);
        stack.show();
        // A QPointer turns null when its widget is destroyed, so it tells a card that was kept
        // from a new one of the same name.
        const QPointer<QWidget> card = tray->card(QStringLiteral("feed-story-ana"));
        QVERIFY(card);
        // The push ends only when the page closes, so it runs detached while the test goes on.
        // Stack and route are passed as parameters, not captured: parameters live in the
        // coroutine's frame, whereas captures would die with the temporary lambda at its first
        // suspension.
        startDetached([](DezPageStack *on, DezRoute route) -> QCoro::Task<> {
            auto pushing = on->push(std::move(route));
            co_await std::move(pushing);
        }(&stack, workspaceViewerRoute(tray, [] { return new QWidget; }, 0, 0, false)));
        QCOMPARE(stack.depth(), 2);
        const std::shared_ptr<FeedStoryGroup> group = f.book->groups().first();
        // Marks the first of ana's two stories as seen while the viewer page covers the strip.
        f.book->watched(group, group->items.first());
        // Deferred deletions normally wait for the event loop. Sending them now means a strip
        // rebuilt too early would already have lost the old card, and the next check would catch
        // it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(card);
        QCOMPARE(tray->card(QStringLiteral("feed-story-ana")), card.data());
        // Closing the page is what lets the strip catch up: the old card is destroyed and another
        // with the same name takes its place.
        stack.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!card);
        QVERIFY(tray->card(QStringLiteral("feed-story-ana")));
    }

    // A load setting out tells the strip nothing it shows: its cards stay as they are. The answer
    // brings the groups again, and the story cards are made from them; the live cards, which
    // show the strip's own positions, stay in their places.
    void aLoadSettingOutKeepsTheCardsAndItsAnswerMakesThemAgain()
    {
        TrayFixture fixture({trayGroup(QStringLiteral("ana"), 1, 0)});
        FeedStoryTray::Inputs in;
        in.live = {trayLive(trayPost(1, QStringLiteral("buy"), 0.4))};
        auto tray = fixture.tray(std::move(in));
        const QPointer<QWidget> card = tray->card(QStringLiteral("feed-story-ana"));
        const QPointer<QWidget> live = tray->card(QStringLiteral("feed-live-post-1"));
        QVERIFY(card);
        QVERIFY(live);
        // The task starts running at once and stops at its first wait, so loading() already holds
        // although the answer has not been handled yet.
        QCoro::Task<> loading = fixture.book->load();
        QVERIFY(fixture.book->loading());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(tray->card(QStringLiteral("feed-story-ana")), card.data());
        // Letting the task finish brings the groups in, after which the old story card must be
        // gone.
        runTask(std::move(loading));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!card);
        QVERIFY(tray->card(QStringLiteral("feed-story-ana")));
        // The live card is compared by pointer, not just by name, so it must be the very same
        // widget and not a lookalike.
        QCOMPARE(tray->card(QStringLiteral("feed-live-post-1")), live.data());
        QCOMPARE(keysOf(*tray), (QStringList{QStringLiteral("feed-story-add"), QStringLiteral("feed-live-post-1"),
                                             QStringLiteral("feed-story-ana")}));
    }

    void theStripHoldsTheOwnCardTheLiveCardsTheStoriesAndTheHint_data()
    {
        QTest::addColumn<QJsonArray>("groups");
        QTest::addColumn<bool>("load");
        QTest::addColumn<QStringList>("keys");
        // Until a load has succeeded an empty book does not mean that nobody has stories, so the
        // hint stays away.
        QTest::newRow("before the first load no hint")
            << QJsonArray{} << false << QStringList{QStringLiteral("feed-story-add")};
        QTest::newRow("nobody has stories") << QJsonArray{} << true
                                            << QStringList{QStringLiteral("feed-story-add"), QStringLiteral("feed-story-hint")};
        // The member's own group does not count against the hint: it still shows when no one else
        // has stories. The own card is named mine instead of add.
        QTest::newRow("only the member's own")
            << QJsonArray{trayGroup(QStringLiteral("m1"), 1, 0, true)} << true
            << QStringList{QStringLiteral("feed-story-mine"), QStringLiteral("feed-story-hint")};
        // The m1 group arrives second but its card comes first. The fully watched ana stays ahead
        // of the unseen dara, so watching does not reorder the others.
        QTest::newRow("others keep their order, seen or not")
            << QJsonArray{trayGroup(QStringLiteral("ana"), 1, 1), trayGroup(QStringLiteral("m1"), 1, 0, true),
                          trayGroup(QStringLiteral("dara"), 2, 0)}
            << true
            << QStringList{QStringLiteral("feed-story-mine"), QStringLiteral("feed-story-ana"), QStringLiteral("feed-story-dara")};
    }
    void theStripHoldsTheOwnCardTheLiveCardsTheStoriesAndTheHint()
    {
        QFETCH(QJsonArray, groups);
        QFETCH(bool, load);
        QFETCH(QStringList, keys);
        TrayFixture fixture(groups, load);
        auto tray = fixture.tray();
        QCOMPARE(keysOf(*tray), keys);
    }

    void aFailedLoadShowsNoHint()
    {
        // The first load is held back so that the 500 answer below is in place before the book
        // reads anything.
        TrayFixture fixture({}, false);
        fixture.store.server.route(QStringLiteral("GET"), QStringLiteral("/api/kelvaro-feed"),
                                   DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Down.")}}, 500));
        runTask(fixture.book->load());
        auto tray = fixture.tray();
        // After a failure the strip looks as it does before any load: the add card alone, without
        // the hint.
        QCOMPARE(keysOf(*tray), QStringList{QStringLiteral("feed-story-add")});
    }

    void storyCardsAreLabelledAndDimmedOnceWatched_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("seen");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("watched");
        QTest::newRow("one unseen") << 1 << 0 << QStringLiteral("ana, a story") << false;
        QTest::newRow("one watched") << 1 << 1 << QStringLiteral("ana, a story, watched") << true;
        // A group counts as watched only when all its stories are: with two of three seen the card
        // keeps its unwatched edge, and the label gives the full count, not what is left.
        QTest::newRow("three, two seen") << 3 << 2 << QStringLiteral("ana, 3 stories") << false;
    }
    void storyCardsAreLabelledAndDimmedOnceWatched()
    {
        QFETCH(int, count);
        QFETCH(int, seen);
        QFETCH(QString, label);
        QFETCH(bool, watched);
        TrayFixture fixture({trayGroup(QStringLiteral("ana"), count, seen)});
        std::shared_ptr<FeedStoryGroup> opened;
        FeedStoryTray::Inputs in;
        in.onOpen = [&opened](std::shared_ptr<FeedStoryGroup> group) { opened = std::move(group); };
        auto tray = fixture.tray(in);
        auto *card = qobject_cast<FeedTrayCard *>(tray->card(QStringLiteral("feed-story-ana")));
        QVERIFY(card);
        QCOMPARE(card->accessibleName(), label);
        // The expected colour is resolved through the card itself, so the check holds for
        // whichever theme the card is drawn in.
        const QRgb line = feedColour(card, FeedTone::line).rgba();
        QCOMPARE(card->edge().rgba(), watched ? line : QRgb(0xFF4D8DFF));
        auto *picture = card->findChild<QWidget *>(QStringLiteral("feed-story-picture"));
        // The dimming is a graphics effect on the picture; an unwatched picture has no effect at
        // all, so testing the pointer is enough.
        QCOMPARE(picture->graphicsEffect() != nullptr, watched);
        // A click hands over the group in each row, watched or not.
        QTest::mouseClick(card, Qt::LeftButton);
        QVERIFY(opened);
        QCOMPARE(opened->authorId, QStringLiteral("ana"));
    }

    void watchingInTheViewerDimsTheCard()
    {
        TrayFixture fixture({trayGroup(QStringLiteral("ana"), 1, 0)});
        auto tray = fixture.tray();
        const std::shared_ptr<FeedStoryGroup> group = fixture.book->groups().constFirst();
        fixture.book->watched(group, group->items.constFirst());
        // No page covers the strip here, so it is made again from the event loop. The check polls
        // and looks the card up afresh on each try, as the earlier widget may be gone by then.
        QTRY_COMPARE(tray->card(QStringLiteral("feed-story-ana"))->accessibleName(), QStringLiteral("ana, a story, watched"));
    }

    void onlyTheFirstEightLivePositionsGetCards()
    {
        TrayFixture fixture({});
        FeedStoryTray::Inputs in;
        // Eleven positions, post-0 to post-10, are three more than the strip shows.
        for (int n = 0; n < 11; ++n)
            in.live.append(trayLive(trayPost(n, QStringLiteral("buy"), 1.5)));
        QJsonObject threaded;
        in.onThread = [&threaded](const QJsonObject &post) { threaded = post; };
        auto tray = fixture.tray(in);
        QStringList keys = keysOf(*tray);
        // The add card, eight live cards and the hint. With the add card at index 0, index 8 is
        // the eighth live card, post-7, and post-8 has none.
        QCOMPARE(keys.size(), 1 + 8 + 1);
        QCOMPARE(keys.at(8), QStringLiteral("feed-live-post-7"));
        QVERIFY(!tray->card(QStringLiteral("feed-live-post-8")));
        // A live card passes on the post it was made from, here the third in the list.
        QTest::mouseClick(tray->card(QStringLiteral("feed-live-post-2")), Qt::LeftButton);
        QCOMPARE(threaded.value(u"id").toString(), QStringLiteral("post-2"));
    }

    void aLiveCardTakesItsToneFromTheMoveAndItsWordFromTheSide_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<std::optional<double>>("move");
        QTest::addColumn<bool>("upCard");
        QTest::addColumn<bool>("upWord");
        QTest::addColumn<bool>("moveLine");
        QTest::newRow("no move: up tone, no move line") << QStringLiteral("buy") << std::optional<double>() << true << true << false;
        // Card and word are judged apart: the gain of 2.0 gives the card the up tone, while the
        // side "sell" gives the word the down tone.
        QTest::newRow("sell that gains: down word on an up card") << QStringLiteral("sell") << std::optional<double>(2.0) << true
                                                                  << false << true;
        QTest::newRow("buy that loses") << QStringLiteral("buy") << std::optional<double>(-1.0) << false << true << true;
    }
    void aLiveCardTakesItsToneFromTheMoveAndItsWordFromTheSide()
    {
        QFETCH(QString, side);
        QFETCH(std::optional<double>, move);
        QFETCH(bool, upCard);
        QFETCH(bool, upWord);
        QFETCH(bool, moveLine);
        TrayFixture fixture({});
        FeedStoryTray::Inputs in;
        in.live.append(trayLive(trayPost(1, side, move)));
        auto tray = fixture.tray(in);
        auto *card = qobject_cast<FeedTrayCard *>(tray->card(QStringLiteral("feed-live-post-1")));
        const QColor up = dezTone(card, argb(tone::gainGreen));
        const QColor down = dezTone(card, argb(tone::lossRed));
        // The edge is the tone at half opacity; the side word further down has it in full.
        QCOMPARE(card->edge().rgba(), withOpacity(upCard ? up : down, 0.5).rgba());
        QCOMPARE(card->rising, upCard);
        auto *word = card->findChild<DezText *>(QStringLiteral("feed-live-side"));
        QCOMPARE(word->text(), side == u"buy" ? QStringLiteral("BUY") : QStringLiteral("SELL"));
        QCOMPARE(word->resolvedColour().rgba(), (upWord ? up : down).rgba());
        QCOMPARE(card->findChild<DezText *>(QStringLiteral("feed-live-move")) != nullptr, moveLine);
        // The spoken name shortens the symbol XAU_USD to XAU.
        QCOMPARE(card->accessibleName(), QStringLiteral("Ana, live ") + side + QStringLiteral(" XAU"));
    }

    void theAddControlsCallTheAddActionOnlyWhenThereIsOne()
    {
        TrayFixture fixture({trayGroup(QStringLiteral("m1"), 1, 0, true)});
        // This strip has no callbacks, so the click below passes if it simply does nothing.
        auto bare = fixture.tray();
        // Without an action the plus and the card stay in place and do nothing.
        QTest::mouseClick(bare->card(QStringLiteral("feed-story-mine"))->findChild<QAbstractButton *>(QStringLiteral("feed-story-add")),
                          Qt::LeftButton);
        int added = 0;
        std::shared_ptr<FeedStoryGroup> opened;
        FeedStoryTray::Inputs in;
        in.onAdd = [&added] { ++added; };
        in.onOpen = [&opened](std::shared_ptr<FeedStoryGroup> group) { opened = std::move(group); };
        auto tray = fixture.tray(in);
        QWidget *mine = tray->card(QStringLiteral("feed-story-mine"));
        // The plus is a button inside the card. Its click must stop there: the add action runs
        // once and the card does not open the group.
        QTest::mouseClick(mine->findChild<QAbstractButton *>(QStringLiteral("feed-story-add")), Qt::LeftButton);
        QCOMPARE(added, 1);
        QVERIFY(!opened);
        // A point low on the card and clear of the plus, so this time the card itself takes the
        // click and opens the member's own group.
        QTest::mouseClick(mine, Qt::LeftButton, {}, QPoint(40, 150));
        QVERIFY(opened && opened->mine);
        QCOMPARE(added, 1);
    }

    void theDriftLineClimbsWhenRising()
    {
        const QList<QPointF> rising = FeedStoryTray::driftPoints(QSizeF(80, 100), true);
        QCOMPARE(rising.size(), 9);
        // The line starts at 54 of 100, just below the middle. Since y grows downwards, a rising
        // line ends at a smaller y than it began with and a falling one at a larger.
        QCOMPARE(rising.first(), QPointF(0, 54));
        QCOMPARE(rising.last().x(), 80.0);
        QVERIFY(rising.last().y() < rising.first().y());
        const QList<QPointF> falling = FeedStoryTray::driftPoints(QSizeF(80, 100), false);
        QVERIFY(falling.last().y() > falling.first().y());
    }
};

// The test class is declared in a .cpp with Q_OBJECT, so its generated .moc has to be included
// after it.
DEZ_TEST_MAIN(FeedStoryTrayTest)
#include "feed_story_tray_test.moc"
