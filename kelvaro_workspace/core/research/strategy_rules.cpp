/*
 * Holds the vocabulary of the strategy rules and checks, describes, reads and writes rule
 * documents. A document has four stages, each a tree of ALL/ANY groups with conditions as leaves.
 * Preset text passes a size and nesting check, is parsed and copied, and is then judged by the
 * same validation that callers can run on their own. Validation stops at the first problem and
 * returns one sentence for it, or nothing when the document is valid. The summary only describes,
 * so it copes with values that validation would refuse.
 */
#include "kelvaro_workspace/core/research/strategy_rules.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

#include <cmath>
#include <limits>

namespace dez {

namespace {

const QString kLifetimeSentence = QStringLiteral("Choose a setup lifetime from 1 to 500 whole candles.");
const QString kStageSentence = QStringLiteral("Each stage needs a condition group.");
const QString kEnableSentence = QStringLiteral("Add setup and entry conditions before enabling advanced rules.");
const QString kFramesSentence = QStringLiteral("Use up to four higher timeframes within 100,000 warm-up candles.");
const QString kNodesSentence = QStringLiteral("Use at most 64 rule nodes and four group levels.");
const QString kGroupSentence = QStringLiteral("Each group needs ALL or ANY and 1–16 conditions.");
const QString kConditionSentence = QStringLiteral("Check the condition, threshold and lookback (1–100 candles).");
const QString kBlockSentence = QStringLiteral("Selected order-block conditions use the current entry candle.");
const QString kThresholdSentence = QStringLiteral("Check the condition threshold.");
const QString kMatchSentence =
    QStringLiteral("Use must match / must not match, and one candle for current trend or threshold conditions.");
const QString kTimeframeSentence = QStringLiteral("Choose the entry timeframe or an exact higher-timeframe multiple.");

// The limit covers the whole document and counts groups too: the four stage groups take 4 of the
// 64, which leaves 60 for everything inside them.
constexpr int kMaxNodes = 64;
constexpr int kMaxHigherFrames = 4;
constexpr double kMaxWarmUp = 100000;
// Candles of a higher timeframe that must be available, converted to entry candles for the limit
// above. D on M3 needs 86400 * 201 / 180 = 96,480 and passes; D on M1 needs 289,440 and is
// refused.
constexpr double kWarmUpCandles = 201;
// A valid document nests ten levels deep; a few more leave room for extra data in a condition.
constexpr int kPresetMaxNesting = 16;

// An unknown key gives no value, which differs from "chart": that one is known and gives 0.
std::optional<qint64> frameSeconds(const QString &key)
{
    for (const StrategyRuleFrame &frame : strategyRuleFrames()) {
        if (frame.key == key)
            return frame.seconds;
    }
    return std::nullopt;
}

bool isKind(const QString &kind)
{
    for (const StrategyRuleKind &k : strategyRuleKinds()) {
        if (k.key == kind)
            return true;
    }
    return false;
}

// Both bounds are included, and 20.0 counts as whole while 20.5 does not.
bool wholeIn(const QJsonValue &value, double low, double high)
{
    const auto n = number(value);
    return n && std::floor(*n) == *n && *n >= low && *n <= high;
}

// Only a JSON boolean can switch something on; the text "true" or the number 1 counts as off.
bool isTrue(const QJsonValue &value)
{
    return value.isBool() && value.toBool();
}

QJsonObject group(const QJsonArray &children)
{
    return QJsonObject{{QStringLiteral("op"), QStringLiteral("all")}, {QStringLiteral("children"), children}};
}

// One check over the whole document: the counter and the higher frames last across the stages.
struct Visit {
    // 0 when the timeframe could not be read, which is accepted only while the rules are disabled.
    qint64 entrySeconds;
    bool enabled;
    int nodes = 0;
    // A set, so a timeframe used by several conditions counts once towards the limit of four.
    QSet<QString> higherFrames;

