#include "kelvaro_workspace/ui/kit/kit_scroll.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>

#include <algorithm>

namespace dez {

QScrollArea *transparentScrollArea(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    if (content) {
        scroll->setWidget(content);
        // setWidget turns the content's own background on; it stays see-through here.
        content->setAutoFillBackground(false);
    }
    return scroll;
}

QScrollArea *centredScrollArea(QWidget *content, int maxWidth)
{
    auto *host = new QWidget;
    auto *centre = new QHBoxLayout(host);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->setSpacing(0);
    content->setMaximumWidth(maxWidth);
    // Up to maxWidth wide, the free width shared on both sides. An aligned item would stand at its
    // hint's width while the box asks its height at the whole width: its column would be cut.
    centre->addStretch(0);
    centre->addWidget(content, 1);
    centre->addStretch(0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(host);
    return scroll;
}

} // namespace dez

namespace dez {

namespace {

bool inLayout(const QLayout *layout, const QWidget *widget)
{
    for (int i = 0; layout && i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == widget || inLayout(item->layout(), widget))
            return true;
    }
    return false;
}

// The vertical box in `layout` that holds `widget` among its own items.
const QLayout *columnOf(const QLayout *layout, const QWidget *widget)
{
    for (int i = 0; layout && i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == widget) {
            const auto *box = qobject_cast<const QBoxLayout *>(layout);
            const bool down = box && (box->direction() == QBoxLayout::TopToBottom || box->direction() == QBoxLayout::BottomToTop);
            return down && !item->alignment() ? layout : nullptr;
        }
        if (const QLayout *inner = columnOf(item->layout(), widget))
            return inner;
    }
    return nullptr;
}

// The widgets under `widget` that its layouts adopted while it was shown and that Qt would show on
// its queued call; a widget shown later brings what it holds along.
void waiting(QWidget *widget, QList<QWidget *> &found)
{
    for (QObject *child : widget->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || w->isWindow())
            continue;
        if (!w->isHidden())
            waiting(w, found);
        else if (!w->testAttribute(Qt::WA_WState_ExplicitShowHide) && inLayout(widget->layout(), w))
            found.append(w);
    }
}

// Counts the layout requests that reach their widgets while it lives.
class HeardLayouts : public QObject {
public:
    HeardLayouts() { QCoreApplication::instance()->installEventFilter(this); }
    ~HeardLayouts() override { QCoreApplication::instance()->removeEventFilter(this); }
    int heard = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            ++heard;
        return false;
    }
};

int depth(const QWidget *widget)
{
    int n = 0;
    for (const QWidget *up = widget->parentWidget(); up; up = up->parentWidget())
        ++n;
    return n;
}

// Where a widget not yet placed waits for its layout: under its parent, at the width and height
// a column gives it (it is hidden: the column does not count it yet).
QRect placeBelow(const QWidget *widget)
{
    const QWidget *parent = widget->parentWidget();
    const QLayout *holder = columnOf(parent->layout(), widget);
    if (!holder)
        return QRect(QPoint(0, parent->height()), widget->size());
    // A layout that took a widget since it last ran has no place of its own yet: its widget's,
    // less the margins of the layouts down to it.
    QRect column = holder->contentsRect();
    if (!column.isValid()) {
        const QLayout *top = parent->layout();
        column = parent->contentsRect().marginsRemoved(top->contentsMargins());
        if (holder != top)
            column = column.marginsRemoved(holder->contentsMargins());
    }
    const int width = std::clamp(column.width(), widget->minimumWidth(), widget->maximumWidth());
    const int height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
    return QRect(column.left(), parent->height(), width,
                 std::clamp(height, widget->minimumHeight(), widget->maximumHeight()));
}

// Shows what waits in `placed`, the columns holding still meanwhile; the widgets shown.
QList<QWidget *> showWaiting(QWidget *placed)
{
    QList<QWidget *> shown;
    if (placed->isHidden()) {
        if (!placed->testAttribute(Qt::WA_WState_ExplicitShowHide))
            shown.append(placed);
    } else if (placed->isVisible()) {
        waiting(placed, shown);
    }
    // Each show lays out the shown layouts above it at their old size: the columns hold still
    // while the new widgets come, and are laid out once after.
    QList<QLayout *> held;
    for (QWidget *w : std::as_const(shown)) {
        QLayout *column = w->parentWidget() ? w->parentWidget()->layout() : nullptr;
        if (column && column->isEnabled() && !held.contains(column)) {
            column->setEnabled(false);
            held.append(column);
        }
    }
    for (QWidget *w : std::as_const(shown)) {
        // Not yet placed, it stands over the top of its parent: shown there it would repaint what
        // lies under it. Below the parent it is out of sight until its layout places it, and in a
        // column it takes now the size the column will give it, so that it is laid out once.
        if (!w->testAttribute(Qt::WA_Moved) && w->parentWidget())
            w->setGeometry(placeBelow(w));
        w->show();
    }
    for (QLayout *column : std::as_const(held))
        column->setEnabled(true);
    return shown;
}

