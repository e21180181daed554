/*
 * Tests the reply attachment from its controller up to its widgets, with the microphone, the voice
 * player, the file dialog and the server replaced by fakes. One fixture builds a signed-in store
 * and puts the fakes into process-wide hooks; the other opens the GIF window on a host widget and
 * counts the requests that pass through a wrapped fetch function. Tests act on the controller or
 * click the widgets, then compare drafts, notices, tiles and the requests the server logged.
 * Because the hooks are shared by the whole process, fixtures must not overlap, and each one puts
 * the hooks back when it is destroyed. Where a result arrives through a timer or the network, the
 * test polls for it before it checks anything that depends on it.
 */
#include "kelvaro_workspace/ui/feed/kelvaro_feed_reply_media.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/chat/chat_voice_player.h"
#include "kelvaro_workspace/core/chat/chat_voice_recorder.h"
#include "kelvaro_workspace/core/feed/feed_media.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"

#include "testing/announcements.h"
#include "testing/routes/feed_upload_routes.h"
#include "testing/routes/gif_routes.h"
#include "testing/routes/media_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// A recorder that hands back the note it was given, or refuses the microphone.
class ReplyRecorder : public ChatVoiceRecorder {
public:
    ReplyRecorder(std::shared_ptr<QList<ChatOutgoing>> notes, bool allow)
        : m_notes(std::move(notes))
        , m_allow(allow)
    {
    }
    QCoro::Task<bool> allowed() override { co_return m_allow; }
    QCoro::Task<> start() override
    {
        ++starts;
        co_return;
    }
    // The next note the test put in, or none (too short).
    QCoro::Task<std::optional<ChatOutgoing>> stop() override
    {
        if (m_notes->isEmpty())
            co_return std::nullopt;
        co_return m_notes->takeFirst();
    }
    QCoro::Task<> cancel() override
    {
        ++cancels;
        co_return;
    }
    static inline int starts = 0;
    static inline int cancels = 0;

private:
    // Shared with the fixture, so a note that a test appends later still reaches a recorder made
    // by the factory.
    std::shared_ptr<QList<ChatOutgoing>> m_notes;
    bool m_allow;
};

// Keeps what it was asked to play and plays nothing.
class ReplyPlayer : public ChatVoicePlayer {
public:
    void toggle(const QString &key, const QUrl &address) override
    {
        // Recorded before the state changes, so a pause counts as a toggle as much as a start
        // does.
        toggles.append({key, address});
        ChatVoiceState now = state();
        if (now.key == key) {
            // The key already held only flips between playing and paused; another key takes the
            // player over and starts from zero, which is how one voice line silences the other.
            now.playing = !now.playing;
        } else {
            now = ChatVoiceState{key, true, 0, 0};
        }
        setState(now);
    }
    // The empty state holds no key, which is how a test sees that the player let go of the draft.
    void stop() override { setState({}); }
    void seek(qint64) override {}
    QList<std::pair<QString, QUrl>> toggles;
};

// Answers in place of the open-file dialog. With `path` left unset it acts like a member who
// closes the dialog without choosing.
class ReplyGifPicker : public FeedGifFilePicker {
public:
    QCoro::Task<std::optional<QString>> gif(QWidget *) override
    {
        ++asked;
        co_return path;
    }
    std::optional<QString> path;
    int asked = 0;
};

// A minimal GIF header of the given logical size, padded to `bytes`.
QByteArray replyGif(int width, int height, int bytes = 64)
{
    QByteArray gif("GIF89a");
    // Width and height are 16-bit values with the low byte first: 40 by 30 becomes 28 00 1E 00 in
    // hex. With the six signature bytes that makes ten bytes.
    gif.append(char(width & 0xFF)).append(char(width >> 8)).append(char(height & 0xFF)).append(char(height >> 8));
    // The default of 64 adds 54 zero bytes. A `bytes` below ten adds none, so the header is never
    // cut short.
    gif.append(QByteArray(std::max(0, bytes - int(gif.size())), '\0'));
    return gif;
}

