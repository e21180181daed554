/*
 * Draws the cursor layer of a chart from its own copy of the inputs, in stages that need more and
 * more to be present. The readout needs only a bar, the vertical line and its time need a cursor
 * inside the visible range, and the horizontal line, price label and tooltip also need a crosshair
 * inside the plot. paint() returns at the first stage whose need is not met. The bar lookup, the
 * line and the tooltip share one way of bringing a time down to its bar's start. The series is
 * borrowed by pointer and has to outlive the painter.
 */
#include "kelvaro_workspace/ui/order_flow/flow_crosshair_painter.h"

#include "kelvaro_workspace/core/order_flow/flow_formats.h"
#include "kelvaro_workspace/core/order_flow/flow_heat_image.h"
#include "kelvaro_workspace/core/order_flow/flow_readers.h"
#include "kelvaro_workspace/ui/order_flow/flow_labels.h"
#include "kelvaro_workspace/ui/order_flow/flow_painter.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace dez::flow {

namespace {
QColor faded(QColor colour, double alpha)
{
    colour.setAlphaF(alpha);
    return colour;
}

qint64 barStartOf(double time, qint64 tf)
{
    // floor() keeps times before zero in their own bar: with tf 1000, -250 gives -1000, where a
    // plain cast would give 0. tf must not be zero, which the callers ensure by raising it to at
    // least 1.
    return qint64(std::floor(time / double(tf))) * tf;
}
} // namespace

FlowCrosshairPainter::FlowCrosshairPainter(Inputs inputs) : m_in(std::move(inputs)) {}

// A cursor on a slot without a bar counts as no cursor: the newest bar with a price is taken, and
// failing that the newest one, so the readout does not go blank over a hole in the series.
std::optional<FlowBar> FlowCrosshairPainter::readoutBar() const
{
    if (!m_in.series)
        return std::nullopt;
    const qint64 tf = std::max<qint64>(m_in.layout.viewport.timeframe, 1);
    if (m_in.cursor) {
        const auto found = m_in.series->bars().find(barStartOf(*m_in.cursor, tf));
        if (found != m_in.series->bars().end())
            return found->second;
    }
    if (auto priced = m_in.series->newestPriced())
        return priced;
    return m_in.series->newest();
}

QList<std::pair<QString, QColor>> FlowCrosshairPainter::readout() const
{
    QList<std::pair<QString, QColor>> items;
    const std::optional<FlowBar> bar = readoutBar();
    if (!bar)
        return items;
    const FlowPalette palette = FlowPalette::of(m_in.dark);
    const QColor ink = QColor::fromRgba(palette.ink);
    const QColor muted = QColor::fromRgba(palette.muted);
    // The readout keeps the stored side colours on both themes.
    const QColor buy = QColor::fromRgba(quint32(m_in.settings.buyColor));
    const QColor sell = QColor::fromRgba(quint32(m_in.settings.sellColor));
    const qint64 tf = std::max<qint64>(m_in.layout.viewport.timeframe, 1);
    const QString &zone = m_in.settings.timezone;
    const std::optional<QJsonObject> snapshot(m_in.snapshot);
    const double step = flowQuantityStep(m_in.snapshot);
    items.append({QStringLiteral("Gold · ") + flowTf(tf), ink});
    if (!m_in.small)
        items.append({flowDay(double(bar->at), zone) + u' ' + flowTime(double(bar->at), zone, tf < 60000), muted});
    if (bar->kind == u"unavailable") {
        items.append({QStringLiteral("No recorded data"), muted});
        return items;
    }
    // open and the other prices are dereferenced below without a check of their own, so a bar
    // without a price has to leave here, with only its heading shown.
    if (!bar->hasPrice())
        return items;
    const double close = bar->close.value_or(0);
    const QColor side = close >= *bar->open ? buy : sell;
    items.append({QStringLiteral("O ") + flowPrice(*bar->open, snapshot), side});
    items.append({QStringLiteral("H ") + flowPrice(*bar->high, snapshot), side});
    items.append({QStringLiteral("L ") + flowPrice(*bar->low, snapshot), side});
    items.append({QStringLiteral("C ") + flowPrice(close, snapshot), side});
    if (!m_in.small)
        items.append({QStringLiteral("Vol ") + flowCell(bar->buy + bar->sell, step), muted});
    const double delta = bar->buy - bar->sell;
    // A tie counts as buy, here and in close against open. 12 bought and 15 sold gives -3 in the
    // sell colour.
    items.append({QStringLiteral("Δ ") + flowCell(delta, step), delta >= 0 ? buy : sell});
    if (!m_in.small) {
        items.append({QStringLiteral("CVD ") + flowCell(bar->cvd, step), bar->cvd >= 0 ? buy : sell});
        if (bar->vwap)
            items.append({QStringLiteral("VWAP ") + flowPrice(double(std::llround(*bar->vwap)), snapshot),
                          QColor::fromRgba(FlowPalette::kViolet)});
        if (bar->kind == u"summary")
            items.append({QStringLiteral("candle totals"), muted});
    }
    return items;
}

