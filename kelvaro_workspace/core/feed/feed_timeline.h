#pragma once

#include "kelvaro_workspace/core/feed/feed_pulse.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace dez {

class DezStore;
class FeedPostBook;

// What the feed page shows of its timeline, worked out from the posts and the filters.
struct FeedTimelineView {
    QList<QJsonObject> shown;     // the posts narrowed by market and result
    QSet<QString> results;        // "live", "win", "loss", "even", "pnl" among the posts
    QList<FeedLiveTrade> live;    // posts with an open trade (trades on)
    FeedPulse pulse;
    QList<std::pair<QString, qint64>> trending;
    QList<FeedMarketVotes> sentiment; // idea votes per market (votes on), at most 50
    QList<QJsonObject> liked;     // the most liked posts (likes above 0), most first, at most 3
    int freshCount = 0;           // announced posts not among the loaded ones
};

// What the view needs of one post, read from its JSON once.
struct FeedPostFacts {
    QJsonObject post;
    QString id;
    QString symbol;
    bool idea = false;
    std::optional<FeedTrade> trade;
    bool pnl = false; // a readable shared P&L
    qint64 likes = 0;
    qint64 replies = 0;
    qint64 bulls = 0;
    qint64 bears = 0;
};
using FeedPostFactsRef = std::shared_ptr<const FeedPostFacts>;
FeedPostFactsRef feedPostFacts(const QJsonObject &post);

// Keeps each post's facts until the post itself changes, so the view after a live count re-reads
// one post, not the page.
class FeedFactsMemo {
public:
    QList<FeedPostFactsRef> read(const QList<QJsonObject> &posts);
    void clear() { m_known.clear(); }

private:
    QHash<QString, FeedPostFactsRef> m_known;
};

// Works the view out over all posts; the timeline keeps the last one until something changes.
FeedTimelineView feedTimelineView(const QList<QJsonObject> &posts, const QString &symbolFilter,
                                  const QString &resultFilter, const QSet<QString> &freshIds, bool more,
                                  const QJsonObject &features);
FeedTimelineView feedTimelineView(const QList<FeedPostFactsRef> &posts, const QString &symbolFilter,
                                  const QString &resultFilter, const QSet<QString> &freshIds, bool more,
                                  const QJsonObject &features);

// The feed page's timeline: one scope of the feed (everyone or followed traders, a topic, the
// member's own posts) loaded a page at a time, the filters that narrow what is shown, the
// member's reactions and the live events of the lobby. Every change raises revision() and says
// changed() once. It remembers the store's member when made and does nothing more once the
// store is signed out, is the sample workspace or belongs to another member.
class FeedTimeline : public QObject {
    Q_OBJECT
public:
    explicit FeedTimeline(DezStore *store, QObject *parent = nullptr);
    ~FeedTimeline() override;

    bool current() const;
    DezStore *store() const;
    FeedPostBook *book() const { return m_book; }
    const QList<QJsonObject> &posts() const;
    const QString &topic() const { return m_topic; }
    bool mine() const { return m_mine; }
    bool following() const { return m_following; }
    const QString &symbolFilter() const { return m_symbolFilter; }
    const QString &resultFilter() const { return m_resultFilter; }
    const QString &cursor() const;
    bool loading() const;
    // The sentence of the page's notice: the last load's failure or a reaction's.
    QString error() const;
    bool sparse() const { return m_sparse; }
    bool appended() const { return m_appended; }
    bool updated() const { return m_updated; }
    bool live() const { return m_live; }
    const QSet<QString> &freshIds() const { return m_freshIds; }
    int revision() const { return m_revision; }
    // The server's flags of the timeline's last answer; nothing is on before one, nor when it
    // sent none.
    bool can(const QString &feature) const;
    const QJsonObject &features() const;
    // Worked out again only after a change.
    const FeedTimelineView &view() const;

    QCoro::Task<> load(bool append = false);
    // The "new posts" button: the first page, which forgets the announced posts.
    QCoro::Task<> showFresh();
    void filter(const QString &topic);
    void showMine(bool on);
    void showFollowing(bool on);
    void pickSymbol(const QString &symbol);
    void pickResult(const QString &result);
    // A post the member just published or quoted.
    void posted(const QJsonObject &post);
    void update(const QString &postId, const QJsonObject &changes);
    void remove(const QString &postId);
    void like(const QJsonObject &post);
    void vote(const QJsonObject &post, const QString &side);
    // Gives the failure's sentence, if any, to whoever reports it.
    QCoro::Task<std::optional<QString>> repost(QJsonObject post);
    void setError(const QString &sentence);

    // One feed event of the lobby.
    void heard(const QJsonObject &event);
    void setLive(bool live);
    // The wait before a deferred reload; 1.5 s plus up to 3.5 s, drawn anew each time.
    void setDelay(std::function<int()> delay) { m_delay = std::move(delay); }
    bool changeReloadPending() const { return m_changeTimer != nullptr; }
    bool storiesReloadPending() const { return m_storiesTimer != nullptr; }
    // Stops the deferred reloads; nothing is sent or taken afterwards.
    void dispose();

Q_SIGNALS:
    void changed();
    // The stories are due to be read again (a "stories" event's deferred reload).
    void storiesDue();

private:
    void touch();
    void newScope();
    void settleLoad(bool append, bool failedBefore);
    static QCoro::Task<> run(QPointer<FeedTimeline> self, QPointer<FeedPostBook> book, bool append);
    static QCoro::Task<> react(QPointer<FeedTimeline> self, QCoro::Task<std::optional<QString>> reaction);
    QTimer *schedule(void (FeedTimeline::*due)());
    void changeDue();
    void storiesTimerDue();
    void followsChanged();

    QPointer<DezStore> m_store;
    FeedPostBook *m_book = nullptr;
    QString m_owner;
    QString m_topic;
    bool m_mine = false;
    bool m_following = false;
    QString m_symbolFilter;
    QString m_resultFilter;
    QString m_reactionError;
    bool m_sparse = false;
    bool m_appended = false;
    bool m_updated = false;
    bool m_live = false;
    bool m_disposed = false;
    qint64 m_followRevision = 0;
    QSet<QString> m_freshIds;
    QJsonObject m_features; // the last answer's of an earlier scope
    int m_revision = 0;
    QTimer *m_changeTimer = nullptr;
    QTimer *m_storiesTimer = nullptr;
    std::function<int()> m_delay;
    mutable std::optional<FeedTimelineView> m_view;
    mutable FeedFactsMemo m_facts;
};

} // namespace dez
