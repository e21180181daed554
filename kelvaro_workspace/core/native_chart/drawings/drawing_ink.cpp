/*
 * Measures how bright two colours are and swaps a drawing's colour for a fixed dark or light one
 * when the two are too close.
 */
#include "kelvaro_workspace/core/native_chart/drawings/drawing_ink.h"

#include <algorithm>
#include <cmath>

namespace dez {

double nativeColorLuminance(const QColor &color)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.red()) + 0.7152 * channel(rgb.green()) + 0.0722 * channel(rgb.blue());
}

QColor nativeDrawingInk(const QColor &color, const QColor &background)
{
    const double ink = nativeColorLuminance(color);
    const double canvas = nativeColorLuminance(background);
    // Taking the larger luminance on top makes the ratio the same whichever colour is brighter.
    // Yellow on white gives 1.05 / 0.978, about 1.07, so it is replaced.
    if ((std::max(ink, canvas) + 0.05) / (std::min(ink, canvas) + 0.05) >= 3)
        return color;
    // At a luminance of about 0.179, pure black and pure white contrast equally with the canvas.
    return canvas > 0.179 ? QColor(0x11, 0x18, 0x20) : QColor(0xE8, 0xED, 0xF5);
}

} // namespace dez
