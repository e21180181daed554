#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>

class QPainter;

namespace dez {

// The chart canvas font: "Roboto" unless the caller names another family.
QFont nativeChartFont(double pixelSize, int weight = 400, const QString &family = QStringLiteral("Roboto"));

// The advance of one line of text in the font. The chart measures and cuts the same labels in
// every frame, so each is measured once and remembered.
double nativeChartTextWidth(const QString &text, const QFont &font);
// How many texts have been measured so far (not answered from what was remembered).
qint64 nativeChartTextMeasures();

// One line of text with its top left at the point, cut with "…" to maxWidth when that is positive.
void paintNativeChartText(QPainter &canvas, const QString &text, QPointF topLeft, const QFont &font,
                          const QColor &color, double maxWidth = 0);

} // namespace dez
