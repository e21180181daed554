#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace dez {

// A member named in a post's text: the member id and the name as written after "@".
struct FeedMention {
    QString id;
    QString name;
    friend bool operator==(const FeedMention &, const FeedMention &) = default;
};

// A live run of a post's text: a post link (post id) or a mention (member id).
struct FeedSpan {
    qsizetype from = 0;
    qsizetype to = 0; // exclusive
    QString post;
    QString trader;
    friend bool operator==(const FeedSpan &, const FeedSpan &) = default;
};

// The mentions the server attached to a post or reply, in its order; entries without both a
// non-empty text id and name are skipped.
QList<FeedMention> feedMentions(const QJsonObject &map);
// The text holds a post link prefix or "@" with the name of one of the mentions.
bool feedHasLinks(const QString &text, const QList<FeedMention> &mentions);
// The live runs of the text, by start: longer names win over names they begin with, and a post
// link inside a mention stays part of the mention.
QList<FeedSpan> feedSpans(const QString &text, const QList<FeedMention> &mentions);

} // namespace dez
