/*
 * Drives NativeChatVoiceRecorder with a fake microphone, a fake clock and temporary folders, so
 * lengths are exact and left files can be listed. Fixture wires them together; a test sets the
 * fake's switches, runs start, moves the clock where the length matters and looks at what stop or
 * cancel gives and leaves behind. The fake writes its file on stop alone, so what is on disk
 * depends on the switches and not on real sound.
 */
#include "kelvaro_workspace/core/chat/chat_voice_recorder.h"

#include "platform/audio_recorder.h"
#include "testing/fake_clock.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// A microphone that writes the given bytes into the file it was asked for, on stop.
class FakeAudioRecorder : public AudioRecorder {
public:
    QCoro::Task<bool> hasPermission() override { co_return granted; }
    QCoro::Task<> start(QString path, AudioRecordFormat format) override
    {
        // Thrown before started is set, as from a device that did not begin to record.
        if (failing)
            throw AudioFailure(QStringLiteral("No microphone."));
        started = path;
        this->format = format;
        co_return;
    }
    QCoro::Task<std::optional<QString>> stop() override
    {
        if (writes) {
            QFile file(started);
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
        }
        // With reportsPath off the recorder has to fall back on the path it kept from start.
        co_return reportsPath ? std::optional<QString>(started) : std::nullopt;
    }
    QCoro::Task<> cancel() override
    {
        ++cancels;
        co_return;
    }

    bool granted = true;
    bool failing = false;
    bool writes = true;
    bool reportsPath = true;
    QByteArray bytes = QByteArray("aac-bytes");
    QString started;
    AudioRecordFormat format;
    int cancels = 0;
};

struct Fixture {
    TempFolders folders;
    FakeClock clock;
    // Owned by the recorder below through its unique_ptr; this raw pointer is for setting switches
    // and reading results. It must be declared before recorder, which takes it on construction.
    FakeAudioRecorder *audio = new FakeAudioRecorder;
    NativeChatVoiceRecorder recorder{std::unique_ptr<AudioRecorder>(audio)};

    QStringList leftFiles() const { return QDir(folders.temporary()).entryList(QDir::Files); }
};

} // namespace

class ChatVoiceRecorderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aRecordingStartsInTheTemporaryFolder()
    {
        Fixture f;
        QVERIFY(runTask(f.recorder.allowed()));
        runTask(f.recorder.start());
        const QFileInfo file(f.audio->started);
        QCOMPARE(file.absolutePath(), QFileInfo(f.folders.temporary()).absoluteFilePath());
        QVERIFY(file.fileName().startsWith(QStringLiteral("kelvaro-voice-")));
        QVERIFY(file.fileName().endsWith(QStringLiteral(".m4a")));
        QCOMPARE(f.recorder.path(), f.audio->started);
        QCOMPARE(f.audio->format.bitRate, 48000);
        QCOMPARE(f.audio->format.sampleRate, 44100);
        QCOMPARE(f.audio->format.channels, 1);
    }

    // The first rows stand on both sides of the 700 ms limit. The empty file lasts 5000 ms so that
    // its emptiness alone can reject it, and the last two tell a kept path with a file from one
    // without. The LL suffix gives the lengths the type of the qint64 column, which QTest insists
    // on.
    void stopGivesANoteOnlyForALongEnoughRecording_data()
    {
        QTest::addColumn<qint64>("lengthMs");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("reportsPath");
        QTest::addColumn<bool>("writes");
        QTest::addColumn<bool>("note");
        QTest::newRow("699 ms") << 699LL << QByteArray("aac") << true << true << false;
        QTest::newRow("700 ms") << 700LL << QByteArray("aac") << true << true << true;
        QTest::newRow("empty file") << 5000LL << QByteArray() << true << true << false;
        QTest::newRow("no path reported: the kept one") << 3000LL << QByteArray("aac") << false << true << true;
        QTest::newRow("no path reported, no file") << 3000LL << QByteArray("aac") << false << false << false;
    }
    void stopGivesANoteOnlyForALongEnoughRecording()
    {
        QFETCH(qint64, lengthMs);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, reportsPath);
        QFETCH(bool, writes);
        QFETCH(bool, note);
        Fixture f;
        f.audio->bytes = bytes;
        f.audio->reportsPath = reportsPath;
        f.audio->writes = writes;
        runTask(f.recorder.start());
        // The fake clock moves by exactly this much between start and stop, so durationMs must
        // equal lengthMs to the millisecond.
        f.clock.advance(lengthMs);
        const std::optional<ChatOutgoing> out = runTask(f.recorder.stop());
        QCOMPARE(out.has_value(), note);
        if (note) {
            QCOMPARE(out->kind, QStringLiteral("voice"));
            QCOMPARE(out->name, QStringLiteral("voice-message.m4a"));
            QCOMPARE(out->mime, QStringLiteral("audio/mp4"));
            QCOMPARE(out->bytes, bytes);
            QCOMPARE(out->durationMs, std::optional<qint64>(lengthMs));
            QVERIFY(!out->width && !out->height && !out->thumb);
        }
        QCOMPARE(f.leftFiles(), QStringList()); // no file is kept, whatever stop gave
    }

    void aFailedStartReachesTheCaller()
    {
        Fixture f;
        f.audio->failing = true;
        QVERIFY_THROWS_EXCEPTION(AudioFailure, runTask(f.recorder.start()));
    }

    void cancelDropsTheRecording()
    {
        Fixture f;
        runTask(f.recorder.start());
        // The fake's start makes no file and its cancel only counts, so the file is made here; its
        // absence afterwards is the recorder's own work.
        QFile(f.audio->started).open(QIODevice::WriteOnly);
        runTask(f.recorder.cancel());
        QCOMPARE(f.audio->cancels, 1);
        QCOMPARE(f.leftFiles(), QStringList());
    }
};

DEZ_TEST_GUILESS_MAIN(ChatVoiceRecorderTest)
#include "chat_voice_recorder_test.moc"
