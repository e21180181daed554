#include "kelvaro_workspace/ui/feed/feed_decor_frame.h"

#include "kelvaro_workspace/core/feed/feed_clock.h"
#include "kelvaro_workspace/ui/feed/feed_decor_motion.h"
#include "kelvaro_workspace/ui/feed/feed_frame_painter.h"

#include <QPainter>

#include <cmath>

namespace dez {

FeedDecorFrame::FeedDecorFrame(std::optional<FeedLook> look, double size, QWidget *face, QWidget *parent)
    : QWidget(parent)
    , m_look(std::move(look))
    , m_face(face)
    , m_binding(new FeedDecorClockBinding(this, m_look && m_look->movesAs(FeedDecorKind::frame)))
{
    connect(m_binding, &FeedDecorClockBinding::tick, this, qOverload<>(&QWidget::update));
    const int side = m_look ? int(std::ceil(1.5 * size)) : int(std::ceil(size));
    setFixedSize(side, side);
    if (m_face) {
        m_face->setParent(this);
        const int faceSide = int(std::ceil(size));
        m_face->setGeometry((side - faceSide) / 2, (side - faceSide) / 2, faceSide, faceSide);
    }
    if (m_look && !m_look->name.isEmpty())
        setToolTip(m_look->name);
}

QSize FeedDecorFrame::sizeHint() const
{
    return size();
}

void FeedDecorFrame::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_binding->bind();
}

FeedClock *FeedDecorFrame::clock() const
{
    return m_binding->clock();
}

void FeedDecorFrame::paintEvent(QPaintEvent *)
{
    if (!m_look)
        return;
    QPainter painter(this);
    const FeedFramePainter frame(m_look->effectAs(FeedDecorKind::frame), m_look->colors, clock());
    frame.paint(painter, size());
}

} // namespace dez

#include "moc_feed_decor_frame.cpp"
