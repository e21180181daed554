/*
 * Shows a book page by page and turns its leaves by button, key, slider, tap or drag. The stage
 * maps input to upright coordinates and passes it to the reader, which holds the page, turn, zoom
 * and pan. An animated turn starts in run(), is carried by the animation through moved() and ends
 * in arrive(), which commits the target page. wanted() matches the loaded sheets to the current
 * page, ask() fills them from detached coroutines, and rebuild() brings bars and stage up to date.
 * The stage and the bars must both exist before the first full rebuild().
 */
#include "kelvaro_workspace/ui/academy/academy_reader.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/academy/academy_cover.h"
#include "kelvaro_workspace/ui/academy/academy_pictures.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"

#include <QGraphicsOpacityEffect>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtConcurrent>

#include <QCoroFuture>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

constexpr char32_t kCloseGlyph = 0xE1B2;    // x
constexpr char32_t kBackGlyph = 0xE06E;     // chevron-left
constexpr char32_t kForwardGlyph = 0xE06F;  // chevron-right
constexpr char32_t kZoomInGlyph = 0xE1B6;   // zoom-in
constexpr char32_t kZoomOutGlyph = 0xE1B7;  // zoom-out
constexpr char32_t kRotateGlyph = 0xE5D1;

QColor background(bool dark)
{
    return argb(dark ? 0xFF0B0C10 : 0xFFE9EBF0);
}

QString pageLabel(qint64 n, qint64 pages)
{
    return QStringLiteral("Page ") + QString::number(n) + QStringLiteral(" of ") + QString::number(pages);
}

// A bar or chip on the reader's background colour, at an opacity of its own. A new colour (a theme
// switch, the sideways layout) is eased in over 200 ms from the one shown; the first is shown at once.
class ReaderSurface : public QWidget {
public:
    explicit ReaderSurface(QWidget *parent, double radius = 0)
        : QWidget(parent)
        , m_radius(radius)
        , m_ease(new QVariantAnimation(this))
    {
        m_ease->setDuration(200);
        m_ease->setStartValue(0.0);
        m_ease->setEndValue(1.0);
        // The step runs from 0 to 1 and blends from the colour shown at the start to the target.
        connect(m_ease, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &step) { showFill(mixColours(m_from, m_target, step.toDouble())); });
    }
    void setFill(QColor fill)
    {
        // relayout() sets the fill again on each resize; an unchanged target must not restart a
        // running ease.
        if (fill == m_target)
            return;
        m_target = fill;
        m_ease->stop();
        if (!m_fill.isValid()) {
            showFill(fill);
            return;
        }
        // Starts from the colour on screen, which in the middle of an ease is a blend, so a second
        // change does not jump.
        m_from = m_fill;
        m_ease->start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_fill.isValid())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill);
        p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }

private:
    void showFill(QColor fill)
    {
        m_fill = fill;
        // The property lets code that knows just a QWidget read the colour shown.
        setProperty("shownFill", fill);
        update();
    }

    double m_radius;
    QVariantAnimation *m_ease;
    QColor m_from;
    QColor m_target;
    QColor m_fill;
};

} // namespace

// The painted page and the whole area that takes the reader's gestures. In the sideways layout
// everything in it is turned a quarter clockwise; the reader reasons in the upright coordinates.
class AcademyStage : public QWidget {
public:
    AcademyStage(AcademyReader *reader, QWidget *parent)
        : QWidget(parent)
        , m_reader(reader)
    {
        setObjectName(QStringLiteral("academy-stage"));
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        m_page = new QWidget(this);
        m_page->setObjectName(QStringLiteral("academy-page"));
        // This child covers the stage and carries the accessible name; without the flag it would
        // take the presses meant for the stage.
        m_page->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_page->setAccessibleDescription(QStringLiteral("image"));
        m_spinner = new AcademySpinner(argb(0xFF8A8F9C), this);
        m_unread = new QWidget(this);
        auto *column = new QVBoxLayout(m_unread);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        TextStyle style;
        style.size = 13;
        auto *sentence = new DezText(QStringLiteral("This page did not load."), style, m_unread);
        sentence->setColour(argb(0xFF4A4E59));
        sentence->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        column->addWidget(sentence, 0, Qt::AlignHCenter);
        m_retry = new QPushButton(QStringLiteral("Try again"), m_unread);
        m_retry->setObjectName(QStringLiteral("academy-page-retry"));
        m_retry->setStyleSheet(QStringLiteral("QPushButton{color:#131722;background:transparent;border:1px solid "
                                              "rgba(0,0,0,51);border-radius:18px;padding:6px 16px;}"));
        column->addWidget(m_retry, 0, Qt::AlignHCenter);
        // The page is read at the click, so the retry goes to the page that refresh() last put the
        // overlay on.
        connect(m_retry, &QPushButton::clicked, this, [this] { m_reader->again(m_overlayPage); });
        m_spinner->hide();
        m_unread->hide();
    }

    // The upright size the reader lays the page out in.
    QSizeF upright() const { return m_reader->m_sideways ? QSizeF(height(), width()) : QSizeF(size()); }
    // Maps upright points to the widget: the rotation applies first, then the shift, so (x, y)
    // lands at (width - y, x). In a stage of 400 x 800, upright (0, 0) goes to (400, 0) and (800,
    // 400) to (0, 800).
    QTransform turning() const
    {
        if (!m_reader->m_sideways)
            return QTransform();
        QTransform t;
        t.translate(width(), 0);
        t.rotate(90);
        return t;
    }
    QPointF toUpright(QPointF p) const { return turning().inverted().map(p); }

    QRectF pageRect() const
    {
        const QSizeF area = upright();
        const QSizeF pageSize = m_reader->m_pageSize;
        return QRectF(QPointF((area.width() - pageSize.width()) / 2, (area.height() - pageSize.height()) / 2), pageSize);
    }
    // The page as shown: moved by the pan, magnified about its centre.
    QTransform shown() const
    {
        const QRectF page = pageRect();
        QTransform t;
        // The calls apply to a point in reverse: the page's centre goes to the origin, is scaled
        // there, then moves to the middle of the area plus the pan. The pan is therefore in
        // upright pixels and does not grow with the zoom.
        t.translate(page.center().x() + m_reader->m_pan.x(), page.center().y() + m_reader->m_pan.y());
        t.scale(m_reader->m_zoom, m_reader->m_zoom);
        t.translate(-page.width() / 2, -page.height() / 2);
        return t;
    }

