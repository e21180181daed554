/*
 * Checks the member picture widgets by rendering them off screen and comparing single pixels,
 * along with the small pills that call back on a tap. The photo tests create a Pictures object
 * first, which points the shared picture source at a local test server, and only then build a
 * face. Loading is asynchronous there, so those tests poll with QTRY_VERIFY before they look at
 * the outcome. The remaining tests pass an empty photo path or no path and need no server.
 */
#include "kelvaro_workspace/ui/feed/feed_face.h"

#include "kelvaro_workspace/core/feed/feed_text.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/ui/chat/chat_avatar.h"
#include "kelvaro_workspace/ui/chat/chat_pictures.h"
#include "kelvaro_workspace/ui/feed/feed_decor_frame.h"
#include "kelvaro_workspace/ui/feed/feed_owner_marks.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "platform/dez_origin.h"

#include "testing/routes/chat_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QSignalSpy>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

QColor pixel(QWidget &widget, QPoint at)
{
    return widget.grab().toImage().pixelColor(at);
}

// Compares colours with a tolerance, so that antialiasing or picture scaling does not fail a test.
// Each channel may differ by at most 11, and alpha is not compared.
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 && std::abs(a.blue() - b.blue()) < 12;
}

// The double serves one member picture; the faces' picture source asks it.
struct Pictures {
    // The route is added before the origin and the client are switched over, so the server can
    // answer by the time a face asks for its picture. The old origin is kept because it is
    // process-wide state.
    Pictures()
    {
        ChatRoutes routes;
        routes.pictures.insert(QStringLiteral("face.png"), chatPortraitPng());
        addChatRoutes(fixture.server, routes);
        previousOrigin = DezOrigin::current();
        DezOrigin::set(fixture.server.origin());
        ChatPictures::instance().setClient(std::make_shared<NetworkHttpClient>());
    }
    // Undoes the global changes, so that later tests do not reach for a server that is gone. The
    // body runs before the fixture member is destroyed, so the server still exists while the
    // client is dropped.
    ~Pictures()
    {
        ChatPictures::instance().setClient({});
        DezOrigin::set(previousOrigin);
    }
    StoreFixture fixture;
    QString previousOrigin;
};

FeedLook frame()
{
    FeedLook look;
    look.id = QStringLiteral("f1");
    look.effect = QStringLiteral("ring");
    look.colors = {QColor(Qt::red), QColor(Qt::blue), QColor(Qt::green)};
    return look;
}

} // namespace

class FeedFaceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void avatarIsColouredByAliasCodeOrNameHash_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::addColumn<quint32>("colour");
        // For an alias the initials come from the code after the word: "Trader ABCDEF12" gives AB,
        // not TA. An empty name gives no letters but still has a fixed colour.
        QTest::newRow("alias code") << QStringLiteral("Trader ABCDEF12") << QStringLiteral("AB") << 0xFF1495A0u;
        QTest::newRow("name hash") << QStringLiteral("Ann Lee") << QStringLiteral("AL") << kFeedAvatarPalette[6];
        QTest::newRow("empty") << QString() << QString() << 0xFF64748Bu;
    }
    void avatarIsColouredByAliasCodeOrNameHash()
    {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QFETCH(quint32, colour);
        FeedAvatar avatar(name, 40);
        QCOMPARE(avatar.size(), QSize(40, 40));
        QCOMPARE(avatar.initials(), initials);
        QCOMPARE(avatar.fill(), QColor::fromRgba(colour));
        // The circle has its centre at (20, 20) and a radius of 20, so this point lies 14 pixels
        // left of the centre.
        QVERIFY(near(pixel(avatar, QPoint(6, 20)), QColor::fromRgba(colour))); // left of the letters, inside the circle
    }

    void faceTakesTheAvatarWordOrTheFounderPicture()
    {
        FeedFace worded(QStringLiteral("Ann Lee"), false, 40, QString(), QStringLiteral("amber"), std::nullopt);
        // The cast is unchecked and relies on a face that is not the founder's having a FeedAvatar
        // as its base.
        QCOMPARE(static_cast<FeedAvatar *>(worded.base())->fill(), chatAvatarColor(QStringLiteral("amber")));
        QVERIFY(!worded.photo());

        FeedFace founder(QStringLiteral("kelvaro founder"), true, 40, QString(), QString(), std::nullopt);
        auto *owner = qobject_cast<FeedOwnerAvatar *>(founder.base());
        QVERIFY(owner);
        QCOMPARE(owner->initials(), QStringLiteral("KF"));

        // A worn frame keeps the face's own size.
        FeedFace framed(QStringLiteral("Ann Lee"), false, 40, QString(), QString(), frame());
        QCOMPARE(framed.frame()->size(), QSize(40, 40)); // the ring lies outside the layout
    }

    void photoShowsWhenItLoads()
    {
        Pictures x;
        FeedFace face(QStringLiteral("Ann Lee"), false, 48, QStringLiteral("/api/creators/media/face.png"), QString(), std::nullopt);
        face.resize(face.sizeHint());
        QCOMPARE(face.photo()->objectName(), QStringLiteral("feed-face-photo"));
        // While it loads the circle shows nothing, not the initials.
        QVERIFY(!face.base()->isVisibleTo(&face));
        QTRY_VERIFY(face.showsPhoto());
        QVERIFY(!face.base()->isVisibleTo(&face));
        QVERIFY(near(pixel(face, QPoint(24, 24)), QColor(0xF5, 0xE9, 0xD8))); // the face of the picture
    }

    void founderPhotoIsRingedOnlyWithoutAWornFrame()
    {
        Pictures x;
        FeedFace bare(QStringLiteral("Kelvaro"), true, 48, QStringLiteral("/api/creators/media/face.png"), QString(), std::nullopt);
        bare.resize(bare.sizeHint());
        QTRY_VERIFY(bare.showsPhoto());
        // The point is 23 pixels from the centre of a circle with radius 24, so it samples the
        // outer rim, where the ring is drawn.
        QVERIFY(near(pixel(bare, QPoint(1, 24)), QColor::fromRgba(0xFF5A5CF0)));

        FeedFace framed(QStringLiteral("Kelvaro"), true, 48, QStringLiteral("/api/creators/media/face.png"), QString(), frame());
        QTRY_VERIFY(framed.showsPhoto());
        // Grabs the photo widget alone, so that the worn frame's own drawing cannot affect the
        // sampled pixel.
        QVERIFY(!near(pixel(*framed.photo(), QPoint(1, 24)), QColor::fromRgba(0xFF5A5CF0)));
    }

    void photoThatCannotBeHadShowsTheBasePicture_data()
    {
        QTest::addColumn<bool>("owner");
        QTest::addColumn<QString>("photo");
        QTest::newRow("missing") << false << QStringLiteral("/api/creators/media/missing.png");
        QTest::newRow("founder, missing") << true << QStringLiteral("/api/creators/media/missing.png");
        QTest::newRow("climbs out") << false << QStringLiteral("/api/creators/media/../x.png");
    }
    void photoThatCannotBeHadShowsTheBasePicture()
    {
        QFETCH(bool, owner);
        QFETCH(QString, photo);
        Pictures x;
        FeedFace face(QStringLiteral("Ann Lee"), owner, 48, photo, QString(), std::nullopt);
        // The base stays hidden while a photo loads, so waiting for it to appear also waits for
        // the failure to arrive.
        QTRY_VERIFY(face.base()->isVisibleTo(&face));
        QVERIFY(!face.showsPhoto());
        QCOMPARE(bool(qobject_cast<FeedOwnerAvatar *>(face.base())), owner);
        // The path with ".." must be turned down before any request is sent, so the server has to
        // count none. The check holds trivially for the other rows.
        QCOMPARE(x.fixture.server.count(QStringLiteral("GET"), QStringLiteral("/api/creators/media/../x.png")), 0);
    }

    void pillIsTappableOnlyWithAnAction()
    {
        int taps = 0;
        FeedPill tappable(0xE0F0, QStringLiteral("Trade idea"), QColor::fromRgba(0xFF2864ED), [&] { ++taps; });
        tappable.resize(tappable.sizeHint());
        QTest::mouseClick(&tappable, Qt::LeftButton);
        QCOMPARE(taps, 1);
        QCOMPARE(tappable.label()->resolvedColour(), QColor::fromRgba(0xFF2864ED));

        FeedPill plain(0xE0F0, QStringLiteral("Post"));
        QVERIFY(!plain.tappable());
        QCOMPARE(plain.label()->resolvedColour(), dezThemeOf(&plain).mutedColour());

        // Adds 10 rather than 1 to the shared counter, so the total of 11 shows one tap on each
        // button and no mix-up between the two.
        FeedFollowPill follow([&] { taps += 10; });
        follow.resize(follow.sizeHint());
        QTest::mouseClick(&follow, Qt::LeftButton);
        QCOMPARE(taps, 11);
    }
};

DEZ_TEST_MAIN(FeedFaceTest)
#include "feed_face_test.moc"
