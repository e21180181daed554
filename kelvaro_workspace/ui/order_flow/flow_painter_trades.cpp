// Single trades on the chart: the bubbles, the large-trade alerts and the trade picked in the list.
#include "kelvaro_workspace/ui/order_flow/flow_painter.h"

#include "kelvaro_workspace/core/order_flow/flow_formats.h"
#include "kelvaro_workspace/ui/order_flow/flow_labels.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace dez::flow {

namespace {
// The label boxes placed in one frame, found by the 16 px band of their top edge so that a busy
// chart tests each new box against its neighbours only.
class PlacedBoxes {
public:
    bool overlaps(const QRectF &box) const
    {
        const qint64 band = bandOf(box.top());
        for (qint64 b = band - 1; b <= band + 1; ++b) {
            const auto found = m_bands.constFind(b);
            if (found == m_bands.cend())
                continue;
            for (const QRectF &placed : *found) {
                if (placed.intersects(box))
                    return true;
            }
        }
        return false;
    }
    void add(const QRectF &box) { m_bands[bandOf(box.top())].append(box); }

private:
    static qint64 bandOf(double y) { return qint64(std::floor(y / 16)); }
    QHash<qint64, QList<QRectF>> m_bands;
};

struct ClassedBubble {
    QPointF centre;
    double radius = 0;
    double size = 0;
    bool buy = false;
};
} // namespace

void FlowPainter::bubbles(QPainter &canvas, const QList<FlowBar> &visible, QList<QPointF> &centres)
{
    const FlowLayout &layout = m_in.layout;
    const FlowViewport &v = layout.viewport;
    const QRectF plot = layout.plot;
    if (v.timeframe <= 0)
        return;
    const double step = this->step();
    const double minimum = m_in.settings.bubbleMinimum / step;
    const bool largeOnly = m_in.settings.bubbleFilter == u"large";
    const double large = m_in.largeBubble;
    double reference = 0;
    for (const FlowBar &bar : visible) {
        for (const FlowBubble &bubble : bar.bubbles)
            reference = std::max(reference, bubble.quantity);
    }
    if (!(reference > 0))
        return;
    reference = std::min(reference, large);
    const double slot = std::max(double(v.timeframe) / 8, 100.0);
    const double base = std::clamp(0.45 * v.barWidth + 5, 7.0, 14.0);
    const double rowHeight = plot.height() * double(std::max<qint64>(m_in.series->group(), 1)) / (layout.high - layout.low);
    const bool dense = m_in.mode == u"combined" && v.barWidth >= 56 && rowHeight >= m_in.settings.fontSize + 1;

    QPainterPath smallBuys;
    QPainterPath smallSells;
    QList<ClassedBubble> middle;
    QList<ClassedBubble> larges;
    for (const FlowBar &bar : visible) {
        for (const FlowBubble &bubble : bar.bubbles) {
            if (bubble.quantity < minimum)
                continue;
            const QPointF c(v.x(bubble.at) + slot / 2 * v.barWidth / double(v.timeframe), layout.y(double(bubble.price) + 0.5));
            if (c.y() < plot.top() - 30 || c.y() > plot.bottom() + 30)
                continue;
            if (bubble.quantity >= large) {
                larges.append({c, 0, bubble.quantity, bubble.buy});
                continue;
            }
            if (largeOnly || dense)
                continue;
            const double r = std::sqrt(bubble.quantity / reference) * base;
            if (r < 2)
                continue;
            if (r < 4.5)
                (bubble.buy ? smallBuys : smallSells).addEllipse(c, r, r);
            else
                middle.append({c, r, bubble.quantity, bubble.buy});
        }
    }
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.fillPath(smallBuys, flowAlpha(buy(), 0.24));
    canvas.fillPath(smallSells, flowAlpha(sell(), 0.24));
    canvas.setBrush(Qt::NoBrush);
    for (const ClassedBubble &b : std::as_const(middle)) {
        const QColor side = b.buy ? buy() : sell();
        const double share = b.size / reference;
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(flowAlpha(side, 0.16 + 0.28 * share));
        canvas.drawEllipse(b.centre, b.radius, b.radius);
        if (share >= 0.5) {
            canvas.setBrush(Qt::NoBrush);
            canvas.setPen(QPen(flowAlpha(side, 0.35 + 0.4 * share), 0.8));
            canvas.drawEllipse(b.centre, b.radius, b.radius);
        }
    }
    std::stable_sort(larges.begin(), larges.end(), [](const ClassedBubble &a, const ClassedBubble &b) { return a.size > b.size; });
    const QColor ring = QColor::fromRgba(m_in.dark ? 0xFFF4F6FB : 0xFF10151F);
    const double labelRight = plot.right() - layout.depthWidth - 2;
    auto &labels = FlowLabels::shared();
    PlacedBoxes placed;
    for (const ClassedBubble &b : std::as_const(larges)) {
        const QColor side = b.buy ? buy() : sell();
        const double r = std::clamp(std::sqrt(b.size / large), 1.0, 1.9) * base;
        centres.append(b.centre);
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(flowAlpha(bg(), 0.7));
        canvas.drawEllipse(b.centre, r + 2.4, r + 2.4);
        canvas.setBrush(flowAlpha(side, dense ? 0.3 : 0.92));
        canvas.drawEllipse(b.centre, r, r);
        canvas.setBrush(Qt::NoBrush);
        canvas.setPen(QPen(ring, 1.5));
        canvas.drawEllipse(b.centre, r, r);
        if (m_in.small)
            continue;
        const QString size = flowCell(b.size, step);
        const auto inner = labels.get(size, bg(), 10, 700);
        if (!dense && inner->width() <= 2 * r - 5) {
            draw(canvas, *inner, b.centre - QPointF(inner->width() / 2, inner->height() / 2));
            continue;
        }
        const auto label = labels.get((b.buy ? QStringLiteral("↑") : QStringLiteral("↓")) + size, side, 10, 700);
        const double w = label->width() + 6;
        QRectF box(b.centre.x() + r + 4, b.centre.y() - 8, w, 16);
        if (box.right() > labelRight || placed.overlaps(box))
            box.moveLeft(b.centre.x() - r - 4 - label->width() - 6);
        if (placed.overlaps(box) || box.left() < plot.left())
            continue;
        placed.add(box);
        QPainterPath back;
        back.addRoundedRect(box, 3, 3);
        canvas.fillPath(back, flowAlpha(bg(), 0.88));
        draw(canvas, *label, QPointF(box.left() + 3, b.centre.y() - label->height() / 2));
    }
    canvas.setBrush(Qt::NoBrush);
}