    void refresh(qint64 overlayPage, const AcademySheet *sheet)
    {
        m_overlayPage = overlayPage;
        m_page->setGeometry(rect());
        m_page->setAccessibleName(QStringLiteral("Page ") + QString::number(m_reader->m_page) + QStringLiteral(" of ")
                                  + QString::number(m_reader->pages()) + QStringLiteral(", ") + m_reader->m_book.title);
        const bool failed = sheet && sheet->failed;
        // A sheet that is missing, or has neither a picture nor a failure, shows the spinner. A
        // failure shows the retry panel, and a picture shows neither.
        const bool waiting = !sheet || (!sheet->failed && !sheet->info);
        // The overlays are plain widgets and stay unturned; their centre alone follows the page
        // through pan, zoom and quarter turn.
        const QPointF centre = turning().map(shown().map(QRectF(QPointF(), m_reader->m_pageSize).center()));
        m_unread->adjustSize();
        m_unread->move((centre - QPointF(m_unread->width() / 2.0, m_unread->height() / 2.0)).toPoint());
        m_spinner->move((centre - QPointF(11, 11)).toPoint());
        m_unread->setVisible(failed);
        m_spinner->setVisible(waiting);
        update();
    }

    QWidget *paintedPage() const { return m_page; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        AcademyReader &r = *m_reader;
        if (r.m_pageSize.width() <= 0 || r.m_pageSize.height() <= 0)
            return;
        QPainter canvas(this);
        canvas.setRenderHint(QPainter::Antialiasing);
        canvas.setClipRect(rect());
        // The left factor applies first: from the page's own coordinates to upright ones, then
        // onto the widget.
        canvas.setTransform(shown() * turning());
        // In a backward turn the moving leaf is the page before the current one: going back from
        // 5, the leaf is 4 and page 5 lies beneath it.
        const qint64 g = r.m_turn ? r.m_turn->page : r.m_page;
        std::optional<PageFold> fold;
        if (r.m_turn)
            fold.emplace(r.m_pageSize, r.m_turn->top, r.m_turn->on(r.m_pageSize));
        const DezTheme &theme = dezThemeOf(this);
        PageTurnPainter painter(r.picture(g), g < r.pages() ? r.picture(g + 1) : PagePicture(), fold, Qt::white,
                                academySheetDepth(r.pages() - g), withOpacity(theme.textColour(), 0.14));
        painter.paint(canvas, r.m_pageSize);
        // Pictures are prepared while no leaf is moving, at the pixel size this very paint uses.
        if (!r.m_turn)
            r.layAhead(canvas.deviceTransform());
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        m_pressed = true;
        m_moved = 0;
        m_pressAt = event->position();
        m_samples.clear();
        m_clock.start();
        m_samples.append({0, toUpright(event->position())});
        m_reader->dragStart(toUpright(event->position()));
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_pressed)
            return;
        // Keeps the furthest distance from the press, so a drag out and back to the start does not
        // count as a tap.
        m_moved = std::max(m_moved, QLineF(m_pressAt, event->position()).length());
        const QPointF at = toUpright(event->position());
        m_samples.append({m_clock.elapsed(), at});
        // Old samples go after about 100 ms, so the release speed reflects the end of the drag;
        // two are kept so that a difference can be formed.
        while (m_samples.size() > 2 && m_clock.elapsed() - m_samples.first().first > 100)
            m_samples.removeFirst();
        m_reader->dragUpdate(at, 1, 1);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (!m_pressed || event->button() != Qt::LeftButton)
            return;
        m_pressed = false;
        // Read before dragEnd(), which clears the flag; otherwise a finished drag could also be
        // taken for a tap.
        const bool turning = m_reader->m_turning;
        double velocity = 0;
        if (m_samples.size() >= 2) {
            const auto &first = m_samples.first();
            // 60 pixels in 80 ms make 750 pixels per second. With no time elapsed the velocity
            // stays 0, which avoids a division by zero.
            const qint64 ms = m_clock.elapsed() - first.first;
            if (ms > 0)
                velocity = (toUpright(event->position()).x() - first.second.x()) * 1000.0 / double(ms);
        }
        m_reader->dragEnd(velocity);
        // A press that hardly moved is a tap.
        if (!turning && m_moved < 6)
            m_reader->tap(toUpright(event->position()), upright().width());
    }
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::NativeGesture) {
            auto *gesture = static_cast<QNativeGestureEvent *>(event);
            const QPointF at = toUpright(gesture->position());
            if (gesture->gestureType() == Qt::BeginNativeGesture) {
                m_pinch = 1;
                m_reader->dragStart(at);
            } else if (gesture->gestureType() == Qt::ZoomNativeGesture) {
                // The gesture reports increments, while dragUpdate() expects the scale since the
                // start: two steps of 0.1 make 1.1 * 1.1 = 1.21. The pointer count of 2 sends it
                // to the zoom branch.
                m_pinch *= 1 + gesture->value();
                m_reader->dragUpdate(at, 2, m_pinch);
            } else if (gesture->gestureType() == Qt::EndNativeGesture) {
                m_reader->dragEnd(0);
            }
            return true;
        }
        return QWidget::event(event);
    }

private:
    AcademyReader *m_reader;
    QWidget *m_page;
    AcademySpinner *m_spinner;
    QWidget *m_unread;
    QPushButton *m_retry;
    qint64 m_overlayPage = 1;
    bool m_pressed = false;
    double m_moved = 0;
    double m_pinch = 1;
    QPointF m_pressAt;
    QElapsedTimer m_clock;
    QList<QPair<qint64, QPointF>> m_samples;
};

// The connections are cut by hand because the stream may live on in the picture cache or its
// fetch, and would go on calling the reader's lambdas.
void AcademySheet::close()
{
    for (const QMetaObject::Connection &c : std::as_const(listener))
        QObject::disconnect(c);
    listener.clear();
    stream.reset();
    info.reset();
}

