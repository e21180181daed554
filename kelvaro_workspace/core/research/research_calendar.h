#pragma once

#include <QColor>
#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace dez {

// The research calendar's month of a back-test result: the days that have results, the month's
// record and the grid of its days, weeks from Sunday.
struct ResearchCalendarMonth {
    QDate month;       // its first day
    int blanks = 0;    // empty cells before day 1
    int days = 0;
    int cells = 0;     // blanks and days, rounded up to whole weeks
    QJsonObject summary;
    QHash<QString, QJsonObject> dayIndex;

    static ResearchCalendarMonth of(const QJsonObject &result, const QDate &month);
    // The day of cell i, or none for an empty cell.
    std::optional<QDate> dayOf(int cell) const;
    std::optional<QJsonObject> record(const QDate &day) const;
};

// The colour of a day cell: blue without a record, else green, red or violet by its net.
quint32 researchDayColour(const std::optional<QJsonObject> &record);
// The day's net with no decimals, "+" above zero, a negative keeps its minus ("-0").
QString researchDayNet(const QJsonObject &record);

} // namespace dez
