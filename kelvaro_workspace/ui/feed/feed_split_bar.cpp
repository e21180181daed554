/*
 * Draws a rounded horizontal bar divided into coloured parts whose widths follow their weights.
 * partRects() does the layout for a given width, and paintEvent() fills the resulting rectangles
 * in each part's tone.
 */
#include "kelvaro_workspace/ui/feed/feed_split_bar.h"

#include "kelvaro_workspace/ui/feed/feed_roles.h"

#include <QPainter>
#include <QPainterPath>

namespace dez {

FeedSplitBar::FeedSplitBar(QList<Part> parts, int height, QWidget *parent)
    : QWidget(parent)
    , m_parts(std::move(parts))
    , m_height(height)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(m_height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize FeedSplitBar::sizeHint() const
{
    return {120, m_height};
}

void FeedSplitBar::setGap(double gap)
{
    m_gap = std::max(0.0, gap);
    update();
}

// Returns one rectangle per part, in order, so indexes match m_parts; a weight of zero or less
// gets zero width and no gap. Width 100, gap 2 and weights 3, 0, 1 leave room for 98: widths 73.5,
// 0 and 24.5, with the last part starting at 75.5.
QList<QRectF> FeedSplitBar::partRects(double width) const
{
    double total = 0;
    int shown = 0;
    for (const Part &part : m_parts) {
        total += std::max(0.0, part.weight);
        shown += part.weight > 0 ? 1 : 0;
    }
    // If the gaps alone use up the width, room is 0 and no part is visible.
    const double room = std::max(0.0, width - m_gap * std::max(0, shown - 1));
    QList<QRectF> rects;
    double x = 0;
    bool before = false;
    for (const Part &part : m_parts) {
        const double w = total > 0 ? room * std::max(0.0, part.weight) / total : 0;
        if (w > 0 && before)
            x += m_gap;
        rects.append(QRectF(x, 0, w, m_height));
        x += w;
        before = before || w > 0;
    }
    return rects;
}

void FeedSplitBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_height / 2.0, m_height / 2.0);
    // The clip rounds only the bar's outer ends; edges between parts stay straight.
    p.setClipPath(shape);
    const QList<QRectF> rects = partRects(width());
    for (qsizetype i = 0; i < rects.size(); ++i)
        p.fillRect(rects[i], feedColour(this, m_parts[i].tone));
}

} // namespace dez

#include "moc_feed_split_bar.cpp"
