/*
 * Shows a logo, a sliding bar and a status line in the middle of a page, which a wrapper set
 * beforehand may surround. The logo comes from the pixmap cache, else from a read begun by
 * readLogoAhead(), else straight from the file on the UI thread. Both readLogoAhead() and
 * setPageWrap() therefore have to run before the splash they are meant for is constructed. After
 * that, changes arrive by two ways: the system's look through applyLook(), and the text through
 * setStatus().
 */
#include "kelvaro_workspace/ui/kit/dez_startup_splash.h"

#include "kelvaro_workspace/core/base/dez_assets.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "platform/system_appearance.h"

#include <QAccessible>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <future>
#include <system_error>
#include <utility>

namespace dez {

// The bar without a value: a segment a third of the track long that keeps sliding across it.
class SplashProgress : public QWidget {
    Q_OBJECT
public:
    explicit SplashProgress(QWidget *parent)
        : QWidget(parent)
        , m_slide(new QVariantAnimation(this))
    {
        setFixedSize(150, 2);
        m_slide->setStartValue(0.0);
        m_slide->setEndValue(1.0);
        m_slide->setDuration(1400);
        m_slide->setLoopCount(-1);
        m_slide->setEasingCurve(QEasingCurve::InOutCubic);
        connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_phase = value.toReal();
            update();
        });
    }
    void setTrack(QColor track)
    {
        m_track = track;
        update();
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        // The animation loops without end, so it is tied to visibility: a hidden bar would
        // otherwise go on ticking and asking for repaints.
        m_slide->start();
    }
    void hideEvent(QHideEvent *event) override
    {
        QWidget::hideEvent(event);
        m_slide->stop();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), 2, 2);
        painter.fillPath(track, m_track);
        painter.setClipPath(track);
        const qreal length = width() / 3.0;
        // The track is 150 wide and the segment 50: phase 0 puts its start at -50, phase 0.5 at 50
        // and phase 1 at 150. Both ends lie just outside the track, so the jump back to the start
        // of the loop is not seen.
        const qreal start = -length + m_phase * (width() + length);
        QPainterPath bar;
        bar.addRoundedRect(QRectF(start, 0, length, height()), 2, 2);
        painter.fillPath(bar, QColor::fromRgba(0xFF2864ED));
    }

private:
    QVariantAnimation *m_slide;
    QColor m_track;
    qreal m_phase = 0;
};

namespace {

DezStartupSplash::PageWrap &pageWrap()
{
    static DezStartupSplash::PageWrap wrap;
    return wrap;
}

QImage readLogoFile(const QString &path)
{
    // The logo is a PNG, read as one: asking every image plugin first would load each of them
    // before the first frame.
    QImageReader logoFile(path, "png");
    logoFile.setAutoDetectImageFormat(false);
    return logoFile.read();
}

std::shared_future<QImage> &logoAhead()
{
    // No lock guards this future. readLogoAhead() and splashLogo() both touch it and QPixmapCache,
    // so both belong on the UI thread.
    static std::shared_future<QImage> ahead;
    return ahead;
}

// Read once for the run: a sign-in shows two or three splashes one after another.
QPixmap splashLogo()
{
    static const QString key = QStringLiteral("dez-startup-splash-logo");
    QPixmap logo;
    if (QPixmapCache::find(key, &logo))
        return logo;
    // Taking the future out leaves an empty one behind, so the decoded image is not held for the
    // whole run beside the cached pixmap. get() waits for a read still under way. The thread
    // delivers a QImage, and the QPixmap is made here because pixmaps belong to the UI thread.
    std::shared_future<QImage> ahead = std::exchange(logoAhead(), {});
    logo = QPixmap::fromImage(ahead.valid() ? ahead.get()
                                            : readLogoFile(dezAssetPath(QStringLiteral("assets/kelvaro-dez-logo.png"))));
    QPixmapCache::insert(key, logo);
    return logo;
}

} // namespace

