#pragma once

#include <QByteArrayView>
#include <QJsonValue>
#include <QSet>
#include <QString>

namespace dez {

// Which whole numbers of a JSON text were written as reals (2.0, 1e2). Qt's decoder keeps them as
// integers (a real with a fraction stays a real), so where the writing matters (a figure shown as
// written, an amount that must be an integer token) the text is read once more with this. Places are
// JSON pointers: "/report/trades/0/rr", "" for the text itself. A text that is not one JSON value
// gives an empty set, so a place is never told wrong.
class JsonNumberTokens {
public:
    static constexpr int kMostDepth = 512;

    static JsonNumberTokens read(QByteArrayView json);

    bool writtenAsReal(const QString &pointer) const { return m_reals.contains(pointer); }
    // The places under `pointer`, named from there: what a reader of a part of the answer asks.
    JsonNumberTokens under(const QString &pointer) const;
    bool isEmpty() const { return m_reals.isEmpty(); }

    // The place of a key or an index below `pointer`.
    static QString child(const QString &pointer, const QString &key);
    static QString child(const QString &pointer, qsizetype index);

private:
    QSet<QString> m_reals;
};

// The JSON value's own text, as `plainJsonText`, except that a whole number written as a real
// keeps its point and zero (2.0, 3.0).
QString writtenJsonText(const QJsonValue &value, bool writtenAsReal);

} // namespace dez
