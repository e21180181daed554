#include "kelvaro_workspace/ui/social/trader_social.h"

#include "kelvaro_workspace/core/social/trader_follows.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "testing/routes/feed_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QDialog>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

const QString kTrader = QStringLiteral("trader-1");

struct Screen {
    Screen()
    {
        store.signIn();
        snack = new BriefNotice(&page);
        snack->setObjectName(QLatin1String(kSnackBarName));
        first = new FollowButton(store.store.get(), kTrader, QStringLiteral("Ana"), false, true, &page);
        second = new FollowButton(store.store.get(), kTrader, QStringLiteral("Ana"), false, false, &page);
        second->move(0, 60);
        page.resize(400, 300);
        page.show();
    }
    int posts() const { return store.server.count(QStringLiteral("POST"), QStringLiteral("/api/kelvaro-feed")); }

    StoreFixture store;
    FeedRoutes &feed = addFeedRoutes(store.server, [] {
        FeedRoutes r;
        r.memberId = QStringLiteral("m1");
        return r;
    }());
    QWidget page;
    BriefNotice *snack = nullptr;
    FollowButton *first = nullptr;
    FollowButton *second = nullptr;
};

} // namespace

class TraderSocialTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void followingShowsOnEveryButtonAtOnce()
    {
        Screen s;
        s.store.server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/kelvaro-feed"),
                                 DoubleReply::json(QJsonObject{{QStringLiteral("following"), false}}).held());
        QJsonObject changed;
        s.first->onChanged = [&changed](const QJsonObject &answer) { changed = answer; };
        QTest::mouseClick(s.first, Qt::LeftButton);
        QVERIFY(spinUntil([&] { return s.store.server.heldCount() == 1; }));
        for (FollowButton *button : {s.first, s.second}) {
            QCOMPARE(button->text(), QStringLiteral("Following"));
            QCOMPARE(button->objectName(), QStringLiteral("following-trader-1"));
            QVERIFY(!button->isEnabled());
        }
        // The server did not take it: every button shows "Follow" again.
        s.store.server.releaseAll();
        QTRY_VERIFY(s.first->isEnabled());
        QCOMPARE(s.second->text(), QStringLiteral("Follow"));
        QCOMPARE(changed.value(u"following"), QJsonValue(false));
    }

    void unfollowingAsksFirst()
    {
        Screen s;
        TraderFollows::of(s.store.store.get())->learn(kTrader, true, 0);
        QCOMPARE(s.first->text(), QStringLiteral("Following"));
        QTest::mouseClick(s.first, Qt::LeftButton);
        auto *dialog = s.first->findChild<QDialog *>(QStringLiteral("unfollow-dialog"));
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Unfollow Ana?"));
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("unfollow-cancel")), Qt::LeftButton);
        QTRY_VERIFY(!s.first->findChild<QDialog *>(QStringLiteral("unfollow-dialog")));
        QCOMPARE(s.posts(), 0);
        QCOMPARE(s.first->text(), QStringLiteral("Following"));
        QTest::mouseClick(s.first, Qt::LeftButton);
        dialog = s.first->findChild<QDialog *>(QStringLiteral("unfollow-dialog"));
        QVERIFY(dialog);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("unfollow-confirm")), Qt::LeftButton);
        QTRY_COMPARE(s.posts(), 1);
        QTRY_COMPARE(s.second->text(), QStringLiteral("Follow"));
        QCOMPARE(s.store.server.requests(QStringLiteral("/api/kelvaro-feed")).last().json(),
                 (QJsonObject{{QStringLiteral("action"), QStringLiteral("unfollow")}, {QStringLiteral("traderId"), kTrader}}));
    }

    void aFailedFollowShowsTheServersSentence()
    {
        Screen s;
        s.store.server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/kelvaro-feed"),
                                 DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Following is paused.")}}, 503));
        QTest::mouseClick(s.first, Qt::LeftButton);
        QTRY_VERIFY(s.snack->showing());
        QCOMPARE(s.snack->text(), QStringLiteral("Following is paused."));
        QTRY_VERIFY(s.first->isEnabled());
        QCOMPARE(s.first->text(), QStringLiteral("Follow"));
    }

    void relations_data()
    {
        QTest::addColumn<bool>("following");
        QTest::addColumn<bool>("followsYou");
        QTest::addColumn<QString>("text");
        QTest::newRow("both ways") << true << true << "Friends";
        QTest::newRow("only they") << false << true << "Follows you";
        QTest::newRow("only you") << true << false << "";
    }
    void relations()
    {
        QFETCH(bool, following);
        QFETCH(bool, followsYou);
        QFETCH(QString, text);
        QWidget row;
        TraderRelation relation(following, followsYou, &row);
        QCOMPARE(relation.isHidden(), text.isEmpty());
        if (!text.isEmpty())
            QCOMPARE(relation.text(), text);
    }
};

DEZ_TEST_MAIN(TraderSocialTest)
#include "trader_social_test.moc"
