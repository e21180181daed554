/*
 * Turns chart timestamps into local dates, labels and input text, and reads typed local times back
 * to UTC. A zone name is checked against the names of the time-zone database, loaded on first use
 * and kept for the process, and then resolved to a zone object that does the conversions. Seconds
 * since the epoch pass one range check before they become a QDateTime; a direct conversion throws
 * outside the range, while the search for session breaks skips such a bar. The formatters take a
 * time that is already local and do not convert it.
 */
#include "kelvaro_workspace/core/native_chart/model/chart_time.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace dez {

namespace {

// In microseconds this is 8.64e18, which still fits a qint64 (about 9.22e18), so the rounding in
// chartMillis() cannot overflow.
constexpr double kMaxChartSeconds = 8.64e12;
// Fixed English names, so labels do not depend on the system's language.
const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Starts with Monday, because QDate numbers the days from 1 for Monday to 7 for Sunday.
const char *const kWeekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

bool zoneSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The names of the time-zone database: its zones and links, as the system's compiled database
// lists them. Qt's own list holds only the zone.tab entries (no "Etc/UTC", no links) plus
// offset names that are no database zones, so it serves only where that file is missing.
QSet<QByteArray> databaseZoneNames()
{
    // TZDIR, when set, takes the place of the usual directory.
    const QByteArray dir = qEnvironmentVariableIsSet("TZDIR") ? qgetenv("TZDIR") : QByteArrayLiteral("/usr/share/zoneinfo");
    QFile file(QString::fromLocal8Bit(dir) + QStringLiteral("/tzdata.zi"));
    QSet<QByteArray> names;
    if (file.open(QIODevice::ReadOnly))
        names = nativeChartZoneNamesOf(file.readAll());
    // Reached when the file cannot be opened and also when no name was found in it. The ids
    // starting with "UTC+" or "UTC-" are offsets and are left out; plain "UTC" passes.
    if (names.isEmpty()) {
        for (const QByteArray &id : QTimeZone::availableTimeZoneIds()) {
            if (!id.startsWith("UTC+") && !id.startsWith("UTC-"))
                names.insert(id);
        }
    }
    return names;
}

// Loaded once per process, before the first lookup.
const QSet<QByteArray> &zoneNames()
{
    // A local static is initialized once, even when several threads arrive together. A later
    // change of TZDIR or of the file has no effect until the process starts again.
    static const QSet<QByteArray> names = databaseZoneNames();
    return names;
}

// Pads to at least two digits, 5 to "05", and does not shorten a longer number.
QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString longYear(int year)
{
    // The sign is set apart so that the padding applies to the digits: -44 gives "-0044".
    const QString digits = QStringLiteral("%1").arg(std::abs(year), 4, 10, QLatin1Char('0'));
    return year < 0 ? u'-' + digits : digits;
}

QString shortYear(int year)
{
    // The remainder of a negative number is negative in C++, so 100 is added first: 2005 gives
    // "05", and -44 gives "56".
    return twoDigits((year % 100 + 100) % 100);
}

QString monthName(const QDate &date)
{
    // Needs a valid date; QDate reports month 0 for an invalid one, which would index before the
    // table.
    return QString::fromLatin1(kMonths[date.month() - 1]);
}

// Epoch milliseconds of epoch seconds, through whole microseconds; none outside the chart range.
std::optional<qint64> chartMillis(double seconds)
{
    // NaN and infinity must be stopped here, since llround() has no defined result for them.
    if (!std::isfinite(seconds) || std::fabs(seconds) > kMaxChartSeconds)
        return std::nullopt;
    // Rounding to microseconds first repairs small errors of the double: 0.001999999999 seconds
    // becomes 2000 microseconds and so 2 milliseconds, not 1.
    const qint64 micros = std::llround(seconds * 1e6);
    // Division rounds toward zero, so a negative remainder takes one off to round down: -1500
    // microseconds give -1 - 1 = -2, while -2000 give exactly -2.
    const qint64 millis = micros / 1000 - (micros % 1000 < 0 ? 1 : 0);
    return millis;
}

// Compares what a clock and calendar show, down to the second; milliseconds and the offset are
// ignored.
bool sameFields(const QDateTime &local, const QDate &date, const QTime &time)
{
    return local.date() == date && local.time().hour() == time.hour() && local.time().minute() == time.minute()
        && local.time().second() == time.second();
}

} // namespace

