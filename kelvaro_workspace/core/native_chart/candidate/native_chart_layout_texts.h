#pragma once

#include "kelvaro_workspace/core/native_chart/studies/native_study_controller.h"

#include <QString>

namespace dez {

// What the chip of a study says: its name, its inputs and its latest values as the appearance
// asks, and "unavailable" when it failed; the parts joined by " · ".
QString nativeStudyChipText(const chart::NativeStudyInstance &study, bool titles, bool inputs, bool values);
// The chip's tooltip: the study's error, or "Edit " and its name.
QString nativeStudyChipTooltip(const chart::NativeStudyInstance &study);
// The header's title: "XAU / USD · M5".
QString nativeChartTitle(const QString &instrument, const QString &timeframe);

} // namespace dez
