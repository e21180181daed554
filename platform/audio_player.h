#pragma once

#include "platform/failure.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace dez {

// A sound that could not be started.
class AudioFailure : public Failure {
public:
    using Failure::Failure;
};

// One named player of packaged sound files; playing again stops what it played before.
class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;
    virtual QString id() const = 0;
    virtual void stop() = 0;
    // Starts the file at a volume from 0 to 1; throws AudioFailure when it cannot be played.
    virtual void play(const QString &file, double volume) = 0;
};

// A player of one longer recording (a voice note) from a local file or an address, which says
// how it goes through its hooks. The hooks are called on the thread that made the player.
class AudioTrackPlayer {
public:
    enum class State { Stopped, Playing, Paused };

    virtual ~AudioTrackPlayer() = default;
    // Stops what played before; throws AudioFailure when it cannot start.
    virtual void playFile(const QString &path) = 0;
    virtual void playAddress(const QUrl &address) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
    virtual void seek(qint64 positionMs) = 0;

    std::function<void(State)> onState;
    std::function<void(qint64 positionMs)> onPosition;
    std::function<void(qint64 durationMs)> onDuration;
    std::function<void()> onCompleted;
};

// The platform's sound output: named players, and the system's own sound as the fallback.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual std::unique_ptr<AudioPlayer> player(const QString &id) = 0;
    virtual std::unique_ptr<AudioTrackPlayer> trackPlayer() = 0;
    // The system beep; does nothing where there is none.
    virtual void systemSound() = 0;
};

// Qt Multimedia: one sound effect per player. A file that fails to load after it was started,
// or a machine without a sound output, ends in the system beep. Qt Multimedia comes from the module
// named by setAudioOutputModule, loaded at the first player; a module that cannot be loaded makes
// `player` and `trackPlayer` throw AudioFailure.
class QtAudioOutput : public AudioOutput {
public:
    std::unique_ptr<AudioPlayer> player(const QString &id) override;
    std::unique_ptr<AudioTrackPlayer> trackPlayer() override;
    void systemSound() override;
};

void setAudioOutputModule(const QString &path);
// The module named there; empty where the players are linked in.
QString audioOutputModule();

// The system beep of a widget application.
void systemBeep();

// A track player that records the commands and plays nothing; tests call its hooks to act as
// the platform would.
class FakeAudioTrackPlayer : public AudioTrackPlayer {
public:
    void playFile(const QString &path) override;
    void playAddress(const QUrl &address) override;
    void pause() override { commands.append(QStringLiteral("pause")); }
    void resume() override { commands.append(QStringLiteral("resume")); }
    void stop() override { commands.append(QStringLiteral("stop")); }
    void seek(qint64 positionMs) override { commands.append(QStringLiteral("seek %1").arg(positionMs)); }

    QStringList commands; // "file PATH", "address URL", "pause", "resume", "stop", "seek MS"
    bool failing = false; // playing throws AudioFailure
};

// Records what would be played; files listed in `failing` throw AudioFailure.
class FakeAudioOutput : public AudioOutput {
public:
    struct Play {
        QString id;
        QString file;
        double volume = 0;
    };

    std::unique_ptr<AudioPlayer> player(const QString &id) override;
    // Each made player is also kept in `tracks` for the test to drive.
    std::unique_ptr<AudioTrackPlayer> trackPlayer() override;
    void systemSound() override { ++systemSounds; }

    QList<FakeAudioTrackPlayer *> tracks;

    QStringList created;
    QStringList stopped;
    QList<Play> plays;
    QSet<QString> failing;
    int systemSounds = 0;
};

} // namespace dez
