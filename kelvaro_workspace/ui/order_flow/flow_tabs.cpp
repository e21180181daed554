/*
 * Draws a row of equally wide text tabs and reports which one a mouse release falls on. A tap only
 * calls the callback: the highlight moves once the owner passes the new index to set(). Painting
 * and hit testing share tabRect(), so the tab that is seen is the tab that is hit.
 */
#include "kelvaro_workspace/ui/order_flow/flow_tabs.h"

#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace dez::flow {

FlowTabs::FlowTabs(QStringList labels, int selected, std::function<void(int)> onTap, QWidget *parent)
    : QWidget(parent), m_labels(std::move(labels)), m_selected(selected), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("flow-tabs"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void FlowTabs::set(QStringList labels, int selected)
{
    // Unchanged values cause no repaint, so owners can call this on each refresh.
    if (labels == m_labels && selected == m_selected)
        return;
    m_labels = std::move(labels);
    m_selected = selected;
    update();
}

QRectF FlowTabs::tabRect(int index) const
{
    // Guards the division when there are no labels. With 4 labels in 300 pixels each tab is 75
    // wide, and index 2 starts at 150.
    const double w = m_labels.isEmpty() ? width() : double(width()) / double(m_labels.size());
    return QRectF(index * w, 0, w, kHeight);
}

QSize FlowTabs::sizeHint() const
{
    return QSize(int(m_labels.size()) * 72, kHeight);
}

void FlowTabs::paintEvent(QPaintEvent *)
{
    const DezTheme &theme = dezThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor onSurface = argb(theme.scheme.onSurface);
    // A variant colour of zero counts as not set and falls back to the main text colour.
    const QColor other = theme.scheme.onSurfaceVariant ? argb(theme.scheme.onSurfaceVariant) : onSurface;
    for (int i = 0; i < m_labels.size(); ++i) {
        const QRectF tab = tabRect(i);
        const bool on = i == m_selected;
        QFont font = theme.text(TextRole::bodySmall).font();
        setLogicalPixelSize(font, 12);
        font.setWeight(on ? QFont::DemiBold : QFont::Normal);
        painter.setFont(font);
        painter.setPen(on ? onSurface : other);
        const QRectF textBox = tab.adjusted(6, 0, -6, -2);
        const QString label = QFontMetricsF(font).elidedText(m_labels.at(i), Qt::ElideRight, textBox.width());
        painter.drawText(textBox, Qt::AlignCenter | Qt::TextSingleLine, label);
        if (on)
            painter.fillRect(QRectF(tab.left(), kHeight - 3, tab.width(), 2), theme.primary());
    }
    // One pixel at the very bottom; the selected tab's two-pixel bar ends right above it.
    painter.fillRect(QRectF(0, kHeight - 1, width(), 1), theme.outlineColour());
}

void FlowTabs::mouseReleaseEvent(QMouseEvent *event)
{
    for (int i = 0; i < m_labels.size(); ++i) {
        // A release outside the widget after a drag hits no tab and does nothing.
        if (tabRect(i).contains(event->position()) && m_onTap) {
            m_onTap(i);
            return;
        }
    }
}

} // namespace dez::flow
