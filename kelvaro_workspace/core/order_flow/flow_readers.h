#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <QStringList>

#include <memory>
#include <optional>

namespace dez::flow {

// Tolerant readers of order-flow documents: a wrong type reads as its default and never fails.

// A copy of the map, or an empty map.
QJsonObject flowObject(const QJsonValue &value);
// The number itself, else the number written in its text, else 0.
double flowNum(const QJsonValue &value);
// The maps of a list (each element through flowObject), or an empty list.
QList<QJsonObject> flowRows(const QJsonValue &value);
// The timeframe label: 5s, M1, M15, H1, H4.
QString flowTf(qint64 milliseconds);

// Strict readers for payload values that must be usable.

// flowNum truncated toward zero; fails with FormatError when that is not a finite 64-bit integer.
qint64 flowInt(const QJsonValue &value);
// A finite JSON number only; texts and everything else count as absent.
std::optional<double> flowJsonNumber(const QJsonValue &value);
// A value read as a number, or none when absent or null.
std::optional<double> flowOptionalNum(const QJsonValue &value);
// The text form of a value: a text itself, a number in its shortest form, true/false, else empty.
QString flowText(const QJsonValue &value);
// The truncation of a real to a 64-bit integer; fails with FormatError when it does not fit.
qint64 flowTruncate(double value);
// The same for readers that never fail: 0 when it does not fit.
qint64 flowTruncateOrZero(double value);
// Prices in ticks stay below 2^52 in size, where a tick, and half of one, still change the number:
// beyond it the chart could not step from one price row to the next.
inline constexpr double kFlowPriceLimit = 4503599627370496.0;
// The price itself; fails with FormatError when it lies beyond that limit.
double flowTickPrice(double ticks);
std::optional<double> flowTickPrice(std::optional<double> ticks);

} // namespace dez::flow
