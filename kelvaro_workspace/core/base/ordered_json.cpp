/*
 * Writes objects by hand from a list of fields, because QJsonDocument would sort their keys, and
 * leaves plain values to Qt. Writing is recursive: compactJson hands one buffer to the object's
 * writeTo, which hands it to each value's writeTo, which goes back into nested objects and lists.
 * The way back to Qt types, toPlain and object, drops the order and the real marks. Nested objects
 * and lists sit behind shared pointers to const, so copies of an OrderedJson share them and must
 * not expect to edit them in place.
 */
#include "kelvaro_workspace/core/base/ordered_json.h"

#include "kelvaro_workspace/core/base/json_number_tokens.h"
#include "kelvaro_workspace/core/base/json_readers.h"

#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace dez {

// The cut of one byte at each end relies on the Compact form, which adds no spaces or line end: 5
// is written as [5] and comes out as 5.
QByteArray compactJsonValue(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // QJsonDocument holds only lists and maps: write the scalar inside a list and unwrap it.
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

// The pointers are tested before the plain value, which is just null when either of them is set.
QJsonValue OrderedJson::Value::toPlain() const
{
    if (object)
        return object->object();
    if (!list)
        return plain;
    QJsonArray out;
    for (const Value &item : *list)
        out.append(item.toPlain());
    return out;
}

void OrderedJson::Value::writeTo(QByteArray &out) const
{
    if (object) {
        object->writeTo(out);
    } else if (list) {
        out += '[';
        for (qsizetype i = 0; i < list->size(); ++i) {
            if (i > 0)
                out += ',';
            list->at(i).writeTo(out);
        }
        out += ']';
    } else if (real && std::isfinite(plain.toDouble())) {
        // An infinite or NaN real fails the test above and goes to the last branch, where Qt
        // writes null.
        out += realText(plain.toDouble()).toLatin1();
    } else {
        out += compactJsonValue(plain);
    }
}

// Goes through insert, so a repeated key overwrites the earlier value and keeps the first
// position.
OrderedJson::OrderedJson(std::initializer_list<QPair<QString, QJsonValue>> fields)
{
    for (const auto &[key, value] : fields)
        insert(key, value);
}

OrderedJson::OrderedJson(const QJsonObject &object)
{
    m_fields.reserve(object.size());
    // Keys of a QJsonObject are unique, so fields are appended without the search that put does.
    // Nested objects stay plain and are written sorted.
    for (auto it = object.begin(); it != object.end(); ++it)
        m_fields.append(Field{it.key(), Value{it.value(), nullptr, nullptr, false}});
}

OrderedJson OrderedJson::ordered(const QJsonObject &object, const QStringList &keys)
{
    return ordered(object, keys, {});
}

OrderedJson OrderedJson::ordered(const QJsonObject &object, const JsonKeyOrder &order)
{
    return ordered(object, order.ordered(object), order);
}

OrderedJson OrderedJson::ordered(const QJsonObject &object, const QStringList &keys, const JsonKeyOrder &order)
{
    OrderedJson out;
    // Fields are appended unchecked, so orderedKeys has to give each key once.
    for (const QString &key : orderedKeys(object, keys)) {
        const QJsonValue value = object.value(key);
        // The order is narrowed to the part under this key, so each level starts again from an
        // empty path.
        out.m_fields.append(Field{key, orderedValue(value, order.under(JsonNumberTokens::child(QString(), key)))});
    }
    return out;
}

OrderedJson::Value OrderedJson::orderedValue(const QJsonValue &value, const JsonKeyOrder &order)
{
    // Where the text kept no order below, the plain value writes the same (sorted) keys.
    if (order.isEmpty() || (!value.isObject() && !value.isArray()))
        return Value{value, nullptr, nullptr, false};
    if (value.isObject())
        return Value{QJsonValue(), std::make_shared<const OrderedJson>(ordered(value.toObject(), order)), nullptr, false};
    const QJsonArray array = value.toArray();
    QList<Value> items;
    items.reserve(array.size());
    // The index is the path step here, so two objects in one list can each keep a different key
    // order.
    for (qsizetype i = 0; i < array.size(); ++i)
        items.append(orderedValue(array.at(i), order.under(JsonNumberTokens::child(QString(), i))));
    return Value{QJsonValue(), nullptr, std::make_shared<const QList<Value>>(std::move(items)), false};
}

// Keeps one field per key: a match is overwritten whole, including its kind, and only an unknown
// key is appended.
OrderedJson &OrderedJson::put(const QString &key, Value value)
{
    for (Field &field : m_fields) {
        if (field.key == key) {
            field.value = std::move(value);
            return *this;
        }
    }
    m_fields.append(Field{key, std::move(value)});
    return *this;
}

OrderedJson &OrderedJson::insert(const QString &key, const QJsonValue &value)
{
    // As QJsonObject does: an undefined value takes the key out.
    if (value.isUndefined()) {
        m_fields.removeIf([&](const Field &field) { return field.key == key; });
        return *this;
    }
    return put(key, Value{value, nullptr, nullptr, false});
}

OrderedJson &OrderedJson::insert(const QString &key, const OrderedJson &nested)
{
    // The copy is made before put runs, so later changes to the caller's object don't reach this
    // one.
    return put(key, Value{QJsonValue(), std::make_shared<const OrderedJson>(nested), nullptr, false});
}

OrderedJson &OrderedJson::insert(const QString &key, const QList<OrderedJson> &list)
{
    QList<Value> items;
    items.reserve(list.size());
    for (const OrderedJson &item : list)
        items.append(Value{QJsonValue(), std::make_shared<const OrderedJson>(item), nullptr, false});
    // An empty list still sets the pointer and is therefore written as [] and not as null.
    return put(key, Value{QJsonValue(), nullptr, std::make_shared<const QList<Value>>(std::move(items)), false});
}

OrderedJson &OrderedJson::insertReal(const QString &key, double value)
{
    // The mark changes the text only. As equality compares texts, a marked 10 differs from a plain
    // 10.
    return put(key, Value{QJsonValue(value), nullptr, nullptr, true});
}

bool OrderedJson::contains(const QString &key) const
{
    return std::any_of(m_fields.cbegin(), m_fields.cend(), [&](const Field &f) { return f.key == key; });
}

QJsonValue OrderedJson::value(const QString &key) const
{
    for (const Field &field : m_fields) {
        if (field.key == key)
            return field.value.toPlain();
    }
    // Undefined, not a default QJsonValue, which would be null and look like a key stored with
    // null.
    return QJsonValue(QJsonValue::Undefined);
}

QStringList OrderedJson::keys() const
{
    QStringList out;
    out.reserve(m_fields.size());
    for (const Field &field : m_fields)
        out.append(field.key);
    return out;
}

QJsonObject OrderedJson::object() const
{
    QJsonObject out;
    for (const Field &field : m_fields)
        out.insert(field.key, field.value.toPlain());
    return out;
}

void OrderedJson::writeTo(QByteArray &out) const
{
    out += '{';
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        if (i > 0)
            out += ',';
        // Written as a JSON string so that quotes and control characters in a key are escaped.
        out += compactJsonValue(QJsonValue(m_fields[i].key));
        out += ':';
        m_fields[i].value.writeTo(out);
    }
    out += '}';
}

QByteArray OrderedJson::compactJson() const
{
    QByteArray out;
    writeTo(out);
    return out;
}

} // namespace dez
