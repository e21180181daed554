#include "kelvaro_workspace/core/order_flow/flow_frame_reader.h"

#include "kelvaro_workspace/core/order_flow/flow_readers.h"

#include <QJsonArray>
#include <QStringEncoder>

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <string_view>

namespace dez::flow {

namespace od = simdjson::ondemand;

namespace {
// A namespace of its own, so that these names never hide the readers of dez::flow in a unity build.
namespace textread {
// Thrown where the text must go to Qt's reader instead; never leaves this file.
struct LeaveToQt {};

// Deeper than this, Qt's reader decides (it has its own limit further down).
constexpr int kDepth = 200;

QString text(std::string_view utf8)
{
    // fromUtf8 drops a byte order mark at the start; inside a frame it is a character like any other.
    if (utf8.substr(0, 3) == "\xEF\xBB\xBF") {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless
                                                          | QStringConverter::Flag::ConvertInitialBom);
        return decoder(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
    }
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// Qt refuses a number that is not 0 but reads as 0 (an underflow); simdjson reads it as 0.
bool underflows(std::string_view token)
{
    for (const char c : token) {
        if (c == 'e' || c == 'E')
            return false;
        if (c >= '1' && c <= '9')
            return true;
    }
    return false;
}

enum class Plain { Whole, Real, Other };

// The common number written plainly (at most 19 digits, no exponent, a fraction of at most 22 digits
// on at most 53 bits) read from its token alone: both operands of the one division are exact, so
// the real is the correctly rounded one that both readers give. Everything else is Other, for the
// general path, which also refuses what is no number.
inline Plain plainNumber(std::string_view token, qint64 &whole, double &real)
{
    const char *p = token.data();
    const char *const end = p + token.size();
    const auto digit = [&p, end] { return p != end && unsigned(*p - '0') < 10; };
    const bool negative = p != end && *p == '-';
    if (negative)
        ++p;
    if (!digit())
        return Plain::Other;
    quint64 mantissa = 0;
    int digits = 0;
    if (*p == '0') {
        ++p;
        if (digit())
            return Plain::Other; // a leading zero
    } else {
        for (; digit() && digits < 20; ++p, ++digits)
            mantissa = mantissa * 10 + quint64(*p - '0');
    }
    int fraction = 0;
    if (p != end && *p == '.') {
        ++p;
        for (; digit() && digits < 20; ++p, ++digits, ++fraction)
            mantissa = mantissa * 10 + quint64(*p - '0');
        if (fraction == 0)
            return Plain::Other;
    }
    while (p != end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
        ++p;
    if (p != end || digits > 19)
        return Plain::Other; // an exponent, more digits, or no number at all
    if (fraction == 0) {
        if (mantissa <= quint64(std::numeric_limits<qint64>::max())) {
            whole = negative ? -qint64(mantissa) : qint64(mantissa);
            return Plain::Whole;
        }
        real = negative ? -double(mantissa) : double(mantissa);
        return Plain::Real;
    }
    static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (mantissa > (quint64(1) << 53) || fraction > 22)
        return Plain::Other;
    real = double(mantissa) / kTens[fraction];
    if (negative)
        real = -real;
    return Plain::Real;
}

// A whole real that fits 64 bits is held as an integer, as Qt's reader does.
inline bool wholeOf(double real, qint64 &whole)
{
    if (std::trunc(real) == real && real >= -9223372036854775808.0 && real < 9223372036854775808.0) {
        whole = qint64(real);
        return true;
    }
    return false;
}

// A number the plain way cannot read: simdjson's own parse, with Qt's refusal of an underflow.
[[gnu::noinline]] bool generalNumberOf(od::value value, qint64 &whole, double &real)
{
    od::number parsed;
    if (value.get_number().get(parsed) == simdjson::SUCCESS) {
        if (parsed.get_number_type() == od::number_type::signed_integer) {
            whole = parsed.get_int64();
            return true;
        }
        real = parsed.get_number_type() == od::number_type::unsigned_integer ? double(parsed.get_uint64())
                                                                             : parsed.get_double();
    } else {
        real = value.get_double(); // a whole number past 64 bits; anything else is no number
    }
    if (real == 0 && underflows(value.raw_json_token()))
        throw LeaveToQt();
    return wholeOf(real, whole);
}

// A number as Qt's reader holds it: true with `whole` for a whole number that fits 64 bits, which
// Qt keeps as an integer, else false with `real`. Parsed once.
inline bool numberOf(od::value value, qint64 &whole, double &real)
{
    switch (plainNumber(value.raw_json_token(), whole, real)) {
    case Plain::Whole:
        return true;
    case Plain::Real:
        return wholeOf(real, whole);
    case Plain::Other:
        break;
    }
    return generalNumberOf(value, whole, real);
}

QJsonValue number(od::value value)
{
    qint64 whole = 0;
    double real = 0;
    return numberOf(value, whole, real) ? QJsonValue(whole) : QJsonValue(real);
}

// The same number as flowNum reads it from its Qt form.
double real(od::value value)
{
    qint64 whole = 0;
    double real = 0;
    return numberOf(value, whole, real) ? double(whole) : real;
}

// Keys are nearly always ASCII, which Qt keeps without a converted copy.
void insert(QJsonObject &object, std::string_view key, const QJsonValue &value)
{
    const bool ascii = std::all_of(key.begin(), key.end(), [](char c) { return quint8(c) < 0x80; });
    if (ascii)
        object.insert(QLatin1String(key.data(), qsizetype(key.size())), value);
    else
        object.insert(text(key), value);
}

QJsonValue convert(od::value value, int depth);

QJsonObject convertObject(od::object object, int depth)
{
    QJsonObject out;
    for (auto field : object) {
        const std::string_view key = field.unescaped_key();
        insert(out, key, convert(field.value(), depth + 1)); // a repeated key keeps its last value, as in Qt
    }
    return out;
}

QJsonValue convert(od::value value, int depth)
{
    if (depth > kDepth)
        throw LeaveToQt();
    switch (od::json_type(value.type())) {
    case od::json_type::object:
        return convertObject(value.get_object(), depth);
    case od::json_type::array: {
        QJsonArray out;
        for (auto element : value.get_array())
            out.append(convert(element.value(), depth + 1));
        return out;
    }
    case od::json_type::number:
        return number(value);
    case od::json_type::string:
        return text(value.get_string());
    case od::json_type::boolean:
        return bool(value.get_bool());
    case od::json_type::null:
        if (!value.is_null())
            throw LeaveToQt();
        return QJsonValue(QJsonValue::Null);
    }
    throw LeaveToQt();
}

// A value for the order-flow readers, which look only at scalars: a list or a map is checked
// through and stands as an empty one.
QJsonValue scalar(od::value value)
{
    switch (od::json_type(value.type())) {
    case od::json_type::number:
        return number(value); // the common case, without a second look at the type
    case od::json_type::object:
        (void)convert(value, 1);
        return QJsonObject();
    case od::json_type::array:
        (void)convert(value, 1);
        return QJsonArray();
    default:
        return convert(value, 1);
    }
}

// A list that must be a list when it is there at all: anything else leaves the frame to Qt, whose
// reader refuses it with its own sentence.
bool requiredList(od::value value)
{
    const od::json_type type = value.type();
    if (type == od::json_type::array)
        return true;
    if (type == od::json_type::null && value.is_null())
        return false;
    throw LeaveToQt();
}

[[gnu::noinline]] double otherCellNumber(od::value value)
{
    if (od::json_type(value.type()) == od::json_type::number)
        return real(value);
    return flowNum(scalar(value));
}

// A cell of a list the order-flow readers take as a number (flowNum): a JSON number straight, any
// other value through its Qt form.
inline double cellNumber(od::value value)
{
    qint64 whole = 0;
    double real = 0;
    switch (plainNumber(value.raw_json_token(), whole, real)) {
    case Plain::Whole:
        return double(whole);
    case Plain::Real:
        return real == 0 ? 0.0 : real; // a negative zero is held as the whole 0
    case Plain::Other:
        break;
    }
    return otherCellNumber(value);
}

// flowTruncate, with its check of the range inline.
inline qint64 truncated(double value)
{
    return value >= -9223372036854775808.0 && value < 9223372036854775808.0 ? qint64(value) : flowTruncate(value);
}

// The first cells of a list, as numbers, and how many it holds.
template<size_t N>
size_t cells(od::array list, std::array<double, N> &out)
{
    size_t count = 0;
    for (auto element : list) {
        if (count < N)
            out[count] = cellNumber(element.value());
        else
            (void)scalar(element.value());
        ++count;
    }
    return count;
}

// The levels of a heat column straight from the text between the quotes: base64 has no escapes,
// and a character that Qt and simdjson would read differently is no base64 either way.
std::optional<QByteArray> base64(od::value cell)
{
    std::string_view token = cell.raw_json_token();
    while (!token.empty() && token.back() != '"')
        token.remove_suffix(1);
    if (token.size() < 2)
        throw LeaveToQt();
    const std::string_view chars = token.substr(1, token.size() - 2);
    if (chars.find('\\') != std::string_view::npos) {
        const std::string_view unescaped = cell.get_string();
        return flowBase64(QByteArrayView(unescaped.data(), qsizetype(unescaped.size())));
    }
    return flowBase64(QByteArrayView(chars.data(), qsizetype(chars.size())));
}

// Gives the first N cells of every element of a required list that is itself a list with at least
// N cells; the other elements are checked and skipped, unless `noMaps` leaves a map to Qt's reader.
template<size_t N, typename Take>
void eachCells(od::value list, Take take, bool noMaps = false)
{
    if (!requiredList(list))
        return;
    for (auto element : list.get_array()) {
        od::value item = element.value();
        if (const od::json_type type = item.type(); type != od::json_type::array) {
            if (noMaps && type == od::json_type::object)
                throw LeaveToQt();
            (void)scalar(item);
            continue;
        }
        std::array<double, N> cell{};
        if (cells(item.get_array(), cell) >= N)
            take(cell);
    }
}

std::optional<FlowHeatColumn> column(od::value value)
{
    if (od::json_type(value.type()) != od::json_type::array) {
        (void)scalar(value);
        return std::nullopt;
    }
    double at = 0;
    double base = 0;
    std::optional<QByteArray> levels;
    bool isText = false;
    size_t count = 0;
    for (auto element : value.get_array()) {
        od::value cell = element.value();
        if (count == 0)
            at = cellNumber(cell);
        else if (count == 1)
            base = cellNumber(cell);
        else if (count == 2 && od::json_type(cell.type()) == od::json_type::string) {
            isText = true;
            levels = base64(cell);
        } else
            (void)scalar(cell);
        ++count;
    }
    if (count < 3 || !isText || !levels)
        return std::nullopt;
    return FlowHeatColumn{truncated(at), truncated(base), std::move(*levels)};
}

std::optional<FlowHeatV2> heat(od::value value)
{
    if (od::json_type(value.type()) != od::json_type::object) {
        (void)scalar(value);
        return std::nullopt; // the payload then has no heat to apply
    }
    FlowHeatV2 out;
    QJsonValue span, group;
    bool any = false;
    for (auto field : value.get_object()) {
        const std::string_view key = field.unescaped_key();
        od::value v = field.value();
        any = true;
        if (key == "span") {
            span = scalar(v);
        } else if (key == "group") {
            group = scalar(v);
        } else if (key == "columns") {
            out.columns.clear();
            if (requiredList(v)) {
                for (auto element : v.get_array()) {
                    if (auto c = column(element.value()))
                        out.columns.push_back(std::move(*c));
                }
            }
        } else if (key == "quotes") {
            out.quotes.clear();
            eachCells<3>(v, [&out](const auto &cell) {
                out.quotes.emplace_back(truncated(cell[0]), FlowQuote{truncated(cell[1]), truncated(cell[2])});
            });
        } else if (key == "live") {
            out.live = column(v);
        } else {
            (void)scalar(v);
        }
    }
    if (!any)
        return std::nullopt;
    out.span = flowInt(span);
    out.group = flowInt(group);
    return out;
}

// A tape that is a list, read into its rows; none for any other value, which is left in the payload.
std::optional<FlowTapeRead> tapeRows(od::value value)
{
    if (od::json_type(value.type()) != od::json_type::array)
        return std::nullopt;
    FlowTapeRead out;
    for (auto element : value.get_array()) {
        od::value item = element.value();
        switch (od::json_type(item.type())) {
        case od::json_type::object: {
            const QJsonValue row = convert(item, 3);
            out.rows.append(row);
            out.prints.append(flowTapePrint(row.toObject()));
            break;
        }
        case od::json_type::array: {
            std::array<double, 6> cell{};
            const size_t count = cells(item.get_array(), cell);
            if (count < 5)
                break;
            const qint64 id = truncated(cell[0]);
            const qint64 at = truncated(cell[1]);
            const qint64 price = truncated(cell[2]);
            const bool buy = cell[4] > 0;
            out.rows.append(flowTapeRow(id, at, price, cell[3], buy,
                                        count > 5 ? std::optional(truncated(cell[5])) : std::nullopt));
            out.prints.append(flowTapePrint(id, at, price, cell[3], buy));
            break;
        }
        default:
            (void)scalar(item);
        }
    }
    return out;
}

// `rows` and `bubbles` are room kept from bar to bar, so that a bar's rows are allocated once, at
// their size. `unsure`: see Parsers::unsure.
FlowBar readBar(od::object object, std::vector<FlowRow> &rows, std::vector<std::array<double, 4>> &bubbles,
                bool unsure)
{
    FlowBarV2Values fields;
    rows.clear();
    bubbles.clear();
    for (auto field : object) {
        const std::string_view key = field.unescaped_key();
        od::value v = field.value();
        if (key == "rows") {
            rows.clear();
            eachCells<4>(
                v, [&rows](const auto &cell) { rows.push_back(flowRowV2(cell[0], cell[1], cell[2], cell[3])); }, unsure);
        } else if (key == "bubbles") {
            bubbles.clear();
            eachCells<4>(v, [&bubbles](const auto &cell) { bubbles.push_back(cell); });
        } else {
            // Every other value is still read through, so that a frame Qt would refuse is left to it.
            QJsonValue value = scalar(v);
            const auto k = FlowBarV2Values::key(QLatin1StringView(key.data(), qsizetype(key.size())));
            if (k != FlowBarV2Values::Keys)
                fields.values[size_t(k)] = std::move(value); // a repeated key keeps its last value
        }
    }
    FlowBar out = flowBarV2Fields(fields);
    out.rows = QList<FlowRow>(rows.begin(), rows.end());
    out.bubbles.reserve(qsizetype(bubbles.size()));
    for (const auto &cell : bubbles)
        out.bubbles.append(flowBubbleV2(out.at, cell[0], cell[1], cell[2], cell[3]));
    return out;
}
} // namespace textread
} // namespace

struct FlowFrameReader::Parsers {
    od::parser frame;
    QByteArray buffer;
    // Room for a bar's rows and bubbles, kept from frame to frame.
    std::vector<FlowRow> rows;
    std::vector<std::array<double, 4>> bubbles;
    // The payload is read before any protocol was given: it is read as protocol 2, but what only
    // protocol 1 sends (footprint rows as maps, a heat list) leaves the frame to Qt's reader at once.
    bool unsure = false;

