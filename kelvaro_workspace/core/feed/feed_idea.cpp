/*
 * Turns the trade-idea fields of a feed post into checked price levels, derives display figures
 * from them, and words a vote count as one line. Parsing refuses a plan unless risk and reward are
 * both positive, so the ratio and bar weights of a parsed idea never divide by zero. An idea built
 * by hand carries no such guarantee.
 */
#include "kelvaro_workspace/core/feed/feed_idea.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/feed/feed_text.h"

#include <algorithm>
#include <cmath>

namespace dez {

std::optional<FeedIdea> FeedIdea::of(const QJsonObject &post)
{
    const QString direction = feedText(post, QStringLiteral("direction"));
    if (direction != u"long" && direction != u"short")
        return std::nullopt;
    const auto entry = number(post.value(QStringLiteral("entry")));
    const auto stop = number(post.value(QStringLiteral("stop")));
    const auto target = number(post.value(QStringLiteral("target")));
    if (!entry || !stop || !target)
        return std::nullopt;
    FeedIdea idea;
    idea.isLong = direction == u"long";
    idea.entry = *entry;
    idea.stop = *stop;
    idea.target = *target;
    idea.timeframe = feedText(post, QStringLiteral("timeframe"));
    // Written as a negation so that NaN, which fails every comparison, is refused too.
    if (!(idea.risk() > 0) || !(idea.reward() > 0))
        return std::nullopt;
    return idea;
}

double FeedIdea::risk() const
{
    return (isLong ? 1 : -1) * (entry - stop);
}

double FeedIdea::reward() const
{
    return (isLong ? 1 : -1) * (target - entry);
}

QString FeedIdea::ratioText() const
{
    const double r = ratio();
    return QStringLiteral("Risk 1 : Reward ") + QString::number(r, 'f', r >= 10 ? 0 : 1);
}

std::pair<int, int> FeedIdea::barWeights() const
{
    // Risk 1 against reward 15 gives 0.0625, raised to 0.08: weights 80 and 920.
    const double f = std::clamp(risk() / (risk() + reward()), 0.08, 0.92);
    return {int(std::lround(f * 1000)), int(std::lround((1 - f) * 1000))};
}

QString feedSentimentSummary(qint64 bulls, qint64 bears)
{
    // Clamped before the sum; otherwise 3 and -3 would count as no votes.
    bulls = std::max<qint64>(0, bulls);
    bears = std::max<qint64>(0, bears);
    if (bulls + bears == 0)
        return QStringLiteral("No votes yet");
    const auto share = std::llround(100.0 * double(bulls) / double(bulls + bears));
    return QString::number(share) + QStringLiteral("% bullish");
}

} // namespace dez
