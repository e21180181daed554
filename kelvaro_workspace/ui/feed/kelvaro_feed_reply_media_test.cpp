#include "kelvaro_workspace/ui/feed/kelvaro_feed_reply_media.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/chat/chat_voice_player.h"
#include "kelvaro_workspace/core/chat/chat_voice_recorder.h"
#include "kelvaro_workspace/core/feed/feed_media.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"

#include "testing/routes/feed_upload_routes.h"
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
    std::shared_ptr<QList<ChatOutgoing>> m_notes;
    bool m_allow;
};

// Keeps what it was asked to play and plays nothing.
class ReplyPlayer : public ChatVoicePlayer {
public:
    void toggle(const QString &key, const QUrl &address) override
    {
        toggles.append({key, address});
        ChatVoiceState now = state();
        if (now.key == key) {
            now.playing = !now.playing;
        } else {
            now = ChatVoiceState{key, true, 0, 0};
        }
        setState(now);
    }
    void stop() override { setState({}); }
    void seek(qint64) override {}
    QList<std::pair<QString, QUrl>> toggles;
};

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
    gif.append(char(width & 0xFF)).append(char(width >> 8)).append(char(height & 0xFF)).append(char(height >> 8));
    gif.append(QByteArray(std::max(0, bytes - int(gif.size())), '\0'));
    return gif;
}

struct ReplyFixture {
    explicit ReplyFixture(bool allow = true)
    {
        MediaRoutes media;
        media.feedLimits = QJsonObject{{QStringLiteral("voiceMs"), 60000}, {QStringLiteral("gifBytes"), 1048576}};
        mediaRoutes = &addMediaRoutes(store.server, media);
        FeedUploadRoutes upload;
        upload.media = mediaRoutes;
        uploads = &addFeedUploadRoutes(store.server, upload);
        store.signIn();
        runTask(FeedMediaBook::of(store.store.get())->ensure());
        setChatVoiceRecorderFactory([notes = notes, allow] { return std::make_unique<ReplyRecorder>(notes, allow); });
        setChatVoicePlayer(&player);
        setFeedGifFilePicker(&picker);
        FeedReplyAttach::reading() = [this](const QElapsedTimer &) { return elapsed; };
        attach = std::make_unique<FeedReplyAttach>(store.store.get());
    }
    ~ReplyFixture()
    {
        attach.reset();
        setChatVoiceRecorderFactory({});
        setChatVoicePlayer(nullptr);
        setFeedGifFilePicker(nullptr);
        FeedReplyAttach::reading() = [](const QElapsedTimer &watch) { return watch.isValid() ? watch.elapsed() : 0; };
    }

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
    const QString path = folder + QStringLiteral("/clip-%1.m4a").arg(seconds);
    QProcess maker;
    maker.start(QStringLiteral("ffmpeg"),
                {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                 QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("sine=frequency=440:sample_rate=16000:duration=%1").arg(seconds), QStringLiteral("-c:a"),
                 QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("16k"), QStringLiteral("-y"), path});
    ChatOutgoing note{QStringLiteral("voice"), QStringLiteral("voice-message.m4a"), QStringLiteral("audio/mp4"), QByteArray(),
                      std::nullopt, std::nullopt, qint64(seconds * 1000), std::nullopt};
    QFile file(path);
    if (maker.waitForFinished(60000) && maker.exitCode() == 0 && file.open(QIODevice::ReadOnly))
        note.bytes = file.readAll();
    return note;
}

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

} // namespace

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
        x.elapsed = 59699;
        QSignalSpy changes(x.attach.get(), &FeedReplyAttach::changed);
        QTRY_VERIFY(changes.size() >= 1);
        QVERIFY(x.attach->recording());
        x.elapsed = 59700;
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
        QCOMPARE(bool(x.attach->draft()->file), taken);
        QCOMPARE(bool(x.attach->draft()->pick), !taken); // a refused file keeps the draft before it
    }

    void choosingNothingChangesNothing()
    {
        ReplyFixture x;
        QSignalSpy changes(x.attach.get(), &FeedReplyAttach::changed);
        runTask(x.attach->gifFromDevice());
        QCOMPARE(x.picker.asked, 1);
        QCOMPARE(changes.size(), 0);
        QVERIFY(!x.attach->draft());
    }

    void aFileIsUploadedOnceAServiceGifNever()
    {
        ReplyFixture x;
        x.attach->choose(servicePick());
        const QJsonObject gif = runTask(x.attach->fields(x.store.store->api()));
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
        QVERIFY2(!first.bytes.isEmpty() && !second.bytes.isEmpty(), "ffmpeg made no clip");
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
        QCOMPARE(x.player.toggles.constLast(), (std::pair{FeedReplyAttach::kDraftKey, QUrl::fromLocalFile(copy)}));
        QVERIFY(x.player.state().playing);
        runTask(x.attach->hear()); // the same note pauses, and is not written again
        QVERIFY(!x.player.state().playing);
        QCOMPARE(x.attach->heardCopy(), std::optional<QString>(copy));
        runTask(x.attach->hear());
        QVERIFY(x.player.state().playing);

        // A new recording drops the copy; listening then plays the new note.
        runTask(x.attach->record());
        QVERIFY(!QFile::exists(copy));
        QVERIFY(!x.player.state().key);
        runTask(x.attach->stop());
        runTask(x.attach->hear());
        const QString again = x.attach->heardCopy().value_or(QString());
        QVERIFY(again != copy);
        QFile heard(again);
        QVERIFY(heard.open(QIODevice::ReadOnly));
        QCOMPARE(heard.readAll(), x.attach->draft()->file->bytes);
        x.attach->clear();
        QVERIFY(!QFile::exists(again));
    }

    void afterDisposeNothingChanges()
    {
        ReplyFixture x;
        QSignalSpy changes(x.attach.get(), &FeedReplyAttach::changed);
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
        QTest::newRow("very wide") << 1000 << 100 << QSize(240, 80);
        QTest::newRow("very tall") << 100 << 1000 << QSize(90, 180);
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
        auto *row = new FeedReplyAttachRow(x.attach.get(), true, &host);
        host.show();
        QVERIFY(!row->isVisible()); // nothing to show takes no room
        runTask(x.attach->record());
        QVERIFY(row->findChild<QWidget *>(QStringLiteral("feed-reply-recording")));
        QTest::mouseClick(row->findChild<QAbstractButton *>(QStringLiteral("feed-reply-voice-cancel")), Qt::LeftButton);
        QTRY_VERIFY(!x.attach->recording());
        x.attach->choose(servicePick());
        QTRY_VERIFY(row->findChild<QWidget *>(QStringLiteral("feed-reply-attached")));
        auto *remove = row->findChild<QAbstractButton *>(QStringLiteral("feed-reply-attached-remove"));
        QCOMPARE(remove->toolTip(), QStringLiteral("Remove the GIF"));
        QTest::mouseClick(remove, Qt::LeftButton);
        QVERIFY(!x.attach->draft());
        QTRY_VERIFY(!row->isVisible());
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
        QVERIFY(!first.playing());
        QVERIFY(second.playing());
        QCOMPARE(first.progress(), 0.0);
        QCOMPARE(first.timeText(), QStringLiteral("0:04"));
    }
};

DEZ_TEST_MAIN(FeedReplyMediaTest)
#include "kelvaro_feed_reply_media_test.moc"
