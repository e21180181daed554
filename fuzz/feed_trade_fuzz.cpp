// A feed post's verified trade, read from any JSON value, and the number texts of what it read. A
// read trade keeps its promises: an entry price above 0, prices above 0 when present, a known result.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/feed/feed_trade.h"

#include <cmath>

using namespace dez;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > fuzz::kMaxInput)
        return 0;
    const auto value = api::decodeJson(fuzz::bytes(data, size));
    if (!value)
        return 0;
    for (const QJsonValue &candidate : {*value, QJsonValue(object(*value).value(QStringLiteral("trade")))}) {
        const auto trade = FeedTrade::of(candidate);
        if (!trade)
            continue;
        fuzz::expect(trade->open > 0 && std::isfinite(trade->open), "an entry price not above 0");
        for (const auto &price : {trade->stop, trade->target, trade->price, trade->close})
            fuzz::expect(!price || *price > 0, "a price not above 0");
        fuzz::expect(trade->result.isEmpty() || trade->result == QStringLiteral("win")
                         || trade->result == QStringLiteral("loss") || trade->result == QStringLiteral("even"),
                     "an unknown result");
        if (const auto move = trade->shownMove())
            fuzz::expect(feedMove(*move).endsWith(u'%'), "a move text without its sign of percent");
        if (trade->r)
            (void)feedMultiple(*trade->r);
        if (trade->net)
            (void)feedAmount(*trade->net, trade->currency);
        if (trade->heldSeconds)
            fuzz::expect(!feedHeld(*trade->heldSeconds).startsWith(u'-'), "a negative time held");
        (void)feedPrice(trade->open);
        (void)feedMarketOf(trade->symbol);
        (void)trade->seal();
        fuzz::expect(FeedTrade::of(candidate) == trade, "a second read differs");
    }
    return 0;
}
