/*
 * Validates a long or short trade plan and works out from it the distances, the reward to risk and
 * the position size for an account. The constructors throw on bad values, so estimate() can divide
 * by the entry's distances and the instrument's figures without checking them again. A separate
 * function builds the starting drawing for the position tools from one entry point, with a target
 * twice as far away as the stop.
 */
#include "kelvaro_workspace/core/native_chart/drawings/position_plan.h"

#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"

#include <cmath>

namespace dez {

namespace {
// NaN and infinity fail as well as zero and negative values, so one call covers every price, rate
// and step.
bool positive(double v) { return std::isfinite(v) && v > 0; }
} // namespace

QString nativePlanSideText(NativePlanSide side)
{
    return side == NativePlanSide::Long ? QStringLiteral("NativePlanSide.long") : QStringLiteral("NativePlanSide.short");
}

NativePlanInstrument::NativePlanInstrument(double tickSize, double valuePerPriceUnit, double currencyRate,
                                           double quantityStep, double minimumQuantity, double maximumQuantity)
    : tickSize(tickSize)
    , valuePerPriceUnit(valuePerPriceUnit)
    , currencyRate(currencyRate)
    , quantityStep(quantityStep)
    , minimumQuantity(minimumQuantity)
    , maximumQuantity(maximumQuantity)
{
    for (double v : {tickSize, valuePerPriceUnit, currencyRate, quantityStep, minimumQuantity, maximumQuantity}) {
        if (!positive(v))
            throw NativeChartArgumentError(QStringLiteral("Valid instrument and currency metadata required"));
    }
}

NativePositionPlan::NativePositionPlan(NativePlanSide side, double entry, double stop, double target)
    : m_side(side)
    , m_entry(entry)
    , m_stop(stop)
    , m_target(target)
{
    // The comparisons are strict, so neither distance can be zero and rewardToRisk() has a
    // divisor. A long at 100 with stop 95 and target 110 gives a ratio of 10 / 5 = 2.
    const bool sides = side == NativePlanSide::Long ? stop < entry && entry < target : target < entry && entry < stop;
    if (!positive(entry) || !positive(stop) || !positive(target) || !sides)
        throw NativeChartArgumentError(QStringLiteral("Stop and target must be on the correct entry sides"));
}

double NativePositionPlan::stopDistance() const { return std::abs(m_stop - m_entry); }
double NativePositionPlan::stopPercent() const { return stopDistance() / m_entry * 100; }
double NativePositionPlan::targetDistance() const { return std::abs(m_target - m_entry); }
double NativePositionPlan::targetPercent() const { return targetDistance() / m_entry * 100; }
double NativePositionPlan::rewardToRisk() const { return targetDistance() / stopDistance(); }

// Sizes the position so that hitting the stop loses at most about the given share of equity. With
// equity 10000, risk 1 percent, a stop 3 away, a unit value of 1 and a step of 0.1, 100 / 3 =
// 33.33 is cut to 33.3 and the risk is 99.9.
NativePlanEstimate NativePositionPlan::estimate(const NativePlanInstrument &instrument, double equity,
                                                double riskPercent) const
{
    if (!positive(equity) || !positive(riskPercent) || riskPercent > 100)
        throw NativeChartArgumentError(QStringLiteral("Finite account size, risk and margin required"));
    const double money = equity * riskPercent / 100;
    // The contract's value is in its own currency; the account risks and wins in its own.
    const double valuePerUnit = instrument.valuePerPriceUnit * instrument.currencyRate;
    const double lossPerUnit = stopDistance() * valuePerUnit;
    // The cap comes before the rounding, so a maximum between two steps is also brought down: 2.5
    // with a step of 1 gives 2.
    double quantity = std::min(money / lossPerUnit, instrument.maximumQuantity);
    // The tolerance keeps 0.29 / 0.01 = 28.999999999999996 from losing a step.
    quantity = std::floor(quantity / instrument.quantityStep + 1e-10) * instrument.quantityStep;
    // Raising the size to the minimum would risk more than was asked, so the answer is no
    // position. The amounts are then 0 while the tick distances are still filled in.
    if (quantity < instrument.minimumQuantity)
        quantity = 0;
    NativePlanEstimate out;
    out.quantity = quantity;
    out.riskAmount = lossPerUnit * quantity;
    out.rewardAmount = targetDistance() * quantity * valuePerUnit;
    // Finite inputs can still overflow when multiplied. The money is checked on its own because
    // the quantity cap would hide an infinite amount.
    if (!std::isfinite(quantity) || !std::isfinite(out.riskAmount) || !std::isfinite(out.rewardAmount)
        || !std::isfinite(money))
        throw NativeChartArgumentError(QStringLiteral("Position estimate exceeds numeric range"));
    out.stopTicks = stopDistance() / instrument.tickSize;
    out.targetTicks = targetDistance() / instrument.tickSize;
    return out;
}

NativeDrawing createNativePositionDrawing(const NativeAnchor &entry, const QString &id, const QString &tool,
                                          double riskDistance, double span)
{
    if ((tool != u"long_position" && tool != u"short_position") || !positive(entry.price) || !std::isfinite(entry.time)
        || !positive(riskDistance) || !positive(span))
        throw NativeChartArgumentError(QStringLiteral("A finite positive planning range is required"));
    // The upper limit keeps every price positive. At an entry of 100 a distance of 50 becomes 24,
    // so a long gets stop 76 and target 148, a short stop 124 and target 52. The lower limit keeps
    // the stop apart from the entry.
    const double r = std::clamp(riskDistance, 0.000001 * entry.price, 0.24 * entry.price);
    const double sign = tool == u"long_position" ? 1 : -1;
    // The anchors go in as entry, stop, target. The last two share one later time, which sets the
    // width of the drawing.
    return NativeDrawing(id, tool,
                         {entry, NativeAnchor{entry.time + span, entry.price - sign * r},
                          NativeAnchor{entry.time + span, entry.price + sign * 2 * r}});
}

} // namespace dez
