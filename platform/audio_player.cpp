#include "platform/audio_player.h"

#include <QApplication>
#include <QAudioDevice>
#include <QFileInfo>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QSoundEffect>
#include <QUrl>

namespace dez {

namespace {

void beep()
{
    // Only a widget application has the system beep; a console process stays silent.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::beep();
}

class QtAudioPlayer : public AudioPlayer {
public:
    explicit QtAudioPlayer(QString id)
        : m_id(std::move(id))
    {
        m_effect.setObjectName(m_id);
        QObject::connect(&m_effect, &QSoundEffect::statusChanged, &m_effect, [this] {
            if (m_effect.status() == QSoundEffect::Error && m_started)
                beep();
            m_started = false;
        });
    }

    QString id() const override { return m_id; }

    void stop() override { m_effect.stop(); }

    void play(const QString &file, double volume) override
    {
        if (!QFileInfo(file).isFile())
            throw AudioFailure(QStringLiteral("The sound file is missing."));
        if (QMediaDevices::audioOutputs().isEmpty())
            throw AudioFailure(QStringLiteral("There is no sound output."));
        const QUrl source = QUrl::fromLocalFile(file);
        if (m_effect.source() != source) {
            m_started = true; // the load ends later: a failure then falls back to the beep
            m_effect.setSource(source);
        }
        if (m_effect.status() == QSoundEffect::Error)
            throw AudioFailure(QStringLiteral("The sound file could not be played."));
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
        m_player.setAudioOutput(&m_output);
        QObject::connect(&m_player, &QMediaPlayer::playbackStateChanged, &m_player,
                         [this](QMediaPlayer::PlaybackState state) {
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
        if (!address.isValid() || (scheme != u"https" && scheme != u"http"))
            throw AudioFailure(QStringLiteral("The sound could not be played."));
        start(address);
    }
    void pause() override { m_player.pause(); }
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
        if (m_player.error() != QMediaPlayer::NoError)
            throw AudioFailure(QStringLiteral("The sound could not be played."));
        m_player.play();
    }

    QAudioOutput m_output;
    QMediaPlayer m_player;
};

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

} // namespace

std::unique_ptr<AudioPlayer> QtAudioOutput::player(const QString &id)
{
    return std::make_unique<QtAudioPlayer>(id);
}

std::unique_ptr<AudioTrackPlayer> QtAudioOutput::trackPlayer()
{
    return std::make_unique<QtAudioTrackPlayer>();
}

void QtAudioOutput::systemSound()
{
    beep();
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
