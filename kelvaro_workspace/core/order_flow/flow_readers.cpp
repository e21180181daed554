/*
 * Turns loosely typed JSON into the numbers, rows and texts of the order-flow code. Values of the
 * wrong kind mostly fall back to zero or empty, while numbers out of range throw FormatError where
 * a silent zero would mislead.
 */
#include "kelvaro_workspace/core/order_flow/flow_readers.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace dez::flow {

QJsonObject flowObject(const QJsonValue &value)
{
    return value.isObject() ? value.toObject() : QJsonObject();
}

double flowNum(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    if (!value.isString())
        return 0; // the text of null, a boolean, a list or a map is not a number
    bool ok = false;
    // Blanks around the number are allowed: " 12.5 " gives 12.5, "abc" gives 0.
    const double n = value.toString().trimmed().toDouble(&ok);
    // A text never brings an infinite or undefined number into the arithmetic.
    return ok && std::isfinite(n) ? n : 0;
}

QList<QJsonObject> flowRows(const QJsonValue &value)
{
    QList<QJsonObject> rows;
    if (!value.isArray())
        return rows;
    const QJsonArray list = value.toArray();
    rows.reserve(list.size());
    // An element that is not an object becomes an empty one, so positions and count stay those of
    // the list.
    for (const QJsonValue &element : list)
        rows.append(flowObject(element));
    return rows;
}

// Division drops the remainder: 5000 gives 5s, 90000 gives M1 and 7200000 gives H2.
QString flowTf(qint64 milliseconds)
{
    if (milliseconds < 60000)
        return QString::number(milliseconds / 1000) + u's';
    if (milliseconds < 3600000)
        return u'M' + QString::number(milliseconds / 60000);
    return u'H' + QString::number(milliseconds / 3600000);
}

// Converting a real outside the range of qint64 is undefined in C++, so it is refused first. -2^63
// itself still fits.
qint64 flowTruncate(double value)
{
    // 2^63 is the first real that no longer fits.
    if (!std::isfinite(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0)
        throw FormatError(QStringLiteral("A whole number in the order-flow data is out of range."));
    return qint64(value);
}

qint64 flowTruncateOrZero(double value)
{
    return std::isfinite(value) && std::abs(value) < 9.0e18 ? qint64(value) : 0;
}

double flowTickPrice(double ticks)
{
    // Written as a negation so that NaN, which fails every comparison, is refused too.
    if (!(std::abs(ticks) < kFlowPriceLimit))
        throw FormatError(QStringLiteral("A price in the order-flow data is out of range."));
    return ticks;
}

std::optional<double> flowTickPrice(std::optional<double> ticks)
{
    if (ticks)
        flowTickPrice(*ticks);
    return ticks;
}

qint64 flowInt(const QJsonValue &value)
{
    return flowTruncate(flowNum(value));
}

std::optional<double> flowJsonNumber(const QJsonValue &value)
{
    return number(value);
}

std::optional<double> flowOptionalNum(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // Absent and null stay distinct from zero, but other unreadable values still become 0.
    return flowNum(value);
}

QString flowText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // Whole numbers are printed from the integer, which keeps digits a double would round
        // above 2^53.
        if (isJsonInteger(value))
            return QString::number(value.toInteger());
        return realText(value.toDouble());
    default:
        return {};
    }
}

} // namespace dez::flow
