#pragma once

#include "kelvaro_workspace/core/feed/feed_media.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QTimer;
class QVariantAnimation;

namespace dez {

class DezStore;
class HttpClient;
class VideoPlayer;

// Whether videos play inside the system's own views: not on Windows or Linux, where the system's
// player opens them.
bool feedVideoPlaysHere();
// Tests may put their own answer in place; setting none restores the platform's.
void setFeedVideoPlaysHere(std::function<bool()> here);
// Makes the player of a fetched video file where videos play in the application; by default the
// platform's. Tests put their own in place; setting none restores the default.
using FeedVideoPlayer = std::function<std::unique_ptr<VideoPlayer>(QUrl)>;
void setFeedVideoPlayer(FeedVideoPlayer maker);

enum class FeedFit { Cover, Contain };

// The stored feed pictures of the run by identity (the storage key, ".t" for a preview). A
// picture asked for at a new address (a new pass) is loaded again, and the old one is given
// until the new one has arrived.
class FeedPictures : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMostBytes = 16 * 1024 * 1024;
    static constexpr int kMostKept = 64;
    // The decoded pictures kept, in bytes: 64 pictures of the longest side would take 1.6 GB.
    static constexpr qint64 kMostKeptBytes = 192 * 1024 * 1024;

    static FeedPictures &instance();
    // A client of the tests' own; none goes back to the network.
    void setClient(std::shared_ptr<HttpClient> client);
    QImage picture(const QString &identity, const QUrl &address);
    bool holds(const QString &identity) const { return m_entries.contains(identity); }
    // The bytes of the pictures kept.
    qint64 keptBytes() const;
    // Tests keep fewer bytes; the product keeps kMostKeptBytes.
    void setMostKeptBytes(qint64 bytes) { m_mostKeptBytes = bytes; }

Q_SIGNALS:
    void arrived(const QString &identity);

private:
    struct Entry {
        QImage image;
        QUrl asked;   // the address of the last load begun
        bool loading = false;
    };
    FeedPictures() = default;
    void keep(const QString &identity, const QUrl &address, QImage image);

    std::shared_ptr<HttpClient> m_client;
    QHash<QString, Entry> m_entries;
    QList<QString> m_order;
    qint64 m_mostKeptBytes = kMostKeptBytes;
};

// A stored photo or video poster loaded through the media pass, filling its box; a plain
// placeholder until it has arrived, without a pass, and when it cannot be had.
class FeedMediaImage : public QWidget {
    Q_OBJECT
public:
    FeedMediaImage(DezStore *store, FeedMedia media, bool previewWanted, FeedFit fit, QWidget *parent = nullptr);

    // The preview is loaded for a video always, for a photo only when wanted and the server has one.
    bool loadsPreview() const;
    // The picture on screen; null while the placeholder shows.
    QImage shown() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString identity() const;

    QPointer<FeedMediaBook> m_book;
    FeedMedia m_media;
    bool m_previewWanted;
    FeedFit m_fit;
};

// The download ring over a video being fetched: indeterminate while the share is absent or 0.
class FeedArriving : public QWidget {
    Q_OBJECT
public:
    explicit FeedArriving(QWidget *parent = nullptr);
    void setProgress(std::optional<double> progress);
    std::optional<double> progress() const { return m_progress; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<double> m_progress;
    int m_turn = 0;
    QTimer *m_spin = nullptr;
};

// A stored video on its poster. Videos do not play inside the system here: "Play video"
// downloads the file and hands it to the system's player, with the download ring meanwhile.
class FeedVideoStage : public QWidget {
    Q_OBJECT
public:
    FeedVideoStage(DezStore *store, FeedMedia media, bool active, bool paused, FeedFit fit,
                   std::function<void(double)> onProgress = {}, std::function<void()> onEnd = {},
                   QWidget *parent = nullptr);
    ~FeedVideoStage() override;

    // Where videos play in the application: becoming active re-arms the end report and starts
    // the video, or sends it back to its beginning; paused holds it. Elsewhere nothing follows.
    void setActive(bool active);
    void setPaused(bool paused);
    bool active() const { return m_active; }

    bool busy() const { return m_busy; }
    QString message() const;
    // Downloads and opens the video; nothing while a download runs.
    void outside();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    static QCoro::Task<> openOutside(QPointer<FeedVideoStage> self);
    static QCoro::Task<> playHere(QPointer<FeedVideoStage> self);
    void start();
    void moved();
    void follow();
    void refresh();

    QPointer<DezStore> m_store;
    FeedMedia m_media;
    bool m_busy = false;
    std::optional<double> m_progress;
    QWidget *m_poster = nullptr;
    QWidget *m_play = nullptr;
    FeedArriving *m_arriving = nullptr;
    QLabel *m_message = nullptr;
    const bool m_here;
    bool m_active = false;
    bool m_paused = false;
    bool m_endTold = false;
    std::function<void(double)> m_onProgress;
    std::function<void()> m_onEnd;
    std::unique_ptr<VideoPlayer> m_player;
};

// The full-screen viewer of a post's media: pages side by side, moved by swiping, the arrows
// or the Left and Right keys; photos zoom up to five times, the page in view is the only active
// video. Escape or Close leaves it.
class FeedMediaViewer : public QWidget {
    Q_OBJECT
public:
    FeedMediaViewer(DezStore *store, QList<FeedMedia> items, int index, QWidget *parent = nullptr);

    int at() const { return m_at; }
    QList<QWidget *> pages() const { return m_pages; }
    // Moves by d pages when that page exists, in 200 ms.
    void step(int d);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void show(int index, bool animated);
    void place();
    void leave();

    QList<FeedMedia> m_items;
    QList<QWidget *> m_pages;
    QWidget *m_row = nullptr;
    QWidget *m_close = nullptr;
    QLabel *m_counter = nullptr;
    QWidget *m_previous = nullptr;
    QWidget *m_next = nullptr;
    QVariantAnimation *m_slide = nullptr;
    double m_offset = 0; // in pages
    int m_at = 0;
    std::optional<QPointF> m_pressed;
    double m_pressedOffset = 0;
};

// Opens the viewer over the whole workspace window at index; ends when it is closed.
QCoro::Task<> openFeedMedia(QWidget *context, DezStore *store, QList<FeedMedia> items, int index);

// The round play mark over a video preview.
class FeedPlayMark : public QWidget {
    Q_OBJECT
public:
    explicit FeedPlayMark(double size, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_size;
};

// A post's photos and videos: one alone, two side by side, three with the first large, four in
// two rows (later items are not shown), 3 px apart in rounded corners; its height follows its
// width. A tap on a tile calls open with the item's index.
class FeedMediaGrid : public QWidget {
    Q_OBJECT
public:
    FeedMediaGrid(DezStore *store, QList<FeedMedia> items, std::function<void(int)> open, QWidget *parent = nullptr);

    // Width divided by height.
    double aspect() const;
    bool hasHeightForWidth() const override { return !m_items.isEmpty(); }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QList<QWidget *> tiles() const { return m_tiles; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void place();

    QList<FeedMedia> m_items;
    std::function<void(int)> m_open;
    QList<QWidget *> m_tiles;
};

} // namespace dez
