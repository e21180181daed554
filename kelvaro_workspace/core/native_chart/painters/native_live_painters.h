#pragma once

#include "kelvaro_workspace/core/chart_data/bar.h"
#include "kelvaro_workspace/core/native_chart/drawings/forecast.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace dez {

// The freehand stroke while the member still draws it, over the plot. The view appends to one
// point list and repaints this painter on every sample instead of rebuilding the chart.
class NativeLiveStroke {
public:
    NativeLiveStroke(QList<QPointF> points, QColor strokeColor, double strokeWidth, double opacity);

    // Fewer than two points paint nothing; the rest is simplified and stroked with round ends.
    void paint(QPainter &canvas, QSizeF size) const;
    bool shouldRepaint(const NativeLiveStroke &old) const;

private:
    QList<QPointF> m_points;
    QColor m_strokeColor;
    double m_strokeWidth;
    double m_opacity;
};

// One line of the broker position shown on the chart: its price's y, the centre of its label
// (stacked apart from the others) and whether the shown price differs from the broker's.
struct NativePositionLine {
    double lineY = 0;
    double labelY = 0;
    QColor color;
    bool moved = false;
    friend bool operator==(const NativePositionLine &, const NativePositionLine &) = default;
};

// The dashed entry and protection lines of the selected broker position, with short connectors
// to their labels at connectorX. The labels belong to the live-position layer.
class NativePositionLines {
public:
    NativePositionLines(QList<NativePositionLine> lines, double width, double height, double connectorX);

    void paint(QPainter &canvas, QSizeF size) const;
    bool shouldRepaint(const NativePositionLines &old) const;

private:
    QList<NativePositionLine> m_lines;
    double m_width;
    double m_height;
    double m_connectorX;
};

// The bars forecasts are scored against, each spanning its timeframe's interval. One entry is
// kept for the program's run: the same list (by identity) with the same timeframe, bar count and
// newest high, low and close gives back the same list. An unknown timeframe gives none and leaves
// the kept entry alone. User-interface thread only.
QList<NativeForecastBar> nativeForecastBars(const QList<Bar> &bars, const QString &timeframe);

} // namespace dez
