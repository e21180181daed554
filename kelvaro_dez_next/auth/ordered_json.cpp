#include "kelvaro_dez_next/auth/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace dez {

OrderedJson::OrderedJson(std::initializer_list<QPair<QString, QJsonValue>> fields)
{
    for (const auto &[key, value] : fields)
        insert(key, value);
}

OrderedJson::OrderedJson(const QJsonObject &object)
{
    for (auto it = object.begin(); it != object.end(); ++it)
        m_fields.append({it.key(), it.value()});
}

void OrderedJson::insert(const QString &key, const OrderedJson &nested)
{
    insert(key, QJsonValue(nested.object()));
    m_nested.append({key, std::make_shared<const OrderedJson>(nested)});
}

const OrderedJson *OrderedJson::nested(const QString &key) const
{
    for (const auto &[name, value] : m_nested) {
        if (name == key)
            return value.get();
    }
    return nullptr;
}

void OrderedJson::insert(const QString &key, const QJsonValue &value)
{
    m_nested.removeIf([&](const auto &entry) { return entry.first == key; });
    for (auto &field : m_fields) {
        if (field.first == key) {
            field.second = value;
            return;
        }
    }
    m_fields.append({key, value});
}

bool OrderedJson::contains(const QString &key) const
{
    return std::any_of(m_fields.cbegin(), m_fields.cend(), [&](const auto &f) { return f.first == key; });
}

QJsonValue OrderedJson::value(const QString &key) const
{
    for (const auto &field : m_fields) {
        if (field.first == key)
            return field.second;
    }
    return QJsonValue(QJsonValue::Undefined);
}

QJsonObject OrderedJson::object() const
{
    QJsonObject out;
    for (const auto &[key, value] : m_fields)
        out.insert(key, value);
    return out;
}

QByteArray compactJsonValue(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // QJsonDocument holds only lists and maps: write the scalar inside a list and unwrap it.
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

QByteArray OrderedJson::compactJson() const
{
    QByteArray out("{");
    bool first = true;
    for (const auto &[key, value] : m_fields) {
        if (!first)
            out += ',';
        first = false;
        out += compactJsonValue(QJsonValue(key));
        out += ':';
        if (const OrderedJson *inner = nested(key))
            out += inner->compactJson();
        else
            out += compactJsonValue(value);
    }
    out += '}';
    return out;
}

} // namespace dez