// A signed-in store with the feed's limits loaded, and a controller wired to the fakes. The hooks
// hold plain pointers to members of this object, so only one may live at a time and it must
// outlast whatever uses them.
struct ReplyFixture {
    explicit ReplyFixture(bool allow = true)
    {
        MediaRoutes media;
        // The tests' numbers rest on these two limits: a recording is ended shortly before 60000
        // ms, and a GIF of 1048577 bytes is one byte too large.
        media.feedLimits = QJsonObject{{QStringLiteral("voiceMs"), 60000}, {QStringLiteral("gifBytes"), 1048576}};
        mediaRoutes = &addMediaRoutes(store.server, media);
        FeedUploadRoutes upload;
        // The upload routes work with the media routes, so those are added first and their address
        // passed on.
        upload.media = mediaRoutes;
        uploads = &addFeedUploadRoutes(store.server, upload);
        store.signIn();
        // Run to its end before the controller is made, so a test can read the limits at once
        // without waiting for the server.
        runTask(FeedMediaBook::of(store.store.get())->ensure());
        // The factory holds its own reference to the list, so each recorder it makes takes the
        // next note from the same queue.
        setChatVoiceRecorderFactory([notes = notes, allow] { return std::make_unique<ReplyRecorder>(notes, allow); });
        setChatVoicePlayer(&player);
        setFeedGifFilePicker(&picker);
        // Elapsed time is whatever the test writes into `elapsed`, so the one-minute limit is
        // reached without waiting a minute. The controller's tick timer still runs in real time.
        FeedReplyAttach::reading() = [this](const QElapsedTimer &) { return elapsed; };
        attach = std::make_unique<FeedReplyAttach>(store.store.get());
    }
    ~ReplyFixture()
    {
        // The controller goes first, while the store, the player and the hooks it may use are
        // still there. The hooks are then cleared before the members they point to are destroyed.
        attach.reset();
        setChatVoiceRecorderFactory({});
        setChatVoicePlayer(nullptr);
        setFeedGifFilePicker(nullptr);
        // A stopwatch that was never started reads as 0, since QElapsedTimer gives no defined
        // value for elapsed() when it is invalid.
        FeedReplyAttach::reading() = [](const QElapsedTimer &watch) { return watch.isValid() ? watch.elapsed() : 0; };
    }

    // Members are destroyed in reverse order, so the temporary folders outlive the store declared
    // below them.
    TempFolders folders;
    std::shared_ptr<QList<ChatOutgoing>> notes = std::make_shared<QList<ChatOutgoing>>();
    StoreFixture store;
    MediaRoutes *mediaRoutes = nullptr;
    FeedUploadRoutes *uploads = nullptr;
    ReplyPlayer player;
    ReplyGifPicker picker;
    qint64 elapsed = 0;
    std::unique_ptr<FeedReplyAttach> attach;
};

// A recorded note as the recorder hands it over: AAC in an MP4 box, made by ffmpeg.
ChatOutgoing recordedClip(const QString &folder, double seconds)
{
    // The length is part of the name, so clips of 1.5 and 2.5 seconds in one folder do not
    // overwrite each other.
    const QString path = folder + QStringLiteral("/clip-%1.m4a").arg(seconds);
    QProcess maker;
    // Makes a plain 440 Hz tone. The arguments go to the program as a list with no shell between,
    // so a folder name with spaces needs no quoting.
    maker.start(QStringLiteral("ffmpeg"),
                {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                 QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("sine=frequency=440:sample_rate=16000:duration=%1").arg(seconds), QStringLiteral("-c:a"),
                 QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("16k"), QStringLiteral("-y"), path});
    // The length is given in milliseconds, 1.5 seconds as 1500. The bytes stay empty until the
    // clip has been read back.
    ChatOutgoing note{QStringLiteral("voice"), QStringLiteral("voice-message.m4a"), QStringLiteral("audio/mp4"), QByteArray(),
                      std::nullopt, std::nullopt, qint64(seconds * 1000), std::nullopt};
    QFile file(path);
    // If ffmpeg is absent, takes over a minute or fails, the note is returned with empty bytes.
    // The caller has to check for that, as the listening test does.
    if (maker.waitForFinished(60000) && maker.exitCode() == 0 && file.open(QIODevice::ReadOnly))
        note.bytes = file.readAll();
    return note;
}

// Gives an equal pick on each call, so a test can choose one and compare the request's fields with
// a fresh one.
FeedGifPick servicePick()
{
    FeedGifPick pick;
    pick.url = QStringLiteral("https://static.klipy.com/a.gif");
    pick.preview = QStringLiteral("https://static.klipy.com/a.jpg");
    pick.small = QStringLiteral("https://static.klipy.com/a-small.gif");
    pick.width = 320;
    pick.height = 240;
    return pick;
}


