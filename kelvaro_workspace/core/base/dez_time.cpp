/*
 * Keeps a server-time offset from recent samples and formats instants in the fixed UTC+7 zone.
 * DezTime::observe filters a sample, stores it and recomputes the offset that now() and
 * nowMillis() add to the device time. The samples and the offset are shared by the whole process
 * until reset() clears both. The display helpers use neither: they convert the time they are
 * given, or the plain device time in cambodiaNow().
 */
#include "kelvaro_workspace/core/base/dez_time.h"

#include "kelvaro_workspace/core/base/time_source.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {
constexpr int kMaxSamples = 5;
constexpr qint64 kIgnoredMs = 2000;
constexpr qint64 kDisplayOffsetSeconds = 25200;

QList<qint64> g_timeSamples;
qint64 g_timeOffset = 0;

QString two(int n)
{
    return QString::number(n).rightJustified(2, u'0');
}
} // namespace

void DezTime::observe(const QJsonValue &serverTime, const QDateTime &receivedAt)
{
    if (!serverTime.isDouble())
        return;
    const double raw = serverTime.toDouble();
    if (!std::isfinite(raw))
        return;
    const double whole = std::trunc(raw);
    // Both bounds are exclusive, and they also keep the conversion to qint64 below within range.
    if (!(whole > 1599999999999.0 && whole < 10000000000000.0))
        return;
    g_timeSamples.append(qint64(whole) - receivedAt.toMSecsSinceEpoch());
    // The oldest sample goes first: after 90000, 3000, 3100, 3200, 3300, 3400 the 90000 is gone
    // and the offset is 3400.
    while (g_timeSamples.size() > kMaxSamples)
        g_timeSamples.removeFirst();
    // The largest sample is the one least delayed by the network.
    const qint64 largest = *std::max_element(g_timeSamples.cbegin(), g_timeSamples.cend());
    // With only negative samples the largest is the one nearest zero: -5000 and -4000 give -4000.
    g_timeOffset = std::abs(largest) <= kIgnoredMs ? 0 : largest;
}

QDateTime DezTime::now()
{
    const QDateTime local = deviceNow();
    return g_timeOffset == 0 ? local : local.addMSecs(g_timeOffset);
}

qint64 DezTime::nowMillis()
{
    return deviceNowMillis() + g_timeOffset;
}

qint64 DezTime::offsetMillis()
{
    return g_timeOffset;
}

QList<qint64> DezTime::measured()
{
    return g_timeSamples;
}

void DezTime::reset()
{
    g_timeSamples.clear();
    g_timeOffset = 0;
}

QDateTime cambodiaTime(const QDateTime &time)
{
    // A fixed-offset time keeps the instant, so converting a converted time again changes nothing.
    return time.toOffsetFromUtc(kDisplayOffsetSeconds);
}

QDateTime cambodiaFromMillis(double millis)
{
    return cambodiaTime(QDateTime::fromMSecsSinceEpoch(qint64(std::trunc(millis)), Qt::UTC));
}

QDateTime cambodiaNow()
{
    return cambodiaTime(deviceNow());
}

QString cambodiaDate(const QDateTime &time)
{
    const QDate d = cambodiaTime(time).date();
    // Month and day are padded to two digits, the year is not: year 987 reads "987-01-01".
    return QString::number(d.year()) + u'-' + two(d.month()) + u'-' + two(d.day());
}

QString cambodiaClock(const QDateTime &time)
{
    const QTime t = cambodiaTime(time).time();
    return two(t.hour()) + u':' + two(t.minute());
}

QString cambodiaStamp(const QDateTime &time)
{
    return cambodiaDate(time) + u' ' + cambodiaClock(time) + QStringLiteral(" UTC+7");
}

} // namespace dez
