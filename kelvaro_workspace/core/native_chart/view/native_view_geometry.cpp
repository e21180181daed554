/*
 * Turns bars, a camera, a pane size and an appearance into the mapping between time and x and
 * between price and y. The constructor does the work in a fixed order: axis sizes, visible bar
 * window, automatic price range, scale transform, then padding or the manual range. The mapping
 * methods afterwards just read the stored results. NativeViewGeometryCache keeps the last geometry
 * for repeated paints, and nativeCompanyGeometry hands the same mapping to overlays.
 */
#include "kelvaro_workspace/core/native_chart/view/native_view_geometry.h"

#include "kelvaro_workspace/core/native_chart/model/chart_display.h"
#include "kelvaro_workspace/core/native_chart/model/chart_price_format.h"
#include "kelvaro_workspace/core/native_chart/model/chart_time.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

// Prices beyond this magnitude are not allowed to stretch the axis; the constructor turns both
// limits into domain units before clamping.
constexpr double kPriceLimit = 1e15;
constexpr double kBoundGap = 1e-9;

// 29 September 1997 23:59: two-digit day, month, hour and minute, the widest time texts.
const QDateTime &widestSampleTime()
{
    static const QDateTime sample(QDate(1997, 9, 29), QTime(23, 59), QTimeZone::utc());
    return sample;
}

// Collects the texts that the axes may have to show, so their width is known before any geometry
// exists. The last close, the ends of a manual range, zero and a sample for relative scales stand
// for the price labels; one time and one date stand for the time labels.
NativeChartAxisMetrics measuredAxes(const QList<Bar> &bars, const NativeView &view, QSizeF size,
                                    const NativeChartAppearance &appearance, int precision,
                                    const NativeChartTextMeasurer &measurer)
{
    QStringList prices;
    const QString &key = appearance.pricePrecision();
    if (!bars.isEmpty())
        prices.append(nativeChartFormatPrice(precision, key, bars.last().close));
    if (const auto &range = view.priceRange()) {
        prices.append(nativeChartFormatPrice(precision, key, range->low()));
        prices.append(nativeChartFormatPrice(precision, key, range->high()));
    }
    prices.append(nativeChartFormatPrice(precision, key, 0));
    if (appearance.priceScaleMode() == u"percentage")
        prices.append(QStringLiteral("-100.00%"));
    else if (appearance.priceScaleMode() == u"indexed100")
        prices.append(QStringLiteral("100.00"));
    const QStringList times{nativeChartFormatTime(widestSampleTime(), appearance.timeHours()),
                            nativeChartFormatDate(widestSampleTime(), appearance.dayOfWeekLabels(),
                                                  appearance.dateFormat())};
    // nativeChartAxisMetrics throws for a zero or negative side, so a collapsed pane is measured
    // as if it were one pixel wide or high.
    const QSizeF measuring(std::max(size.width(), 1.0), std::max(size.height(), 1.0));
    return nativeChartAxisMetrics(appearance, prices, measuring, times, measurer);
}

} // namespace

