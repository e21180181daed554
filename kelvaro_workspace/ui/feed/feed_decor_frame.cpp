/*
 * Keeps a face widget at its own size and paints a frame half as large again around it. The
 * constructor adopts the face and, when there is a look, gives a spill layer a callback that
 * paints the frame. Showing the widget binds it to a motion clock, whose ticks repaint widget and
 * layer. Both paint paths end in paintFrame, which passes on the bound clock, or null for none.
 */
#include "kelvaro_workspace/ui/feed/feed_decor_frame.h"

#include "kelvaro_workspace/core/feed/feed_clock.h"
#include "kelvaro_workspace/ui/feed/feed_decor_motion.h"
#include "kelvaro_workspace/ui/feed/feed_decor_spill.h"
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
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    if (m_face) {
        m_face->setParent(this);
        m_face->setGeometry(0, 0, side, side);
    }
    // Without a look m_spill stays null, and that keeps paintFrame from reading an empty m_look.
    if (!m_look)
        return;
    if (!m_look->name.isEmpty())
        setToolTip(m_look->name);
    // The frame's square is half as large again as the face and lies beneath it.
    const int room = int(std::ceil(size / 4));
    // A quarter of the size on each side, rounded up, leaves space for the square: size 40 gives
    // 40 + 2 * 10 = 60, and size 41 gives 41 + 2 * 11 = 63 for a square of 61.5.
    m_spill = new FeedDecorSpill(this, QMargins(room, room, room, room), FeedDecorSpill::Layer::under,
                                 [this, size](QPainter &painter, const QRectF &box) {
                                     const QPointF centre = box.center();
                                     const double framed = 1.5 * size;
                                     paintFrame(painter, QRectF(centre.x() - framed / 2, centre.y() - framed / 2, framed, framed));
                                 });
    connect(m_binding, &FeedDecorClockBinding::tick, m_spill, qOverload<>(&QWidget::update));
}

FeedDecorFrame::~FeedDecorFrame()
{
    // The layer's callback captures this, so the layer must not outlive the frame. The QPointer is
    // null if the layer is already gone, and deleting null does nothing.
    delete m_spill;
}

void FeedDecorFrame::paintFrame(QPainter &painter, const QRectF &area) const
{
    painter.save();
    painter.translate(area.topLeft());
    const FeedFramePainter frame(m_look->effectAs(FeedDecorKind::frame), m_look->colors, clock());
    frame.paint(painter, area.size());
    painter.restore();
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
    if (!m_spill)
        return;
    // Painted on its layer, which follows the face and is asked for a paint when the frame changes.
    if (m_spill->parentWidget())
        return;
    // A frame with no parent to spill into keeps to its own box.
    QPainter painter(this);
    paintFrame(painter, rect());
}

} // namespace dez

#include "moc_feed_decor_frame.cpp"
