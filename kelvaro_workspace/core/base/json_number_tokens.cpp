#include "kelvaro_workspace/core/base/json_number_tokens.h"

#include "kelvaro_workspace/core/base/json_readers.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <optional>

namespace dez {

namespace {

// A strict reader of one JSON value that notes each real-written number at its place. It accepts
// what the JSON grammar accepts; anything else ends the read with nothing noted.
class Scanner {
public:
    explicit Scanner(QByteArrayView text)
        : m_text(text)
    {
    }

    // Either record may be left out (null).
    bool document(QSet<QString> *reals, QHash<QString, QStringList> *orders)
    {
        m_reals = reals;
        m_orders = orders;
        space();
        if (!value(QString(), 0))
            return false;
        space();
        return m_at == m_text.size();
    }

private:
    char peek() const { return m_at < m_text.size() ? m_text[m_at] : '\0'; }
    bool more() const { return m_at < m_text.size(); }

    void space()
    {
        while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++m_at;
    }

    bool literal(QByteArrayView word)
    {
        if (m_text.sliced(m_at).startsWith(word)) {
            m_at += word.size();
            return true;
        }
        return false;
    }

    bool value(const QString &place, int depth)
    {
        if (depth > JsonNumberTokens::kMostDepth)
            return false;
        const char c = peek();
        if (c == '{')
            return object(place, depth);
        if (c == '[')
            return array(place, depth);
        forget(place); // a later duplicate key replaces what was there
        if (c == '"')
            return string(nullptr);
        if (c == '-' || (c >= '0' && c <= '9'))
            return number(place);
        return literal("true") || literal("false") || literal("null");
    }

    void forget(const QString &place)
    {
        if (m_reals)
            m_reals->remove(place);
        if (m_orders)
            m_orders->remove(place);
    }

    bool object(const QString &place, int depth)
    {
        forget(place);
        // Kept aside until the object ends: the places inside it grow the record meanwhile.
        QStringList keys;
        QSet<QString> seen;
        ++m_at;
        space();
        if (peek() == '}') {
            ++m_at;
            return true;
        }
        for (;;) {
            space();
            QString key;
            if (peek() != '"' || !string(&key))
                return false;
            space();
            if (peek() != ':')
                return false;
            ++m_at;
            space();
            // A repeated key keeps the place it was first written at, as the decoder keeps one entry.
            if (m_orders && !seen.contains(key)) {
                seen.insert(key);
                keys.append(key);
            }
            if (!value(JsonNumberTokens::child(place, key), depth + 1))
                return false;
            space();
            if (peek() == ',') {
                ++m_at;
                continue;
            }
            if (peek() != '}')
                return false;
            ++m_at;
            if (m_orders)
                m_orders->insert(place, keys);
            return true;
        }
    }

    bool array(const QString &place, int depth)
    {
        forget(place);
        ++m_at;
        space();
        if (peek() == ']') {
            ++m_at;
            return true;
        }
        for (qsizetype index = 0;; ++index) {
            space();
            if (!value(JsonNumberTokens::child(place, index), depth + 1))
                return false;
            space();
            if (peek() == ',') {
                ++m_at;
                continue;
            }
            if (peek() != ']')
                return false;
            ++m_at;
            return true;
        }
    }

    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    std::optional<char16_t> unit()
    {
        if (m_at + 4 > m_text.size())
            return std::nullopt;
        int unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigit(m_text[m_at + i]);
            if (digit < 0)
                return std::nullopt;
            unit = unit * 16 + digit;
        }
        m_at += 4;
        return char16_t(unit);
    }

    // A string; its text only where it is wanted (a key), decoded as Qt decodes it.
    bool string(QString *out)
    {
        ++m_at;
        const qsizetype start = m_at;
        QByteArray plain;
        for (;;) {
            if (!more())
                return false;
            const char c = m_text[m_at];
            if (c == '"') {
                if (out)
                    out->append(QString::fromUtf8(m_text.sliced(start, m_at - start)));
                ++m_at;
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c != '\\') {
                ++m_at;
                continue;
            }
            // An escape: from here the text is built piece by piece.
            if (out)
                out->append(QString::fromUtf8(m_text.sliced(start, m_at - start)));
            return escapedRest(out);
        }
    }

    bool escapedRest(QString *out)
    {
        for (;;) {
            if (!more())
                return false;
            const char c = m_text[m_at];
            if (c == '"') {
                ++m_at;
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c != '\\') {
                const qsizetype start = m_at;
                while (more() && peek() != '"' && peek() != '\\' && static_cast<unsigned char>(peek()) >= 0x20)
                    ++m_at;
                if (out)
                    out->append(QString::fromUtf8(m_text.sliced(start, m_at - start)));
                continue;
            }
            ++m_at;
            const char e = peek();
            ++m_at;
            char16_t decoded = 0;
            switch (e) {
            case '"': decoded = u'"'; break;
            case '\\': decoded = u'\\'; break;
            case '/': decoded = u'/'; break;
            case 'b': decoded = u'\b'; break;
            case 'f': decoded = u'\f'; break;
            case 'n': decoded = u'\n'; break;
            case 'r': decoded = u'\r'; break;
            case 't': decoded = u'\t'; break;
            case 'u': {
                const auto u = unit();
                if (!u)
                    return false;
                decoded = *u;
                break;
            }
            default: return false;
            }
            if (out)
                out->append(QChar(decoded));
        }
    }

    bool digits()
    {
        const qsizetype start = m_at;
        while (more() && peek() >= '0' && peek() <= '9')
            ++m_at;
        return m_at > start;
    }

