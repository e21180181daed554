/*
 * Reads the smart calendar's JSON answer into events and saved notes, replacing or skipping what
 * it cannot use. The caller asks SmartCalendarData::readable first, because fromJson does not
 * check the format version itself. SmartCalendarData::fromJson then filters the entries and hands
 * each one to SmartCalendarEvent::fromJson, along with its path in the answer, so that figures can
 * be shown as they were written. The breakdown is validated only when asked for, from the analysis
 * object kept in the event.
 */
#include "kelvaro_workspace/core/calendar/smart_calendar.h"

#include "kelvaro_workspace/core/base/json_readers.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {
// Equal to 100,000,000 days and below 2^53, so whole milliseconds up to here are exact in a double
// and fit a qint64.
constexpr double kLatestMillis = 8.64e15;

bool isBias(const QJsonValue &value)
{
    return value == QJsonValue(QStringLiteral("bullish")) || value == QJsonValue(QStringLiteral("bearish"))
        || value == QJsonValue(QStringLiteral("neutral"));
}

QString two(qint64 n)
{
    return QString::number(n).rightJustified(2, u'0');
}
} // namespace

const QString SmartCalendarEvent::kUnconfirmedReason = QStringLiteral(
    "The release figure is unconfirmed. A short price reaction cannot establish a longer-term gold direction.");

std::optional<QDateTime> calendarDate(const QJsonValue &value)
{
    // Written as !(n >= 1) so that a NaN is refused too. A value of 1.9 passes and becomes 1 ms.
    const std::optional<double> n = number(value);
    // Under one millisecond the time truncates to 0, which is no time.
    if (!n || !(*n >= 1) || *n > kLatestMillis)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(std::trunc(*n)), Qt::UTC);
}

QString smartCalendarCountdown(qint64 leftMs)
{
    if (leftMs <= 0)
        return QStringLiteral("Released");
    // Part seconds are dropped, so the last 999 ms show "00:00:00" and "Released" appears only at
    // zero.
    const qint64 s = leftMs / 1000;
    // Hours wrap at 24 because full days go in front: 90,061,000 ms is 90,061 s and gives "1d
    // 01:01:01".
    const QString clock = two((s / 3600) % 24) + u':' + two((s / 60) % 60) + u':' + two(s % 60);
    if (s >= 86400)
        return QString::number(s / 86400) + QStringLiteral("d ") + clock;
    return clock;
}

std::optional<QString> SmartCalendarEvent::_value(const QJsonValue &value, bool writtenAsReal)
{
    // A whole real keeps its point: a release of 3.0 is not one of 3.
    const QString text = (value.isDouble() ? writtenJsonText(value, writtenAsReal) : textValue(value, QString())).trimmed();
    // Placeholders are matched after trimming and by exact case. Treating them as no figure
    // matters for actual, since breakdown takes a missing one as unconfirmed.
    if (text.isEmpty() || text == u"null" || text == u"N/A" || text == u"\u2014" || text == u"pending")
        return std::nullopt;
    return text;
}

SmartCalendarEvent SmartCalendarEvent::fromJson(const QJsonObject &map, const JsonNumberTokens &tokens, const QString &place)
{
    // Looks up a figure by its path, place plus key, because a parsed QJsonValue no longer tells
    // 3.0 from 3.
    const auto real = [&](const QString &key) { return tokens.writtenAsReal(JsonNumberTokens::child(place, key)); };
    SmartCalendarEvent event;
    event.id = textValue(map.value(u"id"));
    event.title = textValue(map.value(u"title"));
    event.impact = map.value(u"impact") == QJsonValue(QStringLiteral("High")) ? QStringLiteral("High")
                                                                               : QStringLiteral("Medium");
    // An unreadable time leaves the epoch default in place. The main event list refuses such
    // entries beforehand; the saved notes do not check for it.
    if (const auto at = calendarDate(map.value(u"at")))
        event.at = *at;
    event.forecast = _value(map.value(u"forecast"), real(QStringLiteral("forecast")));
    event.previous = _value(map.value(u"previous"), real(QStringLiteral("previous")));
    event.actual = _value(map.value(u"actual"), real(QStringLiteral("actual")));
    event.analysis = object(map.value(u"analysis"));
    return event;
}

bool SmartCalendarEvent::hasAnalysis() const
{
    return analysis.value(u"state") == QJsonValue(QStringLiteral("ready"))
        && !textValue(analysis.value(u"summary"), QString()).isEmpty();
}

bool SmartCalendarEvent::reactionOnly() const
{
    return analysis.value(u"basis") == QJsonValue(QStringLiteral("reaction_only"));
}

