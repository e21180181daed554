/*
 * Draws feed photos and videos as a tile grid, as single pictures and as a full-size viewer with
 * swiping pages. Pictures come from a shared in-memory cache that is asked during painting: a miss
 * starts a download, and its arrival signal triggers the repaint that shows it. Video stages
 * either play in the application or offer a button that opens the video outside, as decided once
 * at construction. Both ways first wait for the media book, then fetch the file, then hand it on.
 * Detached coroutines hold guarded pointers and check them again after waiting, because widgets
 * and the store can go away meanwhile.
 */
#include "kelvaro_workspace/ui/feed/feed_media_views.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/chat/chat_media_files.h"
#include "kelvaro_workspace/core/chat/chat_video.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "platform/video_player.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QCoroFuture>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QtConcurrent>

#include <algorithm>

namespace dez {

namespace {

// Pixels between neighbouring tiles of the grid.
constexpr int kGap = 3;
constexpr char32_t kOutsidePlayGlyph = 0xE037; // play_arrow
// Larger pictures are scaled down while decoding, which limits the memory one picture takes.
constexpr int kLongestSide = 2560;

// Runs on a worker thread, so it takes its own bytes and touches no widget. Unreadable data gives
// a null image, which the cache treats as no picture.
QImage decodePicture(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(256); // megabytes: a small file may claim a huge picture
    // Applies the orientation stored in the file, so that sideways photos appear upright.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // A 4000 x 3000 photo is read as 2560 x 1920. The limits form a square, so it makes no
    // difference whether the picture is turned before or after scaling. An unknown size is read as
    // it is, under the allocation limit alone.
    if (size.isValid() && (size.width() > kLongestSide || size.height() > kLongestSide))
        reader.setScaledSize(size.scaled(kLongestSide, kLongestSide, Qt::KeepAspectRatio));
    return reader.read();
}

// The parameters are taken by value because the coroutine outlives the call that started it;
// references would dangle after the first wait.
QCoro::Task<> fetchPicture(QPointer<FeedPictures> self, std::shared_ptr<HttpClient> client, QString identity, QUrl address,
                           std::function<void(const QString &, const QUrl &, QImage)> done)
{
    QImage image;
    try {
        HttpRequest request;
        request.url = address;
        request.setHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("image/*"));
        request.maxBodyBytes = FeedPictures::kMostBytes;
        request.totalTimeoutMs = 60000;
        auto sending = client->send(std::move(request));
        const HttpResponse response = co_await std::move(sending);
        if (response.status == 200) {
            // Decoding a large picture takes long enough to stall the interface, so it runs in the
            // thread pool and only the result comes back here.
            auto decoding = QtConcurrent::run(decodePicture, response.body);
            image = co_await decoding;
        }
    } catch (const std::exception &) {
        // No picture: the placeholder stays, never an error text.
    }
    // Also reached after a failure, with a null image, so that the cache entry stops counting as
    // loading. Nothing is reported once the cache object is gone.
    if (self)
        done(identity, address, std::move(image));
}

// One tile of a grid: the picture, a play mark and the length of a video, a tap opens it.
class GridTile : public QAbstractButton {
public:
    GridTile(DezStore *store, const FeedMedia &media, int index, int count, std::function<void(int)> open, QWidget *parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("feed-media-") + media.key);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(media.kind == u"video" ? QStringLiteral("Video")
                                                 : QStringLiteral("Photo %1 of %2").arg(index + 1).arg(count));
        // Previews are wanted only when the tile shares the grid; a lone photo loads the full
        // picture.
        auto *image = new FeedMediaImage(store, media, count > 1, FeedFit::Cover, this);
        // The children cover the whole button. Letting the mouse through them is what makes a tap
        // anywhere on the tile reach the button's clicked signal.
        image->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_image = image;
        if (media.kind == u"video") {
            m_mark = new FeedPlayMark(52, this);
            m_mark->setAttribute(Qt::WA_TransparentForMouseEvents);
            // An empty length adds no label, so m_length stays null and resizeEvent skips it.
            const QString length = media.length();
            if (!length.isEmpty()) {
                m_length = new QLabel(length, this);
                m_length->setObjectName(QStringLiteral("feed-media-length"));
                m_length->setAttribute(Qt::WA_TransparentForMouseEvents);
                QFont font = m_length->font();
                font.setPixelSize(12); // 11.5 points at the desktop's scale
                font.setWeight(QFont::DemiBold);
                // The text font's digits are of equal width already.
                m_length->setFont(font);
                m_length->setStyleSheet(QStringLiteral("color: white; background: rgba(0,0,0,158); border-radius: 6px; padding: 3px 7px;"));
                m_length->adjustSize();
            }
        }
        connect(this, &QAbstractButton::clicked, this, [open, index] {
            if (open)
                open(index);
        });
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // The children have no layout: the picture fills the tile, the mark is centred, and the
        // length sits 8 pixels from the bottom right corner.
        m_image->setGeometry(rect());
        if (m_mark)
            m_mark->move((width() - m_mark->width()) / 2, (height() - m_mark->height()) / 2);
        if (m_length)
            m_length->move(width() - 8 - m_length->width(), height() - 8 - m_length->height());
    }
    // QAbstractButton leaves this pure virtual. The child widgets do all the drawing, so there is
    // nothing to paint here.
    void paintEvent(QPaintEvent *) override {}

private:
    QWidget *m_image = nullptr;
    QWidget *m_mark = nullptr;
    QLabel *m_length = nullptr;
};

