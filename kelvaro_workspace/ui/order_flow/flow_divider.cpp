/*
 * Turns left-button drags into horizontal pixel steps for a callback; m_from holds the last
 * pointer position and has a value only between press and release.
 */
#include "kelvaro_workspace/ui/order_flow/flow_divider.h"

#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace dez::flow {

FlowDivider::FlowDivider(std::function<void(double)> onDrag, QWidget *parent)
    : QWidget(parent), m_onDrag(std::move(onDrag))
{
    setObjectName(QStringLiteral("flow-divider"));
    setFixedWidth(kWidth);
    setCursor(Qt::SplitHCursor);
}

void FlowDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(QRectF(3, 0, 1, height()), dezThemeOf(this).outlineColour());
}

void FlowDivider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_from = event->globalPosition().x();
}

void FlowDivider::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_from)
        return;
    // Global positions: the divider itself moves while it is dragged.
    const double x = event->globalPosition().x();
    const double dx = x - *m_from;
    // The start moves along, so each step counts from the last one: positions 100, 104 and 110
    // report 4 and then 6, not 10.
    m_from = x;
    if (dx != 0 && m_onDrag)
        m_onDrag(dx);
}

void FlowDivider::mouseReleaseEvent(QMouseEvent *)
{
    m_from.reset();
}

} // namespace dez::flow
