/*
 * Builds plain rows and columns, a row that wraps, and a thin divider line. `kitColumn` and
 * `kitRow` share one template that fills a new holder from a list of widgets and stretches. The
 * wrapping row instead gives its layout a planner, which works out the lines again for a given
 * width. The holders are returned without a parent, so the caller has to place them in a layout or
 * give them one.
 */
#include "kelvaro_workspace/ui/kit/kit_boxes.h"

#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/rows_layout.h"

#include <QBoxLayout>
#include <QPainter>

#include <algorithm>

namespace dez {

KitItem::KitItem(QWidget *widget)
    : m_widget(widget)
{
    Q_ASSERT_X(widget, "KitItem", "a null widget in a row or column; use kitStretch for a stretch");
}

// A factor below 1 becomes 1, because a stretch of 0 is how `boxOf` recognises an item that holds
// neither a widget nor a stretch.
KitItem::KitItem(KitStretch stretch)
    : m_stretch(std::max(1, stretch.factor))
{
}

namespace {

// The layout is a QVBoxLayout or QHBoxLayout, so that a screen can add to it later by its type.
template <typename Box>
QWidget *boxOf(const KitItems &items, int spacing, Qt::Alignment alignment)
{
    auto *holder = new QWidget;
    auto *layout = new Box(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (const KitItem &item : items) {
        if (item.widget())
            layout->addWidget(item.widget(), 0, alignment);
        else if (item.stretch() > 0) // a null widget, past the assertion, is left out
            layout->addStretch(item.stretch());
    }
    return holder;
}

} // namespace

QWidget *kitColumn(const KitItems &items, int spacing, Qt::Alignment alignment)
{
    return boxOf<QVBoxLayout>(items, spacing, alignment);
}

QWidget *kitRow(const KitItems &items, int spacing, Qt::Alignment alignment)
{
    return boxOf<QHBoxLayout>(items, spacing, alignment);
}

QWidget *kitWrapRow(const QList<QWidget *> &widgets, double gap, double lineGap, bool spread)
{
    auto *host = new QWidget;
    auto *layout = new RowsLayout(host);
    for (QWidget *widget : widgets)
        layout->addWidget(widget);
    layout->setKeepsHeights(true);
    // The list and the gaps are captured by value, so the planner does not depend on the locals of
    // this call.
    layout->setPlanner([widgets, gap, lineGap, spread](double width) {
        QList<LayoutRow> rows;
        LayoutRow row;
        double x = 0;
        // Does nothing for an empty row, so an empty widget list gives no rows at all.
        const auto close = [&] {
            if (row.cells.isEmpty())
                return;
            if (spread && row.cells.size() > 1) {
                RowCell &last = row.cells.last();
                // Only the last cell moves, to the right edge; the cells between keep their places
                // from the left. A widget alone on its line stays at 0.
                last.x = width - last.width;
            }
            rows.append(row);
        };
        for (QWidget *widget : widgets) {
            // A widget of a fixed width (a figure's column) keeps it; the others take their hint.
            const int hint = std::clamp(widget->sizeHint().width(), widget->minimumWidth(),
                                        std::max(widget->minimumWidth(), widget->maximumWidth()));
            // A widget wider than the whole line is cut to the line's width.
            const double w = std::min(double(hint), width);
            // With width 100 and gap 10, widgets of 40, 40 and 30 go to 0 and 50, which leaves x
            // at 90; the third would end at 130, so it opens a new line. The first widget of a
            // line is placed without this test, so an empty line is never closed.
            if (!row.cells.isEmpty() && x + gap + w > width) {
                close();
                row = LayoutRow{};
                row.gapBefore = lineGap;
                x = 0;
            }
            const double at = row.cells.isEmpty() ? 0 : x + gap;
            row.cells.append(RowCell{widget, at, w});
            x = at + w;
        }
        // The loop closes a line only when the next one begins, so the last line is still open
        // here.
        close();
        return rows;
    });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The height depends on the width: a narrower host needs more lines.
    policy.setHeightForWidth(true);
    host->setSizePolicy(policy);
    return host;
}

KitDivider::KitDivider(KitInk ink, int thickness, QWidget *parent, Qt::Orientation orientation)
    : QWidget(parent)
    , m_ink(ink)
    , m_orientation(orientation)
{
    if (orientation == Qt::Horizontal) {
        setSizePolicy(QSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed, QSizePolicy::Line));
        setFixedHeight(thickness);
    } else {
        setSizePolicy(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum, QSizePolicy::Line));
        setFixedWidth(thickness);
    }
}

// Delegates with the outline ink and the default horizontal direction. A valid `m_colour` then
// wins over the ink in `colour()`, while an invalid one falls back to the theme's outline.
KitDivider::KitDivider(QColor colour, int thickness, QWidget *parent)
    : KitDivider(KitInk::outline, thickness, parent)
{
    m_colour = colour;
}

QColor KitDivider::colour() const
{
    if (m_colour.isValid())
        return m_colour;
    return m_ink == KitInk::text ? palette().color(QPalette::WindowText) : dezThemeOf(this).outlineColour();
}

void KitDivider::paintEvent(QPaintEvent *)
{
    // Integer halving finds the middle: a thickness of 3 gives offset 1, with one clear pixel on
    // each side.
    const QRect line = m_orientation == Qt::Horizontal ? QRect(0, height() / 2, width(), 1) : QRect(width() / 2, 0, 1, height());
    QPainter(this).fillRect(line, colour());
}

} // namespace dez

#include "moc_kit_boxes.cpp"
