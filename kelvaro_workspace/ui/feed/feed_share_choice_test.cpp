/*
 * Checks sharing from the outside: picture names, who may share a picture, the author's photo in
 * the drawn card, and the link, chat and repost choices. Coroutines are driven to their end with
 * runTask, and outcomes are read from the notice in the test's window, the clipboard or the fake
 * server's request log. Some tests replace process-wide state (the sharer, the chat hook, the
 * origin, the picture client) and put it back afterwards.
 */
#include "kelvaro_workspace/ui/feed/feed_share_choice.h"

#include "kelvaro_workspace/core/feed/feed_post_book.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/ui/chat/chat_pictures.h"
#include "kelvaro_workspace/ui/feed/feed_face.h"
#include "kelvaro_workspace/ui/feed/feed_share_views.h"
#include "platform/dez_origin.h"
#include "testing/routes/chat_routes.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "testing/routes/feed_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// Keeps the picture it was handed instead of asking where to save it.
class KeptPicture : public FeedPictureSharer {
public:
    QCoro::Task<QString> share(QWidget *, QByteArray png, QString name, std::optional<QRect>) override
    {
        // The picture is recorded before the failure is thrown, so a failed share still counts as
        // one that reached the sharer.
        pictures.append({png, name});
        // Thrown inside a coroutine, this surfaces where the caller awaits the share.
        if (fails)
            throw std::runtime_error("disk full");
        co_return QStringLiteral("Picture saved");
    }
    QList<std::pair<QByteArray, QString>> pictures;
    bool fails = false;
};

// The values are chosen for the tests: the symbol has a slash to strip, 20:00 UTC falls on the
// next day at UTC+7, and "reposted" is true so that a repost choice is an undo.
QJsonObject sharedPost(bool mine)
{
    return QJsonObject{{QStringLiteral("id"), QStringLiteral("3f6c2a1e-8b4d-4c7a-9e21-5d0b7f3a9c11")},
                       {QStringLiteral("author"), QStringLiteral("Ana Reyes")},
                       {QStringLiteral("authorId"), QStringLiteral("ana")},
                       {QStringLiteral("mine"), mine},
                       {QStringLiteral("topic"), QStringLiteral("idea")},
                       {QStringLiteral("symbol"), QStringLiteral("XAU/USD")},
                       {QStringLiteral("body"), QStringLiteral("Gold holds the London low.")},
                       {QStringLiteral("createdAt"), QDateTime(QDate(2025, 3, 5), QTime(20, 0), Qt::UTC).toMSecsSinceEpoch()},
                       {QStringLiteral("repostCount"), 2},
                       {QStringLiteral("reposted"), true}};
}

// A notice that exists but is not showing counts as nothing said.
QString said(const QWidget &window)
{
    auto *notice = window.findChild<BriefNotice *>();
    return notice && notice->showing() ? notice->text() : QString();
}

} // namespace

class FeedShareChoiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pictureNames_data()
    {
        QTest::addColumn<QJsonObject>("post");
        QTest::addColumn<QString>("name");
        QTest::newRow("a market, evening UTC is the next day at UTC+7") << sharedPost(true) << QStringLiteral("kelvaro-xauusd-2025-03-06.png");
        // 2025-07-01 18:30 UTC is 2 July at UTC+7.
        QTest::newRow("no market, no date: now") << QJsonObject{{QStringLiteral("symbol"), QStringLiteral("/.-")}}
                                                 << QStringLiteral("kelvaro-post-2025-07-02.png");
    }
    void pictureNames()
    {
        QFETCH(QJsonObject, post);
        QFETCH(QString, name);
        const qint64 now = QDateTime(QDate(2025, 7, 1), QTime(18, 30), Qt::UTC).toMSecsSinceEpoch();
        QCOMPARE(feedPictureName(post, now), name);
    }

    void onlyTheMembersOwnPostIsPictured()
    {
        KeptPicture kept;
        // The setter keeps only a pointer to this local object, so it is reset at the end of the
        // test, before the object goes.
        setFeedPictureSharer(&kept);
        QWidget window;
        window.resize(800, 600);
        window.show();
        // A post of someone else ends before the drawing, so the sharer is not reached.
        runTask(shareFeedPostPicture(&window, sharedPost(false), {}));
        QVERIFY(kept.pictures.isEmpty());

        runTask(shareFeedPostPicture(&window, sharedPost(true), {}));
        QCOMPARE(kept.pictures.size(), 1);
        QCOMPARE(kept.pictures.constFirst().second, QStringLiteral("kelvaro-xauusd-2025-03-06.png"));
        const QImage png = QImage::fromData(kept.pictures.constFirst().first, "PNG");
        // 420 logical pixels at a scale of 3.
        QCOMPARE(png.width(), 1260);
        QVERIFY(png.height() > 300);
        QCOMPARE(said(window), QStringLiteral("Picture saved"));

        kept.fails = true;
        runTask(shareFeedPostPicture(&window, sharedPost(true), {}));
        // The exception's own text, "disk full", is not shown; the member sees the general
        // sentence.
        QCOMPARE(said(window), QStringLiteral("The picture could not be shared. Try again."));
        setFeedPictureSharer(nullptr);
    }

    // The author's photo is fetched before the card is drawn, so the picture never shows an
    // empty face.
    void theAuthorsPhotoIsInThePicture()
    {
        StoreFixture fixture;
        ChatRoutes routes;
        routes.pictures.insert(QStringLiteral("face.png"), chatPortraitPng());
        addChatRoutes(fixture.server, routes);
        // The origin is global to the process, so the old one is kept to be put back.
        const QString previousOrigin = DezOrigin::current();
        DezOrigin::set(fixture.server.origin());
        ChatPictures::instance().setClient(std::make_shared<NetworkHttpClient>());
        QJsonObject post = sharedPost(true);
        post.insert(QStringLiteral("authorPhoto"), QStringLiteral("/api/creators/media/face.png"));
        // The photo is awaited only with the badges switch on.
        const QJsonObject features{{QStringLiteral("badges"), true}};

        const std::optional<QByteArray> png = runTask(feedPostPicture(post, features));
        QVERIFY(png);
        const QImage drawn = QImage::fromData(*png, "PNG");
        // Where the face lies on the same card laid out at the picture's width.
        FeedPostPicture layout(post, features);
        // Follows the same path as the picture's own drawing (off screen, same width, same height
        // rule), so positions found here hold for the rendered image too.
        layout.setAttribute(Qt::WA_DontShowOnScreen);
        layout.show();
        layout.resize(FeedPostPicture::kWidth, layout.heightForWidth(FeedPostPicture::kWidth));
        layout.layout()->activate();
        const FeedFace *face = layout.findChild<FeedFace *>();
        QVERIFY(face && face->photo());
        // The face's photo sits deeper in the widget tree, so its corner is mapped into the card's
        // coordinates.
        const QRect circle(face->photo()->mapTo(&layout, QPoint(0, 0)), face->photo()->size());
        // Left of the middle of the face the portrait is its plain backdrop.
        const QPoint at(circle.x() + circle.width() / 5, circle.center().y());
        // The point is in logical pixels and the image in device pixels: (30, 40) would be read at
        // (90, 120).
        const QColor seen = drawn.pixelColor(at * FeedPostPicture::kScale);
        const QColor backdrop = QImage::fromData(chatPortraitPng(), "PNG").pixelColor(10, 24);
        // The global state is put back before the colour comparison, because a failed QVERIFY2
        // leaves the method at once.
        ChatPictures::instance().setClient({});
        DezOrigin::set(previousOrigin);
        // Scaling and smoothing shift the colours a little, so each channel may differ by up to
        // 39.
        QVERIFY2(std::abs(seen.red() - backdrop.red()) < 40 && std::abs(seen.green() - backdrop.green()) < 40
                     && std::abs(seen.blue() - backdrop.blue()) < 40,
                 qPrintable(seen.name() + QStringLiteral(" for ") + backdrop.name()));
    }

    void aLinkIsCopiedAndSaid()
    {
        QWidget window;
        window.show();
        // Copying a link needs no store, so null is passed.
        runTask(feedShareChosen(&window, nullptr, sharedPost(false), QStringLiteral("link"), {}));
        QCOMPARE(QGuiApplication::clipboard()->text(), feedPostLink(QStringLiteral("3f6c2a1e-8b4d-4c7a-9e21-5d0b7f3a9c11")));
        QCOMPARE(said(window), QStringLiteral("Link copied"));
    }

    void chatIsSharedOnlyWhileItsHookIsInstalled()
    {
        int shared = 0;
        // Only the address of this variable matters: it is the key that installs the hook and
        // later removes it.
        const int owner = 0;
        installFeedShareToChat(&owner, [&shared](QWidget *, const QJsonObject &) { ++shared; });
        QWidget window;
        runTask(feedShareChosen(&window, nullptr, sharedPost(false), QStringLiteral("chat"), {}));
        QCOMPARE(shared, 1);
        removeFeedShareToChat(&owner);
        runTask(feedShareChosen(&window, nullptr, sharedPost(false), QStringLiteral("chat"), {}));
        // The count stays at 1: with the hook removed the same choice does nothing.
        QCOMPARE(shared, 1);
    }

    void undoingARepostSendsFalse()
    {
        StoreFixture store;
        FeedRoutes feed;
        feed.memberId = QStringLiteral("m1");
        feed.posts = {sharedPost(false)};
        addFeedRoutes(store.server, feed);
        store.signIn();
        QWidget window;
        const std::optional<QJsonObject> answer =
            runTask(feedShareChosen(&window, store.store.get(), sharedPost(false), QStringLiteral("repost"), {}));
        QVERIFY(answer);
        // The post starts out reposted, so both the answer and the logged request must carry
        // false.
        QCOMPARE(answer->value(u"reposted"), QJsonValue(false));
        const QList<LoggedRequest> posts = store.server.requests(FeedPostBook::kPath);
        QCOMPARE(posts.constLast().json().value(u"reposted"), QJsonValue(false));

        // A failure is said and gives nothing.
        QJsonObject gone = sharedPost(false);
        // The fake feed holds only the post with the usual id, so this one makes the server
        // refuse.
        gone.insert(QStringLiteral("id"), QStringLiteral("gone"));
        QVERIFY(!runTask(feedShareChosen(&window, store.store.get(), gone, QStringLiteral("repost"), {})));
        QCOMPARE(said(window), QStringLiteral("This post is no longer available."));
    }
};

DEZ_TEST_MAIN(FeedShareChoiceTest)
#include "feed_share_choice_test.moc"
