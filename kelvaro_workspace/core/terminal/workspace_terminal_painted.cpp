// The page state's answers to pointer input on the painted chart: pan, zoom, the price axis, the
// crosshair, simple drawings and the position lines.

#include "kelvaro_workspace/core/terminal/workspace_terminal_page_state.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/chart_data/chart_history.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/chart_annotations.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/position_marks.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace dez {

const QString TerminalPageState::kDrawingColour = QStringLiteral("#0a84ff");

namespace {

constexpr double kLineReach = 14;      // pixels above or below a position line that still hit it
constexpr double kCloseReach = 26;     // the entry line's last pixels before the price axis close it
// Added on each side of a label's bounds, so a tap just beside the text still reads it.
constexpr double kLabelGrow = 5;
constexpr double kFewestBars = 15;
constexpr double kDaySeconds = 86400;

// The first tap is kept as time and price, not pixels, so it stays on the same spot of the chart
// if the view is panned or zoomed before the second tap.
QJsonObject paintedPoint(const ChartGeometry &geometry, QPointF point)
{
    const ChartPoint at = geometry.point(point);
    return QJsonObject{{QStringLiteral("time"), at.time}, {QStringLiteral("price"), at.price}};
}

} // namespace

// Positions are tried in list order, and levels in the order entry, stop, target. The first line
// within reach wins, even if a later one is nearer. The result carries the stored position, while
// its price is the one drawn, which may come from a pending change.
std::optional<PaintedTradeHit> TerminalPageState::tradeHit(const ChartGeometry &geometry, QPointF point,
                                                           bool protectionOnly)
{
    // Only an explicit false hides the positions; a missing preference leaves them active.
    if (object(m_prefs.value(u"manual")).value(u"showPositions") == QJsonValue(false) || point.x() < 0
        || point.x() > geometry.width())
        return std::nullopt;
    static const QStringList all{QStringLiteral("openPrice"), QStringLiteral("stopLoss"), QStringLiteral("takeProfit")};
    static const QStringList protection{QStringLiteral("stopLoss"), QStringLiteral("takeProfit")};
    const double min = geometry.min();
    const double max = geometry.max();
    const double height = geometry.height();
    const QJsonValue draftTicket = m_positionDraft ? object(m_positionDraft->value(u"position")).value(u"ticket")
                                                   : QJsonValue(QJsonValue::Undefined);
    for (qsizetype index = 0; index < m_openPositions.size(); ++index) {
        const QJsonObject &position = m_openPositions.at(index);
        // A pending change is drawn with its own stop and target, so it is hit there too.
        QJsonObject drawn = position;
        // Two missing tickets compare equal, so without the undefined check a draft without a
        // ticket would lend its levels to positions that have none.
        if (m_positionDraft && !draftTicket.isUndefined() && position.value(u"ticket") == draftTicket) {
            if (const std::optional<double> stop = number(m_positionDraft->value(u"stop")))
                drawn.insert(QStringLiteral("stopLoss"), *stop);
            if (const std::optional<double> target = number(m_positionDraft->value(u"target")))
                drawn.insert(QStringLiteral("takeProfit"), *target);
        }
        for (const QString &level : protectionOnly ? protection : all) {
            // Being first in the list matters: only that position gets a placeholder for a level
            // it lacks, which lets a stop be dragged into existence.
            const std::optional<double> price = positionChartPrice(drawn, level, index == 0, min, max);
            if (!price || *price <= 0)
                continue;
            // Prices grow upwards and pixels downwards: with 1900 to 2100 on 572 pixels, 2000
            // gives 572 - 0.5 * 572 = 286.
            const double line = height - (*price - min) / (max - min) * height;
            if (std::abs(line - point.y()) < kLineReach && !textValue(position.value(u"identifier"), QString()).isEmpty())
                return PaintedTradeHit{position, level, *price};
        }
    }
    return std::nullopt;
}

