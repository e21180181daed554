/*
 * Turns single values of a back-test result into display text and does the date arithmetic for a
 * day that runs seven hours ahead of UTC. Figures, prices and stamps are read through number() and
 * share one dash when it yields nothing, while the raw texts keep the server's own way of writing.
 */
#include "kelvaro_workspace/core/research/research_report.h"

#include "kelvaro_workspace/core/base/json_number_tokens.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/time_source.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {
const QString kNone = QStringLiteral("\u2014");
// Seven hours, 7 * 3600. researchServiceDate in research_trades.cpp adds the same 25200 from its
// own literal, so stamps and day matches agree only while the two are equal.
constexpr qint64 kServiceOffsetSeconds = 25200;
} // namespace

QString researchNum(const QJsonValue &value)
{
    const std::optional<double> n = number(value);
    return n ? QString::number(*n, 'f', 2) : kNone;
}

QString researchPrice(const QJsonValue &value, const QString &instrument)
{
    const std::optional<double> n = number(value);
    if (!n)
        return kNone;
    const bool three = instrument == u"XAU_USD" || instrument == u"USD_JPY";
    return QString::number(*n, 'f', three ? 3 : 5);
}

QString researchStamp(const QJsonValue &value)
{
    const std::optional<double> seconds = number(value);
    if (!seconds)
        return kNone;
    // The shifted time is later read as UTC: 2345.5 becomes 27545500 ms and shows 07:39. The range
    // check must precede the cast to qint64, which is undefined for a double too large.
    const double ms = std::round((*seconds + kServiceOffsetSeconds) * 1000.0);
    // Beyond what a date can hold there is no time to show.
    if (std::fabs(ms) > 8.64e15)
        return kNone;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(ms), QTimeZone::utc());
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(at, QStringLiteral("d MMM yyyy \u00B7 HH:mm"));
}

QString researchRaw(const QJsonValue &value, bool writtenAsReal)
{
    return writtenJsonText(value, writtenAsReal);
}

QString researchRawAt(const QJsonValue &value, const JsonNumberTokens &reals, const QString &place)
{
    return researchRaw(value, reals.writtenAsReal(place));
}

std::optional<QString> researchPlaceIn(const QJsonArray &list, const QString &listPlace, const QJsonObject &element)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        // toObject() turns a non-object entry into an empty object, so without the isObject() test
        // such an entry would match an empty element.
        if (list.at(i).isObject() && list.at(i).toObject() == element)
            return JsonNumberTokens::child(listPlace, i);
    }
    return std::nullopt;
}

QString researchStrategyName(const QString &companyStrategy)
{
    return companyStrategy == kDarevidStrategyId ? QStringLiteral("Kelvaro Darevid Strategy")
                                                 : QStringLiteral("Kelvaro Tressane For Life");
}

QDate researchToday()
{
    return deviceNow().toUTC().addSecs(kServiceOffsetSeconds).date();
}

QDate researchMonthsAgo(const QDate &today, int months)
{
    // Counts months from year 0, with January as 0: 31 March 2024 less 1 gives 24289, so year
    // 2024, month 2, and the day drops to 29. Negative counts are divided rounding down, which
    // keeps the month within 1 to 12.
    const int index = today.year() * 12 + (today.month() - 1) - months;
    const int year = index >= 0 ? index / 12 : -((-index + 11) / 12);
    const int month = index - year * 12 + 1;
    const QDate first(year, month, 1);
    return QDate(year, month, std::min(today.day(), first.daysInMonth()));
}

QString researchDay(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace dez
