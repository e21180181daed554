// The words of the stop-hunt overlay: flags on finished hunts, the featured hunt's frame and card,
// the set-up chips, the resting zones' labels and the overlay's key.
#include "kelvaro_workspace/ui/order_flow/flow_painter.h"

#include "kelvaro_workspace/core/order_flow/flow_formats.h"
#include "kelvaro_workspace/core/order_flow/flow_readers.h"
#include "kelvaro_workspace/core/order_flow/flow_signals.h"
#include "kelvaro_workspace/ui/order_flow/flow_labels.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace dez::flow {

namespace {
constexpr quint32 kCardDark = 0xFF1A1D23;
constexpr quint32 kCardLight = 0xFFF6F8FB;

// Maps the study's outcome word to the wording on the chips. Any word that isn't matched,
// including "open", falls through to "Open". The smaller chips lower-case the result, so the first
// letter is the only capital they have to lose.
QString huntOutcome(const QString &outcome)
{
    if (outcome == u"target 2")
        return QStringLiteral("Target 2 reached");
    if (outcome == u"target 1")
        return QStringLiteral("Target 1 reached");
    if (outcome == u"stopped")
        return QStringLiteral("Stopped");
    if (outcome == u"ran out")
        return QStringLiteral("Ran out of time");
    return QStringLiteral("Open");
}

// Rounds to a whole tick before formatting, with halves going away from zero: 2400.5 ticks is
// written as the price of 2401.
QString huntPrice(double ticks, const QJsonObject &snapshot)
{
    return flowPrice(double(std::llround(ticks)), snapshot);
}
} // namespace

// The number of decimals is chosen from the unrounded multiple: 12.4 gives "12×", 2.44 gives
// "2.4×", and 9.96 still takes the one-decimal form, "10.0×".
QString FlowPainter::times(double multiple)
{
    return QString::number(multiple, 'f', multiple >= 10 ? 0 : 1) + u'×';
}

// The timeframe is in milliseconds, hence the division by 1000: 17 bars of 5000 ms are "85 s".
// From 90 seconds up the text switches to rounded minutes, so 90 s already reads "2 min" and "1
// min" never appears.
QString FlowPainter::lasted(double bars, qint64 timeframe)
{
    const double s = bars * double(timeframe) / 1000;
    if (s >= 90)
        return QString::number(std::round(s / 60), 'f', 0) + QStringLiteral(" min");
    return QString::number(std::round(s), 'f', 0) + QStringLiteral(" s");
}

// Converts ticks to a price difference with two decimals; with a tick size of 0.1, 37 ticks read
// "3.70".
QString FlowPainter::distance(double ticks) const
{
    return QString::number(ticks * tickSize(), 'f', 2);
}

// On the light theme the gold is darkened for text and outlines. Filled swatches and bars use the
// plain flowGold() on both themes.
QColor FlowPainter::huntGold() const
{
    return QColor::fromRgba(m_in.dark ? FlowPalette::kGold : flowTowardBlack(FlowPalette::kGold, 0.38));
}

// The viewport gives the left edge of a bar, so half a bar width is added. It reads the hunt study
// without a check, so it may only be called when the frame carries one.
double FlowPainter::centre(int index) const
{
    const FlowViewport &v = m_in.layout.viewport;
    return v.x(m_in.hunt->timeOf(index)) + v.barWidth / 2;
}

// Index of the bar that went furthest past the level between the start of the hunt and its
// rejection, or else its settling, or else the last bar. There must be at least one bar, because
// the clamp needs its lower bound not above its upper one; huntLabels() returns early on an empty
// study. If the end lies before the start, the start is returned.
int FlowPainter::furthest(const FlowStopZone &zone) const
{
    const QList<FlowBar> &bars = m_in.hunt->bars;
    const int last = int(bars.size()) - 1;
    const int start = std::clamp(zone.huntedAt.value_or(last), 0, last);
    const int end = std::min(zone.rejectedAt.value_or(zone.settledAt.value_or(last)), last);
    // A bar without a price never goes further.
    const auto reach = [&](int i) {
        const FlowBar &bar = bars.at(i);
        constexpr double none = -std::numeric_limits<double>::infinity();
        // Lows are negated so that "larger is further" holds on both sides: a low of 90 scores -90
        // and beats a low of 95 at -95. A missing price becomes minus infinity either way.
        return zone.high ? bar.high.value_or(none) : -bar.low.value_or(-none);
    };
    int best = start;
    for (int i = start; i <= end; ++i) {
        // On a tie the later bar wins: highs of 10, 12, 12 pick the third. With no prices in the
        // range at all the end bar is returned, so callers still have to check that it has a
        // price.
        if (reach(i) >= reach(best))
            best = i;
    }
    return best;
}

