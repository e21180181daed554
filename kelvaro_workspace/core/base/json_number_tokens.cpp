#include "kelvaro_workspace/core/base/json_number_tokens.h"

#include "kelvaro_workspace/core/base/json_readers.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <optional>

namespace dez {

// The places a read kept: a tree whose nodes are the values that lead to what was noted (a
// real-written number, an object's keys), each named by its key or index in its parent. A node
// is found from its parent and its name through one hash table, so a place is looked up in time
// proportional to its pointer, and the tree takes room in proportion to what it keeps.
class JsonPlaces {
public:
    enum class Kind : quint8 { Object, List, Real, Other };
    static constexpr quint32 kIndex = 0xFFFFFFFF; // a name that is an index in a list

    struct Node {
        qint32 parent = -1; // -1 for the text itself
        quint32 hash = 0;
        quint32 name = 0;       // an index, or where the key's bytes start in m_names
        quint32 nameSize = 0;   // the key's size in bytes, or kIndex
        quint32 keysFrom = 0;   // an object's written keys in m_keys
        quint32 keysCount = 0;
        Kind kind = Kind::Other;
        bool replaced = false;  // a later value of the same key took its place
        bool holds = false;     // something was noted here or below
    };
    struct Key {
        quint32 at = 0;
        quint32 size = 0;
    };

    explicit JsonPlaces(size_t seed)
        : m_seed(seed)
    {
        m_nodes.append(Node{}); // the text itself
    }

    size_t seedOf(qint32 parent) const { return m_seed ^ (size_t(parent) * size_t(0x9E3779B97F4A7C15ull)); }
    quint32 keyHash(qint32 parent, QByteArrayView name) const { return quint32(qHash(name, seedOf(parent))); }
    quint32 indexHash(qint32 parent, quint32 index) const { return quint32(qHash(quint64(index), seedOf(parent))); }

    // `steps` (when given) counts the slots visited.
    qint32 find(qint32 parent, quint32 hash, QByteArrayView name, qint64 *steps = nullptr) const
    {
        return findWhere(hash, steps, [&](const Node &n) {
            return n.parent == parent && n.nameSize == quint32(name.size())
                && QByteArrayView(m_names.constData() + n.name, n.nameSize) == name;
        });
    }
    qint32 find(qint32 parent, quint32 hash, quint32 index) const
    {
        return findWhere(hash, nullptr,
                         [&](const Node &n) { return n.parent == parent && n.nameSize == kIndex && n.name == index; });
    }

    qint32 add(const Node &node)
    {
        if (m_nodes.size() * 2 >= m_slots.size())
            grow();
        const qint32 id = qint32(m_nodes.size());
        m_nodes.append(node);
        place(id);
        return id;
    }

    // A later value of the same key takes the node's place: it leaves the table, so a key written
    // again and again finds its newest value at once instead of walking past every older one.
    void replace(qint32 id)
    {
        m_nodes[id].replaced = true;
        unplace(id);
    }

    // The node at `pointer` below `from`; -1 when the text has none kept there.
    qint32 resolve(qint32 from, const QString &pointer) const;
    QStringList keysOf(qint32 id) const;
    // Marks the nodes that hold something, once the read is over.
    void settle();

    QList<Node> m_nodes;
    QByteArray m_names; // keys as UTF-8, a lone surrogate of an escape kept as its own three bytes
    QList<Key> m_keys;
    // The read's work: slots of the table visited, bytes of keys copied (for the tests that hold it
    // in proportion to the text).
    qint64 m_work = 0;

private:
    template<typename Same>
    qint32 findWhere(quint32 hash, qint64 *steps, Same same) const
    {
        if (m_slots.isEmpty())
            return -1;
        const quint32 mask = quint32(m_slots.size() - 1);
        for (quint32 at = hash & mask;; at = (at + 1) & mask) {
            if (steps)
                ++*steps;
            const qint32 id = m_slots[at];
            if (id < 0)
                return -1;
            const Node &n = m_nodes[id];
            if (n.hash == hash && !n.replaced && same(n))
                return id;
        }
    }

