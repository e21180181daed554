/*
 * Lays pages and tool panels over one another and hands each caller the value its page or panel
 * was closed with. The route builders fill in a DezRoute; push turns it into a frame and an entry
 * with its own notice, then suspends until pop emits on that notice. Panels work alike, with an
 * overlay on the window and a relay object held by the waiting coroutine. Both destructors answer
 * callers still waiting, with an invalid QVariant. A viewer route also gets a barrier and a fade,
 * during which the graphics effects inside its page stay disabled.
 */
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"

#include <QCoroSignal>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <utility>

namespace dez {

namespace {

// The themes between a context and the top-level page stack, captured so a page pushed at the
// root looks as it would in place.
void captureThemes(DezRoute &route, const QWidget *context)
{
    route.theme = &dezThemeOf(context);
    route.glass = LiquidGlassScope::of(context);
}

void fillFrame(const DezRoute &route, QWidget *page, QWidget *frame)
{
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    if (route.theme)
        installDezTheme(frame, *route.theme);
    if (route.glass)
        LiquidGlassScope::install(frame, *route.glass);
}

QWidget *wrapPage(const DezRoute &route, QWidget *page, QWidget *parent)
{
    auto *frame = new QWidget(parent);
    fillFrame(route, page, frame);
    return frame;
}

// The black barrier behind a viewer page.
class Barrier : public QWidget {
public:
    Barrier(QColor colour, QWidget *parent) : QWidget(parent), m_colour(colour) {}
    void setProgress(double t) { m_progress = t; update(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), withOpacity(m_colour, m_progress));
    }

private:
    QColor m_colour;
    double m_progress = 0;
};

// The fade's opacity, which rests the page's effects before each frame it draws: a part the
// page adds between two steps of the fade would otherwise draw its effect inside this one.
class FadeEffect : public QGraphicsOpacityEffect {
public:
    FadeEffect(std::function<void()> beforeDraw, QObject *parent)
        : QGraphicsOpacityEffect(parent)
        , m_beforeDraw(std::move(beforeDraw))
    {
    }

protected:
    void draw(QPainter *painter) override
    {
        m_beforeDraw();
        QGraphicsOpacityEffect::draw(painter);
    }

private:
    std::function<void()> m_beforeDraw;
};

// A viewer's fade. Qt cannot draw an effect inside another one, even a fully opaque one: the
// opacity effect stands only while the viewer fades, and the effects of its page (a caption's
// shadow) rest meanwhile.
class ViewerFade : public QObject {
public:
    explicit ViewerFade(QWidget *content) : QObject(content), m_content(content)
    {
        setObjectName(QStringLiteral("route-fade"));
    }
    static ViewerFade *of(QWidget *content)
    {
        // No meta-object of its own: found by its name among the content's own children.
        return static_cast<ViewerFade *>(
            content->findChild<QObject *>(QStringLiteral("route-fade"), Qt::FindDirectChildrenOnly));
    }

    void setOpacity(double opacity)
    {
        rest(); // a part the page adds while it fades
        // Null on the first step and again after shown(), where removing the effect deletes it and
        // clears the QPointer; a fade-out after a finished fade-in thus gets a fresh effect here.
        if (!m_effect) {
            const QPointer<ViewerFade> self(this);
            m_effect = new FadeEffect([self] {
                if (self)
                    self->rest();
            }, m_content);
            m_content->setGraphicsEffect(m_effect);
        }
        m_effect->setOpacity(opacity);
    }
    // Fully shown: the page draws as itself again, with its own effects.
    void shown()
    {
        // A route popped in mid fade-in still has its first animation running. When that one
        // finishes, it must not strip the opacity effect or wake the page's effects while the
        // fade-out needs them.
        if (m_leaving)
            return;
        m_content->setGraphicsEffect(nullptr);
        for (const QPointer<QGraphicsEffect> &effect : std::exchange(m_rested, {}))
            if (effect)
                effect->setEnabled(true);
    }
    void leave() { m_leaving = true; }

private:
    void rest()
    {
        // Searches below the content and not the content itself, whose effect is the fade's own.
        // Effects found already disabled are not recorded, so shown() does not switch on one that
        // the page had turned off.
        for (QWidget *w : m_content->findChildren<QWidget *>()) {
            QGraphicsEffect *effect = w->graphicsEffect();
            if (effect && effect->isEnabled()) {
                effect->setEnabled(false);
                m_rested.append(effect);
            }
        }
    }

