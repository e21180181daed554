/*
 * Paints two thin strips under a shared time axis: cumulative delta as candles or a line, and a
 * value between -1 and 1 as two coloured areas around a centre line. On a controller signal a
 * visible strip's rebuild() gathers the state into a fresh painter, and shouldRepaint() against
 * the previous one decides whether to schedule a repaint. paintEvent() then draws from the painter
 * held and reads the cursor time at that moment, so a cursor move needs a repaint but no rebuild.
 * Hidden strips skip the work and catch up when shown.
 */
#include "kelvaro_workspace/ui/order_flow/flow_strips.h"

#include "kelvaro_workspace/core/order_flow/flow_formats.h"
#include "kelvaro_workspace/core/order_flow/flow_heat_image.h"
#include "kelvaro_workspace/core/order_flow/flow_readers.h"
#include "kelvaro_workspace/core/order_flow/flow_signals.h"
#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/order_flow/flow_cursor.h"
#include "kelvaro_workspace/ui/order_flow/flow_labels.h"
#include "kelvaro_workspace/ui/order_flow/flow_painter.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace dez::flow {

namespace {
constexpr qint64 kStripDay = 86400000;
// Day lines beyond this many would be closer than a pixel on any strip.
constexpr int kDayLines = 4096;

void stripLabel(QPainter &canvas, const QString &text, QPointF at, QColor colour, int weight = 600)
{
    FlowPainter::text(canvas, text, at, colour, 9, std::nullopt, false, weight);
}

bool sameViewport(const std::optional<FlowViewport> &a, const std::optional<FlowViewport> &b)
{
    return a == b;
}
} // namespace

