/*
 * Finds the live parts of a post's text, which are mentions and links to other posts. The list
 * that feedMentions reads from the server's JSON is what the other two functions take:
 * feedHasLinks gives a quick yes or no, and feedSpans gives the exact runs, which never overlap.
 */
#include "kelvaro_workspace/core/feed/feed_words.h"

#include "kelvaro_workspace/core/feed/feed_post_book.h"

#include <QJsonArray>

#include <algorithm>

namespace dez {

QList<FeedMention> feedMentions(const QJsonObject &map)
{
    QList<FeedMention> mentions;
    const QJsonValue list = map.value(u"mentions");
    if (!list.isArray())
        return mentions;
    for (const QJsonValue &entry : list.toArray()) {
        if (!entry.isObject())
            continue;
        const QJsonValue id = entry.toObject().value(u"id");
        const QJsonValue name = entry.toObject().value(u"name");
        if (!id.isString() || !name.isString() || id.toString().isEmpty() || name.toString().isEmpty())
            continue;
        mentions.append(FeedMention{id.toString(), name.toString()});
    }
    return mentions;
}

bool feedHasLinks(const QString &text, const QList<FeedMention> &mentions)
{
    // The bare prefix is enough here, while feedSpans needs a match of the whole pattern, so true
    // does not promise a span.
    if (text.contains(feedPostLinkPrefix()))
        return true;
    return std::any_of(mentions.cbegin(), mentions.cend(),
                       [&text](const FeedMention &m) { return text.contains(u'@' + m.name); });
}

QList<FeedSpan> feedSpans(const QString &text, const QList<FeedMention> &mentions)
{
    QList<FeedSpan> spans;
    // Ranges exclude their end, so runs that only touch, such as 0 to 3 and 3 to 6, do not
    // collide.
    auto untaken = [&spans](qsizetype from, qsizetype to) {
        return std::none_of(spans.cbegin(), spans.cend(),
                            [from, to](const FeedSpan &s) { return !(s.to <= from || to <= s.from); });
    };
    QList<FeedMention> longestFirst = mentions;
    // In "hi @alpha beta" the longer name takes 3 to 14 first, so "@alpha" at 3 to 9 is refused.
    // The stable sort lets the earlier mention win between equal names.
    std::stable_sort(longestFirst.begin(), longestFirst.end(),
                     [](const FeedMention &a, const FeedMention &b) { return a.name.size() > b.name.size(); });
    for (const FeedMention &mention : std::as_const(longestFirst)) {
        const QString needle = u'@' + mention.name;
        for (qsizetype at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + needle.size())) {
            if (untaken(at, at + needle.size()))
                spans.append(FeedSpan{at, at + needle.size(), QString(), mention.id});
        }
    }
    auto links = feedPostLinkPattern().globalMatch(text);
    while (links.hasNext()) {
        const auto match = links.next();
        if (untaken(match.capturedStart(), match.capturedEnd()))
            spans.append(FeedSpan{match.capturedStart(), match.capturedEnd(), match.captured(1), QString()});
    }
    // Runs were added by name length and then links, not by position.
    std::sort(spans.begin(), spans.end(), [](const FeedSpan &a, const FeedSpan &b) { return a.from < b.from; });
    return spans;
}

} // namespace dez
