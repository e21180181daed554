#pragma once

#include "kelvaro_workspace/core/order_flow/flow_series.h"

#include <QJsonObject>
#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

namespace dez::flow {

// A protocol-2 frame of the order-flow socket read straight from its text: the bars and the heat
// object go into the series' own structures, everything else into small JSON values.
struct FlowFrame {
    // Every field of the frame but "data".
    QJsonObject frame;
    // Every field of the payload but "bars" and "heat".
    QJsonObject data;
    std::vector<FlowBar> bars;
    std::optional<FlowHeatV2> heat;
};

// Reads order-flow frames at memory speed. It gives a frame only when it can take the whole text
// exactly as Qt's reader would and nothing in it would fail to apply; every other text (protocol 1,
// a fault, a value out of range, JSON that Qt reads another way) gives none and is left to the
// controller's Qt reader, which keeps every check and every sentence.
class FlowFrameReader {
public:
    FlowFrameReader();
    ~FlowFrameReader();
    FlowFrameReader(const FlowFrameReader &) = delete;
    FlowFrameReader &operator=(const FlowFrameReader &) = delete;

    std::optional<FlowFrame> read(QStringView text);

private:
    struct Parsers;
    std::unique_ptr<Parsers> m_parsers;
};

} // namespace dez::flow
