#include "kelvaro_workspace/core/base/dez_clock.h"

#include "kelvaro_workspace/core/base/http_date.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/time_source.h"

namespace dez {

namespace {
qint64 g_clockOffset = 0;
} // namespace

void DezClock::observe(const std::optional<QString> &dateHeader, const QDateTime &localTime)
{
    if (!dateHeader)
        return;
    const auto server = parseHttpDate(*dateHeader);
    if (!server)
        return;
    // The header is rounded down to the second, so half a second on average is added back
    // generously; small differences are treated as none.
    qint64 measured = server->toMSecsSinceEpoch() + 1000 - localTime.toMSecsSinceEpoch();
    if (measured >= -2000 && measured <= 2000)
        measured = 0;
    g_clockOffset = measured;
}

QDateTime DezClock::now()
{
    const QDateTime local = deviceNow();
    return g_clockOffset == 0 ? local : local.addMSecs(g_clockOffset);
}

qint64 DezClock::nowMillis()
{
    return deviceNowMillis() + g_clockOffset;
}

bool DezClock::recent(const QJsonValue &stamp, qint64 windowMs)
{
    if (!isJsonInteger(stamp))
        return false;
    const qint64 age = nowMillis() - stamp.toInteger();
    return age >= -5000 && age < windowMs;
}

qint64 DezClock::offsetMillis()
{
    return g_clockOffset;
}

void DezClock::reset()
{
    g_clockOffset = 0;
}

} // namespace dez
