#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace dez {

class JsonPlaces;

// Which whole numbers of a JSON text were written as reals (2.0, 1e2). Qt's decoder keeps them as
// integers (a real with a fraction stays a real), so where the writing matters (a figure shown as
// written, an amount that must be an integer token) the text is read once more with this. Places are
// JSON pointers: "/report/trades/0/rr", "" for the text itself. A text that is not one JSON value
// gives an empty set, so a place is never told wrong. The read takes time and memory in proportion
// to the text whatever its nesting: places are kept as a tree of the containers that lead to a
// real-written number, never as one pointer text per value.
class JsonNumberTokens {
public:
    static constexpr int kMostDepth = 512;

    static JsonNumberTokens read(QByteArrayView json);

    bool writtenAsReal(const QString &pointer) const;
    // The places under `pointer`, named from there: what a reader of a part of the answer asks.
    JsonNumberTokens under(const QString &pointer) const;
    bool isEmpty() const;
    // The work the read took (slots of its table visited, bytes of keys copied), for the tests
    // that hold it in proportion to the text; 0 for a text not read.
    qint64 readWork() const;
    // The compact JSON text of `value`, a whole number at one of these places written as a real
    // (2.0), so that the text reads back with the same places.
    QByteArray write(const QJsonValue &value) const;

    // The place of a key or an index below `pointer`.
    static QString child(const QString &pointer, const QString &key);
    static QString child(const QString &pointer, qsizetype index);

private:
    std::shared_ptr<const JsonPlaces> m_places; // shared by the parts taken with under()
    qint32 m_root = 0;
};

// The order in which each object of a JSON text wrote its keys. Qt's decoder keeps an object's keys
// sorted, so where the server's order is what a member sees (a settings form built from an answer's
// object) the text is read once more with this. Places are JSON pointers, as above; a text that is
// not one JSON value gives no order anywhere. Time and memory grow with the text alone, as above.
class JsonKeyOrder {
public:
    static JsonKeyOrder read(QByteArrayView json);

    // The keys of the object at `pointer`, each once in the order first written; empty when unknown.
    QStringList keys(const QString &pointer) const;
    JsonKeyOrder under(const QString &pointer) const;
    // The keys of `object` (the decoded object at `pointer`) in the written order; keys the text did
    // not show keep their sorted order after them.
    QStringList ordered(const QJsonObject &object, const QString &pointer = QString()) const;
    bool isEmpty() const;
    // As JsonNumberTokens::readWork().
    qint64 readWork() const;

private:
    std::shared_ptr<const JsonPlaces> m_places;
    qint32 m_root = 0;
};

// The keys of `object`: those in `written` first, in its order, then the rest in sorted order.
QStringList orderedKeys(const QJsonObject &object, const QStringList &written);

// The JSON value's own text, as `plainJsonText`, except that a whole number written as a real
// keeps its point and zero (2.0, 3.0).
QString writtenJsonText(const QJsonValue &value, bool writtenAsReal);

} // namespace dez