// A photo page: the full picture, magnified with the wheel up to five times around the pointer.
class ZoomPage : public QWidget {
public:
    ZoomPage(DezStore *store, const FeedMedia &media, QWidget *parent)
        : QWidget(parent)
        , m_image(new FeedMediaImage(store, media, false, FeedFit::Contain, this))
    {
        // Lets wheel and mouse events reach the page, which zooms, and from there the viewer,
        // which swipes.
        m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    void wheelEvent(QWheelEvent *event) override
    {
        const double before = m_scale;
        // The factors are inverses, so one step in and one step out return to the same scale. At
        // either limit the scale no longer changes, and the centre then stays where it is too.
        m_scale = std::clamp(m_scale * (event->angleDelta().y() > 0 ? 1.25 : 0.8), 1.0, 5.0);
        // In a page 400 wide with its centre at 200, zooming from 1 to 1.25 at x = 100 moves the
        // centre to 100 + 100 * 1.25 = 225. The picture area then runs from -25 to 475, and x =
        // 100 is still a quarter of the way across it.
        const QPointF at = event->position();
        // The point under the pointer stays under it.
        m_centre = at + (m_centre - at) * (m_scale / before);
        // Back at normal size any shift left over from zooming is dropped, so the picture fills
        // the page again.
        if (m_scale == 1.0)
            m_centre = QRectF(rect()).center();
        place();
        event->accept();
    }

private:
    // Magnifies by giving the image widget a geometry larger than the page; the page clips
    // whatever reaches beyond it. The image widget then paints the same picture at the new size.
    void place()
    {
        if (m_scale == 1.0)
            m_centre = QRectF(rect()).center();
        const QSizeF size = QSizeF(this->size()) * m_scale;
        m_image->setGeometry(QRectF(m_centre - QPointF(size.width() / 2, size.height() / 2), size).toRect());
    }

    FeedMediaImage *m_image;
    double m_scale = 1.0;
    QPointF m_centre;
};

// The alpha also picks the shade: 115 gives a black disc, any other value a white one. With 31 the
// background becomes rgba(255,255,255,31).
QToolButton *roundButton(const QString &glyph, const QString &tooltip, const QString &key, int alpha, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(key);
    button->setText(glyph);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(40, 40);
    button->setStyleSheet(QStringLiteral("QToolButton { color: white; background: rgba(%1,%1,%1,%2); border: none; border-radius: 20px; font-size: 22px; }")
                              .arg(alpha == 115 ? 0 : 255)
                              .arg(alpha));
    return button;
}

} // namespace

namespace {

// The static lives inside the function, so it is built on first use and does not depend on the
// order in which files are initialised.
std::function<bool()> &hereHook()
{
    static std::function<bool()> hook;
    return hook;
}

FeedVideoPlayer &playerHook()
{
    static FeedVideoPlayer hook;
    return hook;
}

} // namespace

bool feedVideoPlaysHere()
{
    // A hook that is set decides alone; the platform choice below counts only without one.
    if (hereHook())
        return hereHook()();
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS) || defined(Q_OS_MACOS)
    return true;
#else
    return false;
#endif
}

// An empty function restores the platform's choice. Stages read the answer in their constructor,
// so a change affects only stages built afterwards.
void setFeedVideoPlaysHere(std::function<bool()> here)
{
    hereHook() = std::move(here);
}

// An empty maker brings back makeVideoPlayer. The hook is consulted each time a stage has its file
// ready.
void setFeedVideoPlayer(FeedVideoPlayer maker)
{
    playerHook() = std::move(maker);
}

FeedPictures &FeedPictures::instance()
{
    static FeedPictures *pictures = new FeedPictures; // for the whole run
    return *pictures;
}

// Forgets the kept pictures along with the old client. A download still under way finds no entry
// when it ends and is dropped, unless the picture was asked for again in between. A null client
// makes picture() create a network client when it next needs one.
void FeedPictures::setClient(std::shared_ptr<HttpClient> client)
{
    m_client = std::move(client);
    m_entries.clear();
    m_order.clear();
}

