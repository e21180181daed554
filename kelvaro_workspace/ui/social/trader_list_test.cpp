/*
 * Checks the paged member list and its dialog against a store wired to a server double. Each
 * Fixture signs a store in and fills the feed routes with five followers of m1 at two members a
 * page, and the tests open lists on that store, which start reading by themselves. Results are
 * awaited with the QTRY macros, because reads end in the event loop. A reply queued with routeOnce
 * comes before the fixture's own route, which is how the failed read and the late answer are
 * staged.
 */
#include "kelvaro_workspace/ui/social/trader_list.h"

#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/social/trader_social.h"
#include "testing/routes/feed_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QDialog>
#include <QPushButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

struct Fixture {
    Fixture()
    {
        store.signIn();
        for (int i = 0; i < 5; ++i) {
            const QString id = QStringLiteral("trader-%1").arg(i);
            feed.members.insert(id, QJsonObject{{QStringLiteral("name"), QStringLiteral("Trader %1").arg(i)},
                                                {QStringLiteral("handle"), QStringLiteral("t%1").arg(i)}});
            feed.followersOf[QStringLiteral("m1")].append(id);
        }
        // m1 follows trader-0 back. This one entry makes the two friends in the followers list and
        // gives m1's following list its sole row.
        feed.followersOf[QStringLiteral("trader-0")].append(QStringLiteral("m1"));
    }
    QStringList rows(const TraderListView &list) const
    {
        QStringList names;
        for (const TraderBrief &brief : list.items())
            names.append(brief.id);
        return names;
    }
    int reads() const { return store.server.count(QStringLiteral("GET"), QStringLiteral("/api/kelvaro-feed")); }

    StoreFixture store;
    // Declared after store because its initialiser uses store.server, and members are built in the
    // order of their declaration. The constructor's body runs after both.
    FeedRoutes &feed = addFeedRoutes(store.server, [] {
        FeedRoutes r;
        r.memberId = QStringLiteral("m1");
        r.pageSize = 2;
        return r;
    }());
};

// Gives an empty string while no such text exists, so a QTRY comparison can go on polling until
// the note is built.
QString dezText(QWidget *in, const QString &name)
{
    auto *text = in->findChild<DezText *>(name);
    return text ? text->text() : QString();
}

} // namespace

class TraderListTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pagesFollowTheCursor()
    {
        Fixture f;
        TraderListView list(f.store.store.get(), QStringLiteral("m1"), true);
        list.resize(460, 200);
        list.show();
        // Within 320 pixels of the end the next pages come by themselves, once each.
        QTRY_COMPARE(list.items().size(), 5);
        QTRY_VERIFY(!list.loading());
        // Five followers at two a page come as 2, 2 and 1, so three reads.
        QCOMPARE(f.reads(), 3);
        QCOMPARE(f.rows(list).first(), QStringLiteral("trader-0"));
        QCOMPARE(f.rows(list).last(), QStringLiteral("trader-4"));
        QVERIFY(list.findChild<QWidget *>(QStringLiteral("trader-row-trader-0")));
        auto *relation = list.findChild<TraderRelation *>(QStringLiteral("trader-relation"));
        QVERIFY(relation);
        QCOMPARE(relation->text(), QStringLiteral("Friends"));
        QVERIFY(list.before().isEmpty());
        QTRY_VERIFY(!list.findChild<QPushButton *>(QStringLiteral("trader-list-more")));
        const int reads = f.reads();
        QVERIFY(f.store.laterReadAnswered()); // a page asked before it has reached the double by then
        QCOMPARE(f.reads(), reads); // no more pages are asked for
    }

    // The wording for own and another's lists is told apart by the member signed in, whom the test
    // sets to m2. Neither m2 nor x9 appears in the fixture's follows, so all four lists come back
    // empty.
    void emptyNotes_data()
    {
        QTest::addColumn<QString>("trader");
        QTest::addColumn<bool>("followers");
        QTest::addColumn<QString>("title");
        QTest::newRow("own followers") << "m2" << true << "No one follows you yet";
        QTest::newRow("another's followers") << "x9" << true << "No followers yet";
        QTest::newRow("own following") << "m2" << false << "You follow no one yet";
        QTest::newRow("another's following") << "x9" << false << "Not following anyone yet";
    }
    void emptyNotes()
    {
        QFETCH(QString, trader);
        QFETCH(bool, followers);
        Fixture f;
        f.store.store->signIn(QJsonObject{{QStringLiteral("id"), QStringLiteral("m2")}});
        f.feed.memberId = QStringLiteral("m2");
        TraderListView list(f.store.store.get(), trader, followers);
        QTRY_VERIFY(list.loaded());
        QFETCH(QString, title);
        QTRY_COMPARE(dezText(&list, QStringLiteral("trader-note-title")), title);
    }

    void aFailedReadOffersTryAgain()
    {
        Fixture f;
        // The first read gets this 503 with its message; the retry meets the fixture's route and
        // finds the one member m1 follows.
        f.store.server.routeOnce(QStringLiteral("GET"), QStringLiteral("/api/kelvaro-feed"),
                                 DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Lists are resting.")}}, 503));
        TraderListView list(f.store.store.get(), QStringLiteral("m1"), false);
        QTRY_COMPARE(list.error(), QStringLiteral("Lists are resting."));
        QTRY_VERIFY(!list.loading());
        QCOMPARE(dezText(&list, QStringLiteral("trader-list-error")), QStringLiteral("Lists are resting."));
        QTest::mouseClick(list.findChild<QPushButton *>(QStringLiteral("trader-list-retry")), Qt::LeftButton);
        QTRY_VERIFY(list.error().isEmpty() && list.loaded() && !list.loading());
        QCOMPARE(f.rows(list), QStringList{QStringLiteral("trader-0")});
    }

    void theListWindow_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("box");
        // 1280 - 56 = 1224 is cut to 460 and 800 - 80 = 720 to 620. In the small row 320 - 56 =
        // 264 is raised to 300 and 300 - 80 = 220 to 280.
        QTest::newRow("desktop") << QSize(1280, 800) << QSize(460, 620);
        QTest::newRow("small") << QSize(320, 300) << QSize(300, 280);
    }
    void theListWindow()
    {
        QFETCH(QSize, screen);
        QTEST(SocialWindow::boxFor(screen, 460, 620), "box");
        Fixture f;
        QWidget page;
        QVERIFY(!openTraderList(&page, f.store.store.get(), QString(), true));
        // Held by a QPointer, as closing deletes the dialog and the last check waits for the
        // pointer to clear.
        QPointer<QDialog> dialog = openTraderList(&page, f.store.store.get(), QStringLiteral("m1"), false);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Following"));
        QVERIFY(dialog->findChild<TraderListView *>());
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("social-window-close")), Qt::LeftButton);
        QTRY_VERIFY(!dialog);
    }

    void anotherMembersAnswerIsDropped()
    {
        Fixture f;
        f.store.server.routeOnce(QStringLiteral("GET"), QStringLiteral("/api/kelvaro-feed"),
                                 DoubleReply::json(QJsonObject{{QStringLiteral("items"), QJsonArray{}}}).held());
        TraderListView list(f.store.store.get(), QStringLiteral("m1"), true);
        // The read must be under way before the member changes, so that the answer to m1's request
        // arrives while m2 is signed in.
        QVERIFY(spinUntil([&] { return f.store.server.heldCount() == 1; }));
        f.store.store->signIn(QJsonObject{{QStringLiteral("id"), QStringLiteral("m2")}});
        f.store.server.releaseAll();
        QVERIFY(f.store.laterReadAnswered()); // the first member's answer has been read by then
        QVERIFY(!list.loaded());
    }
};

DEZ_TEST_MAIN(TraderListTest)
#include "trader_list_test.moc"
