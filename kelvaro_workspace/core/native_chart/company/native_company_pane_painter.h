#pragma once

#include "kelvaro_workspace/core/native_chart/company/native_company_pane.h"

#include <QColor>
#include <QSizeF>

#include <functional>

class QPainter;

namespace dez {

class NativeChartAppearance;
class NativeViewGeometry;

// What one company sub-pane takes from the chart for a paint: its visible bars, price axis,
// plot frame, colours and indicator switches. x values are relative to the plot's left edge.
struct NativeCompanyPaneFrame {
    bool noOverlappingLabels = false;
    QColor background;
    QColor ink;
    int start = 0; // first visible bar index
    int end = 0;   // one past the last
    double axisWidth = 0;
    double axisX = 0;    // where the price axis begins: -axisWidth when it is on the left, else plotWidth
    double plotLeft = 0; // axisWidth when the axis is on the left, else 0
    double plotWidth = 1;
    double spacing = 1;  // the width of one bar
    double textSize = 12;
    bool showScaleValues = true;
    bool showTitles = true;
    std::function<double(double)> xIndex; // bar index -> x

    // The frame of a sub-pane whose geometry the chart built for the pane's size.
    static NativeCompanyPaneFrame of(const NativeViewGeometry &geometry, const NativeChartAppearance &appearance,
                                     bool dark);
};

// One maker's indicator pane under the candles: its own value scale over the visible bars, title,
// scale ticks, bands and zero line, areas, histograms, fills between plots, lines and circles,
// and the last values of its line plots as badges on the price axis.
void paintNativeCompanyPane(QPainter &canvas, QSizeF size, const NativeCompanyPane &pane,
                            const NativeCompanyPaneFrame &frame);

} // namespace dez
