#pragma once

#include "kelvaro_workspace/core/native_chart/overlay_map/overlay_drawing.h"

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
    // The two steps of parse: the answer is of the timeframe asked and recent (against the
    // corrected clock); then the rest of it, which touches nothing shared and may run on a worker.
    static void checkCurrent(const QJsonObject &answer, const QString &timeframe);
    static ChartFrame read(const QJsonObject &answer);

    const QJsonObject &data() const { return m_data; }
    const QList<Bar> &bars() const { return m_bars; }
    // The frame's overlays read once, in their order: a paint reads none of their maps.
    const QList<dez::ChartOverlay> &overlays() const { return m_overlays; }

private:
    QJsonObject m_data;
    QList<Bar> m_bars;
    QList<dez::ChartOverlay> m_overlays;
};

} // namespace dez::terminal
