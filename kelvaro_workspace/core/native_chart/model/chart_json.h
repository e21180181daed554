#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace dez {

// A chart JSON object whose keys keep the order they were added in: chart texts are compared
// and measured as written, and QJsonObject sorts its keys. Nested chart objects keep their order.
class NativeJsonObject {
public:
    NativeJsonObject &add(const QString &key, const QJsonValue &value);
    NativeJsonObject &add(const QString &key, const NativeJsonObject &value);
    NativeJsonObject &add(const QString &key, const QList<NativeJsonObject> &values);
    // The object's keys in the given order; any others follow in their sorted order.
    static NativeJsonObject ordered(const QJsonObject &object, const QStringList &keys);

    QJsonObject toObject() const;
    QStringList keys() const;
    QJsonValue value(const QString &key) const; // undefined when absent
    bool contains(const QString &key) const;

    // Compact text: no whitespace, numbers in their shortest round-trip form (Qt keeps whole
    // reals as integers, so 14.0 is written 14).
    QString toText() const;
    void writeTo(QString &out) const;

    friend bool operator==(const NativeJsonObject &a, const NativeJsonObject &b) { return a.toText() == b.toText(); }

private:
    struct Field {
        QString key;
        QJsonValue value;
        std::shared_ptr<const NativeJsonObject> object;
        std::shared_ptr<const QList<NativeJsonObject>> list;
    };
    static QJsonValue plainValue(const Field &field);
    QList<Field> m_fields;
};

// One JSON value in the same compact form; a plain object's keys are written sorted.
void writeNativeJson(QString &out, const QJsonValue &value);
QString nativeJsonText(const QJsonValue &value);

} // namespace dez
