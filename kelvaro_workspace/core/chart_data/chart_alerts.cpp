/*
 * Turns the alert report of a chart answer into events, cursors and status lines. Reading a report
 * updates the caller's cursors and yields events, which are then merged into the workspace and
 * summed up in a banner. The holds and watched ids of the same reading have the form that
 * ChartAlertStatus takes to describe each rule for the chart on screen. Rules are matched by the
 * text of their id throughout.
 */
#include "kelvaro_workspace/core/chart_data/chart_alerts.h"

#include "kelvaro_workspace/core/base/json_readers.h"

#include <cmath>

namespace dez {

namespace {

constexpr int kMostHistory = 50;

QString ruleIdText(const QJsonValue &id)
{
    return id.isString() ? id.toString() : textValue(id, QString());
}

QString field(const QJsonObject &object, QLatin1StringView key)
{
    return textValue(object.value(key), QString());
}

// Only the JSON boolean counts; the text "true" and the number 1 do not.
bool exactlyTrue(const QJsonValue &value)
{
    return value == QJsonValue(true);
}

} // namespace

ChartAlertReading readChartAlerts(const QJsonArray &alerts, QHash<QString, QJsonObject> &cursors,
                                  const QString &instrument, qint64 nowMillis)
{
    ChartAlertReading reading;
    for (const QJsonObject &entry : objects(alerts)) {
        const QJsonValue rawId = entry.value(QLatin1StringView("id"));
        const QString id = ruleIdText(rawId);
        const QJsonValue hold = entry.value(QLatin1StringView("hold"));
        // The reason is stored before the reset check, so a rule that is reset can still be
        // reported as held.
        if (hold.isString() && !hold.toString().isEmpty())
            reading.holds.insert(id, hold.toString());
        if (exactlyTrue(entry.value(QLatin1StringView("reset")))) {
            // A reset drops the saved cursor and ends the entry: the rule is not marked as watched
            // and fires no event, even if a message came with it.
            cursors.remove(id);
            continue;
        }
        const QJsonObject cursor = object(entry.value(QLatin1StringView("cursor")));
        cursors.insert(id, cursor);
        // An empty hold text still keeps the rule out of the watched set, though no reason was
        // stored for it above.
        if (!hold.isString())
            reading.watching.insert(id);
        const QJsonValue message = entry.value(QLatin1StringView("message"));
        if (!message.isString())
            continue;
        const std::optional<double> time = number(cursor.value(QLatin1StringView("time")));
        // A time past 64 bits of milliseconds is none.
        const qint64 mark = time && std::abs(*time) < 9.0e18 ? qint64(std::floor(*time)) : nowMillis;
        // The id joins rule and cursor time, so the same firing reported twice gets the same id
        // and the history can drop the older copy. Rule "r1" with time 1700.9 gives "r1:1700".
        // Without a usable time the current time is used, and two reports then differ.
        QJsonObject event{
            {QStringLiteral("id"), QString(id + u':' + QString::number(mark))},
            {QStringLiteral("ruleId"), rawId},
            {QStringLiteral("instrument"), instrument},
            {QStringLiteral("message"), message},
            {QStringLiteral("time"), double(nowMillis)},
        };
        const QJsonValue price = entry.value(QLatin1StringView("price"));
        // Only an absent price is left out; a JSON null is passed on.
        if (!price.isUndefined())
            event.insert(QStringLiteral("price"), price);
        reading.events.append(event);
    }
    return reading;
}

QJsonObject workspaceAfterAlerts(const QJsonObject &workspace, const QList<QJsonObject> &events)
{
    QSet<QString> firedRules;
    QSet<QString> eventIds;
    for (const QJsonObject &event : events) {
        firedRules.insert(ruleIdText(event.value(QLatin1StringView("ruleId"))));
        eventIds.insert(field(event, QLatin1StringView("id")));
    }
    // Starting from a copy keeps the other keys of the document; only "rules" and "history" are
    // replaced.
    QJsonObject after = workspace;
    QJsonArray rules;
    for (QJsonObject rule : objects(workspace.value(QLatin1StringView("rules")))) {
        if (firedRules.contains(field(rule, QLatin1StringView("id"))) && !exactlyTrue(rule.value(QLatin1StringView("repeat"))))
            rule.insert(QStringLiteral("enabled"), false);
        rules.append(rule);
    }
    after.insert(QStringLiteral("rules"), rules);
    QJsonArray history;
    for (const QJsonObject &event : events)
        history.append(event);
    // Older entries fill the places left after the new events. With 3 events and 50 old entries,
    // one of them sharing an event's id, 49 remain and the first 47 are kept.
    for (const QJsonObject &entry : objects(workspace.value(QLatin1StringView("history")))) {
        if (history.size() >= kMostHistory)
            break;
        if (!eventIds.contains(field(entry, QLatin1StringView("id"))))
            history.append(entry);
    }
    // Needed only when the events alone exceed the limit, since they were added unchecked: of 53
    // events the last three go.
    while (history.size() > kMostHistory)
        history.removeLast();
    after.insert(QStringLiteral("history"), history);
    return after;
}

QString chartAlertBanner(const QList<QJsonObject> &events)
{
    if (events.isEmpty())
        return {};
    const QString first = QStringLiteral("Chart alert · ") + field(events.first(), QLatin1StringView("message")).trimmed();
    if (events.size() == 1)
        return first;
    // Only the first message is shown; three events end in "+ 2 more".
    return first + QStringLiteral("\n+ ") + QString::number(events.size() - 1)
        + QStringLiteral(" more in Chart alerts › History");
}

std::optional<QString> chartAlertHeldNotice(const QList<QPair<QString, QString>> &held)
{
    if (held.isEmpty())
        return std::nullopt;
    if (held.size() == 1)
        return QStringLiteral("1 alert is not being watched: ") + held.first().second;
    return QString::number(held.size()) + QStringLiteral(" alerts are not being watched. Open Chart alerts to see why.");
}

QString chartAlertFrame(const QString &timeframe)
{
    if (timeframe == u"D")
        return QStringLiteral("1D");
    if (timeframe.startsWith(u'H'))
        return timeframe.mid(1) + u'h';
    if (timeframe.startsWith(u'M'))
        return timeframe.mid(1) + u'm';
    return timeframe;
}

QString chartAlertWatchMode(const QJsonValue &alertWatch)
{
    // A value that is not text becomes an empty string here and so gives no mode.
    const QString mode = alertWatch.toString();
    return mode == u"server" || mode == u"repeat" ? mode : QString();
}

ChartAlertStatus::ChartAlertStatus(QString instrument, QString timeframe, QSet<QString> watching,
                                   QHash<QString, QString> holds, QString watchMode)
    : m_instrument(std::move(instrument))
    , m_timeframe(std::move(timeframe))
    , m_watching(std::move(watching))
    , m_holds(std::move(holds))
    , m_watchMode(std::move(watchMode))
{
}

QList<QPair<QString, QString>> ChartAlertStatus::held(const QList<QJsonObject> &rules) const
{
    QList<QPair<QString, QString>> pairs;
    for (const QJsonObject &rule : rules) {
        const QString id = field(rule, QLatin1StringView("id"));
        // A reason may still be stored for a rule the user has switched off; such a rule is not
        // listed.
        if (exactlyTrue(rule.value(QLatin1StringView("enabled"))) && m_holds.contains(id))
            pairs.append({id, m_holds.value(id)});
    }
    return pairs;
}

bool ChartAlertStatus::servedByDez(const QJsonObject &rule) const
{
    if (rule.value(QLatin1StringView("kind")).toString() != u"indicator")
        return false;
    // In "repeat" mode a one-time indicator rule is not served, while "server" mode covers every
    // indicator rule.
    return m_watchMode == u"server" || (m_watchMode == u"repeat" && exactlyTrue(rule.value(QLatin1StringView("repeat"))));
}

// The order of the checks decides the line, since several can apply at once. A served rule is
// settled first when its chart is not the live one shown, so that it is not called paused. Holds
// and watched ids describe the current chart, so they are consulted only after the chart is known
// to fit and be live.
QString ChartAlertStatus::describe(const QJsonObject &rule, bool live) const
{
    if (!exactlyTrue(rule.value(QLatin1StringView("enabled"))))
        return QStringLiteral("Off");
    const QString id = field(rule, QLatin1StringView("id"));
    const QString instrument = field(rule, QLatin1StringView("instrument"));
    const QString timeframe = field(rule, QLatin1StringView("timeframe"));
    // An empty instrument or timeframe in the status matches any rule.
    const bool otherInstrument = !m_instrument.isEmpty() && instrument != m_instrument;
    const bool otherTimeframe = !m_timeframe.isEmpty() && timeframe != m_timeframe;
    const bool served = servedByDez(rule);
    if (served && (otherInstrument || otherTimeframe || !live))
        return QStringLiteral("Watched by Kelvaro, also with the app closed");
    // The copy is needed because replace() changes the string in place. EUR_USD is shown as
    // EUR/USD.
    if (otherInstrument)
        return QStringLiteral("Watched only while the ") + QString(instrument).replace(u'_', u'/')
            + QStringLiteral(" chart is open");
    // A price alert is watched on every timeframe of its instrument.
    if (otherTimeframe && rule.value(QLatin1StringView("kind")).toString() != u"price")
        return QStringLiteral("Watched only while the ") + chartAlertFrame(timeframe) + QStringLiteral(" chart is open");
    if (!live)
        return QStringLiteral("Paused: the chart is not live");
    if (m_holds.contains(id))
        return QStringLiteral("Not watching: ") + m_holds.value(id);
    if (m_watching.contains(id))
        return served ? QStringLiteral("Watching now, also with the app closed") : QStringLiteral("Watching now");
    // Reached when the rule is neither held nor watched, for instance before its first report or
    // after a reset.
    return QStringLiteral("Starting…");
}

bool ChartAlertStatus::blocked(const QJsonObject &rule, bool live) const
{
    if (!exactlyTrue(rule.value(QLatin1StringView("enabled"))))
        return false;
    // The decision rests on the exact wording from describe(), so a change to one of these four
    // lines has to be made in both places, or a working rule counts as blocked.
    const QString line = describe(rule, live);
    return line != u"Watching now" && line != QStringLiteral("Starting…")
        && line != u"Watched by Kelvaro, also with the app closed" && line != u"Watching now, also with the app closed";
}

} // namespace dez
