#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>

namespace dez {

// A frame of the trading stream, read once where it arrives; the pipes check it and the merges
// fold it in from these fields. Values are kept as the frame wrote them (undefined when absent),
// since absent and empty differ to the trading state.
struct TradingFrame {
    // By "type": "execution", "quote", or anything else (which the merge still reads as a quote).
    enum class Kind { quote, execution, other };

    Kind kind = Kind::other;
    QJsonObject map; // the frame as it came, for the watchers that take it whole
    QJsonValue login;
    QJsonValue server;
    QJsonValue sequence;
    QJsonValue serverTime;

    // An execution: its "execution" map.
    QJsonObject execution;

    // A quote: the parts of its "market" map.
    QJsonObject quote;
    QJsonObject spec;
    QJsonValue symbol;            // the quote's
    std::optional<qint64> timeMs; // the quote's time; none when it does not parse
    QJsonValue account;
    QJsonValue orders;
    QJsonValue pendingControls;
    QJsonValue positionControls;
    std::optional<QJsonArray> positions; // when the market carries a list
    std::optional<QJsonArray> converted; // those positions as the trading state keeps them, once converted
    QJsonValue ready;
    QJsonValue transport;

    static TradingFrame of(const QJsonObject &map);
    // Converts the positions of a quote, so that no merge has to; for the reader's worker.
    void convertPositions();
};

} // namespace dez