// The vertical scale is fitted to the bars of the current view, so the same bar can change height
// as the view moves. With no usable bars nothing is drawn, not even the label.
void CvdPainter::paint(QPainter &canvas, QSizeF size, std::optional<double> cursor) const
{
    if (!m_in.viewport || !m_in.series)
        return;
    const FlowViewport &v = *m_in.viewport;
    // Written as a negation so that a NaN width is turned away too.
    if (v.timeframe <= 0 || !(v.barWidth > 0))
        return;
    const qint64 leftAt = v.leftAt();
    QList<FlowBar> bars;
    // One timeframe more on each side takes in bars cut by the edges and lets the line run out of
    // view; the clip below trims the excess.
    for (const FlowBar &bar : m_in.series->range(leftAt - v.timeframe, v.rightAt + v.timeframe)) {
        // Bars of these two kinds are left out altogether, so the thin line joins their neighbours
        // directly.
        if (bar.kind != u"unavailable" && bar.kind != u"empty")
            bars.append(bar);
    }
    if (bars.isEmpty())
        return;
    const double h = size.height();
    struct Candle {
        double x = 0;
        double open = 0;
        double close = 0;
        double high = 0;
        double low = 0;
    };
    QList<Candle> candles;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (const FlowBar &bar : std::as_const(bars)) {
        const double delta = bar.delta();
        // Without a recorded extreme the bar's own delta stands in: open 100 and delta -30 give a
        // largest of 0 and a smallest of -30, so with a close of 70 the candle runs from 100 down
        // to 70.
        const double largest = bar.maxDelta.value_or(delta > 0 ? delta : 0);
        const double smallest = bar.minDelta.value_or(delta < 0 ? delta : 0);
        Candle c{v.x(bar.at), bar.cvdOpen, bar.cvd, 0, 0};
        // Taking the close into account keeps the wick at least as long as the body's closing end,
        // even if the recorded extremes fall short of it.
        c.high = std::max(c.close, c.open + largest);
        c.low = std::min(c.close, c.open + smallest);
        lo = std::min(lo, c.low);
        hi = std::max(hi, c.high);
        candles.append(c);
    }
    // The floor avoids a division by zero when all values are equal; they then all lie on the
    // bottom line.
    const double span = std::max(hi - lo, 0.000000001);
    // The lowest value lands 5 pixels above the bottom and the highest at 18, below the labels. A
    // strip 73 high uses 68 up to 18.
    const auto y = [&](double value) { return (h - 5) - (value - lo) / span * (h - 23); };

    canvas.save();
    canvas.setClipRect(QRectF(QPointF(v.left, 0), QPointF(v.right, h)));
    canvas.setRenderHint(QPainter::Antialiasing, true);
    const double w = v.barWidth;
    // Bars narrower than 5 pixels are drawn as a line through their closes.
    if (w >= 5) {
        for (const Candle &c : std::as_const(candles)) {
            const QColor colour = c.close >= c.open ? m_in.buy : m_in.sell;
            canvas.setPen(QPen(flowAlpha(colour, 0.8), 1));
            canvas.drawLine(QPointF(c.x + w / 2, y(c.high)), QPointF(c.x + w / 2, y(c.low)));
            const double top = y(std::max(c.open, c.close));
            // A body is at least one pixel high, so a bar that closes where it opened still shows.
            const double bottom = std::max(y(std::min(c.open, c.close)), top + 1);
            canvas.fillRect(QRectF(QPointF(c.x + w * 0.2, top), QPointF(c.x + w * 0.8, bottom)), flowAlpha(colour, 0.85));
        }
    } else {
        QPainterPath line;
        for (qsizetype i = 0; i < candles.size(); ++i) {
            const QPointF p(candles.at(i).x + w / 2, y(candles.at(i).close));
            if (i == 0)
                line.moveTo(p);
            else
                line.lineTo(p);
        }
        canvas.strokePath(line, QPen(m_in.buy, 1.6));
    }
    const QPen faint(flowAlpha(m_in.text, 0.25), 0.7);
    canvas.setPen(faint);
    // This is the first day boundary strictly after the left edge; a view that starts exactly on
    // one draws no line there.
    const qint64 firstDay = flowFloorDiv(leftAt, kStripDay) * kStripDay + kStripDay;
    const int days = flowRunLength(double(firstDay), double(v.rightAt), double(kStripDay), kDayLines, false);
    for (int i = 0; i < days; ++i) {
        const std::optional<qint64> t = flowRunMember(firstDay, i, kStripDay);
        if (!t || *t >= v.rightAt)
            break;
        canvas.drawLine(QPointF(v.x(*t), 18), QPointF(v.x(*t), h - 5));
    }
    if (cursor && *cursor >= double(leftAt) && *cursor < double(v.rightAt)) {
        // The cursor snaps to its bar: with a timeframe of 60000, time 125000 goes back to 120000,
        // and half a bar width then centres the line in that slot.
        const qint64 start = flowFloorDiv(qint64(std::floor(*cursor)), v.timeframe) * v.timeframe;
        const double x = v.x(start) + w / 2;
        canvas.setPen(QPen(flowAlpha(m_in.text, 0.35), 0.7));
        canvas.drawLine(QPointF(x, 18), QPointF(x, h - 5));
    }
    // The clip has to go before the labels are drawn, as they are placed from the strip's own left
    // edge and not from the viewport's.
    canvas.restore();

    stripLabel(canvas, QStringLiteral("CVD"), QPointF(8, 4), flowAlpha(m_in.text, 0.6));
    // This is the last usable bar of the fetched range, so the number follows the view when it is
    // scrolled back.
    const double cvd = bars.last().cvd;
    stripLabel(canvas, flowCell(cvd, flowQuantityStep(m_in.snapshot)), QPointF(34, 4), cvd >= 0 ? m_in.buy : m_in.sell);
    if (size.width() > 300)
        stripLabel(canvas,
                   QStringLiteral("cumulative delta  ·  starts again ") +
                       (m_in.utc ? QStringLiteral("00:00 UTC") : QStringLiteral("07:00")),
                   QPointF(80, 4), flowAlpha(m_in.text, 0.45), 400);
}

bool CvdPainter::shouldRepaint(const CvdPainter &previous) const
{
    // Both painters may point at the same live series, so comparing the pointers would not show
    // new bars; the revision noted at rebuild time does.
    return m_in.barsRevision != previous.m_in.barsRevision || !sameViewport(m_in.viewport, previous.m_in.viewport) ||
           m_in.text != previous.m_in.text || m_in.utc != previous.m_in.utc;
}

