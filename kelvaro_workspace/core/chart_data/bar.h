#pragma once

#include <QJsonObject>

#include <optional>

namespace dez {

// One candle of the chart engine. A plain value: charts keep bars in contiguous arrays.
struct Bar {
    double time = 0;   // start, seconds since the epoch (may carry a fraction)
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;
    double volume = 0; // 0 for a candle made from live prices alone

    // The candle of a JSON object, or none when it breaks the candle rules.
    static std::optional<Bar> read(const QJsonObject &map);
    // {"time", "open", "high", "low", "close", "volume", "complete": true}
    QJsonObject json() const;

    friend bool operator==(const Bar &, const Bar &) = default;
};

} // namespace dez
