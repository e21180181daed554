/*
 * Builds JSON objects that remember insertion order and writes them, or a plain Qt JSON value, as
 * compact text. A field holds a plain value, a shared nested object or a shared list of nested
 * objects, and the writer recurses into whichever is set. Converting to QJsonObject takes the same
 * fields but gives up their order. The writers append to one caller-owned string and share one
 * string escaper, so nested text grows in a single buffer.
 */
#include "kelvaro_workspace/core/native_chart/model/chart_json.h"

#include "kelvaro_workspace/core/base/json_readers.h"

#include <QJsonArray>

#include <cmath>

namespace dez {

namespace {
// Works on UTF-16 units: quotes, backslashes and control characters are escaped, and the rest,
// including both halves of a surrogate pair, is copied unchanged.
void writeText(QString &out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    out += u'"';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"': out += QLatin1String("\\\""); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\b': out += QLatin1String("\\b"); break;
        case u'\f': out += QLatin1String("\\f"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        default:
            if (u < 0x20) {
                // With u below 0x20 two hex digits are enough: 0x1F takes hex[1] and hex[15],
                // giving 001f after the u.
                out += QLatin1String("\\u00");
                out += QLatin1Char(hex[u >> 4]);
                out += QLatin1Char(hex[u & 0xF]);
            } else {
                out += c;
            }
        }
    }
    out += u'"';
}
} // namespace

void writeNativeJson(QString &out, const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        out += value.toBool() ? QLatin1String("true") : QLatin1String("false");
        return;
    case QJsonValue::Double:
        // The integer test guards toInteger(), which returns its default of 0 for a fraction such
        // as 1.5.
        if (isJsonInteger(value))
            out += QString::number(value.toInteger());
        else if (std::isfinite(value.toDouble()))
            out += realText(value.toDouble());
        else
            out += QLatin1String("null"); // as Qt writes them; the chart records refuse them earlier
        return;
    case QJsonValue::String:
        writeText(out, value.toString());
        return;
    case QJsonValue::Array: {
        out += u'[';
        const QJsonArray list = value.toArray();
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i > 0)
                out += u',';
            writeNativeJson(out, list.at(i));
        }
        out += u']';
        return;
    }
    case QJsonValue::Object: {
        out += u'{';
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it != object.begin())
                out += u',';
            writeText(out, it.key());
            out += u':';
            writeNativeJson(out, it.value());
        }
        out += u'}';
        return;
    }
    // Null and Undefined both end here, so an undefined value still leaves valid JSON behind its
    // key.
    default:
        out += QLatin1String("null");
    }
}

QString nativeJsonText(const QJsonValue &value)
{
    QString out;
    writeNativeJson(out, value);
    return out;
}

// Appends without looking for an earlier field of the same key. With a repeated key the text shows
// both fields, value() finds the first and toObject() keeps the last.
NativeJsonObject &NativeJsonObject::add(const QString &key, const QJsonValue &value)
{
    // Two null pointers mark a plain value; plainValue() and writeTo() test them to choose the
    // form.
    m_fields.append({key, value, nullptr, nullptr});
    return *this;
}

NativeJsonObject &NativeJsonObject::add(const QString &key, const NativeJsonObject &value)
{
    // Stores a copy, so later changes to the caller's object do not show here. Copies of this
    // object share the nested one, which is why it is const.
    m_fields.append({key, QJsonValue(), std::make_shared<const NativeJsonObject>(value), nullptr});
    return *this;
}

NativeJsonObject &NativeJsonObject::add(const QString &key, const QList<NativeJsonObject> &values)
{
    // An empty list still gets a non-null pointer and is therefore written as [] and not as null.
    m_fields.append({key, QJsonValue(), nullptr, std::make_shared<const QList<NativeJsonObject>>(values)});
    return *this;
}

NativeJsonObject NativeJsonObject::ordered(const QJsonObject &object, const QStringList &keys)
{
    NativeJsonObject out;
    // Keys the object lacks are skipped. An object with a, b and c and the keys c, a gives c, a,
    // b.
    for (const QString &key : keys) {
        const auto it = object.constFind(key);
        if (it != object.constEnd())
            out.add(key, it.value());
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!keys.contains(it.key()))
            out.add(it.key(), it.value());
    }
    return out;
}

QJsonValue NativeJsonObject::plainValue(const Field &field)
{
    if (field.object)
        return field.object->toObject();
    if (!field.list)
        return field.value;
    QJsonArray list;
    for (const NativeJsonObject &item : *field.list)
        list.append(item.toObject());
    return list;
}

QJsonObject NativeJsonObject::toObject() const
{
    QJsonObject out;
    // insert() replaces an earlier value of the same key, and an Undefined value removes the key,
    // whereas writeTo() writes such a field as null.
    for (const Field &field : m_fields)
        out.insert(field.key, plainValue(field));
    return out;
}

QStringList NativeJsonObject::keys() const
{
    QStringList out;
    for (const Field &field : m_fields)
        out.append(field.key);
    return out;
}

QJsonValue NativeJsonObject::value(const QString &key) const
{
    for (const Field &field : m_fields) {
        if (field.key == key)
            return plainValue(field);
    }
    // Differs from a stored null, which comes back as Null.
    return QJsonValue(QJsonValue::Undefined);
}

bool NativeJsonObject::contains(const QString &key) const
{
    for (const Field &field : m_fields) {
        if (field.key == key)
            return true;
    }
    return false;
}

// Walks the fields directly instead of going through toObject(), which would sort the keys at each
// level.
void NativeJsonObject::writeTo(QString &out) const
{
    out += u'{';
    bool first = true;
    for (const Field &field : m_fields) {
        if (!first)
            out += u',';
        first = false;
        writeText(out, field.key);
        out += u':';
        if (field.object) {
            field.object->writeTo(out);
        } else if (field.list) {
            out += u'[';
            for (qsizetype i = 0; i < field.list->size(); ++i) {
                if (i > 0)
                    out += u',';
                field.list->at(i).writeTo(out);
            }
            out += u']';
        } else {
            writeNativeJson(out, field.value);
        }
    }
    out += u'}';
}

QString NativeJsonObject::toText() const
{
    QString out;
    writeTo(out);
    return out;
}

} // namespace dez
