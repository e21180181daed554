/*
 * Drives the academy's video view from the outside, with a server double, fake players and a fake
 * browser, and checks what the view says, records and sends. The Fixture loads a library of one
 * item, opens it through its route and installs functions that take the place of the browser and
 * the player. A test then clicks, presses keys or lets a fake player report, and reads the outcome
 * from the view, the library, the routes and the list of live players. The installed functions
 * point back at the fixture, so they are set before the route opens and taken out when the fixture
 * goes.
 */
#include "kelvaro_workspace/ui/academy/academy_video.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/academy/academy_cover.h"
#include "kelvaro_workspace/ui/academy/academy_pictures.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "testing/routes/academy_routes.h"
#include "testing/routes/api_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"
#include "platform/video_player.h"

#include <QPushButton>
#include <QToolButton>
#include <QUrlQuery>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// The same id goes into the item, into its media path and into the key expected in the address,
// which is "a/", this id and "/video".
const QString kId = QStringLiteral("c5e0d7a2-1f94-4b38-8e6c-9d2a4b7f1c65");

// For a video `pages` carries the length in seconds and `page` the second last saved, so
// video(750, 40) is 12:30 long and was left at 0:40.
QJsonObject video(int seconds, int page)
{
    return QJsonObject{{QStringLiteral("id"), kId},
                       {QStringLiteral("kind"), QStringLiteral("video")},
                       {QStringLiteral("title"), QStringLiteral("The weekly outlook")},
                       {QStringLiteral("media"), QString(QStringLiteral("a/") + kId)},
                       {QStringLiteral("pages"), seconds},
                       {QStringLiteral("width"), 1920},
                       {QStringLiteral("height"), 1080},
                       {QStringLiteral("page"), page}};
}

// Qt takes a plain function as its message handler, one that can hold no state of its own, so the
// texts collect in this variable. A test that uses it empties it first.
QStringList g_messages;
void keepMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_messages.append(text);
}

// The video view opened through its route on a page stack, over the server double's academy;
// the browser is a fake that records what it was handed.
struct Fixture {
    // `here`: the video plays in the application, on fake players the fixture keeps.
    explicit Fixture(QJsonObject item, bool here = false)
    {
        DezTime::reset();
        // Without `here` nothing is installed and the view follows the default answer of
        // academyVideoPlaysHere(), which the browser test checks to be false.
        if (here)
            setAcademyVideoPlaysHere([] { return true; });
        // Installed for the browser tests too, so that a `made` of 0 proves that no player was
        // asked for.
        setAcademyVideoPlayer([this](QUrl address) { return makePlayer(this, std::move(address)); });
        started = server.start();
        // The item has to be with the routes before the library loads: the lines below call
        // first() on the books, which needs a list that is not empty.
        routes.setBooks({item});
        DezApiOptions options;
        options.origin = server.origin();
        api = std::make_unique<DezApi>(std::make_shared<NetworkHttpClient>(), std::make_shared<MemoryVault>(),
                                       std::move(options));
        api->setSession(validSession());
        library = std::make_unique<AcademyLibrary>(api.get(), 150);
        // Runs the load to its end, as the route is opened with the first book of the loaded
        // library.
        runTask(library->load(), 10000);
        // The lambda only passes on to a static coroutine. That one keeps its own copies of the
        // pointer and the address in its frame, so it does not depend on the lambda living until
        // it ends.
        setAcademyVideoOutside([this](QUrl address) -> QCoro::Task<bool> { return browse(this, std::move(address)); });
        stack.setRoot(new QWidget);
        stack.resize(1200, 800);
        stack.show();
        recorded.append(library->placeOf(library->books()->first()));
        // `changed` may come without a new place, so only a place that differs from the last one
        // is noted. A test can then compare the whole list with the places it expects.
        QObject::connect(library.get(), &AcademyLibrary::changed, [this] {
            const qint64 place = library->placeOf(library->books()->first());
            if (recorded.isEmpty() || recorded.last() != place)
                recorded.append(place);
        });
        // The view is looked up as soon as the detached task gives control back, so the route has
        // to put it on the stack before it first waits. If another kind of page is on top, the
        // cast gives null and `view` stays null.
        startDetached(openAcademyVideo(stack.topPage(), library->books()->first(), library.get()));
        view = qobject_cast<AcademyVideo *>(stack.topPage());
    }
    ~Fixture()
    {
        // The view goes after the list of players: they no longer report going.
        for (FakeVideoPlayer *player : std::as_const(players))
            player->onDisposed = nullptr;
        // These functions hold `this`; left in place they would be called with a fixture that no
        // longer exists.
        setAcademyVideoOutside({});
        setAcademyVideoPlaysHere({});
        setAcademyVideoPlayer({});
        DezTime::reset();
    }
    static std::unique_ptr<VideoPlayer> makePlayer(Fixture *self, QUrl address)
    {
        // Counted before the failure below, so `made` is the number of attempts and not of players
        // that came to be.
        ++self->made;
        if (self->unmakeable)
            throw VideoFailure(QStringLiteral("No player here."));
        auto player = std::make_unique<FakeVideoPlayer>(std::move(address));
        // The item's length is in seconds and the player's in milliseconds: 750 becomes 750000.
        player->m_duration = self->library->books()->first().pages * 1000;
        FakeVideoPlayer *raw = player.get();
        self->players.append(raw);
        // The view owns the player and the fixture keeps a bare pointer. Taking it out on disposal
        // keeps `players` equal to the players still alive, which is how the tests see that an
        // earlier one was let go.
        player->onDisposed = [self, raw] { self->players.removeOne(raw); };
        return player;
    }
    // The newest player, initialised and playing.
    FakeVideoPlayer *playing()
    {
        // Gives null when no player comes within ten seconds, or when it does not play in time
        // below. Callers check the pointer before using it.
        if (!QTest::qWaitFor([this] { return !players.isEmpty(); }, 10000))
            return nullptr;
        FakeVideoPlayer *player = players.last();
        // Settling without a text means ready; the view answers with its own commands, ending in
        // "play".
        player->readiness()->settle();
        return QTest::qWaitFor([player] { return player->playing(); }, 10000) ? player : nullptr;
    }
    static QCoro::Task<bool> browse(Fixture *self, QUrl address)
    {
        self->handed.append(address);
        // Read when the browser is asked, so a test may change `browserOpens` after the fixture
        // has opened the view.
        co_return self->browserOpens;
    }
    QString words() const { return view->findChild<DezText *>(QStringLiteral("academy-video-words"))->text(); }
    QPushButton *outside() const { return view->findChild<QPushButton *>(QStringLiteral("academy-video-outside")); }

