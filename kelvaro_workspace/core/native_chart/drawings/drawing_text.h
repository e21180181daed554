#pragma once

#include "kelvaro_workspace/core/native_chart/overlay_map/chart_text.h"

#include <QColor>
#include <QSizeF>
#include <QString>

#include <optional>

namespace dez {

// A drawing's text laid out in Roboto: with maxWidth one line cut with "…" there, without it as
// many lines as needed within 600 pixels.
ChartText nativeDrawingText(const QString &text, const QColor &colour, double fontSize,
                            std::optional<double> maxWidth = std::nullopt);
// The size of the text as nativeDrawingText lays it out without a width, in logical pixels.
QSizeF measureNativeDrawingText(const QString &text, double fontSize);

} // namespace dez
