/*
 * Moves the caller's name, series and maps into the members of a result that offers no setters, so
 * what is passed here stays fixed.
 */
#include "kelvaro_workspace/core/native_chart/studies/native_study_result.h"

namespace dez::chart {

// Nothing is checked here: an offset may name a plot that has no series.
NativeStudyResult::NativeStudyResult(QString name,
                                     NativeStudyMap<NativeSeries> series,
                                     std::optional<bool> overlay,
                                     bool volumeDerived,
                                     NativeStudyMap<int> offsets,
                                     NativeStudyMap<NativeSnapshotValue> inputSnapshot)
    : m_name(std::move(name))
    , m_series(std::move(series))
    , m_overlay(overlay)
    , m_volumeDerived(volumeDerived)
    , m_offsets(std::move(offsets))
    , m_inputSnapshot(std::move(inputSnapshot))
{
}

} // namespace dez::chart
