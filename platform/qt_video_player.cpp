/*
 * Plays one video address through QMediaPlayer and paints its frames into a widget. The
 * constructor joins player, sound output, frame sink and widget; initialise then sets the source
 * and returns a task that waits on the shared readiness object. Status and error signals settle
 * that object. Player signals update the ended flag or the error text first and call onReport
 * afterwards, so a listener that reads the getters sees the new state.
 */
#include "platform/qt_video_player.h"

#include <QAudioOutput>
#include <QImage>
#include <QMediaPlayer>
#include <QPainter>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWidget>

namespace dez {

namespace {

// The newest frame, fitted into the widget at its own shape on black.
class VideoPicture : public QWidget {
public:
    VideoPicture()
    {
        setObjectName(QStringLiteral("video-picture"));
        // paintEvent fills the whole rectangle, so Qt need not clear the background first. Without
        // that fill, old pixels would remain beside the picture.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void show(const QVideoFrame &frame)
    {
        // The frame is converted once here and kept, so a resize or an uncovered window can
        // repaint without a new frame. update() only schedules a paint, so frames that arrive
        // faster than paints replace one another.
        m_frame = frame.toImage();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        // Before the first frame the image is null and the widget stays black.
        if (m_frame.isNull())
            return;
        // A 1920x1080 frame in an 800x600 widget becomes 800x450 and is placed at x 0, y 75, which
        // leaves black bars above and below.
        const QSize fitted = m_frame.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect place(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(place, m_frame);
    }

private:
    QImage m_frame;
};

class QtVideoPlayer : public VideoPlayer {
public:
    explicit QtVideoPlayer(const QUrl &address)
        : m_address(address)
    {
        m_player.setAudioOutput(&m_audio);
        m_player.setVideoSink(&m_sink);
        m_picture = new VideoPicture;
        // The widget is the context object, so the connection ends with it and the captured raw
        // pointer is not used after its deletion.
        QObject::connect(&m_sink, &QVideoSink::videoFrameChanged, m_picture.data(),
                         [picture = m_picture.data()](const QVideoFrame &frame) { picture->show(frame); });
        QObject::connect(&m_player, &QMediaPlayer::mediaStatusChanged, &m_player, [this](QMediaPlayer::MediaStatus status) {
            switch (status) {
            // Media that is loaded or already buffering has been opened, which is enough for
            // initialise to finish. Several of these statuses can follow one another, so settle
            // may be called repeatedly.
            case QMediaPlayer::LoadedMedia:
            case QMediaPlayer::BufferingMedia:
            case QMediaPlayer::BufferedMedia:
                m_readiness->settle();
                break;
            case QMediaPlayer::InvalidMedia:
                m_readiness->settle(QStringLiteral("The video could not be read."));
                break;
            case QMediaPlayer::EndOfMedia:
                m_ended = true;
                break;
            default:
                break;
            }
            report();
        });
        QObject::connect(&m_player, &QMediaPlayer::errorOccurred, &m_player, [this](QMediaPlayer::Error, const QString &text) {
            m_error = text.isEmpty() ? QStringLiteral("The video could not be played.") : text;
            m_readiness->settle(m_error);
            report();
        });
        QObject::connect(&m_player, &QMediaPlayer::positionChanged, &m_player, [this](qint64) { report(); });
        QObject::connect(&m_player, &QMediaPlayer::playbackStateChanged, &m_player, [this](QMediaPlayer::PlaybackState state) {
            // Playing again after the end clears the flag before the report, so the listener does
            // not see a player that is both playing and ended.
            if (state == QMediaPlayer::PlayingState)
                m_ended = false;
            report();
        });
    }

    ~QtVideoPlayer() override
    {
        // The callback and the player's connections go first, because stop() changes the playback
        // state and would otherwise report to an owner that is just destroying this object.
        onReport = nullptr;
        QObject::disconnect(&m_player, nullptr, nullptr, nullptr);
        m_player.stop();
        // A view that still waits for the initialisation hears that this player is gone.
        m_readiness->settle(QStringLiteral("The video was closed."));
        // A parent widget may have deleted the picture already; the QPointer is null then and the
        // delete does nothing.
        delete m_picture.data();
    }

    QCoro::Task<> initialise() override
    {
        m_player.setSource(m_address);
        // An error that is known as soon as the source is set settles the readiness before the
        // wait starts.
        if (m_player.error() != QMediaPlayer::NoError)
            m_readiness->settle(m_player.errorString());
        return awaitReadiness(m_readiness);
    }
    void play() override
    {
        m_player.play();
        // A failure known at once is thrown to the caller; a later one arrives through
        // errorOccurred and error().
        if (m_player.error() != QMediaPlayer::NoError)
            throw VideoFailure(m_player.errorString());
    }
    void pause() override { m_player.pause(); }
    void seek(qint64 positionMs) override { m_player.setPosition(positionMs); }
    qint64 position() const override { return m_player.position(); }
    qint64 duration() const override { return m_player.duration(); }
    bool playing() const override { return m_player.playbackState() == QMediaPlayer::PlayingState; }
    bool ended() const override { return m_ended; }
    QString error() const override { return m_error; }
    QWidget *picture() override { return m_picture.data(); }

private:
    void report()
    {
        if (onReport)
            onReport();
    }

    QUrl m_address;
    // The outputs outlive the player that writes to them.
    QAudioOutput m_audio;
    QVideoSink m_sink;
    QMediaPlayer m_player;
    QPointer<VideoPicture> m_picture;
    std::shared_ptr<VideoReadiness> m_readiness = std::make_shared<VideoReadiness>();
    bool m_ended = false;
    QString m_error;
};

} // namespace

std::unique_ptr<VideoPlayer> makeQtVideoPlayer(const QUrl &address)
{
    return std::make_unique<QtVideoPlayer>(address);
}

} // namespace dez
