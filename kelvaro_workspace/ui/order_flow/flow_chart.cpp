#include "kelvaro_workspace/ui/order_flow/flow_chart.h"

#include "kelvaro_workspace/core/order_flow/flow_formats.h"
#include "kelvaro_workspace/core/order_flow/flow_readers.h"
#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace dez::flow {

namespace {
bool darkTheme(const QWidget *widget)
{
    return widget->palette().color(QPalette::Window).lightness() < 128;
}
} // namespace

FlowChart::FlowChart(OrderFlowController *controller, bool compact, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_compact(compact)
{
    setObjectName(QStringLiteral("flow-chart"));
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setMinimumSize(120, 120);
}

double FlowChart::barWidthFor(double plotWidth) const
{
    return flowBarWidthFor(plotWidth, m_controller->settings());
}

double FlowChart::depthWidthFor(double plotWidth) const
{
    if (!m_controller->settings().walls || plotWidth < 220)
        return 0;
    if (m_compact)
        return 26;
    return plotWidth >= 460 ? 54 : 34;
}

double FlowChart::liveGapFor(double plotWidth) const
{
    const double d = depthWidthFor(plotWidth);
    if (m_compact)
        return d + 14;
    if (d != 0)
        return plotWidth >= 460 ? d + 104 : d + 46;
    return 44;
}

qint64 FlowChart::liveRightAt(double barWidth, double plotWidth) const
{
    const FlowSeries &series = m_controller->series();
    const qint64 tf = std::max<qint64>(series.timeframe() > 0 ? series.timeframe() : m_controller->settings().timeframe, 1);
    qint64 base = 0;
    if (const auto newest = series.newest()) {
        base = newest->at;
    } else {
        const qint64 at = flowTruncateOrZero(flowNum(m_controller->snapshot().value_or(QJsonObject()).value(u"at")));
        base = at / tf * tf;
    }
    const qint64 k = std::clamp<qint64>(qint64(std::ceil(liveGapFor(plotWidth) / barWidth)), 1, 60);
    return base + tf * (k + 1);
}

qint64 FlowChart::rightAt(double barWidth, double plotWidth) const
{
    if (const auto pinned = m_controller->pinnedTo())
        return *pinned;
    return liveRightAt(barWidth, plotWidth);
}

void FlowChart::panTime(double dx, double barWidth, double plotWidth)
{
    const double tf = double(std::max<qint64>(m_controller->settings().timeframe, 1));
    const qint64 live = liveRightAt(barWidth, plotWidth);
    const double from = double(m_controller->pinnedTo().value_or(live));
    const double r = from - dx / barWidth * tf;
    if (r >= double(live))
        m_controller->setPinnedTo(std::nullopt);
    else
        m_controller->setPinnedTo(std::llround(r));
}

void FlowChart::zoom(double factor, double width)
{
    FlowSettings &settings = m_controller->settings();
    settings.setWidthFor(settings.mode, width * factor);
}

void FlowChart::rebuild()
{
    if (!m_controller || m_controller->isDisposed())
        return;
    const FlowSettings &settings = m_controller->settings();
    const QSizeF size(width(), height());
    const double w = std::max(size.width() - FlowLayout::kPriceColumn, 40.0);
    const double barWidth = barWidthFor(w);
    const QJsonObject snapshot = m_controller->snapshot().value_or(QJsonObject());

    FlowLayout::Inputs in;
    in.compact = m_compact;
    in.rowsMode = settings.mode != u"heatmap" && barWidth >= 14;
    in.right = rightAt(barWidth, w);
    in.barWidth = barWidth;
    in.depthWidth = depthWidthFor(w);
    in.stretch = m_priceStretch;
    in.size = size;
    in.strong = flowSelectedStrongLevels(snapshot, settings);
    if (settings.mode != u"footprint") {
        const qint64 heatGroup = m_controller->series().heatGroup();
        for (const FlowWall &wall : m_controller->walls())
            in.fit.append(double(wall.peak) + (heatGroup > 2 ? double(heatGroup) / 2 : 0));
    }
    // A price picked in a panel sits in the vertical middle of the plot.
    if (m_controller->priceRevision() != m_priceRevision) {
        m_priceRevision = m_controller->priceRevision();
        if (const auto shown = m_controller->shownPrice(); shown && !m_compact) {
            in.offset = 0;
            const FlowLayout centred = FlowLayout::compute(in, m_controller->series(), settings);
            m_priceOffset = (*shown - (centred.low + centred.high) / 2) * centred.plot.height() /
                            (centred.high - centred.low);
        }
    }
    in.offset = m_priceOffset;
    m_layout = FlowLayout::compute(in, m_controller->series(), settings);
    request(*m_layout);
    update();
}

void FlowChart::request(const FlowLayout &layout)
{
    const double w = layout.plot.width();
    const double b = layout.viewport.barWidth;
    const int bars = std::clamp(int(std::ceil(std::ceil(w / b) * 1.6 + 10)), 3, 300);
    const int priceRows = b >= 56 ? 400 : b >= 14 ? 200 : 60;
    const FlowSettings &settings = m_controller->settings();
    const bool rows = b >= 14 || (settings.bubbles && settings.mode != u"footprint");
    const int heatColumns = std::clamp(int(std::lround(w / 3)), 60, 600);
    const bool due = m_firstRequest || m_controller->viewBarCount() != bars || m_controller->viewPriceRows() != priceRows ||
                     m_controller->viewRows() != rows || std::abs(m_controller->viewHeatColumns() - heatColumns) > 30 ||
                     m_controller->pinnedTo() != m_lastPin;
    const QPointer<FlowChart> self(this);
    if (due) {
        m_firstRequest = false;
        m_lastPin = m_controller->pinnedTo();
        // Written after this frame: the controller notifies, and a notice inside a build would build again.
        QTimer::singleShot(0, this, [self, bars, priceRows, rows, heatColumns] {
            if (!self || !self->m_controller || self->m_controller->isDisposed())
                return;
            self->m_controller->setViewBarCount(bars);
            self->m_controller->setViewPriceRows(priceRows);
            self->m_controller->setViewRows(rows);
            self->m_controller->setViewHeatColumns(heatColumns);
            self->m_controller->requestView();
        });
    }
    if (!m_compact && m_controller->viewport() != std::optional(layout.viewport)) {
        const FlowViewport viewport = layout.viewport;
        QTimer::singleShot(0, this, [self, viewport] {
            if (self && self->m_controller && !self->m_controller->isDisposed())
                self->m_controller->setViewport(viewport);
        });
    }
}

void FlowChart::paintEvent(QPaintEvent *)
{
    if (!m_layout)
        return;
    const FlowPalette palette = FlowPalette::of(darkTheme(this));
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(palette.bg));
    QColor grid = QColor::fromRgba(palette.muted);
    grid.setAlphaF(0.35);
    painter.setPen(QPen(grid, 1));
    painter.drawRect(m_layout->plot.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.drawLine(QPointF(m_layout->plot.right(), 0), QPointF(m_layout->plot.right(), m_layout->plot.bottom()));
}

void FlowChart::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    rebuild();
}

