#include "platform/audio_player.h"

#include <QApplication>
#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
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

void QtAudioOutput::systemSound()
{
    beep();
}

std::unique_ptr<AudioPlayer> FakeAudioOutput::player(const QString &id)
{
    created.append(id);
    return std::make_unique<FakeAudioPlayer>(this, id);
}

} // namespace dez
