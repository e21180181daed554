#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace dez::terminal {

// One candle of the compact chart; it keeps no volume.
struct Bar {
    double time = 0; // epoch seconds
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;

    // None when the map is no valid candle; never throws.
    static std::optional<Bar> read(const QJsonObject &map);
    friend bool operator==(const Bar &, const Bar &) = default;
};

// One chart answer with its candles, oldest first.
class ChartFrame {
public:
    static constexpr qsizetype kMaxCandles = 5000;
    static constexpr qsizetype kMaxOverlays = 15000;
    static constexpr qsizetype kMaxShapes = 4000;

    // Throws FormatError with a sentence or an empty message.
    static ChartFrame parse(const QJsonObject &answer, const QString &timeframe);

    const QJsonObject &data() const { return m_data; }
    const QList<Bar> &bars() const { return m_bars; }

private:
    QJsonObject m_data;
    QList<Bar> m_bars;
};

} // namespace dez::terminal
