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

namespace {

// The light depends only on the size: a screen built again takes the picture the one before it
// painted instead of filling the whole window again. Opaque, so drawing it is a copy, not a blend.
QImage &sharedLight()
{
    static QImage light;
    return light;
}

} // namespace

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
    if (m_cache.size() != pixels || m_cache.devicePixelRatio() != dpr) {
        QImage &light = sharedLight();
        if (light.size() != pixels || light.devicePixelRatio() != dpr) {
            light = QImage(pixels, QImage::Format_RGB32);
            light.setDevicePixelRatio(dpr);
            light.fill(argb(kPageColour));
            QPainter p(&light);
            AmbientLight::paint(p, size());
        }
        m_cache = light;
        ++m_paintedSizes;
    }
    QPainter painter(this);
    painter.drawImage(event->rect(), m_cache, QRectF(QPointF(event->rect().topLeft()) * dpr, QSizeF(event->rect().size()) * dpr));
}

} // namespace dez

#include "moc_dez_backdrop.cpp"
