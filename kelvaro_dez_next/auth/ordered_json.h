#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <initializer_list>
#include <memory>

namespace dez {

// A JSON object that keeps its keys in the order they were given, for bodies and stored texts
// whose key order is part of their form (QJsonObject sorts its keys).
class OrderedJson {
public:
    OrderedJson() = default;
    OrderedJson(std::initializer_list<QPair<QString, QJsonValue>> fields);
    // Keys in the object's own (sorted) order.
    OrderedJson(const QJsonObject &object); // NOLINT: implicit on purpose

    // Replaces the value in place when the key exists, else appends it.
    void insert(const QString &key, const QJsonValue &value);
    // A nested object that keeps its own key order in compactJson().
    void insert(const QString &key, const OrderedJson &nested);
    bool contains(const QString &key) const;
    QJsonValue value(const QString &key) const;
    qsizetype size() const { return m_fields.size(); }
    bool isEmpty() const { return m_fields.isEmpty(); }

    QJsonObject object() const;
    // Compact JSON in UTF-8, keys in order.
    QByteArray compactJson() const;

private:
    const OrderedJson *nested(const QString &key) const;

    QList<QPair<QString, QJsonValue>> m_fields;
    QList<QPair<QString, std::shared_ptr<const OrderedJson>>> m_nested;
};

// One JSON value as compact text (a scalar as well as a list or map).
QByteArray compactJsonValue(const QJsonValue &value);

} // namespace dez