// The time span comes from the viewport if there is one, otherwise from barSpan with fixed margins
// of 10 pixels on the left and 68 on the right. Without either, nothing is drawn.
void ImbalancePainter::paint(QPainter &canvas, QSizeF size, std::optional<double> cursor) const
{
    const double h = size.height();
    double start = 0;
    double end = 0;
    double left = 0;
    double width = 0;
    if (m_in.viewport) {
        const FlowViewport &v = *m_in.viewport;
        if (v.timeframe <= 0 || !(v.barWidth > 0))
            return;
        start = double(v.leftAt());
        end = double(v.rightAt);
        left = v.left;
        width = v.right - v.left;
    } else {
        if (!m_in.barSpan)
            return;
        start = m_in.barSpan->first;
        end = m_in.barSpan->second;
        left = 10;
        width = size.width() - 78;
    }
    // One bar without a timeframe gives no time span to spread the points over.
    if (!(end > start))
        return;
    // Halfway between 18 and h - 5, the band the curve may use: 43 for a strip 73 high.
    const double c = (h - 5 + 18) / 2;
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.setPen(QPen(flowAlpha(m_in.text, 0.22), 0.7));
    canvas.drawLine(QPointF(left, c), QPointF(left + width, c));

    QList<QPointF> placed;
    for (const auto &[t, value] : m_in.points) {
        if (double(t) < start || double(t) > end)
            continue;
        const double x = left + (double(t) - start) / (end - start) * width;
        // Values beyond -1 and 1 are held at the band's edges. At height 73, 1 gives y = 18, 0.5
        // gives 30.5 and -1 gives 68.
        placed.append(QPointF(x, c - (h - 23) / 2 * std::clamp(value, -1.0, 1.0)));
    }
    if (!placed.isEmpty()) {
        // Each pass flattens the points of the other side onto the centre line, so one closed path
        // per colour fills only its own half.
        for (const bool bids : {true, false}) {
            QPainterPath area;
            area.moveTo(placed.first().x(), c);
            for (const QPointF &p : std::as_const(placed))
                area.lineTo(p.x(), bids ? std::min(p.y(), c) : std::max(p.y(), c));
            area.lineTo(placed.last().x(), c);
            area.closeSubpath();
            canvas.fillPath(area, flowAlpha(bids ? m_in.buy : m_in.sell, 0.22));
        }
        QPainterPath line;
        line.moveTo(placed.first());
        for (qsizetype i = 1; i < placed.size(); ++i)
            line.lineTo(placed.at(i));
        canvas.strokePath(line, QPen(flowAlpha(m_in.text, 0.8), 1.2));
    }
    // Unlike in the other strip, the cursor is not snapped to a bar; it uses the same mapping as
    // the points.
    if (cursor && *cursor >= start && *cursor < end) {
        const double x = left + (*cursor - start) / (end - start) * width;
        canvas.setPen(QPen(flowAlpha(m_in.text, 0.35), 0.7));
        canvas.drawLine(QPointF(x, 18), QPointF(x, h - 5));
    }
    const QColor faded = flowAlpha(m_in.text, 0.6);
    stripLabel(canvas, QStringLiteral("BOOK"), QPointF(8, 4), faded);
    // Size and weight must match what stripLabel() draws with. The text starts at 8, so adding 16
    // to its width leaves a gap of 8 before the state.
    const double bookWidth = FlowLabels::shared().get(QStringLiteral("BOOK"), faded, 9, 600)->width();
    QString state = QStringLiteral("waiting for depth");
    QColor colour = faded;
    if (!m_in.points.isEmpty()) {
        // The newest point held is shown, even if it lies outside the drawn span. Values strictly
        // between -0.005 and 0.005 stay faded.
        const double value = m_in.points.last().second;
        state = flowImbalanceLabel(value);
        colour = value >= 0.005 ? m_in.buy : value <= -0.005 ? m_in.sell : faded;
    }
    stripLabel(canvas, state, QPointF(bookWidth + 16, 4), colour);
}

bool ImbalancePainter::shouldRepaint(const ImbalancePainter &previous) const
{
    const auto &a = m_in.points;
    const auto &b = previous.m_in.points;
    // Only the count and the last point are compared, so the cost doesn't grow with the series.
    // The size test comes first: once it passes, a non-empty a means b.last() exists too.
    return a.size() != b.size() || (!a.isEmpty() && a.last() != b.last()) ||
           !sameViewport(m_in.viewport, previous.m_in.viewport) || m_in.barSpan != previous.m_in.barSpan ||
           m_in.text != previous.m_in.text;
}

