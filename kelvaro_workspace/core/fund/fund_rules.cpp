/*
 * Checks typed amounts, contacts and days, and writes cents-scale figures, moments and basis
 * points back as display text. Day texts pass through fundDate() and moments through zoned(), so
 * whatever those two refuse falls back in the formatters to the input, a dash or an empty text.
 * Money arithmetic widens to 128 bits, works there, and comes back to 64 bits through clamped().
 * The functions share constants and compiled patterns but no changing state, so they can be called
 * in any order.
 */
#include "kelvaro_workspace/core/fund/fund_rules.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <array>
#include <limits>

namespace dez {

namespace {

// The 128-bit integer is a compiler extension; __extension__ keeps pedantic builds from warning
// about it. It holds the product of any two signed 64-bit values.
__extension__ typedef __int128 Wide;

// Seven hours in milliseconds, 25200000. The offset is fixed, so no daylight saving or system time
// zone enters the results.
constexpr qint64 kZoneMs = 7LL * 3600 * 1000;

// English names kept in code, so output does not follow the system locale. Qt counts weekdays from
// Monday = 1 and months from January = 1, hence the "- 1" wherever these tables are indexed.
const std::array<const char *, 7> kWeekdays{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const std::array<const char *, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const std::array<const char *, 12> kMonthNames{"January", "February", "March",     "April",   "May",      "June",
                                               "July",    "August",   "September", "October", "November", "December"};

// Compares while the value is still 128 bits wide, because narrowing first would already have lost
// the excess. One above the 64-bit maximum comes back as that maximum.
qint64 clamped(Wide value)
{
    if (value > Wide(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    if (value < Wide(std::numeric_limits<qint64>::min()))
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

// Zero-padded so that fundDate() can read the result again: 3 March 2025 becomes "2025-03-03". The
// form holds for years 1 to 9999.
QString dayText(QDate date)
{
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

// The UTC+7 calendar reading of a moment; none when it is not above 0 or out of the calendar's range.
std::optional<QDateTime> zoned(std::optional<qint64> moment)
{
    // The upper limit is tested before the offset is added, since signed overflow in that sum
    // would be undefined.
    if (!moment || *moment <= 0 || *moment > std::numeric_limits<qint64>::max() - kZoneMs)
        return std::nullopt;
    // The moment itself is moved by seven hours and then read as UTC. Its date() and time() are
    // therefore the UTC+7 ones, but the object no longer stands for the true instant, so callers
    // take just those two fields from it.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(*moment + kZoneMs, QTimeZone::utc());
    if (!at.isValid())
        return std::nullopt;
    return at;
}

// Needs a valid date: an invalid one has month 0, which would index outside the table.
QString monthShort(QDate date) { return QString::fromLatin1(kMonths[size_t(date.month() - 1)]); }

} // namespace

// Removes spaces and commas wherever they stand, then matches the rest as a whole. "$1,250.5"
// becomes "$1250.5", whole 1250 and fraction "50", so 125050. A comma is never a decimal sign:
// "12,50" reads as 1250 whole units. "0" gives 0, not none.
std::optional<qint64> fundCentsOf(const QString &text)
{
    static const QRegularExpression whiteOrComma(QStringLiteral("[\\s,]"));
    static const QRegularExpression amount(
        QRegularExpression::anchoredPattern(QStringLiteral("\\$?([0-9]{1,11})(?:\\.([0-9]{1,2}))?")));
    QString cleaned = text.trimmed();
    cleaned.remove(whiteOrComma);
    const auto match = amount.match(cleaned);
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 whole = match.captured(1).toLongLong();
    // Pads on the right, so "5" means 50 cents and a missing fraction becomes "00".
    const QString fraction = match.captured(2).leftJustified(2, QLatin1Char('0'));
    // Cannot overflow, because the pattern admits at most eleven whole digits.
    return whole * 100 + fraction.toLongLong();
}

bool fundPhoneValid(const QString &text)
{
    static const QRegularExpression phone(
        QRegularExpression::anchoredPattern(QStringLiteral("\\+?[0-9][0-9 ()\\-]{5,22}")));
    const QString trimmed = text.trimmed();
    if (trimmed.size() < 6 || trimmed.size() > 24 || !phone.match(trimmed).hasMatch())
        return false;
    int digits = 0;
    for (const QChar c : trimmed)
        digits += c.isDigit() ? 1 : 0;
    // The pattern alone would accept "1(((((", so the digits are counted as well.
    return digits >= 6;
}

bool fundTelegramValid(const QString &text)
{
    static const QRegularExpression name(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z][A-Za-z0-9_]{4,31}")));
    const QString trimmed = text.trimmed();
    // 33 is the longest name, 32 characters, plus "@". The pattern still decides on the bare name,
    // so "@abcd" passes this length test and fails there with four characters.
    if (trimmed.size() >= 5 && trimmed.size() <= 33) {
        const QString rest = trimmed.startsWith(QLatin1Char('@')) ? trimmed.mid(1) : trimmed;
        if (name.match(rest).hasMatch())
            return true;
    }
    return fundPhoneValid(text);
}

// The text is not trimmed and each part needs its full width, so " 2025-03-03" and "2025-3-03"
// both give none.
std::optional<QDate> fundDate(const QString &text)
{
    static const QRegularExpression shape(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9]{4})-([0-9]{2})-([0-9]{2})")));
    const auto match = shape.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // QDate refuses a day that does not exist rather than rolling it over.
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString fundDay(const QString &text, bool weekday, bool year)
{
    const auto date = fundDate(text);
    if (!date)
        return text.isEmpty() ? QStringLiteral("\u2014") : text;
    QStringList parts;
    if (weekday)
        parts.append(QString::fromLatin1(kWeekdays[size_t(date->dayOfWeek() - 1)]));
    parts.append(QString::number(date->day()));
    parts.append(monthShort(*date));
    if (year)
        parts.append(QString::number(date->year()));
    return parts.join(QLatin1Char(' '));
}

QString fundLongDay(const QString &text) { return fundDay(text, false, true); }

QString fundMoment(std::optional<qint64> moment)
{
    const auto at = zoned(moment);
    if (!at)
        return QStringLiteral("\u2014");
    const QDate date = at->date();
    const QTime time = at->time();
    return QStringLiteral("%1 %2 %3, %4:%5")
        .arg(date.day())
        .arg(monthShort(date))
        .arg(date.year())
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

QString fundMomentDay(std::optional<qint64> moment, bool year)
{
    const auto at = zoned(moment);
    if (!at)
        return QStringLiteral("\u2014");
    const QDate date = at->date();
    QString day = QString::number(date.day()) + u' ' + monthShort(date);
    if (year)
        day += u' ' + QString::number(date.year());
    return day;
}

QString fundDateOf(qint64 moment)
{
    const auto at = zoned(moment);
    return at ? dayText(at->date()) : QString();
}

// Looks at the sixth and seventh characters alone: "2025-03" yields "03", month 3, table index 2.
// The year and what follows are not checked, so "2025-03-17" gives "March" too.
QString fundMonthName(const QString &key)
{
    if (key.size() < 7)
        return key;
    bool ok = false;
    const int month = key.mid(5, 2).toInt(&ok);
    if (!ok || month < 1 || month > 12)
        return key;
    return QString::fromLatin1(kMonthNames[size_t(month - 1)]);
}

QString fundAddMonths(const QString &day, qint64 months)
{
    const auto date = fundDate(day);
    if (!date)
        return day;
    // Counted in 128 bits so that no month count can overflow; a year past the calendar's range
    // leaves the day as it was.
    const Wide index = Wide(date->year()) * 12 + (date->month() - 1) + months;
    Wide year = index / 12;
    Wide month = index % 12;
    // C++ division truncates toward zero, so index -1 gives year 0 and month -1. This turns it
    // into month 11 of year -1, keeping month within 0 to 11.
    if (month < 0) {
        month += 12;
        year -= 1;
    }
    // Must come before the casts to int below, as the 128-bit year may not fit one.
    if (year < 1 || year > 9999)
        return day;
    // Example: 2025-11-30 plus 3 has index 2025 * 12 + 10 + 3 = 24313, so year 2026 and month 1,
    // February, and day 30 is cut to 28. The cut is not undone by moving back: 31 January plus one
    // month, minus one month, is 28 January.
    const QDate first(int(year), int(month) + 1, 1);
    return dayText(QDate(first.year(), first.month(), std::min(date->day(), first.daysInMonth())));
}

QString fundAddDays(const QString &day, qint64 days)
{
    const auto date = fundDate(day);
    if (!date)
        return day;
    // Beyond this many days no yyyy-mm-dd text exists.
    constexpr qint64 kMostDays = 4000000;
    if (days > kMostDays || days < -kMostDays)
        return day;
    const QDate moved = date->addDays(days);
    // The cap above still lets through moves past year 9999, whose five-digit year fundDate()
    // could not read back.
    if (!moved.isValid() || moved.year() < 1 || moved.year() > 9999)
        return day;
    return dayText(moved);
}

QString fundPercent(qint64 bps)
{
    // Unsigned, so that the lowest value has an absolute value too.
    const quint64 magnitude = bps < 0 ? 0 - quint64(bps) : quint64(bps);
    const QString sign = bps > 0 ? QStringLiteral("+") : bps < 0 ? QStringLiteral("\u2212") : QString();
    return sign + QString::number(magnitude / 100) + u'.'
           + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0')) + u'%';
}

QString fundShare(qint64 bps)
{
    const quint64 magnitude = bps < 0 ? 0 - quint64(bps) : quint64(bps);
    QString share = (bps < 0 ? QStringLiteral("\u2212") : QString()) + QString::number(magnitude / 100);
    // Whole percents skip this branch, so at most one trailing zero can remain: 1050 leaves "50",
    // cut to "5", while 1005 keeps "05".
    if (const quint64 hundredths = magnitude % 100) {
        QString fraction = QStringLiteral("%1").arg(hundredths, 2, 10, QLatin1Char('0'));
        if (fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
        share += u'.' + fraction;
    }
    return share + u'%';
}

qint64 fundEndsUnder(qint64 investedCents, qint64 lossLimitBps)
{
    // Both factors fit in 64 bits, so their product fits in 128; C++ division truncates as asked.
    const Wide invested = investedCents;
    return clamped(invested - invested * lossLimitBps / 10000);
}

qint64 fundSum(qint64 a, qint64 b)
{
    // One operand is widened before the addition; widening the finished sum would be too late.
    return clamped(Wide(a) + b);
}

qint64 fundDifference(qint64 a, qint64 b)
{
    return clamped(Wide(a) - b);
}

qint64 fundStaysInvested(qint64 takeOutCents, qint64 balanceCents, qint64 investedCents)
{
    // Also keeps zero out of the division below.
    if (balanceCents <= 0)
        return investedCents;
    const Wide invested = investedCents;
    // Without a loss the whole take-out comes off the invested amount, down to 0 at the lowest.
    if (balanceCents >= investedCents)
        return clamped(std::max<Wide>(0, invested - takeOutCents));
    // Here 0 < balance < invested < 2^63, so |2 * invested * takeOut| + balance stays below 2^127.
    const Wide share = (invested * 2 * takeOutCents + balanceCents) / (Wide(balanceCents) * 2);
    return clamped(invested - share);
}

} // namespace dez
