#pragma once

#include "kelvaro_workspace/core/trading/trading_frame.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace dez {

// The trading state of an account is the answer of the trading read, kept current from the
// frames of the trading stream and the command channel by these pure operations.

// The most history rows a trading state keeps.
constexpr int kTradingHistoryRows = 256;
// A quote further than this from the server-corrected clock is not shown.
constexpr qint64 kQuoteFreshnessMs = 15000;

// The positions of a quote frame as the trading state keeps them: each with `id` set to its
// ticket and `type` to "POSITION_TYPE_BUY" when its side is "buy", else "POSITION_TYPE_SELL".
// Pure; safe on any thread.
QJsonArray tradingPositions(const QJsonArray &incoming);

// The trading state after one quote of the trading stream, or none when the quote is not taken
// (another login or server than the state's, a stale or unreadable quote time, a spec of another
// symbol). Staleness is judged here, when the quote is used.
std::optional<QJsonObject> mergeTradingQuote(const QJsonObject &state, const TradingQuoteFrame &frame);
// The trading state with an execution frame folded in; none for another login or server.
std::optional<QJsonObject> mergeTradingExecution(const QJsonObject &state, const TradingExecutionFrame &frame);
// Either of the two.
std::optional<QJsonObject> mergeTradingFrame(const QJsonObject &state, const TradingFrame &frame);

// The trading state with an execution folded in: order history, baskets, risk manager and manual
// trading state. Without a server time (none, or null) the local time stands in.
QJsonObject mergeTradingExecution(const QJsonObject &state, const QJsonObject &execution,
                                  const QJsonValue &serverTime = QJsonValue::Undefined);

// `current` itself, or the newer record of the same order that may replace it. A replacing
// record keeps the client's transport timing of the one it replaces.
QJsonObject advanceTradingOrder(const QJsonObject &current, const QJsonObject &next);

// Order statuses.
bool pendingTradingStatus(const QJsonValue &status); // "checking", "submitted"
bool finalTradingStatus(const QJsonValue &status);   // "filled", "partial", "placed", "applied", "rejected"

// A login or server of a frame against the one expected: equal texts, or a number written as that
// text (broker logins are numbers to some servers).
bool sameTradingText(const QJsonValue &value, const QString &text);

// Epoch milliseconds of an ISO 8601 date and time read with textValue; none when it does not parse.
std::optional<qint64> tradingTimeMillis(const QJsonValue &value);

} // namespace dez
