/*
 * Validates a price zone with its buyer share, finds room for its label and paints it all inside
 * the plot. paintNativeOrderBlock maps time and price to pixels through the caller's functions,
 * takes the band and label spot from project, then draws from back to front. The placed list links
 * the blocks of a frame: each painted label joins it, so blocks painted earlier get the better
 * spots and later ones may lose their label. The texts derive from one rounded buyer percentage,
 * while the bars and the main colour use the unrounded share.
 */
#include "kelvaro_workspace/core/native_chart/painters/native_order_block.h"

#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"
#include "kelvaro_workspace/core/native_chart/painters/image_blur.h"
#include "kelvaro_workspace/core/native_chart/view/chart_canvas_text.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

// Replaces the alpha instead of scaling it; the colour is a copy, so the caller's stays unchanged.
QColor alpha(QColor color, double a)
{
    color.setAlphaF(float(a));
    return color;
}

// Strict overlap: rectangles that only touch do not overlap.
bool overlaps(const QRectF &a, const QRectF &b)
{
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

// Lays a faint track over the full length and the solid part on top. A 100 px bar with a share of
// 0.625 is filled for 62.5 px from the left.
void shareBar(QPainter &canvas, const QRectF &bar, double share, const QColor &color, bool dark)
{
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(alpha(color, dark ? 0.16 : 0.1));
    canvas.drawRoundedRect(bar, 4, 4);
    // A share of zero keeps the track alone and spares the blur and the fill an empty rectangle.
    if (!(share > 0))
        return;
    const QRectF filled(bar.left(), bar.top(), bar.width() * share, bar.height());
    // The glow goes under the opaque fill, so it shows only around the fill's edges.
    if (dark) {
        paintBlurredRoundedRect(canvas, filled, 4, alpha(color, 0.22), 3);
    }
    canvas.setBrush(color);
    canvas.drawRoundedRect(filled, 4, 4);
}

} // namespace

NativeOrderBlock::NativeOrderBlock(double start, double end, double low, double high, double buyerShare)
    : m_start(start)
    , m_end(end)
    , m_low(low)
    , m_high(high)
    , m_buyerShare(buyerShare)
{
    // Must come before the ordering checks: comparisons with NaN are false, so NaN would pass all
    // of them.
    for (const double v : {start, end, low, high, buyerShare}) {
        if (!std::isfinite(v))
            throw NativeChartArgumentError(QStringLiteral("Finite ordered company zone and proportions required"));
    }
    // Equal ends are refused too, which gives a block a positive duration and height. Shares of
    // exactly 0 and 1 are allowed.
    if (end <= start || high <= low || buyerShare < 0 || buyerShare > 1)
        throw NativeChartArgumentError(QStringLiteral("Finite ordered company zone and proportions required"));
}

int NativeOrderBlock::buyerPercent() const
{
    return int(std::round(m_buyerShare * 100));
}

int NativeOrderBlock::sellerPercent() const
{
    // Taken from the rounded buyer figure so that both add up to 100. For a share of 0.625,
    // rounding 62.5 and 37.5 separately would show 63 and 38.
    return 100 - buyerPercent();
}

int NativeOrderBlock::deltaPercent() const
{
    // Buyers minus sellers, with sellers being 100 - buyers: a share of 0.375 gives 38 and 62, so
    // 2 * 38 - 100 = -24.
    return 2 * buyerPercent() - 100;
}

QString NativeOrderBlock::deltaText() const
{
    const int delta = deltaPercent();
    // The sign is written separately, hence the absolute value; zero takes the plus and reads
    // "+0%".
    return (delta >= 0 ? QStringLiteral("+") : QStringLiteral("\u2212")) + QString::number(std::abs(delta)) + u'%';
}

QColor nativeOrderBlockBuyerColor(bool dark)
{
    return QColor(dark ? 0x36DCC0 : 0x007F73);
}

QColor nativeOrderBlockSellerColor(bool dark)
{
    return QColor(dark ? 0xFF8398 : 0xBD3453);
}

NativeOrderBlockLayout NativeOrderBlockLayout::project(const QRectF &zone, const QRectF &plot, const QList<QRectF> &placed)
{
    const QRectF r = zone.normalized();
    const QRectF visible = r.intersected(plot);
    NativeOrderBlockLayout layout;
    const double bandHeight = std::max(46.0, r.height());
    // Centred on the whole zone before the cut: a zone at y 100 … 110 gets a band at 82 … 128.
    // Near the plot's edge the cut can leave less than 46 px.
    layout.band = QRectF(r.left(), r.center().y() - bandHeight / 2, r.width(), bandHeight).intersected(plot);
    // The band is returned even without a label. The height limit also keeps the clamp below
    // valid, as its bounds need a plot at least 40 px tall.
    if (!overlaps(r, plot) || visible.width() < 104 || plot.height() < 42)
        return layout;
    const double w = std::min(250.0, visible.width() - 12);
    const double cy = std::clamp(visible.center().y(), plot.top() + 20, plot.bottom() - 20);
    // Centre, left, then right. With 400 px visible from x 100, the label's left edge would be
    // 175, 106 or 244. Up to 262 px visible the three spots coincide, so a taken centre means no
    // label.
    for (const double cx : {visible.center().x(), visible.left() + w / 2 + 6, visible.right() - w / 2 - 6}) {
        const QRectF candidate(cx - w / 2, cy - 20, w, 40);
        const bool free = std::none_of(placed.begin(), placed.end(), [&](const QRectF &other) {
            // The other label grows by 6 px and touching is no overlap, so a gap of exactly 6 px
            // is enough.
            return overlaps(candidate, other.adjusted(-6, -6, 6, 6));
        });
        if (free) {
            layout.labelRect = candidate;
            break;
        }
    }
    return layout;
}

