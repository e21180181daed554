/*
 * Decodes order-flow payloads of two protocols into bars and assembles them in a map keyed by bar
 * time. A payload sets the shape first, because a new timeframe or group empties the map; then its
 * bars are stored, the window is set, far bars are trimmed and the revision moves. Heat is applied
 * after the bars. Protocol 2 splits this into beginV2, takeBarV2 and endV2, which share m_changed,
 * so that frames read from JSON and frames read beforehand follow the same steps. Unusable times
 * and prices throw FormatError in the middle of this path, before the window is updated.
 */
#include "kelvaro_workspace/core/order_flow/flow_series.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/order_flow/flow_readers.h"
#include "kelvaro_workspace/core/server/dez_api_decode.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace dez::flow {

namespace {
FormatError notAList(const char *what)
{
    return FormatError(QStringLiteral("The order-flow %1 is not a list.").arg(QLatin1String(what)));
}

// A list that must be a list when it is there at all; absent and null read as empty.
QJsonArray requiredList(const QJsonValue &value, const char *what)
{
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        throw notAList(what);
    return value.toArray();
}

// An overflowing product stops at the end of the range that matches its true sign: negative when
// exactly one factor is negative. A wrapped result would put the window's end on the wrong side of
// its start.
qint64 saturatedSpan(qint64 count, qint64 timeframe)
{
    qint64 out = 0;
    if (__builtin_mul_overflow(count, timeframe, &out))
        return (count < 0) != (timeframe < 0) ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return out;
}

// A sum can overflow only when both terms have the same sign, so the sign of b alone tells which
// end was passed.
qint64 saturatedAdd(qint64 a, qint64 b)
{
    qint64 out = 0;
    if (__builtin_add_overflow(a, b, &out))
        return b < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return out;
}

// Only a JSON true counts; 1 and "true" read as false.
bool isTrue(const QJsonValue &value)
{
    return value.isBool() && value.toBool();
}

// Rounded half away from zero.
qint64 roundedMean(double a, double b)
{
    // Times 1500 and 1601 average 1550.5 and give 1551; a mean that does not fit 64 bits throws
    // FormatError.
    return flowTruncate(std::round((a + b) / 2));
}

// The bubble's own time is the mean of its start and end, so the start is kept beside it:
// applyBarsV1 picks the bar by the start.
struct V1Bubble {
    double at;
    FlowBubble bubble;
};
} // namespace

// rightAt lands on right, and each timeframe before it moves one barWidth to the left. With right
// 400, barWidth 40, timeframe 1000 and rightAt 100000, time 95000 gives 400 - 5 * 40 = 200. Later
// times land beyond right. The timeframe must not be zero.
double FlowViewport::x(qint64 time) const
{
    return right - double(rightAt - time) / double(timeframe) * barWidth;
}

// Solves x() for the left edge and rounds down, so a fraction of a millisecond never moves the
// edge to a later time. A width of 400 at 40 per bar is ten bars, so rightAt 100000 with timeframe
// 1000 gives 90000. barWidth must not be zero.
qint64 FlowViewport::leftAt() const
{
    return qint64(std::floor(double(rightAt) - (right - left) / barWidth * double(timeframe)));
}

// Hashes the same five fields the defaulted comparison uses, so equal viewports get equal hashes.
// A field hashed here but left out of the comparison would break that.
size_t qHash(const FlowViewport &v, size_t seed)
{
    return qHashMulti(seed, v.left, v.right, v.rightAt, v.timeframe, v.barWidth);
}

