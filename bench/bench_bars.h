#pragma once

#include "kelvaro_workspace/core/chart_data/bar.h"

#include <QList>

#include <algorithm>

// The same gold-like walk of candles in every benchmark, so their timings can be compared: each
// close moves by up to spread/200 from the last, the wicks stand `wick` beyond the body.
inline QList<dez::Bar> benchBars(int count, double seconds = 60, int spread = 200, double wick = 0.4, double volume = 0)
{
    QList<dez::Bar> bars;
    bars.reserve(count);
    double close = 2315.45;
    for (int i = 0; i < count; ++i) {
        const double open = close;
        close = open + ((i * 7919) % spread - spread / 2) / 100.0;
        bars.append(dez::Bar{1.7e9 + i * seconds, open, std::max(open, close) + wick, std::min(open, close) - wick, close, volume});
    }
    return bars;
}
