/*
 * Decides whether a post can be shared and builds the small card that stands for it inside a
 * quoting post. The card copies the author and heading fields, shortens the body, then takes side
 * and price levels from one source only: a readable trade first, otherwise a trade idea, otherwise
 * none. Prices are stored as text already formatted by feedPrice.
 */
#include "kelvaro_workspace/core/feed/feed_share.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/feed/feed_idea.h"
#include "kelvaro_workspace/core/feed/feed_text.h"
#include "kelvaro_workspace/core/feed/feed_trade.h"

namespace dez {

namespace {
constexpr qsizetype kQuotedText = 280;
}

// The count's presence decides and not its size, so a post with 0 reposts can be shared, while a
// count written as text cannot.
bool feedShares(const QJsonObject &post)
{
    return number(post.value(u"repostCount")).has_value();
}

QJsonObject feedCardOf(const QJsonObject &post)
{
    QString text = feedText(post, QStringLiteral("body"));
    // Sizes are in UTF-16 units: 279 letters followed by an emoji would be cut through the emoji,
    // so 279 units are kept and not 280.
    if (text.size() > kQuotedText) {
        text.truncate(kQuotedText);
        // Half of a character pair would make the text unreadable where it is shown.
        if (text.back().isHighSurrogate())
            text.chop(1);
    }
    QJsonObject card{
        {QStringLiteral("postId"), feedText(post, QStringLiteral("id"))},
        {QStringLiteral("authorId"), feedAuthorId(post)},
        {QStringLiteral("author"), feedText(post, QStringLiteral("author"))},
        {QStringLiteral("authorPhoto"), post.value(u"authorPhoto")},
        {QStringLiteral("authorAvatar"), feedAvatarWord(post)},
        {QStringLiteral("authorBadge"), post.value(u"authorBadge")},
        {QStringLiteral("topic"), feedText(post, QStringLiteral("topic"))},
        {QStringLiteral("symbol"), feedText(post, QStringLiteral("symbol"))},
        {QStringLiteral("title"), feedText(post, QStringLiteral("title"))},
        {QStringLiteral("text"), text},
        {QStringLiteral("createdAt"), post.value(u"createdAt")},
    };
    // Trade and idea are never mixed: a trade without a target leaves the target out even when the
    // post's idea has one, and its timeframe stays empty. "verified" is true just when a trade was
    // read.
    const auto trade = FeedTrade::of(post.value(u"trade"));
    QString timeframe;
    if (trade) {
        card.insert(QStringLiteral("direction"), trade->buy ? QStringLiteral("long") : QStringLiteral("short"));
        card.insert(QStringLiteral("entry"), feedPrice(trade->open));
        if (trade->stop)
            card.insert(QStringLiteral("stop"), feedPrice(*trade->stop));
        if (trade->target)
            card.insert(QStringLiteral("target"), feedPrice(*trade->target));
    } else if (const auto idea = FeedIdea::of(post)) {
        card.insert(QStringLiteral("direction"), idea->isLong ? QStringLiteral("long") : QStringLiteral("short"));
        card.insert(QStringLiteral("entry"), feedPrice(idea->entry));
        card.insert(QStringLiteral("stop"), feedPrice(idea->stop));
        card.insert(QStringLiteral("target"), feedPrice(idea->target));
        timeframe = idea->timeframe;
    }
    card.insert(QStringLiteral("timeframe"), timeframe);
    card.insert(QStringLiteral("verified"), trade.has_value());
    // Absent keys stay absent rather than null, as the server's own quote maps.
    for (const char *key : {"authorPhoto", "authorBadge", "createdAt"}) {
        if (card.value(QLatin1String(key)).isUndefined())
            card.remove(QLatin1String(key));
    }
    return card;
}

} // namespace dez