// Numbers go through flowOptionalNum, so "101.5" is read as a price and a text that is no number
// becomes 0, while absent and null stay empty. Protocol 1 lists bubbles outside its bars, so the
// caller passes in those that belong here. An oversized time or price throws FormatError.
FlowBar flowBarV1(const QJsonObject &object, QList<FlowBubble> bubbles)
{
    FlowBar bar;
    bar.at = flowInt(object.value(u"at"));
    // unavailable is tested first and wins when both flags are set; with neither, the kind stays
    // "footprint".
    if (isTrue(object.value(u"unavailable")))
        bar.kind = QStringLiteral("unavailable");
    else if (isTrue(object.value(u"empty")))
        bar.kind = QStringLiteral("empty");
    bar.open = flowTickPrice(flowOptionalNum(object.value(u"open")));
    bar.high = flowTickPrice(flowOptionalNum(object.value(u"high")));
    bar.low = flowTickPrice(flowOptionalNum(object.value(u"low")));
    bar.close = flowTickPrice(flowOptionalNum(object.value(u"close")));
    bar.maxDelta = flowOptionalNum(object.value(u"maxDelta"));
    bar.minDelta = flowOptionalNum(object.value(u"minDelta"));
    bar.buy = flowOptionalNum(object.value(u"buy")).value_or(0);
    bar.sell = flowOptionalNum(object.value(u"sell")).value_or(0);
    bar.cvd = flowOptionalNum(object.value(u"cvd")).value_or(0);
    // The opening value is worked back from the closing one: cvd 10 with delta 3 opened at 7.
    // Without a delta the bar opens where it closes.
    bar.cvdOpen = bar.cvd - flowOptionalNum(object.value(u"delta")).value_or(0);
    // Null has to be caught before flowNum, which would turn it into a real price of 0.
    if (const QJsonValue poc = object.value(u"poc"); !poc.isUndefined() && !poc.isNull())
        bar.poc = flowTruncate(flowTickPrice(flowNum(poc)));
    bar.isFinal = isTrue(object.value(u"final"));
    const QJsonValue rows = object.value(u"rows");
    // Anything but a list leaves the bar without rows, where protocol 2 throws. An element that is
    // not a map still adds a row, with zeros throughout.
    if (rows.isArray()) {
        const QJsonArray list = rows.toArray();
        bar.rows.reserve(list.size());
        for (const QJsonValue &element : list) {
            const QJsonObject row = flowObject(element);
            FlowRow r;
            r.price = flowTruncate(flowTickPrice(flowNum(row.value(u"price"))));
            r.bid = flowNum(row.value(u"bid"));
            r.ask = flowNum(row.value(u"ask"));
            // The four marks are separate bits: buy and sellStack together give 1 | 8 = 9.
            r.flags = (isTrue(row.value(u"buy")) ? FlowRow::BuyImbalance : 0)
                | (isTrue(row.value(u"sell")) ? FlowRow::SellImbalance : 0)
                | (isTrue(row.value(u"buyStack")) ? FlowRow::BuyStack : 0)
                | (isTrue(row.value(u"sellStack")) ? FlowRow::SellStack : 0);
            bar.rows.append(r);
        }
    }
    bar.bubbles = std::move(bubbles);
    bar.raw = object;
    return bar;
}

FlowBarSource::FlowBarSource(QJsonObject object)
    : m_object(std::move(object))
{
}

// Nothing is parsed here, so a malformed text shows up only when object() is first called, and
// then as an empty object.
FlowBarSource FlowBarSource::fromText(QByteArray text)
{
    FlowBarSource source;
    source.m_text = std::make_shared<Text>();
    source.m_text->text = std::move(text);
    return source;
}

// Copies of a source share m_text, so one decode serves them all. Threads that arrive during it
// wait in call_once and then read the finished object, which is not written again.
QJsonObject FlowBarSource::object() const
{
    if (!m_text)
        return m_object;
    // Bars are copied into workers, so the first decode may come from any thread.
    std::call_once(m_text->decoded, [text = m_text.get()] {
        const std::optional<QJsonValue> value = api::decodeJson(text->text);
        text->object = value ? value->toObject() : QJsonObject();
        // Set after the object is stored, so whoever sees decoded() return true finds the object
        // in place.
        text->done = true;
    });
    return m_text->object;
}

namespace {
// The payload names of FlowBarV2Values, in the order of its keys.
constexpr std::array<QLatin1StringView, FlowBarV2Values::Keys> kBarV2Names{
    QLatin1StringView("kind"),     QLatin1StringView("at"),       QLatin1StringView("open"),
    QLatin1StringView("high"),     QLatin1StringView("low"),      QLatin1StringView("close"),
    QLatin1StringView("vwap"),     QLatin1StringView("vwapSd"),   QLatin1StringView("maxDelta"),
    QLatin1StringView("minDelta"), QLatin1StringView("buy"),      QLatin1StringView("sell"),
    QLatin1StringView("cvd"),      QLatin1StringView("cvdOpen"),  QLatin1StringView("poc"),
    QLatin1StringView("final")};
} // namespace

// The position in kBarV2Names is the key, so that table and the enum must keep the same order.
// Keys is one past the last valid index: a caller has to test for it before indexing values.
FlowBarV2Values::Key FlowBarV2Values::key(QLatin1StringView name)
{
    for (size_t k = 0; k < kBarV2Names.size(); ++k) {
        if (kBarV2Names[k] == name)
            return Key(k);
    }
    return Keys;
}