    bool number(const QString &place)
    {
        const qsizetype start = m_at;
        if (peek() == '-')
            ++m_at;
        if (peek() == '0')
            ++m_at;
        else if (!digits())
            return false;
        bool real = false;
        if (peek() == '.') {
            ++m_at;
            if (!digits())
                return false;
            real = true;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++m_at;
            if (peek() == '+' || peek() == '-')
                ++m_at;
            if (!digits())
                return false;
            real = true;
        }
        if (real) {
            // Only a whole one loses its real form in the decoder; the others keep it anyway.
            bool read = false;
            const double n = QByteArray::fromRawData(m_text.data() + start, m_at - start).toDouble(&read);
            if (m_reals && read && std::isfinite(n) && std::trunc(n) == n)
                m_reals->insert(place);
        }
        return true;
    }

    QByteArrayView m_text;
    qsizetype m_at = 0;
    QSet<QString> *m_reals = nullptr;
    QHash<QString, QStringList> *m_orders = nullptr;
};

} // namespace

JsonNumberTokens JsonNumberTokens::read(QByteArrayView json)
{
    JsonNumberTokens tokens;
    // The decoder refuses such a text, so its places hold nothing.
    if (!json.isValidUtf8())
        return tokens;
    Scanner scanner(json);
    if (!scanner.document(&tokens.m_reals, nullptr))
        tokens.m_reals.clear();
    return tokens;
}

JsonNumberTokens JsonNumberTokens::under(const QString &pointer) const
{
    JsonNumberTokens part;
    const QString prefix = pointer + u'/';
    for (const QString &place : m_reals) {
        if (place == pointer)
            part.m_reals.insert(QString());
        else if (place.startsWith(prefix))
            part.m_reals.insert(place.mid(pointer.size()));
    }
    return part;
}

namespace {

QByteArray compactText(const QJsonValue &value)
{
    // Qt's own writing, of a value inside a list so that a text or a number is written too.
    const QByteArray list = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return list.mid(1, list.size() - 2);
}

// Writes the places on a way to a whole real itself; whatever holds none is Qt's writing.
void writeAt(QByteArray &out, const QJsonValue &value, const QString &place, const QSet<QString> &reals, const QSet<QString> &ways)
{
    if (!ways.contains(place)) {
        out += reals.contains(place) ? writtenJsonText(value, true).toUtf8() : compactText(value);
        return;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        out += '{';
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (it != object.constBegin())
                out += ',';
            out += compactText(it.key());
            out += ':';
            writeAt(out, it.value(), JsonNumberTokens::child(place, it.key()), reals, ways);
        }
        out += '}';
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        out += '[';
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (i > 0)
                out += ',';
            writeAt(out, array.at(i), JsonNumberTokens::child(place, i), reals, ways);
        }
        out += ']';
    } else {
        out += compactText(value);
    }
}

} // namespace

QByteArray JsonNumberTokens::write(const QJsonValue &value) const
{
    if (m_reals.isEmpty())
        return compactText(value);
    // Every place that holds one of the places, the text itself ("") among them.
    QSet<QString> ways;
    for (const QString &place : m_reals) {
        for (qsizetype at = place.lastIndexOf(u'/'); at >= 0; at = at > 0 ? place.lastIndexOf(u'/', at - 1) : -1) {
            ways.insert(place.left(at));
            if (at == 0)
                break;
        }
    }
    QByteArray out;
    writeAt(out, value, QString(), m_reals, ways);
    return out;
}

QString JsonNumberTokens::child(const QString &pointer, const QString &key)
{
    QString escaped = key;
    escaped.replace(u'~', QStringLiteral("~0")).replace(u'/', QStringLiteral("~1"));
    return pointer + u'/' + escaped;
}

QString JsonNumberTokens::child(const QString &pointer, qsizetype index)
{
    return pointer + u'/' + QString::number(index);
}

JsonKeyOrder JsonKeyOrder::read(QByteArrayView json)
{
    JsonKeyOrder order;
    if (!json.isValidUtf8())
        return order;
    Scanner scanner(json);
    if (!scanner.document(nullptr, &order.m_keys))
        order.m_keys.clear();
    return order;
}

JsonKeyOrder JsonKeyOrder::under(const QString &pointer) const
{
    JsonKeyOrder part;
    const QString prefix = pointer + u'/';
    for (auto it = m_keys.begin(); it != m_keys.end(); ++it) {
        if (it.key() == pointer)
            part.m_keys.insert(QString(), it.value());
        else if (it.key().startsWith(prefix))
            part.m_keys.insert(it.key().mid(pointer.size()), it.value());
    }
    return part;
}

QStringList JsonKeyOrder::ordered(const QJsonObject &object, const QString &pointer) const
{
    return orderedKeys(object, keys(pointer));
}

QStringList orderedKeys(const QJsonObject &object, const QStringList &written)
{
    QStringList out;
    QSet<QString> placed;
    for (const QString &key : written) {
        if (object.contains(key) && !placed.contains(key)) {
            placed.insert(key);
            out.append(key);
        }
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!placed.contains(it.key()))
            out.append(it.key());
    }
    return out;
}

QString writtenJsonText(const QJsonValue &value, bool writtenAsReal)
{
    // Written as a real: its shortest real text, which keeps the point of a whole one (2.0).
    if (writtenAsReal && isJsonInteger(value))
        return realText(value.toDouble());
    return plainJsonText(value);
}

} // namespace dez
