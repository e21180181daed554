// Single trades on the chart: the bubbles, the large-trade alerts and the trade picked in the list.
#include "kelvaro_workspace/ui/order_flow/flow_painter.h"

#include "kelvaro_workspace/core/order_flow/flow_formats.h"
#include "kelvaro_workspace/ui/order_flow/flow_labels.h"
#include "kelvaro_workspace/ui/order_flow/flow_sprites.h"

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
    // Looking one band up and one down is enough because the boxes added here are 16 px high: two
    // that overlap have tops less than 16 px apart. Tops at 31 and 33 lie in bands 1 and 2 and are
    // still compared. A taller box would need more bands.
    bool overlaps(const QRectF &box) const
    {
        const qint64 band = bandOf(box.top());
        for (qint64 b = band - 1; b <= band + 1; ++b) {
            const auto found = m_bands.constFind(b);
            if (found == m_bands.cend())
                continue;
            for (const QRectF &placed : *found) {
                // Boxes that merely touch at an edge do not intersect for QRectF, so labels may
                // sit flush against each other.
                if (placed.intersects(box))
                    return true;
            }
        }
        return false;
    }
    void add(const QRectF &box) { m_bands[bandOf(box.top())].append(box); }

private:
    // Floor rather than a plain cast keeps bands equally high above the widget's top: -3 goes to
    // band -1, where truncation would put it in band 0 with +3.
    static qint64 bandOf(double y) { return qint64(std::floor(y / 16)); }
    QHash<qint64, QList<QRectF>> m_bands;
};

// A bubble kept for drawing after the sorting pass. Large ones are stored with radius 0, since
// their radius is worked out only when they are drawn.
struct ClassedBubble {
    QPointF centre;
    double radius = 0;
    double size = 0;
    bool buy = false;
};

// One bubble's discs: an optional halo under it, the filled disc and an optional ring on its edge.
struct Disc {
    double radius = 0;
    QColor fill;
    QColor halo; // invalid: none
    double haloRadius = 0;
    QColor ring; // invalid: none
    double ringWidth = 0;

    // Sprites keep radii in quarter pixels; the halo and the ring follow the disc.
    Disc rounded() const
    {
        // Moving the halo by the same amount as the disc keeps the gap between them: radius 9.1
        // with halo 11.5 becomes 9.0 with 11.4.
        Disc d = *this;
        const double r = std::round(radius * 4) / 4;
        d.haloRadius += r - radius;
        d.radius = r;
        return d;
    }
    // Half of the ring's width lies outside the disc's edge. For a large disc of 14 px the halo at
    // 16.4 wins over the ring at 14.75.
    double outer() const { return std::max(halo.isValid() ? haloRadius : radius, radius + ringWidth / 2); }
    FlowSpriteKey key(int kind) const
    {
        FlowSpriteKey k;
        // A colour is an unsigned 32-bit value, so -1 for "none" cannot equal a real one. The last
        // entry packs two lengths in hundredths: a halo gap of 2.4 and a ring of 1.5 give 240150,
        // which holds apart as long as rings stay thinner than 10 px.
        k.values = {kind,
                    qint64(fill.rgba()),
                    halo.isValid() ? qint64(halo.rgba()) : -1,
                    ring.isValid() ? qint64(ring.rgba()) : -1,
                    std::llround(radius * 4),
                    std::llround((haloRadius - radius) * 100) * 1000 + std::llround(ringWidth * 100)};
        return k;
    }
    void paint(QPainter &canvas, QPointF c) const
    {
        canvas.setRenderHint(QPainter::Antialiasing, true);
        // Without this, a pen left on the canvas would outline the halo and the fill.
        canvas.setPen(Qt::NoPen);
        if (halo.isValid()) {
            canvas.setBrush(halo);
            canvas.drawEllipse(c, haloRadius, haloRadius);
        }
        canvas.setBrush(fill);
        canvas.drawEllipse(c, radius, radius);
        if (ring.isValid()) {
            // The brush must go before the ring, or the ellipse would lay the translucent fill a
            // second time.
            canvas.setBrush(Qt::NoBrush);
            canvas.setPen(QPen(ring, ringWidth));
            canvas.drawEllipse(c, radius, radius);
        }
    }
};

// What one size writes, looked up once a frame however many bubbles share it.
struct SizeTexts {
    QString text;
    std::shared_ptr<const FlowLabel> inner;
    std::shared_ptr<const FlowLabel> up;
    std::shared_ptr<const FlowLabel> down;
};