    // Checks one node and everything below it. A stage group enters at depth 0 and each level adds
    // one; a returned sentence ends the whole walk.
    std::optional<QString> node(const QJsonValue &value, int depth)
    {
        if (!value.isObject())
            return kNodesSentence;
        // The count goes up before the comparison, so the 64th node passes and the 65th is
        // refused.
        if (++nodes > kMaxNodes || depth > kStrategyRuleMaxDepth)
            return kNodesSentence;
        const QJsonObject node = value.toObject();
        if (ruleGroup(node))
            return groupNode(node, depth);
        return condition(node);
    }

    std::optional<QString> groupNode(const QJsonObject &node, int depth)
    {
        const QString op = node.value(u"op").toString();
        const QJsonValue children = node.value(u"children");
        if ((op != u"all" && op != u"any") || !children.isArray())
            return kGroupSentence;
        const QJsonArray list = children.toArray();
        // Only a stage itself may be empty, meaning no extra filter. An empty group further down
        // is refused, so in a valid document every nested group leads to at least one condition.
        if (list.size() > kStrategyRuleMaxChildren || (depth > 0 && list.isEmpty()))
            return kGroupSentence;
        for (const QJsonValue &child : list) {
            // The parameter named node hides the method of that name, hence the explicit this.
            if (auto sentence = this->node(child, depth + 1))
                return sentence;
        }
        return std::nullopt;
    }

    // The checks build on each other: the first establishes a known kind, a known frame and a
    // present value, and the later ones use these without testing again.
    std::optional<QString> condition(const QJsonObject &node)
    {
        const QJsonValue kindValue = node.value(u"kind");
        const QString kind = kindValue.isString() ? kindValue.toString() : QString();
        const QJsonValue frameValue = node.value(u"frame");
        const QString frame = frameValue.isString() ? frameValue.toString() : QString();
        const QString compare = node.value(u"compare").toString();
        const auto value = number(node.value(u"value"));
        const auto table = frameSeconds(frame);
        // The allowed value range is 0 to 1e9 for any kind; narrower limits follow below.
        if (!isKind(kind) || !table || (compare != u"gte" && compare != u"gt" && compare != u"lte" && compare != u"lt")
            || !value || *value < 0 || *value > 1e9 || !wholeIn(node.value(u"lookback"), 1, 100))
            return kConditionSentence;
        const double lookback = node.value(u"lookback").toDouble();
        if (blockRule(kind) && (frame != u"chart" || lookback != 1))
            return kBlockSentence;
        const bool numeric = numericRule(kind);
        // RSI and block pressure stop at 100, while signed delta has only the general limit. Kinds
        // without a measured number must carry exactly 1.
        if (((kind == u"rsi" || kind == u"blockPressure") && *value > 100) || (!numeric && *value != 1))
            return kThresholdSentence;
        // With the value fixed at 1, "gte" stands for must match and "lt" for must not match; "gt"
        // and "lte" are left to numeric kinds.
        if ((!numeric && compare != u"gte" && compare != u"lt") || (!windowedRule(kind) && lookback != 1))
            return kMatchSentence;
        // The table holds 0 for "chart", so the entry length has to replace it before any
        // comparison.
        const qint64 seconds = frame == u"chart" ? entrySeconds : *table;
        // On M10 entries (600 s), M30 passes as 1800 is a multiple, M15 fails as 900 leaves 300,
        // and M5 fails as it is shorter. Testing for an entry length below 1 first also keeps the
        // remainder from dividing by zero.
        if (enabled && (entrySeconds < 1 || seconds < entrySeconds || seconds % entrySeconds != 0))
            return kTimeframeSentence;
        // A frame as long as the entry timeframe is not a higher one and uses up none of the four
        // places.
        if (seconds > entrySeconds)
            higherFrames.insert(frame);
        return std::nullopt;
    }
};

// Looks at direct children only; a nested group counts as well as a condition. A missing stage or
// list reads as no children.
bool hasMapChild(const QJsonValue &stage)
{
    for (const QJsonValue &child : stage.toObject().value(u"children").toArray()) {
        if (child.isObject())
            return true;
    }
    return false;
}

// A kind that is not in the table is shown by its own text, so the summary still names it.
QString kindLabel(const QJsonValue &kind)
{
    for (const StrategyRuleKind &k : strategyRuleKinds()) {
        if (kind.isString() && k.key == kind.toString())
            return k.label;
    }
    return textValue(kind);
}

QString compareSign(const QJsonValue &compare)
{
    const QString c = compare.toString();
    if (c == u"gte")
        return QStringLiteral("≥");
    if (c == u"gt")
        return QStringLiteral(">");
    if (c == u"lte")
        return QStringLiteral("≤");
    if (c == u"lt")
        return QStringLiteral("<");
    return QStringLiteral("?");
}

// Children are put in brackets at every level, so mixed AND and OR groups stay unambiguous: "(A)
// AND ((B) OR (C))". An operator other than "any" reads as AND.
QString describe(const QJsonObject &node)
{
    if (!ruleGroup(node)) {
        const QJsonValue frame = node.value(u"frame");
        const QString where = frame.toString() == u"chart" ? QStringLiteral("entry timeframe") : textValue(frame) + QStringLiteral(" UTC");
        return kindLabel(node.value(u"kind")) + QStringLiteral(" · ") + where + QStringLiteral(" · ")
            + compareSign(node.value(u"compare")) + u' ' + textValue(node.value(u"value")) + QStringLiteral(" · ")
            + textValue(node.value(u"lookback")) + QStringLiteral(" candle(s)");
    }
    QStringList pieces;
    for (const QJsonValue &child : node.value(u"children").toArray()) {
        if (child.isObject())
            pieces.append(u'(' + describe(child.toObject()) + u')');
    }
    return pieces.join(node.value(u"op").toString() == u"any" ? QStringLiteral(" OR ") : QStringLiteral(" AND "));
}

// Refuses text that nests deeper than a document can, before any of it is parsed.
void checkNesting(const QString &text)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const QChar c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == u'\\')
                escaped = true;
            else if (c == u'"')
                inString = false;
            continue;
        }
        if (c == u'"') {
            inString = true;
        } else if (c == u'{' || c == u'[') {
            // Sixteen open brackets pass, and the seventeenth is refused.
            if (++depth > kPresetMaxNesting)
                throw FormatError(QStringLiteral("Rule preset is nested too deeply."));
        } else if (c == u'}' || c == u']') {
            --depth;
        }
    }
}

