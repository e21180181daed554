#pragma once

#include "kelvaro_workspace/core/order_flow/flow_series.h"
#include "kelvaro_workspace/core/order_flow/flow_signals.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

namespace dez::flow {

// The fields of a frame besides its payload that the controller reads, as Qt's reader holds them
// (undefined when absent).
struct FlowFrameHead {
    QJsonValue type{QJsonValue::Undefined};
    QJsonValue protocol{QJsonValue::Undefined};
    QJsonValue sequence{QJsonValue::Undefined};
    QJsonValue base{QJsonValue::Undefined};
    QJsonValue mode{QJsonValue::Undefined};

    static FlowFrameHead of(const QJsonObject &frame);
};

// A tape read from a frame's text: its rows as flowTapeRows gives them, and their prints.
struct FlowTapeRead {
    QJsonArray rows;
    QList<FlowTapePrint> prints;
};

// A protocol-2 frame of the order-flow socket read straight from its text: the bars, the heat
// object and the tape go into the engine's own structures, everything else into small JSON values.
struct FlowFrame {
    FlowFrameHead head;
    // Every field of the payload but "bars", "heat" and a "tape" that is a list.
    QJsonObject data;
    std::vector<FlowBar> bars;
    std::optional<FlowHeatV2> heat;
    // That tape.
    std::optional<FlowTapeRead> tape;
    // The text of the payload's "strongLevels" when it is a map: the levels tell a whole number
    // from one written as a real, which the map above no longer does.
    QByteArray strongLevels;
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
