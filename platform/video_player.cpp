/*
 * Supplies the pieces around a video player: the one-time end of its initialisation, the choice of
 * where the real player comes from, and a fake that records commands. A player settles its
 * readiness object, and whoever awaits it either continues or gets the failure as an exception.
 * The fake uses the same readiness path, so tests decide when and how initialisation ends.
 */
#include "platform/video_player.h"

#include "platform/audio_player.h"
#include "platform/qt_video_player.h"

#include <QCoroSignal>
#include <QLibrary>
#include <QPointer>
#include <QWidget>

namespace dez {

void VideoReadiness::settle(const QString &failure)
{
    if (m_settled)
        return;
    // The state is complete before the signal goes out, since a task resumed by done() reads
    // failure() next.
    m_settled = true;
    m_failure = failure;
    Q_EMIT done();
}

QCoro::Task<> awaitReadiness(std::shared_ptr<VideoReadiness> readiness)
{
    // done() is emitted once at most, so waiting for it after settling would never end.
    if (!readiness->settled())
        co_await qCoro(readiness.get(), &VideoReadiness::done);
    if (!readiness->failure().isEmpty())
        throw VideoFailure(readiness->failure());
}

std::unique_ptr<VideoPlayer> makeVideoPlayer(const QUrl &address)
{
#ifdef DEZ_AUDIO_LINKED
    return makeQtVideoPlayer(address);
#else
    // Qt Multimedia stays out of the program's start: the player comes from the sound module,
    // loaded at the first video.
    using Make = VideoPlayer *(*)(const QUrl *);
    // The lookup runs once and its result is kept, a null one included: after a failed load every
    // later call throws without trying again.
    static const Make make = []() -> Make {
        const QString path = audioOutputModule();
        if (path.isEmpty())
            return nullptr;
        QLibrary library(path);
        return library.load() ? reinterpret_cast<Make>(library.resolve("dez_make_video_player")) : nullptr;
    }();
    if (!make)
        throw VideoFailure(QStringLiteral("Video is not installed."));
    return std::unique_ptr<VideoPlayer>(make(&address));
#endif
}

FakeVideoPlayer::FakeVideoPlayer(QUrl address_)
    : address(std::move(address_))
{
}

FakeVideoPlayer::~FakeVideoPlayer()
{
    // The picture may already have been deleted by a parent widget; the QPointer is then null and
    // the delete does nothing.
    delete m_picture.data();
    if (onDisposed)
        onDisposed();
}

QCoro::Task<> FakeVideoPlayer::initialise()
{
    commands.append(QStringLiteral("initialise"));
    return awaitReadiness(m_readiness);
}

void FakeVideoPlayer::play()
{
    commands.append(QStringLiteral("play"));
    // The command is recorded before the throw, so a failed start still shows in the list while
    // the playing state stays as it was.
    if (failing)
        throw VideoFailure(QStringLiteral("The video could not be started."));
    m_playing = true;
}

void FakeVideoPlayer::pause()
{
    commands.append(QStringLiteral("pause"));
    m_playing = false;
}

void FakeVideoPlayer::seek(qint64 positionMs)
{
    commands.append(QStringLiteral("seek %1").arg(positionMs));
    m_position = positionMs;
}

QWidget *FakeVideoPlayer::picture()
{
    if (!m_picture) {
        m_picture = new QWidget;
        m_picture->setObjectName(QStringLiteral("video-picture"));
    }
    return m_picture.data();
}

void FakeVideoPlayer::report(qint64 positionMs, bool playing, bool ended, const QString &error)
{
    m_position = positionMs;
    m_playing = playing;
    m_ended = ended;
    m_error = error;
    // The hook carries no values; the listener reads them back from the player, so they must all
    // be set first.
    if (onReport)
        onReport();
}

} // namespace dez

#include "moc_video_player.cpp"