    QWidget *m_content;
    QPointer<QGraphicsOpacityEffect> m_effect;
    QList<QPointer<QGraphicsEffect>> m_rested;
    bool m_leaving = false;
};

} // namespace

DezRoute workspacePageRoute(const QWidget *context, PageBuilder builder, const DezTheme *look)
{
    DezRoute route;
    route.kind = RouteKind::page;
    route.builder = std::move(builder);
    // Phones keep the theme of the place the page was opened from; the desktop shows it unchanged.
    if (!desktopPointer() && !wideTouchLayout())
        route.theme = look ? look : &dezThemeOf(context);
    return route;
}

DezRoute workspaceFullRoute(const QWidget *context, PageBuilder builder)
{
    DezRoute route;
    route.kind = RouteKind::fullScreenDialog;
    route.builder = std::move(builder);
    captureThemes(route, context);
    return route;
}

DezRoute workspaceViewerRoute(const QWidget *context, PageBuilder builder, int fadeInMs, int fadeOutMs, bool grows)
{
    DezRoute route;
    route.kind = RouteKind::viewer;
    route.builder = std::move(builder);
    captureThemes(route, context);
    route.opaque = false;
    route.barrier = Qt::black;
    route.fadeInMs = fadeInMs;
    route.fadeOutMs = fadeOutMs;
    route.grows = grows;
    return route;
}

DezPageStack::DezPageStack(QWidget *parent) : QWidget(parent) {}

DezPageStack::~DezPageStack()
{
    // Callers waiting on routes that never closed hear an empty result.
    const auto entries = m_entries;
    // Emptied before the signals go out, so a listener that asks for the depth gets 0. The notices
    // are children of this widget and still exist here, since QObject deletes children after this
    // body has run.
    m_entries.clear();
    for (const Entry &entry : entries) {
        if (entry.serial != 0)
            Q_EMIT routePopped(entry.serial, QVariant());
        if (entry.notice)
            Q_EMIT entry.notice->popped(QVariant());
    }
}

void DezPageStack::setRoot(QWidget *page)
{
    setRoot([page](QWidget *) { return page; });
}

void DezPageStack::setRoot(const std::function<QWidget *(QWidget *frame)> &build)
{
    if (!m_entries.isEmpty() && m_entries.first().serial == 0) {
        delete m_entries.first().frame;
        m_entries.removeFirst();
    }
    auto *frame = new QWidget(this);
    QWidget *page = build(frame);
    fillFrame(DezRoute{}, page, frame);
    m_entries.prepend(Entry{0, frame, page, DezRoute{}});
    layoutEntries();
    showTopOnly();
}

QWidget *DezPageStack::topPage() const
{
    return m_entries.isEmpty() ? nullptr : m_entries.last().page;
}

