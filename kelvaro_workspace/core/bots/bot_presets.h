#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

namespace dez {

// A bot preset: the portable copy of one Tavio Bot's inputs and timeframe, without any account,
// credential or trading permission. Every preset that enters the workspace (a pasted code, a file,
// a stored or a company preset) passes checkedBotPreset first. Pure functions.

inline const QString kBotPresetFormat = QStringLiteral("kelvaro.bot-settings");
// The largest settings code or preset file read, in UTF-8 bytes.
inline constexpr qint64 kMostBotPresetBytes = 32768;
inline constexpr int kMostBotPresetNameLength = 60;
inline const QString kBotPresetFileSuffix = QStringLiteral(".kelvaro.json");

// The timeframes a preset may carry.
const QStringList &botPresetTimeframes();

// The normalised document (format, version, product, trimmed name, timeframe, settings) of a
// candidate for the Bot `product`, or a FormatError with the member's sentence. `defaults` gives
// the known keys and each key's kind; `fields` are the schema fields whose "type", "min" and
// "max" bound numbers.
QJsonObject checkedBotPreset(const QJsonValue &candidate, const QJsonObject &defaults, const QString &product,
                             const QList<QJsonObject> &fields);
// The settings code: the document as JSON indented by two spaces, keys in the document's order.
QString encodeBotPreset(const QJsonObject &preset);
// The checked document of a settings code or a preset file's text; FormatError otherwise.
QJsonObject decodeBotPreset(const QString &text, const QJsonObject &defaults, const QString &product,
                            const QList<QJsonObject> &fields);
// A preset file's name: the Bot id and ".kelvaro.json".
QString botPresetFileName(const QString &product);

} // namespace dez
