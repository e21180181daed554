#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace dez {

// The words a member reads for the raw names and values of Bot settings and chart-study inputs.
// Pure: every input yields a text, a list or nothing.

using SettingChoices = QList<QPair<double, QString>>;

// The label of a setting key anywhere in the system.
QString settingLabel(const QString &key);
// A number with at most `decimals` decimals and no trailing zeros (2 gives "2", 0.01 "0.01").
QString plainBotNumber(double n, int decimals = 4);
// The named choices of a number setting in dropdown order, or none.
std::optional<SettingChoices> botSettingChoices(const QString &name);
QString botSettingValueText(const QString &name, const QJsonValue &value);
QString botGroupTitle(const QString &group);
// The map without the keys that belong to research and risk rather than to a chart's calculation.
QJsonObject chartCalculationSettings(const QJsonObject &map);
// The labels of the semi-automatic Bot's settings, by setting name.
const QList<QPair<QString, QString>> &semiAutoLabels();
// The semi-automatic Bot's label of a setting, or none.
std::optional<QString> semiAutoLabel(const QString &key);

} // namespace dez