// Here x is the left edge, or the right edge when `right` is set, and y is the vertical centre. A
// solid chip swaps the two colours: background-coloured text on a filled box. The returned width
// includes 6 px of padding on each side of the text.
double FlowPainter::chip(QPainter &canvas, const QString &text, QColor colour, double x, double y, bool right, bool solid)
{
    const auto label = FlowLabels::shared().get(text, solid ? bg() : colour, 10, 600);
    const double width = label->width() + 12;
    const double left = right ? x - width : x;
    // With a whole centre the box edges fall on half pixels, for example 91.5 and 108.5 around
    // 100, so the 1 px outline fills one row of pixels instead of smearing over two.
    const double yc = std::round(y);
    QPainterPath box;
    box.addRoundedRect(QRectF(left, yc - 8.5, width, 17), 3, 3);
    canvas.fillPath(box, solid ? colour : bg());
    canvas.strokePath(box, QPen(colour, 1));
    draw(canvas, *label, QPointF(left + 6, yc - label->height() / 2));
    return width;
}

// Draws from the least to the most dependent: flags, then the featured hunt, then set-ups, then
// zone labels. The set-up chips must come before the zone labels, since they enter the rows in
// m_labelSlots that those labels have to avoid. The hunt study must be present.
void FlowPainter::huntLabels(QPainter &canvas)
{
    // The list is a member, so it is emptied before anything else; rows left from an earlier paint
    // would push this frame's labels aside.
    m_labelSlots.clear();
    const FlowHuntStudy &hunt = *m_in.hunt;
    if (hunt.bars.isEmpty())
        return;
    const FlowLayout &layout = m_in.layout;
    const FlowViewport &v = layout.viewport;
    const QRectF plot = layout.plot;
    // Labels stop 6 px short of the strip on the right that is reserved for the depth bars.
    const double labelRight = plot.right() - layout.depthWidth - 6;
    // Narrow plots drop the featured card, the chips of other set-ups, the risk ratio and the size
    // bars in the zone labels.
    const bool wide = plot.width() >= 520;
    const int last = int(hunt.bars.size()) - 1;
    const QColor gold = huntGold();
    auto &labels = FlowLabels::shared();
    canvas.setRenderHint(QPainter::Antialiasing, true);
    const double full = depths().second;
    // A hunt under way takes precedence over the most recent one; there may be neither.
    const std::optional<FlowStopZone> featured = hunt.current ? hunt.current : hunt.recent;
    // Judged by the centre of the bar where the hunt began; a hunt that began left of the plot
    // gets no flag or frame, even if it ran on into view.
    const auto onPlot = [&](const FlowStopZone &zone) {
        if (!zone.huntedAt)
            return false;
        const double x = centre(*zone.huntedAt);
        return x >= plot.left() && x <= plot.right();
    };
    // Puts a chip 13 px outside the furthest bar, above a high or below a low. It is left out when
    // the 17 px chip would not fit vertically, but is shifted sideways to stay inside the plot.
    const auto flag = [&](const FlowStopZone &zone, const QString &text, QColor colour) {
        const int i = furthest(zone);
        const FlowBar &bar = hunt.bars.at(i);
        if (!bar.high || !bar.low)
            return;
        const double y = layout.y(zone.high ? *bar.high : *bar.low) + (zone.high ? -13 : 13);
        if (y < plot.top() + 9 || y > plot.bottom() - 9)
            return;
        // Must use the same font size, weight and padding as chip(), or the flag would sit off
        // centre over its bar.
        const double w = labels.get(text, colour, 10, 600)->width() + 12;
        chip(canvas, text, colour, flowClamp(centre(i) - w / 2, plot.left() + 4, labelRight - w - 4), y);
    };

    for (const FlowStopZone &zone : hunt.broken) {
        if (onPlot(zone))
            flag(zone, QStringLiteral("Broke through"), muted());
    }
    // The featured hunt is skipped here because it gets a frame, and on wide plots a card, of its
    // own.
    for (const FlowStopZone &zone : hunt.completed) {
        if (onPlot(zone) && !(featured && zone == *featured))
            flag(zone, QStringLiteral("Hunt complete"), gold);
    }

    if (featured && onPlot(*featured)) {
        const FlowStopZone &zone = *featured;
        const bool complete = zone.state == u"complete";
        const QColor accent = complete ? ink() : gold;
        const FlowBar &far = hunt.bars.at(furthest(zone));
        // Without a price on that bar the level itself stands in, and the frame shrinks to a 6 px
        // high strip around it.
        const double extreme = (zone.high ? far.high : far.low).value_or(zone.price);
        const int endBar = std::min(zone.rejectedAt.value_or(last), last);
        const double left = v.x(hunt.timeOf(*zone.huntedAt)) - 3;
        const double endRight = v.x(hunt.timeOf(endBar)) + v.barWidth + 3;
        // Keeps the frame at least 8 px wide when the bars are very thin.
        const double right = std::max(left + 8, endRight);
        const double top = std::min(layout.y(extreme), layout.y(zone.price)) - 3;
        const double bottom = std::max(layout.y(extreme), layout.y(zone.price)) + 3;
        canvas.setPen(QPen(accent, 1.25));
        canvas.setBrush(Qt::NoBrush);
        canvas.drawRect(QRectF(QPointF(left, top), QPointF(right, bottom)));
        if (wide) {
            const auto title = labels.get(complete ? QStringLiteral("HUNT COMPLETE") : QStringLiteral("HUNT IN PROGRESS"),
                                          accent, 9.5, 700);
            const QString side = zone.high ? QStringLiteral("Buy stops above") : QStringLiteral("Sell stops below");
            const auto headline = labels.get(side + u' ' + huntPrice(zone.price, m_in.snapshot) + QStringLiteral(" · ") +
                                                 zone.label(),
                                             ink(), 11.5, 600);
            QString detailText = distance(zone.beyond) + QStringLiteral(" beyond · burst ") + times(zone.burst) +
                                 QStringLiteral(" usual");
            // Both end bars count: hunted at bar 10 and rejected at bar 12 is 3 bars, or "15 s" at
            // 5000 ms a bar.
            if (zone.rejectedAt)
                detailText += QStringLiteral(" · back inside in ") +
                              lasted(double(*zone.rejectedAt - *zone.huntedAt + 1), v.timeframe);
            const auto detail = labels.get(detailText, muted(), 10.5, 400);
            const double w = std::max({headline->width(), detail->width(), 150.0}) + 26;
            // The card prefers the left, where it needs its width, a 26 px gap and an 8 px margin:
            // a 200 px card needs the frame to start 234 px into the plot. Otherwise it goes to
            // the right, held back from the depth strip.
            const bool standsLeft = left - w - 26 >= plot.left() + 8;
            const double cardLeft = standsLeft ? left - w - 26 : std::min(labelRight - w - 8, endRight + 26);
            const double wantedTop = zone.high ? top - 62 - 18 : bottom + 18;
            // The 92 px are the card's height of 62 plus a 30 px margin. In a low plot the upper
            // bound is raised to the lower one, so the card stays at the top margin.
            const double cardTop = flowClamp(wantedTop, plot.top() + 30, std::max(plot.top() + 30, plot.bottom() - 92));
            const double xe = standsLeft ? left : endRight;
            const double ye = zone.high ? top : bottom;
            const double xj = standsLeft ? xe - 9 : xe + 9;
            const double yj = zone.high ? ye + 8 : ye - 8;
            // The connector leaves the card at half its height, turns 9 px short of the frame and
            // meets the frame's side 8 px in from the extreme edge.
            QPainterPath connector;
            connector.moveTo(standsLeft ? cardLeft + w : cardLeft, cardTop + 31);
            connector.lineTo(xj, cardTop + 31);
            connector.lineTo(xj, yj);
            connector.lineTo(xe, yj);
            canvas.strokePath(connector, QPen(accent, 1));
            QPainterPath card;
            card.addRoundedRect(QRectF(cardLeft, cardTop, w, 62), 5, 5);
            canvas.fillPath(card, QColor::fromRgba(m_in.dark ? kCardDark : kCardLight));
            canvas.strokePath(card, QPen(accent, 1));
            draw(canvas, *title, QPointF(cardLeft + 13, cardTop + 9));
            draw(canvas, *headline, QPointF(cardLeft + 13, cardTop + 24));
            draw(canvas, *detail, QPointF(cardLeft + 13, cardTop + 41));
        }
    }

    for (const FlowSetup &setup : hunt.setups) {
        const double startX = v.x(hunt.timeOf(setup.enteredAt));
        const std::optional<int> ended = setup.endedAt();
        // A finished set-up ends at the right edge of its last bar; a running one reaches 96 px
        // past the newest bar, but not into the depth strip.
        const double endX = ended ? v.x(hunt.timeOf(*ended)) + v.barWidth
                                  : std::min(plot.right() - layout.depthWidth - 4, v.x(hunt.timeOf(last)) + v.barWidth + 96);
        if (endX < plot.left() || startX > plot.right())
            continue;
        const double entryY = layout.y(setup.entry);
        const double stopY = layout.y(setup.stop);
        const double targetY = layout.y(setup.targets[0]);
        const QColor outcomeColour = setup.outcome == u"stopped" ? sell() : buy();
        // Only the study's own set-up gets the full set of price chips; the others get a single
        // chip with side and outcome.
        if (hunt.setup && setup == *hunt.setup) {
            const double anchor = std::min(endX - 4, labelRight - 4);
            chip(canvas, (setup.sell ? QStringLiteral("SELL ") : QStringLiteral("BUY ")) + huntPrice(setup.entry, m_in.snapshot),
                 ink(), anchor, entryY, true, true);
            // Pushed 10 px away from the entry, as the target chip is on the other side, so that
            // the chips stay apart when the prices are close.
            const double stopChip = stopY + (setup.sell ? -10 : 10);
            chip(canvas, QStringLiteral("Stop ") + huntPrice(setup.stop, m_in.snapshot), sell(), anchor, stopChip, true);
            QString target = QStringLiteral("Target 1 · ") + huntPrice(setup.targets[0], m_in.snapshot);
            const double risk = std::abs(setup.stop - setup.entry);
            // Without a risk there is no ratio to write.
            if (wide && risk > 0)
                target += QStringLiteral(" · ") + QString::number(std::abs(setup.targets[0] - setup.entry) / risk, 'f', 1) + u'R';
            const double targetChip = targetY + (setup.sell ? 10 : -10);
            chip(canvas, target, buy(), anchor, targetChip, true);
            if (setup.outcome != u"open")
                chip(canvas, huntOutcome(setup.outcome), outcomeColour, anchor, (entryY + stopY) / 2, true);
            // Reserves these rows so that the zone labels drawn below move out of their way.
            m_labelSlots << entryY << stopChip << targetChip;
        } else if (wide) {
            // Grey covers both a set-up still open and one that ran out; what remains are the
            // reached targets.
            const QColor colour = setup.outcome == u"stopped"                                ? sell()
                                  : setup.outcome == u"open" || setup.outcome == u"ran out" ? muted()
                                                                                            : buy();
            const double x = std::max(plot.left() + 4, startX - 6);
            // The chip ends just before the entry when there is more than 120 px of room to its
            // left. Otherwise x becomes its left edge and it runs rightwards from there.
            chip(canvas,
                 (setup.sell ? QStringLiteral("Sell") : QStringLiteral("Buy")) + QStringLiteral(" · ") +
                     huntOutcome(setup.outcome).toLower(),
                 colour, x, entryY, startX - 6 > plot.left() + 120);
        }
    }

    // Shared by both sides so that bar lengths compare across them. Starting at 1 keeps the
    // division below defined when every zone has size zero.
    double maxLevel = 1;
    for (const QList<FlowStopZone> *zones : {&hunt.above, &hunt.below}) {
        for (const FlowStopZone &zone : *zones)
            maxLevel = std::max(maxLevel, zone.sizeNear);
    }
    const double units = flowQuantityUnits(m_in.snapshot);
    for (const QList<FlowStopZone> *zones : {&hunt.above, &hunt.below}) {
        for (const FlowStopZone &zone : *zones) {
            const double y = layout.y(zone.price);
            if (y < plot.top() || y > plot.bottom())
                continue;
            // Half the band's depth away from the level, so the label sits in the middle of its
            // zone, then held inside the plot.
            const double row = flowClamp(y + (zone.high ? -full / 2 : full / 2), plot.top() + 9, plot.bottom() - 9);
            const auto name = labels.get((zone.high ? QStringLiteral("Buy stops · ") : QStringLiteral("Sell stops · ")) +
                                             zone.label(),
                                         gold, 10, 600);
            const auto figure = labels.get(QString::number(std::round(zone.sizeNear / units), 'f', 0) + QStringLiteral(" XAU"),
                                           ink(), 10, 700);
            const bool showBar = wide && zone.sizeNear > 0;
            // The largest zone gets 44 px; a zone of 50 against a largest of 200 gets 11 px. Small
            // ones are raised to 4 px to stay visible.
            const double barLength = std::max(4.0, zone.sizeNear * 44 / maxLevel);
            // Has to add up to the same gaps the drawing below steps through: 6 px padding, bar,
            // 7, figure, 9, name, 6.
            const double width = name->width() + 12 + (showBar ? barLength + 7 + figure->width() + 9 : 0);
            double x = labelRight - width - 2;
            // One step to the left is tried when a taken row is closer than 19 px. The new place
            // is not tested again, and a label that would then cross the plot's left edge is
            // dropped.
            if (std::any_of(m_labelSlots.cbegin(), m_labelSlots.cend(), [&](double s) { return std::abs(s - row) < 19; }))
                x -= 190;
            if (x < plot.left() + 4)
                continue;
            // Entered only once the label is sure to be drawn, so a dropped one blocks no row.
            m_labelSlots.append(row);
            QPainterPath box;
            box.addRoundedRect(QRectF(QPointF(x, row - 8), QPointF(x + width, row + 8)), 3, 3);
            canvas.fillPath(box, bg());
            double at = x + 6;
            if (showBar) {
                canvas.fillRect(QRectF(QPointF(at, std::round(row) - 3), QPointF(at + barLength, std::round(row) + 3)),
                                flowGold());
                at += barLength + 7;
                draw(canvas, *figure, QPointF(at, row - figure->height() / 2));
                at += figure->width() + 9;
            }
            draw(canvas, *name, QPointF(at, row - name->height() / 2));
        }
    }
}