// A QCoro task runs at once up to its first wait, so the page is on the stack before push returns.
// The caller may read topPage() or call pop() straight away, and gets the popped value by awaiting
// the task.
QCoro::Task<QVariant> DezPageStack::push(DezRoute route)
{
    const quint64 serial = m_nextSerial++;
    QWidget *page = route.builder ? route.builder() : new QWidget;
    QWidget *frame = nullptr;
    if (route.kind == RouteKind::viewer) {
        frame = new QWidget(this);
        // Made before the content, because later siblings are stacked above earlier ones and the
        // page has to lie over the barrier.
        auto *barrier = new Barrier(route.barrier, frame);
        barrier->setObjectName(QStringLiteral("route-barrier"));
        auto *content = wrapPage(route, page, frame);
        content->setObjectName(QStringLiteral("route-content"));
        auto *fade = new ViewerFade(content);
        fade->setOpacity(0);
        auto *animation = new QVariantAnimation(frame);
        animation->setDuration(route.fadeInMs);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        const bool grows = route.grows;
        QPointer<QWidget> frameGuard(frame);
        connect(animation, &QVariantAnimation::valueChanged, frame, [frameGuard, barrier, content, fade, grows](const QVariant &v) {
            if (!frameGuard)
                return;
            const double t = v.toDouble();
            barrier->setProgress(t);
            fade->setOpacity(t);
            const QRect full = frameGuard->rect();
            if (grows) {
                const QEasingCurve curve(QEasingCurve::OutCubic);
                // Grows from 96 to 100 percent, easing out. At t = 0.5 the curve gives 0.875, so
                // the scale is 0.96 + 0.04 * 0.875 = 0.995 and a 600 by 400 frame gets content of
                // 597 by 398.
                const double scale = 0.96 + 0.04 * curve.valueForProgress(t);
                const QSize size = (QSizeF(full.size()) * scale).toSize();
                content->setGeometry(QRect(QPoint(full.center().x() - size.width() / 2, full.center().y() - size.height() / 2), size));
            } else {
                content->setGeometry(full);
            }
        });
        frame->setGeometry(rect());
        barrier->setGeometry(frame->rect());
        content->setGeometry(frame->rect());
        // Connected before the start, because an animation with a duration of 0 finishes inside
        // start() and the page would otherwise keep the opacity effect.
        connect(animation, &QVariantAnimation::finished, fade, [fade] { fade->shown(); });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        frame = wrapPage(route, page, this);
    }
    auto *notice = new DezRouteNotice(this);
    m_entries.append(Entry{serial, frame, page, route, notice});
    layoutEntries();
    showTopOnly();
    frame->show();
    frame->raise();

    // When the stack is destroyed, the notice goes with it and may be gone by the time this
    // resumes. It is therefore reached through the guarded pointer, and no member of the stack is
    // used after the wait.
    QPointer<DezRouteNotice> heard(notice);
    QVariant result = co_await qCoro(notice, &DezRouteNotice::popped);
    if (heard)
        heard->deleteLater();
    co_return result;
}

bool DezPageStack::pop(const QVariant &result)
{
    if (m_entries.size() <= 1)
        return false;
    // Taken off the list before any fade, so depth() and topPage() describe the page below while
    // the old frame is still fading out.
    const Entry entry = m_entries.takeLast();
    QWidget *frame = entry.frame;
    if (entry.route.kind == RouteKind::viewer && entry.route.fadeOutMs > 0) {
        // The viewer fades out over what lies below, then goes.
        auto *content = frame->findChild<QWidget *>(QStringLiteral("route-content"), Qt::FindDirectChildrenOnly);
        auto *barrier = static_cast<Barrier *>(frame->findChild<QWidget *>(QStringLiteral("route-barrier"), Qt::FindDirectChildrenOnly));
        ViewerFade *fade = content ? ViewerFade::of(content) : nullptr;
        if (fade)
            fade->leave();
        auto *animation = new QVariantAnimation(frame);
        animation->setDuration(entry.route.fadeOutMs);
        animation->setStartValue(1.0);
        animation->setEndValue(0.0);
        connect(animation, &QVariantAnimation::valueChanged, frame, [barrier, fade](const QVariant &v) {
            if (barrier)
                barrier->setProgress(v.toDouble());
            if (fade)
                fade->setOpacity(v.toDouble());
        });
        connect(animation, &QVariantAnimation::finished, frame, &QObject::deleteLater);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        // Hidden now but deleted from the event loop, because pop may be called by a handler of a
        // widget on this very page.
        frame->hide();
        frame->deleteLater();
    }
    showTopOnly();
    // Signals go out last, when the entry is off the list and the page below is shown, so a waiter
    // that pushes or pops again meets the stack in its new state. The waiter's own notice speaks
    // before routePopped.
    if (entry.notice)
        Q_EMIT entry.notice->popped(result);
    Q_EMIT routePopped(entry.serial, result);
    return true;
}

void DezPageStack::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutEntries();
}

void DezPageStack::layoutEntries()
{
    for (const Entry &entry : std::as_const(m_entries)) {
        entry.frame->setGeometry(rect());
        // A viewer's frame has no layout for its barrier and content, so both are sized by hand.
        // The cast leaves out children that are not widgets, such as the animation.
        if (entry.route.kind == RouteKind::viewer) {
            for (QObject *child : entry.frame->children()) {
                if (auto *w = qobject_cast<QWidget *>(child))
                    w->setGeometry(entry.frame->rect());
            }
        }
    }
}

