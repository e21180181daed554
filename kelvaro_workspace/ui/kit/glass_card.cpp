/*
 * Paints a rounded, outlined box and lays out one child inside it. The setters keep the raw
 * values, and the effective getters turn them into what the platform and theme call for. Colours
 * and radius are resolved at each paint, but padding lives in the layout, so applyPadding must
 * push it there after a change.
 */
#include "kelvaro_workspace/ui/kit/glass_card.h"

#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

GlassCard::GlassCard(QWidget *child, QWidget *parent)
    : QWidget(parent)
{
    // Must come first, as applyPadding and setChild both use the layout.
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(0);
    applyPadding();
    if (child)
        setChild(child);
}

void GlassCard::setChild(QWidget *child)
{
    // The card owns its child and deletes the old one later, from the event loop, so a handler of
    // that child may still be running.
    if (m_child) {
        m_layout->removeWidget(m_child);
        m_child->deleteLater();
    }
    m_child = child;
    if (child) {
        m_layout->addWidget(child);
        kitShowPlaced(child);
    }
}

void GlassCard::setPadding(QMarginsF padding)
{
    m_padding = padding;
    applyPadding();
}

void GlassCard::setColour(std::optional<QColor> colour)
{
    m_colour = colour;
    update();
}

void GlassCard::setOutline(std::optional<QColor> outline)
{
    m_outline = outline;
    update();
}

void GlassCard::setRadius(double radius)
{
    m_radius = radius;
    update();
}

QMarginsF GlassCard::effectivePadding() const
{
    const QMarginsF standard(kDefaultPadding, kDefaultPadding, kDefaultPadding, kDefaultPadding);
    // The test is on the value, so an explicit 18 on all sides also becomes 16 on the desktop,
    // while 18 with one side 0 stays as given.
    if (nativeDesktop() && m_padding == standard)
        return QMarginsF(16, 16, 16, 16);
    return m_padding;
}

double GlassCard::effectiveRadius() const
{
    // Likewise an explicit 8 becomes 22 off the desktop, and 12 stays 12.
    if (!nativeDesktop() && m_radius == kDefaultRadius)
        return 22;
    return m_radius;
}

QColor GlassCard::fillColour() const
{
    return m_colour.value_or(dezThemeOf(this).surface());
}

QColor GlassCard::outlineColour() const
{
    return m_outline.value_or(dezThemeOf(this).outlineColour());
}

void GlassCard::applyPadding()
{
    const QMarginsF p = effectivePadding();
    m_layout->setContentsMargins(int(std::round(p.left())), int(std::round(p.top())), int(std::round(p.right())),
                                 int(std::round(p.bottom())));
}

void GlassCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double r = effectiveRadius();
    painter.setPen(QPen(outlineColour(), 1));
    painter.setBrush(fillColour());
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

void GlassCard::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        applyPadding();
    QWidget::changeEvent(event);
}

} // namespace dez

#include "moc_glass_card.cpp"
