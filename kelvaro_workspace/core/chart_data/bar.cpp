/*
 * Turns JSON into a candle and back, refusing a candle whose fields are missing or contradict each
 * other.
 */
#include "kelvaro_workspace/core/chart_data/bar.h"

#include "kelvaro_workspace/core/base/json_readers.h"

#include <algorithm>

namespace dez {

std::optional<Bar> Bar::read(const QJsonObject &map)
{
    const auto time = number(map.value(u"time"));
    const auto open = number(map.value(u"open"));
    const auto high = number(map.value(u"high"));
    const auto low = number(map.value(u"low"));
    const auto close = number(map.value(u"close"));
    const auto volume = number(map.value(u"volume"));
    if (!time || !open || !high || !low || !close || !volume)
        return std::nullopt;
    // Low and high must enclose both open and close: with open 2 and close 3, low may be at most 2
    // and high at least 3. Together this also keeps low from exceeding high. Zero volume passes,
    // zero time does not.
    if (*time <= 0 || *volume < 0 || *low > std::min(*open, *close) || *high < std::max(*open, *close))
        return std::nullopt;
    return Bar{*time, *open, *high, *low, *close, *volume};
}

QJsonObject Bar::json() const
{
    return QJsonObject{{QStringLiteral("time"), time},   {QStringLiteral("open"), open},
                       {QStringLiteral("high"), high},   {QStringLiteral("low"), low},
                       {QStringLiteral("close"), close}, {QStringLiteral("volume"), volume},
                       {QStringLiteral("complete"), true}};
}

} // namespace dez