// Goes first in each sprite key, so that a middle disc, a large disc and a label cannot be taken
// for one another.
enum SpriteKind { kMiddleSprite = 1, kLargeSprite, kLabelSprite };
} // namespace

// Sorts the visible bubbles into small, middle and large, then draws them in that order so the
// large ones end on top. The centre of each large one is appended to the list, which
// largeTradeMarks needs to leave out alerts already covered by a bubble.
void FlowPainter::bubbles(QPainter &canvas, const QList<FlowBar> &visible, QList<QPointF> &centres)
{
    const FlowLayout &layout = m_in.layout;
    const FlowViewport &v = layout.viewport;
    const QRectF plot = layout.plot;
    // The timeframe is a divisor below.
    if (v.timeframe <= 0)
        return;
    const double step = this->step();
    // Bubble quantities count steps, so the setting is converted once: 0.5 at a step of 0.001 is
    // 500.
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
    // Capping at the large threshold stops one huge trade from shrinking the rest. As middle
    // bubbles are below the threshold and no bigger than the greatest, their share of the
    // reference stays at or under 1.
    reference = std::min(reference, large);
    // An eighth of the bar, at least 100 ms: one-second bars give 125. Bubbles are drawn half a
    // slot after their time, and shown() must use the same formula to ring the same spot.
    const double slot = std::max(double(v.timeframe) / 8, 100.0);
    // Radius of a bubble at the reference size: 4 px bars give 6.8, raised to 7, and 40 px bars
    // give 23, cut to 14.
    const double base = std::clamp(0.45 * v.barWidth + 5, 7.0, 14.0);
    const double rowHeight = plot.height() * double(std::max<qint64>(m_in.series->group(), 1)) / (layout.high - layout.low);
    // Wide bars with rows tall enough for text leave the room to the numbers: then only large
    // bubbles are drawn, paler and with their size beside them.
    const bool dense = m_in.mode == u"combined" && v.barWidth >= 56 && rowHeight >= m_in.settings.fontSize + 1;
    // A disc this far left or right of the plot shows nothing: the largest is 1.9 bases, with its halo
    // and its label's gap.
    const double reach = 1.9 * base + 4;

    QList<FlowCircle> smallBuys;
    QList<FlowCircle> smallSells;
    QList<ClassedBubble> middle;
    QList<ClassedBubble> larges;
    for (const FlowBar &bar : visible) {
        for (const FlowBubble &bubble : bar.bubbles) {
            if (bubble.quantity < minimum)
                continue;
            const QPointF c(v.x(bubble.at) + slot / 2 * v.barWidth / double(v.timeframe), layout.y(double(bubble.price) + 0.5));
            // The largest disc is 1.9 × 14 px plus a 2.4 px halo, 29 px in all, so nothing visible
            // is lost at 30.
            if (c.y() < plot.top() - 30 || c.y() > plot.bottom() + 30)
                continue;
            // Tested before the filters and the sideways check, so a large bubble outside the plot
            // still reaches the label placement below.
            if (bubble.quantity >= large) {
                larges.append({c, 0, bubble.quantity, bubble.buy});
                continue;
            }
            if (largeOnly || dense || c.x() < plot.left() - reach || c.x() > plot.right() + reach)
                continue;
            // The root makes the area, not the radius, follow the quantity: a quarter of the
            // reference gets half the base radius.
            const double r = std::sqrt(bubble.quantity / reference) * base;
            // At a base of 14 px this drops bubbles under about 2 % of the reference; those up to
            // about 10 % count as small.
            if (r < 2)
                continue;
            if (r < 4.5)
                (bubble.buy ? smallBuys : smallSells).append({c, r});
            else
                middle.append({c, r, bubble.quantity, bubble.buy});
        }
    }
    canvas.setRenderHint(QPainter::Antialiasing, true);
    FlowBlitter blitter(canvas);
    if (blitter.active()) {
        // Each side's circles are laid as one shape, so overlapping ones do not darken each other.
        blitter.unions(smallBuys, flowAlpha(buy(), 0.24), smallSells, flowAlpha(sell(), 0.24), plot);
    } else {
        // Winding, so that where two circles of a side overlap the shape stays filled.
        for (const auto &[circles, colour] : {std::pair(&smallBuys, buy()), std::pair(&smallSells, sell())}) {
            QPainterPath shape;
            shape.setFillRule(Qt::WindingFill);
            for (const FlowCircle &circle : *circles)
                shape.addEllipse(circle.centre, circle.radius, circle.radius);
            canvas.fillPath(shape, flowAlpha(colour, 0.24));
        }
    }
    for (const ClassedBubble &b : std::as_const(middle)) {
        const QColor side = b.buy ? buy() : sell();
        const double share = b.size / reference;
        // Bigger trades are stronger: the fill runs up to 0.44 and the ring, present from half the
        // reference on, from 0.55 to 0.75.
        Disc disc{.radius = b.radius, .fill = flowAlpha(side, 0.16 + 0.28 * share)};
        if (share >= 0.5) {
            disc.ring = flowAlpha(side, 0.35 + 0.4 * share);
            disc.ringWidth = 0.8;
        }
        if (!blitter.active()) {
            disc.paint(canvas, b.centre);
            continue;
        }
        const Disc sprite = disc.rounded();
        const double o = sprite.outer();
        // The picture is painted around the origin and placed at the centre. Its bounds come from
        // the rounded disc, the one that is really painted.
        blitter.stamp(b.centre, sprite.key(kMiddleSprite), QRectF(-o, -o, 2 * o, 2 * o), [&](QPainter &p) { sprite.paint(p, QPointF()); });
    }
    // Largest first, so smaller discs stay visible on top and bigger trades get their label place
    // first. Stable, so equal sizes keep their order and the same label wins in every frame.
    std::stable_sort(larges.begin(), larges.end(), [](const ClassedBubble &a, const ClassedBubble &b) { return a.size > b.size; });
    const QColor ring = QColor::fromRgba(m_in.dark ? 0xFFF4F6FB : 0xFF10151F);
    // Labels to the right of a disc stop short of the depth column.
    const double labelRight = plot.right() - layout.depthWidth - 2;
    auto &labels = FlowLabels::shared();
    const QColor background = bg();
    const QColor labelBack = flowAlpha(background, 0.88);
    QHash<double, SizeTexts> texts;
    PlacedBoxes placed;
    for (const ClassedBubble &b : std::as_const(larges)) {
        const QColor side = b.buy ? buy() : sell();
        // Never smaller than a middle bubble: 5000 against a threshold of 2000 gives 1.58 bases,
        // and the cap of 1.9 is reached at 3.61 times the threshold.
        const double r = std::clamp(std::sqrt(b.size / large), 1.0, 1.9) * base;
        centres.append(b.centre);
        // A disc beside the plot is not drawn; its label still takes its place, as it would have.
        const bool seen = b.centre.x() >= plot.left() - reach && b.centre.x() <= plot.right() + reach;
        const Disc disc{.radius = r,
                        .fill = flowAlpha(side, dense ? 0.3 : 0.92),
                        .halo = flowAlpha(background, 0.7),
                        .haloRadius = r + 2.4,
                        .ring = ring,
                        .ringWidth = 1.5};
        // Stays null on small charts; paintLarge reads it only when inside is set, which needs the
        // texts.
        SizeTexts *sized = nullptr;
        bool inside = false;
        if (!m_in.small) {
            // Fetched anew for each bubble, since a later insertion may move the hash's entries.
            sized = &texts[b.size];
            if (!sized->inner) {
                sized->text = flowCell(b.size, step);
                sized->inner = labels.get(sized->text, background, 10, 700);
            }
            inside = !dense && sized->inner->width() <= 2 * r - 5;
        }
        // The size written inside the disc goes with it, in the same picture.
        const auto paintLarge = [&](QPainter &p, const Disc &d, QPointF c) {
            d.paint(p, c);
            if (inside)
                draw(p, *sized->inner, c - QPointF(sized->inner->width() / 2, sized->inner->height() / 2));
        };
        if (seen && blitter.active()) {
            const Disc sprite = disc.rounded();
            FlowSpriteKey key = sprite.key(kLargeSprite);
            // The text is part of the picture only when written inside; otherwise the disc alone
            // decides the key.
            if (inside)
                key.text = sized->text;
            const double o = sprite.outer();
            blitter.stamp(b.centre, key, QRectF(-o, -o, 2 * o, 2 * o), [&](QPainter &p) { paintLarge(p, sprite, QPointF()); });
        } else if (seen) {
            paintLarge(canvas, disc, b.centre);
        }
        if (m_in.small || inside)
            continue;
        auto &arrowed = b.buy ? sized->up : sized->down;
        if (!arrowed)
            arrowed = labels.get((b.buy ? QStringLiteral("↑") : QStringLiteral("↓")) + sized->text, side, 10, 700);
        const FlowLabel &label = *arrowed;
        const double w = label.width() + 6;
        // Starts 4 px from the disc, centred on it, with 3 px of padding either side of the text.
        QRectF box(b.centre.x() + r + 4, b.centre.y() - 8, w, 16);
        // The left is the second choice. If that is taken too or sticks out of the plot, the size
        // is not written at all.
        if (box.right() > labelRight || placed.overlaps(box))
            box.moveLeft(b.centre.x() - r - 4 - label.width() - 6);
        if (placed.overlaps(box) || box.left() < plot.left())
            continue;
        // Recorded before the visibility test, so a label wholly outside the plot still holds its
        // place against smaller trades.
        placed.add(box);
        if (!box.intersects(plot))
            continue;
        const auto paintLabel = [&](QPainter &p, QPointF topLeft) {
            p.setRenderHint(QPainter::Antialiasing, true);
            QPainterPath back;
            back.addRoundedRect(QRectF(topLeft, box.size()), 3, 3);
            p.fillPath(back, labelBack);
            draw(p, label, topLeft + QPointF(3, 8 - label.height() / 2));
        };
        if (blitter.active()) {
            FlowSpriteKey key;
            key.text = label.text.text();
            // The box's size needs no entry, as it follows from the text at this fixed font size
            // and weight.
            key.values = {kLabelSprite, qint64(label.color.rgba()), qint64(labelBack.rgba())};
            blitter.stamp(box.topLeft(), key, QRectF(QPointF(), box.size()), [&](QPainter &p) { paintLabel(p, QPointF()); });
        } else {
            paintLabel(canvas, box.topLeft());
        }
    }
    // Discs drawn directly can leave their fill on the canvas, which would fill later outlines.
    canvas.setBrush(Qt::NoBrush);
}

