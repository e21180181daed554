#pragma once

#include "kelvaro_workspace/core/chart_data/bar.h"
#include "kelvaro_workspace/core/native_chart/view/chart_geometry.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <optional>

namespace dez {

struct ChartAnnotation;
class TerminalPageState;

// What the painted chart draws in one redraw of the terminal page.
struct TerminalPaintedChartData {
    QJsonObject chartData; // after study visibility
    QList<Bar> bars;
    QJsonObject preferences;
    QList<QJsonObject> drawings;
    QList<QJsonObject> positions;
    QList<QJsonObject> history;
    QList<QRectF> labelExclusions;
    bool dark = false;
    int precision = 5;
    double visibleBars = 100;
    double rightOffset = 0;
    std::optional<PriceRange> prices; // none: the automatic price scale
    std::optional<QPointF> crosshair;
    std::optional<QString> crosshairValue; // the label under the crosshair, in place of the candle readout
};

// What decides where the painted chart's labels keep out of the page's other controls.
struct TerminalLabelExclusionInputs {
    QSizeF area;                   // the chart area
    bool narrow = false;           // the quick-trade panel floats over the chart
    bool tradeDockVisible = false;
    QRectF tradePanel;             // where the floating panel lies; empty until it says
    bool compactHeight = false;
    bool indicatorLabels = false;
};

// The rectangles of the chart area the painted chart's labels avoid: the floating trade panel
// and the legend's corner at the top left.
QList<QRectF> terminalLabelExclusions(const TerminalLabelExclusionInputs &in);

// The terminal's chart where no chart identity exists (the sample workspace, no chart session yet):
// the overlay-map painter of the chart snapshot over the whole area. A drag pans (on the price axis
// it scales the prices; on a stop or target line it moves the line), the wheel zooms about the
// pointer, a click taps and a double click goes back to the automatic price range; the page state
// decides what each does.
class TerminalPaintedChart : public QWidget {
    Q_OBJECT
public:
    explicit TerminalPaintedChart(QWidget *parent = nullptr);

    // The state the input goes to; without one the chart only paints.
    void setState(TerminalPageState *state) { m_state = state; }
    void setData(TerminalPaintedChartData data);
    const TerminalPaintedChartData &data() const { return m_data; }
    // The geometry of the view as the state holds it now.
    ChartGeometry geometry() const;
    // The labels the painter places for that geometry.
    QList<ChartAnnotation> labels(const ChartGeometry &geometry) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QPointer<TerminalPageState> m_state;
    TerminalPaintedChartData m_data;
    std::optional<QPointF> m_pressAt;
    bool m_dragging = false;
};

} // namespace dez