    std::vector<FlowBar> bars(od::value value)
    {
        using namespace textread;
        std::vector<FlowBar> out;
        if (od::json_type(value.type()) != od::json_type::array) {
            (void)scalar(value);
            return out; // not a list of bars: none
        }
        for (auto element : value.get_array()) {
            od::value item = element.value();
            if (od::json_type(item.type()) != od::json_type::object) {
                (void)scalar(item);
                out.push_back(flowBarV2(QJsonObject()));
                continue;
            }
            // The bar keeps its own text as its source: from its opening brace to the token after
            // its closing one, read once.
            const char *const start = item.raw_json_token().data();
            FlowBar bar = readBar(item.get_object(), rows, bubbles, unsure);
            std::string_view raw(start, size_t(item.current_location().value() - start));
            while (!raw.empty() && raw.back() != '}')
                raw.remove_suffix(1);
            bar.raw = FlowBarSource::fromText(QByteArray(raw.data(), qsizetype(raw.size())));
            out.push_back(std::move(bar));
        }
        return out;
    }

    void data(od::value value, FlowFrame &out)
    {
        using namespace textread;
        if (od::json_type(value.type()) != od::json_type::object)
            throw LeaveToQt();
        out.data = QJsonObject();
        out.bars.clear();
        out.heat.reset();
        out.tape.reset();
        out.strongLevels.clear();
        for (auto field : value.get_object()) {
            const std::string_view key = field.unescaped_key();
            if (key == "bars") {
                out.bars = bars(field.value());
            } else if (key == "heat") {
                od::value heatValue = field.value();
                if (unsure && heatValue.type() == od::json_type::array)
                    throw LeaveToQt();
                out.heat = heat(heatValue);
            } else if (key == "tape") {
                // A repeated key keeps its last value, whichever form that takes.
                out.data.remove(QLatin1StringView("tape"));
                od::value tape = field.value();
                out.tape = tapeRows(tape);
                if (!out.tape)
                    insert(out.data, key, convert(tape, 2));
            } else if (key == "strongLevels") {
                // From its opening brace to its closing one, as a bar's source is taken.
                od::value levels = field.value();
                const bool map = od::json_type(levels.type()) == od::json_type::object;
                const char *const start = levels.raw_json_token().data();
                insert(out.data, key, convert(levels, 2));
                out.strongLevels.clear();
                if (map) {
                    std::string_view raw(start, size_t(levels.current_location().value() - start));
                    while (!raw.empty() && raw.back() != '}')
                        raw.remove_suffix(1);
                    out.strongLevels = QByteArray(raw.data(), qsizetype(raw.size()));
                }
            } else {
                insert(out.data, key, convert(field.value(), 2));
            }
        }
    }
};

FlowFrameHead FlowFrameHead::of(const QJsonObject &frame)
{
    return FlowFrameHead{frame.value(u"type"), frame.value(u"protocol"), frame.value(u"sequence"), frame.value(u"base"),
                         frame.value(u"mode")};
}

FlowFrameReader::FlowFrameReader()
    : m_parsers(std::make_unique<Parsers>())
{
}

FlowFrameReader::~FlowFrameReader() = default;

std::optional<FlowFrame> FlowFrameReader::read(QStringView input)
{
    // The text as UTF-8 in a buffer kept from frame to frame, with the padding simdjson reads past
    // the end. Stateless, so a lone surrogate becomes a replacement character, as in toUtf8().
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    const qsizetype room = encoder.requiredSpace(input.size()) + qsizetype(simdjson::SIMDJSON_PADDING);
    QByteArray &buffer = m_parsers->buffer;
    if (buffer.size() < room)
        buffer.resize(room);
    char *const start = buffer.data();
    const char *const written = encoder.appendToBuffer(start, input);
    const size_t length = size_t(written - start);
    using namespace textread;
    try {
        od::document doc = m_parsers->frame.iterate(start, length, size_t(buffer.size()));
        od::object root = doc.get_object();
        // The fields in their order, in one pass: no search for the protocol first, which would walk
        // a payload written before it twice.
        FlowFrame out;
        bool data = false;
        bool protocol = false;
        for (auto field : root) {
            const std::string_view key = field.unescaped_key();
            if (key == "data") {
                m_parsers->unsure = !protocol;
                m_parsers->data(field.value(), out);
                data = true;
                continue;
            }
            // Every other field is read through, so that a frame Qt would refuse is left to it; a
            // repeated key keeps its last value.
            QJsonValue value = convert(field.value(), 1);
            if (key == "type")
                out.head.type = std::move(value);
            else if (key == "protocol") {
                // A protocol-1 frame goes to Qt's reader at once (a repeated key may still change
                // it: the last one decides below).
                if (!protocol && flowJsonNumber(value) != 2.0)
                    return std::nullopt;
                protocol = true;
                out.head.protocol = std::move(value);
            }
            else if (key == "sequence")
                out.head.sequence = std::move(value);
            else if (key == "base")
                out.head.base = std::move(value);
            else if (key == "mode")
                out.head.mode = std::move(value);
        }
        // One object and nothing after it but white space: no token is left.
        if (doc.current_location().error() != simdjson::OUT_OF_BOUNDS)
            return std::nullopt;
        if (flowJsonNumber(out.head.protocol) != 2.0 || !data)
            return std::nullopt;
        // Whatever would fail once the frame is half applied is left to Qt's reader, which fails
        // at the same step.
        for (const char16_t *key : {u"timeframe", u"group", u"at", u"from"})
            (void)flowInt(out.data.value(QStringView(key)));
        if (const QJsonValue count = out.data.value(u"barCount"); !count.isUndefined() && !count.isNull())
            (void)flowInt(count);
        (void)flowInt(out.head.sequence);
        return out;
    } catch (const simdjson::simdjson_error &) {
        return std::nullopt;
    } catch (const LeaveToQt &) {
        return std::nullopt;
    } catch (const std::exception &) {
        return std::nullopt; // a value the order-flow readers refuse: Qt's reader says so
    }
}

} // namespace dez::flow