// Names the object lacks come back undefined, which is how FlowBarV2Values marks an absent value,
// so both overloads follow the same reading rules.
FlowBar flowBarV2Fields(const QJsonObject &object)
{
    FlowBarV2Values values;
    for (size_t k = 0; k < kBarV2Names.size(); ++k)
        values.values[k] = object.value(kBarV2Names[k]);
    return flowBarV2Fields(values);
}

// Apart from kind and at, values must be real JSON numbers: a high of "101" counts as absent here,
// though protocol 1 would accept it. A time beyond 64 bits or a price beyond the tick limit throws
// FormatError.
FlowBar flowBarV2Fields(const FlowBarV2Values &v)
{
    using K = FlowBarV2Values;
    FlowBar bar;
    if (const QJsonValue &kind = v[K::Kind]; !kind.isUndefined() && !kind.isNull())
        bar.kind = flowText(kind);
    bar.at = flowInt(v[K::At]);
    bar.open = flowTickPrice(flowJsonNumber(v[K::Open]));
    bar.high = flowTickPrice(flowJsonNumber(v[K::High]));
    bar.low = flowTickPrice(flowJsonNumber(v[K::Low]));
    bar.close = flowTickPrice(flowJsonNumber(v[K::Close]));
    bar.vwap = flowTickPrice(flowJsonNumber(v[K::Vwap]));
    bar.vwapSd = flowJsonNumber(v[K::VwapSd]);
    bar.maxDelta = flowJsonNumber(v[K::MaxDelta]);
    bar.minDelta = flowJsonNumber(v[K::MinDelta]);
    bar.buy = flowJsonNumber(v[K::Buy]).value_or(0);
    bar.sell = flowJsonNumber(v[K::Sell]).value_or(0);
    bar.cvd = flowJsonNumber(v[K::Cvd]).value_or(0);
    // Read after cvd, which stands in when the opening value is absent; the bar then opens and
    // closes at the same level.
    bar.cvdOpen = flowJsonNumber(v[K::CvdOpen]).value_or(bar.cvd);
    if (const auto poc = flowJsonNumber(v[K::Poc]))
        bar.poc = flowTruncate(flowTickPrice(*poc));
    bar.isFinal = isTrue(v[K::Final]);
    return bar;
}

FlowRow flowRowV2(const QJsonValue &price, const QJsonValue &bid, const QJsonValue &ask, const QJsonValue &flags)
{
    return flowRowV2(flowNum(price), flowNum(bid), flowNum(ask), flowNum(flags));
}

// The flags arrive already combined as FlowRow::Flag bits: 5 is BuyImbalance with BuyStack.
FlowRow flowRowV2(double price, double bid, double ask, double flags)
{
    return FlowRow{flowTruncate(flowTickPrice(price)), bid, ask, int(flowTruncate(flags))};
}

FlowBubble flowBubbleV2(qint64 barAt, const QJsonValue &offset, const QJsonValue &price, const QJsonValue &quantity,
                        const QJsonValue &side)
{
    return flowBubbleV2(barAt, flowNum(offset), flowNum(price), flowNum(quantity), flowNum(side));
}

// The time comes as an offset from the bar: bar 2000 with offset 250 gives 2250. A side above zero
// is a buy, so 0 and -1 are both sells.
FlowBubble flowBubbleV2(qint64 barAt, double offset, double price, double quantity, double side)
{
    return FlowBubble{saturatedAdd(barAt, flowTruncate(offset)), flowTruncate(flowTickPrice(price)), quantity, side > 0};
}

// rows and bubbles may be missing, but throw FormatError when present as something other than a
// list. Inside them, elements that are not lists or have fewer than four cells are skipped, and
// cells past the fourth are ignored. The fields are read first because bubble times need bar.at.
FlowBar flowBarV2(const QJsonObject &object)
{
    FlowBar bar = flowBarV2Fields(object);
    const QJsonArray rows = requiredList(object.value(u"rows"), "footprint rows");
    bar.rows.reserve(rows.size());
    for (const QJsonValue &element : rows) {
        if (!element.isArray())
            continue;
        const QJsonArray cell = element.toArray();
        if (cell.size() < 4)
            continue;
        bar.rows.append(flowRowV2(cell.at(0), cell.at(1), cell.at(2), cell.at(3)));
    }
    const QJsonArray bubbles = requiredList(object.value(u"bubbles"), "bubbles");
    bar.bubbles.reserve(bubbles.size());
    for (const QJsonValue &element : bubbles) {
        if (!element.isArray())
            continue;
        const QJsonArray cell = element.toArray();
        if (cell.size() < 4)
            continue;
        bar.bubbles.append(flowBubbleV2(bar.at, cell.at(0), cell.at(1), cell.at(2), cell.at(3)));
    }
    bar.raw = object;
    return bar;
}