QJsonValue parsePreset(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QJsonParseError error{};
    const QJsonDocument direct = QJsonDocument::fromJson(utf8, &error);
    if (error.error == QJsonParseError::NoError)
        return direct.isObject() ? QJsonValue(direct.object()) : QJsonValue(direct.array());
    // A lone value (null, a number, a text) is JSON too; the document reader takes only maps and lists.
    QJsonParseError wrappedError{};
    // The text 5 becomes [5] and is unwrapped again. Empty text gives an empty list and 1,2 gives
    // two elements, so the size check refuses both.
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + utf8 + ']', &wrappedError);
    if (wrappedError.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        return wrapped.array().first();
    // Reports the first attempt's error, which concerns the text as given and not the wrapped one.
    throw FormatError(error.errorString());
}

} // namespace

// The key is what documents store, the label is what the summary prints. A new kind takes only the
// value 1 and one candle unless it is also added to numericRule or windowedRule, and a key
// starting with "block" is tied to the current entry candle.
const QList<StrategyRuleKind> &strategyRuleKinds()
{
    static const QList<StrategyRuleKind> kinds{
        {QStringLiteral("buySide"), QStringLiteral("Buy setup")},
        {QStringLiteral("sellSide"), QStringLiteral("Sell setup")},
        {QStringLiteral("internalTrend"), QStringLiteral("Internal trend")},
        {QStringLiteral("swingTrend"), QStringLiteral("Swing trend")},
        {QStringLiteral("bos"), QStringLiteral("BOS")},
        {QStringLiteral("choch"), QStringLiteral("CHoCH")},
        {QStringLiteral("chochPlus"), QStringLiteral("CHoCH+")},
        {QStringLiteral("blockTouch"), QStringLiteral("Order-block retest")},
        {QStringLiteral("blockReclaim"), QStringLiteral("Order-block reclaim")},
        {QStringLiteral("blockPressure"), QStringLiteral("Buyer / seller control")},
        {QStringLiteral("ax"), QStringLiteral("AX confirmation")},
        {QStringLiteral("axPlus"), QStringLiteral("AX+ confirmation")},
        {QStringLiteral("flowBias"), QStringLiteral("Velmora trend")},
        {QStringLiteral("flowBreak"), QStringLiteral("CDL / CDS break")},
        {QStringLiteral("wickless"), QStringLiteral("Wickless candle")},
        {QStringLiteral("fvg"), QStringLiteral("New FVG")},
        {QStringLiteral("volumeZone"), QStringLiteral("New volume zone")},
        {QStringLiteral("signedDelta"), QStringLiteral("Synthetic delta")},
        {QStringLiteral("emaTrend"), QStringLiteral("EMA69 / EMA200 trend")},
        {QStringLiteral("priceEma"), QStringLiteral("Price / EMA200")},
        {QStringLiteral("rsi"), QStringLiteral("RSI")},
        {QStringLiteral("candleDirection"), QStringLiteral("Candle direction")},
        {QStringLiteral("closeBreak"), QStringLiteral("Previous candle breakout")},
    };
    return kinds;
}

