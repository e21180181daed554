#include "kelvaro_workspace/ui/terminal/terminal_painted_chart.h"

#include "kelvaro_workspace/core/native_chart/overlay_map/native_chart_painter.h"
#include "kelvaro_workspace/core/native_chart/view/chart_geometry.h"

#include <QPainter>

namespace dez {

TerminalPaintedChart::TerminalPaintedChart(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("terminal-painted-chart"));
}

void TerminalPaintedChart::setData(TerminalPaintedChartData data)
{
    m_data = std::move(data);
    update();
}

void TerminalPaintedChart::paintEvent(QPaintEvent *)
{
    QPainter canvas(this);
    canvas.setRenderHint(QPainter::Antialiasing);
    const QSizeF area(size());
    ChartGeometry geometry(m_data.bars, area, m_data.visibleBars, m_data.rightOffset, m_data.prices);
    NativeChartPainterOptions options;
    options.labelExclusions = m_data.labelExclusions;
    options.precision = m_data.precision;
    options.tradePositions = m_data.positions;
    options.tradeHistory = m_data.history;
    const NativeChartPainter painter(std::move(geometry), m_data.chartData, m_data.preferences, m_data.drawings,
                                     std::nullopt, m_data.dark, font().family(), std::move(options));
    painter.paint(canvas, area);
}

} // namespace dez

#include "moc_terminal_painted_chart.cpp"
