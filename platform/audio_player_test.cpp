#include "platform/audio_player.h"

#include "testing/test_main.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace dez;

class AudioPlayerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void missingFileIsAFailure()
    {
        QtAudioOutput output;
        auto player = output.player(QStringLiteral("dez-sound-alert"));
        QCOMPARE(player->id(), QStringLiteral("dez-sound-alert"));
        QTemporaryDir folder;
        QVERIFY_THROWS_EXCEPTION(AudioFailure, player->play(QDir(folder.path()).filePath(QStringLiteral("none.wav")), 0.9));
        player->stop();
    }

    // A packaged clip either starts or fails as AudioFailure (no sound output here); never worse.
    void packagedClipStartsOrFails()
    {
        QtAudioOutput output;
        auto player = output.player(QStringLiteral("dez-sound-message"));
        const QString clip = QDir(qEnvironmentVariable("DEZ_SOURCE_DIR")).filePath(QStringLiteral("assets/sounds/message.wav"));
        QVERIFY(QFileInfo(clip).isFile());
        try {
            player->play(clip, 0.9);
            player->play(clip, 0.9); // again: restarts the same source
            QTest::qWait(50);
        } catch (const AudioFailure &) {
        }
        output.systemSound();
    }

    // The voice-note player is Qt's media player: it is made and starts a packaged clip or fails
    // as AudioFailure, on a machine set up by our own script.
    void theTrackPlayerPlaysAPackagedClipOrFails()
    {
        QtAudioOutput output;
        std::unique_ptr<AudioTrackPlayer> track;
        try {
            track = output.trackPlayer();
        } catch (const AudioFailure &) {
            QSKIP("no sound output here");
        }
        const QString clip = QDir(qEnvironmentVariable("DEZ_SOURCE_DIR")).filePath(QStringLiteral("assets/sounds/message.wav"));
        try {
            track->playFile(clip);
            track->stop();
        } catch (const AudioFailure &) {
        }
    }

    void fakeRecordsAndFails()
    {
        FakeAudioOutput output;
        auto player = output.player(QStringLiteral("p"));
        output.failing.insert(QStringLiteral("bad.wav"));
        player->play(QStringLiteral("good.wav"), 0.5);
        QVERIFY_THROWS_EXCEPTION(AudioFailure, player->play(QStringLiteral("bad.wav"), 0.5));
        QCOMPARE(output.plays.size(), 1);
        QCOMPARE(output.plays.first().file, QStringLiteral("good.wav"));
    }
};

DEZ_TEST_MAIN(AudioPlayerTest)
#include "audio_player_test.moc"