void DezPageStack::showTopOnly()
{
    // Pages below an opaque route are hidden; a see-through route keeps the one below it shown.
    bool covered = false;
    // Goes from the top down and hides what lies under the first opaque route. With root, page and
    // viewer on the stack, the viewer and the page show and the root is hidden.
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
        const Entry &entry = m_entries[i];
        entry.frame->setVisible(!covered);
        if (entry.route.opaque)
            covered = true;
    }
}

DezPageStack *DezPageStack::of(const QWidget *context)
{
    // Starts at the parent, so a stack passed as the context gets the stack around it; rootOf
    // starts at the context itself.
    for (QWidget *w = context ? context->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *stack = qobject_cast<DezPageStack *>(w))
            return stack;
    }
    return nullptr;
}

bool DezPageStack::covered(const QWidget *widget)
{
    const DezPageStack *stack = of(widget);
    if (!stack || !stack->topPage())
        return false;
    const QWidget *top = stack->topPage();
    return top != widget && !top->isAncestorOf(widget);
}

DezPageStack *DezPageStack::rootOf(const QWidget *context)
{
    DezPageStack *outer = nullptr;
    // The last stack met wins, unless the application's own is reached after another one. An
    // application stack around a screen's stack gives the screen's; the application stack alone
    // has nothing recorded before it and is returned itself.
    for (QWidget *w = const_cast<QWidget *>(context); w; w = w->parentWidget()) {
        if (auto *stack = qobject_cast<DezPageStack *>(w)) {
            // A page pushed there would leave the scopes (theme, chat, glass) of the screen's own stack.
            if (stack->applicationRoutes() && outer)
                break;
            outer = stack;
        }
    }
    return outer;
}

QSize desktopPanelSize(QSize screen)
{
    // The margins shrink the panel, then the limits apply: 800 by 600 gives 744 by 520. The lower
    // limits win on a small screen, so the panel can exceed it, as 320 by 300 does at 300 by 300.
    return QSize(std::clamp(screen.width() - 56, 320, 920), std::clamp(screen.height() - 80, 300, 840));
}

DezPanelOverlay::DezPanelOverlay(QWidget *window, QWidget *content, bool desktop, DezPanelOptions options,
                                 DezPanelResult *result, const DezTheme *theme)
    : QWidget(window)
    , m_desktop(desktop)
    , m_options(options)
    , m_result(result)
{
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    m_panel = new QWidget(this);
    m_panel->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(m_panel);
    if (desktop) {
        setObjectName(QStringLiteral("desktop-tool-dialog"));
        m_panel->resize(desktopPanelSize(window->size()));
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto *closeRow = new QHBoxLayout;
        closeRow->addStretch();
        auto *close = new QToolButton(m_panel);
        close->setObjectName(QStringLiteral("close-panel"));
        close->setToolTip(QStringLiteral("Close panel"));
        close->setText(glyphText(0xE1B2));
        close->setFont(lucideFont(18));
        // The theme's sheet sets every widget's family, which would hide the glyph's font.
        close->setStyleSheet(lucideFontRule(18));
        close->setAutoRaise(true);
        close->setFixedSize(36, 36);
        connect(close, &QToolButton::clicked, this, [this] { finish(QVariant()); });
        closeRow->addWidget(close);
        layout->addLayout(closeRow);
        layout->addWidget(content, 1);
    } else {
        setObjectName(QStringLiteral("phone-tool-sheet"));
        // An unset option counts as a shown handle. The 22 pixels on top hold it: paintEvent draws
        // it from 11 to 15, which leaves 7 above the content.
        layout->setContentsMargins(0, options.showDragHandle.value_or(true) ? 22 : 0, 0, 0);
        layout->addWidget(content, 1);
    }
    if (theme)
        installDezTheme(this, *theme);
    window->installEventFilter(this);
    place();
    show();
    raise();
    setFocus();
}

