#include "kelvaro_workspace/core/native_chart/view/chart_canvas_text.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>

#include <atomic>
#include <utility>

namespace dez {

namespace {

constexpr qsizetype kMostWidths = 4096;
std::atomic<qint64> textMeasures{0};

// Per thread: a picture may be prepared off the UI thread.
QHash<std::pair<QFont, QString>, double> &widths()
{
    thread_local QHash<std::pair<QFont, QString>, double> kept;
    return kept;
}

// Texts the measure stops short of, or that name their own shorter forms, are always cut by Qt.
bool measuredWhole(const QString &text)
{
    return !text.contains(QChar::LineSeparator) && !text.contains(QChar(0x9C));
}

} // namespace

double nativeChartTextWidth(const QString &text, const QFont &font)
{
    QHash<std::pair<QFont, QString>, double> &kept = widths();
    std::pair<QFont, QString> key(font, text);
    if (const auto found = kept.constFind(key); found != kept.cend())
        return *found;
    if (kept.size() >= kMostWidths)
        kept.clear();
    ++textMeasures;
    const double width = QFontMetricsF(font).horizontalAdvance(text);
    kept.insert(std::move(key), width);
    return width;
}

qint64 nativeChartTextMeasures()
{
    return textMeasures.load();
}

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
    // A text as wide as the room or narrower is shown whole: only a wider one is laid out to be cut.
    const bool fits = maxWidth <= 0 || (measuredWhole(text) && nativeChartTextWidth(text, font) <= maxWidth);
    const QString shown = fits ? text : metrics.elidedText(text, Qt::ElideRight, maxWidth);
    canvas.save();
    canvas.setFont(font);
    canvas.setPen(color);
    canvas.drawText(topLeft + QPointF(0, metrics.ascent()), shown);
    canvas.restore();
}

} // namespace dez