// The instant stays the same; only the zone it is shown in changes.
QDateTime NativeChartTimeZone::at(const QDateTime &instant) const
{
    return instant.toTimeZone(m_location);
}

QDateTime NativeChartTimeZone::atSeconds(double seconds) const
{
    const auto millis = chartMillis(seconds);
    if (!millis)
        throw FormatError(QStringLiteral("Chart time is outside the DateTime range."));
    return QDateTime::fromMSecsSinceEpoch(*millis, m_location);
}

QString NativeChartTimeZone::offsetLabel(const QDateTime &instant) const
{
    const int minutes = m_location.offsetFromUtc(instant) / 60;
    // Hours and minutes are split from the absolute value so that the sign is written once: -210
    // minutes give 3 and 30, thus "UTC-03:30".
    const int magnitude = std::abs(minutes);
    return QStringLiteral("UTC") + (minutes < 0 ? u'-' : u'+') + twoDigits(magnitude / 60) + u':'
        + twoDigits(magnitude % 60);
}

QDateTime NativeChartTimeZone::parseWallTime(QStringView text) const
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9]{4})-([0-9]{2})-([0-9]{2})[T ]([0-9]{2}):([0-9]{2})(?::([0-9]{2}))?")));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        throw FormatError(QStringLiteral("Use YYYY-MM-DD and HH:mm:ss."));
    // The seconds are optional in the pattern; without them the group is empty and 0 is used.
    const int second = match.capturedLength(6) ? match.captured(6).toInt() : 0;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), second);
    // The pattern checks digits only. A day such as February 30 or an hour of 24 matches it and is
    // refused here.
    if (!date.isValid() || !time.isValid())
        throw FormatError(QStringLiteral("Enter a valid calendar date and time."));

    const QDateTime resolved(date, time, m_location);
    // When clocks jump from 02:00 to 03:00 there is no 02:30. The zone then gives an invalid time
    // or one moved out of the gap, and a moved one is noticed because its fields differ from those
    // typed.
    if (!resolved.isValid() || !sameFields(resolved.toTimeZone(m_location), date, time))
        throw FormatError(QStringLiteral("This local time does not exist because the clock changes."));
    // When clocks go back an hour, 01:30 comes twice, 60 minutes apart, and the instant one hour
    // away shows the same fields. Both directions are tried because the resolved instant may be
    // either of the two. On an ordinary day the shifted time shows another hour or minute, so
    // nothing matches.
    for (int minutes : {30, 60, 90, 120}) {
        for (int sign : {1, -1}) {
            const QDateTime other = resolved.addSecs(qint64(sign) * minutes * 60).toTimeZone(m_location);
            if (sameFields(other, date, time))
                throw FormatError(QStringLiteral("This local time occurs twice. Choose UTC for an exact time."));
        }
    }
    return resolved.toUTC();
}

NativeChartTimeZone nativeChartResolveTimeZone(QStringView name)
{
    // Has to come before the lookup: nativeChartTimeZoneSupported() also says yes to "exchange",
    // which is not a zone of the database. The result is UTC with a notice that says so.
    if (name == u"exchange") {
        return NativeChartTimeZone(QStringLiteral("Etc/UTC"), QTimeZone(QByteArrayLiteral("Etc/UTC")),
                                   QStringLiteral("Exchange time zone unavailable; displaying UTC."));
    }
    // A name outside the list gives a default QTimeZone, which is invalid, and so does a listed
    // name that Qt cannot load. Both end in the same error.
    QTimeZone location = nativeChartTimeZoneSupported(name) ? QTimeZone(name.toUtf8()) : QTimeZone();
    if (!location.isValid())
        throw FormatError(QStringLiteral("Choose a supported IANA chart time zone."));
    return NativeChartTimeZone(name.toString(), std::move(location), std::nullopt);
}

