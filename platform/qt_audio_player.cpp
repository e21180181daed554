#include "platform/qt_audio_player.h"

#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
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

} // namespace

std::unique_ptr<AudioPlayer> makeQtAudioPlayer(const QString &id)
{
    return std::make_unique<QtAudioPlayer>(id);
}

} // namespace dez
