// Chart-price frames through the live candle builder, over a history of candles. The input is
// {"instrument", "timeframe", "rawLastTime", "history": [candles], "frames": [price frames]}, or one
// frame alone (for XAUUSD on M5 without history).
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/chart_data/chart_live_price.h"

#include <QJsonArray>

using namespace dez;

// Replays the frames in order over a history that is fixed before the first one, and asks for the
// resulting candles after every frame, whether or not it was a price.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parsed = fuzz::jsonInput(data, size);
    if (!parsed)
        return 0;
    const QJsonObject &input = *parsed;
    const QString instrument = textValue(input.value(QStringLiteral("instrument")), QStringLiteral("XAUUSD"));
    const QString timeframe = textValue(input.value(QStringLiteral("timeframe")), QStringLiteral("M5"));
    const double rawLastTime = number(input.value(QStringLiteral("rawLastTime"))).value_or(0);
    QList<Bar> history;
    for (const QJsonObject &map : objects(input.value(QStringLiteral("history")))) {
        // Candles that cannot be read are dropped, so the size check below counts accepted ones
        // only.
        if (const auto bar = Bar::read(map)) {
            // An empty second read also differs from the first, so a refusal fails too.
            fuzz::expect(Bar::read(bar->json()) == bar, "a candle does not read back as itself");
            history.append(*bar);
        }
    }
    const QList<QJsonObject> frames = fuzz::framesOf(input);
    // Declared outside the loop, so each frame meets the state earlier ones left.
    ChartLivePrice live;
    for (const QJsonObject &frame : frames) {
        (void)chartPriceTime(frame.value(QStringLiteral("time")));
        if (const auto tick = ChartPriceTick::read(frame, instrument)) {
            live.add(*tick);
            // last() needs a non-empty list. The price passed is the midpoint: bid 2650 and ask
            // 2652 give 2651.
            if (!history.isEmpty()) {
                const Bar &last = history.last();
                (void)chartLiveBar(last, std::nullopt, timeframe, rawLastTime, (tick->bid + tick->ask) / 2, tick->time);
            }
        } else if (frame.value(QStringLiteral("type")).toString() == u"rest") {
            live.rest();
        }
        const QList<Bar> bars = live.bars(history, timeframe, rawLastTime);
        // Three history candles allow at most four here, and an empty history at most one.
        fuzz::expect(bars.size() <= history.size() + 1, "the live candle added more than one candle");
    }
    return 0;
}
