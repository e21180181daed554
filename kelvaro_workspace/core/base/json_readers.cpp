/*
 * Reads loosely typed JSON values without failing: a value of the wrong kind gives an empty
 * result, a fallback or "null". The text functions build on one another: decimalText rounds and
 * plainJsonText sorts out the kinds, both leaning on textValue, which leaves the layout of reals
 * to realText. The integer test decides throughout whether a number is handled as 64 exact bits or
 * as a double. The functions keep no state between calls.
 */
#include "kelvaro_workspace/core/base/json_readers.h"

#include <QCborValue>
#include <QJsonDocument>
#include <QStringList>

#include <algorithm>

#include <charconv>
#include <cmath>

namespace dez {

QJsonObject object(const QJsonValue &value)
{
    return value.isObject() ? value.toObject() : QJsonObject();
}

QList<QJsonObject> objects(const QJsonValue &value)
{
    QList<QJsonObject> maps;
    if (!value.isArray())
        return maps;
    const QJsonArray list = value.toArray();
    maps.reserve(list.size());
    for (const QJsonValue &element : list) {
        if (element.isObject())
            maps.append(element.toObject());
    }
    return maps;
}

// Asks how Qt stores the number, not how the text wrote it: a decoded 2.0 is an integer here,
// while 1e20, too large for 64 bits, is a real.
bool isJsonInteger(const QJsonValue &value)
{
    return value.isDouble() && QCborValue::fromJsonValue(value).isInteger();
}

std::optional<double> number(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double n = value.toDouble();
    if (!std::isfinite(n))
        return std::nullopt;
    return n;
}

QString realText(double value)
{
    // Shortest digits that read back as the same value, then laid out with the
    // plain/exponent switch at 1e21 and 1e-7.
    char buf[64];
    // Without a precision, to_chars gives the fewest digits that read back the same, at most 24
    // characters for a double. It writes no end mark, hence the string made from two pointers. The
    // value must be finite, since the text of an infinity has no exponent to split at.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string sci(buf, res.ptr);
    const auto ePos = sci.find('e');
    std::string mantissa = sci.substr(0, ePos);
    const int exponent = std::stoi(sci.substr(ePos + 1));
    const bool negative = !mantissa.empty() && mantissa[0] == '-';
    if (negative)
        mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa) {
        if (c != '.')
            digits += c;
    }
    std::string out;
    // The digits of 1.5e21 are "15" and come out as 1.5e+21. The exponent is written anew because
    // to_chars pads it to two digits: 1e-07 becomes 1e-7.
    if (exponent >= 21 || exponent <= -7) {
        out = digits.substr(0, 1);
        if (digits.size() > 1)
            out += '.' + digits.substr(1);
        out += 'e';
        out += exponent >= 0 ? '+' : '-';
        out += std::to_string(std::abs(exponent));
    } else if (exponent >= 0) {
        // For 12.5 the digits are "125" and the exponent 1, so two digits go before the point. For
        // 1e20 the single digit is filled up with 20 zeros and ".0" is added.
        const size_t intLen = size_t(exponent) + 1;
        if (digits.size() <= intLen) {
            out = digits + std::string(intLen - digits.size(), '0') + ".0";
        } else {
            out = digits.substr(0, intLen) + '.' + digits.substr(intLen);
        }
    } else {
        // 0.000001 has exponent -6, which puts five zeros between the point and the digit.
        out = "0." + std::string(size_t(-exponent - 1), '0') + digits;
    }
    // Negative zero equals 0.0 and so loses its sign.
    if (negative && value != 0.0)
        out.insert(out.begin(), '-');
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

QString textValue(const QJsonValue &value, const QString &fallback)
{
    if (value.isString()) {
        const QString text = value.toString();
        return text.isEmpty() ? fallback : text;
    }
    if (!value.isDouble())
        return fallback;
    // Integers go first, and not through a double, which would turn 9007199254740993 into
    // 9007199254740992.
    if (isJsonInteger(value))
        return QString::number(value.toInteger());
    const double n = value.toDouble();
    if (!std::isfinite(n))
        return fallback;
    return realText(n);
}

QString decimalText(const QJsonValue &value, const QString &fallback)
{
    if (!value.isDouble() || isJsonInteger(value) || !std::isfinite(value.toDouble()))
        return textValue(value, fallback);
    // 2010.3999999999999 is printed as 2010.4 at 15 digits, and reading that back gives the double
    // nearest to 2010.4.
    const double cut = QByteArray::number(value.toDouble(), 'g', 15).toDouble();
    // 2.9999999999999996 is cut to 3 and shows as "3", not "3.0". The limit of 9e18 keeps the cast
    // within qint64, which ends near 9.22e18.
    if (std::trunc(cut) == cut && std::abs(cut) < 9e18)
        return QString::number(qint64(cut));
    return realText(cut);
}

QString plainJsonText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isDouble())
        return textValue(value, QString());
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return QStringLiteral("null");
}

bool sameJson(const QJsonValue &a, const QJsonValue &b)
{
    if (a.isObject() && b.isObject()) {
        const QJsonObject ma = a.toObject();
        const QJsonObject mb = b.toObject();
        // Keys are unique within an object, so with equal sizes it is enough to find each key of
        // one in the other.
        if (ma.size() != mb.size())
            return false;
        for (auto it = ma.begin(); it != ma.end(); ++it) {
            // Looking for the key itself tells a missing key from one that holds null, so
            // {"a":null} and {"b":null} differ.
            const auto other = mb.constFind(it.key());
            if (other == mb.constEnd() || !sameJson(it.value(), other.value()))
                return false;
        }
        return true;
    }
    if (a.isArray() && b.isArray()) {
        const QJsonArray la = a.toArray();
        const QJsonArray lb = b.toArray();
        if (la.size() != lb.size())
            return false;
        for (qsizetype i = 0; i < la.size(); ++i) {
            if (!sameJson(la.at(i), lb.at(i)))
                return false;
        }
        return true;
    }
    if (a.isDouble() && b.isDouble()) {
        // Above 2^53 neighbouring integers can share one double, so two integers are compared in
        // 64 bits.
        if (isJsonInteger(a) && isJsonInteger(b))
            return a.toInteger() == b.toInteger();
        return a.toDouble() == b.toDouble();
    }
    return a == b;
}

QByteArray stableJson(const QJsonValue &value)
{
    if (value.isObject()) {
        const QJsonObject map = value.toObject();
        QStringList keys = map.keys();
        std::sort(keys.begin(), keys.end());
        QByteArray out("{");
        for (const QString &key : keys) {
            // A size above 1 means that something already follows the opening bracket, so no comma
            // is written before the first entry.
            if (out.size() > 1)
                out += ',';
            // The key goes through the scalar path below as a text value, which puts the quotes
            // and escapes around it.
            out += stableJson(QJsonValue(key)) + ':' + stableJson(map.value(key));
        }
        return out + '}';
    }
    if (value.isArray()) {
        QByteArray out("[");
        for (const QJsonValue &item : value.toArray()) {
            if (out.size() > 1)
                out += ',';
            out += stableJson(item);
        }
        return out + ']';
    }
    // A document holds only lists and maps: write the scalar inside a list and unwrap it.
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

} // namespace dez
