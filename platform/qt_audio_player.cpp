/*
 * Plays sounds and records the microphone through Qt Multimedia, behind three abstract interfaces
 * that the functions at the end hand out. One class plays a sound effect, one plays a track and
 * passes Qt's signals on to callbacks, and one records through coroutines that wait for the
 * recorder to change state. Playing and recording first check that a device is present, and what
 * is found wrong at that point is raised as an AudioFailure.
 */
#include "platform/qt_audio_player.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QCoroSignal>
#include <QFile>
#include <QMediaCaptureSession>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QSoundEffect>
#include <QUrl>

namespace dez {

namespace {

class QtAudioPlayer : public AudioPlayer {
public:
    explicit QtAudioPlayer(QString id)
        : m_id(std::move(id))
    {
        m_effect.setObjectName(m_id);
        QObject::connect(&m_effect, &QSoundEffect::statusChanged, &m_effect, [this] {
            if (m_effect.status() == QSoundEffect::Error && m_started)
                systemBeep();
            m_started = false;
        });
    }

    QString id() const override { return m_id; }

    void stop() override { m_effect.stop(); }

    void play(const QString &file, double volume) override
    {
        // A folder is refused here too, since isFile is true only for files and links to them.
        if (!QFileInfo(file).isFile())
            throw AudioFailure(QStringLiteral("The sound file is missing."));
        if (QMediaDevices::audioOutputs().isEmpty())
            throw AudioFailure(QStringLiteral("There is no sound output."));
        const QUrl source = QUrl::fromLocalFile(file);
        // The effect keeps its loaded source between plays, so repeating the same file does not
        // load it again.
        if (m_effect.source() != source) {
            m_started = true; // the load ends later: a failure then falls back to the beep
            m_effect.setSource(source);
        }
        // Replaying a file whose earlier load failed ends here: the source is unchanged, no new
        // load begins and the status is still Error.
        if (m_effect.status() == QSoundEffect::Error)
            throw AudioFailure(QStringLiteral("The sound file could not be played."));
        // QSoundEffect takes a linear volume from 0.0 (silent) to 1.0 (full).
        m_effect.setVolume(float(volume));
        m_effect.play();
    }

private:
    QString m_id;
    QSoundEffect m_effect;
    bool m_started = false;
};

class QtAudioTrackPlayer : public AudioTrackPlayer {
public:
    QtAudioTrackPlayer()
    {
        // In Qt 6 a media player without an audio output plays silently.
        m_player.setAudioOutput(&m_output);
        QObject::connect(&m_player, &QMediaPlayer::playbackStateChanged, &m_player,
                         [this](QMediaPlayer::PlaybackState state) {
                             // The callbacks are looked up at each signal, so they may be set or
                             // replaced after construction, and an empty one is skipped.
                             if (onState)
                                 onState(state == QMediaPlayer::PlayingState  ? State::Playing
                                         : state == QMediaPlayer::PausedState ? State::Paused
                                                                              : State::Stopped);
                         });
        QObject::connect(&m_player, &QMediaPlayer::positionChanged, &m_player, [this](qint64 ms) {
            if (onPosition)
                onPosition(ms);
        });
        QObject::connect(&m_player, &QMediaPlayer::durationChanged, &m_player, [this](qint64 ms) {
            if (onDuration)
                onDuration(ms);
        });
        QObject::connect(&m_player, &QMediaPlayer::mediaStatusChanged, &m_player,
                         [this](QMediaPlayer::MediaStatus status) {
                             // A track cut short by stop() does not reach EndOfMedia, so
                             // onCompleted tells of a track that played to its end, while onState
                             // reports Stopped in both cases.
                             if (status == QMediaPlayer::EndOfMedia && onCompleted)
                                 onCompleted();
                         });
    }

    void playFile(const QString &path) override
    {
        if (!QFileInfo(path).isFile())
            throw AudioFailure(QStringLiteral("The sound file is missing."));
        start(QUrl::fromLocalFile(path));
    }
    void playAddress(const QUrl &address) override
    {
        const QString scheme = address.scheme().toLower();
        // Only web addresses pass; a file: address is refused, so local sounds have to come
        // through playFile().
        if (!address.isValid() || (scheme != u"https" && scheme != u"http"))
            throw AudioFailure(QStringLiteral("The sound could not be played."));
        start(address);
    }
    void pause() override { m_player.pause(); }
    // Goes on from the paused position; after a stop it plays the current source from its
    // beginning.
    void resume() override { m_player.play(); }
    void stop() override { m_player.stop(); }
    void seek(qint64 positionMs) override { m_player.setPosition(positionMs); }

private:
    void start(const QUrl &source)
    {
        if (QMediaDevices::audioOutputs().isEmpty())
            throw AudioFailure(QStringLiteral("There is no sound output."));
        m_player.stop();
        m_player.setSource(source);
        // Loading goes on after setSource() returns, so this raises only an error that is known at
        // once.
        if (m_player.error() != QMediaPlayer::NoError)
            throw AudioFailure(QStringLiteral("The sound could not be played."));
        m_player.play();
    }

