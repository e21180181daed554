#pragma once

#include <QJsonObject>

namespace dez {

// A copy of a chart document with only the study output the chart shows: the maker's families
// by the member's indicator preferences, custom studies by the member's per-study choices
// (study id -> {"visible", "remove"}). The filtered keys are always lists in the copy.
QJsonObject chartStudyVisibility(const QJsonObject &chart, const QJsonObject &studyChoices,
                                 const QJsonObject &preferences);

} // namespace dez