QSet<QByteArray> nativeChartZoneNamesOf(QByteArrayView database)
{
    // Read in place: the file has thousands of rule lines, and only its zone and link lines name
    // anything; the first chart of a run waits for this.
    QSet<QByteArray> names;
    const qsizetype size = database.size();
    qsizetype at = 0;
    while (at < size) {
        // Finds the end of the line; a last line without a line break ends with the data.
        qsizetype end = at;
        while (end < size && database[end] != '\n')
            ++end;
        // These are views into the given data, so nothing is copied until a name is put into the
        // set.
        QByteArrayView fields[3];
        int count = 0;
        qsizetype i = at;
        while (i < end && count < 3) {
            while (i < end && zoneSpace(database[i]))
                ++i;
            const qsizetype start = i;
            while (i < end && !zoneSpace(database[i]))
                ++i;
            // Blanks at the end of a line leave an empty stretch, which is not counted as a field.
            if (i > start)
                fields[count++] = database.sliced(start, i - start);
            // A rule, a continuation or a comment: nothing more of the line is needed.
            if (count == 1 && fields[0] != "Z" && fields[0] != "L")
                break;
        }
        // A zone line such as "Z Europe/Berlin 0:53:28 ..." names the zone in its second field. A
        // link line "L Europe/Berlin Arctic/Longyearbyen" gives the existing zone first and the
        // new name third, so the third is taken.
        if (count >= 2 && fields[0] == "Z")
            names.insert(fields[1].toByteArray());
        else if (count >= 3 && fields[0] == "L")
            names.insert(fields[2].toByteArray());
        at = end + 1;
    }
    return names;
}

bool nativeChartTimeZoneSupported(QStringView name)
{
    // Zone names must match exactly, including their case.
    return name == u"exchange" || zoneNames().contains(name.toUtf8());
}

QStringList nativeChartTimeZones()
{
    QStringList names;
    names.reserve(zoneNames().size());
    for (const QByteArray &id : zoneNames())
        names.append(QString::fromUtf8(id));
    // A QSet has no fixed order, so without sorting the list could differ from run to run.
    // "exchange" is not part of it.
    std::sort(names.begin(), names.end());
    return names;
}

QString nativeChartTimeZoneLabel(QStringView name)
{
    if (name == u"Asia/Phnom_Penh")
        return QStringLiteral("Cambodia \u00b7 Asia/Phnom_Penh");
    if (name == u"exchange")
        return QStringLiteral("Exchange");
    return name.toString();
}

bool nativeChartDateFormatSupported(QStringView f)
{
    // These are the same keys that nativeChartFormatDate() has a branch for. A key added to only
    // one of the two is either refused although it could be formatted, or accepted here and then
    // throws there.
    static const QStringList keys = {
        QStringLiteral("legacy"),          QStringLiteral("quarterShortYear"), QStringLiteral("quarterLongYear"),
        QStringLiteral("dayMonthShortYear"), QStringLiteral("monthShortYear"), QStringLiteral("monthDayLongYear"),
        QStringLiteral("monthLongYear"),   QStringLiteral("monthDay"),         QStringLiteral("dayMonth"),
        QStringLiteral("isoLong"),         QStringLiteral("isoShort"),         QStringLiteral("ymdShortSlashes"),
        QStringLiteral("ymdLongSlashes"),  QStringLiteral("dmyLongDashes"),    QStringLiteral("dmyShortDashes"),
        QStringLiteral("dmyShortSlashes"), QStringLiteral("dmyLongSlashes"),   QStringLiteral("mdyShortSlashes"),
        QStringLiteral("mdyLongSlashes")};
    return keys.contains(f);
}

