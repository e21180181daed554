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

// The base appearance with a template applied: its property paths, then its native extension, which
// restores a captured appearance exactly. Throws FormatError "Invalid chart-settings template
// content." for content that does not read, and the appearance's own refusal of a merged extension;
// a single path value that cannot be applied is skipped.
NativeChartAppearance nativeChartAppearanceFromTemplate(const QJsonValue &content, bool appDark,
                                                        const NativeChartAppearance &base);

// Content that captures the appearance, merged into a template's previous content (kept where this
// program does not map it). Throws FormatError when the result is over the content bound.
QJsonObject nativeChartTemplateContentForAppearance(const NativeChartAppearance &appearance, bool appDark,
                                                    const std::optional<QJsonValue> &existing);

// {"version": 1, "appearance": the appearance as stored, "companyVisibility": its visibility}.
QJsonObject nativeChartTemplateExtension(const NativeChartAppearance &appearance);

} // namespace dez
