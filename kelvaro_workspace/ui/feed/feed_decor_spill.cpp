/*
 * Keeps a click-through layer on a target widget grown by a margin, so that decoration can be
 * painted outside the target's box. Events of the target and of its ancestors up to the host reach
 * eventFilter, which calls follow to choose the host again and then place, stack and show the
 * layer. paintEvent hands the painter and the target's own box to the supplied function.
 */
#include "kelvaro_workspace/ui/feed/feed_decor_spill.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>

namespace dez {

namespace {

bool isViewport(const QWidget *widget)
{
    const auto *area = qobject_cast<const QAbstractScrollArea *>(widget->parentWidget());
    return area && area->viewport() == widget;
}

} // namespace

FeedDecorSpill::FeedDecorSpill(QWidget *target, QMargins room, Layer layer, Paint paint)
    : QWidget(nullptr)
    , m_target(target)
    , m_room(room)
    , m_layer(layer)
    , m_paint(std::move(paint))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    target->installEventFilter(this);
    // This runs while the target is being destroyed, so the layer hides at once and leaves its own
    // deletion to the event loop.
    connect(target, &QObject::destroyed, this, [this] {
        hide();
        deleteLater();
    });
    follow();
}

QRect FeedDecorSpill::box() const
{
    return m_target ? QRect(QPoint(m_room.left(), m_room.top()), m_target->size()) : QRect();
}

QWidget *FeedDecorSpill::hostFor() const
{
    QWidget *w = m_target ? m_target->parentWidget() : nullptr;
    const QRect grown = QRect(QPoint(0, 0), m_target ? m_target->size() : QSize()).marginsAdded(m_room);
    while (w) {
        // With a room of 8, a 60 by 20 target needs 76 by 36 around it; a parent that is only 20
        // high cannot contain that, so the search climbs on.
        const QRect there = grown.translated(m_target->mapTo(w, QPoint(0, 0)));
        QWidget *up = w->parentWidget();
        // A viewport clips what scrolls inside it, and a window is as far as painting goes.
        if (w->rect().contains(there) || w->isWindow() || isViewport(w) || !up)
            return w;
        w = up;
    }
    return nullptr;
}

void FeedDecorSpill::watch(QWidget *host)
{
    for (const QPointer<QWidget> &watched : std::as_const(m_watched))
        if (watched)
            watched->removeEventFilter(this);
    m_watched.clear();
    for (QWidget *w = m_target->parentWidget(); w; w = w->parentWidget()) {
        w->installEventFilter(this);
        m_watched.append(w);
        if (w == host)
            break;
    }
}

void FeedDecorSpill::follow()
{
    // The flag ends a nested call at once, should placing or showing the layer bring an event back
    // through eventFilter.
    if (m_following || !m_target)
        return;
    m_following = true;
    QWidget *host = hostFor();
    // There is no host only when the target has no parent; its next ParentChange event calls
    // follow again.
    if (!host) {
        if (parentWidget())
            setParent(nullptr);
        hide();
        watch(nullptr);
        m_following = false;
        return;
    }
    const bool moved = parentWidget() != host;
    // setParent hides a widget, so a change of host must also enter the block below, which shows
    // the layer again.
    if (moved) {
        setParent(host);
        watch(host);
    }
    const QRect place = QRect(m_target->mapTo(host, QPoint(0, 0)), m_target->size()).marginsAdded(m_room);
    const bool shown = m_target->isVisibleTo(host);
    // Every move of the target or of a widget around it comes here: only a change of place, host
    // or visibility is restacked and painted, so a layout pass that moves nothing costs nothing.
    if (moved || place != geometry() || shown != isVisibleTo(host)) {
        setGeometry(place);
        // stackUnder works only between siblings, so climb from the target to the ancestor that is
        // a direct child of the host.
        QWidget *branch = m_target;
        while (branch->parentWidget() != host)
            branch = branch->parentWidget();
        stackUnder(branch);
        // The layer already lies directly beneath the branch; putting the branch under the layer
        // swaps the two and leaves the layer just above.
        if (m_layer == Layer::over)
            branch->stackUnder(this);
        setVisible(shown);
        update();
    }
    m_following = false;
}

bool FeedDecorSpill::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        if (watched == m_target || m_watched.contains(qobject_cast<QWidget *>(watched)))
            follow();
        break;
    default:
        break;
    }
    return false;
}

void FeedDecorSpill::paintEvent(QPaintEvent *)
{
    if (!m_target || !m_paint)
        return;
    QPainter painter(this);
    m_paint(painter, QRectF(box()));
}

} // namespace dez

#include "moc_feed_decor_spill.cpp"