// Returns at once with whatever is there, so it can be called from a paint event. The first call
// gives a null image and starts the download; arrived() tells the caller when to ask again. While
// a changed address loads, the earlier picture is still returned.
QImage FeedPictures::picture(const QString &identity, const QUrl &address)
{
    Entry &entry = m_entries[identity];
    // Each identity is listed once, in the order of first request. Later use does not move it, so
    // eviction goes by age and not by how recently a picture was shown.
    if (!m_order.contains(identity))
        m_order.append(identity);
    if (entry.asked != address) {
        if (!m_client)
            m_client = std::make_shared<NetworkHttpClient>();
        // Noted before the download starts, so that repaints during the download do not start
        // another one. It also stays after a failure: the same address is not tried again while
        // the entry exists.
        entry.asked = address;
        entry.loading = true;
        QPointer self(this);
        startDetached(fetchPicture(self, m_client, identity, address, [self](const QString &id, const QUrl &url, QImage image) {
            if (self)
                self->keep(id, url, std::move(image));
        }));
    }
    return entry.image;
}

qint64 FeedPictures::keptBytes() const
{
    qint64 bytes = 0;
    for (const Entry &entry : m_entries)
        bytes += entry.image.sizeInBytes();
    return bytes;
}

// Takes in a finished download, then evicts until both the count and the byte limit hold.
void FeedPictures::keep(const QString &identity, const QUrl &address, QImage image)
{
    auto it = m_entries.find(identity);
    // The entry may also have been evicted or cleared during the download. Its picture is then
    // requested afresh at the next paint.
    if (it == m_entries.end() || it->asked != address)
        return; // a newer address is on its way
    it->loading = false;
    // A failed download leaves an earlier picture in place.
    if (!image.isNull())
        it->image = std::move(image);
    // The oldest go first, never the one that just came.
    qint64 bytes = keptBytes();
    // The index moves only past the picture that just came, since takeAt brings the next one to
    // the same position. If that picture alone exceeds the byte limit, the loop ends with it as
    // the only entry.
    for (qsizetype at = 0; at < m_order.size() && (m_order.size() > kMostKept || bytes > m_mostKeptBytes);) {
        if (m_order.at(at) == identity) {
            ++at;
            continue;
        }
        const QString oldest = m_order.takeAt(at);
        // The size must be read before the entry is removed. Entries without a picture count as 0
        // bytes.
        bytes -= m_entries.value(oldest).image.sizeInBytes();
        m_entries.remove(oldest);
    }
    // Sent for failures as well; a listener that finds no picture simply paints its placeholder
    // again.
    Q_EMIT arrived(identity);
}

FeedMediaImage::FeedMediaImage(DezStore *store, FeedMedia media, bool previewWanted, FeedFit fit, QWidget *parent)
    : QWidget(parent)
    , m_book(FeedMediaBook::of(store))
    , m_media(std::move(media))
    , m_previewWanted(previewWanted)
    , m_fit(fit)
{
    // Addresses come from the book, so a change there can turn a placeholder into a picture or
    // replace the address. Repainting is enough, because painting asks for the address again.
    connect(m_book, &FeedMediaBook::changed, this, qOverload<>(&QWidget::update));
    connect(&FeedPictures::instance(), &FeedPictures::arrived, this, [this](const QString &id) {
        if (id == identity())
            update();
    });
    if (!m_book->ready())
        startDetached(m_book->ensure()); // never fails; a missing pass leaves the placeholder
}

// A video has no picture of its own to draw, so it uses the preview even if the caller did not ask
// for one.
bool FeedMediaImage::loadsPreview() const
{
    return m_media.kind == u"video" || (m_previewWanted && m_media.thumb);
}

// The suffix keeps preview and full picture as separate cache entries. Under one key, a tile and a
// viewer page showing the same photo would keep replacing each other's address and download again
// on each repaint.
QString FeedMediaImage::identity() const
{
    return loadsPreview() ? m_media.key + QStringLiteral(".t") : m_media.key;
}

// Null in three cases: a video without a thumbnail, no address from the book yet, or a picture
// still on its way. The last two resolve through the signals connected in the constructor.
QImage FeedMediaImage::shown() const
{
    if (!m_book || (m_media.kind == u"video" && !m_media.thumb))
        return {};
    const auto address = m_book->uri(m_media, loadsPreview());
    if (!address)
        return {};
    return FeedPictures::instance().picture(identity(), *address);
}

void FeedMediaImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QImage image = shown();
    if (image.isNull()) {
        painter.fillRect(rect(), QColor::fromRgba(dezThemeOf(this).dark ? 0xFF1B1F29 : 0xFFE8EBF2));
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // For a 200 x 100 picture in a 100 x 100 widget, Cover keeps 200 x 100 and starts at x = -50,
    // so the sides are cut off. Contain gives 100 x 50 starting at y = 25.
    const QSize fitted = image.size().scaled(size(), m_fit == FeedFit::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    const QRect target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(), fitted.height());
    painter.setClipRect(rect());
    painter.drawImage(target, image);
}

FeedArriving::FeedArriving(QWidget *parent)
    : QWidget(parent)
    , m_spin(new QTimer(this))
{
    setObjectName(QStringLiteral("feed-video-arriving"));
    setFixedSize(52, 52);
    setAttribute(Qt::WA_TranslucentBackground);
    m_spin->setInterval(40);
    connect(m_spin, &QTimer::timeout, this, [this] {
        // 12 degrees every 40 milliseconds make a full turn in 1.2 seconds.
        m_turn = (m_turn + 12) % 360;
        update();
    });
    setProgress(std::nullopt);
}

// No value and exactly 0 both mean that nothing measurable has happened yet, and the ring spins.
// Any other share stops the timer and is drawn as an arc of that length.
void FeedArriving::setProgress(std::optional<double> progress)
{
    m_progress = progress;
    const bool indeterminate = !progress || *progress == 0;
    if (indeterminate && !m_spin->isActive())
        m_spin->start();
    else if (!indeterminate)
        m_spin->stop();
    update();
}

void FeedArriving::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 128));
    painter.drawEllipse(rect());
    const QRectF ring = QRectF(rect()).adjusted(12, 12, -12, -12);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 61), 2.5));
    painter.drawEllipse(ring);
    painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree, counted from three o'clock, with negative spans
    // running clockwise. The arc therefore starts at the top, and a share of 0.25 spans -1440, a
    // quarter turn.
    if (!m_progress || *m_progress == 0)
        painter.drawArc(ring, (90 - m_turn) * 16, -90 * 16);
    else
        painter.drawArc(ring, 90 * 16, -int(std::clamp(*m_progress, 0.0, 1.0) * 360 * 16));
}

