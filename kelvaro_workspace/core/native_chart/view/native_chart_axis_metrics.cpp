/*
 * Sizes the price and time axes of a chart canvas from sample texts, then derives how many labels
 * fit beside the plot. Text widths and the tallest line are measured first, because the axis sizes
 * depend on them. The axis sizes in turn fix the plot area from which the label counts follow.
 */
#include "kelvaro_workspace/core/native_chart/view/native_chart_axis_metrics.h"

#include "kelvaro_workspace/core/native_chart/model/chart_appearance.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

// Caps the measuring work per list; a wider text further back does not widen the axis.
constexpr qsizetype kMeasuredTexts = 32;

bool usable(double v) { return std::isfinite(v) && v > 0; }

} // namespace

NativeChartAxisMetrics nativeChartAxisMetrics(const NativeChartAppearance &appearance, const QStringList &priceTexts,
                                              QSizeF size, const QStringList &timeTexts,
                                              const NativeChartTextMeasurer &measurer)
{
    const double w = size.width();
    const double h = size.height();
    if (!usable(w) || !usable(h))
        throw NativeChartArgumentError(QStringLiteral("Finite chart dimensions and axis fraction required."));
    const double textSize = appearance.textSize();
    double priceWidth = 0;
    double timeWidth = 0;
    double lineHeight = textSize * 1.2;
    auto measureInto = [&](const QString &text, double &widest) {
        const QSizeF laidOut = measurer.measure(text, textSize);
        widest = std::max(widest, laidOut.width());
        lineHeight = std::max(lineHeight, laidOut.height());
    };
    for (const QString &text : priceTexts.first(std::min(priceTexts.size(), kMeasuredTexts)))
        measureInto(text, priceWidth);
    for (const QString &text : timeTexts.first(std::min(timeTexts.size(), kMeasuredTexts)))
        measureInto(text, timeWidth);
    // Zero means that no text had any width, as with an empty list, so a sample text stands in.
    if (priceWidth == 0)
        measureInto(QStringLiteral("0.00"), priceWidth);
    if (timeWidth == 0)
        measureInto(QStringLiteral("00:00"), timeWidth);

    NativeChartAxisMetrics m;
    // The text asks for at least 78 pixels, but the canvas sets the ceiling: at width 100 it is
    // min(45, 60) = 45, which leaves room for the plot.
    m.axisWidth = std::min(std::max(std::min(0.45 * w, w - std::min(0.4 * w, 80.0)), 0.0), std::max(priceWidth + 12, 78.0));
    m.timeHeight = std::min(std::max(h - std::min(0.4 * h, 48.0), 0.0), std::max(lineHeight + 12, 36.0));
    const double plotWidth = std::max(w - m.axisWidth, 1.0);
    const double plotHeight = std::max(h - m.timeHeight, 1.0);
    m.priceLabelWidth = std::max(m.axisWidth - 12, 1.0);
    m.timeLabelWidth = timeWidth;
    m.labelHeight = lineHeight + 6;
    // With a line height of 14.4, a plot 84 high gives floor(84 / 22.4) = 3 labels; even a tiny
    // plot keeps one.
    m.priceLabelCount = int(std::clamp(std::floor(plotHeight / (lineHeight + 8)), 1.0, 13.0));
    m.timeLabelCount = int(std::clamp(std::floor(plotWidth / (timeWidth + 16)), 1.0, 11.0));
    return m;
}

} // namespace dez
