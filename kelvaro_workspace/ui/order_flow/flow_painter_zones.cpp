// The area layers of the flow painter: stacked-imbalance zones, strong levels, stop zones and set-up
// boxes, and the book: lasting walls, depth bars and the current walls.
#include "kelvaro_workspace/ui/order_flow/flow_painter.h"

#include "kelvaro_workspace/core/order_flow/flow_formats.h"
#include "kelvaro_workspace/core/order_flow/flow_heat_image.h"
#include "kelvaro_workspace/ui/order_flow/flow_labels.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace dez::flow {

namespace {
// Hatch lines 7 px apart: more than this many would cover a wider plot than any screen.
constexpr int kHatchLimit = 4096;

// Blends each channel on its own and drops alpha, so the result is opaque and the caller adds
// opacity. With k from 0 to 1 a red of 78 against 218 gives 148 at k = 0.5; the caller clamps k,
// since a value outside that range could leave 0 to 255.
QColor zoneMix(QRgb from, QRgb to, double k)
{
    const QColor a = QColor::fromRgba(from);
    const QColor b = QColor::fromRgba(to);
    const auto mix = [k](int x, int y) { return int(std::lround(x + (y - x) * k)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

// The size of a wall as its label writes it: fewer decimals as it grows.
QString wallSize(double xau)
{
    // 150 reads "150", 12.34 reads "12.3" and 1.234 reads "1.23".
    return QString::number(xau, 'f', xau >= 100 ? 0 : xau >= 10 ? 1 : 2);
}
} // namespace

// Joins neighbouring flagged rows of each bar into zones, drops those a later bar traded through,
// and draws the newest twelve out to the plot's right edge.
void FlowPainter::zones(QPainter &canvas)
{
    const FlowLayout &layout = m_in.layout;
    const FlowViewport &v = layout.viewport;
    const QRectF plot = layout.plot;
    // The group is the height of a price row. At least 1 keeps a zone of a single row from having
    // no height.
    const qint64 g = std::max<qint64>(m_in.series->group(), 1);
    // Reaches 200 bars left of the view, so a zone formed off screen still extends into it. A zone
    // is tested only against the later bars in this range.
    const QList<FlowBar> bars = m_in.series->range(v.leftAt() - 200 * v.timeframe, v.rightAt + v.timeframe);
    struct Zone {
        qint64 at = 0;
        qint64 low = 0;
        qint64 high = 0;
        bool buy = false;
    };
    QList<Zone> found;
    for (qsizetype i = 0; i < bars.size(); ++i) {
        const FlowBar &bar = bars.at(i);
        if (bar.rows.isEmpty())
            continue;
        for (const bool buySide : {true, false}) {
            const int flag = buySide ? FlowRow::BuyStack : FlowRow::SellStack;
            std::optional<qint64> start;
            qint64 end = 0;
            // Ends the open run, if there is one, and keeps it as a zone when it still holds. A
            // row covers its price up to price + g, so with g = 10 the flagged rows 100, 110 and
            // 120 make a zone from 100 to 130.
            const auto closeRun = [&] {
                if (!start)
                    return;
                const Zone zone{bar.at, *start, end + g, buySide};
                // Reset before the loop below, because that loop can return early and the next run
                // must start from nothing.
                start.reset();
                // Starts at the following bar: the bar that made the zone can't break it.
                for (qsizetype j = i + 1; j < bars.size(); ++j) {
                    const FlowBar &later = bars.at(j);
                    // A bar without a price has no low or high to read, so it can't break a zone.
                    if (!later.hasPrice())
                        continue;
                    // The test is strict, so a touch leaves the zone standing: a buy zone with its
                    // low at 100 survives a later low of 100 and goes at 99.
                    if (buySide ? *later.low < double(zone.low) : *later.high > double(zone.high))
                        return; // traded through
                }
                found.append(zone);
            };
            for (const FlowRow &row : bar.rows) {
                const bool flagged = row.flags & flag;
                // Rows have to come in rising price order, as a run only grows when the next price
                // is exactly one group above the last.
                if (flagged && (!start || row.price == end + g)) {
                    if (!start)
                        start = row.price;
                    end = row.price;
                    continue;
                }
                // Reached by an unflagged row, and also by a flagged one that lies beyond a gap.
                // The latter closes the old run and then opens its own just below.
                closeRun();
                if (flagged) {
                    start = row.price;
                    end = row.price;
                }
            }
            // A run that reaches the bar's last row has no further row to close it.
            closeRun();
        }
    }
    canvas.setRenderHint(QPainter::Antialiasing, true);
    // Zones were appended in bar order, so the last twelve are the newest. The loop walks
    // backwards, which paints older zones over newer ones.
    const qsizetype first = std::max<qsizetype>(found.size() - 12, 0);
    for (qsizetype i = found.size() - 1; i >= first; --i) {
        const Zone &zone = found.at(i);
        const QColor colour = zone.buy ? buy() : sell();
        const double x0 = v.x(zone.at);
        const double yTop = layout.y(double(zone.high));
        const double yBottom = layout.y(double(zone.low));
        canvas.fillRect(QRectF(QPointF(x0, yTop), QPointF(plot.right(), yBottom)), flowAlpha(colour, 0.1));
        // The line marks the edge whose loss removes the zone: the bottom of a buy zone, the top
        // of a sell zone.
        const double yLine = zone.buy ? yBottom : yTop;
        canvas.setPen(QPen(flowAlpha(colour, 0.6), 0.8));
        canvas.drawLine(QPointF(x0, yLine), QPointF(plot.right(), yLine));
    }
}

// Draws each level as a faint box from its start to the plot's right edge, with a label naming its
// side and time frames where there is room for one.
void FlowPainter::strongLevels(QPainter &canvas)
{
    const FlowLayout &layout = m_in.layout;
    const FlowViewport &v = layout.viewport;
    const QRectF plot = layout.plot;
    // Heights of the labels drawn so far. A level within 14 px of one of them keeps its box but
    // gets no label, so the order of the input decides which label wins.
    QList<double> labelled;
    canvas.setRenderHint(QPainter::Antialiasing, true);
    for (const FlowStrongLevel &level : m_in.strong) {
        const double x0 = std::max(plot.left(), v.x(qint64(std::llround(level.from))));
        if (x0 >= plot.right())
            continue;
        const double yTop = layout.y(level.top);
        const double yBottom = layout.y(level.bottom);
        if (yBottom <= plot.top() || yTop >= plot.bottom())
            continue;
        const QColor colour = level.bull ? buy() : sell();
        const QRectF box(QPointF(x0, yTop), QPointF(plot.right(), yBottom));
        canvas.fillRect(box, flowAlpha(colour, 0.05));
        canvas.setPen(QPen(flowAlpha(colour, 0.5), 0.8));
        canvas.setBrush(Qt::NoBrush);
        canvas.drawRect(box);
        // The label sits just under the box's top, but is held 22 px below the plot's top and 14
        // px above its bottom, so a box cut off by the view still shows its name.
        const double yl = std::clamp(yTop + 3, plot.top() + 22, plot.bottom() - 14);
        if (std::any_of(labelled.cbegin(), labelled.cend(), [&](double y) { return std::abs(y - yl) < 14; }))
            continue;
        labelled.append(yl);
        QStringList frames;
        for (int seconds : level.confluenceTimeframes)
            frames << flowContextLabel(seconds);
        const QString text = (level.bull ? QStringLiteral("Demand") : QStringLiteral("Supply")) + QStringLiteral(" · ") +
                             frames.join(QStringLiteral(" / "));
        const auto label = FlowLabels::shared().get(text, colour, 9, 600);
        // The label starts no further left than a fifth of the plot's width, then is pulled back
        // to stay 12 px clear of the depth column. With a plot from 0 to 1000, a column of 80 and
        // a label of 120, a box at 900 asks for 906 and gets 788.
        double x = std::max(x0 + 6, plot.left() + 0.2 * plot.width());
        x = std::min(x, plot.right() - layout.depthWidth - label->width() - 12);
        QPainterPath back;
        back.addRoundedRect(QRectF(QPointF(x - 4, yl - 2), QPointF(x + label->width() + 4, yl + label->height() + 2)), 2, 2);
        canvas.fillPath(back, flowAlpha(bg(), 0.8));
        draw(canvas, *label, QPointF(x, yl));
    }
}

// Turns the study's near and far depths from price into pixels, with floors that keep both bands
// visible and apart. At 0.2 px per price unit, depths of 20 and 40 would be 4 and 8 px; they
// become 6 and 11. The layout's high must lie above its low, as their difference is the divisor.
std::pair<double, double> FlowPainter::depths() const
{
    const FlowLayout &layout = m_in.layout;
    const double px = (layout.plot.bottom() - layout.plot.top()) / (layout.high - layout.low);
    const double half = std::max(6.0, m_in.hunt->nearDepth * px);
    const double full = std::max(half + 5, m_in.hunt->farDepth * px);
    return {half, full};
}

// A zone starts at its first touch, or where it formed if it has none. The result is never left of
// the plot. Touches and formedAt are bar indexes, which the study turns into times.
double FlowPainter::zoneStartX(const FlowStopZone &zone) const
{
    const int start = zone.touches.isEmpty() ? zone.formedAt : zone.touches.first();
    return std::max(m_in.layout.plot.left(), m_in.layout.viewport.x(m_in.hunt->timeOf(start)));
}

// Marks each touch with a small triangle at the middle of its bar, pointing at the zone's line.
void FlowPainter::touches(QPainter &canvas, const FlowStopZone &zone, QColor colour)
{
    const FlowLayout &layout = m_in.layout;
    const FlowViewport &v = layout.viewport;
    const QRectF plot = layout.plot;
    const double y = layout.y(zone.price);
    for (int index : zone.touches) {
        const double xm = v.x(m_in.hunt->timeOf(index)) + v.barWidth / 2;
        if (xm < plot.left() || xm > plot.right())
            continue;
        // Screen y grows downwards, so -1 puts the marks of a high zone above its line and +1 puts
        // those of a low zone below. The tip is 3 px from the line and the base 9 px.
        const double sign = zone.high ? -1 : 1;
        QPainterPath triangle;
        triangle.moveTo(xm, y + sign * 3);
        triangle.lineTo(xm - 3.5, y + sign * 9);
        triangle.lineTo(xm + 3.5, y + sign * 9);
        triangle.closeSubpath();
        canvas.fillPath(triangle, colour);
    }
}

// Works in two passes: the zones above and below get hatched bands that run on to the depth
// column, then zones already hunted get only a dashed line that ends at the bar that hunted them.
void FlowPainter::stopZones(QPainter &canvas)
{
    const FlowLayout &layout = m_in.layout;
    const FlowViewport &v = layout.viewport;
    const QRectF plot = layout.plot;
    const FlowHuntStudy &hunt = *m_in.hunt;
    if (hunt.bars.isEmpty())
        return;
    const auto [half, full] = depths();
    const double right = plot.right() - layout.depthWidth - 6;
    canvas.setRenderHint(QPainter::Antialiasing, true);
    for (const QList<FlowStopZone> *list : {&hunt.above, &hunt.below}) {
        for (const FlowStopZone &zone : *list) {
            const double yL = std::round(layout.y(zone.price));
            // The band reaches up to "full" pixels beyond its line, so a line that far outside the
            // plot may still have a visible band.
            if (yL < plot.top() - full || yL > plot.bottom() + full)
                continue;
            const double x0 = zoneStartX(zone);
            if (right - x0 < 12)
                continue;
            // A high zone's band lies above its line and a low zone's below it.
            const QRectF band = zone.high ? QRectF(QPointF(x0, yL - full), QPointF(right, yL))
                                          : QRectF(QPointF(x0, yL), QPointF(right, yL + full));
            // The clip is for this band's hatching alone. Without the restore after it, the next
            // zones would be cut to this one. Intersecting keeps any clip already set.
            canvas.save();
            canvas.setClipRect(band, Qt::IntersectClip);
            canvas.fillRect(band, flowAlpha(flowGold(), 0.07));
            canvas.setPen(QPen(flowAlpha(flowGold(), 0.34), 1));
            const double h = band.height();
            // The hatching starts at the band's start but is only drawn from the plot's left edge.
            const double skipped = std::max(std::floor((plot.left() - x0) / 7), 0.0) * 7;
            // Each hatch line climbs h pixels while it moves h to the right, so the first has to
            // start h left of the band to cover its upper left corner. With h = 14 and x0 = 100
            // the lines start at 86, 93, 100 and so on.
            const int hatches = flowRunLength(x0 - h + skipped, right, 7, kHatchLimit, false);
            for (int i = 0; i < hatches; ++i) {
                const double c = x0 - h + skipped + i * 7;
                canvas.drawLine(QPointF(c, band.bottom()), QPointF(c + h, band.top()));
            }
            canvas.restore();
            // The near part is painted again over the lighter band, so the two opacities add up
            // next to the line.
            const QRectF darker = zone.high ? QRectF(QPointF(x0, yL - half), QPointF(right, yL))
                                            : QRectF(QPointF(x0, yL), QPointF(right, yL + half));
            canvas.fillRect(darker, flowAlpha(flowGold(), 0.16));
            dashed(canvas, QPointF(x0, yL + 0.5), QPointF(right, yL + 0.5), QPen(flowGold(), 1), 5, 3);
            touches(canvas, zone, flowGold());
        }
    }
    QList<FlowStopZone> done = hunt.completed;
    done += hunt.broken;
    // The current zone joins the list whatever its state; the test for huntedAt below drops it
    // while it hasn't been hunted.
    if (hunt.current)
        done.append(*hunt.current);
    for (const FlowStopZone &zone : std::as_const(done)) {
        const double yL = std::round(layout.y(zone.price));
        const double x0 = zoneStartX(zone);
        if (!zone.huntedAt)
            continue;
        // The line stops at the middle of the hunting bar, where the touch marks are also centred,
        // or at the depth column if that comes first.
        const double x1 = std::min(v.x(hunt.timeOf(*zone.huntedAt)) + v.barWidth / 2, right);
        if (x1 <= x0 || yL < plot.top() || yL > plot.bottom())
            continue;
        const bool broken = zone.state == u"broken";
        const QColor line = broken ? flowAlpha(muted(), 0.5) : flowAlpha(flowGold(), 0.8);
        dashed(canvas, QPointF(x0, yL + 0.5), QPointF(x1, yL + 0.5), QPen(line, 1), 5, 3);
        touches(canvas, zone, broken ? muted() : flowGold());
    }
}

// Draws each set-up as a risk box from entry to stop and a reward box from entry to first target,
// with a line at each of the three prices.
void FlowPainter::setupBoxes(QPainter &canvas)
{
    const FlowLayout &layout = m_in.layout;
    const FlowViewport &v = layout.viewport;
    const QRectF plot = layout.plot;
    const FlowHuntStudy &hunt = *m_in.hunt;
    if (hunt.bars.isEmpty())
        return;
    const double w = v.barWidth;
    canvas.setRenderHint(QPainter::Antialiasing, true);
    for (const FlowSetup &setup : hunt.setups) {
        const bool current = hunt.setup && *hunt.setup == setup;
        // Scales every opacity of a set-up that isn't the current one, so its risk box has 0.16 *
        // 0.45 = 0.072.
        const double a = current ? 1 : 0.45;
        const double x0 = v.x(hunt.timeOf(setup.enteredAt));
        const std::optional<int> ended = setup.endedAt();
        // An ended set-up closes at the right edge of its last bar. An open one runs 96 px past
        // the newest bar, but stops 4 px short of the depth column.
        const double x1 = ended ? v.x(hunt.timeOf(*ended)) + w
                                : std::min(plot.right() - layout.depthWidth - 4,
                                           v.x(hunt.timeOf(int(hunt.bars.size()) - 1)) + w + 96);
        if (x1 < plot.left() || x0 > plot.right() || x1 <= x0)
            continue;
        const double yEntry = layout.y(setup.entry);
        const double yStop = layout.y(setup.stop);
        const double yTarget = layout.y(setup.targets[0]);
        // The stop can lie on either side of the entry, so the edges are ordered here to give the
        // box a positive height.
        canvas.fillRect(QRectF(QPointF(x0, std::min(yEntry, yStop)), QPointF(x1, std::max(yEntry, yStop))),
                        flowAlpha(sell(), 0.16 * a));
        canvas.fillRect(QRectF(QPointF(x0, std::min(yEntry, yTarget)), QPointF(x1, std::max(yEntry, yTarget))),
                        flowAlpha(buy(), 0.15 * a));
        for (const auto &[y, colour] : {std::pair{yEntry, ink()}, std::pair{yStop, sell()}, std::pair{yTarget, buy()}}) {
            // A 1 px line centred on a half pixel fills one pixel row; on a whole number,
            // antialiasing would smear it over two.
            const double at = std::round(y) + 0.5;
            canvas.setPen(QPen(flowAlpha(colour, a), 1));
            canvas.drawLine(QPointF(x0, at), QPointF(x1, at));
        }
        // Every set-up must carry a second target, as it is read here for each. It is drawn only
        // for the current one, and only when more than 4 px from the first, where the two lines
        // can be told apart.
        const double ySecond = layout.y(setup.targets[1]);
        if (current && std::abs(ySecond - yTarget) > 4)
            dashed(canvas, QPointF(x0, ySecond), QPointF(x1, ySecond), QPen(buy(), 1), 4, 3);
    }
}

void FlowPainter::lastingWalls(QPainter &canvas)
{
    const FlowLayout &layout = m_in.layout;
    const FlowViewport &v = layout.viewport;
    const QRectF plot = layout.plot;
    const double threshold = m_in.lastingThreshold;
    // The threshold divides the wall sizes below, so without a usable one nothing is drawn.
    if (!std::isfinite(threshold) || !(threshold > 0))
        return;
    // Bigger walls stand out more from the background: the ramp goes towards light on a dark theme
    // and towards dark on a light one.
    const QRgb rampFrom = m_in.dark ? 0xFF4E92E4 : 0xFF8FB2DE;
    const QRgb rampTo = m_in.dark ? 0xFFDAEEFF : 0xFF1C4A8C;
    const QColor filledEnd = QColor::fromRgba(m_in.dark ? 0xFFEAF4FF : 0xFF1F2D3D);
    canvas.setRenderHint(QPainter::Antialiasing, true);
    for (const FlowLastingWall &wall : m_in.lasting) {
        const double yr = std::round(layout.y(wall.price));
        if (yr < plot.top() || yr > plot.bottom())
            continue;
        // Strength runs from 0 at 0.7 times the threshold to 1 at 2.2 times. With a threshold of
        // 10, sizes 7, 14.5 and 22 give 0, 0.5 and 1. Colour, opacity and thickness (2 to 5.5 px)
        // all follow from it.
        const double k = std::clamp((wall.size - 0.7 * threshold) / (1.5 * threshold), 0.0, 1.0);
        const double x0 = std::max(plot.left() - 4, v.x(wall.start));
        double x1 = plot.right() - layout.depthWidth;
        // An active wall runs up to the depth column; any other stops at its end time.
        if (!wall.active)
            x1 = std::min(x1, v.x(wall.end));
        if (x1 <= x0)
            continue;
        const QColor colour = flowAlpha(zoneMix(rampFrom, rampTo, k), 0.5 + 0.45 * k);
        const double h = 2 + 3.5 * k;
        const double top = yr - h / 2;
        if (wall.active || wall.touched) {
            canvas.fillRect(QRectF(QPointF(x0, top), QPointF(x1, top + h)), colour);
        } else {
            // A withdrawn wall fades out where it went.
            const double fade = std::min((x1 - x0) / 2, 26.0);
            // The solid part stops exactly where the fade begins. The colour is translucent, so an
            // overlap would show as a darker patch. The fade takes at most half the wall: 10 px of
            // a wall 20 px long.
            canvas.fillRect(QRectF(QPointF(x0, top), QPointF(x1 - fade, top + h)), colour);
            QLinearGradient gradient(QPointF(x1 - fade, yr), QPointF(x1, yr));
            gradient.setColorAt(0, colour);
            gradient.setColorAt(1, flowAlpha(colour, 0));
            canvas.fillRect(QRectF(QPointF(x1 - fade, top), QPointF(x1, top + h)), QBrush(gradient));
        }
        if (wall.touched)
            canvas.fillRect(QRectF(QPointF(x1 - 1.5, top - 2.5), QPointF(x1 + 1, top + h + 2.5)), filledEnd);
    }
}

// Draws the book's sizes as bars growing leftwards from the plot's right edge, each scaled against
// the strongest row in view.
void FlowPainter::depthBars(QPainter &canvas)
{
    const FlowLayout &layout = m_in.layout;
    const QRectF plot = layout.plot;
    const double b = layout.depthWidth;
    const double left = plot.right() - b;
    canvas.setRenderHint(QPainter::Antialiasing, false);
    canvas.fillRect(QRectF(QPointF(left, plot.top()), QPointF(plot.right(), plot.bottom())), flowAlpha(bg(), 0.8));
    canvas.setPen(QPen(flowAlpha(muted(), 0.28), 0.7));
    canvas.drawLine(QPointF(left, plot.top()), QPointF(left, plot.bottom()));
    if (!m_in.small)
        text(canvas, QStringLiteral("BOOK"), QPointF(left + 5, plot.top() + 22), muted(), 8);
    const qint64 g = m_in.series->heatGroup();
    // Without book data the column's background, border and title stay, and only the bars are left
    // out.
    if (!m_in.column || g <= 0)
        return;
    const FlowHeatColumn &column = *m_in.column;
    // From here rows are counted in groups: row r covers the prices from g * (base + r) up to one
    // group more.
    const qint64 base = flowFloorDiv(column.base, g);
    const qint64 rows = column.levels.size();
    const qint64 from = std::max<qint64>(qint64(std::floor(layout.low / double(g))) - base, 0);
    // The visible rows, with the end exclusive. With g = 10, base = 100 and a view from 1055 to
    // 1093, rows 5 to 10 are walked. If the view misses the column the range is empty and the
    // strongest row stays 0.
    const qint64 to = std::min<qint64>(rows, qint64(std::ceil(layout.high / double(g))) - base + 1);
    int strongest = 0;
    for (qint64 r = from; r < to; ++r)
        strongest = std::max(strongest, int(quint8(column.levels.at(r))));
    if (strongest == 0)
        return;
    const double most = flowHeatXau(strongest);
    // Pixels per price row. From 4 px up, a bar leaves a gap of 1 px to its neighbour; below 1 px
    // it is still drawn 1 px high.
    const double pitch = (plot.bottom() - plot.top()) * double(g) / (layout.high - layout.low);
    const double m = std::max(pitch >= 4 ? pitch - 1 : pitch, 1.0);
    std::optional<double> lastTop;
    double lastLength = 0;
    for (qint64 r = from; r < to; ++r) {
        const int byte = quint8(column.levels.at(r));
        if (byte == 0)
            continue;
        // The square root keeps small sizes visible: a row with a quarter of the strongest size
        // gets half its length.
        const double length = std::sqrt(flowHeatXau(byte) / most) * (b - 5);
        if (length < 0.6)
            continue;
        const double price = double(g * (base + r));
        double top = layout.y(price + double(g));
        // Several rows can share one pixel line here. Prices rise row by row, so rows of the same
        // line come one after another, and a later one is drawn only if it is longer than the one
        // already there.
        if (pitch < 1) {
            top = std::floor(top);
            if (lastTop && *lastTop == top && length <= lastLength)
                continue;
        }
        lastTop = top;
        lastLength = length;
        // The side comes from the row's middle against the reference price: below it is a bid,
        // otherwise an ask. With no reference price all bars take the sell colour.
        const bool bid = m_in.refPrice && *m_in.refPrice > price + double(g) / 2;
        const bool inWall = std::any_of(m_in.walls.cbegin(), m_in.walls.cend(), [&](const FlowWall &wall) {
            return double(wall.low) <= price && price < double(wall.high);
        });
        canvas.fillRect(QRectF(QPointF(plot.right() - length, top), QPointF(plot.right(), top + m)),
                        flowAlpha(bid ? buy() : sell(), inWall ? 1 : 0.5));
    }
}

void FlowPainter::wallLines(QPainter &canvas)
{
    const FlowLayout &layout = m_in.layout;
    const FlowViewport &v = layout.viewport;
    const QRectF plot = layout.plot;
    const double g = double(m_in.series->heatGroup());
    QList<FlowWall> walls = m_in.walls;
    // Biggest walls first, so where labels collide the bigger wall keeps its label. The sort works
    // on a copy and leaves the input's order alone.
    std::stable_sort(walls.begin(), walls.end(), [](const FlowWall &a, const FlowWall &b) { return a.quantity > b.quantity; });
    QList<double> labelled;
    const double xr = plot.right() - layout.depthWidth;
    canvas.setRenderHint(QPainter::Antialiasing, true);
    for (const FlowWall &wall : std::as_const(walls)) {
        const double yc = layout.y(double(wall.peak) + g / 2);
        if (yc < plot.top() + 3 || yc > plot.bottom() - 3)
            continue;
        const QColor colour = wall.bid ? buy() : sell();
        // A recent wall is stretched to at least 60 px so that it can be seen, as far as the
        // plot's left edge allows. With the column at 900, a start at 880 moves to 840.
        const double xs = std::max(std::min(v.x(wall.since), xr - 60), plot.left());
        const double yHigh = layout.y(double(wall.high));
        const double yLow = std::max(layout.y(double(wall.low)), yHigh + 1);
        canvas.fillRect(QRectF(QPointF(xs, yHigh), QPointF(xr, yLow)), flowAlpha(colour, 0.14));
        canvas.setPen(QPen(colour, 1.6));
        canvas.drawLine(QPointF(xs, yc), QPointF(xr, yc));
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(colour);
        canvas.drawEllipse(QPointF(xs, yc), 2.6, 2.6);
        canvas.setBrush(Qt::NoBrush);
        // A label box is 16 px high, so centres 17 px apart leave a gap between two boxes.
        if (std::any_of(labelled.cbegin(), labelled.cend(), [&](double y) { return std::abs(y - yc) < 17; }))
            continue;
        labelled.append(yc);
        const QString side = wall.bid ? QStringLiteral("Bid") : QStringLiteral("Ask");
        const QString size = wallSize(wall.quantity);
        QString words = size;
        if (!m_in.small)
            words = plot.width() >= 520 ? QString(side + QStringLiteral(" wall  ") + size + QStringLiteral(" XAU"))
                                        : QString(side + u' ' + size);
        const auto label = FlowLabels::shared().get(words, colour, m_in.small ? 9 : 10, 700);
        // The box is 10 px wider than its text, which leaves 4 px between it and the depth column.
        const double xb = xr - label->width() - 14;
        if (xb < plot.left())
            continue;
        QPainterPath box;
        box.addRoundedRect(QRectF(QPointF(xb, yc - 8), QPointF(xb + label->width() + 10, yc + 8)), 3, 3);
        canvas.fillPath(box, flowAlpha(bg(), 0.94));
        canvas.strokePath(box, QPen(flowAlpha(colour, 0.9), 1));
        draw(canvas, *label, QPointF(xb + 5, yc - label->height() / 2));
    }
}

} // namespace dez::flow