FeedVideoStage::FeedVideoStage(DezStore *store, FeedMedia media, bool active, bool paused, FeedFit fit,
                               std::function<void(double)> onProgress, std::function<void()> onEnd, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_media(std::move(media))
    , m_here(feedVideoPlaysHere())
    , m_active(active)
    , m_paused(paused)
    , m_onProgress(std::move(onProgress))
    , m_onEnd(std::move(onEnd))
{
    // Where videos do not play in the application nothing plays by itself, so the active and
    // paused inputs and both callbacks have nothing to follow.
    setAutoFillBackground(false);
    m_poster = new FeedMediaImage(store, m_media, false, fit, this);
    auto *play = new QPushButton(QStringLiteral("Play video"), this);
    play->setObjectName(QStringLiteral("feed-video-outside"));
    setKitButtonLook(play, KitButtonLook::filled);
    play->setIcon(glyphIcon(kOutsidePlayGlyph, 18, Qt::white, IconFont::material));
    play->setCursor(Qt::PointingHandCursor);
    connect(play, &QPushButton::clicked, this, &FeedVideoStage::outside);
    m_play = play;
    m_arriving = new FeedArriving(this);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("feed-video-message"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_message->setStyleSheet(QStringLiteral("color: white; font-size: 13.5pt;"));
    refresh();
    // Starting comes last because it uses the message and the arriving ring created above.
    if (m_here && m_active)
        start();
}

// The player's report callback holds a plain pointer to this stage, so it is cut before the
// members are destroyed.
FeedVideoStage::~FeedVideoStage()
{
    if (m_player)
        m_player->onReport = nullptr;
}

// Becoming active again rewinds the existing player and allows the end to be told once more.
// Without a player it starts loading, which also retries after a failed attempt. Becoming inactive
// pauses but keeps the player.
void FeedVideoStage::setActive(bool active)
{
    if (!m_here || active == m_active)
        return;
    m_active = active;
    if (active) {
        m_endTold = false;
        if (!m_player) {
            start();
            return;
        }
        m_player->seek(0);
    }
    follow();
}

void FeedVideoStage::setPaused(bool paused)
{
    if (!m_here || paused == m_paused)
        return;
    m_paused = paused;
    follow();
}

// Plays while active and not paused, holds otherwise.
void FeedVideoStage::follow()
{
    if (!m_player)
        return;
    try {
        if (m_active && !m_paused)
            m_player->play();
        else
            m_player->pause();
    } catch (const std::exception &) {
        m_message->setText(QStringLiteral("This video could not be played. Try again."));
        refresh();
    }
}

// Does nothing while a load is running or a player exists, so switching pages back and forth
// cannot load the same video twice.
void FeedVideoStage::start()
{
    if (m_busy || m_player)
        return;
    m_busy = true;
    m_progress = 0;
    m_message->clear();
    refresh();
    startDetached(playHere(QPointer<FeedVideoStage>(this)));
}

// Loads the file and hands a ready player to the stage. The stage must be alive when this begins;
// after each wait it is checked again before use.
QCoro::Task<> FeedVideoStage::playHere(QPointer<FeedVideoStage> self)
{
    QPointer<DezStore> store = self->m_store;
    // Copied, since the stage that owns the original may be gone before the download ends.
    const FeedMedia media = self->m_media;
    bool failed = true;
    try {
        if (store) {
            auto ensuring = FeedMediaBook::of(store)->ensure();
            co_await std::move(ensuring);
            // The store can disappear during the wait, so it is tested again. A missing address
            // counts as a failure and leads to the message below.
            const std::optional<QUrl> address = store ? FeedMediaBook::of(store)->uri(media) : std::nullopt;
            if (self && address) {
                auto fetching = chatMediaFiles().fetch(store->owner(), *address, feedAttachment(media), [self](double share) {
                    if (self) {
                        self->m_progress = share;
                        self->refresh();
                    }
                });
                const QString file = co_await std::move(fetching);
                if (!self)
                    co_return;
                const QUrl local = QUrl::fromLocalFile(file);
                std::unique_ptr<VideoPlayer> player = playerHook() ? playerHook()(local) : makeVideoPlayer(local);
                auto loading = player->initialise();
                co_await std::move(loading);
                if (!self)
                    co_return; // the player goes with this frame
                // A file the player opens once: it does not loop.
                player->onReport = [stage = self.data()] { stage->moved(); };
                // Handed over only after it has initialised, so whenever m_player is set it can be
                // told to play, pause or seek.
                self->m_player = std::move(player);
                if (QWidget *picture = self->m_player->picture()) {
                    picture->setParent(self);
                    picture->setGeometry(self->rect());
                    picture->show();
                    // The player's picture was added last and would otherwise cover the message.
                    self->m_message->raise();
                }
                failed = false;
            }
        }
    } catch (const std::exception &) {
        // Told below as one sentence: the pass, the download or the player failed.
    }
    if (!self)
        co_return;
    if (failed)
        self->m_message->setText(QStringLiteral("This video could not be played. Try again."));
    self->m_busy = false;
    self->m_progress.reset();
    self->refresh();
    // The page may have been turned or paused during loading. Following now applies the latest
    // state instead of the one at the start, so a video left behind does not begin to play.
    self->follow();
}

// Called by the player on its reports. Progress is passed on as a share from 0 to 1, and only once
// the length is known, which avoids dividing by zero.
void FeedVideoStage::moved()
{
    if (!m_player)
        return;
    const qint64 length = m_player->duration();
    if (m_onProgress && length > 0)
        m_onProgress(std::clamp(double(m_player->position()) / double(length), 0.0, 1.0));
    // A player may go on reporting after its end; the flag makes the end callback run once per
    // activation.
    if (m_player->ended() && !m_endTold) {
        m_endTold = true;
        if (m_onEnd)
            m_onEnd();
    }
}

QString FeedVideoStage::message() const
{
    return m_message->text();
}

// The busy flag ignores further taps until the current attempt has finished. Clearing the message
// removes an earlier failure before the new try.
void FeedVideoStage::outside()
{
    if (m_busy)
        return;
    m_busy = true;
    m_progress = 0;
    m_message->clear();
    refresh();
    startDetached(openOutside(QPointer<FeedVideoStage>(this)));
}

// Downloads the file with visible progress first, and only then asks the opener to open it with
// the same owner, address and attachment. If the stage goes away during the download, nothing is
// opened.
QCoro::Task<> FeedVideoStage::openOutside(QPointer<FeedVideoStage> self)
{
    QPointer<DezStore> store = self->m_store;
    const FeedMedia media = self->m_media;
    bool opened = false;
    try {
        if (store) {
            FeedMediaBook *book = FeedMediaBook::of(store);
            auto ensuring = book->ensure();
            co_await std::move(ensuring);
            const std::optional<QUrl> address = store ? FeedMediaBook::of(store)->uri(media) : std::nullopt;
            if (self && address) {
                const ChatAttachment attachment = feedAttachment(media);
                // Copied because the store may be gone by the time the opener needs it.
                const QString owner = store->owner();
                auto fetching = chatMediaFiles().fetch(owner, *address, attachment, [self](double share) {
                    if (self) {
                        self->m_progress = share;
                        self->refresh();
                    }
                });
                co_await std::move(fetching);
                if (self) {
                    auto opening = chatVideoOpener().open(owner, *address, attachment);
                    co_await std::move(opening);
                    opened = true;
                }
            }
        }
    } catch (const std::exception &) {
        // Shown below as one sentence: the pass, the download or the player failed.
    }
    if (!self)
        co_return;
    if (!opened)
        self->m_message->setText(QStringLiteral("This video could not be opened. Try again."));
    self->m_busy = false;
    self->m_progress.reset();
    self->refresh();
}

// Derives what is visible from the busy flag, the progress and the message text, so each change of
// these is followed by a call here.
void FeedVideoStage::refresh()
{
    m_play->setVisible(!m_here && !m_busy);
    m_arriving->setVisible(m_busy);
    m_arriving->setProgress(m_progress);
    m_message->setVisible(!m_message->text().isEmpty());
    // The handler does not use its event, so null is fine. It places the button and message again
    // after their visibility has changed.
    resizeEvent(nullptr);
}

void FeedVideoStage::resizeEvent(QResizeEvent *)
{
    m_poster->setGeometry(rect());
    if (m_player && m_player->picture())
        m_player->picture()->setGeometry(rect());
    m_play->adjustSize();
    m_play->move((width() - m_play->width()) / 2, (height() - m_play->height()) / 2);
    m_arriving->move((width() - m_arriving->width()) / 2, (height() - m_arriving->height()) / 2);
    m_message->setGeometry(rect().adjusted(24, 24, -24, -24));
}

void FeedVideoStage::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Qt::black);
}

