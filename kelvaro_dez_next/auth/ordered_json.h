#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <initializer_list>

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
    bool contains(const QString &key) const;
    QJsonValue value(const QString &key) const;
    qsizetype size() const { return m_fields.size(); }
    bool isEmpty() const { return m_fields.isEmpty(); }

    QJsonObject object() const;
    // Compact JSON in UTF-8, keys in order.
    QByteArray compactJson() const;

private:
    QList<QPair<QString, QJsonValue>> m_fields;
};

// One JSON value as compact text (a scalar as well as a list or map).
QByteArray compactJsonValue(const QJsonValue &value);

} // namespace dez
