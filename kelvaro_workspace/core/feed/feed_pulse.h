#pragma once

#include "kelvaro_workspace/core/feed/feed_trade.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <utility>

namespace dez {

// The count, a blank and the singular word for exactly 1, else the plural word.
QString feedCounted(qint64 count, const QString &singular, const QString &plural);

// One short counter of the hero banner.
struct FeedCounter {
    char32_t icon = 0;
    QString key;
    QString text;
    friend bool operator==(const FeedCounter &, const FeedCounter &) = default;
};

// The tally of the posts loaded on the page; worked out again on every build, never stored.
struct FeedPulse {
    qint64 posts = 0;
    qint64 live = 0;
    qint64 wins = 0;
    qint64 losses = 0;
    qint64 evens = 0;
    qint64 shared = 0;
    qint64 likes = 0;
    qint64 replies = 0;
    bool more = false;

    FeedPulse() = default;
    // `more`: the page has a next-page cursor. A post with a readable trade never counts its P&L.
    FeedPulse(const QList<QJsonObject> &posts, bool more, bool pnlOn, bool tradesOn);

    qint64 verified() const { return wins + losses + evens + shared; }
    // At most three: posts, live trades, verified results, likes, replies, each when above 0.
    QList<FeedCounter> counters(bool compact) const;
};

// A start tile of the post bar and the compose bar.
struct FeedStart {
    QString id;
    char32_t icon = 0;
    quint32 tone = 0;
    QString title;
    QString hint;
    QString topic; // the composer's post kind
    QString start; // what the composer attaches first: "pnl", "trade" or empty
    friend bool operator==(const FeedStart &, const FeedStart &) = default;
};
QList<FeedStart> feedStarts(bool levels, bool pnlOn, bool tradesOn);

// The bull and bear votes on the ideas about one market.
struct FeedMarketVotes {
    QString symbol;
    qint64 bulls = 0;
    qint64 bears = 0;
    friend bool operator==(const FeedMarketVotes &, const FeedMarketVotes &) = default;
};
// Most votes first, ties by symbol; symbols are taken as written (no case folding).
QList<FeedMarketVotes> feedSentiment(const QList<QJsonObject> &posts, int most = 4);
// The bulls' share of all votes in percent, halves away from zero.
qint64 feedBullishPercent(qint64 bulls, qint64 bears);

// A post with its open trade.
struct FeedLiveTrade {
    QJsonObject post;
    FeedTrade trade;
};
// The posts whose trade is open, in the posts' order, without limit.
QList<FeedLiveTrade> feedLiveTrades(const QList<QJsonObject> &posts);
// The five markets named by the most posts, ties by symbol.
QList<std::pair<QString, qint64>> feedTrending(const QList<QJsonObject> &posts);

} // namespace dez
