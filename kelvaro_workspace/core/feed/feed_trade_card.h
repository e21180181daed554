#pragma once

#include "kelvaro_workspace/core/feed/feed_text.h"
#include "kelvaro_workspace/core/feed/feed_trade.h"

#include <QList>
#include <QString>

#include <optional>

namespace dez {

// What the verified trade card shows of a trade, apart from how it is drawn.

// Open: accent without a move (or a move of exactly 0), else win or loss by its sign.
// Closed: win, loss, or muted for an even or unknown result.
FeedTone feedTradeTone(const FeedTrade &trade);
// "feed-trade-live", or "feed-trade-" and the result ("closed" when it is unknown).
QString feedTradeKey(const FeedTrade &trade);
// "LIVE" or "PAUSED" for an open trade; "WIN", "LOSS", "EVEN" or "CLOSED".
QString feedTradeBandWord(const FeedTrade &trade);

struct FeedTradeCell {
    QString label;
    QString value;
    FeedTone tone;
    friend bool operator==(const FeedTradeCell &, const FeedTradeCell &) = default;
};
QList<FeedTradeCell> feedTradeCells(const FeedTrade &trade);
// All cells in one row in a window of 560 or more, or with at most two cells; else two a row.
int feedTradeCellsPerRow(qsizetype cells, int windowWidth);

// Where the entry and the last price lie between stop (0) and target (1).
struct FeedTradeTrack {
    double entry = 0;
    double now = 0;
    friend bool operator==(const FeedTradeTrack &, const FeedTradeTrack &) = default;
};
// Only for an open trade with price, stop and target whose entry lies strictly between them.
std::optional<FeedTradeTrack> feedTradeTrack(const FeedTrade &trade);

// How fresh a reading is: "a moment ago", "5 min ago", "3 h ago", "2 d ago", else "a while ago".
QString feedSince(qint64 millis);

enum class FeedTradeNote { none, calledLive, lastReading, following };
FeedTradeNote feedTradeNote(const FeedTrade &trade);
QString feedTradeNoteText(const FeedTrade &trade);

} // namespace dez
