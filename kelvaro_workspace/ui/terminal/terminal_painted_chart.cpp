/*
 * Paints the data last handed to setData and turns mouse input into calls on the page state; the
 * widget changes no view value itself. Painting reads that data, while input reads the state's
 * live view through geometry(), so a gesture can run ahead of what is on screen until the next
 * setData. A left press stays undecided until it either moves far enough to become a drag
 * (scaleStart, scaleUpdate, then scaleEnd) or is released as a tap. A wheel turn runs the same
 * three calls within one event.
 */
#include "kelvaro_workspace/ui/terminal/terminal_painted_chart.h"

#include "kelvaro_workspace/core/native_chart/overlay_map/chart_annotations.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/native_chart_painter.h"
#include "kelvaro_workspace/core/native_chart/view/chart_geometry.h"
#include "kelvaro_workspace/core/terminal/workspace_terminal_page_state.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <cmath>

namespace dez {

namespace {

// One notch of the wheel is a pinch of this factor.
constexpr double kPaintedWheelStep = 1.1;

} // namespace

QList<QRectF> terminalLabelExclusions(const TerminalLabelExclusionInputs &in)
{
    // Compact height wins over indicator labels: with both set the corner is 32 high, not 112.
    const double top = in.compactHeight ? 32 : (in.indicatorLabels ? 112 : 44);
    QList<QRectF> out{QRectF(0, 0, 182, top)};
    // Until the panel says where it lies, the place it opens at, above the bottom right corner.
    if (in.narrow && in.tradeDockVisible)
        out.append(in.tradePanel.isEmpty() ? QRectF(in.area.width() - 264, in.area.height() - 245, 254, 220)
                                           : in.tradePanel);
    return out;
}

TerminalPaintedChart::TerminalPaintedChart(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("terminal-painted-chart"));
    setMouseTracking(false);
}

void TerminalPaintedChart::setData(TerminalPaintedChartData data)
{
    m_data = std::move(data);
    update();
}

ChartGeometry TerminalPaintedChart::geometry() const
{
    // The bars and the size are the widget's own in both cases; only the zoom, the offset and the
    // price range switch to the state's values once there is one.
    if (!m_state)
        return ChartGeometry(m_data.bars, QSizeF(size()), m_data.visibleBars, m_data.rightOffset, m_data.prices);
    return ChartGeometry(m_data.bars, QSizeF(size()), m_state->visibleBars(), m_state->rightOffset(),
                         m_state->priceRange());
}

QList<ChartAnnotation> TerminalPaintedChart::labels(const ChartGeometry &geometry) const
{
    return chartAnnotations(geometry, objects(m_data.chartData.value(u"overlays")), m_data.dark, m_data.labelExclusions,
                            font().family());
}

void TerminalPaintedChart::paintEvent(QPaintEvent *)
{
    QPainter canvas(this);
    canvas.setRenderHint(QPainter::Antialiasing);
    const QSizeF area(size());
    // Built from m_data and not from geometry(), so that the view, the crosshair and the drawings
    // of one frame come from the same setData call.
    ChartGeometry geometry(m_data.bars, area, m_data.visibleBars, m_data.rightOffset, m_data.prices);
    NativeChartPainterOptions options;
    options.labelExclusions = m_data.labelExclusions;
    options.precision = m_data.precision;
    options.tradePositions = m_data.positions;
    options.tradeHistory = m_data.history;
    // A copy for the readout below, since the original is moved into the painter.
    const ChartGeometry shown = geometry;
    const NativeChartPainter painter(std::move(geometry), m_data.chartData, m_data.preferences, m_data.drawings,
                                     m_data.crosshair, m_data.dark, font().family(), std::move(options));
    painter.paint(canvas, area);
    if (!m_data.crosshair || m_data.bars.isEmpty())
        return;
    // The crosshair box: the label under the crosshair, else the candle's prices.
    const QString text = m_data.crosshairValue.value_or(shown.detail(*m_data.crosshair));
    QFont small = font();
    small.setPointSizeF(10);
    canvas.setFont(small);
    const double widest = std::max(shown.width() - 16, 40.0);
    const QRectF measured = canvas.fontMetrics().boundingRect(QRect(0, 0, int(widest) - 20, 2000),
                                                              Qt::TextWordWrap, text);
    // The bottom edge stays 30 above the widget's and the box grows upwards: text 28 high in a
    // widget 500 high gives a box from 426 to 470. The extra 20 and 16 are the padding that the
    // text rectangle takes off again.
    const QRectF box(8, area.height() - 30 - measured.height() - 16, std::min(measured.width() + 20, widest),
                     measured.height() + 16);
    const DezTheme &theme = dezThemeOf(this);
    QPainterPath path;
    path.addRoundedRect(box, 10, 10);
    canvas.fillPath(path, theme.surface());
    canvas.setPen(theme.textColour());
    canvas.drawText(box.adjusted(10, 8, -10, -8), Qt::TextWordWrap, text);
}

void TerminalPaintedChart::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_state)
        m_state->setChartSize(QSizeF(size()));
}

void TerminalPaintedChart::mousePressEvent(QMouseEvent *event)
{
    if (!m_state || event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Its presence marks a press that this widget took, and a drag later starts from it.
    m_pressAt = event->position();
    m_dragging = false;
    m_state->pointerDown(event->position());
}

void TerminalPaintedChart::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_state || !m_pressAt || !(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    if (!m_dragging) {
        // Below the platform's drag distance the press stays a tap, so a slightly shaky click does
        // not pan.
        if ((event->position() - *m_pressAt).manhattanLength() < QApplication::startDragDistance())
            return;
        m_dragging = true;
        // Started at the press position, not the current one, so the state sees where the button
        // went down and the distance moved before the threshold still counts.
        m_state->scaleStart(geometry(), *m_pressAt, 1);
    }
    m_state->scaleUpdate(geometry(), event->position(), 1);
}

void TerminalPaintedChart::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_state || !m_pressAt || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_pressAt.reset();
    const ChartGeometry now = geometry();
    if (m_dragging) {
        m_dragging = false;
        m_state->scaleEnd(now);
        return;
    }
    // The labels are placed for the same geometry as the tap, so both agree on where things lie.
    m_state->tapChart(now, event->position(), labels(now));
}

void TerminalPaintedChart::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!m_state || event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    // Qt sends this event in place of a second press, so m_pressAt stays empty and the release
    // that follows is not taken as another tap.
    m_state->doubleTapChart();
}

void TerminalPaintedChart::wheelEvent(QWheelEvent *event)
{
    if (!m_state || m_data.bars.isEmpty())
        return QWidget::wheelEvent(event);
    const QPoint pixels = event->pixelDelta();
    // Pixel deltas win where the device reports them; 120 of either kind is one notch, so a scroll
    // of 30 pixels is a quarter notch. A purely sideways scroll gives 0 and ends below.
    const double notches = !pixels.isNull() ? pixels.y() / 120.0 : event->angleDelta().y() / 120.0;
    if (notches == 0)
        return;
    // A pinch about the pointer: two pointers, so no position line is taken.
    const ChartGeometry start = geometry();
    m_state->scaleStart(start, event->position(), 2);
    // One notch up gives 1.1, two give 1.21 and one down about 0.91, so turning back by the same
    // amount multiplies out to 1.
    m_state->scaleUpdate(start, event->position(), std::pow(kPaintedWheelStep, notches));
    // Read again because the update may have moved the state's view; start still holds the view
    // from before it.
    m_state->scaleEnd(geometry());
    event->accept();
}

} // namespace dez

#include "moc_terminal_painted_chart.cpp"
