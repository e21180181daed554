#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <optional>
#include <variant>

namespace dez {

struct QuoteStreamKey;

// The frames of the trading stream, read once where they arrive. Behind the reader there are
// these records only: identity, sequence and symbol were checked there, against the pipe's key.
//
// Per field: required (the frame is refused without it), optional (std::nullopt when absent or
// null, which the trading state tells apart from an empty value), or passed through (kept as the
// frame wrote it, undefined when absent, for the merge to read tolerantly).

// A "quote" frame.
struct TradingQuoteFrame {
    qint64 sequence = 0; // required: a whole number above the last accepted one
    QString login;       // required: the key's login (a number written as that text counts)
    QString server;      // required: the key's server
    QString symbol;      // required: market.quote.symbol, the key's symbol
    std::optional<qint64> timeMs; // optional: market.quote.time in epoch milliseconds; none when it does not parse
    QJsonObject quote;   // passed through: market.quote (an empty map when it is no map)
    QJsonObject spec;    // passed through: market.spec
    std::optional<QJsonValue> account;          // optional: market.account
    std::optional<QJsonValue> orders;           // optional: market.orders
    std::optional<QJsonValue> pendingControls;  // optional: market.pendingControls
    std::optional<QJsonValue> positionControls; // optional: market.positionControls
    // Optional: market.positions when it is a list, already as the trading state keeps them
    // (converted once, on the reader's worker for a long frame, and shared by every screen).
    std::optional<QJsonArray> positions;
    QJsonValue serverTime; // passed through
    QJsonValue ready;      // passed through
    QJsonValue transport;  // passed through
    QJsonValue generation; // passed through: the compact terminal's view generation
};

// An "execution" frame.
struct TradingExecutionFrame {
    qint64 sequence = 0;
    QString login;
    QString server;
    QJsonObject execution; // required: a map whose "history" is a list; the rest passed through
    QJsonValue serverTime; // passed through
    QJsonValue generation; // passed through
};

using TradingFrame = std::variant<TradingQuoteFrame, TradingExecutionFrame>;

// The frame when the pipe of `key` accepts it after the sequence number `lastSequence`: a text of
// at most kLongestTradingFrame characters holding a JSON map, a "quote" or "execution" of the
// key's login and server with a higher whole sequence number, an execution with a history list,
// a quote of the key's symbol. None for anything else (never throws).
std::optional<TradingFrame> readTradingFrame(QStringView text, const QuoteStreamKey &key, qint64 lastSequence);

// The same for a frame already decoded from JSON (the size cap is the caller's).
std::optional<TradingFrame> readTradingFrame(const QJsonObject &map, const QuoteStreamKey &key, qint64 lastSequence);

// The sequence number of either record.
qint64 tradingFrameSequence(const TradingFrame &frame);

} // namespace dez