AcademyReader::AcademyReader(AcademyLibrary *library, AcademyBook book, QWidget *parent)
    : QWidget(parent)
    , m_library(library)
    , m_book(std::move(book))
    , m_phone(!nativeDesktop())
{
    setObjectName(QStringLiteral("academy-reader"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    const qint64 place = m_library ? m_library->placeOf(m_book) : 0;
    // A place below 1 opens the first page and one past the end opens the last. The inner max
    // keeps the bounds in order when the book has no pages, as std::clamp requires.
    m_page = std::clamp(place >= 1 ? place : qint64(1), qint64(1), std::max(qint64(1), pages()));
    m_target = m_page;
    m_motion = new QVariantAnimation(this);
    m_motion->setStartValue(0.0);
    m_motion->setEndValue(1.0);
    connect(m_motion, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { moved(v.toDouble()); });
    connect(m_motion, &QVariantAnimation::finished, this, [this] { arrive(); });
    m_lifecycle = connect(&AppLifecycle::instance(), &AppLifecycle::changed, this, &AcademyReader::lifecycleChanged);
    m_stage = new AcademyStage(this, this);
    buildBars();
    // Reported from the event loop, once the constructor has returned. The timer is bound to the
    // reader, so one destroyed before then reports nothing.
    QTimer::singleShot(0, this, [this] {
        if (!m_closed && m_library)
            m_library->turned(m_book, m_page);
    });
    wanted();
    rebuild();
}

AcademyReader::~AcademyReader()
{
    // While this body runs, a QPointer to the reader is still set, so the flag is what tells slots
    // and resumed coroutines to leave it alone.
    m_closed = true;
    disconnect(m_lifecycle);
    m_motion->stop();
    for (const auto &sheet : std::as_const(m_sheets))
        sheet->close();
    m_sheets.clear();
    flushPlaces();
}

DezRoute AcademyReader::route(const QWidget *context, const AcademyBook &book, AcademyLibrary *library)
{
    // The builder may run after the library is gone; the reader then gets a null library, which
    // its methods check for.
    QPointer<AcademyLibrary> held(library);
    // The builder reads through this pointer when it runs, so the theme object has to outlive the
    // route.
    const DezTheme *look = &dezThemeOf(context);
    PageBuilder builder = [held, book, look]() -> QWidget * {
        auto *reader = new AcademyReader(held, book);
        installDezTheme(reader, *look);
        return reader;
    };
    return workspacePageRoute(context, std::move(builder), look);
}

QCoro::Task<> openAcademyReader(QWidget *context, AcademyBook book, AcademyLibrary *library)
{
    DezRoute route = AcademyReader::route(context, book, library);
    auto pushing = pushAcademyRoute(context, std::move(route));
    co_await std::move(pushing);
}

bool AcademyReader::still() const
{
    // Asked anew for each turn, so a change of the setting takes effect with the next one.
    return platformAccessibility().reducedMotion;
}

bool AcademyReader::sidewaysOffered() const
{
    // A book of 1600 x 1000 has a ratio of 1.6 and is offered sideways on a phone held upright; a
    // square one is not. The height is checked first because the ratio divides by it.
    return m_phone && m_book.height > 0 && double(m_book.width) / double(m_book.height) > 1.15 && height() > width();
}

qint64 AcademyReader::coveringPage() const
{
    if (!m_turn)
        return m_page;
    const PageFold fold(m_pageSize, m_turn->top, m_turn->on(m_pageSize));
    const qint64 g = m_turn->page;
    // From a share of one half on, the page beneath the leaf counts: with leaf 4, a share of 0.6
    // gives page 5 and 0.3 gives page 4. Spinner and retry panel belong to this page.
    return std::clamp(fold.share() >= 0.5 ? g + 1 : g, qint64(1), pages());
}

void AcademyReader::settle()
{
    if (!m_turn)
        return;
    // Stopping an animation short of its end does not emit finished, so arrive() is called
    // directly to commit the turn.
    m_motion->stop();
    arrive();
}

void AcademyReader::next()
{
    // A turn still running is completed first, and the limits are then checked against the page it
    // reached. Pressing next while 3 turns to 4 lands on 4 and starts towards 5.
    settle();
    if (m_page >= pages())
        return;
    if (still()) {
        open(m_page + 1);
        return;
    }
    // The leaf's x runs from 1, lying flat, to -1, turned over.
    AcademyTurn turn{m_page, false, QPointF(1, 1)};
    run(turn, QPointF(-1, 1), m_page + 1, 0.16);
}

void AcademyReader::previous()
{
    settle();
    if (m_page <= 1)
        return;
    if (still()) {
        open(m_page - 1);
        return;
    }
    // The leaf that moves is the previous page, brought back from x = -1 to 1.
    AcademyTurn turn{m_page - 1, false, QPointF(-1, 1)};
    run(turn, QPointF(1, 1), m_page - 1, 0.16);
}

void AcademyReader::open(qint64 n)
{
    // Settling may change m_page, so it comes before the comparisons below.
    settle();
    n = std::clamp(n, qint64(1), std::max(qint64(1), pages()));
    if (n == m_page)
        return;
    // A neighbouring page is turned to, any other is jumped to. The still() test also keeps open()
    // and next() from calling each other forever, since next() calls open() when motion is
    // reduced.
    if (!still() && n == m_page + 1) {
        next();
        return;
    }
    if (!still() && n == m_page - 1) {
        previous();
        return;
    }
    // From here on the page changes without a turn, so zoom and pan are reset here as arrive()
    // does after one.
    m_page = n;
    m_target = n;
    m_zoom = 1;
    m_pan = QPointF();
    rebuild();
    if (m_library)
        m_library->turned(m_book, m_page);
    wanted();
}

void AcademyReader::run(AcademyTurn turn, QPointF to, qint64 target, double lift)
{
    m_turn = turn;
    // The leaf starts where it is now, which after a drag is where the pointer let go of it, and
    // not at the page's edge.
    m_from = turn.point;
    m_to = to;
    m_lift = lift;
    m_target = target;
    m_motion->stop();
    m_motion->setDuration(academyTurnMs(m_from.x(), m_to.x()));
    // Comes after m_turn is set, because the window of wanted pages depends on the moving leaf.
    wanted();
    rebuild();
    m_motion->start();
}

void AcademyReader::moved(double value)
{
    // A value that comes while the animation is not running must not move a leaf that a drag is
    // holding.
    if (!m_turn || m_motion->state() != QAbstractAnimation::Running)
        return;
    m_turn->point = academyTurnPoint(m_from, m_to, m_lift, m_turn->top, value);
    rebuild();
}

void AcademyReader::arrive()
{
    if (!m_turn)
        return;
    m_turn.reset();
    // A leaf that fell back has the current page as its target, so zoom and pan stay as they are.
    if (m_target != m_page) {
        m_page = m_target;
        m_zoom = 1;
        m_pan = QPointF();
    }
    rebuild();
    if (m_library)
        m_library->turned(m_book, m_page);
    wanted();
}

void AcademyReader::dragStart(QPointF focal)
{
    // A set origin marks a gesture in progress; dragUpdate() does nothing without one.
    m_origin = focal;
    m_lastFocal = focal;
    m_turning = false;
    // The pinch scale counts from the start of the gesture, so it is applied to this value and not
    // to the current zoom.
    m_startZoom = m_zoom;
}

void AcademyReader::dragUpdate(QPointF focal, int pointers, double scale)
{
    if (!m_origin || m_pageSize.width() <= 0 || m_pageSize.height() <= 0)
        return;
    const QPointF step = focal - m_lastFocal;
    m_lastFocal = focal;
    // One pointer on a page at its normal size turns it; anything else pans, or zooms with two
    // pointers.
    if (pointers == 1 && m_zoom <= 1) {
        const QPointF delta = focal - *m_origin;
        if (!m_turning) {
            // The drag becomes a turn at 6 pixels sideways, if it is at least as wide as it is
            // high: (7, 3) starts one, (5, 0) and (7, 9) do not.
            if (std::abs(delta.x()) < 6 || std::abs(delta.x()) < std::abs(delta.y()))
                return;
            // An earlier turn is committed first, so the new leaf is chosen from the page actually
            // reached.
            settle();
            const bool forward = delta.x() < 0;
            if ((forward && m_page >= pages()) || (!forward && m_page <= 1))
                return;
            m_motion->stop();
            const bool top = m_origin->y() < m_pageSize.height() / 2;
            m_turn = forward ? AcademyTurn{m_page, top, QPointF(1, top ? 0 : 1)}
                             : AcademyTurn{m_page - 1, top, QPointF(-1, top ? 0 : 1)};
            // Until the release decides, the target is the current page, so a settle() in mid-drag
            // puts the leaf back without changing the page.
            m_target = m_page;
            m_turning = true;
            wanted();
        }
        if (m_turn) {
            // A leaf equal to the current page means a forward turn, as a backward one moves the
            // page before it.
            m_turn->point = academyDragPoint(m_turn->page == m_page, m_turn->top, delta, m_pageSize);
            rebuild();
        }
        return;
    }
    // Once a leaf is held, a second pointer does not turn the gesture into a zoom.
    if (m_turning)
        return;
    // From a zoom of 2, a scale of 1.5 gives 3, while a scale of 3 would give 6 and is held at 4.
    if (pointers >= 2)
        m_zoom = std::clamp(m_startZoom * scale, 1.0, 4.0);
    // The pan is limited after the zoom has changed, because the limit is worked out from the new
    // zoom.
    m_pan = academyHeldPan(m_pan + step, m_pageSize, m_zoom);
    rebuild();
}

void AcademyReader::dragEnd(double velocityX)
{
    m_origin.reset();
    if (!m_turning) {
        // A zoom left just above 1 snaps back to exactly 1; at 1.01 the page would look whole, yet
        // a drag would pan it instead of turning.
        if (m_zoom <= 1.02 && (m_zoom != 1 || !m_pan.isNull())) {
            m_zoom = 1;
            m_pan = QPointF();
            rebuild();
        }
        return;
    }
    m_turning = false;
    if (!m_turn)
        return;
    const AcademyTurn turn = *m_turn;
    const bool forward = academyTurnsOn(velocityX, turn.point.x(), turn.page == m_page);
    // The target follows from the leaf and not from the drag's direction. Going back from page 5
    // the leaf is 4: if it comes down flat the target is 4, if it falls back over the target is 5
    // and the page stays.
    run(turn, QPointF(forward ? -1 : 1, turn.top ? 0 : 1), forward ? turn.page + 1 : turn.page);
}

void AcademyReader::tap(QPointF position, double width)
{
    // On a width of 300, a tap beyond 198 goes on and one before 102 goes back. The middle toggles
    // the bars, in the sideways layout alone.
    if (position.x() > 0.66 * width)
        next();
    else if (position.x() < 0.34 * width)
        previous();
    else if (m_sideways)
        setBarsShown(!m_bars);
}

void AcademyReader::toggleZoom()
{
    // Any enlargement, also one pinched to 1.3, goes back to the whole page; otherwise the page is
    // doubled.
    m_zoom = m_zoom > 1 ? 1 : 2;
    m_pan = QPointF();
    rebuild();
}

void AcademyReader::turnSideways()
{
    m_sideways = !m_sideways;
    m_zoom = 1;
    m_pan = QPointF();
    setBarsShown(!m_sideways);
    // Runs last and has the final word: it returns to the upright layout if sideways is not on
    // offer.
    relayout();
}

void AcademyReader::close()
{
    DezPageStack *stack = DezPageStack::of(this);
    // pop() removes the top page, so closing does nothing while another page lies over the reader.
    if (stack && stack->topPage() == this)
        stack->pop();
}

void AcademyReader::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_PageDown:
    case Qt::Key_Space:
        next();
        break;
    case Qt::Key_Left:
    case Qt::Key_PageUp:
        previous();
        break;
    case Qt::Key_Home:
        open(1);
        break;
    case Qt::Key_End:
        open(pages());
        break;
    case Qt::Key_Escape:
        // The first Escape leaves the enlarged page, the next one closes the reader.
        if (m_zoom > 1)
            toggleZoom();
        else
            close();
        break;
    default:
        // Keys not used here go to the base class and must not be accepted, so that a parent can
        // still handle them.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

// The picture window.

void AcademyReader::wanted()
{
    const QList<qint64> want =
        academyWantedPages(m_page, pages(), m_turn ? std::optional<qint64>(m_turn->page) : std::nullopt);
    // keys() returns a list of its own, so sheets can be dropped from the hash inside the loop.
    const QList<qint64> held = m_sheets.keys();
    for (const qint64 page : held) {
        if (!want.contains(page))
            dropSheet(page);
    }
    for (const qint64 page : want) {
        if (!m_sheets.contains(page))
            startDetached(ask(page));
    }
}

void AcademyReader::dropSheet(qint64 page)
{
    // The sheet leaves the hash before it is closed, so a lookup no longer finds it.
    if (std::shared_ptr<AcademySheet> sheet = m_sheets.take(page))
        sheet->close();
}

QCoro::Task<> AcademyReader::ask(qint64 page, bool again)
{
    // The reader may be destroyed while the coroutine waits for the pass, so members may be
    // touched after the await only once this pointer has been checked.
    QPointer<AcademyReader> self(this);
    if (!m_library)
        co_return;
    // A retry renews even a pass that still counts as fresh, since the last load with it failed.
    if (!m_library->passFresh() || again) {
        auto renewing = m_library->renewPass(again);
        co_await std::move(renewing);
        if (!self || self->m_closed || !self->m_library)
            co_return;
    }
    // While this call waited for the pass, another one may have filled the page; the first to
    // insert its sheet wins.
    if (m_sheets.contains(page) && !again)
        co_return;
    dropSheet(page);
    auto sheet = std::make_shared<AcademySheet>();
    sheet->address = m_library->pageUri(m_book, page);
    m_sheets.insert(page, sheet);
    sheet->stream = AcademyPictures::instance().resolve(sheet->address);
    // The sheet owns the stream and the stream's connections hold the lambdas, so a strong pointer
    // in them would close a ring and keep all three alive.
    const std::weak_ptr<AcademySheet> weak = sheet;
    auto onPicture = [this, page, weak](PagePicture picture) {
        const std::shared_ptr<AcademySheet> held = weak.lock();
        // A sheet dropped or replaced meanwhile lets the picture go at once.
        if (m_closed || !held || m_sheets.value(page) != held)
            return;
        held->info = std::move(picture);
        held->failed = false;
        rebuild();
    };
    auto onError = [this, page, weak] {
        const std::shared_ptr<AcademySheet> held = weak.lock();
        if (m_closed || !held || m_sheets.value(page) != held)
            return;
        held->failed = true;
        rebuild();
    };
    // The listeners are connected first, then done() is checked, which covers a stream that
    // finished before this call and will not signal again.
    AcademyPictureStream *stream = sheet->stream.get();
    sheet->listener.append(connect(stream, &AcademyPictureStream::arrived, this, onPicture));
    sheet->listener.append(connect(stream, &AcademyPictureStream::failedToLoad, this, onError));
    // A picture already kept is reported at once, without a new download.
    if (stream->done()) {
        if (stream->picture())
            onPicture(stream->picture());
        else
            onError();
    }
}

void AcademyReader::again(qint64 page)
{
    startDetached(retry(page));
}

QCoro::Task<> AcademyReader::retry(qint64 page)
{
    const std::shared_ptr<AcademySheet> sheet = m_sheets.value(page);
    if (!sheet)
        co_return;
    // Clearing the failure and rebuilding brings the spinner back at once, before the pass is
    // renewed.
    sheet->failed = false;
    rebuild();
    // Without this, resolve() could hand back a stream still held under the address instead of
    // starting a new load.
    AcademyPictures::instance().evict(sheet->address);
    auto asking = ask(page, true);
    co_await std::move(asking);
}

void AcademyReader::layAhead(const QTransform &device)
{
    // A turned or mirrored canvas scales the pictures as it paints: nothing to lay.
    if (m_closed || device.type() > QTransform::TxScale || device.m11() <= 0 || device.m22() <= 0)
        return;
    const QSize size = PageTurnPainter::laidSize(device, m_pageSize);
    // The page on view is prepared first, then the next, then the previous.
    for (const qint64 page : {m_page, m_page + 1, m_page - 1}) {
        const PagePicture shown = page >= 1 && page <= pages() ? picture(page) : PagePicture();
        // Painting happens often, so a picture without data, one being laid or one already laid at
        // this size is passed over.
        if (!shown || m_laying.contains(shown->cacheKey()) || PageTurnPainter::pageLaid(shown, size, Qt::white))
            continue;
        m_laying.insert(shown->cacheKey());
        startDetached(lay(this, shown, size));
    }
}

// Takes the reader as a guarded pointer, because the worker may finish after the reader has gone.
QCoro::Task<> AcademyReader::lay(QPointer<AcademyReader> self, PagePicture picture, QSize size)
{
    // The capture shares ownership of the picture, so its pixels stay valid even if the sheet is
    // dropped meanwhile.
    auto laying = QtConcurrent::run([picture, size] { return PageTurnPainter::layPage(picture, size, Qt::white); });
    QImage laid = co_await laying;
    if (!self)
        co_return;
    // The key is taken out once the work is done, so the same picture can be laid again at another
    // size.
    self->m_laying.remove(picture->cacheKey());
    if (!self->m_closed)
        PageTurnPainter::keepLaidPage(picture, size, Qt::white, std::move(laid));
}

QList<qint64> AcademyReader::sheetPages() const
{
    QList<qint64> pages = m_sheets.keys();
    std::sort(pages.begin(), pages.end());
    return pages;
}

PagePicture AcademyReader::picture(qint64 page) const
{
    const std::shared_ptr<AcademySheet> sheet = m_sheets.value(page);
    return sheet ? sheet->info : PagePicture();
}

bool AcademyReader::sheetFailed(qint64 page) const
{
    const std::shared_ptr<AcademySheet> sheet = m_sheets.value(page);
    return sheet && sheet->failed;
}

// Progress.

void AcademyReader::lifecycleChanged(AppLifecycleState state)
{
    // Any state but resumed sends the places, because an app in the background may be ended
    // without its destructors running.
    if (state != AppLifecycleState::resumed)
        flushPlaces();
}

void AcademyReader::flushPlaces()
{
    // The library keeps what did not go out for its next send; nothing here waits for it. A
    // disposed library has sent its places once already.
    if (m_library && !m_library->disposed())
        startDetached(m_library->flush());
}

// Layout.

QToolButton *AcademyReader::button(const QString &key, const QString &tooltip, char32_t icon)
{
    auto *b = new QToolButton(this);
    b->setObjectName(key);
    b->setToolTip(tooltip);
    b->setText(glyphText(icon));
    b->setFont(lucideFont(20));
    b->setAutoRaise(true);
    b->setFixedSize(36, 36);
    // The keyboard focus stays with the reader; a focused button would take Space for itself
    // instead of turning the page.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

void AcademyReader::buildBars()
{
    m_top = new ReaderSurface(this);
    m_top->setObjectName(QStringLiteral("academy-top-bar"));
    auto *top = new QHBoxLayout(m_top);
    top->setContentsMargins(8, 0, 8, 0);
    top->setSpacing(4);
    m_close = button(QStringLiteral("academy-close"), QStringLiteral("Close the book"),
                     m_phone ? kBackGlyph : kCloseGlyph);
    connect(m_close, &QToolButton::clicked, this, &AcademyReader::close);
    top->addWidget(m_close);
    TextStyle titleStyle;
    titleStyle.size = 14;
    titleStyle.weight = 600;
    m_title = new DezText(m_book.title, titleStyle, m_top);
    m_title->setFit(DezText::Fit::elide);
    top->addWidget(m_title, 1);
    m_rotate = button(QStringLiteral("academy-rotate"), QStringLiteral("Hold the phone upright"), kRotateGlyph);
    m_rotate->setCheckable(true);
    m_rotate->setChecked(true);
    connect(m_rotate, &QToolButton::clicked, this, [this] {
        // A click unchecks a checkable button, so the check is put back: the button is shown just
        // in the sideways layout and stands for its being on.
        m_rotate->setChecked(true);
        turnSideways();
    });
    top->addWidget(m_rotate);
    m_zoomButton = button(QStringLiteral("academy-zoom"), QStringLiteral("Enlarge"), kZoomInGlyph);
    m_zoomButton->setCheckable(true);
    connect(m_zoomButton, &QToolButton::clicked, this, &AcademyReader::toggleZoom);
    top->addWidget(m_zoomButton);
    m_top->setFixedHeight(48);

    m_bottom = new ReaderSurface(this);
    m_bottom->setObjectName(QStringLiteral("academy-bottom-bar"));
    m_previous = button(QStringLiteral("academy-previous"), QStringLiteral("Previous page"), kBackGlyph);
    connect(m_previous, &QToolButton::clicked, this, &AcademyReader::previous);
    m_next = button(QStringLiteral("academy-next"), QStringLiteral("Next page"), kForwardGlyph);
    connect(m_next, &QToolButton::clicked, this, &AcademyReader::next);
    m_sliderBox = new QWidget(m_bottom);
    m_sliderBox->setFixedHeight(40);
    auto *box = new QHBoxLayout(m_sliderBox);
    box->setContentsMargins(0, 0, 0, 0);
    if (pages() > 1) {
        m_slider = new QSlider(Qt::Horizontal, m_sliderBox);
        m_slider->setObjectName(QStringLiteral("academy-slider"));
        m_slider->setRange(1, int(pages()));
        m_slider->setSingleStep(1);
        m_slider->setPageStep(1);
        m_slider->setFocusPolicy(Qt::NoFocus);
        // The value is set before the signal is connected, so the starting page does not set off
        // open().
        m_slider->setValue(int(m_page));
        connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
            // While the handle is held, the value changes just the label; the page opens on
            // release, so pages passed on the way are not loaded.
            if (m_slider->isSliderDown()) {
                m_sliding = value;
                rebuild();
            } else {
                open(value); // a click on the track or a step
            }
        });
        connect(m_slider, &QSlider::sliderReleased, this, [this] {
            const qint64 value = std::llround(m_sliding.value_or(m_slider->value()));
            // Cleared before open(), as rebuild() prefers the sliding value to the real page. The
            // rebuild() after it is needed when open() returns early because the page is
            // unchanged.
            m_sliding.reset();
            open(value);
            rebuild();
        });
        box->addWidget(m_slider);
    }
    TextStyle labelStyle;
    labelStyle.size = 12;
    labelStyle.weight = 600;
    labelStyle.muted = true;
    m_label = new DezText(QString(), labelStyle, m_bottom);
    m_label->setObjectName(QStringLiteral("academy-page-label"));
    m_label->setFit(DezText::Fit::elide);
    if (m_phone) {
        auto *column = new QVBoxLayout(m_bottom);
        column->setContentsMargins(8, 0, 8, 6);
        column->setSpacing(0);
        auto *row = new QHBoxLayout;
        row->addWidget(m_previous);
        row->addWidget(m_sliderBox, 1);
        row->addWidget(m_next);
        // The row gets its parent here, and with it the buttons pass from the reader to the bottom
        // bar.
        column->addLayout(row);
        column->addWidget(m_label, 0, Qt::AlignHCenter);
    } else {
        auto *row = new QHBoxLayout(m_bottom);
        row->setContentsMargins(8, 0, 8, 10);
        row->setSpacing(0);
        row->addWidget(m_previous);
        row->addWidget(m_sliderBox, 1);
        row->addSpacing(14);
        row->addWidget(m_label);
        row->addSpacing(6);
        row->addWidget(m_next);
    }
    m_bottom->setMaximumWidth(760);

    m_offer = new QToolButton(this);
    m_offer->setObjectName(QStringLiteral("academy-rotate-offer"));
    m_offer->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_offer->setIconSize(QSize(18, 18));
    m_offer->setText(QStringLiteral("Turn sideways for a larger page"));
    m_offer->setAutoRaise(true);
    QFont offerFont(textFontFamily());
    setLogicalPixelSize(offerFont, 12.5);
    offerFont.setWeight(QFont::DemiBold);
    m_offer->setFont(offerFont);
    m_offer->setFocusPolicy(Qt::NoFocus);
    connect(m_offer, &QToolButton::clicked, this, &AcademyReader::turnSideways);

    m_chip = new ReaderSurface(this, 20);
    m_chip->setObjectName(QStringLiteral("academy-page-chip"));
    m_chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *chip = new QHBoxLayout(m_chip);
    chip->setContentsMargins(10, 4, 10, 4);
    TextStyle chipStyle;
    chipStyle.size = 11;
    chipStyle.weight = 600;
    chipStyle.muted = true;
    m_chipText = new DezText(QString(), chipStyle, m_chip);
    chip->addWidget(m_chipText);
    m_chip->hide();
    restyle();

    m_topFade = new QGraphicsOpacityEffect(m_top);
    m_topFade->setOpacity(1);
    m_top->setGraphicsEffect(m_topFade);
    m_bottomFade = new QGraphicsOpacityEffect(m_bottom);
    m_bottomFade->setOpacity(1);
    m_bottom->setGraphicsEffect(m_bottomFade);
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(140);
    // One animation drives the two widget effects and the turned layer, so their opacities agree
    // whichever of them is in use.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_topFade->setOpacity(v.toDouble());
        m_bottomFade->setOpacity(v.toDouble());
        if (m_turnedProxy)
            m_turnedProxy->setOpacity(v.toDouble());
    });
}