// Lengths in seconds, used for the multiple and warm-up checks. The 0 of "chart" marks the entry
// timeframe, whose length depends on the caller.
const QList<StrategyRuleFrame> &strategyRuleFrames()
{
    static const QList<StrategyRuleFrame> frames{
        {QStringLiteral("chart"), 0},   {QStringLiteral("M1"), 60},     {QStringLiteral("M3"), 180},
        {QStringLiteral("M5"), 300},    {QStringLiteral("M10"), 600},   {QStringLiteral("M15"), 900},
        {QStringLiteral("M30"), 1800},  {QStringLiteral("H1"), 3600},   {QStringLiteral("H4"), 14400},
        {QStringLiteral("D"), 86400},
    };
    return frames;
}

// The order matters: validation visits the stages in this order, which decides the problem
// reported first, and the summary prints its lines in it.
const QList<StrategyRuleStage> &strategyRuleStages()
{
    static const QList<StrategyRuleStage> stages{
        {QStringLiteral("trend"), QStringLiteral("Trend filter")},
        {QStringLiteral("setup"), QStringLiteral("Qualify setup")},
        {QStringLiteral("retest"), QStringLiteral("Wait for retest")},
        {QStringLiteral("entry"), QStringLiteral("Confirm entry")},
    };
    return stages;
}

// Entry timeframe and one candle are the only frame and lookback that every kind accepts.
QJsonObject ruleCondition(const QString &kind, const QJsonValue &value, const QString &compare)
{
    return QJsonObject{
        {QStringLiteral("kind"), kind},       {QStringLiteral("frame"), QStringLiteral("chart")},
        {QStringLiteral("compare"), compare}, {QStringLiteral("value"), value},
        {QStringLiteral("lookback"), 1},
    };
}

QJsonObject defaultStrategyRules()
{
    return QJsonObject{
        {QStringLiteral("version"), 1},
        {QStringLiteral("enabled"), false},
        {QStringLiteral("expiryBars"), 20},
        {QStringLiteral("entryOnRetestBar"), true},
        {QStringLiteral("trend"), group({})},
        {QStringLiteral("setup"), group({ruleCondition(QStringLiteral("blockPressure"), 55, QStringLiteral("gt"))})},
        {QStringLiteral("retest"), group({ruleCondition(QStringLiteral("blockTouch"))})},
        {QStringLiteral("entry"),
         group({ruleCondition(QStringLiteral("ax")), ruleCondition(QStringLiteral("signedDelta"), 1700, QStringLiteral("gt"))})},
    };
}