// Only "legacy" looks at showYear; the other formats fix for themselves whether a year appears.
// Needs a valid date, as the month and weekday are used as table indices.
QString nativeChartFormatDate(const QDateTime &local, bool dayOfWeekLabels, QStringView f, bool showYear)
{
    const QDate d = local.date();
    const QString yyyy = longYear(d.year());
    const QString yy = shortYear(d.year());
    const QString mm = twoDigits(d.month());
    const QString dd = twoDigits(d.day());
    const QString mmm = monthName(d);
    // Months 1 to 3 give quarter 1; May gives (5 - 1) / 3 + 1 = 2.
    const QString q = QString::number((d.month() - 1) / 3 + 1);
    QString text;
    if (f == u"legacy")
        text = showYear ? QString(yy + u'-' + mm + u'-' + dd) : QString(mm + u'-' + dd);
    else if (f == u"quarterShortYear")
        text = u'Q' + q + QStringLiteral(" '") + yy;
    else if (f == u"quarterLongYear")
        text = u'Q' + q + u' ' + yyyy;
    else if (f == u"dayMonthShortYear")
        text = dd + u' ' + mmm + QStringLiteral(" '") + yy;
    else if (f == u"monthShortYear")
        text = mmm + QStringLiteral(" '") + yy;
    else if (f == u"monthDayLongYear")
        text = mmm + u' ' + dd + QStringLiteral(", ") + yyyy;
    else if (f == u"monthLongYear")
        text = mmm + u' ' + yyyy;
    else if (f == u"monthDay")
        text = mmm + u' ' + dd;
    else if (f == u"dayMonth")
        text = dd + u' ' + mmm;
    else if (f == u"isoLong")
        text = yyyy + u'-' + mm + u'-' + dd;
    else if (f == u"isoShort")
        text = yy + u'-' + mm + u'-' + dd;
    else if (f == u"ymdShortSlashes")
        text = yy + u'/' + mm + u'/' + dd;
    else if (f == u"ymdLongSlashes")
        text = yyyy + u'/' + mm + u'/' + dd;
    else if (f == u"dmyLongDashes")
        text = dd + u'-' + mm + u'-' + yyyy;
    else if (f == u"dmyShortDashes")
        text = dd + u'-' + mm + u'-' + yy;
    else if (f == u"dmyShortSlashes")
        text = dd + u'/' + mm + u'/' + yy;
    else if (f == u"dmyLongSlashes")
        text = dd + u'/' + mm + u'/' + yyyy;
    else if (f == u"mdyShortSlashes")
        text = mm + u'/' + dd + u'/' + yy;
    else if (f == u"mdyLongSlashes")
        text = mm + u'/' + dd + u'/' + yyyy;
    else
        throw FormatError(QStringLiteral("Unknown chart date format."));
    // Goes in front of whichever format was chosen: 5 March 2024 in "legacy" with the year becomes
    // "Tue 24-03-05".
    if (dayOfWeekLabels)
        text = QString::fromLatin1(kWeekdays[d.dayOfWeek() - 1]) + u' ' + text;
    return text;
}

QString nativeChartFormatTime(const QDateTime &local, QStringView timeHours)
{
    const QTime t = local.time();
    if (timeHours == u"24")
        return twoDigits(t.hour()) + u':' + twoDigits(t.minute());
    if (timeHours == u"12") {
        // Midnight and noon both have remainder 0 and are written as 12: 00:05 is "12:05 AM",
        // 12:05 is "12:05 PM" and 13:05 is "1:05 PM".
        const int hour = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
        return QString::number(hour) + u':' + twoDigits(t.minute())
            + (t.hour() < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
    }
    throw FormatError(QStringLiteral("Unknown chart time format."));
}

QString nativeChartWallTimeInput(const QDateTime &local)
{
    const QDate d = local.date();
    const QTime t = local.time();
    // For years 0 to 9999 this is a form that parseWallTime() accepts. The offset is not written,
    // so the text has to be read in the same zone.
    return longYear(d.year()) + u'-' + twoDigits(d.month()) + u'-' + twoDigits(d.day()) + u'T' + twoDigits(t.hour())
        + u':' + twoDigits(t.minute()) + u':' + twoDigits(t.second());
}

QList<int> nativeChartSessionBreakIndices(const QList<Bar> &bars, const NativeChartTimeZone &zone)
{
    QList<int> breaks;
    std::optional<int> previous;
    for (qsizetype i = 0; i < bars.size(); ++i) {
        const auto millis = chartMillis(bars[i].time);
        // A bar with an unusable time is passed over and leaves the previous date as it is, so it
        // neither makes a break nor hides one.
        if (!millis)
            continue;
        const QDate d = QDateTime::fromMSecsSinceEpoch(*millis, zone.location()).date();
        // One number per calendar day, such as 20240305, so comparing days is a single comparison.
        const int key = d.year() * 10000 + d.month() * 100 + d.day();
        // The first usable bar has no predecessor and gives no break. Bars at 22:00, 23:00 and
        // 01:00 local time give index 2, and a gap of several days gives one break, not one for
        // each day.
        if (previous && *previous != key)
            breaks.append(int(i));
        previous = key;
    }
    return breaks;
}

NativeChartTimeRange::NativeChartTimeRange(qint64 fixedStart, qint64 fixedEnd)
    : m_fixedStart(fixedStart)
    , m_fixedEnd(fixedEnd)
{
    // Start and end may be equal, but neither may be negative. The upper end is the same number as
    // kMaxChartSeconds.
    if (!(0 <= fixedStart && fixedStart <= fixedEnd && fixedEnd <= 8'640'000'000'000LL))
        throw NativeChartArgumentError(QStringLiteral("Ordered chart timestamps required"));
}

} // namespace dez
