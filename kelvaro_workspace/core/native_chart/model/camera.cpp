/*
 * Holds one chart's view: a time window counted in bars and an optional manual price range with
 * its transform. Time changes pass through move(), which clamps width and offset before storing
 * them. Price gestures shift or scale the range in the transform's forward space, convert back
 * with inverse() and end in setPrices(). Range and transform are set and dropped together, so one
 * is present exactly when the other is.
 */
#include "kelvaro_workspace/core/native_chart/model/camera.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"

#include <cmath>

namespace dez {

namespace {
constexpr double kMinBars = 10;
constexpr double kMaxBars = 5000;
// applyGesture() tests the same limit first, so a gesture past it is dropped instead of reaching
// the throw in the range constructor.
constexpr double kMaxPrice = 1e15;
} // namespace

NativePriceRange::NativePriceRange(double low, double high)
    : m_low(low)
    , m_high(high)
{
    if (!std::isfinite(low) || !std::isfinite(high) || !(low < high) || std::fabs(low) > kMaxPrice
        || std::fabs(high) > kMaxPrice)
        throw NativeChartArgumentError(QStringLiteral("Invalid finite chart price range"));
}

NativeChartCamera::NativeChartCamera(QObject *parent)
    : QObject(parent)
{
}

// Returns whether the input was usable, not whether the view changed; callers emit changed()
// themselves. The width is stored first because both offset limits depend on its clamped value.
bool NativeChartCamera::move(double n, double v, double r, bool follow)
{
    if (!std::isfinite(v) || !std::isfinite(r) || !(n >= 0))
        return false;
    m_visibleBars = std::clamp(v, kMinBars, kMaxBars);
    m_follow = follow;
    // At most 35 % of the plot (or the right margin, if larger) may be empty right of the newest
    // bar; toward older bars the oldest may drift 35 % off the left edge, with half a bar in view.
    const double lower = -std::max(0.35 * m_visibleBars, m_rightMarginBars.value_or(0));
    // With 1000 bars and 100 in view this is min(900 + 35, 999.5) = 935; with 3 bars it is min(0 +
    // 35, 2.5) = 2.5.
    const double upper = std::min(std::max(n - m_visibleBars, 0.0) + 0.35 * m_visibleBars, std::max(n - 0.5, 0.0));
    m_rightOffset = std::clamp(r, lower, std::max(lower, upper));
    return true;
}

void NativeChartCamera::update(double barCount, double visibleBars, double rightOffset, bool follow)
{
    // The chart puts its view again at each new answer; one that stays tells nothing, so the
    // chart keeps its painted base.
    const double visible = m_visibleBars;
    const double offset = m_rightOffset;
    const bool following = m_follow;
    // Compares the values after clamping, so a drag against a limit already reached emits nothing.
    if (move(barCount, visibleBars, rightOffset, follow)
        && (m_visibleBars != visible || m_rightOffset != offset || m_follow != following))
        Q_EMIT changed();
}

void NativeChartCamera::fit(double barCount)
{
    const bool hadPrices = m_priceRange || m_transform;
    m_priceRange.reset();
    m_transform.reset();
    // The fraction wins over the bar margin and is scaled by the 100 bars that a fit shows: 0.1
    // gives an offset of -10.
    const double margin = m_rightMarginFraction ? *m_rightMarginFraction * 100 : m_rightMarginBars.value_or(18);
    // move() must stand first, since || would skip it whenever a price range had been set.
    if (move(barCount, 100, -margin, true) || hadPrices)
        Q_EMIT changed();
}

void NativeChartCamera::zoomTime(double n, double factor, double anchor)
{
    if (!std::isfinite(factor) || !(factor > 0) || !std::isfinite(anchor))
        return;
    anchor = std::clamp(anchor, 0.0, 1.0);
    // Clamped before the offset is worked out, so the anchor also holds when the width hits a
    // limit.
    const double v = std::clamp(m_visibleBars / factor, kMinBars, kMaxBars);
    // The bar position under the anchor: with 1000 bars, 100 in view, offset 0 and anchor 0.5 it
    // is 950.
    const double position = n - m_visibleBars - m_rightOffset + m_visibleBars * anchor;
    update(n, v, n - v - position + anchor * v);
}

void NativeChartCamera::panTime(double n, double dx, double plotWidth)
{
    if (!std::isfinite(dx) || !std::isfinite(plotWidth) || !(plotWidth > 0))
        return;
    // Converts pixels to bars: 200 of 800 pixels at 100 bars adds 25, toward older bars. Leaving
    // out the last argument ends following.
    update(n, m_visibleBars, m_rightOffset + dx * m_visibleBars / plotWidth);
}

NativePriceTransform NativeChartCamera::chosenTransform(const NativePriceRange &range,
                                                        const std::optional<NativePriceTransform> &given) const
{
    if (given)
        return *given;
    if (m_transform && m_transform->mode() == m_mode)
        return m_transform->withInverted(m_inverted);
    // Modes other than log start from a regular transform.
    return NativePriceTransform(m_mode == NativePriceScaleMode::log ? NativePriceScaleMode::log
                                                                     : NativePriceScaleMode::regular,
                                range.low(), range.high(), m_inverted);
}

void NativeChartCamera::applyGesture(double low, double high, const NativePriceTransform &transform)
{
    if (!std::isfinite(low) || !std::isfinite(high) || std::fabs(low) > kMaxPrice || std::fabs(high) > kMaxPrice
        || !(low < high))
        return;
    try {
        setPrices(NativePriceRange(low, high), transform);
    } catch (const FormatError &) {
        // A range too narrow for the transform to tell its ends apart: the gesture is ignored.
    }
}

void NativeChartCamera::zoomPrice(const NativePriceRange &range, const std::optional<NativePriceTransform> &given,
                                  double factor, double anchor)
{
    if (!std::isfinite(factor) || !(factor > 0) || !std::isfinite(anchor))
        return;
    const NativePriceTransform transform = chosenTransform(range, given);
    const double f1 = transform.forward(range.low());
    const double f2 = transform.forward(range.high());
    double a = std::clamp(anchor, 0.0, 1.0);
    // The anchor counts from the top of the plot, but the formula below counts from the high
    // price, which an inverted scale puts at the bottom.
    if (transform.invertScale())
        a = 1 - a;
    const double s = std::clamp((f2 - f1) / factor, 1e-9, 1e14);
    // For 100 to 200, factor 2 and anchor 0.25, s is 50 and top is 200 - 25 + 12.5 = 187.5, so 175
    // stays in place.
    const double top = f2 - (f2 - f1) * a + a * s;
    applyGesture(transform.inverse(top - s), transform.inverse(top), transform);
}

void NativeChartCamera::panPrice(const NativePriceRange &range, const std::optional<NativePriceTransform> &given,
                                 double dy, double plotHeight)
{
    if (!std::isfinite(dy) || !std::isfinite(plotHeight) || !(plotHeight > 0))
        return;
    const NativePriceTransform transform = chosenTransform(range, given);
    const double f1 = transform.forward(range.low());
    const double f2 = transform.forward(range.high());
    double d = dy / plotHeight * (f2 - f1);
    if (transform.invertScale())
        d = -d;
    applyGesture(transform.inverse(f1 + d), transform.inverse(f2 + d), transform);
}

void NativeChartCamera::setPrices(const NativePriceRange &range, const NativePriceTransform &transform)
{
    // Built before either member is assigned, so a throw here leaves the old range and transform.
    // The camera's own inversion replaces the one passed in.
    const NativePriceTransform kept = transform.withInverted(m_inverted).withDomainBounds(
        transform.forward(range.low()), transform.forward(range.high()));
    m_priceRange = range;
    m_transform = kept;
    Q_EMIT changed();
}

void NativeChartCamera::resetPrice()
{
    m_priceRange.reset();
    m_transform.reset();
    Q_EMIT changed();
}

void NativeChartCamera::setInverted(bool inverted)
{
    m_inverted = inverted;
    if (m_transform)
        m_transform = m_transform->withInverted(inverted);
    Q_EMIT changed();
}

void NativeChartCamera::setScaleMode(QStringView text)
{
    // Parsed before anything is assigned, so a refused text keeps the mode and the manual range.
    const auto mode = nativePriceScaleMode(text);
    if (!mode)
        throw NativeChartArgumentError(QStringLiteral("Invalid scale mode"));
    m_mode = *mode;
    m_priceRange.reset();
    m_transform.reset();
    Q_EMIT changed();
}

} // namespace dez

#include "moc_camera.cpp"
