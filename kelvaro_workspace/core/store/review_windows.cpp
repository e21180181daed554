/*
 * Turns a period or a month into a first and a last broker day, and cuts history answers down to
 * those days. The current day comes from brokerDay, which shifts an instant into UTC+7 and keeps
 * only the date. Days are held as UTC midnights, so their texts do not depend on the device's
 * zone, and rows are matched by comparing these texts.
 */
#include "kelvaro_workspace/core/store/review_windows.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/time_source.h"

#include <QJsonArray>

namespace dez {

namespace {

// The result is a label for a broker day, not the instant it begins: 2025-03-06 is held as 00:00
// UTC, while that day starts at 17:00 UTC on 5 March.
QDateTime utcMidnight(const QDate &date)
{
    return QDateTime(date, QTime(0, 0), Qt::UTC);
}

// An invalid time means the device clock. Converting to UTC first makes the shift right for any
// zone: 18:30 UTC on 5 March plus 7 hours is 01:30 on 6 March.
QDate brokerDay(const QDateTime &now)
{
    const QDateTime at = now.isValid() ? now : deviceNow();
    return at.toUTC().addSecs(ReviewRange::kBrokerOffsetSeconds).date();
}

QJsonArray rowsIn(const QJsonValue &rows, const ReviewRange &range)
{
    QJsonArray kept;
    for (const QJsonObject &row : objects(rows)) {
        const QJsonValue day = row.value(QStringLiteral("day"));
        if (day.isString() && range.contains(day.toString()))
            kept.append(row);
    }
    return kept;
}

} // namespace

QString reviewPeriodName(ReviewPeriod period)
{
    switch (period) {
    case ReviewPeriod::today: return QStringLiteral("today");
    case ReviewPeriod::week: return QStringLiteral("week");
    case ReviewPeriod::month: return QStringLiteral("month");
    case ReviewPeriod::year: return QStringLiteral("year");
    }
    // Reached only by a value outside the enum, which is named "month".
    return QStringLiteral("month");
}

// Searches through reviewPeriodName, so both directions share one set of names. The match is
// exact, including case.
std::optional<ReviewPeriod> reviewPeriodNamed(const QString &name)
{
    for (ReviewPeriod period : {ReviewPeriod::today, ReviewPeriod::week, ReviewPeriod::month, ReviewPeriod::year}) {
        if (reviewPeriodName(period) == name)
            return period;
    }
    return std::nullopt;
}

ReviewRange::ReviewRange(QDate from, QDate through)
    : m_from(utcMidnight(from))
    , m_through(utcMidnight(through))
{
}

ReviewRange::ReviewRange(ReviewPeriod period, const QDateTime &now)
{
    const QDate through = brokerDay(now);
    QDate from = through;
    switch (period) {
    case ReviewPeriod::today: break;
    // dayOfWeek is 1 on Monday, so Thursday, 4, goes back 3 days and a Monday stays where it is.
    case ReviewPeriod::week: from = through.addDays(-(through.dayOfWeek() - 1)); break;
    case ReviewPeriod::month: from = QDate(through.year(), through.month(), 1); break;
    case ReviewPeriod::year: from = QDate(through.year(), 1, 1); break;
    }
    m_from = utcMidnight(from);
    m_through = utcMidnight(through);
}

ReviewRange ReviewRange::month(const QDateTime &date)
{
    const QDate day = date.date();
    const QDate first(day.year(), day.month(), 1);
    const QDate end(day.year(), day.month(), first.daysInMonth());
    const QDate today = brokerDay({});
    return ReviewRange(first, end > today ? today : end);
}

QString ReviewRange::fromDay() const
{
    // The ISO text is "2025-03-06T00:00:00Z"; its first ten characters are the date.
    return m_from.toString(Qt::ISODate).left(10);
}

QString ReviewRange::throughDay() const
{
    return m_through.toString(Qt::ISODate).left(10);
}

bool ReviewRange::contains(const QString &day) const
{
    // Text order equals date order because year, month and day have fixed widths with leading
    // zeros.
    return day >= fromDay() && day <= throughDay();
}

QJsonObject reviewHistoryView(const QJsonObject &data, const ReviewRange &range)
{
    QJsonObject view = data;
    view.insert(QStringLiteral("trades"), rowsIn(data.value(QStringLiteral("trades")), range));
    view.insert(QStringLiteral("transactions"), rowsIn(data.value(QStringLiteral("transactions")), range));
    view.insert(QStringLiteral("fromDay"), range.fromDay());
    view.insert(QStringLiteral("throughDay"), range.throughDay());
    return view;
}

} // namespace dez