// Controller and cursor may each be null. No painter is built here; the first one comes from
// showEvent() or from a refresh while visible.
FlowStrip::FlowStrip(OrderFlowController *controller, FlowCursor *cursor, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_cursor(cursor)
{
    if (controller) {
        connect(controller, &OrderFlowController::updated, this, &FlowStrip::refresh);
        connect(controller, &OrderFlowController::viewportChanged, this, &FlowStrip::refresh);
    }
    if (cursor)
        connect(cursor, &FlowCursor::changed, this, qOverload<>(&QWidget::update));
}

void FlowStrip::refresh()
{
    if (isVisible())
        rebuild();
}

void FlowStrip::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Makes up for the updates that refresh() passed over while the strip was hidden.
    rebuild();
}

std::optional<double> FlowStrip::cursorTime() const
{
    return m_cursor ? m_cursor->value() : std::nullopt;
}

FlowCvd::FlowCvd(OrderFlowController *controller, FlowCursor *cursor, QWidget *parent)
    : FlowStrip(controller, cursor, parent)
{
    setObjectName(QStringLiteral("flow-cvd"));
}

void FlowCvd::rebuild()
{
    if (!m_controller)
        return;
    const OrderFlowController &c = *m_controller;
    const DezTheme &theme = dezThemeOf(this);
    // The painter keeps a pointer to the controller's series, not a copy, so the series must
    // outlive it.
    auto next = std::make_unique<CvdPainter>(CvdPainter::Inputs{
        &c.series(), c.viewport(), theme.textColour(), QColor::fromRgba(quint32(c.settings().buyColor)),
        QColor::fromRgba(quint32(c.settings().sellColor)), c.snapshot().value_or(QJsonObject()), c.series().revision(),
        c.settings().timezone == u"UTC"});
    // The comparison has to happen before the move replaces the old painter. The new one is kept
    // even if no repaint is due, so that a later cursor repaint draws from current inputs.
    const bool repaint = !m_painter || next->shouldRepaint(*m_painter);
    m_painter = std::move(next);
    if (repaint)
        update();
}

void FlowCvd::paintEvent(QPaintEvent *)
{
    if (!m_painter)
        return;
    QPainter canvas(this);
    m_painter->paint(canvas, size(), cursorTime());
}

FlowImbalance::FlowImbalance(OrderFlowController *controller, FlowCursor *cursor, QWidget *parent)
    : FlowStrip(controller, cursor, parent)
{
    setObjectName(QStringLiteral("flow-imbalance"));
}

void FlowImbalance::rebuild()
{
    if (!m_controller)
        return;
    const OrderFlowController &c = *m_controller;
    const DezTheme &theme = dezThemeOf(this);
    // The setting is a 64-bit number of which the low 32 bits are the colour. It is used as it
    // stands on a dark theme and passed through flowTowardBlack otherwise.
    const auto tone = [&](qint64 argb) {
        const quint32 colour = quint32(argb & 0xFFFFFFFF);
        return QColor::fromRgba(theme.dark ? colour : flowTowardBlack(colour, 0.35));
    };
    ImbalancePainter::Inputs in;
    // With a viewport the points come from the series for that time range. Without one they come
    // from the snapshot, and barSpan is filled in to give the painter a time span.
    in.viewport = c.viewport();
    if (in.viewport)
        in.points = c.series().imbalance(in.viewport->leftAt() - c.series().heatSpan(), in.viewport->rightAt);
    else
        in.points = flowImbalanceSeries(c.snapshot());
    in.snapshot = c.snapshot().value_or(QJsonObject());
    if (!in.viewport)
        in.barSpan = flowVisibleTimeRange(c.snapshotBarTimes(), flowNum(in.snapshot.value(u"timeframe")));
    in.text = theme.textColour();
    in.buy = tone(c.settings().buyColor);
    in.sell = tone(c.settings().sellColor);
    auto next = std::make_unique<ImbalancePainter>(std::move(in));
    const bool repaint = !m_painter || next->shouldRepaint(*m_painter);
    m_painter = std::move(next);
    if (repaint)
        update();
}

void FlowImbalance::paintEvent(QPaintEvent *)
{
    if (!m_painter)
        return;
    QPainter canvas(this);
    m_painter->paint(canvas, size(), cursorTime());
}

} // namespace dez::flow

#include "moc_flow_strips.cpp"
