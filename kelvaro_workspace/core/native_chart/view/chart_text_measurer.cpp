#include "kelvaro_workspace/core/native_chart/view/chart_text_measurer.h"

#include "kelvaro_workspace/core/native_chart/view/chart_canvas_text.h"

#include <QFontMetricsF>

namespace dez {

namespace {

class FontMeasurer final : public NativeChartTextMeasurer {
public:
    QSizeF measure(const QString &text, double pixelSize) const override
    {
        const QFontMetricsF metrics(nativeChartFont(pixelSize));
        return {metrics.horizontalAdvance(text), metrics.height()};
    }
};

} // namespace

const NativeChartTextMeasurer &nativeChartFontMeasurer()
{
    static const FontMeasurer measurer;
    return measurer;
}

} // namespace dez
