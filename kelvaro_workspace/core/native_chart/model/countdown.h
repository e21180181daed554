#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace dez {

// Time left until the current candle of a minute or hour timeframe closes ("04:59", "2:00:00");
// none for other timeframes or when now lies outside the candle.
std::optional<QString> nativeCandleCountdown(QStringView timeframe, const QDateTime &now, double barTime);

} // namespace dez
