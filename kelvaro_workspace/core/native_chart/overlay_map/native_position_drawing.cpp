/*
 * Paints a long or short position drawing: a profit zone and a loss zone that meet at the entry
 * price, with an entry line, optional texts and, when selected, four handles. Prices are first
 * checked by building a NativePositionPlan, and nothing is painted before that succeeds, so a
 * false result leaves the canvas untouched for another way of drawing. The projected handles then
 * supply the edges for zones, line and texts. Layers go from fills and outlines to the entry line,
 * the texts and last the handles.
 */
#include "kelvaro_workspace/core/native_chart/overlay_map/native_position_drawing.h"

#include "kelvaro_workspace/core/native_chart/drawings/drawing_ink.h"
#include "kelvaro_workspace/core/native_chart/drawings/position_plan.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/chart_text.h"
#include "kelvaro_workspace/core/native_chart/painters/native_price_painters.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {
void stroke(QPainter &canvas, const QList<QPolygonF> &contours, const QColor &colour, double width, bool dashed,
            double opacity)
{
    QPen pen(colour, width);
    canvas.save();
    canvas.setOpacity(opacity);
    canvas.setBrush(Qt::NoBrush);
    if (dashed) {
        // Qt's default square cap would lengthen a dash by half the line width at both ends. At
        // width 4 a 5 pixel dash would become 9 and close the gap completely.
        pen.setCapStyle(Qt::FlatCap);
        canvas.setPen(pen);
        QPainterPath dashes;
        for (const QPolygonF &contour : contours)
            addNativeDashes(dashes, contour, 5, 4); // 5 pixels every 9, whatever the line width
        canvas.drawPath(dashes);
    } else {
        canvas.setPen(pen);
        for (const QPolygonF &contour : contours)
            canvas.drawPolyline(contour);
    }
    canvas.restore();
}

// Repeats the first corner because stroke draws open polylines. The corner order matters as well:
// the caller uses points 0 and 2 as opposite corners for the fill.
QPolygonF rectangle(double left, double right, double top, double bottom)
{
    return QPolygonF({QPointF(left, top), QPointF(right, top), QPointF(right, bottom), QPointF(left, bottom),
                      QPointF(left, top)});
}
} // namespace

