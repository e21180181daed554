#pragma once

// Synthetic footprint bars for the tests of the order-flow studies.

#include "kelvaro_workspace/core/order_flow/flow_series.h"

#include <QList>

namespace dez::flow::testing {

// Bar i at i seconds.
inline FlowBar studyBar(int i, double high, double low, double close, double buy = 10, double sell = 10)
{
    FlowBar bar;
    bar.at = qint64(i) * 1000;
    bar.open = close;
    bar.high = high;
    bar.low = low;
    bar.close = close;
    bar.buy = buy;
    bar.sell = sell;
    return bar;
}

// n alike bars.
inline QList<FlowBar> flatBars(int n, double high = 110, double low = 90, double close = 100, double volume = 10)
{
    QList<FlowBar> bars;
    for (int i = 0; i < n; ++i)
        bars.append(studyBar(i, high, low, close, volume, volume));
    return bars;
}

} // namespace dez::flow::testing