// The key is left out on small plots, where its long lines would cover the chart. Unlike
// huntLabels() it reads nothing from the hunt study.
void FlowPainter::huntLegend(QPainter &canvas)
{
    const QRectF plot = m_in.layout.plot;
    if (plot.width() < 760 || plot.height() < 260)
        return;
    struct Row {
        QString title;
        QString text;
        bool zone;
    };
    QList<Row> rows{{QStringLiteral("STOP ZONES"),
                     QStringLiteral("darker part: half of the stops · lighter part: nearly all · bar and figure: XAU "
                                    "traded at the swing"),
                     true}};
    // Explained only when such orders are part of this frame, with the threshold they were picked
    // by.
    if (!m_in.lasting.isEmpty())
        rows.append({QStringLiteral("LARGE RESTING ORDERS"),
                     QStringLiteral("from ") + QString::number(std::round(m_in.lastingThreshold), 'f', 0) +
                         QStringLiteral(" XAU at one price, standing a minute or more · square end: filled · faded end: "
                                        "withdrawn"),
                     false});
    auto &labels = FlowLabels::shared();
    canvas.setRenderHint(QPainter::Antialiasing, false);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Rows stack upwards from the bottom: with two rows and a bottom at 500 they centre on 472
        // and 488.
        const double row = plot.bottom() - 12 - double(rows.size() - 1 - i) * 16;
        const auto title = labels.get(rows.at(i).title, muted(), 9.5, 600);
        const auto text = labels.get(rows.at(i).text, muted(), 9.5, 400);
        // The 68 px are the 56 px at which the text starts after the title, plus a 12 px margin.
        // The strip is nearly opaque so the words stay legible over the chart.
        canvas.fillRect(QRectF(QPointF(plot.left(), row - 8), QPointF(plot.left() + title->width() + text->width() + 68, row + 8)),
                        flowAlpha(bg(), 0.86));
        draw(canvas, *title, QPointF(plot.left() + 8, row - title->height() / 2));
        const double x = plot.left() + 16 + title->width();
        if (rows.at(i).zone) {
            // Two 16 px halves in the same gold at different opacities mirror the darker and
            // lighter part of a stop band.
            canvas.fillRect(QRectF(QPointF(x, row - 4), QPointF(x + 16, row + 4)), flowAlpha(flowGold(), 0.5));
            canvas.fillRect(QRectF(QPointF(x + 16, row - 4), QPointF(x + 32, row + 4)), flowAlpha(flowGold(), 0.2));
        } else {
            canvas.fillRect(QRectF(QPointF(x, row - 1), QPointF(x + 14, row + 1)),
                            flowAlpha(QColor::fromRgba(m_in.dark ? 0xFF4E92E4 : 0xFF8FB2DE), 0.7));
            // The second sample is thicker, 5 px against 2 px, and fully opaque.
            canvas.fillRect(QRectF(QPointF(x + 18, row - 2.5), QPointF(x + 32, row + 2.5)),
                            QColor::fromRgba(m_in.dark ? 0xFFDAEEFF : 0xFF1C4A8C));
        }
        draw(canvas, *text, QPointF(plot.left() + 56 + title->width(), row - text->height() / 2));
    }
}

} // namespace dez::flow
