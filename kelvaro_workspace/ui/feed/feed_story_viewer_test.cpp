#include "kelvaro_workspace/ui/feed/feed_story_viewer.h"

#include "kelvaro_workspace/core/feed/media/feed_stories.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "testing/routes/media_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/routes/story_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimeLine>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

const QString kPath = QStringLiteral("/api/kelvaro-feed");

QJsonObject take(const QString &id, bool seen = false, int likes = 0)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("kind"), QStringLiteral("text")},
                       {QStringLiteral("text"), QStringLiteral("Gold looks strong.")},
                       {QStringLiteral("seen"), seen},
                       {QStringLiteral("likeCount"), likes}};
}

QJsonObject group(const QString &author, const QJsonArray &items, bool mine = false)
{
    QJsonObject map{{QStringLiteral("author"), author.isEmpty() ? QStringLiteral("Nobody") : author},
                    {QStringLiteral("mine"), mine},
                    {QStringLiteral("items"), items}};
    if (!author.isEmpty())
        map.insert(QStringLiteral("authorId"), author);
    return map;
}

QJsonArray list(std::initializer_list<QJsonObject> items)
{
    QJsonArray array;
    for (const QJsonObject &item : items)
        array.append(item);
    return array;
}

struct Fixture {
    explicit Fixture(const QJsonArray &groups, bool canModerate = false)
    {
        store.signIn();
        StoryRoutes scripted;
        scripted.groups = groups;
        scripted.canModerate = canModerate;
        scripted.memberId = QStringLiteral("m1");
        scripted.memberName = QStringLiteral("Member One");
        scripted.media = &media;
        media.feedPass = QStringLiteral("story-pass");
        stories = &addStoryRoutes(store.server, scripted);
        book = std::make_unique<FeedStoryBook>(store.store.get());
        runTask(book->load());
    }
    // A viewer opened at group g, wide unless told.
    std::unique_ptr<FeedStoryViewer> open(int g, QSize size = QSize(1000, 800), FeedStoryViewer::MessageOpener message = {})
    {
        auto viewer = std::make_unique<FeedStoryViewer>(store.store.get(), book.get(), book->groups().at(g),
                                                        FeedStoryViewer::ProfileOpener{}, std::move(message));
        viewer->resize(size);
        viewer->show();
        return viewer;
    }
    QList<QJsonObject> actions(const QString &action) const
    {
        QList<QJsonObject> bodies;
        for (const LoggedRequest &request : store.server.requests(kPath))
            if (request.method == u"POST" && request.json().value(u"action").toString() == action)
                bodies.append(request.json());
        return bodies;
    }

    StoreFixture store;
    MediaRoutes media;
    StoryRoutes *stories = nullptr;
    std::unique_ptr<FeedStoryBook> book;
};

QString shownId(const FeedStoryViewer &viewer)
{
    return viewer.now() ? viewer.now()->second->id : QString();
}

template <typename T = QWidget>
T *part(const FeedStoryViewer &viewer, const QString &key)
{
    return viewer.findChild<T *>(key);
}

// Picks an entry of the open "More" menu, as a click would: the menu hides, then the entry runs.
void choose(QMenu *menu, const QString &key)
{
    QAction *action = menu->findChild<QAction *>(key);
    QVERIFY2(action, qPrintable(key));
    menu->hide();
    action->trigger();
}

// A vertical drag over the surface by dy pixels.
void swipe(QWidget *surface, int dy)
{
    const QPointF from(surface->width() / 2.0, surface->height() / 2.0);
    const QPointF to = from + QPointF(0, dy);
    QMouseEvent press(QEvent::MouseButtonPress, from, surface->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(surface, &press);
    QMouseEvent move(QEvent::MouseMove, to, surface->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(surface, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, surface->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(surface, &release);
}

// The confirming answer of a dialog is drawn as the theme's filled button: the accent blue.
bool drawnFilled(QPushButton *button)
{
    const QImage picture = button->grab().toImage();
    return picture.pixelColor(8, picture.height() / 2) == QColor::fromRgba(tone::accentBlue);
}

template <typename T>
T *openDialog(const QString &name)
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->objectName() == name)
            return qobject_cast<T *>(top);
    return nullptr;
}

} // namespace

class FeedStoryViewerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensAtTheGroupsNextStory_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first unseen of a group") << 1 << QStringLiteral("b2");
        QTest::newRow("last of a group all seen") << 0 << QStringLiteral("a2");
    }
    void opensAtTheGroupsNextStory()
    {
        QFETCH(int, group);
        QFETCH(QString, expected);
        Fixture f(list({::group(QStringLiteral("t1"), list({take(QStringLiteral("a1"), true), take(QStringLiteral("a2"), true)})),
                        ::group(QStringLiteral("t2"), list({take(QStringLiteral("b1"), true), take(QStringLiteral("b2")),
                                                            take(QStringLiteral("b3"))}))}));
        auto viewer = f.open(group);
        QCOMPARE(shownId(*viewer), expected);
        QCOMPARE(viewer->count(), 5);
        const QPointer<FeedStoryRound> like = part<FeedStoryRound>(*viewer, QStringLiteral("feed-story-like-") + expected);
        QVERIFY(like);
        // The shown story is marked seen and sent with the next batch; the mark changes nothing
        // its actions show, so they stay the ones made at the opening.
        QTRY_VERIFY(viewer->now()->second->seen);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(like);
        QCOMPARE(part<FeedStoryRound>(*viewer, QStringLiteral("feed-story-like-") + expected), like.data());
    }

    void movesByKeysTapsAndStepsAndClosesPastTheEnd()
    {
        Fixture f(list({group(QStringLiteral("t1"), list({take(QStringLiteral("a1")), take(QStringLiteral("a2"))})),
                        group(QStringLiteral("t2"), list({take(QStringLiteral("b1"))}))}));
        auto viewer = f.open(0);
        QSignalSpy left(viewer.get(), &FeedStoryViewer::left);
        auto *up = part<QAbstractButton>(*viewer, QStringLiteral("feed-story-up"));
        auto *down = part<QAbstractButton>(*viewer, QStringLiteral("feed-story-down"));
        QVERIFY(up->isVisible() && down->isVisible());
        QVERIFY(!up->isEnabled());
        QVERIFY(down->isEnabled());

        // Previous on the first story does nothing.
        QTest::keyClick(viewer.get(), Qt::Key_Left);
        QCOMPARE(viewer->at(), 0);
        QTest::keyClick(viewer.get(), Qt::Key_Down);
        QCOMPARE(shownId(*viewer), QStringLiteral("a2"));
        // A tap on the left part of the story goes back, elsewhere forward.
        auto *surface = part(*viewer, QStringLiteral("feed-story-surface"));
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(surface->width() / 5, surface->height() / 2));
        QCOMPARE(shownId(*viewer), QStringLiteral("a1"));
        surface = part(*viewer, QStringLiteral("feed-story-surface"));
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(surface->width() * 3 / 4, surface->height() / 2));
        QCOMPARE(shownId(*viewer), QStringLiteral("a2"));
        // A long press holds the story and its release lets it go on, without moving.
        surface = part(*viewer, QStringLiteral("feed-story-surface"));
        QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(surface->width() * 3 / 4, surface->height() / 2));
        QTRY_VERIFY(viewer->held());
        QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(surface->width() * 3 / 4, surface->height() / 2));
        QVERIFY(!viewer->held());
        QCOMPARE(shownId(*viewer), QStringLiteral("a2"));
        // A swipe down goes back, a swipe up forward.
        swipe(surface, 200);
        QCOMPARE(shownId(*viewer), QStringLiteral("a1"));
        swipe(part(*viewer, QStringLiteral("feed-story-surface")), -200);
        QCOMPARE(shownId(*viewer), QStringLiteral("a2"));
        QTest::mouseClick(down, Qt::LeftButton);
        QCOMPARE(shownId(*viewer), QStringLiteral("b1"));
        QTRY_VERIFY(!down->isEnabled());
        QVERIFY(up->isEnabled());
        QCOMPARE(left.count(), 0);
        // Next on the last story closes the viewer.
        QTest::keyClick(viewer.get(), Qt::Key_Right);
        QCOMPARE(left.count(), 1);
        QVERIFY(viewer->closed());
    }

    void aNarrowViewerHasNoStepButtonsAndEscapeCloses()
    {
        Fixture f(list({group(QStringLiteral("t1"), list({take(QStringLiteral("a1"))}))}));
        auto viewer = f.open(0, QSize(619, 800));
        QVERIFY(!part(*viewer, QStringLiteral("feed-story-up"))->isVisible());
        QVERIFY(!part(*viewer, QStringLiteral("feed-story-down"))->isVisible());
        QCOMPARE(viewer->frame()->geometry(), viewer->rect());
        QTest::keyClick(viewer.get(), Qt::Key_Escape);
        QVERIFY(viewer->closed());
    }

    void holdingAndMenusStopTheClockWhereItIs()
    {
        Fixture f(list({group(QStringLiteral("t1"), list({take(QStringLiteral("a1")), take(QStringLiteral("a2"))}))}));
        auto viewer = f.open(0);
        QTimeLine *still = viewer->still();
        QTRY_COMPARE(still->state(), QTimeLine::Running);
        still->setCurrentTime(4000);
        viewer->hold(true);
        QCOMPARE(still->state(), QTimeLine::Paused);
        QCOMPARE(still->currentTime(), 4000);
        // A release goes on with the two seconds left.
        viewer->hold(false);
        QCOMPARE(still->state(), QTimeLine::Running);
        QVERIFY(still->currentTime() >= 4000 && still->currentTime() < 5000);

        QMenu *menu = viewer->openMore();
        QVERIFY(menu);
        QVERIFY(viewer->over());
        QCOMPARE(still->state(), QTimeLine::Paused);
        menu->hide();
        QTRY_VERIFY(!viewer->over());
        QCOMPARE(still->state(), QTimeLine::Running);

        // The end of the clock moves to the next story.
        still->setCurrentTime(still->duration());
        QTRY_COMPARE(shownId(*viewer), QStringLiteral("a2"));
    }

    void aVideoStoryWaitsForTheMemberWhereVideosDoNotPlayHere()
    {
        QJsonObject clip{{QStringLiteral("id"), QStringLiteral("v1")},
                         {QStringLiteral("kind"), QStringLiteral("video")},
                         {QStringLiteral("media"), QJsonObject{{QStringLiteral("kind"), QStringLiteral("video")},
                                                               {QStringLiteral("key"), QStringLiteral("feed/v1")},
                                                               {QStringLiteral("width"), 1080},
                                                               {QStringLiteral("height"), 1920}}}};
        Fixture f(list({group(QStringLiteral("t1"), list({clip, take(QStringLiteral("a2"))}))}));
        auto viewer = f.open(0);
        QVERIFY(part(*viewer, QStringLiteral("feed-story-video-v1")));
        QTRY_VERIFY(viewer->now()->second->seen);
        QCOMPARE(viewer->still()->state(), QTimeLine::NotRunning);
        QCOMPARE(viewer->progress(), 0.0);
        viewer->next();
        QTRY_COMPARE(viewer->still()->state(), QTimeLine::Running);
    }

    void reportingDropsTheStoryOrShowsWhyNot()
    {
        // Seen already, so that no seen mark takes the refusal meant for the report.
        Fixture f(list({group(QStringLiteral("t1"), list({take(QStringLiteral("a1"), true), take(QStringLiteral("a2"), true)}))}));
        auto viewer = f.open(0);
        QMenu *menu = viewer->openMore();
        QVERIFY(menu->findChild<QAction *>(QStringLiteral("feed-story-report")));
        QVERIFY(!menu->findChild<QAction *>(QStringLiteral("feed-story-team-remove")));
        QVERIFY(!menu->findChild<QAction *>(QStringLiteral("feed-story-delete")));
        choose(menu, QStringLiteral("feed-story-report"));
        QTRY_VERIFY(openDialog<QDialog>(QStringLiteral("feed-story-report-dialog")));
        QVERIFY(viewer->over());
        QTest::mouseClick(openDialog<QDialog>(QStringLiteral("feed-story-report-dialog"))
                              ->findChild<QPushButton *>(QStringLiteral("feed-story-reason-privacy")),
                          Qt::LeftButton);
        QTRY_COMPARE(viewer->notice(), FeedStoryViewer::kReported);
        QCOMPARE(shownId(*viewer), QStringLiteral("a1"));
        QCOMPARE(viewer->count(), 1);
        QCOMPARE(f.actions(QStringLiteral("story-report")).value(0).value(u"reason").toString(), QStringLiteral("privacy"));

        // A refused report leaves the story and says why.
        f.store.server.routeOnce(QStringLiteral("POST"), kPath,
                                 DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Reports are paused.")}}, 503));
        choose(viewer->openMore(), QStringLiteral("feed-story-report"));
        QTRY_VERIFY(openDialog<QDialog>(QStringLiteral("feed-story-report-dialog")));
        QTest::mouseClick(openDialog<QDialog>(QStringLiteral("feed-story-report-dialog"))
                              ->findChild<QPushButton *>(QStringLiteral("feed-story-reason-spam")),
                          Qt::LeftButton);
        QTRY_COMPARE(viewer->notice(), QStringLiteral("Reports are paused."));
        QCOMPARE(viewer->count(), 1);
        QVERIFY(!viewer->closed());

        // Reporting the only story left closes the viewer.
        choose(viewer->openMore(), QStringLiteral("feed-story-report"));
        QTRY_VERIFY(openDialog<QDialog>(QStringLiteral("feed-story-report-dialog")));
        QTest::mouseClick(openDialog<QDialog>(QStringLiteral("feed-story-report-dialog"))
                              ->findChild<QPushButton *>(QStringLiteral("feed-story-reason-other")),
                          Qt::LeftButton);
        QTRY_VERIFY(viewer->closed());
    }

    void aModeratorRemovesForEveryoneAfterConfirming()
    {
        Fixture f(list({group(QStringLiteral("t1"), list({take(QStringLiteral("a1"), true), take(QStringLiteral("a2"), true),
                                                          take(QStringLiteral("a3"), true), take(QStringLiteral("a4"), true)}))}),
                  true);
        auto viewer = f.open(0);
        installDezTheme(viewer.get(), dezTheme(false, true)); // as the window it opens in
        QCOMPARE(shownId(*viewer), QStringLiteral("a4")); // all seen: the group opens at its last
        viewer->go(0);
        // Cancelling keeps the story.
        choose(viewer->openMore(), QStringLiteral("feed-story-team-remove"));
        QTRY_VERIFY(openDialog<QDialog>(QStringLiteral("feed-story-remove-dialog")));
        auto *dialog = openDialog<QDialog>(QStringLiteral("feed-story-remove-dialog"));
        QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("feed-story-remove-confirm"))->text(), QStringLiteral("Remove"));
        QVERIFY(drawnFilled(dialog->findChild<QPushButton *>(QStringLiteral("feed-story-remove-confirm"))));
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("feed-story-remove-cancel")), Qt::LeftButton);
        QTRY_VERIFY(!viewer->over());
        QVERIFY(f.actions(QStringLiteral("story-remove")).isEmpty());

        choose(viewer->openMore(), QStringLiteral("feed-story-team-remove"));
        QTRY_VERIFY(openDialog<QDialog>(QStringLiteral("feed-story-remove-dialog")));
        QTest::mouseClick(openDialog<QDialog>(QStringLiteral("feed-story-remove-dialog"))
                              ->findChild<QPushButton *>(QStringLiteral("feed-story-remove-confirm")),
                          Qt::LeftButton);
        QTRY_COMPARE(viewer->count(), 3);
        QCOMPARE(shownId(*viewer), QStringLiteral("a2"));
        QCOMPARE(f.actions(QStringLiteral("story-remove")).size(), 1);
        QCOMPARE(f.book->groups().at(0)->items.size(), 3);

        // The viewer moved on while the removal was answered: the story shown stays shown.
        f.store.server.routeOnce(QStringLiteral("POST"), kPath, DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}}).held());
        choose(viewer->openMore(), QStringLiteral("feed-story-team-remove"));
        QTRY_VERIFY(openDialog<QDialog>(QStringLiteral("feed-story-remove-dialog")));
        QTest::mouseClick(openDialog<QDialog>(QStringLiteral("feed-story-remove-dialog"))
                              ->findChild<QPushButton *>(QStringLiteral("feed-story-remove-confirm")),
                          Qt::LeftButton);
        QTRY_COMPARE(f.store.server.heldCount(), 1);
        viewer->next();
        QCOMPARE(shownId(*viewer), QStringLiteral("a3"));
        f.store.server.releaseAll();
        QTRY_COMPARE(viewer->count(), 2);
        QCOMPARE(shownId(*viewer), QStringLiteral("a3"));
    }

    void theMembersOwnStoryShowsItsWatchersAndCanBeDeleted()
    {
        QJsonObject liked = take(QStringLiteral("m2"), false, 2);
        liked.insert(QStringLiteral("viewCount"), 5);
        Fixture f(list({group(QStringLiteral("m1"), list({take(QStringLiteral("m1s")), liked}), true)}));
        f.stories->viewersPage = 2;
        f.stories->viewers.insert(QStringLiteral("m2"), list({QJsonObject{{QStringLiteral("name"), QStringLiteral("Ana")},
                                                                          {QStringLiteral("liked"), true}},
                                                              QJsonObject{{QStringLiteral("name"), 42}},
                                                              QJsonObject{{QStringLiteral("name"), QJsonValue()}}}));
        auto viewer = f.open(0);
        installDezTheme(viewer.get(), dezTheme(false, true)); // as the window it opens in
        QCOMPARE(shownId(*viewer), QStringLiteral("m1s"));
        // Without a count the watchers read 0, and without likes there is no "Likes".
        auto *watchers = part<FeedStoryRound>(*viewer, QStringLiteral("feed-story-viewers-m1s"));
        QCOMPARE(watchers->label(), QStringLiteral("0"));
        QVERIFY(!part(*viewer, QStringLiteral("feed-story-likes-m1s")));
        QVERIFY(!part(*viewer, QStringLiteral("feed-story-like-m1s")));
        QMenu *menu = viewer->openMore();
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Delete story"));
        menu->hide();
        QTRY_VERIFY(!viewer->over());

        // Watching one's own story sends no seen mark.
        viewer->next();
        QCOMPARE(part<FeedStoryRound>(*viewer, QStringLiteral("feed-story-viewers-m2"))->label(), QStringLiteral("5"));
        QCOMPARE(part<FeedStoryRound>(*viewer, QStringLiteral("feed-story-likes-m2"))->label(), QStringLiteral("2"));
        QVERIFY(!f.book->seenPending());

        // Who watched it, a page at a time.
        QTest::mouseClick(part<QAbstractButton>(*viewer, QStringLiteral("feed-story-likes-m2")), Qt::LeftButton);
        QTRY_VERIFY(openDialog<FeedStoryViewers>(QStringLiteral("feed-story-watchers")));
        auto *dialog = openDialog<FeedStoryViewers>(QStringLiteral("feed-story-watchers"));
        QVERIFY(viewer->over());
        QTRY_COMPARE(dialog->rows().size(), 2);
        QCOMPARE(dialog->findChildren<QWidget *>(QStringLiteral("feed-story-watcher-liked")).size(), 1);
        QVERIFY(dialog->moreButton()->isVisible());
        dialog->more();
        QTRY_COMPARE(dialog->rows().size(), 3);
        QVERIFY(!dialog->moreButton()->isVisible());
        const QStringList names{QStringLiteral("Ana"), QStringLiteral("42"), QStringLiteral("Trader")};
        QStringList shown;
        for (auto *name : dialog->findChildren<DezText *>(QStringLiteral("feed-story-watcher-name")))
            shown.append(name->text());
        QCOMPARE(shown, names);
        QCOMPARE(f.store.server.requests(kPath).last().query.queryItemValue(QStringLiteral("before")), QStringLiteral("2"));
        dialog->accept();
        QTRY_VERIFY(!viewer->over());

        // Deleting asks first, then drops the story.
        choose(viewer->openMore(), QStringLiteral("feed-story-delete"));
        QTRY_VERIFY(openDialog<QDialog>(QStringLiteral("feed-story-remove-dialog")));
        auto *confirm = openDialog<QDialog>(QStringLiteral("feed-story-remove-dialog"));
        QCOMPARE(confirm->findChild<DezText *>(QStringLiteral("feed-story-remove-dialog-title"))->text(),
                 QStringLiteral("Delete this story?"));
        QVERIFY(drawnFilled(confirm->findChild<QPushButton *>(QStringLiteral("feed-story-remove-confirm"))));
        QTest::mouseClick(confirm->findChild<QPushButton *>(QStringLiteral("feed-story-remove-confirm")), Qt::LeftButton);
        QTRY_COMPARE(viewer->count(), 1);
        QCOMPARE(shownId(*viewer), QStringLiteral("m1s"));
    }

    void theWatchersDialogSaysWhenNoneOrWhenTheReadFailed_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no one yet") << false << QStringLiteral("No one has watched it yet.");
        QTest::newRow("read failed") << true << QStringLiteral("The list is resting.");
    }
    void theWatchersDialogSaysWhenNoneOrWhenTheReadFailed()
    {
        QFETCH(bool, fails);
        QFETCH(QString, expected);
        Fixture f(list({group(QStringLiteral("m1"), list({take(QStringLiteral("m1s"))}), true)}));
        if (fails)
            f.store.server.routeOnce(QStringLiteral("GET"), kPath,
                                     DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("The list is resting.")}}, 503),
                                     QUrlQuery(QStringLiteral("storyViewers=m1s")));
        FeedStoryViewers dialog(f.store.store.get(), f.book->groups().at(0)->items.at(0));
        QVERIFY(dialog.loading());
        QTRY_VERIFY(!dialog.loading());
        QCOMPARE(dialog.emptyText(), expected);
        QVERIFY(dialog.rows().isEmpty());
    }

    void anotherMembersStoryIsLikedAndMessagedOnlyWithAnAuthor()
    {
        Fixture f(list({group(QStringLiteral("t1"), list({take(QStringLiteral("a1"))})),
                        group(QString(), list({take(QStringLiteral("x1"))}))}));
        QStringList messaged;
        auto viewer = f.open(0, QSize(1000, 800), [&messaged](QWidget *, QString member) { messaged.append(member); });
        auto *like = part<FeedStoryRound>(*viewer, QStringLiteral("feed-story-like-a1"));
        QCOMPARE(like->toolTip(), QStringLiteral("Like"));
        QVERIFY(like->label().isEmpty());
        QTest::mouseClick(like, Qt::LeftButton);
        QTRY_COMPARE(f.actions(QStringLiteral("story-like")).size(), 1);
        QTRY_COMPARE(part<FeedStoryRound>(*viewer, QStringLiteral("feed-story-like-a1"))->toolTip(), QStringLiteral("Unlike"));
        QCOMPARE(part<FeedStoryRound>(*viewer, QStringLiteral("feed-story-like-a1"))->label(), QStringLiteral("1"));
        QCOMPARE(part<FeedStoryRound>(*viewer, QStringLiteral("feed-story-like-a1"))->glyphColour(), QColor::fromRgba(0xFFFF5A76));

        // A story without an author id has no "Message" and its author row does nothing.
        viewer->next();
        QVERIFY(!part(*viewer, QStringLiteral("feed-story-message-x1")));
        viewer->previous();
        auto *message = part<QAbstractButton>(*viewer, QStringLiteral("feed-story-message-a1"));
        QCOMPARE(message->toolTip(), QStringLiteral("Message t1"));
        QTest::mouseClick(message, Qt::LeftButton);
        QVERIFY(viewer->closed());
        QCOMPARE(messaged, QStringList{QStringLiteral("t1")});
    }

    void openingPushesTheViewerOverTheWorkspaceUntilItCloses()
    {
        Fixture f(list({group(QStringLiteral("t1"), list({take(QStringLiteral("a1"))}))}));
        DezPageStack stack;
        auto *root = new QWidget;
        stack.setRoot(root);
        stack.resize(1000, 800);
        stack.show();
        RunningTask opening(openFeedStories(root, f.store.store.get(), f.book.get(), {}, {}, f.book->groups().at(0)));
        QCOMPARE(stack.depth(), 2);
        auto *viewer = qobject_cast<FeedStoryViewer *>(stack.topPage());
        QVERIFY(viewer);
        QVERIFY(!opening.done());
        QTRY_VERIFY(f.book->groups().at(0)->items.at(0)->seen);
        QTest::mouseClick(part<QAbstractButton>(*viewer, QStringLiteral("feed-story-close")), Qt::LeftButton);
        QVERIFY(opening.finish());
        QCOMPARE(stack.depth(), 1);
        // The seen mark of the story shown leaves with the next batch.
        QTRY_COMPARE(f.actions(QStringLiteral("story-seen")).size(), 1);
    }
};

DEZ_TEST_MAIN(FeedStoryViewerTest)
#include "feed_story_viewer_test.moc"
