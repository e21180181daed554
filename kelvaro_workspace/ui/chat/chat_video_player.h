#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QPushButton;
class QToolButton;

namespace dez {

class ChatSpinner;
class DezText;
class VideoPlayer;

// Whether a received video plays inside the application: on Android, iOS and macOS. Elsewhere it
// opens in the system's player. Tests may put their own answer in place; none restores it.
bool chatVideoPlaysHere();
void setChatVideoPlaysHere(std::function<bool()> here);

// Makes the player of a downloaded video file; by default the platform's. Tests put their own
// in place; none restores the default.
using ChatVideoPlayerMaker = std::function<std::unique_ptr<VideoPlayer>(QString file)>;
void setChatVideoPlayerMaker(ChatVideoPlayerMaker maker);

// A downloaded video played over the window on a dark backdrop: it prepares the file and plays it
// once it can, or says that it cannot and offers the way out of the application.
class ChatVideoPlayer : public QWidget {
    Q_OBJECT
public:
    ChatVideoPlayer(QString file, std::function<void()> onOpenOutside, QWidget *parent);
    ~ChatVideoPlayer() override;

    QString error() const { return m_error; }
    VideoPlayer *player() const { return m_player.get(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void prepare();
    void fail();
    void place();

    std::unique_ptr<VideoPlayer> m_player;
    QString m_error;
    ChatSpinner *m_spinner;
    DezText *m_errorText;
    QPushButton *m_outside;
    QToolButton *m_close;
    QWidget *m_picture = nullptr;
};

} // namespace dez
