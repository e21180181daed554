// A broker history answer ("trades", "complete", "currency", "warning") as the account overview
// and the trader card read it. Every trade is read, in closing order; the winners and losers are
// the trades with a result above and below zero; each broker day holds the trades of that day; a
// statistic is given only for a complete history, a win rate within 0 to 100 % and a drawdown not
// below zero; the running curve has one point more than the trades when every trade has a result.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/base/performance.h"
#include "kelvaro_workspace/core/social/trader_card.h"

#include <QDate>

using namespace dez;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto input = fuzz::jsonInput(data, size);
    if (!input)
        return 0;
    const Performance performance = Performance::fromJson(*input);
    const QList<Trade> &trades = performance.trades();
    fuzz::expect(trades.size() == objects(input->value(u"trades")).size(), "a trade of the answer left out");
    fuzz::expect(trades == chronologicalTrades(trades), "trades out of closing order");
    qsizetype positive = 0;
    qsizetype negative = 0;
    for (const Trade &trade : trades) {
        const double result = trade.result().value_or(0);
        positive += result > 0;
        negative += result < 0;
        fuzz::expect(trade.hasResult() == (trade.profit && trade.commission && trade.swap), "a result without its parts");
        (void)trade.source();
    }
    fuzz::expect(performance.winners().size() == positive && performance.losers().size() == negative,
                 "winners and losers other than the results say");
    qsizetype inDays = 0;
    for (const Performance::Day &day : performance.days()) {
        fuzz::expect(!day.second.isEmpty(), "a day without trades");
        for (const Trade &trade : day.second)
            fuzz::expect(trade.day == day.first, "a trade on another day");
        inDays += day.second.size();
    }
    fuzz::expect(inDays <= trades.size(), "more trades in the days than in the history");
    fuzz::expect(performance.complete() || (!performance.net() && !performance.winRate() && !performance.drawdown()),
                 "a statistic of an incomplete history");
    if (const auto rate = performance.winRate())
        fuzz::expect(*rate >= 0 && *rate <= 100, "a win rate outside 0 to 100 %");
    if (const auto drawdown = performance.drawdown())
        fuzz::expect(!(*drawdown < 0), "a drawdown below zero");
    if (const auto curve = realizedCurve(trades))
        fuzz::expect(curve->size() == trades.size() + 1 && curve->first() == 0, "a curve without its start or a trade");
    (void)isHistorySyncNotice(performance.warning());
    const TraderCard card(performance, QDate(2026, 3, 1));
    fuzz::expect(card.days().isEmpty() || card.days().size() == 31, "card days beyond the month");
    return 0;
}