QJsonObject flowTapeRow(qint64 id, qint64 at, qint64 price, double quantity, bool buy, std::optional<qint64> receivedAt)
{
    // A map of these keys built afresh grows once per key; a copy of a finished one is allocated
    // once, and its values are then replaced in place, in the order of its sorted keys.
    static const std::array<QJsonObject, 4> kinds = [] {
        std::array<QJsonObject, 4> out;
        // Bit 0 of the index means buy and bit 1 means that receivedAt is present; the lookup
        // below builds its index the same way, so a buy with receivedAt is map 3.
        for (int k = 0; k < 4; ++k) {
            QJsonObject row{{QStringLiteral("id"), 0},
                            {QStringLiteral("at"), 0},
                            {QStringLiteral("price"), 0},
                            {QStringLiteral("quantity"), 0.0},
                            {QStringLiteral("side"), k % 2 ? QStringLiteral("buy") : QStringLiteral("sell")}};
            if (k >= 2)
                row.insert(QStringLiteral("receivedAt"), 0);
            out[size_t(k)] = row;
        }
        return out;
    }();
    QJsonObject row = kinds[size_t((receivedAt ? 2 : 0) + (buy ? 1 : 0))];
    // The sorted keys are at, id, price, quantity, receivedAt, side, so these writes must keep
    // that order. side is never written, as the chosen map already holds it.
    auto it = row.begin();
    *it++ = at;
    *it++ = id;
    *it++ = price;
    *it++ = quantity;
    // Without receivedAt the iterator now stands on side, and an unconditional write would replace
    // it.
    if (receivedAt)
        *it = *receivedAt;
    return row;
}

// Maps pass through unchanged, lists of five or more cells are converted, and other elements are
// dropped. An id, time or price that does not fit 64 bits throws FormatError and so loses the
// whole tape, not just its row.
QJsonArray flowTapeRows(const QJsonValue &value)
{
    const QJsonArray list = requiredList(value, "tape");
    QJsonArray rows;
    for (const QJsonValue &element : list) {
        if (element.isObject()) {
            rows.append(element);
            continue;
        }
        if (!element.isArray())
            continue;
        const QJsonArray cell = element.toArray();
        if (cell.size() < 5)
            continue;
        const qint64 id = flowInt(cell.at(0));
        const qint64 at = flowInt(cell.at(1));
        const qint64 price = flowInt(cell.at(2));
        const double quantity = flowNum(cell.at(3));
        const bool buy = flowNum(cell.at(4)) > 0;
        rows.append(flowTapeRow(id, at, price, quantity, buy,
                                cell.size() > 5 ? std::optional(flowInt(cell.at(5))) : std::nullopt));
    }
    return rows;
}

// takeBarV2 discards a bar that this calls the same, so a new drawn field must be compared here
// too; otherwise a change in that field alone would never reach the series.
bool FlowBar::sameAs(const FlowBar &o) const
{
    return at == o.at && kind == o.kind && open == o.open && high == o.high && low == o.low && close == o.close
        && buy == o.buy && sell == o.sell && cvd == o.cvd && cvdOpen == o.cvdOpen && vwap == o.vwap && vwapSd == o.vwapSd
        && maxDelta == o.maxDelta && minDelta == o.minDelta && poc == o.poc && isFinal == o.isFinal && rows == o.rows
        && bubbles == o.bubbles;
}

// Bars of another timeframe or row height cannot share one map, so all of them go. The window and
// the heat stay as they are; the callers set the window afterwards.
bool FlowSeries::takeShape(qint64 timeframe, qint64 group)
{
    if (timeframe == m_timeframe && group == m_group)
        return false;
    m_bars.clear();
    m_timeframe = timeframe;
    m_group = group;
    return true;
}

void FlowSeries::applyV1(const QJsonObject &data, qint64 heatGroup)
{
    applyBarsV1(data);
    applyHeatV1(flowReadHeatV1(data.value(u"heat").toArray(), heatGroup), heatGroup);
}

