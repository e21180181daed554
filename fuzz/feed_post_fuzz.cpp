// A feed post's author texts, trade idea and verified profit-and-loss summary, read from any JSON
// value. What was read keeps its promises: a sound idea's risk and reward above 0, a known period
// and result, counts not below 0, a picture path only under the creators' folder; the card a
// quoting post carries of it holds at most 280 characters of its text, never half a pair.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/feed/feed_idea.h"
#include "kelvaro_workspace/core/feed/feed_pnl.h"
#include "kelvaro_workspace/core/feed/feed_share.h"
#include "kelvaro_workspace/core/feed/feed_text.h"

using namespace dez;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > fuzz::kMaxInput)
        return 0;
    const auto value = api::decodeJson(fuzz::bytes(data, size));
    if (!value)
        return 0;
    const QJsonObject post = object(*value);
    const QString photo = feedPhoto(post);
    fuzz::expect(photo.isEmpty() || (photo.startsWith(QStringLiteral("/api/creators/media/")) && !photo.contains(QStringLiteral(".."))),
                 "a picture path outside the creators' folder");
    const QString name = feedText(post, QStringLiteral("author"));
    (void)feedInitials(name);
    (void)feedOwnerInitials(name);
    const int colour = feedAvatarPaletteIndex(name);
    fuzz::expect(colour >= 0 && colour < 8, "an avatar colour outside the palette");
    (void)feedAgo(feedCount(post, QStringLiteral("createdAt")));

    if (const auto idea = FeedIdea::of(post)) {
        fuzz::expect(idea->risk() > 0 && idea->reward() > 0, "an idea without risk or reward");
        const auto [loss, win] = idea->barWeights();
        fuzz::expect(loss >= 80 && loss <= 920 && win >= 80 && win <= 920, "a bar share outside 8..92 %");
        (void)idea->ratioText();
    }
    const QJsonObject card = feedCardOf(post);
    const QString quoted = card.value(u"text").toString();
    fuzz::expect(quoted.size() <= 280 && (quoted.isEmpty() || !quoted.back().isHighSurrogate()),
                 "a quoted text past 280 characters or cut inside a pair");
    (void)feedShares(post);
    (void)feedSentimentSummary(feedCount(post, QStringLiteral("bulls")), feedCount(post, QStringLiteral("bears")));

    for (const QJsonValue &candidate : {*value, post.value(QStringLiteral("pnl"))}) {
        const auto pnl = FeedPnl::of(candidate);
        if (!pnl)
            continue;
        fuzz::expect(pnl->period == QStringLiteral("day") || pnl->period == QStringLiteral("month") || pnl->period == QStringLiteral("all"),
                     "an unknown period");
        fuzz::expect(pnl->result == QStringLiteral("profit") || pnl->result == QStringLiteral("loss") || pnl->result == QStringLiteral("even"),
                     "an unknown result");
        fuzz::expect(pnl->trades >= 0 && pnl->wins >= 0 && pnl->losses >= 0, "a count below 0");
        (void)pnl->summary();
        (void)pnl->standing();
        (void)pnl->headline();
        (void)pnl->through();
        (void)pnl->asOf();
        (void)pnl->seal();
        fuzz::expect(!pnl->withAmount(false).net, "a hidden amount still shown");
        fuzz::expect(FeedPnl::of(candidate) == pnl, "a second read differs");
    }
    return 0;
}
