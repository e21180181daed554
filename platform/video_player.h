#pragma once

#include "platform/failure.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QWidget;

namespace dez {

// A video that could not be created, initialised or started.
class VideoFailure : public Failure {
public:
    using Failure::Failure;
};

// The end of a player's initialisation. It is shared with the task that awaits it, so that an end
// that comes after its player was let go still finds something to tell.
class VideoReadiness : public QObject {
    Q_OBJECT
public:
    // The first call counts; an empty failure is success.
    void settle(const QString &failure = QString());
    bool settled() const { return m_settled; }
    QString failure() const { return m_failure; }

Q_SIGNALS:
    void done();

private:
    bool m_settled = false;
    QString m_failure;
};

// Ends when the readiness settles; throws VideoFailure when it settled with a failure.
QCoro::Task<> awaitReadiness(std::shared_ptr<VideoReadiness> readiness);

// A player of one video from a network address, with the picture it shows it in. What it does is
// read from it whenever it calls its report hook, on the thread that made it.
class VideoPlayer {
public:
    virtual ~VideoPlayer() = default;
    // Opens the address; ends when the video can be played, throws VideoFailure when it cannot.
    virtual QCoro::Task<> initialise() = 0;
    // Throw VideoFailure when the player cannot do it.
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(qint64 positionMs) = 0;

    virtual qint64 position() const = 0; // ms
    virtual qint64 duration() const = 0; // ms; 0 while unknown
    virtual bool playing() const = 0;
    virtual bool ended() const = 0;
    virtual QString error() const = 0; // empty while there is none
    // The widget the video shows in; it belongs to the player and goes with it.
    virtual QWidget *picture() = 0;

    // Position, playing, the end or an error changed.
    std::function<void()> onReport;
};

// The platform's player (Qt Multimedia); throws VideoFailure where there is none.
std::unique_ptr<VideoPlayer> makeVideoPlayer(const QUrl &address);

// A player that plays nothing: tests settle its initialisation and make its reports.
class FakeVideoPlayer : public VideoPlayer {
public:
    explicit FakeVideoPlayer(QUrl address);
    ~FakeVideoPlayer() override;

    QCoro::Task<> initialise() override;
    void play() override;
    void pause() override;
    void seek(qint64 positionMs) override;
    qint64 position() const override { return m_position; }
    qint64 duration() const override { return m_duration; }
    bool playing() const override { return m_playing; }
    bool ended() const override { return m_ended; }
    QString error() const override { return m_error; }
    QWidget *picture() override;

    // The test's side: what the platform would report, then the report hook.
    void report(qint64 positionMs, bool playing, bool ended = false, const QString &error = QString());
    std::shared_ptr<VideoReadiness> readiness() const { return m_readiness; }

    const QUrl address;
    QStringList commands; // "initialise", "play", "pause", "seek MS"
    bool failing = false; // play() throws VideoFailure
    qint64 m_duration = 0;
    std::function<void()> onDisposed;

private:
    std::shared_ptr<VideoReadiness> m_readiness = std::make_shared<VideoReadiness>();
    QPointer<QWidget> m_picture;
    qint64 m_position = 0;
    bool m_playing = false;
    bool m_ended = false;
    QString m_error;
};

} // namespace dez
