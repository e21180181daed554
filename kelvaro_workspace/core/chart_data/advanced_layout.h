#pragma once

#include <QJsonObject>
#include <QJsonValue>

#include <optional>

namespace dez {

// Longest JSON text of an advanced chart layout that the workspace keeps.
inline constexpr qsizetype kAdvancedLayoutLimit = 1500000;

// A copy of the layout when the value is a map whose JSON text fits the limit; none otherwise.
std::optional<QJsonObject> advancedLayout(const QJsonValue &value);
// The advanced layout of a saved chart document, which may itself be one (it has "charts").
std::optional<QJsonObject> advancedLayoutInChart(const QJsonValue &document);

} // namespace dez
