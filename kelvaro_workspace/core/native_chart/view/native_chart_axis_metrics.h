#pragma once

#include "kelvaro_workspace/core/native_chart/view/chart_text_measurer.h"

#include <QSizeF>
#include <QStringList>

namespace dez {

class NativeChartAppearance;

// Axis sizes of one chart canvas, measured from the texts the axes must show.
struct NativeChartAxisMetrics {
    double axisWidth = 78;
    double timeHeight = 36;
    double labelHeight = 0;
    double priceLabelWidth = 1;
    double timeLabelWidth = 0;
    int priceLabelCount = 1;
    int timeLabelCount = 1;
    friend bool operator==(const NativeChartAxisMetrics &, const NativeChartAxisMetrics &) = default;
};

// Reads only the appearance's text size; throws NativeChartArgumentError for a size that is not
// finite and positive.
NativeChartAxisMetrics nativeChartAxisMetrics(const NativeChartAppearance &appearance, const QStringList &priceTexts,
                                              QSizeF size, const QStringList &timeTexts,
                                              const NativeChartTextMeasurer &measurer = nativeChartFontMeasurer());

} // namespace dez