std::optional<QString> FlowCrosshairPainter::tooltip() const
{
    const FlowLayout &layout = m_in.layout;
    const QRectF plot = layout.plot;
    if (m_in.mode == u"footprint" || !m_in.crosshair || !m_in.series || !m_in.cursor)
        return std::nullopt;
    const QPointF p = *m_in.crosshair;
    if (!(p.x() >= plot.left() && p.x() < plot.right() && p.y() >= plot.top() && p.y() < plot.bottom()))
        return std::nullopt;
    const qint64 tf = std::max<qint64>(layout.viewport.timeframe, 1);
    const qint64 t = barStartOf(*m_in.cursor, tf);
    const double price = layout.priceAt(p.y());
    const std::optional<QJsonObject> snapshot(m_in.snapshot);
    const double step = flowQuantityStep(m_in.snapshot);
    if (m_in.settings.bubbles) {
        const double r = std::max(double(tf) / 8, 100.0);
        std::optional<FlowBubble> nearest;
        // This is a squared distance: a bubble counts when it is nearer than 15 px, and the strict
        // test below keeps the first of two equally near ones.
        double best = 225;
        // A bubble within 15 px of the pointer may belong to the bar beside the one under the
        // cursor, so both neighbours are searched.
        for (qint64 at : {t - tf, t, t + tf}) {
            const auto found = m_in.series->bars().find(at);
            if (found == m_in.series->bars().end())
                continue;
            for (const FlowBubble &bubble : found->second.bubbles) {
                // The target is the centre of a slice r ms wide. For one-second bars r is 125 ms,
                // so at 96 px a bar the centre is 6 px right of the bubble's time. The 0.5 on the
                // next line aims at the middle of the price row.
                const double bx = layout.viewport.x(bubble.at) + r / 2 / double(tf) * layout.viewport.barWidth;
                const double by = layout.y(double(bubble.price) + 0.5);
                const double d = (bx - p.x()) * (bx - p.x()) + (by - p.y()) * (by - p.y());
                if (d < best) {
                    best = d;
                    nearest = bubble;
                }
            }
        }
        if (nearest)
            return (nearest->buy ? QStringLiteral("Buy ↑") : QStringLiteral("Sell ↓")) + u' ' +
                   flowCell(nearest->quantity, step) + QStringLiteral(" XAU at ") +
                   flowPrice(double(nearest->price), snapshot);
    }
    // Reached when bubbles are off or none is near. floor() picks the whole-price row that holds
    // the pointer: 2650.7 belongs to row 2650.
    const std::optional<double> resting = m_in.series->restingAt(std::llround(*m_in.cursor), qint64(std::floor(price)));
    if (!resting)
        return std::nullopt;
    return QStringLiteral("Resting ") + flowXau(*resting) + QStringLiteral(" XAU");
}