DezPanelOverlay::~DezPanelOverlay()
{
    // Reached unfinished when the window is deleted with the panel open; the waiting caller would
    // hang without this. finished() is not emitted here, just the relay's done().
    if (!m_finished) {
        m_finished = true;
        if (m_result)
            Q_EMIT m_result->done(QVariant());
    }
}

void DezPanelOverlay::finish(const QVariant &result)
{
    if (m_finished)
        return;
    // Set first, so a further close from a listener returns at once and the destructor does not
    // answer a second time. Deletion is deferred because the call can come from the panel's own
    // close button.
    m_finished = true;
    hide();
    deleteLater();
    Q_EMIT finished(result);
    if (m_result)
        Q_EMIT m_result->done(result);
}

void DezPanelOverlay::place()
{
    QWidget *window = parentWidget();
    setGeometry(window->rect());
    if (m_desktop) {
        const QSize size = m_panel->size();
        m_panel->move((width() - size.width()) / 2, (height() - size.height()) / 2);
    } else {
        // A sheet takes at most 9/16 of the height unless its content controls the scrolling.
        const int maxHeight = m_options.isScrollControlled ? height() : height() * 9 / 16;
        // The cap beats the floor of 120. In a window 800 high the cap is 450, so hints of 60, 300
        // and 600 give 120, 300 and 450; in one 200 high the cap of 112 wins.
        const int h = std::min(maxHeight, std::max(m_panel->sizeHint().height(), 120));
        m_panel->setGeometry(0, height() - h, width(), h);
    }
}

bool DezPanelOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void DezPanelOverlay::paintEvent(QPaintEvent *)
{
    const DezTheme &theme = dezThemeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, 0x8A));
    QPainterPath shape;
    const QRectF r = m_panel->geometry();
    if (m_desktop) {
        shape.addRoundedRect(r, 20, 20);
    } else {
        const double radius = theme.phone() ? 28 : 20;
        // The shape runs one radius past the bottom edge, where the overlay ends, so the lower
        // rounded corners are cut off and just the upper two show.
        shape.addRoundedRect(r.adjusted(0, 0, 0, radius), radius, radius);
    }
    p.fillPath(shape, theme.surface());
    if (!m_desktop && m_options.showDragHandle.value_or(true)) {
        const QRectF handle(r.center().x() - 16, r.top() + 11, 32, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(theme.mutedColour(), 0.4));
        p.drawRoundedRect(handle, 2, 2);
    }
}

void DezPanelOverlay::mousePressEvent(QMouseEvent *event)
{
    // A press on the barrier dismisses the panel without a result.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        finish(QVariant());
}

void DezPanelOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        finish(QVariant());
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<std::optional<QVariant>> showDezPanel(PanelBuilder builder, QWidget *context, DezPanelOptions options)
{
    QWidget *window = context->window();
    const bool desktop = desktopPointer() || wideTouchLayout();
    const DezTheme &theme = dezThemeOf(context);
    QWidget *content = builder();
    auto relay = std::make_unique<DezPanelResult>();
    // The panel sits on the window beside the shell, so it wears the theme of where it opened.
    new DezPanelOverlay(window, content, desktop, options, relay.get(), &theme);
    const QVariant result = co_await qCoro(relay.get(), &DezPanelResult::done);
    // An invalid QVariant stands for a dismissal, so closing with QVariant() gives none as well;
    // an empty string is a valid value and is returned.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result;
}

void closeDezPanel(QWidget *inside, const QVariant &result)
{
    for (QWidget *w = inside; w; w = w->parentWidget()) {
        if (auto *overlay = qobject_cast<DezPanelOverlay *>(w)) {
            overlay->finish(result);
            return;
        }
    }
}

DezPanelOverlay *openDezPanel(QWidget *window)
{
    const auto overlays = window->findChildren<DezPanelOverlay *>(QString(), Qt::FindDirectChildrenOnly);
    for (auto *overlay : overlays) {
        // A finished overlay is hidden but stays a child until its deferred deletion, so it must
        // be passed over to find a panel opened after it. An unshown window gives null.
        if (overlay->isVisible())
            return overlay;
    }
    return nullptr;
}

} // namespace dez

#include "moc_workspace_routes.cpp"