    // Declared before the player and so destroyed after it, which keeps the output alive for as
    // long as the player points to it.
    QAudioOutput m_output;
    QMediaPlayer m_player;
};

// Qt Multimedia's recorder on the default microphone. Qt 6.4 has no microphone permission to
// ask for and no gain or echo processing of its own, so the input is recorded as it comes.
class QtAudioRecorder : public AudioRecorder {
public:
    QtAudioRecorder()
    {
        // The session only links the input and the recorder; both remain members of this object.
        m_session.setAudioInput(&m_input);
        m_session.setRecorder(&m_recorder);
    }

    QCoro::Task<bool> hasPermission() override { co_return true; }

    QCoro::Task<> start(QString path, AudioRecordFormat format) override
    {
        if (QMediaDevices::audioInputs().isEmpty())
            throw AudioFailure(QStringLiteral("There is no microphone."));
        // Looked up for each recording, so a change of the default microphone takes effect at the
        // next start.
        m_input.setDevice(QMediaDevices::defaultAudioInput());
        QMediaFormat container(QMediaFormat::MPEG4);
        container.setAudioCodec(QMediaFormat::AudioCodec::AAC);
        m_recorder.setMediaFormat(container);
        // With a constant bit rate the encoder goes by format.bitRate: 64000 bits a second, for
        // example, make about 8000 bytes a second, or 480 kB a minute.
        m_recorder.setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
        m_recorder.setAudioBitRate(format.bitRate);
        m_recorder.setAudioSampleRate(format.sampleRate);
        m_recorder.setAudioChannelCount(format.channels);
        m_recorder.setOutputLocation(QUrl::fromLocalFile(path));
        // Kept for cancel(), which falls back on it when the recorder names no file.
        m_path = path;
        m_recorder.record();
        co_await reach(QMediaRecorder::RecordingState);
        // reach() does not say whether it got there, so the state itself decides. The error text
        // may be empty, as when the wait just ran out, and then the general sentence is used.
        if (m_recorder.recorderState() != QMediaRecorder::RecordingState) {
            const QString why = m_recorder.errorString();
            throw AudioFailure(why.isEmpty() ? QStringLiteral("The recording did not start.") : why);
        }
    }

    QCoro::Task<std::optional<QString>> stop() override
    {
        if (m_recorder.recorderState() != QMediaRecorder::StoppedState) {
            m_recorder.stop();
            co_await reach(QMediaRecorder::StoppedState);
        }
        // The recorder may write to another name than the one asked for, for example with an
        // extension added, so the path is taken from the recorder. It is empty when there has been
        // no recording, which gives none.
        const QString written = m_recorder.actualLocation().toLocalFile();
        co_return written.isEmpty() ? std::nullopt : std::optional<QString>(written);
    }

    QCoro::Task<> cancel() override
    {
        // The recorder has to be stopped before the removal, or it could still be writing to the
        // file.
        const std::optional<QString> written = co_await stop();
        QFile::remove(written.value_or(m_path));
    }

private:
    // The recorder reports its state changes later; a recorder that never gets there is left as it is.
    QCoro::Task<> reach(QMediaRecorder::RecorderState state)
    {
        // A change to some other state does not end the wait, so the state is checked again after
        // each signal. Eight waits of 5 seconds bound it at 40 seconds; an error, or one wait
        // without a signal, ends it sooner.
        for (int i = 0; i < 8 && m_recorder.recorderState() != state; ++i) {
            if (m_recorder.error() != QMediaRecorder::NoError)
                break;
            const auto changed = co_await qCoro(&m_recorder, &QMediaRecorder::recorderStateChanged, std::chrono::seconds(5));
            if (!changed)
                break;
        }
    }

    QMediaCaptureSession m_session;
    QAudioInput m_input;
    QMediaRecorder m_recorder;
    QString m_path;
};

} // namespace

// Making a player checks neither file nor device; a missing one is reported by play().
std::unique_ptr<AudioPlayer> makeQtAudioPlayer(const QString &id)
{
    return std::make_unique<QtAudioPlayer>(id);
}

std::unique_ptr<AudioRecorder> makeQtAudioRecorder()
{
    return std::make_unique<QtAudioRecorder>();
}

std::unique_ptr<AudioTrackPlayer> makeQtAudioTrackPlayer()
{
    return std::make_unique<QtAudioTrackPlayer>();
}

} // namespace dez