// Null or undefined becomes the default rules, so a preset holding just null loads the defaults. A
// list or a lone value becomes an empty object, which validation then refuses.
QJsonObject cloneStrategyRules(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return defaultStrategyRules();
    if (!value.isObject())
        return {};
    return QJsonDocument::fromJson(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)).object();
}

// Expects the whole document and the entry timeframe's key. Disabled rules are still checked for
// structure, but may lack setup and entry conditions and may use frames that do not fit the
// timeframe.
std::optional<QString> strategyRulesError(const QJsonValue &rulesValue, const QString &timeframe)
{
    const QJsonObject rules = rulesValue.toObject();
    const qint64 entrySeconds = strategyRuleStep(timeframe);
    const QJsonValue version = rules.value(u"version");
    // A missing version compares unequal to 1 and fails too. This sentence therefore also answers
    // a wrong version or a switch that is not a boolean.
    if (number(version) != 1.0 || !rules.value(u"enabled").isBool() || !rules.value(u"entryOnRetestBar").isBool()
        || !wholeIn(rules.value(u"expiryBars"), 1, 500))
        return kLifetimeSentence;
    const bool enabled = isTrue(rules.value(u"enabled"));
    Visit visit{entrySeconds, enabled, 0, {}};
    for (const StrategyRuleStage &stage : strategyRuleStages()) {
        const QJsonValue value = rules.value(stage.key);
        // Requiring the list here makes sure that a stage is walked as a group and cannot itself
        // be a condition.
        if (!value.isObject() || !value.toObject().value(u"children").isArray())
            return kStageSentence;
        if (auto sentence = visit.node(value, 0))
            return sentence;
    }
    if (enabled && (!hasMapChild(rules.value(u"setup")) || !hasMapChild(rules.value(u"entry"))))
        return kEnableSentence;
    // Applies to disabled rules as well, unlike the warm-up check that follows.
    if (visit.higherFrames.size() > kMaxHigherFrames)
        return kFramesSentence;
    if (enabled) {
        for (const QString &frame : std::as_const(visit.higherFrames)) {
            // The division is by a positive length: with rules enabled, a frame gets into the set
            // only after the entry length was found to be at least 1. The lookup succeeds because
            // only keys from the table are inserted.
            if (double(*frameSeconds(frame)) * kWarmUpCandles / double(entrySeconds) > kMaxWarmUp)
                return kFramesSentence;
        }
    }
    return std::nullopt;
}

// Disabled rules give a single line; otherwise there is one line per stage and a last one about
// expiry and the retest candle.
QStringList strategyRuleSummary(const QJsonValue &rulesValue)
{
    const QJsonObject rules = rulesValue.toObject();
    if (!isTrue(rules.value(u"enabled")))
        return {QStringLiteral("Original Tressane rules")};
    QStringList lines;
    for (const StrategyRuleStage &stage : strategyRuleStages()) {
        const QJsonValue value = rules.value(stage.key);
        lines.append(stage.label + QStringLiteral(": ")
                     + (hasMapChild(value) ? describe(value.toObject()) : QStringLiteral("No extra filter")));
    }
    lines.append(QStringLiteral("Expires after ") + textValue(rules.value(u"expiryBars")) + QStringLiteral(" entry candles. ")
                 + (isTrue(rules.value(u"entryOnRetestBar")) ? QStringLiteral("Entry may confirm on the retest candle.")
                                                             : QStringLiteral("Entry requires a later candle.")));
    return lines;
}

