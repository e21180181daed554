/*
 * Turns a day's closed trades into totals, counts and the review's wording. The constructor
 * settles once whether the day is complete, and the money figures and texts depend on that flag;
 * volume alone ignores it. The sign of net decides between a winning and a losing day, and title,
 * message and focus choose their words from that. Nothing is cached, so each call goes through the
 * trades again.
 */
#include "kelvaro_workspace/core/calendar/day_review.h"

#include <algorithm>

namespace dez {

// The check reads m_trades, not the parameter, which has been moved from by then. This relies on
// m_trades being declared before m_complete, since members are initialised in declaration order.
// An empty list passes all_of, so a day without trades is complete if the caller says so.
DayReview::DayReview(QList<Trade> trades, bool complete)
    : m_trades(std::move(trades))
    , m_complete(complete && std::all_of(m_trades.cbegin(), m_trades.cend(), [](const Trade &t) { return t.hasResult(); }))
{
}

std::optional<double> DayReview::net() const
{
    // Completeness guarantees that every trade has a result, which makes the unchecked dereference
    // below valid.
    if (!m_complete)
        return std::nullopt;
    double sum = 0;
    for (const Trade &trade : m_trades)
        sum += *trade.result();
    return sum;
}

bool DayReview::winning() const
{
    // An incomplete day has no net and counts as 0 here, so it is neither winning nor losing.
    return !m_trades.isEmpty() && net().value_or(0) > 0;
}

bool DayReview::losing() const
{
    return !m_trades.isEmpty() && net().value_or(0) < 0;
}

int DayReview::wins() const
{
    if (!m_complete)
        return 0;
    return int(std::count_if(m_trades.cbegin(), m_trades.cend(), [](const Trade &t) { return *t.result() > 0; }));
}

int DayReview::losses() const
{
    if (!m_complete)
        return 0;
    return int(std::count_if(m_trades.cbegin(), m_trades.cend(), [](const Trade &t) { return *t.result() < 0; }));
}

int DayReview::flat() const
{
    if (!m_complete)
        return 0;
    // What remains are the trades with a result of exactly zero: 3 trades with 1 win and 1 loss
    // leave 1.
    return int(m_trades.size()) - wins() - losses();
}

std::optional<double> DayReview::winRate() const
{
    if (!m_complete || m_trades.isEmpty())
        return std::nullopt;
    // Flat trades stay in the divisor: 1 win, 1 loss and 1 flat give 33.3, not 50.
    return double(wins()) / double(m_trades.size()) * 100;
}

std::optional<double> DayReview::volume() const
{
    double sum = 0;
    for (const Trade &trade : m_trades) {
        // One trade without lots voids the whole sum, so a partial volume is never shown as the
        // total.
        if (!trade.lots)
            return std::nullopt;
        sum += *trade.lots;
    }
    return sum;
}

QString DayReview::title() const
{
    // Has to be tested first: an incomplete day is neither winning nor losing and would otherwise
    // end up as "A balanced day".
    if (!m_complete)
        return QStringLiteral("Review pending");
    if (m_trades.isEmpty())
        return QStringLiteral("A quiet day");
    if (winning())
        return QStringLiteral("Winning Day");
    if (losing())
        return QStringLiteral("A day to reflect");
    return QStringLiteral("A balanced day");
}

QString DayReview::message() const
{
    if (!m_complete)
        return QStringLiteral("Your review will appear when all trades and fees are available.");
    if (m_trades.isEmpty())
        return QStringLiteral("No closed trades on this broker day. Time away can be part of your process.");
    if (winning())
        return QStringLiteral("Enjoy the progress. Record what worked and keep following your trading plan.");
    if (losing())
        return QStringLiteral("One losing day does not define your progress. Take a breath and review your process with kindness.");
    return QStringLiteral("You finished near even. Review execution and costs alongside your trading plan.");
}

QString DayReview::focus() const
{
    if (!m_complete || m_trades.isEmpty())
        return QString();
    QList<Trade> winners;
    QList<Trade> losers;
    for (const Trade &trade : m_trades) {
        const double result = *trade.result();
        if (result > 0)
            winners.append(trade);
        else if (result < 0)
            losers.append(trade);
    }
    // Both lists must be filled, as their sizes are divisors below.
    if (losing() && !winners.isEmpty() && !losers.isEmpty()) {
        double lossSum = 0;
        // Subtracting negative results makes lossSum positive, so the two averages compare by
        // size. With one winner of 10 and one loser of -30, 30 > 10 picks this text; equal
        // averages go on to the largest loss.
        for (const Trade &trade : losers)
            lossSum -= *trade.result();
        double winSum = 0;
        for (const Trade &trade : winners)
            winSum += *trade.result();
        if (lossSum / double(losers.size()) > winSum / double(winners.size()))
            return QStringLiteral("Average losses exceeded average winners today. Compare planned risk with the losses "
                                  "you actually accepted, and journal any difference.");
    }
    if (losing() && !losers.isEmpty()) {
        // The first of equal lowest results is named.
        const Trade largest = *std::min_element(losers.cbegin(), losers.cend(), [](const Trade &a, const Trade &b) {
            return *a.result() < *b.result();
        });
        return QStringLiteral("Start with your largest loss: ") + largest.symbol + QStringLiteral(", ticket #")
            + largest.ticket + QStringLiteral(". Compare its entry, exit and position size with your plan.");
    }
    if (winning())
        return QStringLiteral("Journal the entries and exits that worked, and check how closely your execution matched your plan.");
    return QStringLiteral("Compare your entries and exits with your checklist, then note one process change to test in your next review.");
}

} // namespace dez
