#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace dez {

// Tolerant readers: server answers are loosely typed, and a screen must never fail on a
// missing or mistyped field.

// The map itself when the value is a map, else an empty map.
QJsonObject object(const QJsonValue &value);
// The maps of a list, skipping elements that are not maps; empty for anything but a list.
QList<QJsonObject> objects(const QJsonValue &value);
// A finite JSON number as a real; none for anything else (a numeric text is not a number).
std::optional<double> number(const QJsonValue &value);
// A non-empty text itself, a finite number as its text, else the fallback.
QString textValue(const QJsonValue &value, const QString &fallback = QStringLiteral("\u2014"));
// A number a member reads: as textValue, with a real first cut to 15 significant digits, the most a
// decimal keeps through a double. A decimal the answer wrote reads as written, while the binary tail
// of a sum or a tick product (2010.35 + 0.05 is 2010.3999999999999) does not show; a number that the
// cut leaves whole reads as a whole number does (2).
QString decimalText(const QJsonValue &value, const QString &fallback = QStringLiteral("\u2014"));
// The text form of any value: a text unchanged, a number in its shortest form, true or false,
// lists and maps as compact JSON, anything else "null".
QString plainJsonText(const QJsonValue &value);
// Deep equality of decoded JSON values; an integer equals a real of the same value.
bool sameJson(const QJsonValue &a, const QJsonValue &b);

// Compact JSON text with the keys of every map sorted (code-unit order), by which saved settings
// are compared: key order never matters, list order always does.
QByteArray stableJson(const QJsonValue &value);

// True when the JSON number was written without fraction or exponent.
bool isJsonInteger(const QJsonValue &value);
// A real in its shortest round-trip form, always with a fraction or an exponent (2.0, 1e+21).
QString realText(double value);

} // namespace dez