void FlowCrosshairPainter::paint(QPainter &canvas)
{
    const FlowLayout &layout = m_in.layout;
    const FlowViewport &v = layout.viewport;
    const QRectF plot = layout.plot;
    const FlowPalette palette = FlowPalette::of(m_in.dark);
    const QColor bg = QColor::fromRgba(palette.bg);
    const QColor ink = QColor::fromRgba(palette.ink);
    canvas.setRenderHint(QPainter::Antialiasing, true);

    const auto items = readout();
    if (!items.isEmpty()) {
        const double size = m_in.small ? 9 : 10;
        const double limit = plot.right() - 8;
        double s = 0;
        QList<std::pair<double, int>> placed;
        for (int i = 0; i < items.size(); ++i) {
            const double w = FlowLabels::shared().get(items.at(i).first, items.at(i).second, size, 500)->width();
            // Items go in order until one does not fit, and later shorter ones are not tried, so
            // what shows is a run from the start. Widths of 40 and 30 land at x = 8 and 58.
            if (s + 8 + w > limit)
                break;
            placed.append({8 + s, i});
            s += w + 10;
        }
        QPainterPath box;
        box.addRoundedRect(QRectF(QPointF(3, 2), QPointF(s + 9, m_in.small ? 17 : 19)), 3, 3);
        canvas.fillPath(box, faded(bg, 0.82));
        for (const auto &[x, i] : std::as_const(placed))
            FlowPainter::text(canvas, items.at(i).first, QPointF(x, 6), items.at(i).second, size, std::nullopt, false, 500);
    }

    if (!m_in.cursor || *m_in.cursor < double(v.leftAt()) || *m_in.cursor > double(v.rightAt))
        return;
    const qint64 tf = std::max<qint64>(v.timeframe, 1);
    const qint64 t = barStartOf(*m_in.cursor, tf);
    // The line stands in the middle of the bar, not at the exact cursor time: 48 px past the bar's
    // start for a 96 px bar.
    const double x = v.x(t) + double(tf) / 2 / double(tf) * v.barWidth;
    const QPen line(faded(ink, 0.4), 0.7);
    canvas.setPen(line);
    canvas.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    const QString time = flowTime(double(t), m_in.settings.timezone, tf < 60000);
    const auto timeLabel = FlowLabels::shared().get(time, bg, 9, 600);
    const QRectF timeBox(x - (timeLabel->width() + 10) / 2, plot.bottom() + 9 - 7.5, timeLabel->width() + 10, 15);
    QPainterPath timePath;
    timePath.addRoundedRect(timeBox, 2, 2);
    canvas.fillPath(timePath, faded(ink, 0.85));
    FlowPainter::text(canvas, time, QPointF(timeBox.left() + 5, timeBox.top() + 2), bg, 9, std::nullopt, false, 600);

    if (!m_in.crosshair)
        return;
    const QPointF p = *m_in.crosshair;
    if (!(p.x() >= plot.left() && p.x() < plot.right() && p.y() >= plot.top() && p.y() < plot.bottom()))
        return;
    canvas.setPen(line);
    canvas.drawLine(QPointF(plot.left(), p.y()), QPointF(plot.right(), p.y()));
    const QString price = flowPrice(double(std::llround(layout.priceAt(p.y()))), std::optional<QJsonObject>(m_in.snapshot));
    QPainterPath priceBox;
    priceBox.addRoundedRect(QRectF(QPointF(plot.right() + 1, p.y() - 9), QPointF(plot.right() + 63, p.y() + 9)), 2, 2);
    canvas.fillPath(priceBox, faded(ink, 0.85));
    const auto priceLabel = FlowLabels::shared().get(price, bg, 10, 600);
    FlowPainter::text(canvas, price, QPointF(plot.right() + 5, p.y() - priceLabel->height() / 2), bg, 10, std::nullopt,
                      false, 600);

    if (const auto tip = tooltip()) {
        const auto label = FlowLabels::shared().get(*tip, ink, 9, 500);
        const double w = label->width();
        // Near the right edge the box shifts left rather than leave the plot: with the edge at
        // 1000 and a 100 px label, a pointer at 950 gets x0 = 888 instead of 962, and the box ends
        // at 996.
        const double x0 = std::min(p.x() + 12, plot.right() - w - 12);
        QPainterPath tipBox;
        tipBox.addRoundedRect(QRectF(QPointF(x0, p.y() - 22), QPointF(x0 + w + 8, p.y() - 7)), 2, 2);
        canvas.fillPath(tipBox, faded(bg, 0.92));
        FlowPainter::text(canvas, *tip, QPointF(x0 + 4, p.y() - 20), ink, 9, std::nullopt, false, 500);
    }
}

} // namespace dez::flow