void DezStartupSplash::readLogoAhead()
{
    QPixmap read;
    // A valid future is a read under way or not yet taken; the cache holds one already used. The
    // key has to match the one in splashLogo(), or the file would be read again.
    if (logoAhead().valid() || QPixmapCache::find(QStringLiteral("dez-startup-splash-logo"), &read))
        return;
    try {
        // With launch::async the read starts at once on another thread; a deferred one would run
        // inside get(), on the thread this is meant to relieve.
        logoAhead() = std::async(std::launch::async, &readLogoFile,
                                 dezAssetPath(QStringLiteral("assets/kelvaro-dez-logo.png")))
                          .share();
    } catch (const std::system_error &) {
        // No thread: the first splash reads it.
    }
}

void DezStartupSplash::setPageWrap(PageWrap wrap)
{
    pageWrap() = std::move(wrap);
}

// The class declares m_column ahead of the logo, the bar and the text, so it exists by the time
// they take it as their parent.
DezStartupSplash::DezStartupSplash(const QString &status, QWidget *parent)
    : QWidget(parent)
    , m_status(status)
    , m_column(new QWidget(this))
    , m_logo(new QLabel(m_column))
    , m_progress(new SplashProgress(m_column))
    , m_text(new DezText(status, TextStyle{12, 400}, m_column))
{
    setObjectName(QStringLiteral("dez-startup-splash"));
    setAutoFillBackground(false);

    m_logo->setFixedSize(44, 44);
    m_logo->setScaledContents(true);
    m_logo->setPixmap(splashLogo());
    m_text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_text->setFit(DezText::Fit::wrap);

    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(0);
    column->addWidget(m_logo, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(m_progress, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    column->addWidget(m_text);
    // The column speaks for the whole splash: the status, once, and again when it changes.
    m_column->setAccessibleName(status);
    m_logo->setAccessibleName(QString());

    auto *content = new QWidget;
    auto *page = new QVBoxLayout(content);
    page->setContentsMargins(0, 0, 0, 0);
    page->addStretch();
    page->addWidget(m_column);
    page->addStretch();
    // content has no parent yet: the wrapper or the layout below takes it in. An empty wrap
    // function means the page stands unwrapped.
    m_wrapped = pageWrap() ? pageWrap()(content, this) : content;
    auto *whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(m_wrapped);

    SystemAppearance *appearance = SystemAppearance::instance();
    // The signal tells of later changes only, so the look in force now is applied by hand below.
    connect(appearance, &SystemAppearance::changed, this, &DezStartupSplash::applyLook);
    applyLook(appearance->dark());
}

void DezStartupSplash::applyLook(bool dark)
{
    // background() reads m_dark, so it is set before the repaint asked for at the end.
    m_dark = dark;
    // The platform's look, whatever the member chose for the screens behind.
    const DezPlatform platform = runningPlatform();
    const bool desktop = platform == DezPlatform::windows || platform == DezPlatform::macOS;
    installDezTheme(this, dezTheme(dark, desktop));
    m_progress->setTrack(QColor::fromRgba(dark ? 0xFF2A2E39 : 0xFFE0E3EB));
    m_text->setColour(QColor::fromRgba(dark ? 0xFF8A8F9C : 0xFF6A6D78));
    update();
}

QColor DezStartupSplash::background() const
{
    return m_dark ? QColor::fromRgba(kDarkBackground) : QColor(Qt::white);
}

void DezStartupSplash::setStatus(const QString &status)
{
    if (status == m_status)
        return;
    m_status = status;
    m_text->setText(status);
    m_column->setAccessibleName(status);
    // The new name is in place before the event goes out, since a screen reader may answer the
    // event by asking for it.
    QAccessibleEvent announce(m_column, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&announce);
}

void DezStartupSplash::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), background());
}

} // namespace dez

#include "moc_dez_startup_splash.cpp"
#include "dez_startup_splash.moc"
