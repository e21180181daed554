#pragma once

#include <QColor>

namespace dez {

// The relative luminance of a colour by the WCAG formula, 0 for black to 1 for white.
double nativeColorLuminance(const QColor &color);
// The colour a drawing is inked in on the given canvas: its own colour while it stands out by a
// contrast ratio of at least 3, else near-black on a light canvas and near-white on a dark one.
QColor nativeDrawingInk(const QColor &color, const QColor &background);

} // namespace dez
