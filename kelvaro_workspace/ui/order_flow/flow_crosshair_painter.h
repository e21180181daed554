#pragma once

#include "kelvaro_workspace/core/order_flow/flow_layout.h"

#include <QJsonObject>
#include <QPointF>

#include <optional>

class QPainter;

namespace dez::flow {

// The top layer of an order-flow chart: the readout of the bar under the cursor (or of the newest
// one), the vertical line and time at the shared cursor, and, on the chart under the pointer, the
// horizontal line, its price and a tooltip naming the bubble or the resting size there.
class FlowCrosshairPainter {
public:
    struct Inputs {
        bool small = false;
        std::optional<double> cursor;
        bool dark = true;
        QJsonObject snapshot;
        std::optional<QPointF> crosshair;
        FlowLayout layout;
        QString mode;
        const FlowSeries *series = nullptr;
        FlowSettings settings;
    };
    explicit FlowCrosshairPainter(Inputs inputs);

    void paint(QPainter &canvas);
    // The readout's items, text and colour, in order.
    QList<std::pair<QString, QColor>> readout() const;
    // The tooltip's text at the crosshair, none when there is none.
    std::optional<QString> tooltip() const;

private:
    std::optional<FlowBar> readoutBar() const;

    Inputs m_in;
};

} // namespace dez::flow
