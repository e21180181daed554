/*
 * Places child widgets in the rows that a planner function works out from the width. One routine,
 * place, walks the plan both to measure and to apply: heightForWidth runs it without touching the
 * widgets, while setGeometry runs it to move, show and hide them. Measured heights can be kept by
 * width until invalidate clears them, so adding or taking an item, or changing the planner, goes
 * through invalidate.
 */
#include "kelvaro_workspace/ui/kit/rows_layout.h"

#include "kelvaro_workspace/ui/kit/kit_scroll.h"

#include <QWidget>

#include <cmath>
#include <set>

namespace dez {

RowsLayout::RowsLayout(QWidget *parent) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

RowsLayout::~RowsLayout()
{
    // The layout owns its items; deleting a widget's item leaves the widget itself to its parent.
    while (!m_items.isEmpty())
        delete m_items.takeFirst();
}

void RowsLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    kitShowPlaced(item->widget());
    invalidate();
}

QLayoutItem *RowsLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

QSize RowsLayout::sizeHint() const
{
    int width = 0;
    for (QLayoutItem *item : m_items) {
        // The widest single child sets the width, not the sum of a row: children of 120 and 200
        // with side margins of 10 give 220.
        if (item->widget())
            width = std::max(width, item->widget()->sizeHint().width());
    }
    const QMargins m = contentsMargins();
    width += m.left() + m.right();
    return QSize(width, heightForWidth(width));
}

QSize RowsLayout::minimumSize() const
{
    return QSize(0, 0);
}

int RowsLayout::childHeight(QWidget *widget, int width)
{
    int h = widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
    // A negative answer means the widget has no height for this width, so its size hint is used.
    if (h < 0)
        h = widget->sizeHint().height();
    return std::clamp(h, widget->minimumHeight(), widget->maximumHeight());
}

int RowsLayout::heightForWidth(int width) const
{
    if (!m_keepsHeights)
        return place(QRect(0, 0, width, 0), false);
    for (const KeptHeight &kept : m_kept) {
        // An unused slot has width -1, which no width of zero or more matches.
        if (kept.width == width)
            return kept.height;
    }
    // The layouts around ask at a few widths in turn (the whole width, the width left beside a
    // neighbour): each keeps its place.
    KeptHeight &slot = m_kept[m_nextKept];
    // The four slots are reused in turn, so a fifth new width overwrites the oldest.
    m_nextKept = (m_nextKept + 1) % int(m_kept.size());
    slot.height = place(QRect(0, 0, width, 0), false);
    slot.width = width;
    return slot.height;
}

void RowsLayout::invalidate()
{
    m_kept.fill(KeptHeight{});
    QLayout::invalidate();
}

void RowsLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

int RowsLayout::place(const QRect &rect, bool apply) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    const QList<LayoutRow> rows = plan(area.width());
    std::set<QWidget *> placed;
    double y = area.top();
    bool first = true;
    for (const LayoutRow &row : rows) {
        // A negative gap can pull a later row up, but is ignored on the first row, which would
        // otherwise start above the area.
        if (!first || row.gapBefore > 0)
            y += row.gapBefore;
        first = false;
        int rowHeight = 0;
        QList<int> heights;
        for (const RowCell &cell : row.cells) {
            // Rounding down measures a cell at no more than the width it is given below, so
            // wrapped text is not measured too wide.
            const int w = int(std::floor(cell.width));
            const int h = cell.widget ? childHeight(cell.widget, w) : 0;
            heights << h;
            rowHeight = std::max(rowHeight, h);
        }
        if (apply) {
            for (int i = 0; i < row.cells.size(); ++i) {
                const RowCell &cell = row.cells[i];
                if (!cell.widget)
                    continue;
                // Both edges are rounded, not the width, so neighbours meet without a gap or
                // overlap. Three cells of 333.33 in 1000 get edges 0, 333, 667 and 1000, hence
                // widths 333, 334 and 333.
                const int left = area.left() + int(std::round(cell.x));
                const int right = area.left() + int(std::round(cell.x + cell.width));
                cell.widget->setGeometry(left, int(std::round(y)), right - left, row.equalHeights ? rowHeight : heights[i]);
                // The property marks widgets hidden by this layout, so one hidden by other code
                // stays hidden even when the plan places it.
                if (cell.widget->isHidden() && cell.widget->property("dezHiddenByPlan").toBool())
                    cell.widget->show();
                cell.widget->setProperty("dezHiddenByPlan", false);
                placed.insert(cell.widget);
            }
        }
        y += rowHeight;
    }
    if (apply) {
        for (QLayoutItem *item : m_items) {
            QWidget *w = item->widget();
            if (w && !placed.count(w) && !w->isHidden()) {
                w->setProperty("dezHiddenByPlan", true);
                w->hide();
            }
        }
    }
    // Rounded up so that a fractional gap does not cut the last row: 50.5 becomes 51 before the
    // margins are added.
    return int(std::ceil(y - area.top())) + m.top() + m.bottom();
}

} // namespace dez
