/*
 * Scores a price forecast against bar history. Bars are filtered by isValid(), put in time order
 * and searched for the one covering the target time; its high or low then settles the outcome,
 * with the clock separating "not yet" from "too late".
 */
#include "kelvaro_workspace/core/native_chart/drawings/forecast.h"

#include "kelvaro_workspace/core/native_chart/drawings/drawings.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace dez {

bool NativeForecastBar::isValid() const
{
    // The finite checks matter beside the comparisons: an infinite high would pass the range
    // tests. A flat bar with high, low and close equal is valid.
    return std::isfinite(start) && std::isfinite(end) && std::isfinite(high) && std::isfinite(low)
           && std::isfinite(close) && end > start && high >= low && low <= close && close <= high;
}

QString nativeForecastOutcomeText(NativeForecastOutcome outcome)
{
    switch (outcome) {
    case NativeForecastOutcome::pending:
        return QStringLiteral("NativeForecastOutcome.pending");
    case NativeForecastOutcome::success:
        return QStringLiteral("NativeForecastOutcome.success");
    case NativeForecastOutcome::failure:
        return QStringLiteral("NativeForecastOutcome.failure");
    case NativeForecastOutcome::unavailable:
        break;
    }
    return QStringLiteral("NativeForecastOutcome.unavailable");
}

NativeForecastOutcome evaluateNativeForecast(const NativeDrawing &drawing, const QList<NativeForecastBar> &bars,
                                             std::optional<double> now)
{
    const QList<NativeAnchor> &anchors = drawing.anchors();
    if (anchors.size() < 2)
        return NativeForecastOutcome::unavailable;
    QList<NativeForecastBar> valid;
    valid.reserve(bars.size());
    std::copy_if(bars.cbegin(), bars.cend(), std::back_inserter(valid),
                 [](const NativeForecastBar &bar) { return bar.isValid(); });
    if (valid.isEmpty())
        return NativeForecastOutcome::unavailable;
    // Bars with equal starts keep their input order, so the reverse search below meets the later
    // one first.
    std::stable_sort(valid.begin(), valid.end(),
                     [](const NativeForecastBar &a, const NativeForecastBar &b) { return a.start < b.start; });
    if (now && !std::isfinite(*now))
        now.reset();
    const double targetTime = anchors[1].time;
    const double targetPrice = anchors[1].price;
    const NativeForecastBar &last = valid.last();
    // A bar's end is exclusive: with a last bar of 120 to 180, a target at 180 is already beyond
    // it.
    if (targetTime >= last.end) {
        // the history does not reach the target yet
        if (!now || targetTime > *now)
            return NativeForecastOutcome::pending;
        return NativeForecastOutcome::unavailable;
    }
    const auto covering = std::find_if(valid.crbegin(), valid.crend(), [targetTime](const NativeForecastBar &bar) {
        return bar.start <= targetTime && targetTime < bar.end;
    });
    if (covering == valid.crend())
        return NativeForecastOutcome::unavailable;
    // A target equal to the start price counts as a fall and is tested on the low.
    const bool hit = targetPrice > anchors[0].price ? covering->high >= targetPrice : covering->low <= targetPrice;
    if (hit)
        return NativeForecastOutcome::success;
    // Applies whatever the clock says, but a hit has already returned success.
    if (covering->start == last.start)
        return NativeForecastOutcome::pending; // the target bar is still forming
    // Without a clock, a bar followed by a later one counts as over.
    if (!now || *now >= covering->end)
        return NativeForecastOutcome::failure;
    return NativeForecastOutcome::pending;
}

} // namespace dez
