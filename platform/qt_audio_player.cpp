#include "platform/qt_audio_player.h"

#include <QAudioDevice>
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

} // namespace

std::unique_ptr<AudioPlayer> makeQtAudioPlayer(const QString &id)
{
    return std::make_unique<QtAudioPlayer>(id);
}

std::unique_ptr<AudioTrackPlayer> makeQtAudioTrackPlayer()
{
    return std::make_unique<QtAudioTrackPlayer>();
}

} // namespace dez
