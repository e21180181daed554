/*
 * Turns prices into axis values and back in four scale modes, and keeps the range that project()
 * and unproject() map onto the pane. Construction checks the prices, picks the log base from their
 * distance and sends both ends through forward(), so the domain is held in axis units, not prices.
 * forward() and inverse() mirror each other, branch by branch, and have to be changed together.
 */
#include "kelvaro_workspace/core/native_chart/model/price_transform.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/model/chart_price_format.h"

#include <cmath>
#include <limits>

namespace dez {

namespace {
constexpr double kLn10 = 2.302585092994046;
constexpr double kMaxPrice = 1e15;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

NativePriceScaleMode knownMode(QStringView text)
{
    const auto mode = nativePriceScaleMode(text);
    if (!mode)
        throw FormatError(QStringLiteral("Invalid chart price transform."));
    return *mode;
}
} // namespace

std::optional<NativePriceScaleMode> nativePriceScaleMode(QStringView text)
{
    if (text == u"regular")
        return NativePriceScaleMode::regular;
    if (text == u"log")
        return NativePriceScaleMode::log;
    if (text == u"percentage")
        return NativePriceScaleMode::percentage;
    if (text == u"indexed100")
        return NativePriceScaleMode::indexed100;
    return std::nullopt;
}

QString nativePriceScaleModeText(NativePriceScaleMode mode)
{
    switch (mode) {
    case NativePriceScaleMode::regular:
        return QStringLiteral("regular");
    case NativePriceScaleMode::log:
        return QStringLiteral("log");
    case NativePriceScaleMode::percentage:
        return QStringLiteral("percentage");
    case NativePriceScaleMode::indexed100:
        return QStringLiteral("indexed100");
    }
    return QString();
}

NativePriceTransform::NativePriceTransform(QStringView priceScaleMode, double low, double high, bool invertScale,
                                           std::optional<double> referencePrice)
    : NativePriceTransform(knownMode(priceScaleMode), low, high, invertScale, referencePrice)
{
}

NativePriceTransform::NativePriceTransform(NativePriceScaleMode mode, double low, double high, bool invertScale,
                                           std::optional<double> referencePrice)
    : m_mode(mode)
    , m_reference(referencePrice)
    , m_invert(invertScale)
{
    // Equal bounds pass and are widened below. NaN needs the isfinite tests, because it would slip
    // through the comparisons.
    if (!std::isfinite(low) || !std::isfinite(high) || high < low || std::fabs(low) > kMaxPrice
        || std::fabs(high) > kMaxPrice)
        throw FormatError(QStringLiteral("Invalid chart price transform."));
    // forward() divides by the reference, so zero is refused. Regular and log never use it in
    // their mapping and take any value.
    if ((mode == NativePriceScaleMode::percentage || mode == NativePriceScaleMode::indexed100)
        && (!referencePrice || !std::isfinite(*referencePrice) || *referencePrice == 0))
        throw FormatError(QStringLiteral("This scale requires a nonzero starting visible price."));
    // A flat range would leave project() dividing by zero. 1000 to 1000 is widened by 1e-6 each
    // way, 0 to 0 by 1e-9.
    if (low == high) {
        const double e = std::max(std::fabs(low) * 1e-9, 1e-9);
        low -= e;
        high += e;
    }
    // The base lies four decades below the range's own power of ten, held between 1e-300 and 1e-4.
    // 1.1 to 1.6 spans 0.5, whose log10 floors to -1, so k is -5.
    double k = high - low >= 1 ? -4 : std::floor(std::log(high - low) / kLn10) - 4;
    k = std::clamp(k, -300.0, -4.0);
    // In log mode forward() reads the base, so it must be set before the domain is computed.
    m_logBase = std::pow(10.0, k);
    *this = withDomainBounds(forward(low), forward(high));
}

double NativePriceTransform::forward(double x) const
{
    if (!std::isfinite(x))
        return kNaN;
    switch (m_mode) {
    case NativePriceScaleMode::regular:
        return x;
    case NativePriceScaleMode::percentage:
        return (x - *m_reference) / std::fabs(*m_reference) * 100;
    case NativePriceScaleMode::indexed100:
        return (x - *m_reference) / std::fabs(*m_reference) * 100 + 100;
    case NativePriceScaleMode::log:
        break;
    }
    if (x == 0)
        return 0;
    // Log mode is log10(1 + |x| / base) with the sign of x put back, so it runs through zero. With
    // base 1e-4, 1500 gives about 7.176.
    const double a = std::fabs(x) / m_logBase;
    double c;
    // A tiny base can overflow the quotient; the 1 is then negligible and a difference of
    // logarithms serves instead. Below 1e-4 the series keeps digits that 1 + a would round away.
    if (!std::isfinite(a))
        c = std::log(std::fabs(x)) - std::log(m_logBase);
    else if (a >= 1e-4)
        c = std::log(1 + a);
    else
        c = a - a * a / 2 + a * a * a / 3 - a * a * a * a / 4;
    return std::copysign(c / kLn10, x);
}

double NativePriceTransform::inverse(double y) const
{
    if (!std::isfinite(y))
        return kNaN;
    switch (m_mode) {
    case NativePriceScaleMode::regular:
        return y;
    case NativePriceScaleMode::percentage:
        return *m_reference + y / 100 * std::fabs(*m_reference);
    case NativePriceScaleMode::indexed100:
        return *m_reference + (y - 100) / 100 * std::fabs(*m_reference);
    case NativePriceScaleMode::log:
        break;
    }
    if (y == 0)
        return 0;
    const double a = std::fabs(y) * kLn10;
    double p;
    // Adding the base's logarithm first keeps exp() in range: with base 1e-294 a price of 1e15 has
    // a near 711, where exp(a) alone overflows a double.
    if (a >= 1)
        p = std::exp(std::log(m_logBase) + a) - m_logBase;
    else if (a >= 1e-4)
        p = m_logBase * (std::exp(a) - 1);
    else
        p = m_logBase * (a + a * a / 2 + a * a * a / 6 + a * a * a * a / 24);
    return std::copysign(p, y);
}

QString NativePriceTransform::format(int digits, QStringView precisionKey, double price) const
{
    if (!std::isfinite(price))
        return QStringLiteral("\u2014");
    // The percentage modes show two decimals whatever digits and precisionKey say.
    switch (m_mode) {
    case NativePriceScaleMode::percentage:
        return QString::number(forward(price), 'f', 2) + u'%';
    case NativePriceScaleMode::indexed100:
        return QString::number(forward(price), 'f', 2);
    default:
        return nativeChartFormatPrice(digits, precisionKey, price);
    }
}

NativePriceTransform NativePriceTransform::withDomainBounds(double low, double high) const
{
    // The bounds are axis values as forward() returns them, not prices. Strictly rising bounds
    // keep the divisor in project() above zero.
    if (!std::isfinite(low) || !std::isfinite(high) || !(low < high))
        throw FormatError(QStringLiteral("Invalid transformed chart range."));
    NativePriceTransform copy = *this;
    copy.m_domainLow = low;
    copy.m_domainHigh = high;
    return copy;
}

NativePriceTransform NativePriceTransform::withInverted(bool invert) const
{
    NativePriceTransform copy = *this;
    copy.m_invert = invert;
    return copy;
}

} // namespace dez
