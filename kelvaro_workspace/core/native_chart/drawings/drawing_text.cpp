/*
 * Lays out drawing text and measures it through the same function, so the measured size is that of
 * the unlimited layout.
 */
#include "kelvaro_workspace/core/native_chart/drawings/drawing_text.h"

namespace dez {

ChartText nativeDrawingText(const QString &text, const QColor &colour, double fontSize, std::optional<double> maxWidth)
{
    const bool cut = maxWidth.has_value();
    return ChartText(text, colour,
                     ChartText::Style{fontSize, 400, 0, cut ? 1 : 100000, cut, QStringLiteral("Roboto")},
                     cut ? *maxWidth : 600);
}

QSizeF measureNativeDrawingText(const QString &text, double fontSize)
{
    // The colour is arbitrary, since just the size is read.
    return nativeDrawingText(text, Qt::black, fontSize).size();
}

} // namespace dez
