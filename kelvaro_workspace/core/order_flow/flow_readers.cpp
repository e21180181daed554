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
    for (const QJsonValue &element : list)
        rows.append(flowObject(element));
    return rows;
}

QString flowTf(qint64 milliseconds)
{
    if (milliseconds < 60000)
        return QString::number(milliseconds / 1000) + u's';
    if (milliseconds < 3600000)
        return u'M' + QString::number(milliseconds / 60000);
    return u'H' + QString::number(milliseconds / 3600000);
}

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
        if (isJsonInteger(value))
            return QString::number(value.toInteger());
        return realText(value.toDouble());
    default:
        return {};
    }
}

OrderedJson &OrderedJson::add(const QString &key, const QJsonValue &value)
{
    m_fields.append({key, value, false, nullptr});
    return *this;
}

OrderedJson &OrderedJson::addReal(const QString &key, double value)
{
    m_fields.append({key, QJsonValue(value), true, nullptr});
    return *this;
}

OrderedJson &OrderedJson::add(const QString &key, const OrderedJson &value)
{
    m_fields.append({key, value.toObject(), false, std::make_shared<OrderedJson>(value)});
    return *this;
}

QJsonObject OrderedJson::toObject() const
{
    QJsonObject object;
    for (const Field &field : m_fields)
        object.insert(field.key, field.value);
    return object;
}

QStringList OrderedJson::keys() const
{
    QStringList out;
    for (const Field &field : m_fields)
        out.append(field.key);
    return out;
}

QJsonValue OrderedJson::value(const QString &key) const
{
    for (const Field &field : m_fields) {
        if (field.key == key)
            return field.value;
    }
    return QJsonValue(QJsonValue::Undefined);
}

bool OrderedJson::contains(const QString &key) const
{
    return !value(key).isUndefined();
}

namespace {
// Qt writes any one value correctly inside a list; the brackets are then cut off.
QString encodeValue(const QJsonValue &value)
{
    const QByteArray list = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(list.mid(1, list.size() - 2));
}
} // namespace

QString OrderedJson::toText() const
{
    QString out = QStringLiteral("{");
    for (const Field &field : m_fields) {
        if (out.size() > 1)
            out += u',';
        out += encodeValue(field.key) + u':';
        if (field.nested)
            out += field.nested->toText();
        else if (field.real && std::isfinite(field.value.toDouble()))
            out += realText(field.value.toDouble());
        else
            out += encodeValue(field.value);
    }
    out += u'}';
    return out;
}

} // namespace dez::flow