void AcademyReader::restyle()
{
    // The route installs the opener's theme after the reader is made, and a theme may change.
    const DezTheme &theme = dezThemeOf(this);
    if (m_slider) {
        const QColor on = theme.textColour();
        m_slider->setStyleSheet(
            QStringLiteral("QSlider::groove:horizontal{height:2px;background:%1;}"
                           "QSlider::sub-page:horizontal{height:2px;background:%2;}"
                           "QSlider::handle:horizontal{width:12px;height:12px;margin:-5px 0;border-radius:6px;"
                           "background:%3;}")
                .arg(withOpacity(on, 0.16).name(QColor::HexArgb), withOpacity(on, 0.7).name(QColor::HexArgb),
                     on.name(QColor::HexArgb)));
    }
    m_offer->setStyleSheet(QStringLiteral("QToolButton{color:%1;}").arg(theme.mutedColour().name()));
    m_offer->setIcon(glyphIcon(kRotateGlyph, 18, theme.mutedColour()));
    const QString icons = QStringLiteral("QToolButton{%4color:%1;border:none;border-radius:18px;}"
                                         "QToolButton:checked{background:%2;}"
                                         "QToolButton:disabled{color:%3;}")
                              .arg(theme.textColour().name(QColor::HexArgb),
                                   withOpacity(theme.textColour(), 0.12).name(QColor::HexArgb),
                                   withOpacity(theme.textColour(), 0.3).name(QColor::HexArgb), lucideFontRule(20));
    for (QToolButton *b : {m_close, m_rotate, m_zoomButton, m_previous, m_next})
        b->setStyleSheet(icons);
    // buildBars() calls this before the fade exists, so the layout waits until the bars are
    // complete.
    if (m_stage && m_fade)
        relayout();
}

