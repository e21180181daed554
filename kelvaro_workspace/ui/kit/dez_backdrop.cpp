#include "kelvaro_workspace/ui/kit/dez_backdrop.h"

#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QPaintEvent>
#include <QPainter>

namespace dez {

void AmbientLight::paint(QPainter &painter, QSizeF size)
{
    struct Spot {
        double x, y;
        quint32 colour;
    };
    static const Spot spots[] = {{-1.05, -0.95, 0x147856F4}, {1.1, -0.35, 0x0C2864ED}};
    const double radius = radiusFor(size);
    const QRectF area(QPointF(0, 0), size);
    painter.save();
    for (const Spot &spot : spots) {
        const QPointF centre((spot.x + 1) / 2 * size.width(), (spot.y + 1) / 2 * size.height());
        QRadialGradient g(centre, radius);
        const QColor c = QColor::fromRgba(spot.colour);
        QColor clear = c;
        clear.setAlpha(0);
        g.setColorAt(0, c);
        g.setColorAt(1, clear);
        g.setSpread(QGradient::PadSpread);
        painter.fillRect(area, g);
    }
    painter.restore();
}

DezBackdrop::DezBackdrop(QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
{
    if (child)
        child->setParent(this);
}

void DezBackdrop::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_child)
        m_child->setGeometry(rect());
}

void DezBackdrop::paintEvent(QPaintEvent *event)
{
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (m_cache.size() != pixels) {
        m_cache = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_cache.setDevicePixelRatio(dpr);
        m_cache.fill(argb(kPageColour));
        QPainter p(&m_cache);
        AmbientLight::paint(p, size());
        ++m_paintedSizes;
    }
    QPainter painter(this);
    painter.drawImage(event->rect(), m_cache, QRectF(QPointF(event->rect().topLeft()) * dpr, QSizeF(event->rect().size()) * dpr));
}

} // namespace dez

#include "moc_dez_backdrop.cpp"
