/*
 * Maps between times and prices and positions on the chart, and picks which bars are in view. The
 * constructor turns a visible count and a right offset, both in bars, into a slice of the bars and
 * a price range; the mappings and the bar read-out then work from those fixed values. Times go
 * through a fractional bar index, so bars are evenly spaced on screen whatever the gaps between
 * them. The bars must be in ascending time order, because they are found by binary search.
 */
#include "kelvaro_workspace/core/native_chart/view/chart_geometry.h"

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

// Index of the first bar at or after the time; bars.size() when every bar is earlier.
qsizetype firstAtOrAfter(const QList<Bar> &bars, double time)
{
    return std::lower_bound(bars.cbegin(), bars.cend(), time, [](const Bar &b, double t) { return b.time < t; })
        - bars.cbegin();
}

// At least 1, so that dividing by it works even for two bars with the same time.
double spacing(const Bar &earlier, const Bar &later) { return std::max(later.time - earlier.time, 1.0); }

double plotWidth(QSizeF size) { return std::max(size.width() - ChartGeometry::kAxisWidth, 1.0); }

} // namespace

PriceRange PriceRange::pan(double delta, double height) const
{
    // Turns pixels into price: a delta of 50 on a height of 200 moves the range 100–110 up by 2.5.
    const double shift = delta / height * (max - min);
    return {min + shift, max + shift};
}

PriceRange PriceRange::zoom(double factor, double anchor) const
{
    // The anchor is a share of the height from the bottom, and the price there stays in place.
    // Zooming 100–110 by 2 at 0.25 holds 102.5 and gives 101.25–106.25.
    const double a = std::clamp(anchor, 0.0, 1.0);
    const double newSpan = std::clamp((max - min) / factor, 1e-7, 1e12);
    const double pivot = min + a * (max - min);
    return {pivot - a * newSpan, pivot + (1 - a) * newSpan};
}

int ChartGeometry::futureSlots(QSizeF size, double visibleCount)
{
    const double w = plotWidth(size);
    // Room kept free to the right of the last bar: up to 132 pixels, but no more than 42% of a
    // narrow plot and no less than 18% of a wide one. At 400 pixels that is 0.33, so 50 visible
    // bars give 17 slots.
    const double fraction = std::max(std::min(0.42 * w, 132.0) / w, 0.18);
    return int(std::ceil(visibleCount * fraction));
}

double ChartGeometry::maximumOffset(qsizetype barCount, QSizeF size, double visibleCount)
{
    // At this offset the first bar stands at the left edge. It is 0 when the bars and the free
    // slots fit without scrolling.
    return std::max(double(barCount) - visibleCount + futureSlots(size, visibleCount), 0.0);
}

double ChartGeometry::offsetForTime(const QList<Bar> &bars, QSizeF size, double time, double visibleCount)
{
    const qsizetype n = bars.size();
    if (n == 0)
        return 0;
    // A time after the last bar is treated as the last bar.
    const qsizetype i = std::min(firstAtOrAfter(bars, time), n - 1);
    // Solves the constructor's formula for a start of i minus half the visible count, which
    // centres bar i. Near either end the clamp wins and the bar sits off centre.
    const double offset = double(n - i) - visibleCount / 2 + futureSlots(size, visibleCount);
    return std::clamp(offset, 0.0, maximumOffset(n, size, visibleCount));
}

ChartGeometry::ChartGeometry(QList<Bar> bars, QSizeF size, double visibleCount, double rightOffset,
                             std::optional<PriceRange> prices)
    : m_bars(std::move(bars))
    , m_size(size)
    , m_visibleCount(visibleCount)
    , m_rightOffset(rightOffset)
{
    const qsizetype n = m_bars.size();
    const int slots = futureSlots(size, visibleCount);
    // A larger offset starts at older bars. With 200 bars, 50 visible, 17 slots and offset 0 the
    // start is 167: 33 bars, then 17 empty slots.
    const double first = std::floor(double(n) - visibleCount + slots - rightOffset);
    // Stops at the last bar, so a chart that has bars shows at least one.
    m_start = int(std::clamp(first, 0.0, double(std::max<qsizetype>(n - 1, 0))));
    m_end = int(std::min<double>(double(n), m_start + std::ceil(visibleCount)));
    m_visible = m_bars.mid(m_start, m_end - m_start);
    double lo = 0;
    double hi = 1;
    if (!m_visible.isEmpty()) {
        lo = m_visible.first().low;
        hi = m_visible.first().high;
        for (const Bar &b : m_visible) {
            lo = std::min(lo, b.low);
            hi = std::max(hi, b.high);
        }
    }
    // Bars with a single price still get a small margin, so the range isn't empty. A price range
    // from the caller is used as it is, without margin.
    const double pad = 0.08 * std::max(hi - lo, 0.00001);
    m_min = prices ? prices->min : lo - pad;
    m_max = prices ? prices->max : hi + pad;
}