QJsonObject SmartCalendarEvent::breakdown() const
{
    // A local copy: the changes below do not reach the stored analysis.
    QJsonObject b = object(analysis.value(u"breakdown"));
    // Each check rejects the breakdown as a whole, so a caller gets either a full one or an empty
    // object, not a part.
    if (!sameJson(b.value(u"schemaVersion"), QJsonValue(1)))
        return {};
    if (objects(b.value(u"sections")).size() != 8)
        return {};
    const QJsonObject s = object(b.value(u"shortTerm"));
    QJsonObject l = object(b.value(u"longTerm"));
    if (!isBias(s.value(u"bias")) || !isBias(l.value(u"bias")))
        return {};
    if (s.value(u"horizon") != QJsonValue(QStringLiteral("Next few hours"))
        || l.value(u"horizon") != QJsonValue(QStringLiteral("Days to weeks")))
        return {};
    if (s.value(u"conditional") != QJsonValue(true) || l.value(u"conditional") != QJsonValue(true))
        return {};
    // Both outlooks have passed validation by now. Without a confirmed figure the longer-term bias
    // and reason are overwritten, whatever the note said, while the short-term outlook stays.
    if (reactionOnly() || !actual) {
        l.insert(QStringLiteral("bias"), QStringLiteral("neutral"));
        l.insert(QStringLiteral("reason"), kUnconfirmedReason);
        // l is a copy taken out of b, so the change counts only once it is put back.
        b.insert(QStringLiteral("longTerm"), l);
    }
    return b;
}

bool SmartCalendarData::readable(const QJsonObject &answer)
{
    return sameJson(answer.value(u"schemaVersion"), QJsonValue(1));
}

SmartCalendarData SmartCalendarData::fromJson(const QJsonObject &map, const JsonNumberTokens &tokens)
{
    SmartCalendarData data;
    data.enabled = map.value(u"enabled") == QJsonValue(true);
    data.alertsEnabled = map.value(u"alertsEnabled") == QJsonValue(true);
    // Anything but an explicit false counts as stale, including a missing key, whereas the two
    // switches above need an explicit true.
    data.stale = map.value(u"stale") != QJsonValue(false);
    data.warning = textValue(map.value(u"warning"), QString());
    data.fetchedAt = calendarDate(map.value(u"fetchedAt"));

    const QJsonArray events = map.value(u"events").toArray();
    // The first valid ones in the server's order are kept, then put in time order.
    for (qsizetype i = 0; i < events.size() && data.events.size() < kMostEvents; ++i) {
        const QJsonObject e = events.at(i).toObject();
        // The time is checked here as well as read in fromJson, so no kept event sorts by the
        // epoch default. Skipped entries do not use up a place under the limit.
        if (textValue(e.value(u"id"), QString()).isEmpty() || textValue(e.value(u"title"), QString()).isEmpty()
            || e.value(u"currency") != QJsonValue(QStringLiteral("USD")) || !calendarDate(e.value(u"at")))
            continue;
        // The path uses the index in the server's array, not the position in data.events, which
        // falls behind once an entry is skipped.
        data.events.append(SmartCalendarEvent::fromJson(e, tokens, JsonNumberTokens::child(QStringLiteral("/events"), i)));
    }
    // Stable, so releases at the same time keep the server's order.
    std::stable_sort(data.events.begin(), data.events.end(),
                     [](const SmartCalendarEvent &a, const SmartCalendarEvent &b) { return a.at < b.at; });

    const QJsonArray recent = map.value(u"recentAnalyses").toArray();
    for (qsizetype i = 0; i < recent.size(); ++i) {
        const QJsonObject e = recent.at(i).toObject();
        if (e.isEmpty())
            continue;
        // A saved note holds its event and analysis side by side. They are joined into the shape
        // SmartCalendarEvent::fromJson reads, and the outer analysis replaces one inside the
        // event.
        QJsonObject copy = object(e.value(u"event"));
        copy.insert(QStringLiteral("analysis"), e.value(u"analysis"));
        // The path points at the nested event, where the figures stand in the answer, and not at
        // the joined copy.
        const QString place = JsonNumberTokens::child(JsonNumberTokens::child(QStringLiteral("/recentAnalyses"), i), QStringLiteral("event"));
        SmartCalendarEvent event = SmartCalendarEvent::fromJson(copy, tokens, place);
        if (!event.hasAnalysis())
            continue;
        data.recentAnalyses.append(std::move(event));
        // Counted after appending, so notes that are not ready do not count towards the limit.
        if (data.recentAnalyses.size() == kMostRecentAnalyses)
            break;
    }
    return data;
}

} // namespace dez