bool paintNativePositionDrawing(QPainter &canvas, const NativeDrawing &drawing, const NativeDrawingViewport &viewport,
                                const QColor &background, bool dark, int precision, bool selected, bool showLabels)
{
    if (!isNativePositionDrawing(drawing))
        return false;
    const QList<NativeAnchor> &a = drawing.anchors();
    const NativePlanSide side = drawing.tool() == u"long_position" ? NativePlanSide::Long : NativePlanSide::Short;
    // Held in an optional because the constructor can throw, while the finished plan is needed
    // beyond the try block.
    std::optional<NativePositionPlan> plan;
    try {
        plan.emplace(side, a[0].price, a[1].price, a[2].price);
    } catch (const NativeChartArgumentError &) {
        return false; // dragged past the entry: the generic projection shows what is left
    }
    // The stop, target and entry handles share the latest of the three anchor times, so they line
    // up on one right edge. Anchors at times 100, 300 and 200 put that edge at 300.
    const double latest = std::max({a[0].time, a[1].time, a[2].time});
    const QList<QPointF> handles{viewport.project(a[0]), viewport.project({latest, plan->stop()}),
                                 viewport.project({latest, plan->target()}), viewport.project({latest, plan->entry()})};
    const double left = handles[0].x();
    // With all anchors at one time both edges would fall together; the zone then keeps a width of
    // 1 pixel.
    const double right = std::max(left + 1, handles[3].x());
    const double entryY = handles[0].y();
    const double stopY = handles[1].y();
    const double targetY = handles[2].y();

    const QColor profit = dark ? QColor(0x53, 0xD9, 0xB5) : QColor(0x08, 0x79, 0x63);
    const QColor loss = dark ? QColor(0xFF, 0x89, 0x96) : QColor(0xBB, 0x3B, 0x51);
    const QColor handleFill = dark ? QColor(0x19, 0x23, 0x2D) : QColor(Qt::white);
    const QColor ink = nativeDrawingInk(QColor(drawing.color()), background);
    const double width = drawing.lineWidth();

    for (const auto &[edge, colour] : {std::pair{targetY, profit}, std::pair{stopY, loss}}) {
        // The target lies above the entry for a long and below it for a short, so top and bottom
        // are sorted here instead of being derived from the side.
        const QPolygonF zone = rectangle(left, right, std::min(entryY, edge), std::max(entryY, edge));
        if (drawing.showBackground()) {
            QColor fill = colour;
            fill.setAlphaF(float(std::clamp(drawing.fillOpacity(), 0.0, 1.0)));
            canvas.fillRect(QRectF(zone[0], zone[2]), fill);
        }
        stroke(canvas, {zone}, colour, width, drawing.dashed(), 0.7);
    }
    // Drawn after both zones, whose outlines also run along the entry price, so the ink line stays
    // on top of them.
    stroke(canvas, {QPolygonF({QPointF(left, entryY), QPointF(right, entryY)})}, ink, width, drawing.dashed(), 1);

    if (showLabels && drawing.showLabels()) {
        // Measures only the part inside the viewport. In a viewport 800 wide, a drawing from 700
        // to 1000 shows 100 pixels and gets the short texts.
        const bool compact = std::min(viewport.width, right) - std::max(left, 0.0) < 260;
        const auto price = [&](double value) { return QString::number(value, 'f', precision); };
        const auto two = [](double value) { return QString::number(value, 'f', 2); };
        QString profitText = QStringLiteral("TP ") + price(plan->target());
        QString entryText;
        QString lossText = QStringLiteral("SL ") + price(plan->stop());
        if (const QString note = drawing.text().trimmed(); !note.isEmpty())
            entryText = note + QStringLiteral(" · ");
        if (compact) {
            // The ratio is the target's distance over the stop's distance, whichever the side:
            // entry 100, stop 98 and target 105 give 5 / 2, shown as "2.50R".
            entryText += price(plan->entry()) + QStringLiteral(" · ")
                         + two(std::abs(plan->target() - plan->entry()) / std::abs(plan->stop() - plan->entry()))
                         + QLatin1Char('R');
        } else {
            profitText = QStringLiteral("Target ") + price(plan->target()) + QStringLiteral(" · +")
                         + price(plan->targetDistance()) + QStringLiteral(" (") + two(plan->targetPercent())
                         + QStringLiteral("%)");
            entryText += QStringLiteral("Entry ") + price(plan->entry()) + QStringLiteral(" · R:R 1:")
                         + two(plan->rewardToRisk());
            lossText = QStringLiteral("Stop ") + price(plan->stop()) + QStringLiteral(" · \u2212")
                       + price(plan->stopDistance()) + QStringLiteral(" (") + two(plan->stopPercent())
                       + QStringLiteral("%)");
        }
        // Texts are centred in the visible part, 2 pixels in from the viewport's edges, so they
        // stay readable when the drawing runs off the screen.
        const double l = std::max(left, 2.0);
        const double r = std::min(viewport.width - 2, right);
        const auto label = [&](const QString &text, const QColor &colour, double y, bool below) {
            // Also covers a drawing wholly outside the viewport, where the right limit falls left
            // of the left one and the difference is negative.
            if (r - l < 36)
                return;
            const ChartText laid(text, colour,
                                 ChartText::Style{drawing.textSize(), 600, 0, 1, true, QStringLiteral("Roboto")},
                                 r - l - 8);
            const double top = below ? y + 4 : y - laid.height() - 4;
            laid.paint(canvas, QPointF((l + r - laid.width()) / 2, top));
        };
        // Target and stop texts go on the side of their edge that faces away from the entry, which
        // keeps them outside the zones. The entry text has a zone on either side and is placed
        // below its line.
        label(profitText, profit, targetY, targetY > entryY);
        label(entryText, ink, entryY, true);
        label(lossText, loss, stopY, stopY > entryY);
    }

    // Painted last so that no text can cover a handle. The handles are the very points the zones
    // were built from, so they stay on the corners.
    if (selected) {
        canvas.save();
        for (const QPointF &handle : handles) {
            canvas.setPen(Qt::NoPen);
            canvas.setBrush(handleFill);
            canvas.drawEllipse(handle, 6, 6);
            canvas.setPen(QPen(ink, 2));
            canvas.setBrush(Qt::NoBrush);
            canvas.drawEllipse(handle, 6, 6);
        }
        canvas.restore();
    }
    return true;
}

} // namespace dez
