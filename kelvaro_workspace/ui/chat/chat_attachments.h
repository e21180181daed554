#pragma once

#include "kelvaro_workspace/core/chat/chat_records.h"
#include "kelvaro_workspace/ui/chat/chat_view_parts.h"

#include <QImage>
#include <QSizeF>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QProgressBar;
class QSlider;
class QToolButton;

namespace dez {

class DezText;

// The box a picture is drawn in: a missing width counts as 4 and a missing height as 3; scaled
// down to at most 210 (compact) or 300 wide and 280 high, then held to at least 90 by 70.
QSizeF chatPictureSize(std::optional<qint64> width, std::optional<qint64> height, bool compact);

// The tile of a file-like item, tinted like a bubble of its side: the icon, the title on one line,
// the subtitle and, with a progress, a thin bar. It reacts to a click only with an action.
class ChatFileRow : public ChatTapRow {
    Q_OBJECT
public:
    ChatFileRow(char32_t icon, const QString &title, const QString &subtitle, bool mine, bool compact,
                std::function<void()> onTap, std::optional<double> progress, QWidget *parent = nullptr);

    void setProgress(std::optional<double> progress);
    QString title() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_mine;
    DezText *m_title;
    QProgressBar *m_bar;
};

// A picture in rounded corners from an address (fetched once for the run) or from bytes at hand;
// while it loads, or without one, a tinted box with an icon, and a broken-picture icon when it
// cannot be had. Optionally a play badge in its centre and a duration at its foot.
class ChatPicture : public ChatTapRow {
    Q_OBJECT
public:
    ChatPicture(QSizeF size, std::optional<QUrl> address, char32_t icon, bool mine, std::function<void()> onTap,
                QWidget *parent = nullptr);
    void setImage(const QImage &image);
    void setBadge(bool play, const QString &duration);
    void setProgress(std::optional<double> progress);
    bool shown() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void take();

    std::optional<QUrl> m_address;
    char32_t m_icon;
    bool m_mine;
    QImage m_image;
    bool m_failed = false;
    bool m_play = false;
    QString m_duration;
    std::optional<double> m_progress;
};

// A voice note's pill: play or pause, a slider that seeks the shared player, and the time. It
// follows the shared voice player by itself.
class ChatVoiceRow : public QWidget {
    Q_OBJECT
public:
    ChatVoiceRow(ChatAttachment attachment, bool mine, bool compact, bool fetching, std::function<void()> onPlay,
                 QWidget *parent = nullptr);

    // The slider's place, 0 to 1.
    double fraction() const;
    QString timeText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    bool current() const;
    qint64 durationMs() const;

    ChatAttachment m_attachment;
    bool m_mine;
    bool m_fetching;
    QToolButton *m_play;
    QSlider *m_slider;
    DezText *m_time;
};

// The full picture over a dark backdrop, fitted to the window, to zoom (up to 5 times) and pan,
// with "Save or open" and "Close".
class ChatPhotoViewer : public QWidget {
    Q_OBJECT
public:
    ChatPhotoViewer(std::function<void()> onOpenOutside, QWidget *parent);
    void setImage(const QImage &image);
    void setBroken();
    double zoom() const { return m_zoom; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QImage m_image;
    bool m_broken = false;
    double m_zoom = 1.0;
    QPointF m_pan;
    QPointF m_grab;
    QWidget *m_buttons;
};

} // namespace dez