// Position lines come before the active tool, so a tap on one neither draws nor moves the
// crosshair.
void TerminalPageState::tapChart(const ChartGeometry &geometry, QPointF point, const QList<ChartAnnotation> &labels)
{
    if (m_closed || geometry.bars().isEmpty())
        return;
    if (const std::optional<PaintedTradeHit> hit = tradeHit(geometry, point)) {
        // On a plot 736 wide, closing starts at x 710. Stop and target lines give "modify" even
        // there.
        const bool close = hit->level == u"openPrice" && point.x() >= geometry.width() - kCloseReach;
        PositionActionOptions options;
        options.anchorY = geometry.y(hit->price);
        startDetached(positionAction(hit->position, close ? QStringLiteral("close") : QStringLiteral("modify"),
                                     options)); // a refused review changes nothing
        return;
    }
    if (m_activeTool == u"crosshair") {
        m_crosshair = point;
        // Cleared first, so a tap away from the labels does not keep the previous label's text.
        m_crosshairValue.reset();
        for (const ChartAnnotation &label : labels) {
            if (label.bounds.adjusted(-kLabelGrow, -kLabelGrow, kLabelGrow, kLabelGrow).contains(point)) {
                m_crosshairValue = textValue(label.overlay.value(u"text"), QString());
                break;
            }
        }
    } else if (m_activeTool == u"horizontal") {
        const ChartPoint at = geometry.point(point);
        m_nativeDrawings.append(QJsonObject{{QStringLiteral("kind"), QStringLiteral("line")},
                                            {QStringLiteral("time"), at.time},
                                            {QStringLiteral("price"), at.price},
                                            {QStringLiteral("to"), at.time + kDaySeconds},
                                            {QStringLiteral("color"), kDrawingColour}});
        m_activeTool = QStringLiteral("crosshair");
    } else if (!m_drawingDraft) {
        // Tools other than crosshair and horizontal need two taps; this one only stores the start.
        m_drawingDraft = paintedPoint(geometry, point);
    } else {
        // Values keep the order of the taps, so a trend can slope either way: tapping 1980 and
        // then 2040 stores 1980 as "top".
        const ChartPoint second = geometry.point(point);
        m_nativeDrawings.append(QJsonObject{
            {QStringLiteral("kind"), m_activeTool == u"box" ? QStringLiteral("box") : QStringLiteral("trend")},
            {QStringLiteral("from"), m_drawingDraft->value(u"time")},
            {QStringLiteral("to"), second.time},
            {QStringLiteral("top"), m_drawingDraft->value(u"price")},
            {QStringLiteral("bottom"), second.price},
            {QStringLiteral("color"), kDrawingColour}});
        m_drawingDraft.reset();
        m_activeTool = QStringLiteral("crosshair");
    }
    redraw();
}

// Gives up the fixed price range but keeps the candle count and the horizontal offset.
void TerminalPageState::doubleTapChart()
{
    if (m_closed)
        return;
    m_priceRange.reset();
    m_crosshair.reset();
    m_crosshairValue.reset();
    redraw();
}

// Takes a snapshot that scaleUpdate measures against. Each update is worked out from these start
// values, not from the previous update, so repeated calls do not add up.
void TerminalPageState::scaleStart(const ChartGeometry &geometry, QPointF focal, int pointers)
{
    // The last recorded pointer position decides which line is grabbed; distances are still
    // measured from the focal point.
    const QPointF hitPoint = m_lastPointer.value_or(focal);
    m_lineDrag = pointers == 1 ? tradeHit(geometry, hitPoint, true) : std::nullopt;
    m_gestureStartBars = m_visibleBars;
    m_gestureStartOffset = m_rightOffset;
    m_gestureStartX = focal.x();
    m_gestureStartY = focal.y();
    // Pixels per candle at the start, used to turn horizontal movement into candles.
    m_gestureStartStep = geometry.width() / geometry.visibleCount();
    m_gestureHeight = geometry.height();
    m_gestureStartRange = geometry.prices();
    m_gestureOnPriceAxis = m_gestureStartX >= geometry.width();
    m_gestureHadRange = m_priceRange.has_value();
}

