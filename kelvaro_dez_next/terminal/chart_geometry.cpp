#include "kelvaro_dez_next/terminal/chart_geometry.h"

namespace dez::terminal {

namespace {
// The engine's candles carry a volume the compact chart does not keep; the mapping never reads it.
QList<dez::Bar> engineBars(const QList<Bar> &bars)
{
    QList<dez::Bar> out;
    out.reserve(bars.size());
    for (const Bar &b : bars)
        out.append(dez::Bar{b.time, b.open, b.high, b.low, b.close, 0});
    return out;
}
} // namespace

ChartGeometry::ChartGeometry(QList<Bar> bars, QSizeF size, double visibleBars, double rightOffset)
    : m_bars(std::move(bars))
    , m_frame(engineBars(m_bars), size, visibleBars, rightOffset)
    , m_visible(m_bars.mid(m_frame.start(), m_frame.end() - m_frame.start()))
{
}

double ChartGeometry::maximumOffset(qsizetype barCount, QSizeF size, double visibleBars)
{
    return dez::ChartGeometry::maximumOffset(barCount, size, visibleBars);
}

} // namespace dez::terminal
