#include "kelvaro_workspace/core/order_flow/flow_layout.h"

#include "kelvaro_workspace/core/order_flow/flow_readers.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace dez::flow {

FlowLayout FlowLayout::compute(const Inputs &in, const FlowSeries &series, const FlowSettings &settings)
{
    FlowLayout layout;
    const double footerHeight = in.compact ? 0 : in.size.height() > 300 ? (in.barWidth >= 46 ? 58 : 30) : 0;
    const double pw = std::max(in.size.width() - kPriceColumn, 40.0);
    const double ph = std::max(in.size.height() - kTimeStrip - footerHeight, 40.0);
    layout.size = in.size;
    layout.plot = QRectF(0, 0, pw, ph);
    layout.footer = QRectF(QPointF(0, ph + kTimeStrip), QPointF(pw, ph + kTimeStrip + footerHeight));

    const qint64 tf = std::max<qint64>(series.timeframe() > 0 ? series.timeframe() : settings.timeframe, 1);
    // A zero or broken bar width would divide the window into nothing; one pixel is the least.
    const double barWidth = std::isfinite(in.barWidth) && in.barWidth > 0 ? in.barWidth : 1;
    layout.viewport = FlowViewport{0, pw, barWidth, in.right, tf};
    layout.bars = series.range(layout.viewport.leftAt() - tf, in.right + tf);

    const double leftTime = double(in.right) - pw / barWidth * double(tf);
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (const FlowBar &bar : std::as_const(layout.bars)) {
        if (!bar.hasPrice() || bar.kind == u"unavailable")
            continue;
        if (double(bar.at + tf) >= std::floor(leftTime) && bar.at <= in.right) {
            lo = std::min(lo, *bar.low);
            hi = std::max(hi, *bar.high);
        }
    }
    if (settings.fitStrongLevels) {
        for (const FlowStrongLevel &level : in.strong) {
            lo = std::min(lo, level.bottom);
            hi = std::max(hi, level.top);
        }
    }
    if (std::isinf(lo)) {
        const std::optional<FlowBar> newest = series.newestPriced();
        lo = (newest ? *newest->low : 0) - 100;
        hi = (newest ? *newest->high : 0) + 100;
    }
    const double g = double(std::max<qint64>(series.group(), 1));
    if (!in.fit.isEmpty() && !in.rowsMode) {
        const double reach = std::max((hi - lo) * 1.1, 12 * g);
        const double baseLo = lo;
        const double baseHi = hi;
        for (double v : in.fit) {
            if (v > baseHi && v - baseHi <= reach)
                hi = std::max(hi, v);
            if (v < baseLo && baseLo - v <= reach)
                lo = std::min(lo, v);
        }
    }
    const double pad = std::max(2 * g, (hi - lo) * 0.08);
    double centre = (hi + lo) / 2;
    double span = 0;
    if (in.rowsMode && series.group() > 0) {
        span = ph / settings.rowHeight * g * in.stretch;
        const std::optional<FlowBar> priced = series.newestPriced();
        const std::optional<FlowBar> newest = series.newest();
        if (priced && priced->close && in.right >= (newest ? newest->at : 0)) {
            const double c = *priced->close;
            if (c < centre - span / 2.4 || c > centre + span / 2.4)
                centre = c;
        }
    } else {
        span = (hi + pad - (lo - pad)) * in.stretch;
    }
    const double shift = in.offset * span / ph;
    layout.low = centre - span / 2 + shift;
    layout.high = centre + span / 2 + shift;
    layout.depthWidth = in.depthWidth;
    return layout;
}

double FlowLayout::y(double price) const
{
    return plot.bottom() - (price - low) / (high - low) * (plot.bottom() - plot.top());
}

double FlowLayout::priceAt(double at) const
{
    return low + (plot.bottom() - at) / (plot.bottom() - plot.top()) * (high - low);
}

double flowBarWidthFor(double plotWidth, const FlowSettings &settings,
                       const std::optional<std::pair<double, double>> &fixedRange)
{
    if (fixedRange) {
        const double tf = double(std::max<qint64>(settings.timeframe, 1));
        return plotWidth / std::max((fixedRange->second - fixedRange->first) / tf, 3.0);
    }
    double b = settings.widthFor(settings.mode);
    if (plotWidth < 600) {
        if (settings.mode != u"heatmap" && b == 96)
            b = 68;
        else if (settings.mode == u"heatmap" && b == 10)
            b = 7;
    }
    // On a plot wider than 67 200 px the lower bound would pass the upper one: the upper wins.
    const double least = std::min(std::max(plotWidth / 280, 3.0), 240.0);
    if (!std::isfinite(b))
        return least;
    return std::clamp(b, least, 240.0);
}

bool flowLevelSelectionMatches(const FlowStrongContext &context, const QJsonObject &snapshot,
                               const FlowSettings &settings)
{
    const double chartTimeframe = flowNum(snapshot.value(u"timeframe"));
    QSet<qint64> wanted;
    for (qint64 timeframe : settings.levelTimeframes) {
        if (double(timeframe) >= chartTimeframe)
            wanted.insert(timeframe / 1000);
    }
    const QString expected = settings.preset == u"Intraday" ? QStringLiteral("intraday") : QStringLiteral("scalping");
    if (context.mode != expected || context.coverage.size() != wanted.size())
        return false;
    return std::all_of(context.coverage.cbegin(), context.coverage.cend(),
                       [&](const FlowLevelCoverage &entry) { return wanted.contains(entry.timeframeSeconds); });
}

QList<FlowStrongLevel> flowSelectedStrongLevels(const FlowStrongContext &context, const QJsonObject &snapshot,
                                                const FlowSettings &settings)
{
    if (!settings.strongLevels)
        return {};
    if (context.state == u"ready" && flowLevelSelectionMatches(context, snapshot, settings))
        return context.levels;
    return {};
}

std::optional<std::pair<double, double>> flowVisibleTimeRange(const std::optional<QJsonObject> &snapshot,
                                                              std::optional<int> count)
{
    if (!snapshot)
        return std::nullopt;
    QList<double> times;
    for (const QJsonObject &row : flowRows(snapshot->value(u"bars")))
        times.append(flowNum(row.value(u"at")));
    return flowVisibleTimeRange(times, flowNum(snapshot->value(u"timeframe")), count);
}

std::optional<std::pair<double, double>> flowVisibleTimeRange(const QList<double> &barTimes, double timeframe,
                                                              std::optional<int> count)
{
    if (barTimes.isEmpty())
        return std::nullopt;
    const qsizetype n = barTimes.size();
    const qsizetype k = count ? std::max(*count, 1) : n; // no bars asked still reads the newest
    return std::pair{barTimes.at(n - std::min(n, k)), barTimes.last() + timeframe};
}

} // namespace dez::flow
