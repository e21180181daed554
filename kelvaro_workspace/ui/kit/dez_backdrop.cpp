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

// The light is two wide, soft gradients: a picture at a quarter of the size, drawn smoothly
// enlarged, looks the same and holds a sixteenth of the window's pixels (a full one was about
// 5 MB, kept for the program's life). It depends only on the size, so a screen built again takes
// the picture the one before it painted. Opaque, so drawing it is a copy, not a blend.
constexpr int kLightScale = 4;

struct Light {
    QImage picture;
    QSize size; // the logical size it was painted for
};

Light &sharedLight()
{
    static Light light;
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
    const QSize logical = size();
    const QSize small((logical.width() + kLightScale - 1) / kLightScale, (logical.height() + kLightScale - 1) / kLightScale);
    if (m_cacheFor != logical) {
        Light &light = sharedLight();
        if (light.size != logical) {
            light.picture = QImage(small.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
            light.picture.fill(argb(kPageColour));
            light.size = logical;
            QPainter p(&light.picture);
            p.scale(double(light.picture.width()) / std::max(1, logical.width()),
                    double(light.picture.height()) / std::max(1, logical.height()));
            AmbientLight::paint(p, logical);
        }
        m_cache = light.picture;
        m_cacheFor = logical;
        ++m_paintedSizes;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF target(event->rect());
    const double sx = double(m_cache.width()) / std::max(1, logical.width());
    const double sy = double(m_cache.height()) / std::max(1, logical.height());
    painter.drawImage(target, m_cache, QRectF(target.x() * sx, target.y() * sy, target.width() * sx, target.height() * sy));
}

} // namespace dez

#include "moc_dez_backdrop.cpp"
