#pragma once

#include <QString>

#include <optional>

namespace dez {

// The length of one candle of a timeframe code in seconds: M, H, D or W followed by a whole
// number ("D" and "W" alone mean one day and one week). None for anything else, and for a length
// outside 1 second to 31 days.
std::optional<int> nativeChartIntervalSeconds(const QString &timeframe);

} // namespace dez
