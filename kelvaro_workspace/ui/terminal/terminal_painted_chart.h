#pragma once

#include "kelvaro_workspace/core/chart_data/bar.h"
#include "kelvaro_workspace/core/native_chart/view/chart_geometry.h"

#include <QJsonObject>
#include <QList>
#include <QRectF>
#include <QWidget>

#include <optional>

namespace dez {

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
};

// The terminal's chart where no chart identity exists (the sample workspace, no chart session yet):
// the overlay-map painter of the chart snapshot over the whole area.
class TerminalPaintedChart : public QWidget {
    Q_OBJECT
public:
    explicit TerminalPaintedChart(QWidget *parent = nullptr);

    void setData(TerminalPaintedChartData data);
    const TerminalPaintedChartData &data() const { return m_data; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TerminalPaintedChartData m_data;
};

} // namespace dez
