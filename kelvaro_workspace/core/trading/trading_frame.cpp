/*
 * Turns one stream message into a typed quote or execution record, or refuses it with nullopt. The
 * text overload checks length and JSON shape, then hands the map to the other overload, which
 * checks kind, login, server and sequence before it reads a body. No state is kept here, so the
 * caller must supply the last accepted sequence each time.
 */
#include "kelvaro_workspace/core/trading/trading_frame.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/trading/quote_stream_hub.h"
#include "kelvaro_workspace/core/trading/trading_state_merge.h"

#include <QJsonDocument>

namespace dez {

namespace {
// Null and undefined both become nullopt, while an empty list stays a value: in mergeTradingQuote,
// orders of [] replace the held ones and null keeps them.
std::optional<QJsonValue> present(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value;
}
} // namespace

std::optional<TradingFrame> readTradingFrame(const QJsonObject &map, const QuoteStreamKey &key, qint64 lastSequence)
{
    const QJsonValue type = map.value(u"type");
    const bool execution = type == QJsonValue(QStringLiteral("execution"));
    if (!execution && type != QJsonValue(QStringLiteral("quote")))
        return std::nullopt;
    if (!sameTradingText(map.value(u"login"), key.login) || !sameTradingText(map.value(u"server"), key.server))
        return std::nullopt;
    // Qt reads 7.0 as the whole number 7; a fraction such as 7.5 stays real and is refused.
    const QJsonValue sequence = map.value(u"sequence");
    // With lastSequence 7, a repeated 7 or a late 6 is refused; 8 passes, and so does 12, as gaps
    // are allowed.
    if (!isJsonInteger(sequence) || sequence.toInteger() <= lastSequence)
        return std::nullopt;

    if (execution) {
        const QJsonObject body = object(map.value(u"execution"));
        if (!body.value(u"history").isArray())
            return std::nullopt;
        return TradingExecutionFrame{sequence.toInteger(), key.login,  key.server, body, map.value(u"serverTime"),
                                     map.value(u"generation")};
    }
    const QJsonObject market = object(map.value(u"market"));
    const QJsonObject quote = object(market.value(u"quote"));
    const QJsonValue symbol = quote.value(u"symbol");
    // Unlike the login, a symbol written as a number is refused.
    if (!symbol.isString() || symbol.toString() != key.symbol)
        return std::nullopt;
    TradingQuoteFrame frame;
    frame.sequence = sequence.toInteger();
    frame.login = key.login;
    frame.server = key.server;
    frame.symbol = key.symbol;
    // An unreadable time does not refuse the frame here; mergeTradingQuote does that later.
    frame.timeMs = tradingTimeMillis(quote.value(u"time"));
    frame.quote = quote;
    frame.spec = object(market.value(u"spec"));
    frame.account = present(market.value(u"account"));
    frame.orders = present(market.value(u"orders"));
    frame.pendingControls = present(market.value(u"pendingControls"));
    frame.positionControls = present(market.value(u"positionControls"));
    const QJsonValue positions = market.value(u"positions");
    if (positions.isArray())
        frame.positions = tradingPositions(positions.toArray());
    frame.serverTime = map.value(u"serverTime");
    frame.ready = map.value(u"ready");
    frame.transport = map.value(u"transport");
    frame.generation = map.value(u"generation");
    return frame;
}

std::optional<TradingFrame> readTradingFrame(QStringView text, const QuoteStreamKey &key, qint64 lastSequence)
{
    if (text.size() > kLongestTradingFrame)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    // Malformed text gives a null document, so this test covers parse failures as well as
    // top-level lists.
    if (!doc.isObject())
        return std::nullopt;
    return readTradingFrame(doc.object(), key, lastSequence);
}

qint64 tradingFrameSequence(const TradingFrame &frame)
{
    // Each alternative of the variant needs a sequence member for this to compile.
    return std::visit([](const auto &f) { return f.sequence; }, frame);
}

} // namespace dez
