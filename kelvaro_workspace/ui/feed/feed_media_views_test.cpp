/*
 * Drives the feed's media widgets against a scripted local server and checks what they show,
 * request and report. Most tests build a Fixture, which signs a store in and serves six stored
 * photos, then wait with spinUntil for asynchronous loads before comparing. The request log shows
 * whether a preview or the full picture was read, and held replies freeze a download so that the
 * state in between can be checked. The picture store, the URL launcher and the video hooks outlive
 * a single test, so a test that replaces one puts the default back at its end.
 */
#include "kelvaro_workspace/ui/feed/feed_media_views.h"

#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "testing/routes/chat_routes.h"
#include "testing/routes/media_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/server_double.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "platform/url_launcher.h"
#include "platform/video_player.h"
#include "testing/test_main.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// A width or height of 0 stands for a size that is not known, and a missing duration for a video
// whose length is not known; tests below rely on both cases.
FeedMedia item(const QString &kind, const QString &key, qint64 width = 0, qint64 height = 0, bool thumb = false,
               std::optional<qint64> durationMs = std::nullopt)
{
    FeedMedia media;
    media.kind = kind;
    media.key = key;
    media.width = width;
    media.height = height;
    media.thumb = thumb;
    media.durationMs = durationMs;
    return media;
}

// Keys run from feed/p0 upwards. The fixture stores feed/p0 to feed/p5, so lists of up to six
// photos can really load.
QList<FeedMedia> photos(int count, bool thumb = false)
{
    QList<FeedMedia> list;
    for (int i = 0; i < count; ++i)
        list.append(item(QStringLiteral("image"), QStringLiteral("feed/p%1").arg(i), 800, 600, thumb));
    return list;
}

// The store member, with its server, is built before the constructor body runs, so the routes can
// be added there. The destructor body runs before the members go, so the shared picture store
// drops its client while the server still exists.
struct Fixture {
    Fixture()
    {
        FeedPictures::instance().setClient(std::make_shared<NetworkHttpClient>());
        store.signIn();
        MediaRoutes scripted;
        for (int i = 0; i < 6; ++i) {
            scripted.feedFiles.insert(QStringLiteral("feed/p%1").arg(i), StoredMedia{chatPortraitPng(), "image/png"});
        }
        // Tests change the scripted answers later through this pointer, for instance to add a
        // video file or a new pass. The local copy ends with the constructor, so it must not be
        // the one pointed to.
        routes = &addMediaRoutes(store.server, scripted);
    }
    ~Fixture() { FeedPictures::instance().setClient({}); }
    // The media reads, by their "thumb" value.
    QStringList reads() const
    {
        // Each entry is the key, a bar and the thumb value: "feed/p1|1" is a preview, "feed/p2|" a
        // full picture, because a missing query item reads as an empty string. Full decoding keeps
        // the slash in the key comparable even if it was sent escaped.
        QStringList seen;
        for (const LoggedRequest &request : store.server.requests(QStringLiteral("/api/kelvaro-feed/media")))
            seen.append(request.query.queryItemValue(QStringLiteral("k"), QUrl::FullyDecoded) + u'|'
                        + request.query.queryItemValue(QStringLiteral("thumb")));
        return seen;
    }

    StoreFixture store;
    MediaRoutes *routes = nullptr;
};

} // namespace

// Lets the items column of the data table travel in a QVariant. The macro specialises a Qt
// template, so it has to stand outside any other namespace.
Q_DECLARE_METATYPE(QList<dez::FeedMedia>)

class FeedMediaViewsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A single item's own shape is held between 0.8 and 1.91: 900 / 1600 is 0.5625 and becomes
    // 0.8, 4000 / 1000 is 4 and becomes 1.91, and an unknown width gives a square. Groups ignore
    // the 800 x 600 of their photos and take a shape by count, where six items count as four.
    void theGridTakesItsShapeFromItsItems_data()
    {
        QTest::addColumn<QList<FeedMedia>>("items");
        QTest::addColumn<double>("aspect");
        QTest::addColumn<int>("tiles");
        QTest::newRow("portrait") << QList<FeedMedia>{item(QStringLiteral("image"), QStringLiteral("a"), 900, 1600)} << 0.8 << 1;
        QTest::newRow("panorama") << QList<FeedMedia>{item(QStringLiteral("image"), QStringLiteral("a"), 4000, 1000)} << 1.91 << 1;
        QTest::newRow("no width") << QList<FeedMedia>{item(QStringLiteral("image"), QStringLiteral("a"), 0, 1000)} << 1.0 << 1;
        QTest::newRow("two") << photos(2) << 1.5 << 2;
        QTest::newRow("three") << photos(3) << 1.5 << 3;
        QTest::newRow("six") << photos(6) << 1.25 << 4;
    }
    void theGridTakesItsShapeFromItsItems()
    {
        QFETCH(QList<FeedMedia>, items);
        QFETCH(double, aspect);
        QFETCH(int, tiles);
        Fixture f;
        FeedMediaGrid grid(f.store.store.get(), items, {});
        QCOMPARE(grid.aspect(), aspect);
        // At 600 px wide the rows expect 750 for 0.8, 314 for 1.91, 600 for 1.0, 400 for 1.5 and
        // 480 for 1.25.
        QCOMPARE(grid.heightForWidth(600), int(std::lround(600 / aspect)));
        QCOMPARE(grid.tiles().size(), tiles);
        grid.resize(600, grid.heightForWidth(600));
        grid.show();
        // Tiles meet 3 px apart and fill the grid.
        QRect covered;
        for (QWidget *tile : grid.tiles())
            covered |= tile->geometry();
        // Uniting rectangles gives their bounding box, so the gaps between tiles count as covered
        // and the outer edges decide the result.
        QCOMPARE(covered, grid.rect());
        // The first tile takes two thirds of the width left after the gap: 597 * 2 / 3 is 398,
        // which leaves 199 for the column beside it. Multiplying before dividing keeps the integer
        // result exact.
        if (tiles == 3)
            QCOMPARE(grid.tiles().at(0)->width(), (600 - 3) * 2 / 3);
        if (tiles == 4) {
            // The name counts all six items although four tiles exist, so it tells the user that
            // there are more in the viewer.
            QCOMPARE(grid.tiles().at(3)->accessibleName(), QStringLiteral("Photo 4 of 6"));
            QCOMPARE(grid.tiles().at(0)->objectName(), QStringLiteral("feed-media-feed/p0"));
        }
    }

    // Pictures are kept by their decoded bytes too: the oldest goes once the newest would pass the cap.
    void keptPicturesStayWithinTheirBytes()
    {
        // No store or pass is needed here, since the pictures are asked for directly by identity
        // and address.
        ServerDouble server;
        QVERIFY(server.start());
        server.route(QStringLiteral("GET"), QStringLiteral("/picture"), DoubleReply::text(chatPortraitPng(), 200, "image/png"));
        FeedPictures &pictures = FeedPictures::instance();
        pictures.setClient(std::make_shared<NetworkHttpClient>());
        // The first call begins the load. The calls inside the wait repeat the same identity and
        // address, so they poll for the result and do not count as a new address to load.
        const auto load = [&](const QString &identity) {
            pictures.picture(identity, QUrl(server.origin() + QStringLiteral("/picture?i=") + identity));
            return spinUntil([&] { return !pictures.picture(identity, QUrl(server.origin() + QStringLiteral("/picture?i=") + identity)).isNull(); });
        };
        QVERIFY(load(QStringLiteral("a")));
        // This is the size of one picture only if nothing else is kept at this point. All four
        // identities get the same PNG, so each adds the same number of decoded bytes.
        const qint64 one = pictures.keptBytes();
        QVERIFY(one > 0);
        pictures.setMostKeptBytes(3 * one);
        QVERIFY(load(QStringLiteral("b")));
        QVERIFY(load(QStringLiteral("c")));
        QCOMPARE(pictures.keptBytes(), 3 * one); // at the cap: all kept
        QVERIFY(pictures.holds(QStringLiteral("a")));
        // A fourth picture would make 4 * one against a cap of 3 * one, so exactly one has to go,
        // and "a" is the oldest.
        QVERIFY(load(QStringLiteral("d")));
        QCOMPARE(pictures.keptBytes(), 3 * one);
        QVERIFY(!pictures.holds(QStringLiteral("a")));
        for (const char *kept : {"b", "c", "d"})
            QVERIFY(pictures.holds(QLatin1String(kept)));
        // The picture store is shared by the whole run, so a cap left this small would drop
        // pictures in later tests.
        pictures.setMostKeptBytes(FeedPictures::kMostKeptBytes);
        pictures.setClient({});
    }

    void anEmptyGridShowsNothing()
    {
        Fixture f;
        FeedMediaGrid grid(f.store.store.get(), {}, {});
        // Without items hasHeightForWidth() is false as well, so a layout has only this hint to go
        // by, and it must take no room.
        QCOMPARE(grid.sizeHint(), QSize(0, 0));
        QVERIFY(grid.tiles().isEmpty());
    }

    void videoTilesCarryAPlayMarkAndTheirLength()
    {
        Fixture f;
        // 65000 ms is 65 s, shown as "1:05". The second video has no duration, so it gets the play
        // mark but no length label.
        const QList<FeedMedia> items{item(QStringLiteral("video"), QStringLiteral("v1"), 0, 0, false, 65000),
                                     item(QStringLiteral("video"), QStringLiteral("v2"))};
        QList<int> opened;
        FeedMediaGrid grid(f.store.store.get(), items, [&opened](int index) { opened.append(index); });
        grid.resize(600, 400);
        grid.show();
        QCOMPARE(grid.tiles().at(0)->accessibleName(), QStringLiteral("Video"));
        QVERIFY(grid.tiles().at(0)->findChild<FeedPlayMark *>());
        const auto *length = grid.tiles().at(0)->findChild<QLabel *>(QStringLiteral("feed-media-length"));
        QVERIFY(length);
        QCOMPARE(length->text(), QStringLiteral("1:05"));
        QVERIFY(grid.tiles().at(1)->findChild<FeedPlayMark *>());
        QVERIFY(!grid.tiles().at(1)->findChild<QLabel *>(QStringLiteral("feed-media-length")));
        // The callback gets the zero-based index into the items, so the second tile reports 1.
        QTest::mouseClick(grid.tiles().at(1), Qt::LeftButton);
        QCOMPARE(opened, QList<int>{1});
    }

    void picturesLoadThroughThePassPreviewsOnlyInAGroup()
    {
        Fixture f;
        // The photo does have a preview on the server, so reading the full picture below is the
        // grid's choice for a lone item.
        FeedMediaGrid single(f.store.store.get(), photos(1, true), {});
        single.resize(400, 300);
        single.show();
        auto *image = single.findChild<FeedMediaImage *>();
        QVERIFY(image->shown().isNull()); // no pass yet: the placeholder
        QVERIFY(spinUntil([&] { return !image->shown().isNull(); }));
        QCOMPARE(f.reads(), QStringList{QStringLiteral("feed/p0|")}); // one photo: the full picture

        // Clearing the log leaves just the pair's requests in reads(). The pair uses keys the
        // single grid did not load, so both pictures must be fetched.
        f.store.server.clearLog();
        FeedMediaGrid pair(f.store.store.get(), QList<FeedMedia>{photos(3, true).at(1), photos(3).at(2)}, {});
        pair.resize(400, 300);
        pair.show();
        QVERIFY(spinUntil([&] {
            const auto images = pair.findChildren<FeedMediaImage *>();
            return !images.at(0)->shown().isNull() && !images.at(1)->shown().isNull();
        }));
        // The two loads run side by side and may reach the server in either order.
        QStringList reads = f.reads();
        reads.sort();
        // A preview where the server has one, the full picture otherwise.
        QCOMPARE(reads, (QStringList{QStringLiteral("feed/p1|1"), QStringLiteral("feed/p2|")}));
        // A video always shows its poster; without one only the placeholder.
        FeedMediaImage video(f.store.store.get(), item(QStringLiteral("video"), QStringLiteral("feed/p0")), false, FeedFit::Cover);
        // Previews were not asked for in the constructor, yet a video loads one regardless. The
        // full picture of feed/p0 was loaded above, but a preview is kept under its own identity
        // with ".t" added, so the video does not borrow it.
        QVERIFY(video.loadsPreview());
        QVERIFY(video.shown().isNull());
    }

    void aNewPassKeepsThePictureUntilTheNewOneArrived()
    {
        Fixture f;
        FeedMediaImage image(f.store.store.get(), photos(1).first(), false, FeedFit::Contain);
        image.resize(200, 150);
        image.show();
        QVERIFY(spinUntil([&] { return !image.shown().isNull(); }));
        const QImage before = image.shown();
        // The held reply must be in place before the new pass is learnt, because the next request
        // for the picture may follow at once and would otherwise be answered straight away.
        f.store.server.routeOnce(QStringLiteral("GET"), QStringLiteral("/api/kelvaro-feed/media"),
                                 DoubleReply::text(chatPortraitPng(), 200, "image/png").held());
        f.routes->feedPass = QStringLiteral("feed-pass-2");
        FeedMediaBook::of(f.store.store.get())
            ->learn(QJsonObject{{QStringLiteral("media"), QJsonObject{{QStringLiteral("pass"), QStringLiteral("feed-pass-2")}}}});
        QCOMPARE(image.shown(), before); // asks for the new address and still shows the old picture
        QVERIFY(spinUntil([&] { return f.store.server.heldCount() == 1; }));
        QCOMPARE(image.shown(), before);
        f.store.server.releaseAll();
        // One read for the first pass and one for the second: asking repeatedly while the new
        // picture is on its way must not send more.
        QVERIFY(spinUntil([&] { return f.reads().size() == 2; }));
        QVERIFY(!image.shown().isNull());
    }

    void theViewerPagesWithArrowsAndKeys()
    {
        Fixture f;
        DezPageStack stack;
        stack.setRoot(new QWidget);
        stack.resize(800, 600);
        stack.show();
        // The task ends only when the viewer is closed, so it is kept running here while the test
        // works the viewer. Index 2 is the last of three photos, which the one-based counter shows
        // as "3 / 3".
        RunningTask opening(openFeedMedia(&stack, f.store.store.get(), photos(3), 2));
        QVERIFY(spinUntil([&] { return stack.depth() == 2; }));
        auto *viewer = stack.findChild<FeedMediaViewer *>();
        QVERIFY(viewer);
        const auto *counter = viewer->findChild<QLabel *>(QStringLiteral("feed-media-counter"));
        QCOMPARE(counter->text(), QStringLiteral("3 / 3"));
        QVERIFY(viewer->findChild<QWidget *>(QStringLiteral("feed-media-previous"))->isVisible());
        QVERIFY(!viewer->findChild<QWidget *>(QStringLiteral("feed-media-next"))->isVisible());
        QTest::keyClick(viewer, Qt::Key_Right); // nothing after the last
        QCOMPARE(viewer->at(), 2);
        // The index and counter are compared right after the key, without waiting for the 200 ms
        // slide, so both must change when the slide begins and not when it ends.
        QTest::keyClick(viewer, Qt::Key_Left);
        QCOMPARE(viewer->at(), 1);
        QCOMPARE(counter->text(), QStringLiteral("2 / 3"));
        QTest::mouseClick(viewer->findChild<QAbstractButton *>(QStringLiteral("feed-media-next")), Qt::LeftButton);
        QCOMPARE(viewer->at(), 2);
        QTest::keyClick(viewer, Qt::Key_Escape);
        // Escape has to do both: let the awaiting caller go on and take the viewer's page off the
        // stack.
        QVERIFY(opening.finish());
        QCOMPARE(stack.depth(), 1);

        // With one item there is nowhere to move, so the counter and arrows are not created at
        // all, while Close remains.
        FeedMediaViewer single(f.store.store.get(), photos(1), 0);
        QVERIFY(!single.findChild<QLabel *>(QStringLiteral("feed-media-counter")));
        QVERIFY(!single.findChild<QWidget *>(QStringLiteral("feed-media-next")));
        QVERIFY(single.findChild<QWidget *>(QStringLiteral("feed-media-close")));
    }

    void playVideoDownloadsOnceAndHandsTheFileToTheSystem()
    {
        QVERIFY(!feedVideoPlaysHere());
        TempFolders folders;
        // Records the path instead of opening a program. Returning true reports success, which is
        // why no message is expected at the end.
        struct Launcher : UrlLauncher {
            QCoro::Task<bool> openFile(QString path) override
            {
                opened.append(path);
                co_return true;
            }
            QStringList opened;
        };
        auto launcher = std::make_shared<Launcher>();
        setUrlLauncher(launcher);
        Fixture f;
        // Only a file whose first bytes say it is a video goes to the system.
        const QByteArray clip = QByteArray("\0\0\0\x18" "ftypmp42", 12) + QByteArray(4084, 'v');
        f.routes->feedFiles.insert(QStringLiteral("feed/v1"), StoredMedia{clip, "video/mp4"});
        FeedMedia video = item(QStringLiteral("video"), QStringLiteral("feed/v1"), 640, 360);
        video.mime = QStringLiteral("video/mp4");
        video.bytes = clip.size();
        FeedVideoStage stage(f.store.store.get(), video, true, false, FeedFit::Contain);
        stage.resize(400, 300);
        stage.show();
        auto *play = stage.findChild<QPushButton *>(QStringLiteral("feed-video-outside"));
        QVERIFY(play && play->isVisible());
        // Holding the reply keeps the download under way, so the busy state, the hidden button and
        // the ring can be checked before it ends.
        f.store.server.routeOnce(QStringLiteral("GET"), QStringLiteral("/api/kelvaro-feed/media"),
                                 DoubleReply::text(clip, 200, "video/mp4").held());
        QTest::mouseClick(play, Qt::LeftButton);
        stage.outside(); // a second press while it runs starts nothing
        QVERIFY(stage.busy());
        QVERIFY(!play->isVisible());
        QVERIFY(stage.findChild<FeedArriving *>()->isVisible());
        QVERIFY(spinUntil([&] { return f.store.server.heldCount() == 1; }));
        f.store.server.releaseAll();
        QVERIFY(spinUntil([&] { return !stage.busy(); }));
        QCOMPARE(launcher->opened.size(), 1);
        // The key feed/v1 has no extension, so the one expected here must be added to the file on
        // the way.
        QVERIFY(launcher->opened.first().endsWith(QStringLiteral(".mp4")));
        QCOMPARE(f.reads().size(), 1);
        QVERIFY(play->isVisible());
        QCOMPARE(stage.message(), QString());
        setUrlLauncher({});
    }

    void aVideoWithoutAPassCannotBeOpened()
    {
        Fixture f;
        // Refusing the request for a media pass leaves the stage without an address to download
        // from. It must then stop being busy, explain itself and show the button again, so that
        // the user can retry.
        f.store.server.route(QStringLiteral("GET"), QStringLiteral("/api/kelvaro-feed"), DoubleReply::json(QJsonObject{}, 503),
                             QUrlQuery(QStringLiteral("mediaPass=1")));
        FeedVideoStage stage(f.store.store.get(), item(QStringLiteral("video"), QStringLiteral("feed/v1")), true, false, FeedFit::Cover);
        stage.resize(400, 300);
        stage.show();
        stage.outside();
        QVERIFY(spinUntil([&] { return !stage.busy(); }));
        QCOMPARE(stage.message(), QStringLiteral("This video could not be opened. Try again."));
        QVERIFY(stage.findChild<QPushButton *>(QStringLiteral("feed-video-outside"))->isVisible());
    }

    // Where videos play in the application: the stage fetches the file, plays it when active,
    // tells the end once per activation and starts over when it becomes active again.
    void whereVideosPlayHereTheStagePlaysTheFetchedFile()
    {
        TempFolders folders;
        // The stage keeps this answer in a constant member, so the hook must be set before the
        // stage is built.
        setFeedVideoPlaysHere([] { return true; });
        FakeVideoPlayer *made = nullptr;
        // The stage owns the player it is given, so made may be used only while the stage lives.
        // Readiness is settled in advance, so playing need not wait for it.
        setFeedVideoPlayer([&made](QUrl address) -> std::unique_ptr<VideoPlayer> {
            auto player = std::make_unique<FakeVideoPlayer>(address);
            player->readiness()->settle();
            made = player.get();
            return player;
        });
        Fixture f;
        // The length 12 is passed because the text begins with zero bytes, which would otherwise
        // end it at once. It is split in two because the hex escape would swallow the following f
        // as another digit. With 4084 bytes of filler the clip is 4096 bytes.
        const QByteArray clip = QByteArray("\0\0\0\x18" "ftypmp42", 12) + QByteArray(4084, 'v');
        f.routes->feedFiles.insert(QStringLiteral("feed/v1"), StoredMedia{clip, "video/mp4"});
        FeedMedia video = item(QStringLiteral("video"), QStringLiteral("feed/v1"), 640, 360);
        video.mime = QStringLiteral("video/mp4");
        video.bytes = clip.size();
        int ends = 0;
        {
            FeedVideoStage stage(f.store.store.get(), video, true, false, FeedFit::Contain, {}, [&ends] { ++ends; });
            stage.resize(400, 300);
            stage.show();
            // isVisibleTo() asks about the button relative to the stage, so the result does not
            // depend on the stage being on screen.
            QVERIFY(!stage.findChild<QPushButton *>(QStringLiteral("feed-video-outside"))->isVisibleTo(&stage));
            QVERIFY(spinUntil([&] { return made && !stage.busy(); }));
            QVERIFY(made->address.isLocalFile());
            QVERIFY(made->commands.contains(QStringLiteral("play")));
            // The player may report its finished state more than once; the second identical report
            // must not count as another end.
            made->report(1000, false, true);
            made->report(1000, false, true);
            QCOMPARE(ends, 1);
            // Leaving and becoming active again re-arms the end report and seeks to 0, so the next
            // finished report raises ends from 1 to 2.
            stage.setActive(false);
            stage.setActive(true);
            QVERIFY(made->commands.contains(QStringLiteral("seek 0")));
            made->report(1000, false, true);
            QCOMPARE(ends, 2);
            QCOMPARE(stage.message(), QString());
        }
        setFeedVideoPlayer({});
        setFeedVideoPlaysHere({});
    }

    void theViewersPageInViewIsTheOnlyActiveVideo()
    {
        TempFolders folders;
        setFeedVideoPlaysHere([] { return true; });
        setFeedVideoPlayer([](QUrl address) -> std::unique_ptr<VideoPlayer> {
            auto player = std::make_unique<FakeVideoPlayer>(address);
            player->readiness()->settle();
            return player;
        });
        Fixture f;
        {
            // The fixture stores no files for these two keys. That is enough here, since the test
            // looks at which page is active and not at playback.
            FeedMediaViewer viewer(f.store.store.get(),
                                   {item(QStringLiteral("video"), QStringLiteral("feed/v1")), item(QStringLiteral("video"), QStringLiteral("feed/v2"))}, 0);
            viewer.resize(600, 400);
            auto stage = [&](int i) { return qobject_cast<FeedVideoStage *>(viewer.pages().at(i)); };
            QVERIFY(stage(0)->active() && !stage(1)->active());
            viewer.step(+1);
            QVERIFY(!stage(0)->active() && stage(1)->active());
            // Any fetch begun by either page is over before the viewer goes and the hooks are
            // reset.
            QVERIFY(spinUntil([&] { return !stage(0)->busy() && !stage(1)->busy(); }));
        }
        setFeedVideoPlayer({});
        setFeedVideoPlaysHere({});
    }
};

// The test class has Q_OBJECT inside a .cpp, so its moc output is included below, after the
// complete class.
DEZ_TEST_MAIN(FeedMediaViewsTest)
#include "feed_media_views_test.moc"