void AcademyReader::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Setting style sheets can raise palette changes of its own; the flag keeps them from calling
    // restyle() again.
    if (event->type() == QEvent::PaletteChange && !m_restyling) {
        m_restyling = true;
        restyle();
        m_restyling = false;
    }
}

void AcademyReader::setBarsShown(bool shown)
{
    m_bars = shown;
    m_fade->stop();
    // Starts from the present opacity, so a fade reversed halfway does not jump.
    m_fade->setStartValue(m_topFade->opacity());
    m_fade->setEndValue(shown ? 1.0 : 0.0);
    m_fade->start();
    // Faded bars keep their place over the page, so they have to let the pointer through, and
    // disabling them stops their buttons.
    m_top->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    m_bottom->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    m_top->setEnabled(shown);
    m_bottom->setEnabled(shown);
    rebuild();
}

void AcademyReader::relayout()
{
    // Turning the phone to landscape ends the sideways layout.
    if (m_sideways && !sidewaysOffered()) {
        m_sideways = false;
        setBarsShown(true);
    }
    const QRect area = rect();
    const bool offer = sidewaysOffered();
    m_rotate->setVisible(m_sideways);
    m_offer->setVisible(offer && !m_sideways);
    const int bottomHeight = m_bottom->sizeHint().height();
    const int bottomWidth = std::min(760, area.width());
    QRect stage;
    QMargins insets;
    if (!m_sideways) {
        m_top->setGeometry(0, 0, area.width(), 48);
        const int offerHeight = m_offer->isVisible() ? m_offer->sizeHint().height() : 0;
        // With a height of 800, a bottom bar of 70 and an offer of 30, the stage ends at 700 and
        // is 652 high below the top bar of 48. In a very low window the height is held at 0.
        const int stageBottom = area.height() - bottomHeight - offerHeight;
        stage = QRect(0, 48, area.width(), std::max(0, stageBottom - 48));
        if (m_offer->isVisible())
            m_offer->setGeometry((area.width() - m_offer->sizeHint().width()) / 2, stageBottom,
                                 m_offer->sizeHint().width(), offerHeight);
        m_bottom->setGeometry((area.width() - bottomWidth) / 2, area.height() - bottomHeight, bottomWidth, bottomHeight);
        insets = m_phone ? QMargins(12, 12, 12, 12) : QMargins(72, 20, 72, 20);
    } else {
        stage = area;
        // Laid out upright, across the screen's height, then turned with the page.
        const int across = area.height();
        const int down = area.width();
        const int turnedWidth = std::min(760, across);
        m_top->setGeometry(0, 0, across, 48);
        // On a screen of 400 x 800 the bar is laid out over 800: it is 760 wide, starts at 20 and
        // ends at 400, the lower edge of the upright content.
        m_bottom->setGeometry((across - turnedWidth) / 2, down - bottomHeight, turnedWidth, bottomHeight);
        insets = QMargins(6, 6, 6, 6);
    }
    placeTurned();
    m_stage->setGeometry(stage);
    // The stage goes to the bottom of the stack, so the bars and the turned view stay above it.
    m_stage->lower();
    // Over the sideways page the bars lie on the background at 0.9, the chip at 0.82.
    const QColor ground = background(dezThemeOf(this).dark);
    const QColor bar = m_sideways ? withOpacity(ground, 0.9) : ground;
    static_cast<ReaderSurface *>(m_top)->setFill(bar);
    static_cast<ReaderSurface *>(m_bottom)->setFill(bar);
    static_cast<ReaderSurface *>(m_chip)->setFill(withOpacity(ground, 0.82));
    // Read after the stage has its new geometry, as the upright size comes from it with the sides
    // swapped in the sideways layout.
    const QSizeF upright = m_stage->upright();
    const QSizeF available(upright.width() - insets.left() - insets.right(),
                           upright.height() - insets.top() - insets.bottom());
    // A book without a height counts as square, which avoids a division by zero.
    m_pageSize = academyPageSize(available, m_book.height > 0 ? double(m_book.width) / double(m_book.height) : 1);
    rebuild();
}

