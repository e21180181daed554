#include "platform/audio_player.h"

#include "platform/qt_audio_player.h"

#include <QApplication>
#include <QLibrary>

namespace dez {

namespace {

class FakeAudioPlayer : public AudioPlayer {
public:
    FakeAudioPlayer(FakeAudioOutput *output, QString id)
        : m_output(output)
        , m_id(std::move(id))
    {
    }
    QString id() const override { return m_id; }
    void stop() override { m_output->stopped.append(m_id); }
    void play(const QString &file, double volume) override
    {
        if (m_output->failing.contains(file))
            throw AudioFailure(QStringLiteral("The sound file could not be played."));
        m_output->plays.append({m_id, file, volume});
    }

private:
    FakeAudioOutput *m_output;
    QString m_id;
};

#ifndef DEZ_AUDIO_LINKED
QString &audioModulePath()
{
    static QString path;
    return path;
}

struct AudioModule {
    AudioPlayer *(*player)(const QString *) = nullptr;
    AudioTrackPlayer *(*trackPlayer)() = nullptr;
    AudioRecorder *(*recorder)() = nullptr;
};

// Loaded at the first sound and never unloaded: Qt Multimedia and the sound server's libraries
// stay out of the program's start.
const AudioModule &audioModule()
{
    static AudioModule module;
    static QString failure;
    if (!module.player && failure.isEmpty()) {
        if (audioModulePath().isEmpty()) {
            failure = QStringLiteral("Sound is not installed.");
        } else {
            auto *library = new QLibrary(audioModulePath());
            if (library->load()) {
                module.player = reinterpret_cast<decltype(module.player)>(library->resolve("dez_make_audio_player"));
                module.trackPlayer =
                    reinterpret_cast<decltype(module.trackPlayer)>(library->resolve("dez_make_audio_track_player"));
                module.recorder = reinterpret_cast<decltype(module.recorder)>(library->resolve("dez_make_audio_recorder"));
            }
            if (!module.player || !module.trackPlayer || !module.recorder) {
                module = {};
                failure = QStringLiteral("Sound could not be loaded: %1").arg(library->errorString());
            }
        }
    }
    if (!module.player)
        throw AudioFailure(failure);
    return module;
}
#endif

} // namespace

std::unique_ptr<AudioPlayer> QtAudioOutput::player(const QString &id)
{
#ifdef DEZ_AUDIO_LINKED
    return makeQtAudioPlayer(id);
#else
    return std::unique_ptr<AudioPlayer>(audioModule().player(&id));
#endif
}

std::unique_ptr<AudioTrackPlayer> QtAudioOutput::trackPlayer()
{
#ifdef DEZ_AUDIO_LINKED
    return makeQtAudioTrackPlayer();
#else
    return std::unique_ptr<AudioTrackPlayer>(audioModule().trackPlayer());
#endif
}

std::unique_ptr<AudioRecorder> makeAudioRecorder()
{
#ifdef DEZ_AUDIO_LINKED
    return makeQtAudioRecorder();
#else
    return std::unique_ptr<AudioRecorder>(audioModule().recorder());
#endif
}

void setAudioOutputModule(const QString &path)
{
#ifndef DEZ_AUDIO_LINKED
    audioModulePath() = path;
#else
    Q_UNUSED(path);
#endif
}

QString audioOutputModule()
{
#ifndef DEZ_AUDIO_LINKED
    return audioModulePath();
#else
    return QString();
#endif
}

void QtAudioOutput::systemSound()
{
    systemBeep();
}

void systemBeep()
{
    // Only a widget application has the system beep; a console process stays silent.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::beep();
}

std::unique_ptr<AudioPlayer> FakeAudioOutput::player(const QString &id)
{
    created.append(id);
    return std::make_unique<FakeAudioPlayer>(this, id);
}

std::unique_ptr<AudioTrackPlayer> FakeAudioOutput::trackPlayer()
{
    auto track = std::make_unique<FakeAudioTrackPlayer>();
    tracks.append(track.get());
    return track;
}

void FakeAudioTrackPlayer::playFile(const QString &path)
{
    if (failing)
        throw AudioFailure(QStringLiteral("The sound could not be played."));
    commands.append(QStringLiteral("file ") + path);
}

void FakeAudioTrackPlayer::playAddress(const QUrl &address)
{
    if (failing)
        throw AudioFailure(QStringLiteral("The sound could not be played."));
    commands.append(QStringLiteral("address ") + address.toString());
}

} // namespace dez
