#pragma once

#include <QDateTime>

#include <functional>

namespace dez {

// The device clock every clock of the system reads; tests put a fake one in its place.
using TimeSource = std::function<QDateTime()>;

QDateTime deviceNow();
qint64 deviceNowMillis();

// Replaces the device clock; an empty source restores the real one.
void setTimeSource(TimeSource source);

} // namespace dez
