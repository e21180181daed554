/*
 * Turns a loosely typed stored layout into the settings of one chart, and writes those settings
 * back as ordered JSON, both for storage and as the request to the server. Reading goes through
 * small helpers that hold numbers within bounds and accept only known words, so bad values end at
 * a bound or a default. restore() reads all the keys first and then, when the layout lacks the
 * current view mark, lays the Hunt view over the result. No view name is stored: view() works it
 * out by comparing the toggles with those applyView() would set.
 */
#include "kelvaro_workspace/core/order_flow/flow_settings.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace dez::flow {

// Chart timeframes in milliseconds, from one second to four hours. A stored timeframe must equal
// one of these exactly; it is not moved to the nearest.
const QList<qint64> FlowSettings::kTimeframes{1000,   5000,   10000,   15000,   30000,   60000,
                                              300000, 900000, 1800000, 3600000, 14400000};

namespace {
// Level timeframes are a narrower set: 5, 15 and 60 minutes. Without duplicates a list drawn from
// it has at most three entries, the same limit restore() puts on the stored list.
const QList<qint64> kLevelTimeframes{300000, 900000, 3600000};

// A stored integer: truncated, then held within its bounds; a missing key takes its own value.
qint64 storedInt(const QJsonObject &stored, const QString &key, qint64 low, qint64 high, qint64 missing)
{
    const auto it = stored.constFind(key);
    // Only an absent key counts as missing. A null group is present, so it ends at the low bound
    // 1, while a layout without the key gets 10.
    if (it == stored.constEnd())
        return missing;
    const double n = std::trunc(flowNum(*it));
    // std::clamp would hand NaN back, and casting NaN to an integer is undefined, so it takes the
    // low bound here.
    if (std::isnan(n))
        return low;
    // The clamp works on the real number, before the cast. A group of 1e300 becomes 10000; cast
    // first, it would overflow, which is undefined.
    return qint64(std::clamp(n, double(low), double(high)));
}

// Follows the rules of storedInt but keeps the fraction: a fontSize of 12.5 stays 12.5, and a
// barWidth of 200 ends at its high bound 180.
double storedReal(const QJsonObject &stored, const QString &key, double low, double high, double missing)
{
    const auto it = stored.constFind(key);
    if (it == stored.constEnd())
        return missing;
    const double n = flowNum(*it);
    if (std::isnan(n))
        return low;
    return std::clamp(n, low, high);
}

// The one of `allowed` that the stored number is; compared as reals, since a stored number may
// lie beyond every qint64.
std::optional<qint64> oneOf(const QList<qint64> &allowed, const std::optional<double> &n)
{
    if (!n)
        return std::nullopt;
    const auto it = std::find_if(allowed.begin(), allowed.end(), [&n](qint64 value) { return double(value) == *n; });
    if (it == allowed.end())
        return std::nullopt;
    return *it;
}

// A timeframe between two allowed ones has no sensible bound to go to, so 2000, a text or a
// missing key gives the fallback, where storedInt would clamp.
qint64 storedTimeframe(const QJsonObject &stored, const QString &key, qint64 fallback)
{
    return oneOf(FlowSettings::kTimeframes, flowJsonNumber(stored.value(key))).value_or(fallback);
}

// For options that are on by default: only a JSON false turns them off. A missing key, null, 0 or
// the text "false" all read as on.
bool falseOnlyWhenFalse(const QJsonObject &stored, const QString &key)
{
    const QJsonValue v = stored.value(key);
    return !(v.isBool() && !v.toBool());
}

// The mirror case, for options that are off by default: 1 or the text "true" still reads as off.
bool trueOnlyWhenTrue(const QJsonObject &stored, const QString &key)
{
    const QJsonValue v = stored.value(key);
    return v.isBool() && v.toBool();
}

// Checks the format marks. A mark that is missing or not a number never matches, so such a layout
// is handled as an older one.
bool storedEquals(const QJsonObject &stored, const QString &key, double expected)
{
    const auto n = flowJsonNumber(stored.value(key));
    return n && *n == expected;
}

// Every name but "Intraday" gets the scalping pair. levelMode() splits the names the same way, and
// the two must stay in step.
QList<qint64> presetLevels(const QString &preset)
{
    if (preset == u"Intraday")
        return {900000, 3600000};
    return {300000, 900000};
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QJsonArray intList(const QList<qint64> &values)
{
    QJsonArray list;
    for (qint64 v : values)
        list.append(v);
    return list;
}
} // namespace

// Worked out from the preset on each call, so restore() has no need to read the levelMode key that
// toJson() writes.
QString FlowSettings::levelMode() const
{
    return preset == u"Intraday" ? QStringLiteral("intraday") : QStringLiteral("scalping");
}

// minQuantity is written as text, and restore() still reads it because storedInt accepts the text
// "5" as 5. The real fields go through insertReal, which keeps a decimal on whole numbers: 10 is
// written as 10.0.
OrderedJson FlowSettings::toJson() const
{
    OrderedJson json;
    json.insert(QStringLiteral("timeframe"), timeframe)
        .insert(QStringLiteral("group"), group)
        .insert(QStringLiteral("ratio"), ratio)
        .insert(QStringLiteral("stack"), stack)
        .insert(QStringLiteral("minQuantity"), QString::number(minQuantity))
        .insert(QStringLiteral("barCount"), barCount)
        .insert(QStringLiteral("depthGroup"), depthGroup)
        .insert(QStringLiteral("heatGroup"), heatGroup)
        .insert(QStringLiteral("secondaryA"), secondaryA)
        .insert(QStringLiteral("secondaryB"), secondaryB)
        .insertReal(QStringLiteral("fontSize"), fontSize)
        .insertReal(QStringLiteral("rowHeight"), rowHeight)
        .insertReal(QStringLiteral("intensity"), intensity)
        .insertReal(QStringLiteral("contrast"), contrast)
        .insertReal(QStringLiteral("minDepth"), minDepth)
        .insertReal(QStringLiteral("bubbleMinimum"), bubbleMinimum)
        .insertReal(QStringLiteral("barWidth"), barWidth)
        .insertReal(QStringLiteral("tapeMinimum"), tapeMinimum)
        .insertReal(QStringLiteral("leftWidth"), leftWidth)
        .insertReal(QStringLiteral("rightWidth"), rightWidth)
        .insert(QStringLiteral("buyColor"), buyColor)
        .insert(QStringLiteral("sellColor"), sellColor)
        .insert(QStringLiteral("valueArea"), valueArea)
        .insert(QStringLiteral("mode"), mode)
        .insert(QStringLiteral("numbers"), numbers)
        .insert(QStringLiteral("profile"), profile)
        .insert(QStringLiteral("timezone"), timezone)
        .insert(QStringLiteral("preset"), preset)
        .insert(QStringLiteral("ladder"), ladder)
        .insert(QStringLiteral("tape"), tape)
        .insert(QStringLiteral("split"), split)
        .insert(QStringLiteral("linked"), linked)
        .insert(QStringLiteral("triptych"), triptych)
        .insert(QStringLiteral("strongLevels"), strongLevels)
        .insert(QStringLiteral("fitStrongLevels"), fitStrongLevels)
        .insert(QStringLiteral("levelMode"), levelMode())
        .insert(QStringLiteral("levelTimeframes"), intList(levelTimeframes));
    return json;
}

OrderedJson FlowSettings::toStored() const
{
    OrderedJson json = toJson();
    // The marks 2 and 4 must equal the ones restore() compares with. If alertSettings differed,
    // each reload would switch the sound off; if view differed, each reload would replace the
    // user's toggles with the Hunt view.
    json.insert(QStringLiteral("alertSettings"), 2)
        .insertReal(QStringLiteral("largeTrade"), largeTrade)
        .insert(QStringLiteral("largeTradeSound"), largeTradeSound)
        .insert(QStringLiteral("imbalance"), imbalance)
        .insert(QStringLiteral("bubbles"), bubbles)
        .insert(QStringLiteral("vwap"), vwap)
        .insert(QStringLiteral("sessionLevels"), sessionLevels)
        .insert(QStringLiteral("zones"), zones)
        .insert(QStringLiteral("nakedPoc"), nakedPoc)
        .insert(QStringLiteral("profileLines"), profileLines)
        .insert(QStringLiteral("view"), 4)
        .insert(QStringLiteral("walls"), walls)
        .insert(QStringLiteral("volumeProfile"), volumeProfile)
        .insert(QStringLiteral("cvd"), cvd)
        .insert(QStringLiteral("bubbleFilter"), bubbleFilter)
        .insertReal(QStringLiteral("bubbleLarge"), bubbleLarge)
        .insertReal(QStringLiteral("heatWidth"), heatWidth)
        .insert(QStringLiteral("hunt"), hunt)
        .insert(QStringLiteral("setups"), setups);
    return json;
}

// Built on its own and not from toJson(), so a new option that the server must act on has to be
// added in both places.
OrderedJson FlowSettings::serverOptions() const
{
    OrderedJson json;
    json.insert(QStringLiteral("protocol"), 2)
        .insert(QStringLiteral("timeframe"), timeframe)
        .insert(QStringLiteral("group"), group)
        .insert(QStringLiteral("ratio"), ratio)
        .insert(QStringLiteral("stack"), stack)
        .insert(QStringLiteral("minQuantity"), QString::number(minQuantity))
        .insert(QStringLiteral("valueArea"), valueArea)
        .insert(QStringLiteral("profile"), profile)
        .insert(QStringLiteral("heatGroup"), heatGroup)
        .insert(QStringLiteral("strongLevels"), strongLevels)
        .insert(QStringLiteral("levelMode"), levelMode())
        .insert(QStringLiteral("levelTimeframes"), intList(levelTimeframes));
    return json;
}

// Every field is assigned, so nothing of the object's earlier state survives. Two steps depend on
// order: the preset is settled before the level timeframes, which may fall back to its pair, and
// the view mark is checked last, because applyView() overwrites toggles read above it.
void FlowSettings::restore(const QJsonObject &s)
{
    timeframe = storedTimeframe(s, QStringLiteral("timeframe"), 5000);
    secondaryA = storedTimeframe(s, QStringLiteral("secondaryA"), 15000);
    secondaryB = storedTimeframe(s, QStringLiteral("secondaryB"), 60000);
    group = storedInt(s, QStringLiteral("group"), 1, 10000, 10);
    ratio = storedInt(s, QStringLiteral("ratio"), 100, 10000, 300);
    stack = storedInt(s, QStringLiteral("stack"), 2, 10, 3);
    minQuantity = storedInt(s, QStringLiteral("minQuantity"), 0, 1000000000, 1);
    barCount = storedInt(s, QStringLiteral("barCount"), 3, 120, 40);
    depthGroup = storedInt(s, QStringLiteral("depthGroup"), 1, 10000, 10);
    heatGroup = storedInt(s, QStringLiteral("heatGroup"), 1, 10000, 2);
    valueArea = storedInt(s, QStringLiteral("valueArea"), 1, 100, 70);
    // The low bound keeps the top byte of a colour at FF: a stored 16 becomes 0xFF000000. These
    // values exceed a signed 32-bit integer, hence the 64-bit fields.
    buyColor = storedInt(s, QStringLiteral("buyColor"), 0xFF000000, 0xFFFFFFFF, 0xFF26B9A4);
    sellColor = storedInt(s, QStringLiteral("sellColor"), 0xFF000000, 0xFFFFFFFF, 0xFFEE7286);

    fontSize = storedReal(s, QStringLiteral("fontSize"), 8, 16, 10);
    rowHeight = storedReal(s, QStringLiteral("rowHeight"), 8, 32, 14);
    intensity = storedReal(s, QStringLiteral("intensity"), 0.1, 3.0, 1);
    contrast = storedReal(s, QStringLiteral("contrast"), 0.25, 3.0, 1);
    minDepth = storedReal(s, QStringLiteral("minDepth"), 0, 1000000, 0);
    bubbleMinimum = storedReal(s, QStringLiteral("bubbleMinimum"), 0, 1000000, 0);
    barWidth = storedReal(s, QStringLiteral("barWidth"), 35, 180, 96);
    tapeMinimum = storedReal(s, QStringLiteral("tapeMinimum"), 0, 1000000, 0);
    leftWidth = storedReal(s, QStringLiteral("leftWidth"), 140, 320, 180);
    // The 235 for a missing key differs from the 300 of a new object. Without the view mark the
    // Hunt view raises it to 300; a layout marked with view 4 keeps 235.
    rightWidth = storedReal(s, QStringLiteral("rightWidth"), 180, 400, 235);

    largeTrade = storedReal(s, QStringLiteral("largeTrade"), 0, 1000, 20);
    // The mark tells a chosen 5 from an old default: with it 5 stays 5, without it 5 becomes 20.
    // Other thresholds, such as 7, are kept either way.
    if (storedEquals(s, QStringLiteral("alertSettings"), 2)) {
        largeTradeSound = trueOnlyWhenTrue(s, QStringLiteral("largeTradeSound"));
    } else {
        // Older layouts carried 5 as their default threshold.
        if (largeTrade == 5)
            largeTrade = 20;
        largeTradeSound = false;
    }

    // Most of these values stand only if the view mark matches, since applyView() sets them again.
    // It does not touch setups, so that one keeps its stored value in both cases.
    imbalance = falseOnlyWhenFalse(s, QStringLiteral("imbalance"));
    bubbles = falseOnlyWhenFalse(s, QStringLiteral("bubbles"));
    vwap = falseOnlyWhenFalse(s, QStringLiteral("vwap"));
    sessionLevels = falseOnlyWhenFalse(s, QStringLiteral("sessionLevels"));
    zones = falseOnlyWhenFalse(s, QStringLiteral("zones"));
    profileLines = falseOnlyWhenFalse(s, QStringLiteral("profileLines"));
    walls = falseOnlyWhenFalse(s, QStringLiteral("walls"));
    volumeProfile = falseOnlyWhenFalse(s, QStringLiteral("volumeProfile"));
    cvd = falseOnlyWhenFalse(s, QStringLiteral("cvd"));
    setups = falseOnlyWhenFalse(s, QStringLiteral("setups"));
    nakedPoc = trueOnlyWhenTrue(s, QStringLiteral("nakedPoc"));
    hunt = trueOnlyWhenTrue(s, QStringLiteral("hunt"));
    bubbleFilter = s.value(u"bubbleFilter").toString() == u"large" ? QStringLiteral("large") : QStringLiteral("all");
    bubbleLarge = storedReal(s, QStringLiteral("bubbleLarge"), 0, 1000, 0);
    heatWidth = storedReal(s, QStringLiteral("heatWidth"), 3, 240, 10);

    // The defaults go in first and only a known word replaces them, so an unknown "weird" for
    // numbers leaves "bidAsk". The default words themselves need no test below.
    mode = QStringLiteral("heatmap");
    numbers = QStringLiteral("bidAsk");
    profile = QStringLiteral("session");
    timezone = QStringLiteral("local");
    preset = QStringLiteral("Scalping");
    if (const QJsonValue v = s.value(u"mode"); v.isString()) {
        const QString t = v.toString();
        if (t == u"footprint" || t == u"combined")
            mode = t;
    }
    if (const QJsonValue v = s.value(u"numbers"); v.isString()) {
        const QString t = v.toString();
        if (t == u"volume" || t == u"delta")
            numbers = t;
    }
    if (const QJsonValue v = s.value(u"profile"); v.isString() && v.toString() == u"visible")
        profile = QStringLiteral("visible");
    if (const QJsonValue v = s.value(u"timezone"); v.isString() && v.toString() == u"UTC")
        timezone = QStringLiteral("UTC");
    if (const QJsonValue v = s.value(u"preset"); v.isString() && v.toString() == u"Intraday")
        preset = QStringLiteral("Intraday");

    ladder = falseOnlyWhenFalse(s, QStringLiteral("ladder"));
    tape = falseOnlyWhenFalse(s, QStringLiteral("tape"));
    split = falseOnlyWhenFalse(s, QStringLiteral("split"));
    strongLevels = falseOnlyWhenFalse(s, QStringLiteral("strongLevels"));
    linked = trueOnlyWhenTrue(s, QStringLiteral("linked"));
    triptych = trueOnlyWhenTrue(s, QStringLiteral("triptych"));
    fitStrongLevels = trueOnlyWhenTrue(s, QStringLiteral("fitStrongLevels"));

    const QJsonValue levels = s.value(u"levelTimeframes");
    // The limit counts raw elements, before duplicates are dropped: 300000, 900000, 3600000,
    // 300000 is refused for its four entries and gives the preset's pair. An empty array passes
    // and leaves no level timeframes.
    if (!levels.isArray() || levels.toArray().size() > 3) {
        levelTimeframes = presetLevels(preset);
    } else {
        levelTimeframes.clear();
        for (const QJsonValue &element : levels.toArray()) {
            const std::optional<qint64> ms = oneOf(kLevelTimeframes, flowJsonNumber(element));
            // The stored order is kept, and unknown or repeated entries are skipped one by one. If
            // none is left, the list stays empty and does not return to the preset's pair.
            if (ms && !levelTimeframes.contains(*ms))
                levelTimeframes.append(*ms);
        }
    }

    if (!storedEquals(s, QStringLiteral("view"), 4))
        applyView(QStringLiteral("Hunt"));
}

// Any name other than Hunt, Simple or Full gives the Scalper toggles. Every field that signature()
// reads must be set here, or view() would compare against mere defaults.
void FlowSettings::applyView(const QString &name)
{
    hunt = name == u"Hunt";
    // Hunt only widens the right side. A width of 350 is kept, and leaving Hunt later does not
    // bring a smaller width back.
    if (hunt && rightWidth < 300)
        rightWidth = 300;
    const bool simple = name == u"Simple" || hunt;
    // Only the width used by the new mode is reset: Full leaves heatWidth alone, and the other
    // views leave barWidth alone.
    if (name == u"Full") {
        mode = QStringLiteral("combined");
        barWidth = 96;
    } else {
        mode = QStringLiteral("heatmap");
        heatWidth = 10;
    }
    bubbles = true;
    walls = true;
    nakedPoc = false;
    bubbleFilter = simple ? QStringLiteral("large") : QStringLiteral("all");
    volumeProfile = vwap = sessionLevels = zones = profileLines = ladder = imbalance = !simple;
    // On for Hunt, off for Simple, and on for Scalper and Full.
    strongLevels = tape = cvd = simple ? hunt : true;
}

// Touches nothing that signature() reads, so a change of trading style leaves the name of the view
// as it was.
void FlowSettings::applyPreset(const QString &name)
{
    preset = name;
    const bool intraday = name == u"Intraday";
    timeframe = intraday ? 60000 : 5000;
    secondaryA = intraday ? 300000 : 15000;
    secondaryB = intraday ? 900000 : 60000;
    levelTimeframes = presetLevels(name);
}

// The toggles that identify a view, joined into one comparable text. nakedPoc and the widths are
// left out although applyView() sets them, so changing those does not turn a named view into
// "Custom".
QString FlowSettings::signature() const
{
    const QStringList parts{flag(hunt),          mode,          flag(bubbles),      bubbleFilter,
                            flag(walls),         flag(volumeProfile), flag(vwap),   flag(sessionLevels),
                            flag(zones),         flag(profileLines),  flag(strongLevels), flag(ladder),
                            flag(tape),          flag(cvd),           flag(imbalance)};
    return parts.join(u',');
}

QString FlowSettings::view() const
{
    const QString mine = signature();
    for (const QString &name : {QStringLiteral("Hunt"), QStringLiteral("Simple"), QStringLiteral("Scalper"),
                               QStringLiteral("Full")}) {
        // Each candidate is built by applyView() itself, so a change to a view there is followed
        // here without a second table.
        FlowSettings named;
        named.applyView(name);
        if (named.signature() == mine)
            return name;
    }
    return QStringLiteral("Custom");
}

// Every mode but "heatmap" shares barWidth, so footprint and combined charts have one width
// between them.
double FlowSettings::widthFor(const QString &m) const
{
    return m == u"heatmap" ? heatWidth : barWidth;
}

void FlowSettings::setWidthFor(const QString &m, double width)
{
    // NaN needs its own case because std::clamp would let it through into the field. Other values
    // are held to 3..240, so 500 becomes 240.
    const double w = std::isnan(width) ? 3 : std::clamp(width, 3.0, 240.0);
    if (m == u"heatmap")
        heatWidth = w;
    else
        barWidth = w;
}

} // namespace dez::flow
