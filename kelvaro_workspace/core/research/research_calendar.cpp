/*
 * Lays a month out as a Sunday-first grid of whole weeks and looks up the result's records for it.
 * The grid numbers and day index set by of() are what dayOf() and record() rely on later. The two
 * free functions turn a day's net into a colour and a label, counting an unreadable net as 0.
 */
#include "kelvaro_workspace/core/research/research_calendar.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/research/research_report.h"

#include <cmath>

namespace dez {

ResearchCalendarMonth ResearchCalendarMonth::of(const QJsonObject &result, const QDate &month)
{
    ResearchCalendarMonth out;
    out.month = QDate(month.year(), month.month(), 1);
    out.days = out.month.daysInMonth();
    out.blanks = out.month.dayOfWeek() % 7; // Qt counts Monday 1 .. Sunday 7
    // Rounds up to full weeks: 6 blanks and 31 days give 43 / 7 = 6 rows, so 42 cells.
    out.cells = (out.blanks + out.days + 6) / 7 * 7;
    for (const QJsonObject &day : objects(result.value(QStringLiteral("days"))))
        out.dayIndex.insert(textValue(day.value(QStringLiteral("day"))), day);
    const QString key = out.month.toString(QStringLiteral("yyyy-MM"));
    for (const QJsonObject &record : objects(result.value(QStringLiteral("months")))) {
        if (record.value(QStringLiteral("month")) == QJsonValue(key)) {
            out.summary = record;
            break;
        }
    }
    return out;
}

std::optional<QDate> ResearchCalendarMonth::dayOf(int cell) const
{
    // With 6 blanks, cell 6 is day 1; cells before it or past the month's end yield no date.
    const int day = cell - blanks + 1;
    if (day < 1 || day > days)
        return std::nullopt;
    return QDate(month.year(), month.month(), day);
}

std::optional<QJsonObject> ResearchCalendarMonth::record(const QDate &day) const
{
    const auto it = dayIndex.constFind(researchDay(day));
    if (it == dayIndex.constEnd())
        return std::nullopt;
    return *it;
}

quint32 researchDayColour(const std::optional<QJsonObject> &record)
{
    // A day without a record gets its own colour, distinct from a recorded net of 0.
    if (!record)
        return 0xFF2864ED;
    const double net = number(record->value(QStringLiteral("net"))).value_or(0);
    return net > 0 ? 0xFF087D74 : net < 0 ? 0xFFC3465B : 0xFF8157C8;
}

QString researchDayNet(const QJsonObject &record)
{
    const double net = number(record.value(QStringLiteral("net"))).value_or(0);
    // The sign is dropped here and put back below, so -12.6 becomes "-13".
    const QString whole = QString::number(std::fabs(std::round(net)), 'f', 0);
    return (net > 0 ? QStringLiteral("+") : net < 0 ? QStringLiteral("-") : QString()) + whole;
}

} // namespace dez