    void place(qint32 id)
    {
        const quint32 mask = quint32(m_slots.size() - 1);
        quint32 at = m_nodes[id].hash & mask;
        while (m_slots[at] >= 0) {
            at = (at + 1) & mask;
            ++m_work;
        }
        m_slots[at] = id;
        ++m_work;
    }

    // Linear probing's deletion: the entries after the hole that may sit there move back into it.
    void unplace(qint32 id)
    {
        if (m_slots.isEmpty())
            return;
        const quint32 mask = quint32(m_slots.size() - 1);
        quint32 hole = m_nodes[id].hash & mask;
        while (m_slots[hole] != id) {
            if (m_slots[hole] < 0)
                return;
            hole = (hole + 1) & mask;
            ++m_work;
        }
        for (quint32 next = (hole + 1) & mask; m_slots[next] >= 0; next = (next + 1) & mask) {
            ++m_work;
            const quint32 home = m_nodes[m_slots[next]].hash & mask;
            const bool staysAfterHole = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
            if (!staysAfterHole) {
                m_slots[hole] = m_slots[next];
                hole = next;
            }
        }
        m_slots[hole] = -1;
    }

    void grow()
    {
        m_slots = QList<qint32>(std::max<qsizetype>(16, m_slots.size() * 2), -1);
        m_work += m_slots.size();
        for (qint32 id = 1; id < m_nodes.size(); ++id) {
            if (!m_nodes[id].replaced)
                place(id);
        }
    }

