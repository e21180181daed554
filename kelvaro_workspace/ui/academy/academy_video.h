#pragma once

#include "kelvaro_workspace/core/academy/academy_library.h"
#include "kelvaro_workspace/core/store/lifecycle_gates.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QToolButton;
class QPushButton;

namespace dez {

class AcademyCover;
class AcademySpinner;
class DezText;
class VideoPlayer;

// The time of the Academy's labels: m:ss below an hour, h:mm:ss from there; negative is 0:00.
QString academyClock(qint64 seconds);

// Whether academy videos play inside the application: only on Android, iOS and macOS. The
// desktops this program runs on hand them to the browser. Tests may put their own answer in
// place; setting none restores the platform's.
bool academyVideoPlaysHere();
void setAcademyVideoPlaysHere(std::function<bool()> here);

// Makes the player of a video's address where videos play in the application; by default the
// platform's. Tests put their own in place; setting none restores the default.
using AcademyVideoPlayer = std::function<std::unique_ptr<VideoPlayer>(QUrl)>;
void setAcademyVideoPlayer(AcademyVideoPlayer maker);

// Opens a video's address outside the application; answers whether that worked. By default the
// URL launcher's. Tests put their own in place; setting none restores the default.
using AcademyVideoOutside = std::function<QCoro::Task<bool>(QUrl)>;
QCoro::Task<bool> academyVideoOutside(QUrl address);
void setAcademyVideoOutside(AcademyVideoOutside outside);

// One academy video over the whole window. Where videos play in the application it streams the
// video from the member's saved place and records the place while the member watches; elsewhere
// it shows the cover and length, and an action that hands the video's address, with a fresh media
// pass, to the member's browser.
class AcademyVideo : public QWidget {
    Q_OBJECT
public:
    AcademyVideo(AcademyLibrary *library, AcademyBook book, QWidget *parent = nullptr);
    ~AcademyVideo() override;

    // The full page that shows the video, in the look of the screen that opens it.
    static DezRoute route(const QWidget *context, const AcademyBook &book, AcademyLibrary *library);

    QString message() const { return m_message; }
    const AcademyBook &book() const { return m_book; }
    // Whether this view plays the video in the application (decided when it is made).
    bool playsHere() const { return m_here; }
    VideoPlayer *player() const { return m_player.get(); }
    // The last place this view recorded, in seconds.
    qint64 keptSecond() const { return m_keptSecond; }
    // The video's place in whole seconds, clamped to 1 .. its length; without a player there is
    // no position, so 1.
    qint64 second() const;
    // Where a saved place starts the video: from the start in its first 2 or last 3 seconds.
    static qint64 startPlace(qint64 saved, qint64 length);
    // Opens the video in the application; the task ends when it plays or could not be played.
    QCoro::Task<> open();
    // Plays in the browser; the task ends when the browser took the address or did not.
    QCoro::Task<> playOutside();
    // Moves the playing position by this many seconds, within the video.
    void jump(qint64 seconds);

Q_SIGNALS:
    void changed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void close();
    void lifecycleChanged(AppLifecycleState state);
    void setMessage(const QString &message);
    void rebuild();
    void follow();
    void keep(qint64 second);
    void releasePlayer();
    void placePicture();

    QPointer<AcademyLibrary> m_library;
    AcademyBook m_book;
    const bool m_here;
    QString m_message;
    bool m_closed = false;
    bool m_opening = false;
    std::unique_ptr<VideoPlayer> m_player;
    quint64 m_held = 0; // counts the players held, so that work of an earlier one knows it is late
    bool m_playingStarted = false;
    bool m_wasPlaying = false;
    qint64 m_keptSecond = 0;
    QToolButton *m_close = nullptr;
    QWidget *m_middle = nullptr;
    AcademyCover *m_cover = nullptr;
    QWidget *m_block = nullptr;
    DezText *m_words = nullptr;
    QPushButton *m_outside = nullptr;
    QPushButton *m_retry = nullptr;
    AcademySpinner *m_spinner = nullptr;
    QMetaObject::Connection m_lifecycle;
};

// Pushes the video view over the screen that holds the context, on its page stack; completes
// when the view closes. The academy shelf opens its videos through it.
QCoro::Task<> openAcademyVideo(QWidget *context, AcademyBook book, AcademyLibrary *library);

} // namespace dez