FeedMediaViewer::FeedMediaViewer(DezStore *store, QList<FeedMedia> items, int index, QWidget *parent)
    : QWidget(parent)
    , m_items(std::move(items))
    , m_slide(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("feed-media-viewer"));
    setFocusPolicy(Qt::StrongFocus);
    m_row = new QWidget(this);
    m_row->setObjectName(QStringLiteral("feed-media-pages"));
    m_row->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // With an empty list the upper bound would be -1, below the lower one, which std::clamp does
    // not allow.
    m_at = m_items.isEmpty() ? 0 : std::clamp(index, 0, int(m_items.size()) - 1);
    // The offset is a position measured in pages: 1.5 is halfway between the second and the third
    // page. m_at holds the page that is chosen, even while the offset is still moving towards it.
    m_offset = m_at;
    for (int i = 0; i < m_items.size(); ++i) {
        const FeedMedia &media = m_items.at(i);
        if (media.kind == u"video")
            m_pages.append(new FeedVideoStage(store, media, i == m_at, false, FeedFit::Contain, {}, {}, m_row));
        else
            m_pages.append(new ZoomPage(store, media, m_row));
    }
    auto *close = roundButton(QStringLiteral("\u2715"), QStringLiteral("Close"), QStringLiteral("feed-media-close"), 115, this);
    connect(close, &QToolButton::clicked, this, &FeedMediaViewer::leave);
    m_close = close;
    // The counter and both arrows are created together, so testing m_counter elsewhere covers all
    // three.
    if (m_items.size() > 1) {
        m_counter = new QLabel(this);
        m_counter->setObjectName(QStringLiteral("feed-media-counter"));
        m_counter->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_counter->setStyleSheet(QStringLiteral("color: white; background: rgba(0,0,0,115); border-radius: 12px; padding: 4px 10px; font-size: 12.5pt; font-weight: 600;"));
        auto *previous = roundButton(QStringLiteral("\u2039"), QStringLiteral("Previous"), QStringLiteral("feed-media-previous"), 31, this);
        auto *next = roundButton(QStringLiteral("\u203A"), QStringLiteral("Next"), QStringLiteral("feed-media-next"), 31, this);
        connect(previous, &QToolButton::clicked, this, [this] { step(-1); });
        connect(next, &QToolButton::clicked, this, [this] { step(+1); });
        m_previous = previous;
        m_next = next;
    }
    m_slide->setDuration(200);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_offset = value.toDouble();
        place();
    });
    // Fills in the counter and the arrows. The chosen stage was already built as active, so
    // activating it here changes nothing.
    show(m_at, false);
}

// Stops at both ends without wrapping round. An empty list has no valid target at all.
void FeedMediaViewer::step(int d)
{
    const int target = m_at + d;
    if (target < 0 || target >= m_items.size())
        return;
    show(target, true);
}

