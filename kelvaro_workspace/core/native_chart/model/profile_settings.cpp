/*
 * Holds the checked settings of a profile, writes them to JSON and names the enum values used
 * around them. The constructor is the one place where the fields are checked, so the other methods
 * rely on them without testing again. range() picks between the visible and the fixed period,
 * while calculationKey() covers neither. A separate parser turns a strict UTC text into whole
 * seconds since 1970, with its own calendar arithmetic.
 */
#include "kelvaro_workspace/core/native_chart/model/profile_settings.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>

namespace dez {

QString nativeProfileRangeModeName(NativeProfileRangeMode mode)
{
    return mode == NativeProfileRangeMode::fixed ? QStringLiteral("fixed") : QStringLiteral("visible");
}

QString nativeVolumeKindName(NativeVolumeKind kind)
{
    return kind == NativeVolumeKind::tick ? QStringLiteral("tick") : QStringLiteral("chart");
}

QString nativeProfilePhaseName(NativeProfilePhase phase)
{
    // The enum value is the index, so the order here has to follow the enum; a new phase needs its
    // name at the same place.
    static const char *const names[] = {"idle", "loading", "ready", "empty", "incomplete", "failed"};
    return QString::fromLatin1(names[int(phase)]);
}

QString nativeProfileSavePhaseName(NativeProfileSavePhase phase)
{
    static const char *const names[] = {"restoring", "ready", "restored", "saving", "saved", "failed", "held"};
    return QString::fromLatin1(names[int(phase)]);
}

// The defaults pass through the same checks, so a default outside the bounds would make this
// throw.
NativeProfileSettings::NativeProfileSettings()
    : NativeProfileSettings(Fields())
{
}

NativeProfileSettings::NativeProfileSettings(Fields fields)
    : m_fields(std::move(fields))
{
    // NaN would pass both comparisons on valueArea, hence the isfinite test.
    if (m_fields.rowCount < 1 || m_fields.rowCount > 500 || !std::isfinite(m_fields.valueArea)
        || m_fields.valueArea < 0 || m_fields.valueArea > 1)
        throw NativeChartArgumentError(QStringLiteral("Profile rows1\u2013500 and value area0\u2013100% required"));
    (void)NativeChartTimeRange(m_fields.fixedStart, m_fields.fixedEnd);
}

// The key order is repeated in jsonKeys(); change both together.
OrderedJson NativeProfileSettings::toJson() const
{
    OrderedJson out{{QStringLiteral("schema"), 1},
                    {QStringLiteral("mode"), nativeProfileRangeModeName(m_fields.mode)},
                    {QStringLiteral("rowCount"), m_fields.rowCount},
                    {QStringLiteral("valueArea"), m_fields.valueArea},
                    {QStringLiteral("fixedStart"), m_fields.fixedStart},
                    {QStringLiteral("fixedEnd"), m_fields.fixedEnd}};
    return out.insert(QStringLiteral("appearance"), m_fields.appearance.toJson());
}

const QStringList &NativeProfileSettings::jsonKeys()
{
    static const QStringList keys = {QStringLiteral("schema"),     QStringLiteral("mode"),
                                     QStringLiteral("rowCount"),   QStringLiteral("valueArea"),
                                     QStringLiteral("fixedStart"), QStringLiteral("fixedEnd"),
                                     QStringLiteral("appearance")};
    return keys;
}

// Rows and value area make up the key, for example "[24,0.7]". Settings that differ only in mode,
// fixed times or look share it.
QString NativeProfileSettings::calculationKey() const
{
    const QJsonArray key{m_fields.rowCount, m_fields.valueArea};
    return QString::fromUtf8(QJsonDocument(key).toJson(QJsonDocument::Compact));
}

NativeChartTimeRange NativeProfileSettings::range(const NativeChartTimeRange &visible) const
{
    // In fixed mode the argument is ignored. The pair built below has already passed once in the
    // constructor, which tries it in visible mode too.
    if (m_fields.mode == NativeProfileRangeMode::visible)
        return visible;
    return NativeChartTimeRange(m_fields.fixedStart, m_fields.fixedEnd);
}

namespace {

bool leapYear(qint64 y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
qint64 daysFromCivil(qint64 y, qint64 m, qint64 d)
{
    // January and February count to the year before, which puts the leap day at the end of a year
    // starting in March.
    y -= m <= 2;
    // Division truncates toward zero; subtracting 399 makes it round down for negative years, such
    // as January of year 0000.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    // Days since 1 March. 1970-01-01 becomes year 1969 with doy 306, doe 135080 and era 4: 584388
    // + 135080 - 719468 is 0.
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

} // namespace

qint64 parseNativeProfileUtc(const QString &text)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(?:\\.000)?Z")));
    // Blanks around the text are dropped; the rest must match as a whole, and ".000" is the one
    // fraction allowed.
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        throw FormatError(QStringLiteral("Whole seconds in UTC required"));
    const auto part = [&](int i) { return match.captured(i).toLongLong(); };
    const qint64 year = part(1), month = part(2), day = part(3), hour = part(4), minute = part(5), second = part(6);
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // February gains a day in leap years: 2024-02-29 passes, 2023-02-29 does not.
    const bool dateExists = month >= 1 && month <= 12 && day >= 1
        && day <= kDays[month >= 1 && month <= 12 ? month - 1 : 0] + (month == 2 && leapYear(year));
    // 24:00:00 and a leap second written as 60 are refused too, with the same sentence as a bad
    // date.
    if (!dateExists || hour > 23 || minute > 59 || second > 59)
        throw FormatError(QStringLiteral("Invalid calendar date"));
    const qint64 seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    // 1970-01-01T00:00:00Z gives 0 and is accepted; one second earlier gives -1 and is refused.
    if (seconds < 0)
        throw FormatError(QStringLiteral("Profile timestamps start at1970"));
    return seconds;
}

} // namespace dez