// The list is moved into m_bars first, and the metrics are measured from m_bars, not from the
// emptied parameter. This relies on m_bars being declared before m_metrics.
NativeViewGeometry::NativeViewGeometry(QList<Bar> bars, const NativeView &view, QSizeF size,
                                       const NativeChartAppearance &appearance, int precision,
                                       const NativeChartTextMeasurer &measurer)
    : m_bars(std::move(bars))
    , m_size(size)
    , m_visibleCount(view.visibleBars())
    , m_barInterval(view.barInterval())
    , m_axisLeft(appearance.scalePlacement() == u"left")
    , m_pricePrecision(appearance.pricePrecision())
    , m_metrics(measuredAxes(m_bars, view, size, appearance, precision, measurer))
{
    const qsizetype n = m_bars.size();
    const double count = double(n);

    // The visible window.
    const double spacing = barSpacing();
    // The margin depends on the bar spacing, which needs m_size, m_metrics and m_visibleCount to
    // be set already.
    const double marginBars = nativeChartRightMarginBars(appearance, spacing, m_visibleCount);
    // While following, the camera's right offset is ignored and the margin applies: 1000 bars with
    // 100 visible and a margin of 5 start at 905. Otherwise an offset of -18 gives 918. The result
    // may be fractional, negative or beyond the last bar.
    m_firstIndex = view.follow() ? count - m_visibleCount + marginBars : count - m_visibleCount - view.rightOffset();
    // The half-open range of real bars in the window, including partly visible ones. When the
    // camera stands entirely beside the data, m_start is not below m_end and the range counts as
    // empty.
    m_start = int(std::max(std::floor(m_firstIndex), 0.0));
    m_end = int(std::max(std::min(count, std::ceil(m_firstIndex + m_visibleCount)), 0.0));

    // The automatic price range and the scale's reference price.
    double low = 0;
    // With no bar in view the axis falls back to 0 … 1 and there is no reference price.
    double high = 1;
    std::optional<double> reference;
    if (m_start < m_end) {
        low = m_bars[m_start].low;
        high = m_bars[m_start].high;
        for (int i = m_start; i < m_end; ++i) {
            low = std::min(low, m_bars[i].low);
            high = std::max(high, m_bars[i].high);
        }
        // Relative scales measure from the close of the first visible bar, so their zero moves as
        // the chart is scrolled.
        reference = m_bars[m_start].close;
    }
    const auto wanted = nativePriceScaleMode(appearance.priceScaleMode()).value_or(NativePriceScaleMode::regular);
    // Percentage and indexed scales need a finite, non-zero reference. Without one the transform
    // falls back to regular and formatPrice shows a dash; the other modes leave the flag true.
    if (wanted == NativePriceScaleMode::percentage || wanted == NativePriceScaleMode::indexed100)
        m_validScaleReference = reference && std::isfinite(*reference) && *reference != 0;
    NativePriceTransform transform(m_validScaleReference ? wanted : NativePriceScaleMode::regular, low, high,
                                   appearance.invertScale(), reference);
    const auto &range = view.priceRange();
    const auto &rangeTransform = view.transform();
    if (range && wanted == NativePriceScaleMode::log && rangeTransform
        && rangeTransform->mode() == NativePriceScaleMode::log) {
        // A dragged log axis keeps its base while the data range moves. A flat window is widened
        // as the transform widens it, so one price level does not break the pane.
        double lo = low;
        double hi = high;
        if (lo == hi) {
            const double e = std::max(std::fabs(lo) * 1e-9, 1e-9);
            lo -= e;
            hi += e;
        }
        // The domain is in the transform's own units, so the prices pass through the kept
        // transform's forward() first. Inversion still comes from the current appearance.
        transform = rangeTransform->withInverted(appearance.invertScale())
                        .withDomainBounds(rangeTransform->forward(lo), rangeTransform->forward(hi));
    }

    // Padding, the manual range and the final scale.
    const NativeChartPriceBounds padded = nativeChartPriceBounds(appearance, transform.domainLow(),
                                                                 transform.domainHigh(), spacing, plotHeight());
    const double a = transform.forward(-kPriceLimit);
    const double b = transform.forward(kPriceLimit);
    const double lower = std::clamp(padded.low, a, b - kBoundGap);
    const double upper = std::clamp(padded.high, a + kBoundGap, b);
    transform = transform.withDomainBounds(lower, upper);
    // A manual range replaces the padded automatic one. It is stored as prices and converted here,
    // so it also fits a transform whose base or reference has changed.
    if (range) {
        double j = transform.forward(range->low());
        double k = transform.forward(range->high());
        // Under a locked ratio the manual range gives only its centre; the span is that of the
        // padded bounds. A range of 50 … 60 with a span of 0.6 becomes 54.7 … 55.3.
        if (appearance.lockPriceToBarRatio()) {
            const double centre = j / 2 + k / 2;
            const double half = (upper - lower) / 2;
            j = std::clamp(centre - half, a, b - kBoundGap);
            k = std::clamp(centre + half, a + kBoundGap, b);
        }
        transform = transform.withDomainBounds(j, k);
    }
    m_transform = transform;
    // These are the prices at the ends of the padded or manual domain, not the extremes of the
    // visible bars.
    m_low = m_transform.inverse(m_transform.domainLow());
    m_high = m_transform.inverse(m_transform.domainHigh());
}