void AcademyReader::placeTurned()
{
    // The view is made at the first sideways layout, then hidden and shown again as needed.
    if (m_sideways && !m_turnedView) {
        m_turnedView = new QGraphicsView(this);
        m_turnedView->setObjectName(QStringLiteral("academy-sideways"));
        m_turnedView->setFrameShape(QFrame::NoFrame);
        m_turnedView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_turnedView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_turnedView->setFocusPolicy(Qt::NoFocus);
        m_turnedView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_turnedView->setBackgroundBrush(Qt::NoBrush);
        m_turnedView->setStyleSheet(QStringLiteral("QGraphicsView{background:transparent;border:none;}"));
        m_turnedView->viewport()->setAutoFillBackground(false);
        auto *scene = new QGraphicsScene(m_turnedView);
        m_turnedView->setScene(scene);
        // The bars and the chip on layers of their own: the bars fade as a whole, the chip not.
        for (QGraphicsProxyWidget **proxy : {&m_turnedProxy, &m_chipProxy}) {
            auto *host = new QWidget;
            host->setObjectName(QStringLiteral("academy-sideways-content"));
            host->setAttribute(Qt::WA_TranslucentBackground);
            *proxy = scene->addWidget(host); // the proxy owns the host
        }
    }
    // A widget's own fade is lost on a turned layer, so there the bars' layer fades instead.
    if (m_topFade && m_bottomFade) {
        m_topFade->setEnabled(!m_sideways);
        m_bottomFade->setEnabled(!m_sideways);
    }
    for (QWidget *piece : {m_top, m_bottom, m_chip}) {
        // Upright, the pieces are children of the reader. Sideways, the bars go to one turned
        // layer and the chip to the other.
        QWidget *holder = !m_sideways ? this : piece == m_chip ? m_chipProxy->widget() : m_turnedProxy->widget();
        if (piece->parentWidget() == holder)
            continue;
        piece->setParent(holder);
        // setParent() hides a widget, so the bars are shown again here; the chip stays hidden
        // until rebuild() decides.
        piece->setVisible(piece != m_chip);
    }
    if (!m_turnedView)
        return;
    m_turnedView->setVisible(m_sideways);
    if (!m_sideways)
        return;
    const QRect area = rect();
    m_turnedView->setGeometry(area);
    m_turnedView->setSceneRect(QRectF(area));
    // The same quarter turn as the stage's when it fills the reader, so bars and page agree.
    QTransform quarter;
    quarter.translate(area.width(), 0);
    quarter.rotate(90);
    for (QGraphicsProxyWidget *proxy : {m_turnedProxy, m_chipProxy}) {
        // The turned layer has no parent to take the opener's theme from.
        QWidget *host = proxy->widget();
        if (&dezThemeOf(host) != &dezThemeOf(this))
            installDezTheme(host, dezThemeOf(this));
        // The host is laid out upright, so it takes the screen's sides swapped.
        host->resize(area.height(), area.width());
        proxy->setTransform(quarter);
    }
    // Takes over the opacity the bars have now, so a change of layout during a fade does not make
    // them jump.
    m_turnedProxy->setOpacity(m_topFade ? m_topFade->opacity() : 1.0);
    m_turnedView->raise();
}