// Makes a page the current one: videos on the other pages pause at once, before any slide has
// finished. The index must already be within range.
void FeedMediaViewer::show(int index, bool animated)
{
    m_at = index;
    for (int i = 0; i < m_pages.size(); ++i)
        if (auto *stage = qobject_cast<FeedVideoStage *>(m_pages.at(i)))
            stage->setActive(i == m_at);
    m_slide->stop();
    if (animated) {
        // Starts from the present offset and not from the previous page, so a turn during a slide
        // or after a drag continues without a jump.
        m_slide->setStartValue(m_offset);
        m_slide->setEndValue(double(index));
        m_slide->start();
    } else {
        m_offset = index;
    }
    if (m_counter) {
        m_counter->setText(QStringLiteral("%1 / %2").arg(m_at + 1).arg(m_items.size()));
        m_counter->adjustSize();
        m_previous->setVisible(m_at > 0);
        m_next->setVisible(m_at < m_items.size() - 1);
    }
    place();
}

// Lays out the pages side by side, shifted by the offset. At a width of 400 and an offset of 1.25,
// page 1 starts at -100 and page 2 at 300.
void FeedMediaViewer::place()
{
    const int w = width(), h = height();
    m_row->setGeometry(0, 0, w, h);
    for (int i = 0; i < m_pages.size(); ++i)
        m_pages.at(i)->setGeometry(int(std::lround((i - m_offset) * w)), 0, w, h);
    m_close->move(6, 6);
    m_close->raise();
    if (m_counter) {
        m_counter->move((w - m_counter->width()) / 2, 16);
        m_previous->move(10, (h - m_previous->height()) / 2);
        m_next->move(w - 10 - m_next->width(), (h - m_next->height()) / 2);
        m_counter->raise();
        m_previous->raise();
        m_next->raise();
    }
}

// Outside a page stack this does nothing.
void FeedMediaViewer::leave()
{
    if (DezPageStack *stack = DezPageStack::of(this))
        stack->pop();
}

void FeedMediaViewer::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        leave();
        break;
    case Qt::Key_Left:
        step(-1);
        break;
    case Qt::Key_Right:
        step(+1);
        break;
    default:
        QWidget::keyPressEvent(event);
        // Returns before accept() so that the base class decides about keys not handled here.
        return;
    }
    event->accept();
}

void FeedMediaViewer::resizeEvent(QResizeEvent *)
{
    place();
}

void FeedMediaViewer::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Qt::black);
}

void FeedMediaViewer::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->position();
    // Together with stopping the slide, this lets a press catch the pages in mid-movement and drag
    // them from there.
    m_pressedOffset = m_offset;
    m_slide->stop();
}

void FeedMediaViewer::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed || width() < 1)
        return;
    // Measured in page widths, negative towards the left. From x = 300 to 200 at a width of 400 it
    // is -0.25, which takes the offset from 1 to 1.25. The clamp keeps the first and last page
    // from being pulled past the edge.
    const double moved = (event->position().x() - m_pressed->x()) / width();
    m_offset = std::clamp(m_pressedOffset - moved, 0.0, double(std::max<qsizetype>(0, m_items.size() - 1)));
    place();
}

void FeedMediaViewer::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const double moved = width() > 0 ? (event->position().x() - m_pressed->x()) / width() : 0;
    m_pressed.reset();
    // A swipe of a fifth of the page turns it; a shorter one springs back.
    int target = m_at;
    // The target is counted from the chosen page, so one swipe turns at most one page however far
    // it goes. Moving by -0.25 goes to the next page, by -0.15 back to the same one.
    if (moved < -0.2)
        target = std::min<int>(m_at + 1, int(m_items.size()) - 1);
    else if (moved > 0.2)
        target = std::max(m_at - 1, 0);
    m_slide->stop();
    m_slide->setStartValue(m_offset);
    m_slide->setEndValue(double(target));
    m_at = target;
    show(target, true);
}

// Nothing opens when the context has no root page stack. The builder owns copies of the items and
// a guarded store pointer, so it does not depend on the caller's variables when it runs.
QCoro::Task<> openFeedMedia(QWidget *context, DezStore *store, QList<FeedMedia> items, int index)
{
    DezPageStack *stack = DezPageStack::rootOf(context);
    if (!stack)
        co_return;
    QPointer<DezStore> kept(store);
    auto builder = [kept, items, index]() -> QWidget * {
        auto *viewer = new FeedMediaViewer(kept, items, index);
        viewer->setFocus();
        return viewer;
    };
    auto pushing = stack->push(workspaceViewerRoute(context, builder));
    co_await std::move(pushing);
}