// Expects the centres collected by bubbles(), so it has to run after it.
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
        // Placed at the trade's own time and price, without the half slot and half row that
        // bubbles get.
        const QPointF c(v.x(trade.at), layout.y(trade.price));
        if (c.y() < plot.top() || c.y() > plot.bottom())
            continue;
        // 18 px is twice the mark's radius.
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
    // Beyond 20 px outside the plot the 19 px ring no longer reaches it.
    if (!plot.adjusted(-20, -20, 20, 20).contains(c))
        return;
    canvas.setRenderHint(QPainter::Antialiasing, true);
    const QPen pen(ink(), 1.4);
    canvas.setPen(pen);
    canvas.setBrush(Qt::NoBrush);
    canvas.drawEllipse(c, 19, 19);
    // Four ticks of 8 px run outward from the ring's edge.
    for (const QPointF &d : {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1)})
        canvas.drawLine(c + d * 19, c + d * 27);
    const QString text = (trade.buy ? QStringLiteral("Buy ↑ ") : QStringLiteral("Sell ↓ ")) + flowCell(trade.quantity, step()) +
                         QStringLiteral(" XAU  ·  ") + flowPrice(double(trade.price), m_in.snapshot) + QStringLiteral("  ·  ") +
                         flowTime(double(trade.at), m_in.settings.timezone);
    const auto label = FlowLabels::shared().get(text, ink(), 10, 600);
    const double lw = label->width();
    // Keeps the box 2 px inside the plot on both sides. The inner maximum stops the upper bound
    // from falling below the lower one when the label is wider than the plot; the box then starts
    // at the left.
    const double left = flowClamp(c.x() - lw / 2 - 6, plot.left() + 2, std::max(plot.left() + 2, plot.right() - lw - 14));
    // Above, the 18 px box ends 32 px from the centre, 5 px clear of the ticks; below, it starts
    // at the same distance. It changes sides when the centre is less than 72 px under the plot's
    // top.
    const double top = c.y() - 50 < plot.top() + 22 ? c.y() + 32 : c.y() - 50;
    QPainterPath box;
    box.addRoundedRect(QRectF(left, top, lw + 12, 18), 3, 3);
    canvas.fillPath(box, flowAlpha(bg(), 0.94));
    canvas.strokePath(box, QPen(trade.buy ? buy() : sell(), 1));
    draw(canvas, *label, QPointF(left + 6, top + (18 - label->height()) / 2));
}

} // namespace dez::flow
