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

using MakePlayer = AudioPlayer *(*)(const QString *);

// Loaded at the first sound and never unloaded: Qt Multimedia and the sound server's libraries
// stay out of the program's start.
MakePlayer moduleEntry(QString *why)
{
    static MakePlayer entry = nullptr;
    static QString failure;
    if (!entry && failure.isEmpty()) {
        if (audioModulePath().isEmpty()) {
            failure = QStringLiteral("Sound is not installed.");
        } else {
            auto *library = new QLibrary(audioModulePath());
            entry = library->load() ? reinterpret_cast<MakePlayer>(library->resolve("dez_make_audio_player")) : nullptr;
            if (!entry)
                failure = QStringLiteral("Sound could not be loaded: %1").arg(library->errorString());
        }
    }
    *why = failure;
    return entry;
}
#endif

} // namespace

std::unique_ptr<AudioPlayer> QtAudioOutput::player(const QString &id)
{
#ifdef DEZ_AUDIO_LINKED
    return makeQtAudioPlayer(id);
#else
    QString why;
    if (const MakePlayer entry = moduleEntry(&why))
        return std::unique_ptr<AudioPlayer>(entry(&id));
    throw AudioFailure(why);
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

} // namespace dez
