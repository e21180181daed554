#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>

namespace dez {

class JsonKeyOrder;

// A JSON object that keeps its keys in the order they were given, for bodies, messages and stored
// texts whose key order is part of their form (QJsonObject sorts its keys). Objects nested in it,
// directly or in lists, keep their own order; a number marked real keeps its point when whole.
class OrderedJson {
public:
    OrderedJson() = default;
    OrderedJson(std::initializer_list<QPair<QString, QJsonValue>> fields);
    // Keys in the object's own (sorted) order.
    OrderedJson(const QJsonObject &object); // NOLINT: implicit on purpose
    // The object's keys in the given order first, the others after them in sorted order.
    static OrderedJson ordered(const QJsonObject &object, const QStringList &keys);
    // The object with its keys, and those of every object inside it, in the order its text wrote
    // them (`order` read from that text); keys the text did not show follow in sorted order.
    static OrderedJson ordered(const QJsonObject &object, const JsonKeyOrder &order);

    // Each replaces the value in place when the key exists, else appends it; an undefined value
    // takes the key out, as in a QJsonObject.
    OrderedJson &insert(const QString &key, const QJsonValue &value);
    OrderedJson &insert(const QString &key, const OrderedJson &nested);
    OrderedJson &insert(const QString &key, const QList<OrderedJson> &list);
    // A real written with its fraction even when whole (10.0), as a peer that reads a real expects.
    OrderedJson &insertReal(const QString &key, double value);

    bool contains(const QString &key) const;
    // The plain value (a nested object with its keys sorted); undefined when absent.
    QJsonValue value(const QString &key) const;
    QStringList keys() const;
    qsizetype size() const { return m_fields.size(); }
    bool isEmpty() const { return m_fields.isEmpty(); }

    QJsonObject object() const;
    // Compact JSON in UTF-8, keys in order.
    QByteArray compactJson() const;

    friend bool operator==(const OrderedJson &a, const OrderedJson &b) { return a.compactJson() == b.compactJson(); }

private:
    // A value as it is written: plain, an ordered object, a list of such values, or a marked real.
    struct Value {
        QJsonValue plain;
        std::shared_ptr<const OrderedJson> object;
        std::shared_ptr<const QList<Value>> list;
        bool real = false;

        QJsonValue toPlain() const;
        void writeTo(QByteArray &out) const;
    };
    struct Field {
        QString key;
        Value value;
    };

    static OrderedJson ordered(const QJsonObject &object, const QStringList &keys, const JsonKeyOrder &order);
    static Value orderedValue(const QJsonValue &value, const JsonKeyOrder &order);
    OrderedJson &put(const QString &key, Value value);
    void writeTo(QByteArray &out) const;

    QList<Field> m_fields;
};

// One JSON value as compact text (a scalar as well as a list or map), as Qt writes it.
QByteArray compactJsonValue(const QJsonValue &value);

} // namespace dez