void FlowChart::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_layout)
        return;
    m_dragFrom = event->position();
    m_dragScale = event->position().x() > m_layout->plot.right();
}

void FlowChart::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragFrom || !m_layout || !m_controller)
        return;
    const QPointF delta = event->position() - *m_dragFrom;
    m_dragFrom = event->position();
    if (m_dragScale) {
        // Dragging the price column down widens the visible span.
        m_priceStretch = std::clamp(m_priceStretch * std::exp(0.006 * delta.y()), 0.05, 20.0);
    } else {
        panTime(delta.x(), m_layout->viewport.barWidth, m_layout->plot.width());
        m_priceOffset += delta.y();
    }
    rebuild();
}

void FlowChart::mouseReleaseEvent(QMouseEvent *)
{
    if (m_dragFrom && !m_dragScale && m_controller)
        m_controller->changed();
    m_dragFrom.reset();
}

void FlowChart::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_layout && event->position().x() > m_layout->plot.right()) {
        m_priceOffset = 0;
        m_priceStretch = 1;
        rebuild();
    }
}

void FlowChart::wheelEvent(QWheelEvent *event)
{
    if (!m_layout || !m_controller)
        return;
    const QPointF delta = event->pixelDelta().isNull() ? QPointF(event->angleDelta()) / 1.2 : QPointF(event->pixelDelta());
    const double b = m_layout->viewport.barWidth;
    const double w = m_layout->plot.width();
    // Scrolling down (content up) pans like a drag; Qt's wheel delta is positive upwards.
    if (event->modifiers() & Qt::ShiftModifier)
        panTime(-delta.y(), b, w);
    else if (std::abs(delta.x()) > std::abs(delta.y()))
        panTime(-delta.x(), b, w);
    else
        zoom(std::exp(0.0015 * delta.y()), b);
    rebuild();
    m_controller->changed();
    event->accept();
}

} // namespace dez::flow
