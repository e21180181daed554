/*
 * Draws strokes through points and dashed horizontal lines, and turns bars into forecast bars. The
 * two painters draw from the data given at construction; their shouldRepaint compares lists by
 * shared storage, which is quick but reports a rebuilt list with equal contents as changed. The
 * forecast function keeps its latest result and hands it out again while the bars and timeframe
 * stay the same.
 */
#include "kelvaro_workspace/core/native_chart/painters/native_live_painters.h"

#include "kelvaro_workspace/core/chart_data/native_chart_interval.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawing_projection.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <optional>
#include <tuple>

namespace dez {

NativeLiveStroke::NativeLiveStroke(QList<QPointF> points, QColor strokeColor, double strokeWidth, double opacity)
    : m_points(std::move(points))
    , m_strokeColor(strokeColor)
    , m_strokeWidth(strokeWidth)
    , m_opacity(opacity)
{
}

void NativeLiveStroke::paint(QPainter &canvas, QSizeF) const
{
    if (m_points.size() < 2)
        return;
    // The path starts at the first simplified point, so the simplified list must not be empty.
    const QList<QPointF> points = simplifyNativeStroke(m_points);
    QPainterPath path(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    QColor colour = m_strokeColor;
    // The opacity replaces the alpha the stroke colour came with instead of multiplying it; 1.7
    // counts as 1.
    colour.setAlphaF(float(std::clamp(m_opacity, 0.0, 1.0)));
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setBrush(Qt::NoBrush);
    canvas.setPen(QPen(colour, m_strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    canvas.drawPath(path);
    canvas.restore();
}

bool NativeLiveStroke::shouldRepaint(const NativeLiveStroke &old) const
{
    // While the stroke grows the list stays the same one; its counter drives those repaints.
    return !m_points.isSharedWith(old.m_points) || m_strokeColor != old.m_strokeColor
        || m_strokeWidth != old.m_strokeWidth || m_opacity != old.m_opacity;
}

NativePositionLines::NativePositionLines(QList<NativePositionLine> lines, double width, double height,
                                         double connectorX)
    : m_lines(std::move(lines))
    , m_width(width)
    , m_height(height)
    , m_connectorX(connectorX)
{
}

void NativePositionLines::paint(QPainter &canvas, QSizeF) const
{
    canvas.save();
    for (const NativePositionLine &line : m_lines) {
        // The negated range also skips a line whose lineY is NaN.
        if (!(line.lineY >= 0 && line.lineY <= m_height))
            continue;
        QColor colour = line.color;
        colour.setAlphaF(line.moved ? 0.35f : 0.6f);
        canvas.setPen(QPen(colour, 1, Qt::SolidLine, Qt::FlatCap));
        // Dashes of 5 with gaps of 5, the last cut at the width: a width of 23 gives 0 to 5, 10 to
        // 15 and 20 to 23. Flat caps keep the pen from lengthening them into the gaps.
        for (double x = 0; x < m_width; x += 10)
            canvas.drawLine(QPointF(x, line.lineY), QPointF(std::min(x + 5, m_width), line.lineY));
        // A label more than 2 away from its line gets a solid connector: from 10 to 13 one is
        // drawn, from 10 to 12 none.
        if (std::abs(line.labelY - line.lineY) > 2)
            canvas.drawLine(QPointF(m_connectorX, line.lineY), QPointF(m_connectorX, line.labelY));
    }
    canvas.restore();
}

bool NativePositionLines::shouldRepaint(const NativePositionLines &old) const
{
    return !m_lines.isSharedWith(old.m_lines) || m_width != old.m_width || m_height != old.m_height;
}

namespace {

using ForecastKey = std::optional<std::tuple<qsizetype, double, double, double>>;

// Holds one entry, so a call with other bars or another timeframe replaces it.
struct ForecastMemo {
    QList<Bar> bars; // held, so its data cannot be freed and its address taken by another list
    QString timeframe;
    ForecastKey key;
    QList<NativeForecastBar> result;
};

ForecastMemo &forecastMemo()
{
    static ForecastMemo memo;
    return memo;
}

// Bit-equal doubles: a NaN close must still find its kept entry.
bool sameKey(const ForecastKey &a, const ForecastKey &b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    const auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    return std::get<0>(*a) == std::get<0>(*b) && same(std::get<1>(*a), std::get<1>(*b))
        && same(std::get<2>(*a), std::get<2>(*b)) && same(std::get<3>(*a), std::get<3>(*b));
}

} // namespace

QList<NativeForecastBar> nativeForecastBars(const QList<Bar> &bars, const QString &timeframe)
{
    // An interval without a length returns before the memo is touched, so the kept result
    // survives.
    const std::optional<int> seconds = nativeChartIntervalSeconds(timeframe);
    if (!seconds)
        return {};
    // Stays unset for an empty list, which has no last bar to read.
    ForecastKey key;
    if (!bars.isEmpty()) {
        const Bar &last = bars.last();
        key = std::make_tuple(bars.size(), last.high, last.low, last.close);
    }
    ForecastMemo &memo = forecastMemo();
    // The memo's own copy makes a later write to the caller's list detach, so storage still shared
    // means the bars are unchanged.
    if (bars.isSharedWith(memo.bars) && memo.timeframe == timeframe && sameKey(memo.key, key))
        return memo.result;
    memo.bars = bars;
    memo.timeframe = timeframe;
    memo.key = key;
    QList<NativeForecastBar> out;
    out.reserve(bars.size());
    // With an interval of 60 seconds a bar at time 1200 spans 1200 to 1260.
    for (const Bar &bar : bars)
        out.append({bar.time, bar.time + double(*seconds), bar.high, bar.low, bar.close});
    // The kept and returned lists share storage, so repeated hits hand out the same list without
    // copying its elements.
    memo.result = out;
    return out;
}

} // namespace dez
