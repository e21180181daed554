/*
 * Checks on which platforms a video plays inside the application, and what the video view does
 * when its player gets ready, fails or does not exist. A maker put in place of the platform's
 * hands out fake players and records them, so a test settles the preparation itself and no file is
 * decoded. The view reacts through the event loop, so outcomes are awaited with the QTRY macros.
 */
#include "kelvaro_workspace/ui/chat/chat_video_player.h"

#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "platform/video_player.h"

#include "testing/test_main.h"

#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace dez;

namespace {

// The players the view made, so the test can settle their preparation.
struct Players {
    // These pointers own nothing, the view does. onDisposed takes a player off the list when it
    // dies, so an empty list proves that the view released it.
    QList<FakeVideoPlayer *> made;
    QStringList files;
    bool none = false; // the system has no player
    Players()
    {
        setChatVideoPlayerMaker([this](QString file) -> std::unique_ptr<VideoPlayer> {
            // Noted before the throw, so the requested file can be checked even when there is no
            // player.
            files.append(file);
            if (none)
                throw VideoFailure(QStringLiteral("no player"));
            auto player = std::make_unique<FakeVideoPlayer>(QUrl::fromLocalFile(file));
            made.append(player.get());
            player->onDisposed = [this, p = player.get()] { made.removeAll(p); };
            return player;
        });
    }
    // The maker captured this object, so it must not stay in place after it; an empty one brings
    // back the platform's player.
    ~Players() { setChatVideoPlayerMaker({}); }
};

} // namespace

class ChatVideoPlayerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }

    void playsHereOnlyOnPhonesAndMacs_data()
    {
        QTest::addColumn<int>("platform");
        QTest::addColumn<bool>("here");
        QTest::newRow("Android") << int(DezPlatform::android) << true;
        QTest::newRow("iOS") << int(DezPlatform::iOS) << true;
        QTest::newRow("macOS") << int(DezPlatform::macOS) << true;
        QTest::newRow("Windows") << int(DezPlatform::windows) << false;
        QTest::newRow("Linux") << int(DezPlatform::linuxOS) << false;
    }
    void playsHereOnlyOnPhonesAndMacs()
    {
        QFETCH(int, platform);
        setRunningPlatformForTesting(DezPlatform(platform));
        const auto restore = qScopeGuard([] { setRunningPlatformForTesting(std::nullopt); });
        QTEST(chatVideoPlaysHere(), "here");
    }

    void aPreparedVideoPlaysAndAFailedOneOffersTheWayOut_data()
    {
        QTest::addColumn<QString>("outcome"); // "ready", "failed", "no player"
        QTest::newRow("prepared") << "ready";
        QTest::newRow("preparation failed") << "failed";
        QTest::newRow("no player on the system") << "no player";
    }
    void aPreparedVideoPlaysAndAFailedOneOffersTheWayOut()
    {
        QFETCH(QString, outcome);
        // Declared before the window and so destroyed after it: when a failed check ends the test
        // early, the window still deletes the view, whose player then reports to this object.
        Players players;
        players.none = outcome == u"no player";
        QWidget window;
        window.resize(640, 480);
        window.show();
        int outside = 0;
        QPointer<ChatVideoPlayer> view = new ChatVideoPlayer(QStringLiteral("/cache/clip.mp4"), [&outside] { ++outside; }, &window);
        view->show();
        QCOMPARE(view->geometry(), window.rect());
        QCOMPARE(players.files, QStringList{QStringLiteral("/cache/clip.mp4")});
        auto *outsideButton = view->findChild<QPushButton *>(QStringLiteral("chat-video-outside"));
        auto *close = view->findChild<QToolButton *>(QStringLiteral("chat-video-close"));
        QVERIFY(outsideButton && close);
        QCOMPARE(close->toolTip(), QStringLiteral("Close"));
        if (outcome == u"ready") {
            QCOMPARE(players.made.size(), 1);
            QVERIFY(!outsideButton->isVisible());
            players.made.constFirst()->readiness()->settle();
            // The order matters as much as the content: play comes only after the preparation was
            // settled.
            QTRY_COMPARE(players.made.constFirst()->commands, (QStringList{"initialise", "play"}));
            QVERIFY(view->error().isEmpty());
            QVERIFY(!outsideButton->isVisible());
        } else {
            // Without a player the constructor has already failed and the list is empty, so there
            // is nothing to settle and no first element to take.
            if (outcome == u"failed")
                players.made.constFirst()->readiness()->settle(QStringLiteral("cannot decode"));
            QTRY_COMPARE(view->error(), QStringLiteral("This video could not be played here."));
            auto *error = view->findChild<DezText *>(QStringLiteral("chat-video-error"));
            QVERIFY(error && error->isVisible());
            QCOMPARE(error->text(), QStringLiteral("This video could not be played here."));
            QVERIFY(outsideButton->isVisible());
            QCOMPARE(outsideButton->text(), QStringLiteral("Open outside the app"));
            QTest::mouseClick(outsideButton, Qt::LeftButton);
            QCOMPARE(outside, 1);
            QVERIFY(view); // the dialog stays until it is closed
        }
        QTest::mouseClick(close, Qt::LeftButton);
        // Closing deletes the view from the event loop, not within the click, so the QPointer
        // turns null a little later.
        QTRY_VERIFY(!view);
        QVERIFY(players.made.isEmpty()); // the player goes with the view
    }

    // Closed while the file is still being prepared: a late answer finds nothing to start.
    void closingBeforeThePreparationEndsStartsNothing()
    {
        Players players;
        QWidget window;
        window.resize(400, 300);
        auto *view = new ChatVideoPlayer(QStringLiteral("/cache/clip.mp4"), {}, &window);
        // Shared ownership keeps the readiness alive past the player, which is deleted along with
        // the view.
        const std::shared_ptr<VideoReadiness> readiness = players.made.constFirst()->readiness();
        delete view;
        QVERIFY(players.made.isEmpty());
        // Settling now wakes the waiting coroutine, which finds its QPointer null and returns
        // before either callback. The test passes by getting through this without a crash.
        readiness->settle();
        QCoreApplication::processEvents();
    }
};

DEZ_TEST_MAIN(ChatVideoPlayerTest)

#include "chat_video_player_test.moc"