    // Members go in the reverse of this order: the stack with its pages before the library, the
    // library before the API it points to, and the server last. Keep it when adding members.
    ApiServerDouble server;
    bool started = false;
    AcademyRoutes routes{server};
    std::unique_ptr<DezApi> api;
    std::unique_ptr<AcademyLibrary> library;
    DezPageStack stack;
    // Turns null when the view is deleted, which the tests use as the sign that it has closed.
    QPointer<AcademyVideo> view;
    QList<QUrl> handed;
    bool browserOpens = true;
    int made = 0;
    bool unmakeable = false;
    QList<FakeVideoPlayer *> players; // those not disposed yet
    QList<qint64> recorded;           // the item's place at the start and after each change it made
};
} // namespace

// Each test builds its own Fixture, so library, routes and server start anew; a function ending in
// _data supplies the rows for the test of the same name.
class AcademyVideoTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The pictures are one shared instance that outlives the fixtures, so it gets a client before
    // each test and each data row.
    void init() { AcademyPictures::instance().setClient(std::make_shared<NetworkHttpClient>()); }

    // Negative time reads as zero. Hours appear from 3600 s on, and only then are the minutes
    // padded: 3725 s is 1 h, 2 min and 5 s, so "1:02:05", while 75 s is "1:15".
    void clockTexts_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("negative") << qint64(-5) << QStringLiteral("0:00");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0:00");
        QTest::newRow("75") << qint64(75) << QStringLiteral("1:15");
        QTest::newRow("3599") << qint64(3599) << QStringLiteral("59:59");
        QTest::newRow("3725") << qint64(3725) << QStringLiteral("1:02:05");
        QTest::newRow("14400") << qint64(14400) << QStringLiteral("4:00:00");
    }
    void clockTexts()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(academyClock(seconds), text);
    }

    void theDesktopHandsTheVideoToTheBrowserWithAFreshPass()
    {
        // Holds only if earlier fixtures took their answer out again; the rest of the test depends
        // on the default.
        QVERIFY(!academyVideoPlaysHere());
        g_messages.clear();
        // Installed before the fixture, so that whatever is logged while the view opens is looked
        // at as well.
        const QtMessageHandler earlier = qInstallMessageHandler(keepMessage);
        Fixture x(video(750, 0));
        QVERIFY(x.started);
        QVERIFY(x.view);
        // 750 s are 12 full minutes and 30 s.
        QCOMPARE(x.words(), QStringLiteral("This computer plays the video in your browser. 12:30 long."));
        QCOMPARE(x.view->findChild<QToolButton *>(QStringLiteral("academy-video-close"))->toolTip(),
                 QStringLiteral("Close the video"));
        QVERIFY(x.view->findChild<AcademyCover *>());
        QVERIFY(!x.view->findChild<QWidget *>(QStringLiteral("academy-play-mark")));

        // A pass close to its end is renewed before the address goes out.
        x.routes.setPassLife(200000);
        // Forces a new pass with the short life. With 200 s to go it already counts as not fresh,
        // which sets up the renewal the click has to make.
        runTask(x.library->renewPass(true), 10000);
        QVERIFY(!x.library->passFresh());
        // The longer life has to be set before the click, or the renewed pass would be as short as
        // the last one.
        x.routes.setPassLife(15 * 60 * 1000);
        const int issued = x.routes.passesIssued();
        x.outside()->click();
        QTRY_COMPARE(x.handed.size(), 1);
        // Exactly one pass more: the click renews once.
        QCOMPARE(x.routes.passesIssued(), issued + 1);
        const QUrlQuery query(x.handed.first());
        QCOMPARE(query.queryItemValue(QStringLiteral("k"), QUrl::FullyDecoded), QString(QStringLiteral("a/") + kId + QStringLiteral("/video")));
        // The address must carry the pass issued last, not the one it replaced.
        QCOMPARE(query.queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded), x.routes.pass());
        // The view stays as it was, the action may be used again, and no place is recorded.
        QTRY_VERIFY(x.outside()->isEnabled());
        QCOMPARE(x.words(), QStringLiteral("This computer plays the video in your browser. 12:30 long."));
        x.outside()->click();
        QTRY_COMPARE(x.handed.size(), 2);
        // What is watched in the browser does not come back to the library, so the place stays at
        // 0 after two openings.
        QCOMPARE(x.library->placeOf(x.library->books()->first()), qint64(0));
        QVERIFY(!x.view->playsHere());
        QCOMPARE(x.made, 0);
        QVERIFY(!x.view->findChild<QWidget *>(QStringLiteral("academy-video-retry")));
        // Put back before the loop, so that nothing is added to the list while it is walked. The
        // loop then checks that no pass reached the log.
        qInstallMessageHandler(earlier);
        for (const QString &message : std::as_const(g_messages))
            QVERIFY2(!message.contains(QStringLiteral("pass-")), qPrintable(message));
    }

    void aBrowserThatDoesNotOpenOrNoPassSaysSo()
    {
        Fixture x(video(90, 0));
        x.browserOpens = false;
        x.outside()->click();
        QTRY_COMPARE(x.words(), QStringLiteral("This video could not be opened. Try again."));
        QTRY_VERIFY(x.outside()->isEnabled());

        // No pass can be had: the browser is never asked.
        Fixture y(video(90, 0));
        // With a life of 1000 ms even a newly issued pass is not fresh, so renewing cannot help
        // and the click has to end in the sentence.
        y.routes.setPassLife(1000);
        runTask(y.library->renewPass(true), 10000);
        y.outside()->click();
        QTRY_COMPARE(y.words(), QStringLiteral("This video could not be opened. Try again."));
        QVERIFY(y.handed.isEmpty());
    }

    // The rows stand on both sides of each limit. A place counts from 3 s in, and as long as more
    // than 3 s remain: 96 of 100 leaves 4 s and is taken up, 97 leaves 3 s and starts over.
    void theVideoStartsAtTheSavedPlace_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("saved");
        QTest::addColumn<qint64>("start");
        QTest::newRow("2 s in: from the start") << 750 << 2 << qint64(0);
        QTest::newRow("3 s in: at 3 s") << 750 << 3 << qint64(3);
        QTest::newRow("96 of 100 s: at 96 s") << 100 << 96 << qint64(96);
        QTest::newRow("97 of 100 s: from the start") << 100 << 97 << qint64(0);
        QTest::newRow("never watched") << 100 << 0 << qint64(0);
    }
    void theVideoStartsAtTheSavedPlace()
    {
        QFETCH(int, length);
        QFETCH(int, saved);
        QFETCH(qint64, start);
        Fixture x(video(length, saved), true);
        QVERIFY(x.view->playsHere());
        // The spinner shows while the player gets ready.
        QTRY_COMPARE(x.players.size(), 1);
        FakeVideoPlayer *player = x.players.first();
        QVERIFY(x.view->findChild<QWidget *>(QStringLiteral("academy-video-spinner"))->isVisible());
        QVERIFY(!x.view->findChild<QWidget *>(QStringLiteral("academy-video-outside")));
        // Until the player is ready it gets no other command; seek and play have to wait for the
        // readiness.
        QCOMPARE(player->commands, QStringList{QStringLiteral("initialise")});
        QCOMPARE(QUrlQuery(player->address).queryItemValue(QStringLiteral("k"), QUrl::FullyDecoded),
                 QString(QStringLiteral("a/") + kId + QStringLiteral("/video")));
        player->readiness()->settle();
        QStringList expected{QStringLiteral("initialise")};
        // A start at 0 sends no seek at all. Otherwise the seek comes before the play and is in
        // milliseconds: 96 s gives "seek 96000".
        if (start > 0)
            expected.append(QStringLiteral("seek %1").arg(start * 1000));
        expected.append(QStringLiteral("play"));
        QTRY_COMPARE(player->commands, expected);
        // The place taken up counts as kept already, so later reports are measured from it.
        QCOMPARE(x.view->keptSecond(), start);
        QTRY_VERIFY(player->picture()->isVisible());
        QVERIFY(!x.view->findChild<QWidget *>(QStringLiteral("academy-video-spinner"))->isVisible());
        QVERIFY(x.view->message().isEmpty());
    }

    // While playing, a place is kept once it is 30 s or more from the last one, in either
    // direction; a pause keeps it at once if the second is a new one, and the end keeps the full
    // length. Milliseconds are cut to whole seconds, so 61'500 gives 61.
    void placesAreRecordedAsTheMemberWatches()
    {
        Fixture x(video(750, 0), true);
        FakeVideoPlayer *player = x.playing();
        QVERIFY(player);
        struct Report {
            qint64 ms;
            bool playing;
            bool ended;
            qint64 kept;
        };
        const QList<Report> reports{
            {10'000, true, false, 0},   // under 30 s from the last place
            {29'900, true, false, 0},
            {30'000, true, false, 30},  // 30 s moved
            {59'000, true, false, 30},
            {61'500, false, false, 61}, // a pause
            {61'500, false, false, 61}, // still paused: nothing new
            {61'800, true, false, 61},
            {61'900, false, false, 61}, // a pause at the last recorded second records nothing
            {62'000, true, false, 61},
            {200'000, true, false, 200}, // a jump of 30 s or more, at the next report
            {170'000, true, false, 170}, // and backwards
            {750'000, false, true, 750}, // the end: the full length
        };
        for (const Report &r : reports) {
            player->report(r.ms, r.playing, r.ended);
            // Read straight after the report, so the view has to keep the place within the report
            // and not in a later turn of the loop.
            QCOMPARE(x.view->keptSecond(), r.kept);
        }
        // The 0 is the place at the start. Reports that kept nothing new leave no entry, so 61
        // stands there once.
        QCOMPARE(x.recorded, (QList<qint64>{0, 30, 61, 200, 170, 750}));
        // Asks for at least one request, not one for each place.
        QTRY_VERIFY(x.server.count(QStringLiteral("POST"), QStringLiteral("/api/academy")) >= 1);
    }

    // The first column is a keyword the test branches on, the second the sentence the member
    // reads. Three different causes share one sentence.
    void failuresSaySoAndTryAgainOpensAgain_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("sentence");
        const QString unplayable = QStringLiteral("This video could not be played here.");
        QTest::newRow("no fresh pass") << QStringLiteral("pass") << QStringLiteral("This video could not be opened. Try again.");
        QTest::newRow("the player cannot be made") << QStringLiteral("make") << unplayable;
        QTest::newRow("it cannot be initialised") << QStringLiteral("initialise") << unplayable;
        QTest::newRow("it cannot start") << QStringLiteral("play") << unplayable;
        QTest::newRow("it stops while playing")
            << QStringLiteral("report") << QStringLiteral("This video stopped. Check the connection and try again.");
    }
    void failuresSaySoAndTryAgainOpensAgain()
    {
        QFETCH(QString, failure);
        QFETCH(QString, sentence);
        Fixture x(video(750, 0), true);
        if (failure == QStringLiteral("make")) {
            // The fixture opened the view while players could still be made, so the view is opened
            // again to meet the failure.
            x.unmakeable = true;
            startDetached(x.view->open());
        } else {
            QTRY_COMPARE(x.players.size(), 1);
            FakeVideoPlayer *player = x.players.first();
            // Set before the player is settled, since the view sends "play" as soon as it is
            // ready.
            player->failing = failure == QStringLiteral("play");
            if (failure == QStringLiteral("pass")) {
                // Opened again once no fresh pass can be had: nothing is made.
                x.routes.setPassLife(1000);
                runTask(x.library->renewPass(true), 10000);
                startDetached(x.view->open());
                // Opening again lets the first player go before it is known whether a new one can
                // be had, so none is left.
                QTRY_VERIFY(x.players.isEmpty());
            } else if (failure == QStringLiteral("initialise")) {
                // Settling with a text means that the initialisation failed.
                player->readiness()->settle(QStringLiteral("Unreadable."));
            } else {
                player->readiness()->settle();
                // The report has to reach a player that was already told to play; an error before
                // that would be another case.
                QTRY_VERIFY(player->commands.contains(QStringLiteral("play")));
                if (failure == QStringLiteral("report")) {
                    player->report(5000, false, false, QStringLiteral("Lost."));
                    // A later error does not replace the sentence.
                    player->report(5000, false, false, QStringLiteral("Lost again."));
                }
            }
        }
        QTRY_COMPARE(x.view->message(), sentence);
        QCOMPARE(x.view->findChild<DezText *>(QStringLiteral("academy-video-words"))->text(), sentence);
        auto *retry = x.view->findChild<QPushButton *>(QStringLiteral("academy-video-retry"));
        QVERIFY(retry);
        QTRY_VERIFY(retry->isVisible() && retry->isEnabled());
        QVERIFY(!x.view->findChild<QWidget *>(QStringLiteral("academy-video-spinner"))->isVisible());

        // "Try again" lets the earlier player go and opens the video with a new one.
        x.routes.setPassLife(15 * 60 * 1000);
        x.unmakeable = false;
        // The attempts so far differ from row to row, so the next one is counted from here.
        const int made = x.made;
        retry->click();
        QTRY_COMPARE(x.made, made + 1);
        QCOMPARE(x.players.size(), 1);
        QVERIFY(x.view->message().isEmpty());
        x.players.first()->readiness()->settle();
        QTRY_VERIFY(x.players.first()->playing());
        QVERIFY(x.view->message().isEmpty());
    }

    // An empty failure settles the late player as ready, any other text as failed; each is tried
    // after a newer player and after the close.
    void lateInitialisationsChangeNothing_data()
    {
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("failure");
        QTest::newRow("after a newer player, ready") << false << QString();
        QTest::newRow("after a newer player, failed") << false << QStringLiteral("Unreadable.");
        QTest::newRow("after the close, ready") << true << QString();
        QTest::newRow("after the close, failed") << true << QStringLiteral("Unreadable.");
    }
    void lateInitialisationsChangeNothing()
    {
        QFETCH(bool, closed);
        QFETCH(QString, failure);
        Fixture x(video(750, 40), true);
        QTRY_COMPARE(x.players.size(), 1);
        // Held as a shared pointer, so the readiness can still be settled after its player is
        // gone.
        const std::shared_ptr<VideoReadiness> first = x.players.first()->readiness();
        if (closed) {
            QTest::keyClick(x.view, Qt::Key_Escape);
            QTRY_VERIFY(!x.view);
            QTRY_VERIFY(x.players.isEmpty());
            first->settle(failure);
            // Gives whatever waits on the readiness its turn before the test claims that nothing
            // happened.
            QCoreApplication::processEvents();
            QCOMPARE(x.made, 1);
            return;
        }
        startDetached(x.view->open());
        QTRY_COMPARE(x.made, 2);
        QCOMPARE(x.players.size(), 1); // the first one was let go
        FakeVideoPlayer *second = x.players.first();
        first->settle(failure);
        QCoreApplication::processEvents();
        QVERIFY(x.view->message().isEmpty());
        QCOMPARE(second->commands, QStringList{QStringLiteral("initialise")});
        // The item was left at 40 s, yet nothing is kept so far: the place is taken up when the
        // player is ready, and the late answer of the first one does not count.
        QCOMPARE(x.view->keptSecond(), qint64(0));
        QVERIFY(x.view->findChild<QWidget *>(QStringLiteral("academy-video-spinner"))->isVisible());
        second->readiness()->settle();
        QTRY_COMPARE(second->commands,
                     (QStringList{QStringLiteral("initialise"), QStringLiteral("seek 40000"), QStringLiteral("play")}));
    }

    // Space and K both switch between play and pause, and the arrows move by 10 s: from 100 s
    // right gives 110, then left twice gives 90.
    void keysPlayPauseAndMoveThePlace()
    {
        Fixture x(video(750, 0), true);
        FakeVideoPlayer *player = x.playing();
        QVERIFY(player);
        QTRY_VERIFY(player->playing());
        player->report(100'000, true);
        QTest::keyClick(x.view, Qt::Key_Space);
        QVERIFY(!player->playing());
        QTest::keyClick(x.view, Qt::Key_K);
        QVERIFY(player->playing());
        QTest::keyClick(x.view, Qt::Key_Right);
        QCOMPARE(player->position(), qint64(110'000));
        QTest::keyClick(x.view, Qt::Key_Left);
        QTest::keyClick(x.view, Qt::Key_Left);
        QCOMPARE(player->position(), qint64(90'000));
        // A held key acts once.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
        QCoreApplication::sendEvent(x.view, &down);
        // The last argument marks the event as a repeat of a held key. Only the press before it
        // moves the place, from 90 s to 80 s.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(x.view, &repeat);
        QCOMPARE(player->position(), qint64(80'000));
        // Within the video.
        player->report(745'000, true);
        QTest::keyClick(x.view, Qt::Key_Right);
        QCOMPARE(player->position(), qint64(750'000));
        player->report(4000, true);
        QTest::keyClick(x.view, Qt::Key_Left);
        QCOMPARE(player->position(), qint64(0));
    }

    void theCloseRecordsWhereTheMemberLeft()
    {
        Fixture x(video(750, 0), true);
        FakeVideoPlayer *player = x.playing();
        QVERIFY(player);
        player->report(40'000, true);
        QCOMPARE(x.view->keptSecond(), qint64(40));
        // 52.7 s is less than 30 s from the 40 kept before, so watching alone does not keep it;
        // the close has to, and cuts it to 52.
        player->report(52'700, true);
        // Counted before the close, as the place kept at 40 s may have been sent already.
        const int posts = x.server.count(QStringLiteral("POST"), QStringLiteral("/api/academy"));
        QTest::keyClick(x.view, Qt::Key_Escape);
        QTRY_VERIFY(!x.view);
        QVERIFY(x.players.isEmpty());
        QTRY_COMPARE(x.library->placeOf(x.library->books()->first()), qint64(52));
        QTRY_VERIFY(x.server.count(QStringLiteral("POST"), QStringLiteral("/api/academy")) > posts);
    }

    // Uses the view that hands over to the browser, so no player takes part in the keys or in the
    // place that is sent.
    void escapeClosesAndPlacesLeaveOnTheWayOut()
    {
        Fixture x(video(90, 0));
        const AcademyBook book = x.library->books()->first();
        // A place recorded elsewhere leaves at once when the application goes to the background.
        x.library->turned(book, 30);
        AppLifecycle::instance().notify(AppLifecycleState::hidden);
        QTRY_COMPARE(x.server.count(QStringLiteral("POST"), QStringLiteral("/api/academy")), 1);
        // The lifecycle is shared by the whole program; left hidden, it would carry over into the
        // next test.
        AppLifecycle::instance().reset();
        QTest::keyClick(x.view, Qt::Key_Right); // handled, nothing to move
        QVERIFY(x.view);
        QTest::keyClick(x.view, Qt::Key_Escape);
        // A depth of 1 is the root page alone, so the view was taken off the stack and not just
        // hidden.
        QTRY_COMPARE(x.stack.depth(), 1);
        QTRY_VERIFY(!x.view);
    }
};

// The class with Q_OBJECT stands in a .cpp file, so its moc output is included below, after the
// class it needs to see.
DEZ_TEST_MAIN(AcademyVideoTest)
#include "academy_video_test.moc"