// The GIF service's one request, counted as it is asked and as its answer comes back; `refusing`
// makes it fail with something that is not a format error.
struct GifCalls {
    // A call that is still waiting or has failed counts in `asked` but not in `answered`, so the
    // difference shows what never came back.
    static inline int asked = 0;
    static inline int answered = 0;
    // Has to be set before the window fixture is built, because the window searches as soon as it
    // opens. The fixture's destructor turns it off again.
    static inline bool refusing = false;
    // The fetch function that was installed before the counting one; the counting one passes each
    // request on to it.
    static inline FeedGifFetch plain;
};
// Not derived from std::exception, so a handler for that type does not catch it.
struct OtherFailure {};

QCoro::Task<FeedGifAnswer> countedGifFetch(QUrl address)
{
    // Counted before the first wait, so a test can compare `asked` right after a click, without
    // letting the event loop run.
    ++GifCalls::asked;
    if (GifCalls::refusing)
        throw OtherFailure{};
    FeedGifAnswer answer = co_await GifCalls::plain(std::move(address));
    ++GifCalls::answered;
    co_return answer;
}

FeedGifLibrary gifLibrary()
{
    return FeedGifLibrary{demoGifKey(), demoGifCustomer(), QStringLiteral("medium")};
}

// The GIF window over the double's GIF service, opened on a host window.
struct GifWindowFixture {
    // `adjust` runs after the server has an origin but before the routes are added and the window
    // opens, so it can change the GIF list or prepare a reply for the very first search.
    explicit GifWindowFixture(std::function<void(GifRoutes &, ServerDouble &)> adjust = {})
    {
        server.start();
        GifRoutes routes = demoGifs(server.origin());
        if (adjust)
            adjust(routes, server);
        addGifRoutes(server, routes);
        // Has to be set before the window opens, so that its first search already goes to the
        // double.
        qputenv("KELVARO_GIF_ORIGIN", server.origin().toUtf8());
        GifCalls::asked = GifCalls::answered = 0;
        // Saved before it is replaced. In the other order `plain` would be the counting function
        // itself, which would then call itself without end.
        GifCalls::plain = feedGifFetch();
        feedGifFetch() = countedGifFetch;
        host.resize(900, 800);
        host.show();
        // Comes last because it opens the window, which asks for its first page straight away; the
        // routes, the counters and the host must be ready by then.
        task = std::make_unique<RunningTask>(pick(this));
    }
    ~GifWindowFixture()
    {
        // A test may end with the window still open. Rejecting it lets the waiting coroutine
        // return, so finish() has something to finish.
        if (window())
            window()->reject();
        // The coroutine writes into this fixture through a plain pointer, so it must be over
        // before the members go.
        task->finish();
        feedGifFetch() = GifCalls::plain;
        GifCalls::refusing = false;
        qunsetenv("KELVARO_GIF_ORIGIN");
    }
    static QCoro::Task<> pick(GifWindowFixture *self)
    {
        auto showing = showFeedGifPicker(&self->host, gifLibrary());
        self->choice = co_await std::move(showing);
        // Set after `choice`, so a test that waits for `closed` can read the choice at once.
        self->closed = true;
    }
    QDialog *window() const { return host.findChild<QDialog *>(QStringLiteral("feed-gif-window")); }
    // Gives null when the window is not open or has no such part, and also when the part is not of
    // type T.
    template <typename T = QAbstractButton>
    T *part(const QString &key) const { return window() ? window()->findChild<T *>(key) : nullptr; }
    QList<LoggedRequest> searches() const
    {
        QList<LoggedRequest> found;
        // The double logs its other requests too; only those to the GIF service's search interface
        // are kept, in the order they came.
        for (const LoggedRequest &request : server.requests())
            if (request.path.startsWith(u"/api/v1/"))
                found.append(request);
        return found;
    }
    // The names of the tiles shown, in grid order.
    QStringList tiles() const
    {
        QStringList names;
        // Tiles are named feed-gif-0, feed-gif-1 and so on. The count ends at the first one
        // missing or hidden, so tiles kept but hidden after a shorter result are left out; without
        // a window the list is empty.
        for (int i = 0; window(); ++i) {
            auto *tile = part(QStringLiteral("feed-gif-%1").arg(i));
            if (!tile || tile->isHidden())
                break;
            names.append(tile->accessibleName());
        }
        return names;
    }

