#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QStringList>

class QPainter;

namespace dez {

class NativeChartAppearance;

// "#RRGGBB" or "#RRGGBBAA" (alpha last); throws FormatError for any other text.
QColor nativeChartColor(QStringView text);

// Plain canvas colour, or the vertical gradient of a version-2 or custom appearance.
void paintNativeChartBackground(QPainter &canvas, const QRectF &rect, bool dark, const NativeChartAppearance &appearance);
// The faint, large watermark lines centred in the plot.
void paintNativeChartWatermark(QPainter &canvas, const QRectF &rect, const QColor &color, const QStringList &lines);
// style is "solid", "dotted" or "dashed" (else FormatError); bad widths and points draw nothing.
void paintNativeChartLine(QPainter &canvas, QPointF from, QPointF to, const QColor &color, double width = 1,
                          QStringView style = u"solid");

} // namespace dez
