/*
 * Turns broker positions, and a draft of their levels if there is one, into what a chart layer
 * shows: which positions, at what price a stop or target line sits, the money text and where the
 * labels go. nativeLevelPrice asks nativeDraftValue first and nativeBrokerLevel second, then makes
 * up a price. nativeTickPrice gives no value for a price it refuses, so callers must handle an
 * empty result. The functions keep no state between calls.
 */
#include "kelvaro_workspace/core/native_chart/candidate/native_live_position.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace dez {

QList<NativeBrokerPosition> nativeLayerPositions(const QList<NativeBrokerPosition> &positions,
                                                 const NativeChartIdentity &identity)
{
    QList<NativeBrokerPosition> out;
    for (const NativeBrokerPosition &position : positions) {
        // The limit counts matches, not positions looked at, so foreign ones earlier in the list
        // take no place.
        if (out.size() == 25)
            break;
        if (position.identity() == identity)
            out.append(position);
    }
    return out;
}

std::optional<double> nativeDraftValue(const std::optional<NativeProtectionDraft> &draft,
                                       const NativeBrokerPosition &position, NativeProtectionLevel level)
{
    // A draft made before the position's terms changed no longer applies, even under the same
    // identity.
    if (!draft || !(draft->position.identity() == position.identity()) || draft->position.terms() != position.terms())
        return std::nullopt;
    return level == NativeProtectionLevel::stopLoss ? draft->stop : draft->target;
}

double nativeBrokerLevel(const NativeBrokerPosition &position, NativeProtectionLevel level)
{
    return level == NativeProtectionLevel::stopLoss ? position.stop() : position.target();
}

double nativeLevelPrice(const NativeBrokerPosition &position, NativeProtectionLevel level,
                        const std::optional<NativeProtectionDraft> &draft, double lowestVisible, double highestVisible)
{
    const std::optional<double> drafted = nativeDraftValue(draft, position, level);
    const double value = drafted ? *drafted : nativeBrokerLevel(position, level);
    // A drafted value of 0 or less goes straight to the suggestion, not back to the broker's
    // level.
    if (value > 0)
        return value;
    const double entry = position.entry();
    // The entry's share keeps the line off the entry when the visible range is flat: 2315.4 gives
    // about 0.35.
    const double distance = std::max((highestVisible - lowestVisible) * 0.15, std::abs(entry) * 0.00015);
    // Equal truth values mean below: a buy's stop or a sell's target. Any side other than "buy"
    // counts as a sell.
    const bool below = (position.side() == u"buy") == (level == NativeProtectionLevel::stopLoss);
    return below ? entry - distance : entry + distance;
}

QString nativePositionMoney(const NativeBrokerPosition &position)
{
    const QJsonValue profit = position.values().value(u"profit");
    const QString currency = position.currency();
    if (!profit.isDouble() || !std::isfinite(profit.toDouble()) || currency.isEmpty())
        return QStringLiteral("P/L unavailable");
    const double amount = profit.toDouble();
    return (amount >= 0 ? QStringLiteral("+") : QStringLiteral("\u2212")) + QString::number(std::abs(amount), 'f', 2)
        + u' ' + currency;
}

namespace {

// The tick as the contract states it: a whole number of units of 10^-decimals (0.01 is 1 of
// 10^-2, 0.25 is 25 of 10^-2, 5 is 5 of 10^0); none for a tick no short decimal writes.
struct DecimalTick {
    double units;
    double scale;
};

std::optional<DecimalTick> decimalTick(double tick)
{
    double scale = 1;
    for (int decimals = 0; decimals <= 10; ++decimals, scale *= 10) {
        const double units = std::round(tick * scale);
        // Without the lower bound of 1, a tick of 1e-10 would match at once as zero units of 1.
        if (units >= 1 && std::abs(tick * scale - units) <= 1e-9)
            return DecimalTick{units, scale};
    }
    return std::nullopt;
}

} // namespace

std::optional<double> nativeTickPrice(double price, std::optional<double> tick)
{
    // Up to 9e15 a double still holds every whole number, so the step count below is exact.
    if (!tick || !std::isfinite(price) || !std::isfinite(*tick) || *tick <= 0 || price <= 0 || price > 1e12
        || price / *tick > 9e15)
        return std::nullopt;
    const double steps = std::round(price / *tick); // std::round takes halves away from zero
    double rounded = steps * *tick;
    // The binary product misses the decimal it stands for (201010 × 0.01 is 2010.1000000000001);
    // whole units over a power of ten are exact, and their quotient is the double nearest to it.
    if (const std::optional<DecimalTick> decimal = decimalTick(*tick)) {
        const double units = steps * decimal->units;
        if (units <= 9007199254740992.0)
            rounded = units / decimal->scale;
    }
    // A price under half a tick, such as 0.004 on 0.01, rounds to 0 and is refused here.
    if (!std::isfinite(rounded) || rounded <= 0)
        return std::nullopt;
    return rounded;
}

QList<double> nativePositionLabelTops(const QList<double> &ys, double h, double plotHeight)
{
    QList<double> tops;
    double next = 38;
    for (const double y : ys) {
        // The inner max keeps the upper bound from falling under 38 on a short plot, which
        // std::clamp does not allow.
        const double want = std::clamp(y - h / 2, 38.0, std::max(plotHeight - h - 4, 38.0));
        const double top = std::max(next, want);
        tops.append(top);
        next = top + h + 4;
    }
    if (!tops.isEmpty()) {
        const double overflow = tops.constLast() + h - (plotHeight - 4);
        if (overflow > 0) {
            for (double &top : tops)
                top -= overflow;
        }
    }
    return tops;
}

} // namespace dez
