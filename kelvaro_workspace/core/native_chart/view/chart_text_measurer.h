#pragma once

#include <QSizeF>
#include <QString>

namespace dez {

// Measures one line of chart text: left to right, no width limit, no text scaling. The chart
// measures through this so axis sizes can be checked with fixed widths where fonts differ.
class NativeChartTextMeasurer {
public:
    virtual ~NativeChartTextMeasurer() = default;
    virtual QSizeF measure(const QString &text, double pixelSize) const = 0;
};

// Roboto at the given pixel size, as the painters draw it.
const NativeChartTextMeasurer &nativeChartFontMeasurer();

} // namespace dez
