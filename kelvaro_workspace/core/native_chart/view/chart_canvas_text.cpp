#include "kelvaro_workspace/core/native_chart/view/chart_canvas_text.h"

#include <QFontMetricsF>
#include <QPainter>

namespace dez {

QFont nativeChartFont(double pixelSize, int weight, const QString &family)
{
    QFont font(family);
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    font.setWeight(QFont::Weight(weight));
    return font;
}

void paintNativeChartText(QPainter &canvas, const QString &text, QPointF topLeft, const QFont &font,
                          const QColor &color, double maxWidth)
{
    const QFontMetricsF metrics(font);
    const QString shown = maxWidth > 0 ? metrics.elidedText(text, Qt::ElideRight, maxWidth) : text;
    canvas.save();
    canvas.setFont(font);
    canvas.setPen(color);
    canvas.drawText(topLeft + QPointF(0, metrics.ascent()), shown);
    canvas.restore();
}

} // namespace dez
