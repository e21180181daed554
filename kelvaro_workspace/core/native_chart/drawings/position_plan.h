#pragma once

#include "kelvaro_workspace/core/native_chart/drawings/drawings.h"

#include <QString>

namespace dez {

enum class NativePlanSide { Long, Short };
// "NativePlanSide.long" or "NativePlanSide.short".
QString nativePlanSideText(NativePlanSide side);

// The contract a plan is sized for. Every number finite and above 0, else NativeChartArgumentError
// "Valid instrument and currency metadata required".
struct NativePlanInstrument {
    NativePlanInstrument(double tickSize = 0.01, double valuePerPriceUnit = 100, double currencyRate = 1,
                         double quantityStep = 0.01, double minimumQuantity = 0.01, double maximumQuantity = 100);
    double tickSize;
    double valuePerPriceUnit; // in the instrument's currency, per 1.0 of price per unit of quantity
    double currencyRate;      // account currency per unit of the instrument's currency
    double quantityStep;
    double minimumQuantity;
    double maximumQuantity;
};

// A sizing figure for planning; no margin is checked.
struct NativePlanEstimate {
    double quantity = 0;
    double riskAmount = 0;
    double rewardAmount = 0;
    double stopTicks = 0;
    double targetTicks = 0;
    bool marginVerified = false;
};

// An entry with its stop and target on the right sides: below and above for a long, the other way
// round for a short. Otherwise NativeChartArgumentError "Stop and target must be on the correct
// entry sides".
class NativePositionPlan {
public:
    NativePositionPlan(NativePlanSide side, double entry, double stop, double target);

    NativePlanSide side() const { return m_side; }
    double entry() const { return m_entry; }
    double stop() const { return m_stop; }
    double target() const { return m_target; }
    double stopDistance() const;
    double stopPercent() const;
    double targetDistance() const;
    double targetPercent() const;
    double rewardToRisk() const;

    // Risks riskPercent of equity at the stop, in the account currency. Throws
    // NativeChartArgumentError "Finite account size, risk and margin required" or "Position estimate
    // exceeds numeric range".
    NativePlanEstimate estimate(const NativePlanInstrument &instrument, double equity, double riskPercent) const;

private:
    NativePlanSide m_side;
    double m_entry;
    double m_stop;
    double m_target;
};

// A new "long_position" or "short_position" drawing at the entry: the stop riskDistance away (kept
// within 0.0001 % and 24 % of the entry price), the target twice as far, both span seconds later.
// Throws NativeChartArgumentError "A finite positive planning range is required".
NativeDrawing createNativePositionDrawing(const NativeAnchor &entry, const QString &id, const QString &tool,
                                          double riskDistance, double span);

} // namespace dez