FeedPlayMark::FeedPlayMark(double size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
{
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    setAttribute(Qt::WA_TranslucentBackground);
}

void FeedPlayMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the pen width, so the 1.5 pixel outline is not cut off at the widget's edge.
    const QRectF circle(0.75, 0.75, m_size - 1.5, m_size - 1.5);
    painter.setPen(QPen(QColor(255, 255, 255, int(255 * 0.85)), 1.5));
    painter.setBrush(QColor(0, 0, 0, 128));
    painter.drawEllipse(circle);
    // The triangle is shifted right so that it looks centred.
    const double side = 0.42 * m_size;
    // At size 52 the side is 21.84 and the centre lies at 29.12, so the triangle reaches from
    // about 20.4 to 40.0.
    const QPointF centre(m_size / 2 + 0.06 * m_size, m_size / 2);
    QPainterPath triangle;
    triangle.moveTo(centre.x() - side * 0.4, centre.y() - side / 2);
    triangle.lineTo(centre.x() + side * 0.5, centre.y());
    triangle.lineTo(centre.x() - side * 0.4, centre.y() + side / 2);
    triangle.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPath(triangle);
}

FeedMediaGrid::FeedMediaGrid(DezStore *store, QList<FeedMedia> items, std::function<void(int)> open, QWidget *parent)
    : QWidget(parent)
    , m_items(std::move(items))
    , m_open(std::move(open))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // At most four tiles are made, but each is given the full count, so the fourth of seven photos
    // is announced as "Photo 4 of 7".
    const int shown = int(std::min<qsizetype>(m_items.size(), 4));
    for (int i = 0; i < shown; ++i)
        m_tiles.append(new GridTile(store, m_items.at(i), i, int(m_items.size()), m_open, this));
}

// Width divided by height of the whole grid. A single item keeps its own shape within 0.8 to 1.91:
// a 4000 x 1000 panorama gets 1.91. An unknown size counts as square.
double FeedMediaGrid::aspect() const
{
    switch (std::min<qsizetype>(m_items.size(), 4)) {
    case 0:
        return 0;
    case 1: {
        const FeedMedia &only = m_items.constFirst();
        const double ratio = only.width < 1 || only.height < 1 ? 1.0 : double(only.width) / double(only.height);
        return std::clamp(ratio, 0.8, 1.91);
    }
    case 2:
    case 3:
        return 1.5;
    default:
        return 1.25;
    }
}

int FeedMediaGrid::heightForWidth(int width) const
{
    // The empty case must come first, because aspect() is then 0 and would be the divisor. Three
    // items at a width of 480 give 480 / 1.5 = 320.
    return m_items.isEmpty() ? 0 : int(std::lround(width / aspect()));
}

QSize FeedMediaGrid::sizeHint() const
{
    return m_items.isEmpty() ? QSize(0, 0) : QSize(480, heightForWidth(480));
}

void FeedMediaGrid::resizeEvent(QResizeEvent *)
{
    place();
}

void FeedMediaGrid::place()
{
    const int w = width(), h = height();
    // Integer division may lose a pixel, so the right and bottom tiles take whatever is left. At a
    // width of 480 the halves are 238 and 239 with the gap of 3 between them.
    const int half = (w - kGap) / 2, halfHeight = (h - kGap) / 2;
    switch (m_tiles.size()) {
    case 0:
        break;
    case 1:
        m_tiles[0]->setGeometry(0, 0, w, h);
        break;
    case 2:
        m_tiles[0]->setGeometry(0, 0, half, h);
        m_tiles[1]->setGeometry(half + kGap, 0, w - half - kGap, h);
        break;
    case 3: {
        // The first tile gets two thirds of the width and the full height: at 480 it is 318 wide,
        // leaving 159 for the two stacked on the right.
        const int large = (w - kGap) * 2 / 3;
        m_tiles[0]->setGeometry(0, 0, large, h);
        m_tiles[1]->setGeometry(large + kGap, 0, w - large - kGap, halfHeight);
        m_tiles[2]->setGeometry(large + kGap, halfHeight + kGap, w - large - kGap, h - halfHeight - kGap);
        break;
    }
    default:
        m_tiles[0]->setGeometry(0, 0, half, halfHeight);
        m_tiles[1]->setGeometry(half + kGap, 0, w - half - kGap, halfHeight);
        m_tiles[2]->setGeometry(0, halfHeight + kGap, half, h - halfHeight - kGap);
        m_tiles[3]->setGeometry(half + kGap, halfHeight + kGap, w - half - kGap, h - halfHeight - kGap);
        break;
    }
    // Rounded corners of radius 12 around the whole grid.
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(rect()), 12, 12);
    // The mask also clips the child tiles, which paint over the whole area. It depends on the
    // size, so it is rebuilt at each resize.
    setMask(QRegion(rounded.toFillPolygon().toPolygon()));
}

void FeedMediaGrid::paintEvent(QPaintEvent *) {}

} // namespace dez

#include "moc_feed_media_views.cpp"
