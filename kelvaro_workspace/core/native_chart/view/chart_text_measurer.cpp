/*
 * Measures text with the chart's own font helpers, taking the height from the font and not from
 * the text, behind one shared instance.
 */
#include "kelvaro_workspace/core/native_chart/view/chart_text_measurer.h"

#include "kelvaro_workspace/core/native_chart/view/chart_canvas_text.h"

#include <QFontMetricsF>

namespace dez {

namespace {

class FontMeasurer final : public NativeChartTextMeasurer {
public:
    QSizeF measure(const QString &text, double pixelSize) const override
    {
        const QFont font = nativeChartFont(pixelSize);
        return {nativeChartTextWidth(text, font), QFontMetricsF(font).height()};
    }
};

} // namespace

const NativeChartTextMeasurer &nativeChartFontMeasurer()
{
    // Built on the first call and kept until exit, so callers may hold the reference.
    static const FontMeasurer measurer;
    return measurer;
}

} // namespace dez