// Tries the table first, then reads H or M followed by a count: H2 gives 7200 and M45 gives 2700.
// Anything else, such as D2, gives 0, and a negative count gives a negative length; enabled rules
// with conditions refuse both.
qint64 strategyRuleStep(const QString &timeframe)
{
    if (const auto seconds = frameSeconds(timeframe))
        return *seconds;
    if (timeframe.size() < 2)
        return 0;
    bool ok = false;
    const qint64 n = timeframe.mid(1).toLongLong(&ok);
    const qint64 unit = timeframe.startsWith(u'H') ? 3600 : timeframe.startsWith(u'M') ? 60 : 0;
    // A count whose length would not fit in seconds is no timeframe.
    if (!ok || unit == 0 || n > std::numeric_limits<qint64>::max() / unit || n < std::numeric_limits<qint64>::min() / unit)
        return 0;
    return n * unit;
}

// These kinds compare a measured number with the threshold; the others are matched or not, with 1
// as their fixed value.
bool numericRule(const QString &kind)
{
    return kind == u"blockPressure" || kind == u"rsi" || kind == u"signedDelta";
}

// Kinds that may look back over up to 100 candles. Being numeric is a separate matter: signedDelta
// is both, rsi is numeric but bound to one candle.
bool windowedRule(const QString &kind)
{
    static const QSet<QString> windowed{
        QStringLiteral("bos"),      QStringLiteral("choch"), QStringLiteral("chochPlus"), QStringLiteral("ax"),
        QStringLiteral("axPlus"),   QStringLiteral("flowBreak"), QStringLiteral("wickless"), QStringLiteral("fvg"),
        QStringLiteral("volumeZone"), QStringLiteral("signedDelta"),
    };
    return windowed.contains(kind);
}

bool blockRule(const QString &kind)
{
    return kind.startsWith(u"block");
}

// The presence of the key decides, whatever its value. A node with both "kind" and "children" is
// thus a group, and one whose "children" is no list is refused as a bad group.
bool ruleGroup(const QJsonObject &node)
{
    return node.contains(u"children");
}

// Spaces around the number are ignored; empty text, "20.5" and counts beyond 64 bits give no
// value.
std::optional<qint64> ruleWholeNumber(const QString &text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Whole numbers are tried first so that they are stored as integers, not as doubles. "1e3" fails
// there and is read as 1000 by the second attempt.
std::optional<QJsonValue> ruleNumber(const QString &text)
{
    if (const auto whole = ruleWholeNumber(text))
        return QJsonValue(*whole);
    bool ok = false;
    const double n = text.trimmed().toDouble(&ok);
    // Qt also reads "inf" and "nan" as numbers, but JSON cannot hold them.
    if (!ok || !std::isfinite(n))
        return std::nullopt;
    return QJsonValue(n);
}

// Either returns a document that passed validation for this timeframe or throws FormatError. The
// size and nesting checks come first because they need no parsing.
QJsonObject readRulePreset(const QString &text, const QString &timeframe)
{
    if (text.size() > kRulePresetMaxLength)
        throw FormatError(QStringLiteral("Rule preset is too large."));
    checkNesting(text);
    const QJsonObject copy = cloneStrategyRules(parsePreset(text));
    if (const auto sentence = strategyRulesError(copy, timeframe))
        throw FormatError(*sentence);
    return copy;
}

QString rulePresetText(const QJsonObject &rules)
{
    // Qt indents by four spaces; the preset format uses two.
    const QStringList lines = QString::fromUtf8(QJsonDocument(rules).toJson(QJsonDocument::Indented)).split(u'\n');
    QStringList out;
    for (const QString &line : lines) {
        qsizetype spaces = 0;
        while (spaces < line.size() && line.at(spaces) == u' ')
            ++spaces;
        // Halves the indentation: 8 leading spaces become 4. Line breaks within JSON texts are
        // written as escapes, so leading spaces are never part of a value.
        out.append(QString(spaces / 2, u' ') + line.mid(spaces));
    }
    // Qt ends indented JSON with a line break, which leaves an empty last piece after the split;
    // the result ends without one.
    while (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out.join(u'\n');
}

} // namespace dez
