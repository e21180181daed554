#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace dez {

class DezStore;

// One post of the members' feed as a card: the author and when, the kind and market, the title
// and text, its media, idea levels, verified trade or P&L card, quoted post, vote bar and the row
// of actions. It owns no post data and sends nothing: every action is the caller's, and a missing
// action leaves its control visible but inactive. The picture form shows no controls.
class FeedPostCard : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void()>;
    using TextAction = std::function<void(const QString &)>;

    struct Inputs {
        QJsonObject post;
        bool full = false;
        QPointer<DezStore> store;
        Action onRepost;
        TextAction onShare;
        TextAction onOpenPost;
        TextAction onOpenMember;
        Action onReposter;
        bool picture = false;
        bool decorations = false;
        Action onAuthor;
        Action onFollow;
        bool flat = false;
        Action onLike;
        Action onReply;
        Action onOptions;
        TextAction onMarket;
        bool votes = false;
        TextAction onVote;
        bool trades = false;
        bool badges = false;
        bool pnl = false;
    };

    // A body longer than this (UTF-16 units), or with more line feeds, is long.
    static constexpr qsizetype kLongText = 420;
    static constexpr int kLongLines = 6;

    explicit FeedPostCard(Inputs inputs, QWidget *parent = nullptr);

    const Inputs &inputs() const { return m_in; }
    const QJsonObject &post() const { return m_in.post; }
    // Replaces the post record (a merged like, vote, repost or count); the card follows at once.
    void setPost(QJsonObject post);
    void setInputs(Inputs inputs);

    bool expanded() const { return m_expanded; }
    bool isLong() const;
    bool announcement() const;
    // The text's line limit: 0 when the whole text shows.
    int lineLimit() const;
    // Flips between the whole text and its first lines.
    void toggleExpanded();

private:
    void rebuild();

    Inputs m_in;
    bool m_expanded = false;
    QWidget *m_shown = nullptr;
};

// Whether a post's text is long: more than 420 characters or more than 6 line feeds.
bool feedLongText(const QString &body);

} // namespace dez