void FlowPainter::largeTradeMarks(QPainter &canvas, const QList<QPointF> &centres)
{
    const FlowLayout &layout = m_in.layout;
    const FlowViewport &v = layout.viewport;
    const QRectF plot = layout.plot;
    if (v.timeframe <= 0)
        return;
    canvas.setRenderHint(QPainter::Antialiasing, true);
    for (const FlowLargeTrade &trade : m_in.largeTrades) {
        if (trade.at < v.leftAt() || trade.at > v.rightAt)
            continue;
        const QPointF c(v.x(trade.at), layout.y(trade.price));
        if (c.y() < plot.top() || c.y() > plot.bottom())
            continue;
        if (std::any_of(centres.cbegin(), centres.cend(), [&](const QPointF &b) { return QLineF(b, c).length() < 18; }))
            continue;
        const QColor colour = trade.side == u"buy" ? buy() : sell();
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(flowAlpha(colour, 0.16));
        canvas.drawEllipse(c, 9, 9);
        canvas.setBrush(Qt::NoBrush);
        canvas.setPen(QPen(colour, 1.6));
        canvas.drawEllipse(c, 9, 9);
        if (!m_in.small)
            text(canvas,
                 (trade.side == u"buy" ? QStringLiteral("↑") : QStringLiteral("↓")) + flowQuantity(trade.quantity, m_in.snapshot),
                 c + QPointF(12, -6), colour, 10, std::nullopt, false, 600);
    }
}

void FlowPainter::shown(QPainter &canvas, const FlowBigTrade &trade)
{
    const FlowLayout &layout = m_in.layout;
    const FlowViewport &v = layout.viewport;
    const QRectF plot = layout.plot;
    if (v.timeframe <= 0)
        return;
    const double slot = std::max(double(v.timeframe) / 8, 100.0);
    const QPointF c(v.x(trade.at) + slot / 2 * v.barWidth / double(v.timeframe), layout.y(double(trade.price) + 0.5));
    if (!plot.adjusted(-20, -20, 20, 20).contains(c))
        return;
    canvas.setRenderHint(QPainter::Antialiasing, true);
    const QPen pen(ink(), 1.4);
    canvas.setPen(pen);
    canvas.setBrush(Qt::NoBrush);
    canvas.drawEllipse(c, 19, 19);
    for (const QPointF &d : {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1)})
        canvas.drawLine(c + d * 19, c + d * 27);
    const QString text = (trade.buy ? QStringLiteral("Buy ↑ ") : QStringLiteral("Sell ↓ ")) + flowCell(trade.quantity, step()) +
                         QStringLiteral(" XAU  ·  ") + flowPrice(double(trade.price), m_in.snapshot) + QStringLiteral("  ·  ") +
                         flowTime(double(trade.at), m_in.settings.timezone);
    const auto label = FlowLabels::shared().get(text, ink(), 10, 600);
    const double lw = label->width();
    const double left = flowClamp(c.x() - lw / 2 - 6, plot.left() + 2, std::max(plot.left() + 2, plot.right() - lw - 14));
    const double top = c.y() - 50 < plot.top() + 22 ? c.y() + 32 : c.y() - 50;
    QPainterPath box;
    box.addRoundedRect(QRectF(left, top, lw + 12, 18), 3, 3);
    canvas.fillPath(box, flowAlpha(bg(), 0.94));
    canvas.strokePath(box, QPen(trade.buy ? buy() : sell(), 1));
    draw(canvas, *label, QPointF(left + 6, top + (18 - label->height()) / 2));
}

} // namespace dez::flow
