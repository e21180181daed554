#include "kelvaro_workspace/ui/research/outlined_box.h"

#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QPainter>

namespace dez {

OutlinedBox::OutlinedBox(double radius, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
{
    setAttribute(Qt::WA_StyledBackground, false);
}

void OutlinedBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(dezThemeOf(this).outlineColour(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

} // namespace dez
