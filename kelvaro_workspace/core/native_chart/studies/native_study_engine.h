#pragma once

#include "kelvaro_workspace/core/chart_data/bar.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_result.h"

#include <span>

namespace dez::chart {

// Turns a chart's bars into the plot series of one study. Pure and stateless, so it runs inside
// background workers on copies of its inputs. Fails with NativeStudyArgumentError for input the
// configuration check should have kept out and with NativeStudyUnavailable for a reason the
// member is shown.
class NativeStudyEngine {
public:
    static constexpr std::size_t kMaximumBars = 120000;

    NativeStudyResult calculate(const QString &name,
                                std::span<const Bar> bars,
                                bool auxiliaryPlots,
                                const NativeNumericInputs &numericInputs,
                                const NativeStudyOptions &options) const;

    // The names the engine computes itself, in the order of their tables.
    static QStringList engineStudyNames();
    // The names the two fallback calculators answer, computed or refused with a reason.
    static QStringList fallbackStudyNames();
};

} // namespace dez::chart
