#pragma once

#include "kelvaro_dez_next/terminal/chart_models.h"
#include "kelvaro_workspace/core/native_chart/view/chart_geometry.h"

#include <QList>
#include <QSizeF>

namespace dez::terminal {

// The coordinate system of the compact chart: which candles of the frame are in view, the price
// band they span and where a time or a price lands on the canvas. It keeps the workspace chart's
// layout (a 64-pixel price axis on the right, a 28-pixel time strip below, empty future slots
// right of the newest bar) without a fixed band or lookups. Built afresh for every layout.
class ChartGeometry {
public:
    static constexpr double kAxisWidth = dez::ChartGeometry::kAxisWidth;
    static constexpr double kTimeHeight = dez::ChartGeometry::kTimeHeight;

    // bars oldest first with strictly increasing times, as the frame parser gives them.
    ChartGeometry(QList<Bar> bars, QSizeF size, double visibleBars, double rightOffset);

    // The largest useful rightOffset: the oldest bar in the leftmost slot.
    static double maximumOffset(qsizetype barCount, QSizeF size, double visibleBars);

    const QList<Bar> &bars() const { return m_bars; }
    QSizeF size() const { return m_frame.size(); }
    double visibleBars() const { return m_frame.visibleCount(); }
    double rightOffset() const { return m_frame.rightOffset(); }
    int start() const { return m_frame.start(); }
    int end() const { return m_frame.end(); }
    const QList<Bar> &visible() const { return m_visible; }
    double min() const { return m_frame.min(); }
    double max() const { return m_frame.max(); }

    double width() const { return m_frame.width(); }
    double height() const { return m_frame.height(); }
    double step() const { return m_frame.step(); }
    double x(double time) const { return m_frame.x(time); }
    double y(double price) const { return m_frame.y(price); }
    // The workspace chart's own geometry, for the painters the two charts share.
    const dez::ChartGeometry &frame() const { return m_frame; }
    // True while the newest bar is in view.
    bool showsNewest() const { return m_frame.end() == m_bars.size(); }

private:
    QList<Bar> m_bars;
    dez::ChartGeometry m_frame;
    QList<Bar> m_visible;
};

} // namespace dez::terminal
