/*
 * Reads the three date forms used in HTTP headers and gives the moment in UTC, or nothing when the
 * text fits none of them. parseHttpDate tries one anchored pattern after another, and build() then
 * turns down numbers that fit the pattern but are no real date or time.
 */
#include "kelvaro_workspace/core/base/http_date.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>

namespace dez {

namespace {
// A name not in the list gives -1 + 1 = 0, a month that QDate refuses; the patterns let only
// listed names through.
int monthNumber(const QString &name)
{
    static const QStringList months = {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
                                       QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                                       QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                                       QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    return int(months.indexOf(name)) + 1;
}

// Catches what two digits still allow, such as day 32, hour 25 or second 60.
std::optional<QDateTime> build(int year, int month, int day, int h, int m, int s)
{
    const QDate date(year, month, day);
    const QTime time(h, m, s);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}
} // namespace

std::optional<QDateTime> parseHttpDate(const QString &raw)
{
    const QString text = raw.trimmed();
    // The weekday groups capture nothing, so group 1 is the day or the month. The weekday is not
    // compared with the date either: a wrong but known name passes.
    static const QString wkday = QStringLiteral("(?:Mon|Tue|Wed|Thu|Fri|Sat|Sun)");
    static const QString weekday = QStringLiteral("(?:Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday)");
    static const QString month = QStringLiteral("(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)");
    static const QString clock = QStringLiteral("(\\d{2}):(\\d{2}):(\\d{2})");
    // Sun, 06 Nov 1994 08:49:37 GMT
    static const QRegularExpression rfc1123(QRegularExpression::anchoredPattern(wkday + QStringLiteral(", (\\d{2}) ") + month
                                            + QStringLiteral(" (\\d{4}) ") + clock + QStringLiteral(" GMT")));
    // Sunday, 06-Nov-94 08:49:37 GMT
    static const QRegularExpression rfc850(QRegularExpression::anchoredPattern(weekday + QStringLiteral(", (\\d{2})-") + month
                                           + QStringLiteral("-(\\d{2}) ") + clock + QStringLiteral(" GMT")));
    // Sun Nov  6 08:49:37 1994
    static const QRegularExpression asctime(QRegularExpression::anchoredPattern(wkday + u' ' + month + QStringLiteral(" ( \\d|\\d{2}) ") + clock
                                            + QStringLiteral(" (\\d{4})")));

    if (auto m = rfc1123.match(text); m.hasMatch()) {
        return build(m.captured(3).toInt(), monthNumber(m.captured(2)), m.captured(1).toInt(), m.captured(4).toInt(),
                     m.captured(5).toInt(), m.captured(6).toInt());
    }
    if (auto m = rfc850.match(text); m.hasMatch()) {
        // A two-digit year more than 50 years ahead belongs to the previous century.
        const int thisYear = QDate::currentDate().year();
        // With 2026 as the current year, 94 becomes 2094, which is above 2076, and so 1994; 30
        // stays 2030, and 76 stays 2076 because the limit itself is allowed.
        int year = (thisYear / 100) * 100 + m.captured(3).toInt();
        if (year > thisYear + 50)
            year -= 100;
        return build(year, monthNumber(m.captured(2)), m.captured(1).toInt(), m.captured(4).toInt(),
                     m.captured(5).toInt(), m.captured(6).toInt());
    }
    if (auto m = asctime.match(text); m.hasMatch()) {
        // This form puts the month first and the year last, so the group numbers differ from the
        // other two. A one-digit day carries a leading space, as in " 6", which is trimmed off.
        return build(m.captured(6).toInt(), monthNumber(m.captured(1)), m.captured(2).trimmed().toInt(),
                     m.captured(3).toInt(), m.captured(4).toInt(), m.captured(5).toInt());
    }
    return std::nullopt;
}

} // namespace dez