void AcademyReader::maskTurned()
{
    if (!m_turnedView || !m_sideways)
        return;
    // An upright rectangle turned a quarter clockwise onto the screen.
    const int down = width();
    // With a screen width of 400, the top bar at (0, 0) sized 800 x 48 becomes (352, 0) sized 48 x
    // 800, a strip along the right edge.
    const auto turned = [down](const QRect &r) { return QRect(down - r.y() - r.height(), r.x(), r.height(), r.width()); };
    QRegion places = QRegion(turned(m_top->geometry())) + QRegion(turned(m_bottom->geometry()));
    if (m_chip->isVisible())
        places += QRegion(turned(m_chip->geometry()));
    // The view covers the whole reader; cut down to the bars and the chip, it leaves the rest to
    // the stage, for painting and for the pointer.
    m_turnedView->setMask(places);
    // Hidden bars take no pointer, and the chip never does: the stage beneath has them.
    m_turnedView->setAttribute(Qt::WA_TransparentForMouseEvents, !m_bars);
}

void AcademyReader::rebuild()
{
    if (!m_stage)
        return;
    // A handle being dragged decides the number shown; otherwise heading() does.
    const qint64 shownValue = std::clamp(std::llround(m_sliding.value_or(double(heading()))), qint64(1),
                                         std::max(qint64(1), pages()));
    m_label->setText(pageLabel(shownValue, pages()));
    if (m_slider) {
        m_slider->setAccessibleName(pageLabel(std::llround(m_sliding.value_or(double(heading()))), pages()));
        if (!m_slider->isSliderDown()) {
            // Without the blocker, setValue() would emit valueChanged with the handle up, and that
            // would call open().
            const QSignalBlocker quiet(m_slider);
            m_slider->setValue(int(shownValue));
        }
    }
    m_previous->setEnabled(heading() >= 2);
    m_next->setEnabled(heading() < pages());
    m_zoomButton->setChecked(m_zoom > 1);
    m_zoomButton->setToolTip(m_zoom > 1 ? QStringLiteral("Whole page") : QStringLiteral("Enlarge"));
    m_zoomButton->setText(glyphText(m_zoom > 1 ? kZoomOutGlyph : kZoomInGlyph));
    m_chipText->setText(QString::number(m_page) + QStringLiteral(" / ") + QString::number(pages()));
    const bool chip = m_sideways && !m_bars;
    m_chip->setVisible(chip);
    if (chip) {
        // At the bottom right of the upright content, which is turned with the page.
        m_chip->adjustSize();
        // The upright content is as wide as the screen is high. On 400 x 800, a chip of 50 x 24
        // goes to (742, 368), 8 pixels from both edges.
        m_chip->move(height() - m_chip->width() - 8, width() - m_chip->height() - 8);
        m_chip->raise();
    }
    // Runs after the chip is placed, because the mask is built from its geometry.
    maskTurned();
    const qint64 covering = coveringPage();
    // The hash keeps the sheet alive for the length of this call, so a bare pointer is enough.
    m_stage->refresh(covering, m_sheets.value(covering).get());
    Q_EMIT changed();
}

void AcademyReader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void AcademyReader::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The reader's own buttons and slider take no focus, so the page keys depend on the reader
    // having it.
    setFocus(Qt::OtherFocusReason);
}

void AcademyReader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The whole area has to be filled, because WA_OpaquePaintEvent tells Qt not to clear it
    // beforehand.
    p.fillRect(rect(), background(dezThemeOf(this).dark));
}

} // namespace dez

#include "moc_academy_reader.cpp"
