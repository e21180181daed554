#include "testing/paint_probe.h"

#include <QAbstractScrollArea>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QRect>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

namespace dez::testing {

namespace {

QString nameOf(const QWidget *widget)
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        return name + u'#' + widget->objectName();
    for (const QWidget *up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (!up->objectName().isEmpty() && !up->objectName().startsWith(QLatin1String("qt_")))
            return name + QStringLiteral(" in #") + up->objectName();
    }
    return name;
}

// The item that lays `widget` out, anywhere in `layout`, and the layout holding it.
QLayoutItem *itemOf(QLayout *layout, const QWidget *widget, QLayout **holder)
{
    for (int i = 0; layout && i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == widget) {
            *holder = layout;
            return item;
        }
        if (QLayoutItem *inner = itemOf(item->layout(), widget, holder))
            return inner;
    }
    return nullptr;
}

bool vertical(const QLayout *layout)
{
    const auto *box = qobject_cast<const QBoxLayout *>(layout);
    return box && (box->direction() == QBoxLayout::TopToBottom || box->direction() == QBoxLayout::BottomToTop);
}

// The height the column owes the widget: what it asks for at its width, within its own bounds.
int owed(QLayoutItem *item, const QWidget *widget)
{
    const int asked = item->hasHeightForWidth() ? item->heightForWidth(widget->width()) : item->sizeHint().height();
    return std::min(asked, item->maximumSize().height());
}

// A widget in a column of a scroll area that has less height than it asks for is cut; only the
// outermost such widget is named, since all inside it are cut with it. A widget a shown layout
// holds that waits for its show is missing. What lies outside the window's part that `clip`
// keeps (scrolled away, under its parent's edge) is not seen.
void lookAtColumns(QWidget *widget, QRect clip, bool inScroll, PaintSight &sight)
{
    const QWidget *parent = widget->parentWidget();
    const auto *area = parent ? qobject_cast<const QAbstractScrollArea *>(parent->parentWidget()) : nullptr;
    const bool scrollContent = area && area->viewport() == parent;
    if (inScroll && !scrollContent && parent) {
        QLayout *holder = nullptr;
        if (QLayoutItem *item = itemOf(parent->layout(), widget, &holder); item && vertical(holder)) {
            const int height = owed(item, widget);
            if (widget->height() < height) {
                sight.squeezed << QStringLiteral("%1: %2 px high, its hint %3 px").arg(nameOf(widget)).arg(widget->height()).arg(height);
                return;
            }
        }
    }
    for (QObject *child : widget->children()) {
        auto *shown = qobject_cast<QWidget *>(child);
        if (!shown || shown->isWindow())
            continue;
        if (shown->isHidden()) {
            // Held by the layout of a shown widget and hidden by no one: Qt shows it on a queued
            // call, after this frame.
            QLayout *holder = nullptr;
            if (!shown->testAttribute(Qt::WA_WState_ExplicitShowHide) && itemOf(widget->layout(), shown, &holder))
                sight.waiting << QStringLiteral("%1 waits to be shown").arg(nameOf(shown));
            continue;
        }
        const QRect seen = clip & QRect(shown->mapTo(shown->window(), QPoint()), shown->size());
        if (!seen.isEmpty())
            lookAtColumns(shown, seen, inScroll || scrollContent, sight);
    }
}

// Something a member sees, not a bare holder or the frame of a scroll area.
bool showsSomething(const QWidget *widget)
{
    const QMetaObject *kind = widget->metaObject();
    if (kind == &QWidget::staticMetaObject || kind == &QFrame::staticMetaObject)
        return false;
    if (qobject_cast<const QAbstractScrollArea *>(widget) || qobject_cast<const QScrollBar *>(widget)
        || widget->objectName().startsWith(QLatin1String("qt_scrollarea")))
        return false;
    return !widget->size().isEmpty();
}

bool blank(QWidget *page)
{
    if (!page->isVisible())
        return true;
    const QList<QWidget *> inside = page->findChildren<QWidget *>();
    return std::none_of(inside.cbegin(), inside.cend(),
                        [](QWidget *w) { return !w->isWindow() && w->isVisible() && showsSomething(w); });
}

} // namespace

PaintSight paintSight(QWidget *window, QWidget *page)
{
    PaintSight sight;
    if (window && window->isVisible())
        lookAtColumns(window, window->rect(), false, sight);
    sight.empty = page && blank(page);
    return sight;
}

PaintProbe::PaintProbe(QWidget *window, Page page)
    : m_window(window)
    , m_page(std::move(page))
{
    QCoreApplication::instance()->installEventFilter(this);
}

PaintProbe::~PaintProbe()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

void PaintProbe::armWhen(std::function<bool()> arrived)
{
    m_arrived = std::move(arrived);
    m_armed = !m_arrived;
}

bool PaintProbe::eventFilter(QObject *watched, QEvent *event)
{
    // A frame paints its widgets one after another inside one turn of the event loop: the first
    // paint of the turn sees the frame as it is painted.
    if (event->type() == QEvent::Paint && !m_inFrame && watched->isWidgetType() && m_window
        && static_cast<QWidget *>(watched)->window() == m_window) {
        m_inFrame = true;
        QMetaObject::invokeMethod(this, [this] {
            m_inFrame = false;
            if (m_everyTurn && m_window)
                m_window->update(QRect(0, 0, 1, 1));
        }, Qt::QueuedConnection);
        look();
    }
    return false;
}

void PaintProbe::look()
{
    if (!m_armed && m_arrived && m_arrived())
        m_armed = true;
    if (!m_armed)
        return;
    ++m_frames;
    QWidget *page = m_page ? m_page() : nullptr;
    const PaintSight sight = paintSight(m_window, page);
    const QString frame = QStringLiteral("frame %1: ").arg(m_frames);
    for (const QString &card : sight.squeezed + sight.waiting)
        m_faults << frame + card;
    if (page && page != m_shownPage && !sight.empty)
        m_shownPage = page;
    // A page blank before it ever showed anything is still waiting; one blank after it showed
    // something, or once its data is there, lost its content for a frame.
    if (page && sight.empty && (page == m_shownPage || m_arrived))
        m_faults << frame + QStringLiteral("%1 shows nothing").arg(nameOf(page));
}

} // namespace dez::testing