// Finds a fractional bar index and lets xIndex() place it; the bars must be sorted by time.
// Outside the data the bar interval extrapolates. Between bars the real gap is divided: with bars
// at 300 and 1200 as indices 1 and 2, time 600 gives 1 + 300 / 900 = 1.33. The search leaves the
// left bar strictly earlier than the time, so that divisor is above zero. Without bars the result
// is 0.
double NativeViewGeometry::x(double time) const
{
    const qsizetype n = m_bars.size();
    if (n == 0)
        return 0;
    const qsizetype i = std::lower_bound(m_bars.cbegin(), m_bars.cend(), time,
                                         [](const Bar &bar, double t) { return bar.time < t; })
        - m_bars.cbegin();
    double index;
    if (i == 0)
        index = (time - m_bars[0].time) / m_barInterval;
    else if (i == n)
        index = double(n - 1) + (time - m_bars[n - 1].time) / m_barInterval;
    else
        index = double(i - 1) + (time - m_bars[i - 1].time) / (m_bars[i].time - m_bars[i - 1].time);
    return xIndex(index);
}

double NativeViewGeometry::time(double x) const
{
    const qsizetype n = m_bars.size();
    if (n == 0)
        return 0;
    // Undoes xIndex(), whose half bar puts a bar's centre, not its edge, at its index.
    const double index = m_firstIndex + x / plotWidth() * m_visibleCount - 0.5;
    if (index < 0)
        return m_bars[0].time + index * m_barInterval;
    // Taking the last bar here keeps m_bars[i + 1] below within the list, and also covers a list
    // of one bar.
    if (index >= double(n - 1))
        return m_bars[n - 1].time + (index - double(n - 1)) * m_barInterval;
    const qsizetype i = qsizetype(std::floor(index));
    return m_bars[i].time + (m_bars[i + 1].time - m_bars[i].time) * (index - double(i));
}

QString NativeViewGeometry::formatPrice(int precision, double price) const
{
    if (!m_validScaleReference)
        return QStringLiteral("\u2014");
    return m_transform.format(precision, m_pricePrecision, price);
}

// The values are listed in the field order of NativeViewLayoutKey, so both must change together.
// Bars enter by count and by first and last time; their prices act through the domain bounds.
NativeViewLayoutKey NativeViewGeometry::layoutKey() const
{
    return {m_firstIndex,
            m_visibleCount,
            m_barInterval,
            plotWidth(),
            plotHeight(),
            m_transform.mode(),
            m_transform.invertScale(),
            m_transform.logBase(),
            m_transform.referencePrice(),
            m_transform.domainLow(),
            m_transform.domainHigh(),
            m_bars.size(),
            m_bars.isEmpty() ? 0 : m_bars.first().time,
            m_bars.isEmpty() ? 0 : m_bars.last().time};
}

// The returned reference points into the cache and holds until a call with another camera or size
// rebuilds the geometry. Bars, appearance and precision are not compared.
const NativeViewGeometry &NativeViewGeometryCache::resolve(const QList<Bar> &bars, const NativeView &view, QSizeF size,
                                                           const NativeChartAppearance &appearance, int precision)
{
    Key key{view.visibleBars(), view.rightOffset(), view.follow(), view.priceRange(), view.transform(), size};
    if (!m_geometry || m_key != key) {
        m_geometry.reset();
        m_geometry.emplace(bars, view, size, appearance, precision);
        // The key is stored after the build. If the constructor throws, m_geometry stays empty and
        // the next call builds again, whatever key is still held.
        m_key = std::move(key);
    }
    return *m_geometry;
}

NativeCompanyGeometry nativeCompanyGeometry(const NativeViewGeometry &geometry)
{
    // The callbacks may outlive the caller's geometry, so both share ownership of one heap copy
    // instead of referring to the argument.
    auto shared = std::make_shared<const NativeViewGeometry>(geometry);
    return NativeCompanyGeometry(
        geometry.bars(), geometry.start(), [shared](double time) { return shared->x(time); },
        [shared](double price) { return shared->y(price); }, geometry.visibleCount(), geometry.plotHeight(),
        geometry.high(), geometry.low(), geometry.plotWidth());
}

} // namespace dez
