#include "kelvaro_workspace/ui/feed/feed_post_column.h"

#include "kelvaro_workspace/core/feed/feed_post_book.h"
#include "kelvaro_workspace/ui/feed/feed_post_card.h"
#include "kelvaro_workspace/ui/feed/feed_composer.h"
#include "kelvaro_workspace/ui/feed/feed_post_options.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include "testing/routes/feed_compose_routes.h"
#include "testing/routes/feed_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

const QString kPath = QStringLiteral("/api/kelvaro-feed");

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
    return post(n, {}).value(u"id").toString();
}

} // namespace

class FeedPostColumnTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theColumnShowsLiveCardsAndTakesWhatTheOptionsAnswered()
    {
        StoreFixture store;
        FeedRoutes routes;
        routes.memberId = QStringLiteral("m1");
        routes.memberName = QStringLiteral("Mara");
        routes.pageSize = 2;
        routes.posts = {post(1, QStringLiteral("m1")), post(2, QStringLiteral("t1")), post(3, QStringLiteral("t2"))};
        FeedRoutes &feed = addFeedRoutes(store.server, routes);
        store.signIn();
        FeedPostColumn column(store.store.get());
        column.resize(800, 900);
        column.show();
        QTRY_VERIFY(column.card(idOf(2)));
        QVERIFY(column.card(idOf(1)));
        auto *older = column.findChild<QPushButton *>(QStringLiteral("feed-older"));
        QVERIFY(older->isVisible());
        QTest::mouseClick(older, Qt::LeftButton);
        QTRY_VERIFY(column.card(idOf(3)));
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
        QCOMPARE(feed.posts.size(), 2);

        // Blocking an author reloads the list without the author's posts.
        QTest::mouseClick(column.card(idOf(3))->findChild<QAbstractButton *>(QStringLiteral("feed-options-") + idOf(3)), Qt::LeftButton);
        QTRY_VERIFY(column.window()->findChild<FeedItemDialog *>());
        QTest::mouseClick(column.window()->findChild<FeedItemDialog *>()->blockButton(), Qt::LeftButton);
        QTRY_VERIFY(!column.card(idOf(3)));
        QVERIFY(column.card(idOf(2)));
        QCOMPARE(feed.blocked, QStringList{QStringLiteral("t2")});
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
        compose.feed = &feed;
        addFeedComposeRoutes(store.server, compose);
        store.signIn();
        QWidget window;
        window.resize(1000, 900);
        auto *stack = new DezPageStack(&window);
        stack->resize(window.size());
        auto *column = new FeedPostColumn(store.store.get());
        stack->setRoot(column);
        window.show();
        QTRY_VERIFY(column->card(idOf(2)));

        QTest::mouseClick(column->findChild<QPushButton *>(QStringLiteral("feed-column-compose")), Qt::LeftButton);
        QTRY_COMPARE(stack->depth(), 2);
        auto *composer = stack->topPage()->findChild<FeedComposer *>();
        QVERIFY(composer);
        QCOMPARE(composer->form().kind, QStringLiteral("idea"));
        QTest::keyClicks(composer->bodyField(), QStringLiteral("Gold holds"));
        QTest::mouseClick(composer->publishButton(), Qt::LeftButton);
        QTRY_COMPARE(stack->depth(), 1);
        QTRY_COMPARE(column->book()->posts().size(), 2);
        const QString published = column->book()->posts().constFirst().value(u"id").toString();
        QVERIFY(column->card(published));

        // The share menu's Quote opens the composer on the post.
        column->card(idOf(2))->inputs().onShare(QStringLiteral("quote"));
        QTRY_COMPARE(stack->depth(), 2);
        composer = stack->topPage()->findChild<FeedComposer *>();
        QVERIFY(composer->form().quoted);
        QTest::keyClicks(composer->bodyField(), QStringLiteral("Agreed"));
        QTest::mouseClick(composer->publishButton(), Qt::LeftButton);
        QTRY_COMPARE(column->book()->posts().size(), 3);
        QCOMPARE(column->book()->posts().constFirst().value(u"quote").toObject().value(u"postId").toString(), idOf(2));
    }
};

DEZ_TEST_MAIN(FeedPostColumnTest)
#include "feed_post_column_test.moc"