    ServerDouble server;
    QWidget host;
    std::unique_ptr<RunningTask> task;
    // Stays empty both while the window is open and when it closed without a choice; `closed`
    // tells the two apart.
    std::optional<FeedGifChoice> choice;
    bool closed = false;
};

} // namespace

// Each test slot builds its own fixture. A slot whose name ends in _data supplies the rows for the
// slot of the same name, which runs once for each row.
class FeedReplyMediaTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theServerTurnsReplyMediaOn()
    {
        ReplyFixture x;
        QVERIFY(x.attach->on());
        QCOMPARE(x.attach->limitMs(), 60000);
    }

    void aRecordingNobodyStopsEndsBeforeTheLimit()
    {
        ReplyFixture x;
        runTask(x.attach->record());
        QVERIFY(x.attach->recording());
        // One millisecond short of the cut-off, which lies 300 ms before the limit: 60000 - 300 =
        // 59700.
        x.elapsed = 59699;
        QSignalSpy changes(x.attach.get(), &FeedReplyAttach::changed);
        // Waiting for a change shows that a tick has seen 59699. Without it the next check would
        // pass before the controller had looked at the time.
        QTRY_VERIFY(changes.size() >= 1);
        QVERIFY(x.attach->recording());
        x.elapsed = 59700;
        // The next tick, at most about 200 ms away, sees 59700 and ends the recording; nobody
        // calls stop().
        QTRY_VERIFY(!x.attach->recording());
        QTRY_VERIFY(!x.attach->preparing());
        // The fake recorder had nothing to give: too short.
        QCOMPARE(x.attach->notice(), QStringLiteral("Hold on a little longer to record a voice note."));
        QVERIFY(!x.attach->draft());
    }

    void startingARecordingDropsTheGifAndCancellingLeavesNothing()
    {
        ReplyFixture x;
        x.attach->choose(servicePick());
        QVERIFY(x.attach->draft() && x.attach->draft()->pick);
        runTask(x.attach->record());
        QVERIFY(!x.attach->draft());
        runTask(x.attach->cancel());
        QVERIFY(!x.attach->recording());
        QVERIFY(!x.attach->draft());
        // A cancelled recording is not a failure, so unlike one that is too short it leaves no
        // sentence.
        QVERIFY(x.attach->notice().isEmpty());
    }

    void aRefusedMicrophoneSaysSo()
    {
        ReplyFixture x(false);
        runTask(x.attach->record());
        QVERIFY(!x.attach->recording());
        QCOMPARE(x.attach->notice(),
                 QStringLiteral("Allow the microphone for Kelvaro Dez in your device's settings to record a voice note."));
    }

    void deviceGifs_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("taken");
        QTest::newRow("a GIF") << replyGif(40, 30) << QString() << true;
        QTest::newRow("not a GIF") << QByteArray("PNG not a gif at all") << QStringLiteral("Choose a GIF.") << false;
        // One byte over the 1048576 allowed. The header is valid, so the size alone is what gets
        // it refused.
        QTest::newRow("too large") << replyGif(40, 30, 1048577) << QStringLiteral("This GIF is too large. The limit is 1 MB.") << false;
    }
    void deviceGifs()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, notice);
        QFETCH(bool, taken);
        ReplyFixture x;
        x.attach->choose(servicePick()); // a draft from before
        const QString path = x.folders.support() + QStringLiteral("/picked.gif");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        x.picker.path = path;
        runTask(x.attach->gifFromDevice());
        QCOMPARE(x.attach->notice(), notice);
        QVERIFY(!x.attach->preparing());
        // The draft is there in each row: either the new file, or the service GIF chosen before
        // it.
        QCOMPARE(bool(x.attach->draft()->file), taken);
        QCOMPARE(bool(x.attach->draft()->pick), !taken); // a refused file keeps the draft before it
    }

    void choosingNothingChangesNothing()
    {
        ReplyFixture x;
        QSignalSpy changes(x.attach.get(), &FeedReplyAttach::changed);
        runTask(x.attach->gifFromDevice());
        QCOMPARE(x.picker.asked, 1);
        // Closing the dialog must not even announce a change, so nothing is redrawn for it.
        QCOMPARE(changes.size(), 0);
        QVERIFY(!x.attach->draft());
    }

    void aFileIsUploadedOnceAServiceGifNever()
    {
        ReplyFixture x;
        x.attach->choose(servicePick());
        const QJsonObject gif = runTask(x.attach->fields(x.store.store->api()));
        // A GIF of the service travels as its description under "gif", and nothing is stored on
        // the server.
        QCOMPARE(gif, (QJsonObject{{QStringLiteral("gif"), servicePick().json()}}));
        QVERIFY(x.uploads->stored.isEmpty());

        const QString path = x.folders.support() + QStringLiteral("/picked.gif");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(replyGif(40, 30));
        file.close();
        x.picker.path = path;
        runTask(x.attach->gifFromDevice());
        const QJsonObject first = runTask(x.attach->fields(x.store.store->api()));
        // The first call keeps the storage key in the draft; the second answers from it, so the
        // server still holds one upload and both requests name the same media.
        const QJsonObject second = runTask(x.attach->fields(x.store.store->api()));
        QCOMPARE(x.uploads->stored.size(), 1);
        QCOMPARE(first, second);
        QCOMPARE(first.value(u"media").toString(), x.uploads->stored.constFirst());
    }

    void listeningWritesTheNoteOnceAndFollowsTheDraft()
    {
        ReplyFixture x;
        x.attach->choose(servicePick());
        runTask(x.attach->hear()); // not a voice note: nothing plays
        QVERIFY(x.player.toggles.isEmpty());

        const ChatOutgoing first = recordedClip(x.folders.support(), 1.5);
        const ChatOutgoing second = recordedClip(x.folders.support(), 2.5);
        // Stops here with the cause named, instead of failing further down with a misleading
        // notice about the recording.
        QVERIFY2(!first.bytes.isEmpty() && !second.bytes.isEmpty(), "ffmpeg made no clip");
        // Queued in this order, the first recording takes the 1.5 second clip and the later one
        // the 2.5 second clip.
        x.notes->append(first);
        x.notes->append(second);
        runTask(x.attach->record());
        runTask(x.attach->stop());
        QVERIFY2(x.attach->draft() && x.attach->draft()->file, qPrintable(x.attach->notice()));
        QVERIFY(!x.attach->heardCopy()); // written only once the member listens
        runTask(x.attach->hear());
        const QString copy = x.attach->heardCopy().value_or(QString());
        // The copy lies in the temporary folder, joined by the platform, not with a backslash.
        QCOMPARE(QFileInfo(copy).absolutePath(), QDir(x.folders.temporary()).absolutePath());
        QVERIFY(QFileInfo(copy).fileName().startsWith(u"kelvaro-voice-note-"));
        QVERIFY(copy.endsWith(u".m4a"));
        // The draft plays under one fixed key, whichever note it holds, so the player treats a
        // second listen as a pause.
        QCOMPARE(x.player.toggles.constLast(), (std::pair{FeedReplyAttach::kDraftKey, QUrl::fromLocalFile(copy)}));
        QVERIFY(x.player.state().playing);
        runTask(x.attach->hear()); // the same note pauses, and is not written again
        QVERIFY(!x.player.state().playing);
        QCOMPARE(x.attach->heardCopy(), std::optional<QString>(copy));
        runTask(x.attach->hear());
        QVERIFY(x.player.state().playing);

        // A new recording drops the copy; listening then plays the new note.
        runTask(x.attach->record());
        // The file is deleted and the player let go as the recording starts, not only once a new
        // note is ready.
        QVERIFY(!QFile::exists(copy));
        QVERIFY(!x.player.state().key);
        runTask(x.attach->stop());
        runTask(x.attach->hear());
        const QString again = x.attach->heardCopy().value_or(QString());
        QVERIFY(again != copy);
        QFile heard(again);
        QVERIFY(heard.open(QIODevice::ReadOnly));
        // The queue's second clip is the draft now, so equal bytes prove that the new note was
        // written and not the old one kept.
        QCOMPARE(heard.readAll(), x.attach->draft()->file->bytes);
        x.attach->clear();
        QVERIFY(!QFile::exists(again));
    }

    void afterDisposeNothingChanges()
    {
        ReplyFixture x;
        QSignalSpy changes(x.attach.get(), &FeedReplyAttach::changed);
        // The spy is already listening, so dispose() itself must stay silent as well.
        x.attach->dispose();
        x.attach->choose(servicePick());
        runTask(x.attach->record());
        QCOMPARE(changes.size(), 0);
        QVERIFY(!x.attach->draft());
        QVERIFY(!x.attach->recording());
    }

    void replyGifBoxes_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QSize>("box");
        // The aspect of 10 is held to 3. At 180 high that would be 540 wide, so the width is cut
        // to 240 and the height becomes 240 / 3 = 80.
        QTest::newRow("very wide") << 1000 << 100 << QSize(240, 80);
        // The aspect of 0.1 is raised to 0.5, which gives 180 * 0.5 = 90 wide.
        QTest::newRow("very tall") << 100 << 1000 << QSize(90, 180);
        // Without a size there is no aspect to divide by; the full box of 240 by 180 is expected.
        QTest::newRow("no size") << 0 << 0 << QSize(240, 180);
    }
    void replyGifBoxes()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QSize, box);
        QCOMPARE(feedReplyGifBox(width, height), box);
    }

    void theRowShowsWhatTheControllerHolds()
    {
        ReplyFixture x;
        QWidget host;
        // The host owns the row and is declared after the fixture, so the row is gone before the
        // controller it follows.
        auto *row = new FeedReplyAttachRow(x.attach.get(), true, &host);
        host.show();
        QVERIFY(!row->isVisible()); // nothing to show takes no room
        runTask(x.attach->record());
        QVERIFY(row->findChild<QWidget *>(QStringLiteral("feed-reply-recording")));
        QTest::mouseClick(row->findChild<QAbstractButton *>(QStringLiteral("feed-reply-voice-cancel")), Qt::LeftButton);
        // The click only starts the cancelling, which runs as a coroutine, so its end has to be
        // waited for.
        QTRY_VERIFY(!x.attach->recording());
        x.attach->choose(servicePick());
        QTRY_VERIFY(row->findChild<QWidget *>(QStringLiteral("feed-reply-attached")));
        auto *remove = row->findChild<QAbstractButton *>(QStringLiteral("feed-reply-attached-remove"));
        QCOMPARE(remove->toolTip(), QStringLiteral("Remove the GIF"));
        QTest::mouseClick(remove, Qt::LeftButton);
        // Removing acts within the click, so the draft is checked at once; hiding the row may take
        // another turn of the event loop.
        QVERIFY(!x.attach->draft());
        QTRY_VERIFY(!row->isVisible());
    }

    // The row's notice is read out when it comes, as a live region, and not again at each redraw.
    void theRowsNoticeIsReadOut()
    {
        ReplyFixture x(false);
        QWidget host;
        auto *row = new FeedReplyAttachRow(x.attach.get(), true, &host);
        host.show();
        // Starts listening before the refusal happens, or the one announcement would be missed.
        Announcements heard;
        runTask(x.attach->record());
        const QString refused = QStringLiteral("Allow the microphone for Kelvaro Dez in your device's settings to record a voice note.");
        QTRY_VERIFY(row->findChild<QWidget *>(QStringLiteral("feed-reply-attach-notice")));
        QCOMPARE(heard.said(), QStringList{refused});
        Q_EMIT x.attach->changed(); // a redraw that keeps the sentence
        QCOMPARE(row->findChild<QWidget *>(QStringLiteral("feed-reply-attach-notice"))->accessibleName(), refused);
        QCOMPARE(heard.said(), QStringList{refused});
    }

    void voiceLinesFollowTheSharedPlayer()
    {
        ReplyFixture x;
        FeedVoiceLine first(QStringLiteral("feed:a"), 4000, [&x] { x.player.toggle(QStringLiteral("feed:a"), QUrl()); });
        FeedVoiceLine second(QStringLiteral("feed:b"), 9000, [&x] { x.player.toggle(QStringLiteral("feed:b"), QUrl()); });
        QCOMPARE(first.timeText(), QStringLiteral("0:04"));
        x.player.toggle(QStringLiteral("feed:a"), QUrl());
        QVERIFY(first.playing());
        x.player.toggle(QStringLiteral("feed:b"), QUrl());
        // The player holds one key at a time, so starting the second line ends the first with no
        // call to it. The first then shows no progress and its own full length again.
        QVERIFY(!first.playing());
        QVERIFY(second.playing());
        QCOMPARE(first.progress(), 0.0);
        QCOMPARE(first.timeText(), QStringLiteral("0:04"));
    }

    void theGifWindowAsksOnlyOnceTypingStops()
    {
        GifWindowFixture x;
        QTRY_COMPARE(x.tiles().size(), 3); // the first search, "meme"
        QCOMPARE(x.searches().constFirst().query.queryItemValue(QStringLiteral("q")), QStringLiteral("meme"));
        QTest::keyClicks(x.part<QLineEdit>(QStringLiteral("feed-gif-search")), QStringLiteral("gold"));
        // Four letters were typed and `asked` still counts only the opening search: each key puts
        // the new search off.
        QCOMPARE(GifCalls::asked, 1);
        QTRY_COMPARE(GifCalls::answered, 2);
        // Two searches in all, "meme" and "gold"; nothing was sent for "g", "go" or "gol".
        QCOMPARE(x.searches().size(), 2);
        QCOMPARE(x.searches().constLast().query.queryItemValue(QStringLiteral("q")), QStringLiteral("gold"));
        QTRY_COMPARE(x.tiles(), QStringList{QStringLiteral("Gold rally")});
        // Asking for the query already shown, or clearing back to the shelf, changes only what differs.
        QTest::keyClick(x.part<QLineEdit>(QStringLiteral("feed-gif-search")), Qt::Key_Return);
        QCOMPARE(GifCalls::asked, 2);
        QTest::mouseClick(x.part(QStringLiteral("feed-gif-clear")), Qt::LeftButton);
        // Clearing does not wait for a pause as typing does; the request is counted within the
        // click.
        QCOMPARE(GifCalls::asked, 3);
        QTRY_COMPARE(x.tiles().size(), 3);
        QCOMPARE(x.searches().constLast().query.queryItemValue(QStringLiteral("q")), QStringLiteral("meme"));
    }

    void aSlowAnswerToAnOlderQueryIsDropped()
    {
        GifWindowFixture x([](GifRoutes &routes, ServerDouble &server) {
            const QJsonObject stale{{QStringLiteral("result"), true},
                                    {QStringLiteral("data"), QJsonObject{{QStringLiteral("data"), QJsonArray{gifItem(
                                        QStringLiteral("stale"), QStringLiteral("Stale meme"), false, server.origin())}},
                                                                         {QStringLiteral("has_next"), false}}}};
            // Answers only the opening search and holds that reply back. The later search for
            // "bull" gets the normal route.
            server.routeOnce(QStringLiteral("GET"), QStringLiteral("/api/v1/") + routes.key + QStringLiteral("/gifs/search"),
                             DoubleReply::json(stale).held());
        });
        // Makes sure the old search is already with the server before the new one is typed, or
        // there would be nothing to overtake.
        QTRY_COMPARE(x.server.heldCount(), 1);
        QTest::keyClicks(x.part<QLineEdit>(QStringLiteral("feed-gif-search")), QStringLiteral("bull"));
        // Return searches at once instead of waiting for the typing to stop.
        QTest::keyClick(x.part<QLineEdit>(QStringLiteral("feed-gif-search")), Qt::Key_Return);
        QTRY_COMPARE(x.tiles(), QStringList{QStringLiteral("Bull run")});
        x.server.releaseAll();
        // The late answer must have arrived before the tiles are compared again; checked earlier,
        // the test would pass without proving anything.
        QTRY_COMPARE(GifCalls::answered, 2);
        QCOMPARE(x.tiles(), QStringList{QStringLiteral("Bull run")});
    }

    void switchingKindsAsksTheSameWordsFromTheFirstPage()
    {
        GifWindowFixture x;
        QTRY_COMPARE(x.tiles().size(), 3);
        QTest::mouseClick(x.part(QStringLiteral("feed-gif-kind-memes")), Qt::LeftButton);
        QCOMPARE(GifCalls::asked, 2);
        QVERIFY(!x.part<QScrollArea>(QStringLiteral("feed-gif-grid"))->isVisible()); // a fresh load empties the grid
        QTRY_COMPARE(GifCalls::answered, 2);
        const LoggedRequest asked = x.searches().constLast();
        QVERIFY(asked.path.endsWith(u"/static-memes/search"));
        QCOMPARE(asked.query.queryItemValue(QStringLiteral("q")), QStringLiteral("meme"));
        QCOMPARE(asked.query.queryItemValue(QStringLiteral("page")), QStringLiteral("1"));
        QTRY_VERIFY(x.part<QLabel>(QStringLiteral("feed-gif-empty")) && x.part<QLabel>(QStringLiteral("feed-gif-empty"))->isVisible());
        QCOMPARE(x.part<QLabel>(QStringLiteral("feed-gif-empty"))->text(), QStringLiteral("No memes for these words."));
        // The kind already chosen asks nothing.
        QTest::mouseClick(x.part(QStringLiteral("feed-gif-kind-memes")), Qt::LeftButton);
        QCOMPARE(GifCalls::asked, 2);
        QTest::mouseClick(x.part(QStringLiteral("feed-gif-shelf-Trending")), Qt::LeftButton);
        QTRY_COMPARE(x.tiles().size(), 3); // every meme is trending
        QVERIFY(x.searches().constLast().path.endsWith(u"/static-memes/trending"));
    }

    void theGridLoadsTheNextPageNearItsEnd()
    {
        GifWindowFixture x([](GifRoutes &routes, ServerDouble &server) {
            routes.gifs = QJsonArray();
            // The window asks for 24 at a time, so 30 GIFs make one full page and a second one of
            // 6.
            for (int i = 0; i < 30; ++i)
                routes.gifs.append(gifItem(QStringLiteral("m%1").arg(i), QStringLiteral("Meme %1").arg(i), false, server.origin()));
        });
        QTRY_COMPARE(x.tiles().size(), 24);
        // The grid can be scrolled only after it has been laid out. Before that the maximum is 0
        // and moving the bar would do nothing.
        QTRY_VERIFY(x.part<QScrollArea>(QStringLiteral("feed-gif-grid"))->verticalScrollBar()->maximum() > 0);
        QScrollBar *bar = x.part<QScrollArea>(QStringLiteral("feed-gif-grid"))->verticalScrollBar();
        bar->setValue(bar->maximum());
        QTRY_COMPARE(x.tiles().size(), 30);
        QCOMPARE(x.searches().constLast().query.queryItemValue(QStringLiteral("page")), QStringLiteral("2"));
        QCOMPARE(x.tiles().constLast(), QStringLiteral("Meme 29"));
        // The last page said there is none further.
        bar->setValue(0);
        // The bar went back to the top first because a scroll bar reports only a changed value;
        // this is a fresh arrival at the end, and it must not ask for a third page.
        bar->setValue(bar->maximum());
        QCOMPARE(GifCalls::asked, 2);
    }

    void theWindowGivesWhatWasChosen_data()
    {
        QTest::addColumn<QString>("press");
        QTest::addColumn<bool>("given");
        QTest::addColumn<bool>("device");
        QTest::addColumn<QString>("picked");
        // Tiles are counted from 0, so this is the second one.
        QTest::newRow("a tile") << QStringLiteral("feed-gif-1") << true << false << QStringLiteral("Stonks meme");
        QTest::newRow("from this device") << QStringLiteral("feed-gif-device") << true << true << QString();
        QTest::newRow("close") << QStringLiteral("feed-gif-close") << false << false << QString();
        QTest::newRow("escape") << QString() << false << false << QString();
    }
    void theWindowGivesWhatWasChosen()
    {
        QFETCH(QString, press);
        QFETCH(bool, given);
        QFETCH(bool, device);
        QFETCH(QString, picked);
        GifWindowFixture x;
        QTRY_COMPARE(x.tiles().size(), 3);
        if (press.isEmpty())
            QTest::keyClick(x.window(), Qt::Key_Escape);
        else
            QTest::mouseClick(x.part(press), Qt::LeftButton);
        QTRY_VERIFY(x.closed);
        QCOMPARE(x.choice.has_value(), given);
        if (!given)
            return;
        QCOMPARE(x.choice->device, device);
        // A device choice carries no pick, since the file itself is chosen later in another
        // dialog.
        QCOMPARE(x.choice->pick.has_value(), !picked.isEmpty());
        if (x.choice->pick) {
            QCOMPARE(x.choice->pick->title, picked);
            QVERIFY(x.choice->pick->url.startsWith(x.server.origin()));
            QVERIFY(x.choice->pick->media().library());
        }
    }

    // A failure that is not the search's own still ends the load: the window is not left waiting.
    void aLoadThatFailsOtherwiseEndsToo()
    {
        // Set before the window opens, so its very first search fails.
        GifCalls::refusing = true;
        GifWindowFixture x;
        QTRY_VERIFY(x.window());
        QCOMPARE(GifCalls::asked, 1);
        // The progress bar goes away although no answer came, and the empty label takes its place.
        QTRY_VERIFY(!x.window()->findChild<QProgressBar *>()->isVisible());
        QVERIFY(x.part<QLabel>(QStringLiteral("feed-gif-empty"))->isVisible());
    }
};

DEZ_TEST_MAIN(FeedReplyMediaTest)
#include "kelvaro_feed_reply_media_test.moc"
