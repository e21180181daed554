#pragma once

#include "kelvaro_workspace/core/base/failure.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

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

// The platform's sound output: named players, and the system's own sound as the fallback.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual std::unique_ptr<AudioPlayer> player(const QString &id) = 0;
    // The system beep; does nothing where there is none.
    virtual void systemSound() = 0;
};

// Qt Multimedia: one sound effect per player. A file that fails to load after it was started,
// or a machine without a sound output, ends in the system beep. Qt Multimedia comes from the module
// named by setAudioOutputModule, loaded at the first player; a module that cannot be loaded makes
// `player` throw AudioFailure.
class QtAudioOutput : public AudioOutput {
public:
    std::unique_ptr<AudioPlayer> player(const QString &id) override;
    void systemSound() override;
};

void setAudioOutputModule(const QString &path);

// The system beep of a widget application.
void systemBeep();

// Records what would be played; files listed in `failing` throw AudioFailure.
class FakeAudioOutput : public AudioOutput {
public:
    struct Play {
        QString id;
        QString file;
        double volume = 0;
    };

    std::unique_ptr<AudioPlayer> player(const QString &id) override;
    void systemSound() override { ++systemSounds; }

    QStringList created;
    QStringList stopped;
    QList<Play> plays;
    QSet<QString> failing;
    int systemSounds = 0;
};

} // namespace dez