    size_t m_seed;
    QList<qint32> m_slots; // node ids by hash, open addressing; -1 is free
};

namespace {

void appendUtf8(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// A key as the places name it: UTF-8, where a surrogate without its pair keeps its own three bytes
// (Qt keeps such a key as it was escaped, so two of them must not meet in one name).
QByteArray nameOf(QStringView key)
{
    QByteArray out;
    out.reserve(key.size());
    for (qsizetype i = 0; i < key.size(); ++i) {
        const char16_t u = key[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < key.size() && QChar::isLowSurrogate(key[i + 1].unicode())) {
            appendUtf8(out, QChar::surrogateToUcs4(u, key[i + 1].unicode()));
            ++i;
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

QString keyOf(QByteArrayView name)
{
    // Only a three-byte form that starts with 0xED can be a lone surrogate.
    if (!name.contains('\xED'))
        return QString::fromUtf8(name);
    QString out;
    for (qsizetype i = 0; i < name.size();) {
        const auto b = quint8(name[i]);
        char32_t c = b;
        int more = 0;
        if (b >= 0xF0) {
            c = b & 0x07;
            more = 3;
        } else if (b >= 0xE0) {
            c = b & 0x0F;
            more = 2;
        } else if (b >= 0xC0) {
            c = b & 0x1F;
            more = 1;
        }
        for (int k = 1; k <= more && i + k < name.size(); ++k)
            c = (c << 6) | (quint8(name[i + k]) & 0x3F);
        i += 1 + more;
        if (c >= 0x10000) {
            out += QChar(QChar::highSurrogate(c));
            out += QChar(QChar::lowSurrogate(c));
        } else {
            out += QChar(char16_t(c));
        }
    }
    return out;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A strict reader of one JSON value, without recursion, that notes what it is asked for: each
// real-written whole number, or each object's keys. It accepts what the JSON grammar accepts;
// anything else ends the read with nothing noted.
class Scanner {
public:
    enum class Noting { Reals, Keys };

    Scanner(QByteArrayView text, Noting noting, JsonPlaces &places)
        : m_text(text)
        , m_noting(noting)
        , m_places(places)
    {
        m_levels.reserve(64);
    }

    bool document()
    {
        space();
        if (!value())
            return false;
        space();
        return m_at == m_text.size();
    }

private:
    // A container being read; its node is made only once something below it is noted.
    struct Level {
        qint32 node = -1;
        bool object = false;
        bool parentOfSome = false; // a node was made for one of its entries
        quint32 index = 0;
        qsizetype keysFrom = 0;    // its keys in m_pending
        // The entry being read, for an object.
        qsizetype keyAt = 0;
        qsizetype keySize = 0;
        bool keyEscaped = false;
        QByteArray keyText;        // an escaped key decoded, once, for as long as the entry is read
        qint32 keyName = -1;       // where its bytes are in the names, once kept
        qsizetype keyNameSize = 0;
        quint32 keyHash = 0;
        bool keyHashed = false;
    };

    char peek() const { return m_at < m_text.size() ? m_text[m_at] : '\0'; }

    void space()
    {
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_at;
        }
    }

    bool literal(QByteArrayView word)
    {
        if (m_text.sliced(m_at).startsWith(word)) {
            m_at += word.size();
            return true;
        }
        return false;
    }

    bool value()
    {
        for (;;) {
            if (m_levels.size() > JsonNumberTokens::kMostDepth)
                return false;
            const char c = peek();
            if (c == '{' || c == '[') {
                const bool object = c == '{';
                open(object);
                ++m_at;
                space();
                if (peek() == (object ? '}' : ']')) {
                    ++m_at;
                    close();
                } else {
                    if (object && !key())
                        return false;
                    continue; // the first entry
                }
            } else if (c == '"') {
                if (!skipString())
                    return false;
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                if (!number())
                    return false;
            } else if (!literal("true") && !literal("false") && !literal("null")) {
                return false;
            }
            // After a value: the next entry of its container, or the container's end.
            for (;;) {
                if (m_levels.isEmpty())
                    return true;
                space();
                Level &level = m_levels.last();
                const char next = peek();
                if (next == ',') {
                    ++m_at;
                    space();
                    if (level.object) {
                        if (!key())
                            return false;
                    } else {
                        ++level.index;
                    }
                    break;
                }
                if (next != (level.object ? '}' : ']'))
                    return false;
                ++m_at;
                close();
            }
        }
    }

    void open(bool object)
    {
        Level level;
        level.object = object;
        level.keysFrom = m_pending.size();
        if (m_levels.isEmpty()) {
            level.node = 0;
            m_places.m_nodes[0].kind = object ? JsonPlaces::Kind::Object : JsonPlaces::Kind::List;
        } else if (object && m_noting == Noting::Keys) {
            level.node = entryNode(JsonPlaces::Kind::Object);
        }
        m_levels.append(level);
    }

    void close()
    {
        const Level level = m_levels.takeLast();
        if (m_noting != Noting::Keys || !level.object)
            return;
        JsonPlaces::Node &node = m_places.m_nodes[level.node];
        node.keysFrom = quint32(m_places.m_keys.size());
        node.keysCount = quint32(m_pending.size() - level.keysFrom);
        m_places.m_keys.append(m_pending.sliced(level.keysFrom));
        m_places.m_work += node.keysCount;
        m_pending.resize(level.keysFrom);
    }

    // The node of the container at `depth`, made (with those above it) when it has none yet.
    qint32 nodeAt(qsizetype depth)
    {
        if (m_levels[depth].node < 0) {
            const JsonPlaces::Kind kind = m_levels[depth].object ? JsonPlaces::Kind::Object : JsonPlaces::Kind::List;
            m_levels[depth].node = entryNode(kind, depth - 1);
        }
        return m_levels[depth].node;
    }

    // The bytes of the current key of an object being read, as the places name it: the text's
    // own bytes when it holds no escape, else its form decoded when the key was read. Neither
    // changes until the level's next key, so any number of views may be taken and used together.
    QByteArrayView keyView(const Level &level) const
    {
        if (level.keyEscaped)
            return level.keyText;
        return m_text.sliced(level.keyAt, level.keySize);
    }

    // The key kept among the names, where a node or an object's key list refers to it.
    void keepKey(Level &level)
    {
        if (level.keyName >= 0)
            return;
        const QByteArrayView name = keyView(level);
        level.keyName = qint32(m_places.m_names.size());
        level.keyNameSize = name.size();
        m_places.m_names += name;
        m_places.m_work += name.size();
    }

    quint32 keyHash(Level &level, qint32 parent)
    {
        if (!level.keyHashed) {
            level.keyHash = m_places.keyHash(parent, keyView(level));
            level.keyHashed = true;
        }
        return level.keyHash;
    }

    // A node for the entry being read in the container at `depth` (the last one by default).
    qint32 entryNode(JsonPlaces::Kind kind, qsizetype depth = -1)
    {
        if (depth < 0)
            depth = m_levels.size() - 1;
        const qint32 parent = nodeAt(depth);
        Level &level = m_levels[depth];
        JsonPlaces::Node node;
        node.parent = parent;
        node.kind = kind;
        if (level.object) {
            node.hash = keyHash(level, parent);
            keepKey(level);
            node.name = quint32(level.keyName);
            node.nameSize = quint32(level.keyNameSize);
        } else {
            node.hash = m_places.indexHash(parent, level.index);
            node.name = level.index;
            node.nameSize = JsonPlaces::kIndex;
        }
        level.parentOfSome = true;
        return m_places.add(node);
    }

    // The key of an object's next entry, through its colon.
    bool key()
    {
        if (peek() != '"')
            return false;
        Level &level = m_levels.last();
        level.keyAt = m_at + 1;
        bool escaped = false;
        if (!skipString(&escaped))
            return false;
        level.keySize = m_at - 1 - level.keyAt;
        level.keyEscaped = escaped;
        level.keyName = -1;
        level.keyHashed = false;
        if (escaped) {
            level.keyText.truncate(0); // keeps its room for the level's next escaped key
            unescape(m_text.sliced(level.keyAt, level.keySize), level.keyText);
            m_places.m_work += level.keySize;
        }
        if (m_noting == Noting::Keys) {
            keepKey(level);
            m_pending.append(JsonPlaces::Key{quint32(level.keyName), quint32(level.keyNameSize)});
        }
        // A repeated key: its new value takes the place of what was kept of the old one.
        if (level.parentOfSome) {
            const quint32 hash = keyHash(level, level.node);
            const qint32 old = m_places.find(level.node, hash, keyView(level), &m_places.m_work);
            if (old >= 0)
                m_places.replace(old);
        }
        space();
        if (peek() != ':')
            return false;
        ++m_at;
        space();
        return true;
    }

    // A string from its opening quote; says whether it holds an escape.
    bool skipString(bool *escaped = nullptr)
    {
        ++m_at;
        const qsizetype size = m_text.size();
        const char *data = m_text.data();
        while (m_at < size) {
            const char c = data[m_at];
            if (c == '"') {
                ++m_at;
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c == '\\') {
                if (escaped)
                    *escaped = true;
                ++m_at;
                if (m_at >= size)
                    return false;
                switch (data[m_at]) {
                case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
                case 'u':
                    if (m_at + 4 >= size)
                        return false;
                    for (int i = 1; i <= 4; ++i) {
                        if (hexDigit(data[m_at + i]) < 0)
                            return false;
                    }
                    m_at += 4;
                    break;
                default: return false;
                }
            }
            ++m_at;
        }
        return false;
    }

    // An escaped key's text, checked already, as the places name it.
    static void unescape(QByteArrayView raw, QByteArray &out)
    {
        const auto unit = [&](qsizetype at) {
            char16_t u = 0;
            for (int i = 0; i < 4; ++i)
                u = char16_t(u * 16 + hexDigit(raw[at + i]));
            return u;
        };
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const char c = raw[i];
            if (c != '\\') {
                out += c;
                continue;
            }
            const char e = raw[++i];
            switch (e) {
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                const char16_t u = unit(i + 1);
                i += 4;
                // A pair written as two escapes is one character, as Qt reads it.
                if (QChar::isHighSurrogate(u) && i + 6 < raw.size() && raw[i + 1] == '\\' && raw[i + 2] == 'u') {
                    const char16_t low = unit(i + 3);
                    if (QChar::isLowSurrogate(low)) {
                        appendUtf8(out, QChar::surrogateToUcs4(u, low));
                        i += 6;
                        break;
                    }
                }
                appendUtf8(out, u);
                break;
            }
            default: out += e; break; // the quote, the backslash and the slash stand for themselves
            }
        }
    }

    bool digits()
    {
        const qsizetype start = m_at;
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9')
            ++m_at;
        return m_at > start;
    }

    bool number()
    {
        const qsizetype start = m_at;
        if (peek() == '-')
            ++m_at;
        const qsizetype integral = m_at;
        if (peek() == '0')
            ++m_at;
        else if (!digits())
            return false;
        const qsizetype integralDigits = m_at - integral;
        qsizetype fraction = -1;
        bool exponent = false;
        if (peek() == '.') {
            ++m_at;
            fraction = m_at;
            if (!digits())
                return false;
        }
        const qsizetype fractionEnd = m_at;
        if (peek() == 'e' || peek() == 'E') {
            ++m_at;
            if (peek() == '+' || peek() == '-')
                ++m_at;
            if (!digits())
                return false;
            exponent = true;
        }
        if (m_noting != Noting::Reals || (fraction < 0 && !exponent))
            return true;
        // Only a whole one loses its real form in the decoder; the others keep it anyway.
        bool whole = false;
        if (!exponent && integralDigits + (fractionEnd - fraction) <= 15) {
            // Few enough digits that the real is whole exactly when its fraction is all zeros.
            whole = std::all_of(m_text.data() + fraction, m_text.data() + fractionEnd, [](char d) { return d == '0'; });
        } else {
            bool read = false;
            const double n = QByteArray::fromRawData(m_text.data() + start, m_at - start).toDouble(&read);
            whole = read && std::isfinite(n) && std::trunc(n) == n;
        }
        if (whole) {
            if (m_levels.isEmpty())
                m_places.m_nodes[0].kind = JsonPlaces::Kind::Real;
            else
                entryNode(JsonPlaces::Kind::Real);
        }
        return true;
    }

    QByteArrayView m_text;
    qsizetype m_at = 0;
    Noting m_noting;
    JsonPlaces &m_places;
    QList<Level> m_levels;
    QList<JsonPlaces::Key> m_pending; // keys of the objects still open, innermost last
};

std::shared_ptr<const JsonPlaces> readPlaces(QByteArrayView json, Scanner::Noting noting)
{
    // The decoder refuses such a text, so its places hold nothing.
    if (!json.isValidUtf8() || json.size() >= qsizetype(JsonPlaces::kIndex))
        return nullptr;
    auto places = std::make_shared<JsonPlaces>(qGlobalQHashSeed());
    Scanner scanner(json, noting, *places);
    if (!scanner.document())
        return nullptr;
    places->settle();
    return places;
}

// The index a pointer's step names in a list, as child() writes it; none for any other text.
std::optional<quint32> indexOf(QStringView step)
{
    if (step.isEmpty() || step.size() > 10 || (step.size() > 1 && step[0] == u'0'))
        return std::nullopt;
    quint64 n = 0;
    for (const QChar c : step) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        n = n * 10 + (c.unicode() - u'0');
    }
    if (n >= JsonPlaces::kIndex)
        return std::nullopt;
    return quint32(n);
}

} // namespace

void JsonPlaces::settle()
{
    // Children come after their parents, so one pass from the end carries each mark upwards.
    for (qsizetype id = m_nodes.size() - 1; id >= 0; --id) {
        Node &n = m_nodes[id];
        if (n.kind == Kind::Real || (n.kind == Kind::Object && n.keysCount > 0))
            n.holds = true;
        if (n.holds && !n.replaced && n.parent >= 0)
            m_nodes[n.parent].holds = true;
    }
}

qint32 JsonPlaces::resolve(qint32 from, const QString &pointer) const
{
    if (pointer.isEmpty())
        return from;
    if (!pointer.startsWith(u'/'))
        return -1;
    qint32 at = from;
    QString step;
    for (qsizetype i = 1; i <= pointer.size(); ++i) {
        if (i < pointer.size() && pointer[i] != u'/') {
            // ~1 stands for a slash and ~0 for a tilde.
            if (pointer[i] == u'~' && i + 1 < pointer.size() && (pointer[i + 1] == u'0' || pointer[i + 1] == u'1')) {
                step += pointer[i + 1] == u'0' ? u'~' : u'/';
                ++i;
            } else {
                step += pointer[i];
            }
            continue;
        }
        const Node &n = m_nodes[at];
        if (n.kind == Kind::List) {
            const std::optional<quint32> index = indexOf(step);
            if (!index)
                return -1;
            at = find(at, indexHash(at, *index), *index);
        } else if (n.kind == Kind::Object) {
            const QByteArray name = nameOf(step);
            at = find(at, keyHash(at, name), name);
        } else {
            return -1;
        }
        if (at < 0)
            return -1;
        step.clear();
    }
    return at;
}

QStringList JsonPlaces::keysOf(qint32 id) const
{
    const Node &n = m_nodes[id];
    QStringList out;
    if (n.kind != Kind::Object)
        return out;
    QSet<QByteArrayView> seen;
    for (quint32 k = 0; k < n.keysCount; ++k) {
        const Key &key = m_keys[n.keysFrom + k];
        const QByteArrayView name(m_names.constData() + key.at, key.size);
        // A repeated key keeps the place it was first written at, as the decoder keeps one entry.
        if (seen.contains(name))
            continue;
        seen.insert(name);
        out.append(keyOf(name));
    }
    return out;
}

JsonNumberTokens JsonNumberTokens::read(QByteArrayView json)
{
    JsonNumberTokens tokens;
    tokens.m_places = readPlaces(json, Scanner::Noting::Reals);
    return tokens;
}

bool JsonNumberTokens::writtenAsReal(const QString &pointer) const
{
    if (!m_places)
        return false;
    const qint32 id = m_places->resolve(m_root, pointer);
    return id >= 0 && m_places->m_nodes[id].kind == JsonPlaces::Kind::Real;
}

JsonNumberTokens JsonNumberTokens::under(const QString &pointer) const
{
    JsonNumberTokens part;
    if (m_places) {
        const qint32 id = m_places->resolve(m_root, pointer);
        if (id >= 0) {
            part.m_places = m_places;
            part.m_root = id;
        }
    }
    return part;
}

bool JsonNumberTokens::isEmpty() const
{
    return !m_places || !m_places->m_nodes[m_root].holds;
}

qint64 JsonNumberTokens::readWork() const
{
    return m_places ? m_places->m_work : 0;
}

namespace {

QByteArray compactText(const QJsonValue &value)
{
    // Qt's own writing, of a value inside a list so that a text or a number is written too.
    const QByteArray list = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return list.mid(1, list.size() - 2);
}

} // namespace

QByteArray JsonNumberTokens::write(const QJsonValue &value) const
{
    // Only the containers on a way to a whole real are written here; whatever holds none is Qt's.
    if (isEmpty())
        return compactText(value);
    QByteArray out;
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        out += '{';
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (it != object.constBegin())
                out += ',';
            out += compactText(it.key());
            out += ':';
            out += under(child(QString(), it.key())).write(it.value());
        }
        out += '}';
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        out += '[';
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (i > 0)
                out += ',';
            out += under(child(QString(), i)).write(array.at(i));
        }
        out += ']';
    } else {
        out += writtenAsReal(QString()) ? writtenJsonText(value, true).toUtf8() : compactText(value);
    }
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
    order.m_places = readPlaces(json, Scanner::Noting::Keys);
    return order;
}

QStringList JsonKeyOrder::keys(const QString &pointer) const
{
    if (!m_places)
        return {};
    const qint32 id = m_places->resolve(m_root, pointer);
    return id >= 0 ? m_places->keysOf(id) : QStringList();
}

JsonKeyOrder JsonKeyOrder::under(const QString &pointer) const
{
    JsonKeyOrder part;
    if (m_places) {
        const qint32 id = m_places->resolve(m_root, pointer);
        if (id >= 0) {
            part.m_places = m_places;
            part.m_root = id;
        }
    }
    return part;
}

bool JsonKeyOrder::isEmpty() const
{
    return !m_places || !m_places->m_nodes[m_root].holds;
}

qint64 JsonKeyOrder::readWork() const
{
    return m_places ? m_places->m_work : 0;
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
