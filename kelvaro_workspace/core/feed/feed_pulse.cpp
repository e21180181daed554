/*
 * Works out what the feed page shows around its posts: the counters, the start tiles, the votes
 * per market, the open trades and the markets named most. Each function reads only the list it is
 * given and keeps nothing between calls, so the figures cover the loaded posts and not the whole
 * feed. feedSentiment and feedTrending tally alike: a list of totals, a hash from symbol to place
 * in that list, then pulseSortBySymbol and a cut to the first few.
 */
#include "kelvaro_workspace/core/feed/feed_pulse.h"

#include "kelvaro_workspace/core/feed/feed_pnl.h"
#include "kelvaro_workspace/core/feed/feed_text.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

// Material icon code points of the counters and the start tiles.
constexpr char32_t kPulsePostsGlyph = 0xE0CB;    // chat_bubble_outline
constexpr char32_t kPulseLiveGlyph = 0xEA0B;     // bolt
constexpr char32_t kPulseVerifiedGlyph = 0xEF76; // verified
constexpr char32_t kPulseLikesGlyph = 0xE87D;    // favorite
constexpr char32_t kPulseRepliesGlyph = 0xE0B7;  // chat
constexpr char32_t kStartPnlGlyph = 0xE6E1;      // show_chart
constexpr char32_t kStartPositionGlyph = 0xE157; // link
constexpr char32_t kStartResultGlyph = 0xEA23;   // emoji_events
constexpr char32_t kStartIdeaGlyph = 0xE0F0;     // lightbulb
constexpr char32_t kStartQuestionGlyph = 0xE8FD; // help_outline

// Counts per symbol in the order they first appeared, so ties sort on the text alone.
template <typename Value>
void pulseSortBySymbol(QList<std::pair<QString, Value>> &list, auto weight)
{
    // Heavier entries come first, then the smaller text: EUR_USD 3, XAU_USD 5, BTC_USD 3 becomes
    // XAU_USD, BTC_USD, EUR_USD. The callers enter each symbol once, so no two entries are fully
    // equal.
    std::stable_sort(list.begin(), list.end(), [&weight](const auto &a, const auto &b) {
        const auto wa = weight(a.second);
        const auto wb = weight(b.second);
        if (wa != wb)
            return wa > wb;
        return a.first < b.first; // QString compares UTF-16 code units
    });
}

} // namespace

QString feedCounted(qint64 count, const QString &singular, const QString &plural)
{
    return QString::number(count) + u' ' + (count == 1 ? singular : plural);
}

FeedPulse::FeedPulse(const QList<QJsonObject> &list, bool more, bool pnlOn, bool tradesOn)
    : posts(list.size())
    , more(more)
{
    // Likes and replies are summed over all posts; the two flags only decide whether trades and
    // P&L are looked at.
    for (const QJsonObject &post : list) {
        likes += feedCount(post, QStringLiteral("likeCount"));
        replies += feedCount(post, QStringLiteral("commentCount"));
        // Stays empty when trades are off. A post with both a trade and a P&L then reaches the P&L
        // branch and can count as shared.
        std::optional<FeedTrade> trade;
        if (tradesOn)
            trade = FeedTrade::of(post.value(QLatin1String("trade")));
        // A closed trade with a result other than these three words counts nowhere, as the P&L
        // branch belongs to posts without a trade.
        if (trade) {
            if (trade->isOpen)
                ++live;
            else if (trade->result == u"win")
                ++wins;
            else if (trade->result == u"loss")
                ++losses;
            else if (trade->result == u"even")
                ++evens;
        } else if (pnlOn && FeedPnl::of(post.value(QLatin1String("pnl")))) {
            ++shared;
        }
    }
}

// The order of the blocks is the order of importance, since only the first three counters survive
// the cut at the end.
QList<FeedCounter> FeedPulse::counters(bool compact) const
{
    QList<FeedCounter> all;
    if (posts > 0) {
        // With more pages to come the number is a lower bound and the word stays plural, even for
        // one post: "1+ posts".
        const QString text = more ? QString::number(posts) + QStringLiteral("+ posts")
                                  : feedCounted(posts, QStringLiteral("post"), QStringLiteral("posts"));
        all.append({kPulsePostsGlyph, QStringLiteral("posts"), text});
    }
    if (live > 0) {
        // The compact form drops the noun: "3 live trades" becomes "3 live".
        all.append({kPulseLiveGlyph, QStringLiteral("live"),
                    compact ? QString::number(live) + QStringLiteral(" live")
                            : feedCounted(live, QStringLiteral("live trade"), QStringLiteral("live trades"))});
    }
    if (const qint64 results = verified(); results > 0) {
        all.append({kPulseVerifiedGlyph, QStringLiteral("results"),
                    compact ? QString::number(results) + QStringLiteral(" verified")
                            : feedCounted(results, QStringLiteral("verified result"), QStringLiteral("verified results"))});
    }
    if (likes > 0)
        all.append({kPulseLikesGlyph, QStringLiteral("likes"), feedCounted(likes, QStringLiteral("like"), QStringLiteral("likes"))});
    if (replies > 0) {
        all.append({kPulseRepliesGlyph, QStringLiteral("replies"),
                    feedCounted(replies, QStringLiteral("reply"), QStringLiteral("replies"))});
    }
    // With posts, live trades, results and likes all above 0 the likes are dropped; without live
    // trades and results there is room for likes and replies. A shorter list is returned whole.
    return all.mid(0, 3);
}