void FlowSeries::applyV1(const QJsonObject &data, qint64 heatGroup, FlowHeatV1 heat)
{
    applyBarsV1(data);
    applyHeatV1(std::move(heat), heatGroup);
}

// Stores the bars over those already held, replacing equal times. Unlike protocol 2 it does not
// compare them, so each payload that gets to the end raises the revision.
void FlowSeries::applyBarsV1(const QJsonObject &data)
{
    m_protocol = 1;
    const qint64 timeframe = flowInt(data.value(u"timeframe"));
    takeShape(timeframe, flowInt(data.value(u"group")));
    m_at = flowInt(data.value(u"at"));

    // Bubbles are read once, then shared out to the bars whose interval holds them.
    std::vector<V1Bubble> bubbles;
    for (const QJsonObject &b : flowRows(flowObject(data.value(u"bubbles")).value(u"rows"))) {
        const double at = flowNum(b.value(u"at"));
        const double price = flowNum(b.value(u"price"));
        // A bubble without an end or an upper price is a single time and a single price.
        const double until = flowOptionalNum(b.value(u"until")).value_or(at);
        const double priceHigh = flowOptionalNum(b.value(u"priceHigh")).value_or(price);
        bubbles.push_back({at, FlowBubble{roundedMean(at, until), roundedMean(flowTickPrice(price), flowTickPrice(priceHigh)),
                                          flowNum(b.value(u"quantity")), b.value(u"side").toString() == u"buy"}});
    }

    const QList<QJsonObject> bars = flowRows(data.value(u"bars"));
    for (const QJsonObject &object : bars) {
        const qint64 time = flowInt(object.value(u"at"));
        // The interval excludes its end: with a timeframe of 1000, a bubble starting at 2000
        // belongs to bar 2000, not to bar 1000. The saturated sum keeps a very late bar's end from
        // wrapping to a negative time.
        const double end = double(saturatedAdd(time, timeframe));
        QList<FlowBubble> inside;
        for (const V1Bubble &b : bubbles) {
            if (b.at >= double(time) && b.at < end)
                inside.append(b.bubble);
        }
        m_bars.insert_or_assign(time, flowBarV1(object, std::move(inside)));
    }
    // The window starts at the first bar listed, whatever the order of the list; an empty list
    // gives an empty window at 0.
    m_from = bars.isEmpty() ? 0 : flowInt(bars.first().value(u"at"));
    m_barCount = bars.size();
    trimBars();
    ++m_revision;
}

void FlowSeries::beginV2(const QJsonObject &data)
{
    m_changed = m_protocol != 2;
    m_protocol = 2;
    // takeShape stands on the left of || so that it runs even when m_changed is already true; the
    // other way round, a change of protocol would skip it and keep the old shape.
    m_changed = takeShape(flowInt(data.value(u"timeframe")), flowInt(data.value(u"group"))) || m_changed;
    const qint64 at = flowInt(data.value(u"at"));
    m_changed = m_changed || at != m_at;
    m_at = at;
}

// A bar equal to the held one is dropped, so the earlier raw source stays, and the frame does not
// count as changed on its account.
void FlowSeries::takeBarV2(FlowBar bar)
{
    const qint64 time = bar.at;
    const auto held = m_bars.find(time);
    if (held != m_bars.end() && held->second.sameAs(bar))
        return;
    m_changed = true;
    m_bars.insert_or_assign(time, std::move(bar));
}

void FlowSeries::endV2(const QJsonObject &data, bool snapshot, qsizetype bars)
{
    // The old window, coverage and sessions are saved for the comparison at the end. The variables
    // of the same names further down hide these only inside their own if statements.
    const qint64 from = m_from;
    const qint64 count = m_barCount;
    const QJsonObject coverage = m_coverage;
    const QList<QJsonObject> sessions = m_sessions;
    m_from = flowInt(data.value(u"from"));
    // A snapshot's count is the number of bars it carried. An update may send barCount, where 0 is
    // a real value; absent or null keeps the old count.
    if (snapshot) {
        m_barCount = bars;
    } else if (const QJsonValue count = data.value(u"barCount"); !count.isUndefined() && !count.isNull()) {
        m_barCount = flowInt(count);
    }
    if (const QJsonValue coverage = data.value(u"coverage"); coverage.isObject())
        m_coverage = coverage.toObject();
    if (const QJsonValue sessions = data.value(u"sessions"); sessions.isArray())
        m_sessions = flowRows(sessions);
    // Trimming measures from the window's centre, so from and count must be up to date by now.
    trimBars();
    // A frame that repeats the book on show keeps the revision, so nothing draws again for it.
    if (m_changed || from != m_from || count != m_barCount || coverage != m_coverage || sessions != m_sessions)
        ++m_revision;
    m_changed = false;
}

