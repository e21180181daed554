/*
 * Derives from a FeedTrade what its card shows: tone, key, band word, cells, track and note. The
 * functions that take a trade branch on isOpen, since an open trade is judged by its current move
 * and a closed one by its stored result. None of them changes the trade or keeps state. Only
 * feedSince reads the clock, and feedTradeNoteText reaches it just for a stale open trade.
 */
#include "kelvaro_workspace/core/feed/feed_trade_card.h"

#include "kelvaro_workspace/core/base/time_source.h"

#include <algorithm>

namespace dez {

FeedTone feedTradeTone(const FeedTrade &trade)
{
    if (trade.isOpen) {
        const auto move = trade.shownMove();
        if (!move || *move == 0)
            return FeedTone::accent;
        return *move > 0 ? FeedTone::win : FeedTone::loss;
    }
    // The move plays no part once a trade is closed: a result of "win" with a move of -3 still
    // gives the win tone.
    if (trade.result == u"win")
        return FeedTone::win;
    if (trade.result == u"loss")
        return FeedTone::loss;
    return FeedTone::muted;
}

QString feedTradeKey(const FeedTrade &trade)
{
    if (trade.isOpen)
        return QStringLiteral("feed-trade-live");
    return QStringLiteral("feed-trade-") + (trade.result.isEmpty() ? QStringLiteral("closed") : trade.result);
}

QString feedTradeBandWord(const FeedTrade &trade)
{
    if (trade.isOpen)
        return trade.stale ? QStringLiteral("PAUSED") : QStringLiteral("LIVE");
    return trade.result.isEmpty() ? QStringLiteral("CLOSED") : trade.result.toUpper();
}

QList<FeedTradeCell> feedTradeCells(const FeedTrade &trade)
{
    const QString none = QStringLiteral("\u2014");
    QList<FeedTradeCell> cells{{QStringLiteral("Entry"), feedPrice(trade.open), FeedTone::ink}};
    // An open trade has four cells whatever is missing: an unknown price shows a dash, an unset
    // stop or target the word "None". A closed trade has two to four, as "Held" and "Result"
    // appear only with a value.
    if (trade.isOpen) {
        cells.append({QStringLiteral("Now"), trade.price ? feedPrice(*trade.price) : none, FeedTone::ink});
        cells.append(trade.stop ? FeedTradeCell{QStringLiteral("Stop"), feedPrice(*trade.stop), FeedTone::loss}
                                : FeedTradeCell{QStringLiteral("Stop"), QStringLiteral("None"), FeedTone::muted});
        cells.append(trade.target ? FeedTradeCell{QStringLiteral("Target"), feedPrice(*trade.target), FeedTone::win}
                                  : FeedTradeCell{QStringLiteral("Target"), QStringLiteral("None"), FeedTone::muted});
        return cells;
    }
    cells.append({QStringLiteral("Exit"), trade.close ? feedPrice(*trade.close) : none, FeedTone::ink});
    if (trade.heldSeconds)
        cells.append({QStringLiteral("Held"), feedHeld(*trade.heldSeconds), FeedTone::ink});
    if (trade.net) {
        // A net of exactly 0 is still a known result, so it gets its cell, but in the neutral ink
        // tone.
        const FeedTone tone = *trade.net > 0 ? FeedTone::win : *trade.net < 0 ? FeedTone::loss : FeedTone::ink;
        cells.append({QStringLiteral("Result"), feedAmount(*trade.net, trade.currency), tone});
    }
    return cells;
}

int feedTradeCellsPerRow(qsizetype cells, int windowWidth)
{
    // The lower bound of 1 keeps the answer usable as a column count or divisor even when there
    // are no cells.
    if (windowWidth >= 560 || cells <= 2)
        return int(std::max<qsizetype>(cells, 1));
    return 2;
}

std::optional<FeedTradeTrack> feedTradeTrack(const FeedTrade &trade)
{
    if (!trade.isOpen || !trade.price || !trade.stop || !trade.target)
        return std::nullopt;
    const double stop = *trade.stop;
    const double target = *trade.target;
    // The strict comparisons also rule out a span of 0, so the division in along is defined, and
    // they keep the entry between 0 and 1 without a clamp.
    const bool inside = trade.buy ? stop < trade.open && trade.open < target : target < trade.open && trade.open < stop;
    if (!inside)
        return std::nullopt;
    const double span = trade.buy ? target - stop : stop - target;
    const auto along = [&](double at) { return (trade.buy ? at - stop : stop - at) / span; };
    // The price can run past either end and is held there: a buy at 100 with stop 90 and target
    // 120 has its entry at 10 / 30, and a price of 130 gives 40 / 30, held at 1.
    return FeedTradeTrack{along(trade.open), std::clamp(along(*trade.price), 0.0, 1.0)};
}

QString feedSince(qint64 millis)
{
    const qint64 age = deviceNowMillis() - millis;
    // A time of 0 means no known reading, and a negative age means the reading lies ahead of the
    // device clock; neither gives an age worth showing.
    if (millis <= 0 || age < 0)
        return QStringLiteral("a while ago");
    // Minutes start at 90 s, not 60, and each unit is cut to a whole number, so 119 s still reads
    // "1 min ago".
    if (age < 90000)
        return QStringLiteral("a moment ago");
    if (age < 3600000)
        return QString::number(age / 60000) + QStringLiteral(" min ago");
    if (age < 86400000)
        return QString::number(age / 3600000) + QStringLiteral(" h ago");
    return QString::number(age / 86400000) + QStringLiteral(" d ago");
}

FeedTradeNote feedTradeNote(const FeedTrade &trade)
{
    if (!trade.isOpen)
        return trade.linked ? FeedTradeNote::calledLive : FeedTradeNote::none;
    return trade.stale ? FeedTradeNote::lastReading : FeedTradeNote::following;
}

QString feedTradeNoteText(const FeedTrade &trade)
{
    switch (feedTradeNote(trade)) {
    case FeedTradeNote::calledLive:
        return QStringLiteral("Called live: posted before the result");
    case FeedTradeNote::lastReading:
        return QStringLiteral("Last reading ") + feedSince(trade.checkedAt);
    case FeedTradeNote::following:
        return QStringLiteral("Dez is following this position");
    case FeedTradeNote::none:
        break;
    }
    return QString();
}

} // namespace dez
