/*
 * Wraps a child widget in a glass card under a hand cursor and runs a callback when the mouse is
 * released over it.
 */
#include "kelvaro_workspace/ui/pages/tap_card.h"

#include "kelvaro_workspace/ui/kit/glass_card.h"

#include <QMouseEvent>
#include <QVBoxLayout>

namespace dez {

TapCard::TapCard(QWidget *child, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_card = new GlassCard(child);
    layout->addWidget(m_card);
}

void TapCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the card cancels the tap, and an empty callback is skipped.
    if (rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

} // namespace dez

#include "moc_tap_card.cpp"