// Bars are decoded and stored one by one, so a FormatError in the second leaves the first in the
// map, and endV2 does not run. A missing or empty heat map leaves the current heat alone.
void FlowSeries::applyV2(const QJsonObject &data, bool snapshot)
{
    beginV2(data);
    const QList<QJsonObject> bars = flowRows(data.value(u"bars"));
    for (const QJsonObject &object : bars)
        takeBarV2(flowBarV2(object));
    endV2(data, snapshot, bars.size());
    const QJsonObject heat = flowObject(data.value(u"heat"));
    if (!heat.isEmpty())
        applyHeatV2(heat);
}

void FlowSeries::applyV2(const QJsonObject &data, std::vector<FlowBar> bars, std::optional<FlowHeatV2> heat,
                         bool snapshot)
{
    beginV2(data);
    for (FlowBar &bar : bars)
        takeBarV2(std::move(bar));
    endV2(data, snapshot, qsizetype(bars.size()));
    if (heat)
        applyHeatV2(std::move(*heat));
}

// Runs once more than kBarLimit bars are held and cuts down to kBarsKept, so after a trim a
// thousand bars can arrive before the next one.
void FlowSeries::trimBars()
{
    if (m_bars.size() <= size_t(kBarLimit))
        return;
    // From 0, with 6001 bars of 1000 ms, the centre is 6001000 / 2 = 3000500.
    const qint64 centre = saturatedAdd(m_from, saturatedSpan(m_barCount, m_timeframe) / 2);
    std::vector<std::pair<double, qint64>> order; // distance from the centre, time
    order.reserve(m_bars.size());
    for (const auto &[at, bar] : m_bars)
        order.emplace_back(std::abs(double(at) - double(centre)), at);
    const size_t drop = m_bars.size() - size_t(kBarsKept);
    // Farthest first; among bars at equal distance the older one goes first.
    std::nth_element(order.begin(), order.begin() + drop - 1, order.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    // nth_element only moves the bars to drop in front of the others, without sorting them, which
    // is enough for erasing.
    for (size_t i = 0; i < drop; ++i)
        m_bars.erase(order[i].second);
}

// from is included and to is not; a range that ends at or before its start is empty.
QList<FlowBar> FlowSeries::range(qint64 from, qint64 to) const
{
    QList<FlowBar> out;
    for (auto it = m_bars.lower_bound(from); it != m_bars.end() && it->first < to; ++it)
        out.append(it->second);
    return out;
}

QList<FlowBar> FlowSeries::window() const
{
    QList<FlowBar> out;
    const auto [first, end] = windowBars();
    for (auto it = first; it != end; ++it)
        out.append(it->second);
    return out;
}

// The window is a stretch of time, from m_from over m_barCount timeframes, so gaps between bars
// make it hold fewer than m_barCount. The iterators stay usable until their bars are erased by a
// trim or a change of shape.
std::pair<FlowSeries::BarIterator, FlowSeries::BarIterator> FlowSeries::windowBars() const
{
    if (m_barCount < 1)
        return {m_bars.end(), m_bars.end()};
    const qint64 to = saturatedAdd(m_from, saturatedSpan(m_barCount, m_timeframe));
    const auto first = m_bars.lower_bound(m_from);
    auto end = m_bars.lower_bound(to);
    // With a timeframe of zero or less, end could lie before first, and a loop from first would
    // never meet it.
    if (to <= m_from)
        end = first;
    return {first, end};
}

std::optional<FlowBar> FlowSeries::newest() const
{
    if (m_bars.empty())
        return std::nullopt;
    return m_bars.rbegin()->second;
}

// Needs all four prices, so it is stricter than hasPrice(), which does not ask for close. It gives
// up after the 60 newest bars, even when an older one is priced.
std::optional<FlowBar> FlowSeries::newestPriced() const
{
    int looked = 0;
    for (auto it = m_bars.rbegin(); it != m_bars.rend() && looked < 60; ++it, ++looked) {
        const FlowBar &bar = it->second;
        if (bar.close && bar.open && bar.high && bar.low)
            return bar;
    }
    return std::nullopt;
}

} // namespace dez::flow
