// The published trader card of a trader's profile answer: the input is the card map. Whether or not
// it is readable, every figure is read; the values must keep the card's own bounds whatever the map holds.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/social/trader_card.h"

#include <cmath>

using namespace dez;

// Every optional figure below may be absent; only a figure that is given is held to its bounds.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto input = fuzz::jsonInput(data, size);
    if (!input)
        return 0;
    (void)TraderCard::readable(*input);
    // Built whatever readable() said, since that answer is dropped, so the checks below must hold
    // for an unreadable map too.
    const TraderCard card = TraderCard::published(*input);
    fuzz::expect(card.month().isValid() && card.month().day() == 1, "a card without a month");
    // A month is whole or empty: a March card has 31 days or none, and 30 would fail.
    fuzz::expect(card.days().isEmpty() || card.days().size() == card.month().daysInMonth(), "days beyond the month");
    // Asked as two comparisons that must both be true, so a NaN result fails as well.
    for (const TraderDay &day : card.days())
        fuzz::expect(day.result >= -1 && day.result <= 1, "a day result out of range");
    fuzz::expect(card.markets().size() <= 4, "more than four markets");
    for (const TraderMarket &market : card.markets())
        fuzz::expect(!market.symbol.isEmpty() && market.share >= 0 && market.share <= 1, "a market out of bounds");
    // Unlike days and markets, the hours may not be empty: even a card from an empty map needs all
    // 24.
    fuzz::expect(card.hours().size() == 24, "not 24 hours");
    if (const auto hour = card.busiestHour())
        fuzz::expect(*hour >= 0 && *hour < 24, "a busiest hour out of the day");
    if (const auto &curve = card.curve()) {
        fuzz::expect(curve->size() >= 2, "a curve of one point");
        for (double point : *curve)
            fuzz::expect(point >= -1 && point <= 1, "a curve point out of range");
    }
    for (const auto share : {card.automatedShare(), card.buyShare()})
        fuzz::expect(!share || (*share >= 0 && *share <= 1), "a share out of range");
    (void)card.style();
    (void)card.trades();
    (void)card.winRate();
    (void)card.tradingDays();
    (void)card.bestStreak();
    (void)card.pnl();
    (void)card.balance();
    (void)card.broker();
    (void)card.real();
    if (const auto checked = card.checkedAt())
        fuzz::expect(checked->isValid(), "an invalid check time");
    // Nine badges with "member" first are expected whatever the card holds, so a new badge needs
    // this count changed.
    const QList<TraderBadge> badges = card.badges(std::nullopt, 0);
    fuzz::expect(badges.size() == 9 && badges.first().id == u"member", "the badges lost their order");
    return 0;
}
