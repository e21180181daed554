/*
 * Tests the chat avatar, its count badge and colours, the header button and the opening of the
 * chat list. Pictures points the process-wide origin and picture source at a test server, whose
 * request log shows what avatars asked for; Header puts a real controller above a button and feeds
 * it replies to /api/chat. Widgets are judged by their state and by pixels grabbed from them.
 * Pictures must be made before the avatars, because an avatar asks for its picture while being
 * constructed.
 */
#include "kelvaro_workspace/ui/chat/chat_avatar.h"

#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/ui/chat/chat_header_button.h"
#include "kelvaro_workspace/ui/chat/chat_pictures.h"
#include "kelvaro_workspace/ui/chat/chat_scope.h"
#include "platform/dez_origin.h"

#include "testing/routes/chat_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

ChatProfile member(const QString &name, const QString &avatar = QStringLiteral("blue"),
                   std::optional<QString> photo = std::nullopt)
{
    ChatProfile profile;
    profile.id = QStringLiteral("m2");
    profile.name = name;
    profile.avatar = avatar;
    profile.photo = std::move(photo);
    return profile;
}

QColor pixel(QWidget &widget, QPointF at)
{
    // grab renders the widget without it being shown, at its current size, so tests resize it
    // first. The point indexes the image directly, which matches widget coordinates at a device
    // pixel ratio of 1.
    return widget.grab().toImage().pixelColor(at.toPoint());
}

bool near(QColor a, QColor b)
{
    // Allows up to 11 per channel for smoothing and blending; alpha is not compared.
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 && std::abs(a.blue() - b.blue()) < 12;
}

// The double serves one member picture; the avatar's picture source asks it.
struct Pictures {
    Pictures()
    {
        addChatRoutes(fixture.server, routes());
        // The origin and the picture source outlive a test, so the old origin is kept to be put
        // back.
        previousOrigin = DezOrigin::current();
        DezOrigin::set(fixture.server.origin());
        ChatPictures::instance().setClient(std::make_shared<NetworkHttpClient>());
    }
    // The body runs before the members are destroyed, so the shared picture source drops its
    // client while the test server still exists.
    ~Pictures()
    {
        ChatPictures::instance().setClient({});
        DezOrigin::set(previousOrigin);
    }
    static ChatRoutes routes()
    {
        ChatRoutes routes;
        routes.pictures.insert(QStringLiteral("face.png"), chatPortraitPng());
        return routes;
    }
    StoreFixture fixture;
    QString previousOrigin;
};

// A controller whose home says what the test gives, in a scope with a header button below it.
struct Header {
    Header()
    {
        fixture.signIn();
        chat = std::make_unique<ChatController>(fixture.store.get());
        ChatScope::install(&scope, chat.get());
        button = new ChatHeaderButton([this] { ++presses; }, 20, &scope);
        scope.resize(200, 60);
        scope.show();
    }
    void read(const QJsonObject &home, int status = 200)
    {
        // The reply serves one request, so each call to read sets up its own; the refresh is run
        // here so that checks can follow directly.
        fixture.server.routeOnce(QStringLiteral("GET"), QStringLiteral("/api/chat"), DoubleReply::json(home, status));
        runTask(chat->refresh());
    }
    // Members are destroyed in reverse order: the scope, and with it the button it owns, goes
    // before the controller, and the controller before the store it was given. Reordering the
    // declarations changes that.
    StoreFixture fixture;
    std::unique_ptr<ChatController> chat;
    QWidget scope;
    ChatHeaderButton *button = nullptr;
    int presses = 0;
};

QJsonObject home(qint64 total, bool enabled = true)
{
    // The items stay empty, so the unread number the button shows can come only from total.
    return QJsonObject{{QStringLiteral("enabled"), enabled}, {QStringLiteral("total"), total}, {QStringLiteral("items"), QJsonArray()}};
}

} // namespace

class ChatAvatarTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void avatarColours_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<uint>("colour");
        QTest::newRow("blue") << QStringLiteral("blue") << 0xFF2864EDu;
        QTest::newRow("green") << QStringLiteral("green") << 0xFF1F9D63u;
        QTest::newRow("purple") << QStringLiteral("purple") << 0xFF7A5AF8u;
        QTest::newRow("amber") << QStringLiteral("amber") << 0xFFC77D0Au;
        QTest::newRow("red") << QStringLiteral("red") << 0xFFD64545u;
        QTest::newRow("teal") << QStringLiteral("teal") << 0xFF0E9AA7u;
        QTest::newRow("pink") << QStringLiteral("pink") << 0xFFD6409Fu;
        QTest::newRow("gray") << QStringLiteral("gray") << 0xFF64748Bu;
        QTest::newRow("orange is blue") << QStringLiteral("orange") << 0xFF2864EDu;
        // Differs from the first row only in case, and gets blue through the default, not through
        // the table entry.
        QTest::newRow("Blue is blue by default") << QStringLiteral("Blue") << 0xFF2864EDu;
    }
    void avatarColours()
    {
        QFETCH(QString, name);
        QFETCH(uint, colour);
        QCOMPARE(chatAvatarColor(name).rgba(), colour);
    }

    void countBadgeStopsAt99()
    {
        ChatCount count(99);
        QCOMPARE(count.text(), QStringLiteral("99"));
        count.setCount(100);
        QCOMPARE(count.text(), QStringLiteral("99+"));
        QVERIFY(count.sizeHint().width() > 18);
        count.setCount(1);
        QCOMPARE(count.sizeHint(), QSize(18, 18));
        count.resize(count.sizeHint());
        // Near the top edge and above the digit, where the fill is solid, so the colour can be
        // compared exactly.
        QCOMPARE(pixel(count, QPointF(9, 2)).rgba(), 0xFFD64545u);
    }

    void aMemberShowsTheirPictureFromTheCreatorFolder()
    {
        Pictures x;
        ChatAvatar avatar(ChatAvatar::Look{member(QStringLiteral("Ana Lopez"), QStringLiteral("teal"),
                                                  QStringLiteral("/api/creators/media/face.png")),
                                           false, false, std::nullopt, 48});
        avatar.resize(avatar.sizeHint());
        QCOMPARE(avatar.sizeHint(), QSize(52, 52));
        QTRY_VERIFY(avatar.showsPicture());
        QCOMPARE(x.fixture.server.count(QStringLiteral("GET"), QStringLiteral("/api/creators/media/face.png")), 1);
        QVERIFY(!x.fixture.server.requests(QStringLiteral("/api/creators/media/face.png")).constFirst().hasHeader("cookie"));
        const QPointF centre = avatar.square().center();
        QVERIFY(near(pixel(avatar, centre), QColor(0xF5, 0xE9, 0xD8)));       // the face of the picture
        // The circle's radius is 24, so 21 above the centre is 3 pixels inside its edge.
        QVERIFY(near(pixel(avatar, centre + QPointF(0, -21)), QColor(0x0E, 0x9A, 0xA7))); // its backdrop, inside the circle

        // Another avatar of the same picture takes it from what was fetched.
        ChatAvatar again(avatar.look());
        // Checked without waiting: the constructor must already have got the image, since no event
        // loop turn lies between.
        QVERIFY(again.showsPicture());
        QCOMPARE(x.fixture.server.count(QStringLiteral("GET"), QStringLiteral("/api/creators/media/face.png")), 1);
    }

    void picturesOutsideTheCreatorFolderAreNeverFetched_data()
    {
        QTest::addColumn<QString>("photo");
        QTest::newRow("another folder") << QStringLiteral("/uploads/face.png");
        QTest::newRow("climbing out") << QStringLiteral("/api/creators/media/../../uploads/face.png");
        QTest::newRow("a query") << QStringLiteral("/api/creators/media/face.png?size=1");
    }
    void picturesOutsideTheCreatorFolderAreNeverFetched()
    {
        QFETCH(QString, photo);
        Pictures x;
        ChatAvatar avatar(ChatAvatar::Look{member(QStringLiteral("Ana Lopez"), QStringLiteral("teal"), photo), false, false,
                                           std::nullopt, 48});
        avatar.resize(avatar.sizeHint());
        // With no address, setLook clears the image and does not ask the picture source.
        QVERIFY(!avatar.pictureAddress());
        // A picture of the creator folder asked after it arrives only after a wrong fetch was asked.
        ChatAvatar later(ChatAvatar::Look{member(QStringLiteral("Tom"), QStringLiteral("amber"), QStringLiteral("/api/creators/media/face.png")),
                                          false, false, std::nullopt, 48});
        QTRY_VERIFY(later.showsPicture());
        // One request in all, the later avatar's own; a fetch for the refused photo would make
        // two.
        QCOMPARE(x.fixture.server.requests().size(), 1);
        // The initials in the member's colour: the middle of the circle is not the picture's face.
        QVERIFY(!near(pixel(avatar, avatar.square().center()), QColor(0xF5, 0xE9, 0xD8)));
    }

    void aPictureThatCannotBeHadLeavesTheInitials()
    {
        Pictures x;
        // The spy is set up before the avatar, whose constructor starts the fetch.
        QSignalSpy arrived(&ChatPictures::instance(), &ChatPictures::arrived);
        ChatAvatar avatar(ChatAvatar::Look{member(QStringLiteral("Ana Lopez"), QStringLiteral("teal"),
                                                  QStringLiteral("/api/creators/media/missing.png")),
                                           false, false, std::nullopt, 48});
        QVERIFY(avatar.pictureAddress());
        // arrived is emitted for a failed fetch too, which is what ends this wait.
        QTRY_COMPARE(arrived.size(), 1);
        QVERIFY(!avatar.showsPicture());
        // Asked again at once, it is not fetched again.
        QVERIFY(ChatPictures::instance().picture(*avatar.pictureAddress()).isNull());
        QCOMPARE(arrived.size(), 1);

        // An avatar that showed another member's picture shows the initials for this one.
        ChatAvatar reused(ChatAvatar::Look{member(QStringLiteral("Tom"), QStringLiteral("amber"),
                                                  QStringLiteral("/api/creators/media/face.png")),
                                           false, false, std::nullopt, 48});
        QTRY_VERIFY(reused.showsPicture());
        // Fetched after the second ask, that picture shows the missing one was not fetched again.
        QCOMPARE(x.fixture.server.count(QStringLiteral("GET"), QStringLiteral("/api/creators/media/missing.png")), 1);
        // The new address differs and is not loading, so setLook takes the null image instead of
        // keeping Tom's face as it would during a load.
        reused.setLook(avatar.look());
        QVERIFY(!reused.showsPicture());
    }

    void cornersCarryTheOnlineDotAndTheBadge()
    {
        ChatAvatar avatar(ChatAvatar::Look{member(QStringLiteral("x")), false, false, std::nullopt, 40, true, 3});
        avatar.resize(avatar.sizeHint());
        const QRectF square = avatar.square();
        QVERIFY(avatar.badge()->isVisibleTo(&avatar));
        QCOMPARE(avatar.badge()->text(), QStringLiteral("3"));
        // QRect::right is left + width - 1, hence the + 1: the badge ends at 40 + 4 = 44.
        QCOMPARE(avatar.badge()->geometry().right() + 1, int(square.right()) + ChatAvatar::kBadgeReach);
        QCOMPARE(avatar.badge()->geometry().top(), int(square.top()) - ChatAvatar::kBadgeReach);
        // The dot is 0.28 * 40 = 11.2 wide, so 5.6 in from the corner is its centre.
        QVERIFY(near(pixel(avatar, square.bottomRight() - QPointF(5.6, 5.6)), QColor(0x1F, 0x9D, 0x63)));

        // A room is violet; nothing sits on the corners without a count or presence.
        ChatAvatar room(ChatAvatar::Look{std::nullopt, true, true, std::nullopt, 40});
        room.resize(room.sizeHint());
        QVERIFY(!room.badge()->isVisibleTo(&room));
        // The ring is violet at 45 percent over the background, so its channels are compared with
        // each other, not with an exact colour; 0.8 down falls within the 1.5 wide ring.
        const QColor ring = pixel(room, QPointF(room.square().center().x(), room.square().top() + 0.8));
        QVERIFY(ring.blue() > ring.green());
    }

    void headerButtonFollowsTheBadge()
    {
        Header x;
        QVERIFY(!x.button->isVisible()); // chat not read yet
        x.read(home(3));
        QVERIFY(x.button->isVisible());
        QCOMPARE(x.button->toolTip(), QStringLiteral("3 unread in Chats"));
        QVERIFY(x.button->badge()->isVisible());
        QCOMPARE(x.button->badge()->text(), QStringLiteral("3"));
        x.read(home(120));
        QCOMPARE(x.button->badge()->text(), QStringLiteral("99+"));
        // No unread hides the badge but not the button, which still takes a click.
        x.read(home(0));
        QCOMPARE(x.button->toolTip(), QStringLiteral("Chats"));
        QVERIFY(!x.button->badge()->isVisible());
        x.button->click();
        QCOMPARE(x.presses, 1);
        // Chat off for the member: the button takes no space.
        x.read(QJsonObject(), 404);
        // The refused read also undoes the earlier successful ones, which had shown the button.
        QVERIFY(!x.button->isVisible());
    }

    void headerButtonFindsTheScopeItIsPlacedUnder()
    {
        Header x;
        x.read(home(2));
        // Declared after x, so it is destroyed first and has left the scope before the scope
        // deletes its children.
        ChatHeaderButton loose([] {});
        QVERIFY(!loose.controller());
        // Moving it under the scope is enough: the checks below expect the controller and the
        // count already read, with no further refresh.
        loose.setParent(&x.scope);
        QCOMPARE(loose.controller(), x.chat.get());
        QCOMPARE(loose.toolTip(), QStringLiteral("2 unread in Chats"));
    }

    void chatListOpensOnlyWhileChatIsOn()
    {
        Header x;
        openChatList(x.button);
        QVERIFY(!x.chat->panelOpen());
        x.read(home(0));
        // A total of 0 is enough: opening depends on chat being on, not on unread messages.
        openChatList(x.button);
        QVERIFY(x.chat->panelOpen());
        // The same call closes the panel when it is open.
        openChatList(x.button);
        QVERIFY(!x.chat->panelOpen());
        QWidget outside;
        openChatList(&outside); // no scope: nothing happens
    }
};

DEZ_TEST_MAIN(ChatAvatarTest)

#include "chat_avatar_test.moc"