// The new widgets (or `placed`) and every widget above them up to the window.
QList<QWidget *> chainAbove(QWidget *placed, const QList<QWidget *> &shown)
{
    QList<QWidget *> above;
    for (QWidget *w : shown.isEmpty() ? QList<QWidget *>{placed} : shown) {
        for (QWidget *up = w; up && !up->isWindow(); up = up->parentWidget()) {
            if (above.contains(up))
                break;
            above.append(up);
        }
    }
    return above;
}

// The new hints reach every layout above the new widgets; each scroll area on the way, and in
// `placed`, grows its widget to them; then the layouts run from the top, each once, at its size.
void layOut(QWidget *placed, const QList<QWidget *> &above)
{
    for (QWidget *w : std::as_const(above))
        w->updateGeometry();
    QList<QScrollArea *> areas;
    for (QWidget *w : std::as_const(above)) {
        QWidget *viewport = w->parentWidget();
        auto *area = viewport ? qobject_cast<QScrollArea *>(viewport->parentWidget()) : nullptr;
        if (area && area->viewport() == viewport)
            areas.append(area);
    }
    QList<QWidget *> laidOut = above;
    laidOut.append(placed->window());
    std::stable_sort(laidOut.begin(), laidOut.end(), [](QWidget *a, QWidget *b) { return depth(a) < depth(b); });
    for (QScrollArea *area : std::as_const(areas)) {
        QEvent grow(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(area, &grow);
    }
    for (QWidget *w : std::as_const(laidOut)) {
        if (QLayout *layout = w->layout())
            layout->activate();
    }
    // The scroll areas inside take the new size of what holds them.
    for (QScrollArea *area : placed->findChildren<QScrollArea *>()) {
        if (area->isVisible()) {
            QEvent grow(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(area, &grow);
        }
    }
}

} // namespace

void kitShowPlaced(QWidget *placed)
{
    if (!placed)
        return;
    QList<QWidget *> shown = showWaiting(placed);
    if (!placed->isVisible())
        return; // the window's first show lays it out
    // A screen that holds a layout above (disabled while it places several parts) lays them out
    // once, when it lets go and calls again.
    for (QWidget *up = placed; up; up = up->parentWidget()) {
        if (up->layout() && !up->layout()->isEnabled())
            return;
    }
    const auto sizes = [placed] {
        QList<QSize> now{placed->size()};
        for (QScrollArea *area : placed->findChildren<QScrollArea *>()) {
            if (area->widget())
                now << area->widget()->size();
        }
        return now;
    };
    // What those layouts set off in turn (a grid that shows the cells of its new plan, a hint that
    // grew with them, a widget a layout adopted meanwhile) asks again on posted requests, each of
    // which posts the next one above it: they run now, to the last, so none is left for after the
    // paint. Only the requests of what was placed and of what holds it: the rest of the window (a
    // card the screen fills next) is laid out in its own time, once.
    HeardLayouts heard;
    for (int round = 0; round < 8; ++round) {
        const QList<QWidget *> above = chainAbove(placed, shown);
        layOut(placed, above);
        const QList<QSize> laid = sizes();
        QList<QPointer<QWidget>> asking(above.cbegin(), above.cend());
        for (QWidget *inside : placed->findChildren<QWidget *>()) {
            if (inside->layout() || qobject_cast<QAbstractScrollArea *>(inside)
                || qobject_cast<QAbstractScrollArea *>(inside->parentWidget()))
                asking.append(inside);
        }
        for (int pass = 0; pass < 64; ++pass) {
            heard.heard = 0;
            for (const QPointer<QWidget> &w : std::as_const(asking)) {
                if (w)
                    QCoreApplication::sendPostedEvents(w, QEvent::LayoutRequest);
            }
            if (heard.heard == 0)
                break;
        }
        shown = showWaiting(placed);
        if (shown.isEmpty() && sizes() == laid)
            break;
    }
}

} // namespace dez

#include <QLayout>

namespace dez {

int layoutHeightForWidth(const QLayout *layout, int width)
{
    if (!layout)
        return 0;
    if (layout->hasHeightForWidth())
        return layout->totalHeightForWidth(width);
    return layout->totalSizeHint().height();
}

} // namespace dez