double ChartGeometry::x(double time) const
{
    const qsizetype n = m_bars.size();
    if (n == 0)
        return 0;
    const qsizetype i = firstAtOrAfter(m_bars, time);
    double f;
    if (i == 0) {
        // Before the first bar the index goes on at the spacing of the first two, and after the
        // last bar at that of the last two. A single bar has no neighbour, so 300 stands in.
        const double s = n < 2 ? 300 : spacing(m_bars[0], m_bars[1]);
        f = (time - m_bars[0].time) / s;
    } else if (i == n) {
        const double s = n < 2 ? 300 : spacing(m_bars[n - 2], m_bars[n - 1]);
        f = double(n - 1) + (time - m_bars[n - 1].time) / s;
    } else {
        f = double(i - 1) + (time - m_bars[i - 1].time) / spacing(m_bars[i - 1], m_bars[i]);
    }
    // The half step puts a bar in the middle of its slot; `point` takes it off again.
    return (f - m_start + 0.5) * step();
}

double ChartGeometry::y(double price) const { return height() - (price - m_min) / (m_max - m_min) * height(); }

ChartPoint ChartGeometry::point(QPointF offset) const
{
    ChartPoint p;
    const qsizetype n = m_bars.size();
    if (n > 0) {
        // The time is held between the first and last bar, so a point in the free slots gives the
        // last bar's time. The price isn't held and may lie outside the range.
        const double f = std::clamp(m_start + offset.x() / step() - 0.5, 0.0, double(n - 1));
        const qsizetype k = qsizetype(std::floor(f));
        const qsizetype next = std::min(k + 1, n - 1);
        p.time = m_bars[k].time + (f - double(k)) * (m_bars[next].time - m_bars[k].time);
    }
    p.price = m_min + (1 - offset.y() / height()) * (m_max - m_min);
    return p;
}

QString ChartGeometry::detail(QPointF offset) const
{
    if (m_visible.isEmpty())
        return QString();
    const double raw = std::floor(offset.x() / step());
    // Left of the plot the first visible bar answers, and in the free slots the last one.
    const qsizetype k = qsizetype(std::clamp(raw, 0.0, double(m_visible.size() - 1)));
    const Bar &b = m_visible[k];
    auto price = [](double v) { return QString::number(v, 'f', 3); };
    return u"O " + price(b.open) + u"  H " + price(b.high) + u"\nL " + price(b.low) + u"  C " + price(b.close);
}

// Starts the view at a given bar by working back to the right offset that makes the base
// constructor arrive at `firstIndex`. The axis width and time height are added to the size because
// the base takes them off again. The bars are passed on without a move, since their count is read
// in the same argument list.
NativeCompanyGeometry::NativeCompanyGeometry(QList<Bar> bars, int firstIndex, Mapping timeToX, Mapping priceToY,
                                             double visibleCount, double plotHeight, double high, double low,
                                             double plotWidth)
    : ChartGeometry(bars, QSizeF(plotWidth + kAxisWidth, plotHeight + kTimeHeight), visibleCount,
                    double(bars.size()) - visibleCount
                        + futureSlots(QSizeF(plotWidth + kAxisWidth, plotHeight + kTimeHeight), visibleCount)
                        - firstIndex,
                    PriceRange{low, high})
    , m_timeToX(std::move(timeToX))
    , m_priceToY(std::move(priceToY))
{
}

} // namespace dez
