/*
 * Holds one replaceable clock for the whole process; while it is empty, deviceNow reads the system
 * time.
 */
#include "kelvaro_workspace/core/base/time_source.h"

namespace dez {
namespace {
TimeSource &source()
{
    static TimeSource s;
    return s;
}
} // namespace

QDateTime deviceNow()
{
    const auto &s = source();
    return s ? s() : QDateTime::currentDateTime();
}

qint64 deviceNowMillis()
{
    return deviceNow().toMSecsSinceEpoch();
}

void setTimeSource(TimeSource s)
{
    source() = std::move(s);
}

} // namespace dez