// Gives two to five tiles: the idea and the question are there whatever the flags say, P&L adds
// one and trades add two. Tiles may share a topic, as the position and the idea do; the last field
// then tells the composer what to attach first.
QList<FeedStart> feedStarts(bool levels, bool pnlOn, bool tradesOn)
{
    QList<FeedStart> starts;
    if (pnlOn) {
        starts.append({QStringLiteral("pnl"), kStartPnlGlyph, 0xFF0A9D78, QStringLiteral("Share my P&L"),
                       QStringLiteral("Today, this month or all time"), QStringLiteral("journal"), QStringLiteral("pnl")});
    }
    if (tradesOn) {
        starts.append({QStringLiteral("position"), kStartPositionGlyph, 0xFF7B3FE4, QStringLiteral("Link my open position"),
                       QStringLiteral("Dez follows it live"), QStringLiteral("idea"), QStringLiteral("trade")});
        starts.append({QStringLiteral("result"), kStartResultGlyph, 0xFFD9732B, QStringLiteral("Share a win or a loss"),
                       QStringLiteral("A closed trade, verified"), QStringLiteral("journal"), QStringLiteral("trade")});
    }
    // `levels` changes only the hint; the tile opens the same topic either way.
    starts.append({QStringLiteral("idea"), kStartIdeaGlyph, 0xFF2864ED, QStringLiteral("Post an idea"),
                   levels ? QStringLiteral("Direction, entry, stop, target") : QStringLiteral("What you see in the market"),
                   QStringLiteral("idea"), QString()});
    starts.append({QStringLiteral("question"), kStartQuestionGlyph, 0xFFBF8A39, QStringLiteral("Ask a question"),
                   QStringLiteral("Members answer"), QStringLiteral("question"), QString()});
    return starts;
}

QList<FeedMarketVotes> feedSentiment(const QList<QJsonObject> &posts, int most)
{
    QList<std::pair<QString, std::pair<qint64, qint64>>> totals;
    // Holds places in `totals` instead of pointers, because appending may move the entries.
    QHash<QString, qsizetype> at;
    for (const QJsonObject &post : posts) {
        const QString symbol = feedText(post, QStringLiteral("symbol"));
        if (symbol.isEmpty() || feedText(post, QStringLiteral("topic")) != u"idea")
            continue;
        const qint64 bulls = feedCount(post, QStringLiteral("bullCount"));
        const qint64 bears = feedCount(post, QStringLiteral("bearCount"));
        // A post without votes is skipped, so a market nobody voted on does not appear with zeros.
        if (bulls + bears <= 0)
            continue;
        const auto found = at.constFind(symbol);
        if (found == at.constEnd()) {
            // The size before the append is the place the new entry is about to take.
            at.insert(symbol, totals.size());
            totals.append({symbol, {bulls, bears}});
        } else {
            totals[*found].second.first += bulls;
            totals[*found].second.second += bears;
        }
    }
    // Sorted by bulls and bears together: 3 against 4 comes before 6 against 0.
    pulseSortBySymbol(totals, [](const std::pair<qint64, qint64> &votes) { return votes.first + votes.second; });
    QList<FeedMarketVotes> result;
    for (const auto &entry : std::as_const(totals)) {
        // Checked before appending, so a limit of 0 or less gives an empty list.
        if (result.size() >= most)
            break;
        result.append({entry.first, entry.second.first, entry.second.second});
    }
    return result;
}

qint64 feedBullishPercent(qint64 bulls, qint64 bears)
{
    const qint64 all = bulls + bears;
    // Without votes the answer is 0, which also avoids dividing by zero.
    if (all <= 0)
        return 0;
    // Worked out in floating point to keep the fraction for rounding: 1 of 8 is 12.5 and gives 13,
    // 2 of 3 gives 67.
    return qint64(std::round(100.0 * double(bulls) / double(all)));
}

// Takes no flag for trades, unlike FeedPulse: with trades switched off this list can hold entries
// while FeedPulse::live is 0.
QList<FeedLiveTrade> feedLiveTrades(const QList<QJsonObject> &posts)
{
    QList<FeedLiveTrade> live;
    for (const QJsonObject &post : posts) {
        if (const auto trade = FeedTrade::of(post.value(QLatin1String("trade"))); trade && trade->isOpen)
            live.append({post, *trade});
    }
    return live;
}

// Counts posts and not votes, and takes any topic, so a question about a market weighs as much as
// an idea.
QList<std::pair<QString, qint64>> feedTrending(const QList<QJsonObject> &posts)
{
    QList<std::pair<QString, qint64>> counts;
    QHash<QString, qsizetype> at;
    for (const QJsonObject &post : posts) {
        const QString symbol = feedText(post, QStringLiteral("symbol"));
        if (symbol.isEmpty())
            continue;
        const auto found = at.constFind(symbol);
        if (found == at.constEnd()) {
            at.insert(symbol, counts.size());
            counts.append({symbol, 1});
        } else {
            ++counts[*found].second;
        }
    }
    // The sort must come before the cut, or the first five symbols seen would win instead of the
    // five largest.
    pulseSortBySymbol(counts, [](qint64 count) { return count; });
    return counts.mid(0, 5);
}

} // namespace dez
