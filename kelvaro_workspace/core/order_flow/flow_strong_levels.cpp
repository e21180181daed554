/*
 * Reads the strongLevels object of a JSON document into a FlowStrongContext, accepting it whole or
 * not at all. FlowStrongContext::read hands the document to readOrFail, whose small checkers throw
 * Unusable at the first fault, and the catch then returns the shared unavailable context in place
 * of the half-filled one. Coverage is read before the levels, because a level may name only
 * timeframes that coverage reported as ready. The object's own times are multiplied by 1000 on the
 * way in, while the document's "at" is compared as it stands.
 */
#include "kelvaro_workspace/core/order_flow/flow_strong_levels.h"

#include "kelvaro_workspace/core/base/json_readers.h"

#include <QJsonArray>
#include <QSet>

#include <cmath>
#include <optional>

namespace dez::flow {

namespace {
// Any fault of the levels object; caught once, where it becomes the unavailable context.
struct Unusable {};

// The words in these sets are matched exactly, case included. One unknown word rejects the whole
// object, so a new value has to be added here before a document may carry it.
const QSet<QString> kModes{QStringLiteral("scalping"), QStringLiteral("intraday")};
const QSet<QString> kStates{QStringLiteral("ready"), QStringLiteral("context_unavailable"),
                            QStringLiteral("no_eligible_timeframe"), QStringLiteral("price_unavailable")};
const QSet<QString> kCoverageStates{QStringLiteral("ready"),          QStringLiteral("loading"),
                                    QStringLiteral("insufficient_history"), QStringLiteral("stale_history"),
                                    QStringLiteral("rate_limited"),   QStringLiteral("region_unavailable"),
                                    QStringLiteral("source_unavailable")};
const QSet<QString> kReasons{QStringLiteral("Confirmed structure"), QStringLiteral("Displacement"),
                             QStringLiteral("Relative volume"), QStringLiteral("Fresh zone"),
                             QStringLiteral("One shallow retest")};

// A finite JSON number; anything else is a fault.
double finiteNumber(const QJsonValue &v)
{
    // A missing key yields an undefined value, which is not a double, so absent fields fail here
    // as well.
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        throw Unusable();
    return v.toDouble();
}

// A whole number written without fraction or exponent (Qt's reader keeps 12.0 as 12, so the text's
// own writing is asked too).
int integer(const QJsonValue &v, double low, double high, const JsonNumberTokens &written, const QString &place)
{
    const double n = finiteNumber(v);
    // The range is checked before the cast below, so the conversion to int cannot overflow with
    // bounds that fit an int.
    if (!isJsonInteger(v) || n < low || n > high || written.writtenAsReal(place))
        throw Unusable();
    return int(n);
}

int timeframe(const QJsonValue &v, const JsonNumberTokens &written, const QString &place)
{
    const int seconds = integer(v, 300, 3600, written, place);
    // The range alone would let 600 through; this leaves just the three timeframes.
    if (seconds != 300 && seconds != 900 && seconds != 3600)
        throw Unusable();
    return seconds;
}

QJsonObject objectOf(const QJsonValue &v)
{
    if (!v.isObject())
        throw Unusable();
    return v.toObject();
}

QJsonArray listOf(const QJsonValue &v, qsizetype most)
{
    // The limit is inclusive and an empty list passes; a caller that needs an entry checks for
    // that itself.
    if (!v.isArray() || v.toArray().size() > most)
        throw Unusable();
    return v.toArray();
}

QString textOf(const QJsonValue &v)
{
    if (!v.isString())
        throw Unusable();
    return v.toString();
}

QString oneOf(const QJsonValue &v, const QSet<QString> &accepted)
{
    const QString text = textOf(v);
    if (!accepted.contains(text))
        throw Unusable();
    return text;
}

FlowStrongContext readOrFail(const QJsonObject &document, const JsonNumberTokens &written)
{
    // Builds the path by which the number's spelling is looked up: list, index, key. It starts at
    // the list's name, with no strongLevels step before it.
    const auto place = [](const QString &list, qsizetype index, const QString &key) {
        return JsonNumberTokens::child(JsonNumberTokens::child(JsonNumberTokens::child(QString(), list), index), key);
    };
    const QString kCoverage = QStringLiteral("coverage");
    const QString kLevels = QStringLiteral("levels");
    const QString kTimeframe = QStringLiteral("timeframeSeconds");
    const QJsonObject levels = objectOf(document.value(u"strongLevels"));
    // Only the JSON boolean true passes; a missing key, 1 or "true" is a fault.
    if (levels.value(u"enabled") != QJsonValue(true))
        throw Unusable();
    const QString instrumentId = textOf(levels.value(u"instrumentId"));
    if (instrumentId != textOf(objectOf(document.value(u"instrument")).value(u"id")))
        throw Unusable();
    const QString feedId = textOf(levels.value(u"feedId"));
    if (feedId != u"gold-primary")
        throw Unusable();
    FlowStrongContext out;
    out.mode = oneOf(levels.value(u"mode"), kModes);
    const double asOf = finiteNumber(levels.value(u"asOf")) * 1000;
    // The levels may be at most 1000 ahead of the document: with "at" 50000, an asOf of 51 becomes
    // 51000 and passes, 51.5 becomes 51500 and fails.
    if (!(asOf > 0) || asOf > finiteNumber(document.value(u"at")) + 1000)
        throw Unusable();
    const QJsonArray levelList = listOf(levels.value(u"levels"), 4);
    const QJsonArray coverageList = listOf(levels.value(u"coverage"), 3);

    QSet<int> ready;
    for (qsizetype i = 0; i < coverageList.size(); ++i) {
        const QJsonObject entry = objectOf(coverageList.at(i));
        FlowLevelCoverage coverage;
        coverage.timeframeSeconds = timeframe(entry.value(u"timeframeSeconds"), written, place(kCoverage, i, kTimeframe));
        // A timeframe listed twice could carry two conflicting states, so repeats are refused.
        for (const FlowLevelCoverage &earlier : out.coverage) {
            if (earlier.timeframeSeconds == coverage.timeframeSeconds)
                throw Unusable();
        }
        coverage.completedBars =
            integer(entry.value(u"completedBars"), 0, 300, written, place(kCoverage, i, QStringLiteral("completedBars")));
        coverage.state = oneOf(entry.value(u"state"), kCoverageStates);
        if (coverage.state == u"ready")
            ready.insert(coverage.timeframeSeconds);
        out.coverage.append(coverage);
    }

    QSet<QString> ids;
    for (qsizetype i = 0; i < levelList.size(); ++i) {
        const QJsonObject entry = objectOf(levelList.at(i));
        if (textOf(entry.value(u"instrumentId")) != instrumentId || textOf(entry.value(u"feedId")) != feedId)
            throw Unusable();
        FlowStrongLevel level;
        level.id = textOf(entry.value(u"id"));
        // Ids must be unique across the list; the length counts UTF-16 units.
        if (level.id.isEmpty() || level.id.size() > 300 || ids.contains(level.id))
            throw Unusable();
        ids.insert(level.id);
        const QJsonValue bull = entry.value(u"bull");
        if (!bull.isBool())
            throw Unusable();
        level.bull = bull.toBool();
        level.timeframeSeconds = timeframe(entry.value(u"timeframeSeconds"), written, place(kLevels, i, kTimeframe));
        level.top = finiteNumber(entry.value(u"top"));
        level.bottom = finiteNumber(entry.value(u"bottom"));
        level.from = finiteNumber(entry.value(u"from")) * 1000;
        level.confirmedAt = finiteNumber(entry.value(u"confirmedAt")) * 1000;
        // Keeps 0 < bottom < top <= 1e12 and 0 < from <= confirmedAt <= asOf. The times may be
        // equal, the prices may not.
        if (!(level.bottom < level.top) || !(level.bottom > 0) || level.top > 1e12 || !(level.from > 0)
            || level.from > level.confirmedAt || level.confirmedAt > asOf)
            throw Unusable();
        const QJsonArray confluence = listOf(entry.value(u"confluenceTimeframes"), 3);
        if (confluence.isEmpty())
            throw Unusable();
        const QString agreeing = place(kLevels, i, QStringLiteral("confluenceTimeframes"));
        for (qsizetype j = 0; j < confluence.size(); ++j) {
            const int t = timeframe(confluence.at(j), written, JsonNumberTokens::child(agreeing, j));
            if (!ready.contains(t) || level.confluenceTimeframes.contains(t))
                throw Unusable();
            level.confluenceTimeframes.append(t);
        }
        // As the list holds only ready timeframes, this also proves the level's own one ready: a
        // 900 level with 300 and 3600 fails.
        if (!level.confluenceTimeframes.contains(level.timeframeSeconds))
            throw Unusable();
        // Reasons may be absent from the list or repeated, but the array itself must exist.
        for (const QJsonValue &reason : listOf(entry.value(u"reasons"), 4))
            level.reasons.append(oneOf(reason, kReasons));
        out.levels.append(level);
    }
    // An unknown state still discards everything read above.
    out.state = oneOf(levels.value(u"state"), kStates);
    return out;
}
} // namespace

const FlowStrongContext &FlowStrongContext::unavailable()
{
    // Built once on first use, so every caller shares one default-constructed instance.
    static const FlowStrongContext none;
    return none;
}

FlowStrongContext FlowStrongContext::read(const QJsonObject &document, const JsonNumberTokens &written)
{
    try {
        return readOrFail(document, written);
    } catch (const Unusable &) {
        // Only Unusable is turned into this result; other exceptions pass through to the caller.
        return unavailable();
    }
}

QString flowContextLabel(int seconds)
{
    // Division drops the remainder: 900 gives M15, 3600 gives H1, and 5400 would also give H1.
    if (seconds < 3600)
        return u'M' + QString::number(seconds / 60);
    return u'H' + QString::number(seconds / 3600);
}

} // namespace dez::flow
