// Quote, execution and command-channel frames through the trading state merge. The input is
// {"state": the trading read's answer, "frames": [frames in arrival order]}, or one frame alone.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/core/trading/quote_stream_hub.h"
#include "kelvaro_workspace/core/trading/trading_state_merge.h"

#include <QDateTime>
#include <QJsonArray>

using namespace dez;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A still clock, so that the seeds' quote times stay fresh.
    setTimeSource([] { return QDateTime(QDate(2026, 3, 9), QTime(0, 5), Qt::UTC); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parsed = fuzz::jsonInput(data, size);
    if (!parsed)
        return 0;
    const QJsonObject &input = *parsed;
    QJsonObject state = object(input.value(QStringLiteral("state")));
    const QList<QJsonObject> frames = fuzz::framesOf(input, !input.contains(QStringLiteral("state")));
    for (const QJsonObject &frame : frames) {
        const QString login = textValue(state.value(QStringLiteral("login")), QString());
        (void)sameTradingText(frame.value(QStringLiteral("login")), login);
        (void)tradingTimeMillis(object(object(frame.value(QStringLiteral("market"))).value(QStringLiteral("quote")))
                                    .value(QStringLiteral("time")));
        const QJsonArray positions = object(frame.value(QStringLiteral("market"))).value(QStringLiteral("positions")).toArray();
        const QJsonArray converted = tradingPositions(positions);
        fuzz::expect(converted.size() <= positions.size(), "positions grew in conversion");
        // The frame as the stream's reader gives it to the merge, for the state's own key.
        const QuoteStreamKey key{login, textValue(state.value(QStringLiteral("server")), QString()), QString(),
                                 textValue(object(object(frame.value(QStringLiteral("market"))).value(QStringLiteral("quote")))
                                               .value(QStringLiteral("symbol")),
                                           QString())};
        if (const auto read = readTradingFrame(frame, key, 0)) {
            if (const auto merged = mergeTradingFrame(state, *read))
                state = *merged;
        }
        const QJsonValue execution = frame.value(QStringLiteral("execution"));
        if (execution.isObject())
            state = mergeTradingExecution(state, execution.toObject(), frame.value(QStringLiteral("serverTime")));
        const QList<QJsonObject> history = objects(state.value(QStringLiteral("history")));
        for (qsizetype i = 1; i < history.size() && i < 64; ++i) {
            (void)advanceTradingOrder(history[i - 1], history[i]);
            (void)pendingTradingStatus(history[i].value(QStringLiteral("status")));
            (void)finalTradingStatus(history[i].value(QStringLiteral("status")));
        }
    }
    return 0;
}
