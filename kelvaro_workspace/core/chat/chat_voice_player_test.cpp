/*
 * Checks the voice note player against a fake audio output that records commands, with the tests
 * raising the audio callbacks by hand. That separates what a command does at once from what
 * changes only when the audio player reports back.
 */
#include "kelvaro_workspace/core/chat/chat_voice_player.h"

#include "platform/audio_player.h"
#include "testing/test_main.h"

#include <QSignalSpy>
#include <QtTest>

using namespace dez;

namespace {

struct Fixture {
    FakeAudioOutput output;
    // Declared after output, which the factory uses, so the player is also destroyed first.
    NativeChatVoicePlayer player{[this] { return output.trackPlayer(); }};

    // Valid only after the first toggle, which is what makes the track.
    FakeAudioTrackPlayer &audio() { return *output.tracks.first(); }
    ChatVoiceState state(const char *key, bool playing, qint64 position, qint64 duration) const
    {
        return ChatVoiceState{QString::fromUtf8(key), playing, position, duration};
    }
};

const QUrl kFileA = QUrl::fromLocalFile(QStringLiteral("/tmp/cache/a.m4a"));
const QUrl kFileB = QUrl::fromLocalFile(QStringLiteral("/tmp/cache/b.m4a"));

} // namespace

class ChatVoicePlayerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aNoteStartsPausesAndResumes()
    {
        Fixture f;
        QSignalSpy changes(&f.player, &ChatVoicePlayer::stateChanged);
        f.player.toggle(QStringLiteral("A"), kFileA);
        // Loaded but not yet playing: that flag waits for the Playing event below.
        QCOMPARE(f.player.state(), f.state("A", false, 0, 0));
        QCOMPARE(f.audio().commands, QStringList({QStringLiteral("stop"), QStringLiteral("file /tmp/cache/a.m4a")}));
        f.audio().onState(AudioTrackPlayer::State::Playing);
        f.audio().onDuration(4000);
        f.audio().onPosition(1200);
        QCOMPARE(f.player.state(), f.state("A", true, 1200, 4000));
        // One change each for loading, playing, duration and position.
        QCOMPARE(changes.size(), 4);
        f.player.toggle(QStringLiteral("A"), kFileA);
        QCOMPARE(f.audio().commands.last(), QStringLiteral("pause"));
        f.audio().onState(AudioTrackPlayer::State::Paused);
        QCOMPARE(f.player.state(), f.state("A", false, 1200, 4000));
        f.player.toggle(QStringLiteral("A"), kFileA);
        QCOMPARE(f.audio().commands.last(), QStringLiteral("resume"));
        QCOMPARE(f.output.tracks.size(), 1); // one audio player for the process
    }

    void anotherNoteTakesOverAtOnce()
    {
        Fixture f;
        f.player.toggle(QStringLiteral("A"), kFileA);
        f.audio().onState(AudioTrackPlayer::State::Playing);
        f.audio().onDuration(4000);
        const QUrl address(QStringLiteral("https://dez.example/api/chat/media?k=b&t=pass"));
        f.player.toggle(QStringLiteral("B"), address);
        QCOMPARE(f.player.state(), f.state("B", false, 0, 0));
        // Skips the stop and file commands of A.
        QCOMPARE(f.audio().commands.mid(2),
                 QStringList({QStringLiteral("stop"), QStringLiteral("address ") + address.toString()}));
        // A late event of A lands on B, which keeps its key.
        f.audio().onPosition(3900);
        QCOMPARE(f.player.state().key, std::optional<QString>(QStringLiteral("B")));
    }

    void aFinishedNotePlaysAgainFromTheStart()
    {
        Fixture f;
        f.player.toggle(QStringLiteral("A"), kFileA);
        f.audio().onState(AudioTrackPlayer::State::Playing);
        f.audio().onCompleted();
        // Completion clears the key as well, so the next toggle of A loads the file again where a
        // kept key would only send resume.
        QCOMPARE(f.player.state(), ChatVoiceState());
        f.player.toggle(QStringLiteral("A"), kFileA);
        QCOMPARE(f.audio().commands.last(), QStringLiteral("file /tmp/cache/a.m4a"));
        QCOMPARE(f.player.state(), f.state("A", false, 0, 0));
    }

    void stoppingAndFailing()
    {
        Fixture f;
        f.player.stop();
        QCOMPARE(f.player.state(), ChatVoiceState());
        QVERIFY(!f.player.hasAudioPlayer());
        // With nothing loaded, seeking is ignored and must not create the audio player either.
        f.player.seek(500);
        QVERIFY(!f.player.hasAudioPlayer());
        f.player.toggle(QStringLiteral("A"), kFileA);
        f.audio().onDuration(4000);
        // Clamped to the reported range of 0 to 4000: 9000 becomes 4000 and, below, -5 becomes 0.
        // The state takes the new position at once, without waiting for a position event.
        f.player.seek(9000);
        QCOMPARE(f.audio().commands.last(), QStringLiteral("seek 4000"));
        QCOMPARE(f.player.state().positionMs, 4000);
        f.player.seek(-5);
        QCOMPARE(f.audio().commands.last(), QStringLiteral("seek 0"));
        f.player.stop();
        QCOMPARE(f.audio().commands.last(), QStringLiteral("stop"));
        QCOMPARE(f.player.state(), ChatVoiceState());
        f.audio().failing = true;
        // B is already set as the loaded note when starting it throws, so the idle state below
        // shows that this was undone.
        QVERIFY_THROWS_EXCEPTION(AudioFailure, f.player.toggle(QStringLiteral("B"), kFileB));
        QCOMPARE(f.player.state(), ChatVoiceState());
    }
};

DEZ_TEST_MAIN(ChatVoicePlayerTest)
#include "chat_voice_player_test.moc"