// One gesture does one thing: drag a protection line, stretch the price axis, or pan and zoom the
// plot. A grabbed line takes precedence.
void TerminalPageState::scaleUpdate(const ChartGeometry &geometry, QPointF focal, double scale)
{
    if (m_closed)
        return;
    const double dx = focal.x() - m_gestureStartX;
    const double dy = focal.y() - m_gestureStartY;
    if (m_lineDrag) {
        m_lineDrag->price = geometry.point(focal).price;
    } else if (m_gestureOnPriceAxis) {
        // Dragging up a third of the height gives a factor of e, which narrows a span of 200 to
        // about 73.6; dragging down widens it.
        m_priceRange = m_gestureStartRange.zoom(std::exp(-dy / m_gestureHeight * 3));
        m_crosshair.reset();
        m_crosshairValue.reset();
    } else {
        const double count = double(geometry.bars().size());
        // With fewer candles than the lower bound the chart simply shows them all.
        m_visibleBars = std::max(std::min(m_gestureStartBars / scale, count), std::min(kFewestBars, count));
        // An empty history makes the count 0, so the starting value is restored.
        if (m_visibleBars <= 0)
            m_visibleBars = m_gestureStartBars;
        // Depends on the new candle count, so it must follow the zoom above.
        const double most = ChartGeometry::maximumOffset(geometry.bars().size(), geometry.size(), m_visibleBars);
        m_rightOffset = std::clamp(m_gestureStartOffset + dx / m_gestureStartStep, 0.0, most);
        // Small vertical wobble in a sideways pan must not replace the automatic range. Once a
        // range is fixed, even small movements follow the pointer.
        if (m_gestureHadRange || std::abs(dy) > 6 || std::abs(scale - 1) > 0.02) {
            // The anchor is the starting height as a fraction from the bottom: y 143 of 572 gives
            // 0.75.
            const PriceRange zoomed = m_gestureStartRange.zoom(scale, 1 - m_gestureStartY / m_gestureHeight);
            m_priceRange = zoomed.pan(dy, m_gestureHeight);
        }
        m_crosshair.reset();
        m_crosshairValue.reset();
    }
    redraw();
}

void TerminalPageState::scaleEnd(const ChartGeometry &geometry)
{
    if (m_closed)
        return;
    if (!m_lineDrag) {
        const qsizetype count = geometry.bars().size();
        // Older candles are requested once less than about one screenful remains: with a maximum
        // offset of 60 and 48 visible, from offset 12.
        if (count > 0
            && m_rightOffset >= ChartGeometry::maximumOffset(count, geometry.size(), m_visibleBars) - m_visibleBars)
            startDetached(older()); // its failure shows as the page's sentence
        return;
    }
    // Copied before the reset, because the request below still needs the position, level and
    // price.
    const PaintedTradeHit drag = *m_lineDrag;
    m_lineDrag.reset();
    redraw();
    PositionActionOptions options;
    options.anchorY = geometry.y(drag.price);
    options.level = drag.level;
    const bool stop = drag.level == u"stopLoss";
    // The side not dragged keeps the position's stored level. If it has none, the key is left out,
    // since QJsonObject does not store undefined values.
    options.protection = QJsonObject{
        {QStringLiteral("stop"), stop ? QJsonValue(drag.price) : drag.position.value(u"stopLoss")},
        {QStringLiteral("target"), stop ? drag.position.value(u"takeProfit") : QJsonValue(drag.price)}};
    startDetached(positionAction(drag.position, QStringLiteral("modify"), options)); // a refused review changes nothing
}

// Goes further than a double tap: it also restores 48 candles at offset 0, leaves history browsing
// and reloads.
void TerminalPageState::resetPaintedView()
{
    if (m_closed)
        return;
    m_browsingHistory = false;
    m_visibleBars = 48;
    m_rightOffset = 0;
    m_priceRange.reset();
    m_crosshair.reset();
    m_crosshairValue.reset();
    redraw();
    TerminalLoadFlags flags;
    flags.changed = true;
    startDetached(load(flags)); // the load keeps its failures in the state
}

void TerminalPageState::chartTool(const QString &tool)
{
    if (m_closed)
        return;
    m_activeTool = tool;
    // A start point set with one tool must not become the first corner of another tool's drawing.
    m_drawingDraft.reset();
    redraw();
}

} // namespace dez