void paintNativeOrderBlock(QPainter &canvas, const NativeOrderBlock &block, const QRectF &plot, bool dark,
                           QList<QRectF> &placed, bool chartLabels, const std::function<double(double)> &x,
                           const std::function<double(double)> &y)
{
    const QRectF zone = QRectF(QPointF(x(block.start()), y(block.high())), QPointF(x(block.end()), y(block.low()))).normalized();
    if (!overlaps(zone, plot))
        return;
    NativeOrderBlockLayout layout = NativeOrderBlockLayout::project(zone, plot, placed);
    // Dropping the label after the layout keeps the band, leaves the outline unbroken and adds
    // nothing to placed.
    if (!chartLabels)
        layout.labelRect.reset();
    const QColor buyer = nativeOrderBlockBuyerColor(dark);
    const QColor seller = nativeOrderBlockSellerColor(dark);
    const QColor main = block.buyerShare() >= 0.5 ? buyer : seller;

    canvas.save();
    // Replaces the painter's current clip; the restore at the end brings the caller's back.
    canvas.setClipRect(plot);
    canvas.fillRect(layout.band, alpha(main, dark ? 0.07 : 0.035));
    canvas.fillRect(zone, alpha(main, dark ? 0.15 : 0.09));
    QPen outline(alpha(main, 0.8), 1);
    outline.setCapStyle(Qt::FlatCap);
    canvas.setPen(outline);
    canvas.setBrush(Qt::NoBrush);
    canvas.drawLine(zone.topLeft(), zone.bottomLeft());
    canvas.drawLine(zone.topRight(), zone.bottomRight());
    // An edge passing within 2 px of the label or through it is broken, leaving 4 px free on
    // either side. An edge further away is drawn whole.
    for (const double side : {zone.top(), zone.bottom()}) {
        const auto &label = layout.labelRect;
        if (!label || side < label->top() - 2 || side > label->bottom() + 2) {
            canvas.drawLine(QPointF(zone.left(), side), QPointF(zone.right(), side));
            continue;
        }
        if (label->left() - 4 > zone.left())
            canvas.drawLine(QPointF(zone.left(), side), QPointF(label->left() - 4, side));
        if (zone.right() > label->right() + 4)
            canvas.drawLine(QPointF(label->right() + 4, side), QPointF(zone.right(), side));
    }

    if (layout.labelRect) {
        const QRectF label = *layout.labelRect;
        // Added to the caller's list so that the next blocks in this frame keep away from it.
        placed.append(label);
        const bool compact = layout.compact();
        const bool shortWords = layout.abbreviated();
        const QFont font = nativeChartFont(layout.fontSize(), 700);
        const QFontMetricsF metrics(font);
        const QString buyers = (shortWords ? QStringLiteral("B") : QStringLiteral("Buyers")) + u' '
            + QString::number(block.buyerPercent()) + u'%';
        const QString sellers = (shortWords ? QStringLiteral("S") : QStringLiteral("Sellers")) + u' '
            + QString::number(block.sellerPercent()) + u'%';
        paintNativeChartText(canvas, buyers, label.topLeft(), font, buyer);
        paintNativeChartText(canvas, sellers, label.topLeft() + QPointF(0, 14), font, seller);

        // The wider text sets one left edge for both bars, so their lengths can be compared. If no
        // room remains to its right, the bars are left out.
        const double textWidth = std::max(metrics.horizontalAdvance(buyers), metrics.horizontalAdvance(sellers));
        const double barLeft = label.left() + textWidth + (compact ? 6 : 10);
        const double thickness = compact ? 5 : 6;
        if (label.right() > barLeft) {
            for (int row = 0; row < 2; ++row) {
                // Text rows are 14 px apart; the bar is centred on its row's text height.
                const double middle = label.top() + 14 * row + metrics.height() / 2;
                const QRectF bar(barLeft, middle - thickness / 2, label.right() - barLeft, thickness);
                shareBar(canvas, bar, row == 0 ? block.buyerShare() : 1 - block.buyerShare(), row == 0 ? buyer : seller, dark);
            }
        }

        const QString delta = (compact ? QStringLiteral("\u2248") : QStringLiteral("EST. ")) + QStringLiteral("\u0394 ")
            + block.deltaText();
        const QFont deltaFont = nativeChartFont(compact ? 9 : 10, 700);
        const double deltaWidth = QFontMetricsF(deltaFont).horizontalAdvance(delta);
        paintNativeChartText(canvas, delta, QPointF(label.center().x() - deltaWidth / 2, label.top() + 28), deltaFont, main);
    }
    canvas.restore();
}

} // namespace dez
