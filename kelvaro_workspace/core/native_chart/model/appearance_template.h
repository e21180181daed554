#pragma once

#include "kelvaro_workspace/core/native_chart/model/chart_appearance.h"

#include <QJsonObject>
#include <QJsonValue>

#include <optional>

namespace dez {

// Chart-settings template content: dotted chart-property sections and an exact copy of the
// appearance under "nativeAppearance". Content comes from other members and older programs, so it
// is read as untrusted: only bounded, display-only values survive.

// True when the text holds a control character (U+0000 to U+001F, U+007F).
bool nativeChartHasControlCharacter(const QString &text);

// The cleaned content of a stored value, or none when nothing acceptable is left. Never fails.
std::optional<QJsonObject> nativeChartReadTemplateContent(const QJsonValue &value);

// {"version": 1, "appearance": the appearance as stored, "companyVisibility": its visibility}.
QJsonObject nativeChartTemplateExtension(const NativeChartAppearance &appearance);

} // namespace dez
